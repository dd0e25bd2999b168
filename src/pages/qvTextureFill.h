#pragma once
// The texture fill shared by areas and linear bands: the object's texture
// stretched to its texture size in buffer pixels and anchored at the buffer
// position of the object's top-left bound, so that it stays fixed to the
// object while the view scrolls.
#include <QImage>

#include "pages/qvGeometry.h"

class QPainterPath;
class TqvDrawObject;

// Fills APath (buffer pixels; the buffer shows the page rectangle AView) with
// the texture at the alpha 255 - Transparency (limited to 0..255). False when
// the object has no texture.
bool FillWithTexture(TqvDrawObject* AObject, QImage& ABuffer, const QPainterPath& APath, const TFloatRect& AView);
