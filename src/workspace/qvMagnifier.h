#pragma once
// The plan view's magnifier: a round lens of 350 x 350 pixels under the
// pointer while a magnifier hot key is held, showing the page, its objects
// and the overlays of the forms and the current tool at the magnifier's
// own zoom. The lens is made anew on every frame (TImageForm::DrawMagnifier).
#include "pages/qvGeometry.h"

#include <QImage>

// The lens's side in pixels.
constexpr int cMagnifierSize = 350;

// The alpha mask that makes the lens round: opaque black inside the circle,
// transparent outside, with a soft rim.
const QImage& MagnifierMask();

// Where the page lies in the lens bitmap for the page point R at zoom Z
// (view pixels per page pixel): R lands on the lens's centre.
TRect MagnifierPageRect(const TFloatPoint& R, double Z, double APageWidth, double APageHeight);
// The page area the lens shows around R at zoom Z.
TFloatRect MagnifierBitmapArea(const TFloatPoint& R, double Z);
// A page point to the rounded point of a lens showing ABitmapRect.
QPointF PageToMagnifier(const TFloatRect& ABitmapRect, const QPointF& APoint);
