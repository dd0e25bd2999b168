#pragma once
// The coordinate mapping of the plan view's zoomable, scrollable image
// control, without the control: a client size less the scroll bars, a bitmap
// size, a scale and the control position of the bitmap's origin. The plan
// view keeps one and the pointer tools map through it; tests use it alone.
#include <QSize>

#include "pages/qvGeometry.h"

class TqvViewMapping
{
public:
    // Control (client) size and the scroll bar size taken at the right and
    // bottom.
    QSize ClientSize;
    int ScrollBarSize = 0;
    // The bitmap's size (a page size; the pixels live elsewhere).
    QSize BitmapSize;
    // Control pixels per bitmap pixel.
    double Scale = 1;
    // The control position of the bitmap's origin.
    double OffsetX = 0;
    double OffsetY = 0;

    TPoint BitmapToControlFloat(const TFloatPoint& APoint) const;
    TFloatPoint ControlToBitmapFloat(const TPoint& APoint) const;
    TRect BitmapToControlFloatRect(const TFloatRect& ARect) const;
    TFloatRect ControlToBitmapFloatRect(const TRect& ARect) const;

    int ViewWidth() const { return ClientSize.width() - ScrollBarSize; }
    int ViewHeight() const { return ClientSize.height() - ScrollBarSize; }
    // The client rectangle less the scroll bars.
    TRect ViewRect() const { return Rect(0, 0, ViewWidth(), ViewHeight()); }
    // The part of the bitmap in view, in bitmap coordinates.
    TFloatRect BitmapViewingRect() const;

    // Zooms so that ARect (bitmap coordinates, either way round) fills the
    // view less AMargin on every side, centred on its truncated middle.
    // Nothing for an empty bitmap or a rectangle without width or height.
    void ZoomTo(const TFloatRect& ARect, int AMargin);
    void ZoomToFit() { ZoomTo({0, 0, double(BitmapSize.width()), double(BitmapSize.height())}, 0); }
    // The scale ZoomToFit sets: 1 for an empty bitmap.
    double ZoomToFitScale(int AMargin) const;
    // Scrolls so that the bitmap point lies under the control point.
    void LineUpPoints(const TPoint& AControlPoint, const TFloatPoint& ABitmapPoint);
    // Scrolls so that the bitmap point lies in the middle of the view.
    void ScrollToCenter(const TFloatPoint& ABitmapPoint);
};
