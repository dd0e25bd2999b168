#pragma once
// Drawing part of a page's objects: a view that moved by whole pixels keeps
// what it showed and draws the objects only for the strips it uncovered.
#include "pages/qvPage.h"

#include <QList>

// As TqvPage::DrawObjects into a buffer showing AViewRect, leaving out the
// objects whose bounds, grown by AMargin page pixels, reach into none of
// AAreas (page pixels). Inside the areas the buffer gets the same pixels as
// from a full draw, as long as no object draws farther than AMargin from its
// points. Objects without points are always drawn.
void DrawObjectsTouching(TqvPage* APage, QImage& ABuffer, const TFloatRect& AViewRect, TDrawObjectParams ADrawParams,
                         const QList<TFloatRect>& AAreas, double AMargin);
