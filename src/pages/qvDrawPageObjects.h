#pragma once
// A page's objects drawn as TqvPage::DrawObjects draws them (same passes,
// same order), or only some of them: the plan view draws the few objects
// that reach into a strip or tile instead of every object on the page.
#include <QImage>
#include <QSet>

#include "pages/qvPage.h"

class TqvDrawObject;

// AOnly nil: every object, as DrawObjects.
void DrawPageObjects(TqvPage& APage, QImage& ABuffer, const TFloatRect& AViewRect, TDrawObjectParams ADrawParams,
                     const QSet<const TqvDrawObject*>* AOnly);
