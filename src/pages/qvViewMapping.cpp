/*
 * Converts between bitmap and control coordinates by control = bitmap * Scale + offset, and moves
 * the view by changing those values. ZoomTo sets the scale and then centres, while ZoomToFitScale
 * only answers a scale and leaves the view alone.
 */
#include "pages/qvViewMapping.h"

#include <algorithm>
#include <cmath>

namespace {
// In the default rounding mode halves go to the even number: 2.5 gives 2 and 3.5 gives 4.
int RoundScreenPixel(double v) { return static_cast<int>(std::nearbyint(v)); }
}

TPoint TqvViewMapping::BitmapToControlFloat(const TFloatPoint& APoint) const
{
    return {RoundScreenPixel(APoint.X * Scale + OffsetX), RoundScreenPixel(APoint.Y * Scale + OffsetY)};
}

TFloatPoint TqvViewMapping::ControlToBitmapFloat(const TPoint& APoint) const
{
    // Scale must not be 0 here.
    return {(APoint.X - OffsetX) / Scale, (APoint.Y - OffsetY) / Scale};
}

TRect TqvViewMapping::BitmapToControlFloatRect(const TFloatRect& ARect) const
{
    const TPoint a = BitmapToControlFloat(ARect.TopLeft());
    const TPoint b = BitmapToControlFloat(ARect.BottomRight());
    return Rect(a.X, a.Y, b.X, b.Y);
}

TFloatRect TqvViewMapping::ControlToBitmapFloatRect(const TRect& ARect) const
{
    const TFloatPoint a = ControlToBitmapFloat({ARect.Left, ARect.Top});
    const TFloatPoint b = ControlToBitmapFloat({ARect.Right, ARect.Bottom});
    return {a.X, a.Y, b.X, b.Y};
}

TFloatRect TqvViewMapping::BitmapViewingRect() const { return ControlToBitmapFloatRect(ViewRect()); }

void TqvViewMapping::ZoomTo(const TFloatRect& ARect, int AMargin)
{
    if (BitmapSize.isEmpty())
        return;
    // The corners may come in any order; an empty width or height would divide by zero below.
    const double l = std::min(ARect.Left, ARect.Right), r = std::max(ARect.Left, ARect.Right);
    const double t = std::min(ARect.Top, ARect.Bottom), b = std::max(ARect.Top, ARect.Bottom);
    if (r - l == 0 || b - t == 0)
        return;
    // The smaller ratio lets the whole rectangle fit. Scale must be set before centring, which
    // computes the offsets from it.
    Scale = std::min((ClientSize.width() - ScrollBarSize - 2.0 * AMargin) / (r - l),
                     (ClientSize.height() - ScrollBarSize - 2.0 * AMargin) / (b - t));
    ScrollToCenter({std::trunc((l + r) / 2), std::trunc((t + b) / 2)});
}

double TqvViewMapping::ZoomToFitScale(int AMargin) const
{
    if (BitmapSize.isEmpty())
        return 1;
    return std::min(double(ClientSize.width() - ScrollBarSize - 2 * AMargin) / BitmapSize.width(),
                    double(ClientSize.height() - ScrollBarSize - 2 * AMargin) / BitmapSize.height());
}

void TqvViewMapping::LineUpPoints(const TPoint& AControlPoint, const TFloatPoint& ABitmapPoint)
{
    const TPoint now = BitmapToControlFloat(ABitmapPoint);
    // Shifts by the present error in whole pixels: a point now at 120 that belongs at 100 lowers
    // the offset by 20.
    OffsetX -= now.X - AControlPoint.X;
    OffsetY -= now.Y - AControlPoint.Y;
}

void TqvViewMapping::ScrollToCenter(const TFloatPoint& ABitmapPoint)
{
    OffsetX = ViewWidth() / 2.0 - ABitmapPoint.X * Scale;
    OffsetY = ViewHeight() / 2.0 - ABitmapPoint.Y * Scale;
}
