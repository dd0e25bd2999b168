/*
 * Turns a run's points and line width into rings in page units and uses these same rings for
 * filling, hit tests and corner snapping. Draw and BandHit rebuild them through RecalcPolyPoints,
 * while SnapToCorners and PolyPoints take what the last rebuild left. Without a line width there
 * are no rings, and Draw strokes the centre line instead. The owner section supplies points,
 * width, side and fill properties.
 */
#include "pages/qvLinearBand.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "pages/qvBitmapHelpers.h"
#include "pages/qvPage.h"
#include "pages/qvPolylineOffset.h"
#include "pages/qvTextureFill.h"

namespace {
// Rings are clipped this far outside the view before they are filled, so
// that far-off points never reach the rasteriser and no edge shows at the rim.
constexpr double cBandClipMargin = 10;
constexpr double cMiterLimit = 40;

// sx and sy are page units per buffer pixel. With a view 200 wide from Left 100 and a buffer of
// 400 pixels, sx is 0.5 and X 150 lands on pixel 100. Draw turns away null buffers and empty views
// first, so neither divisor is zero.
struct TBandMap
{
    double L, T, sx, sy;
    TBandMap(const QImage& ABuffer, const TFloatRect& AView)
        : L(AView.Left), T(AView.Top), sx(RectWidth(AView) / ABuffer.width()), sy(RectHeight(AView) / ABuffer.height())
    {
    }
    QPointF Float(const TFloatPoint& P) const { return {(P.X - L) / sx, (P.Y - T) / sy}; }
    // The rounded buffer pixel in 16.16 fixed point.
    TFixedPoint Fixed(const TFloatPoint& P) const
    {
        // Rounding comes before the shift, so the fraction bits are zero: 100.4 becomes 100 << 16.
        return {int32_t(std::lround((P.X - L) / sx)) << 16, int32_t(std::lround((P.Y - T) / sy)) << 16};
    }
};

// The rings clipped to the view and mapped to the buffer, as one even-odd path.
QPainterPath BandPath(const TArrayOfArrayOfFloatPoint& ARings, const TBandMap& AMap, const TFloatRect& AView)
{
    const TFloatRect clip = GrowRect(AView, cBandClipMargin, cBandClipMargin);
    QPainterPath path;
    // Even-odd leaves the middle of a closed band unfilled, since points there lie inside both
    // rings.
    path.setFillRule(Qt::OddEvenFill);
    for (const TArrayOfFloatPoint& ring : ARings) {
        const TArrayOfFloatPoint clipped = ClipPolygon(ring, clip);
        // Fewer than three points enclose no area; a ring wholly outside the clip ends here.
        if (clipped.size() < 3)
            continue;
        QPolygonF poly;
        poly.reserve(qsizetype(clipped.size()));
        for (const TFloatPoint& p : clipped)
            poly << AMap.Float(p);
        path.addPolygon(poly);
        path.closeSubpath();
    }
    return path;
}

// The centre line: normal and arc-child points, the first again when closed.
TArrayOfFloatPoint CentreLine(TqvSection* ASection, bool AClosed)
{
    TArrayOfFloatPoint pts;
    ASection->GetPoints()->GetPoints(pts, TPointTypes{ptNormal, ptArcChild});
    if (AClosed && !pts.empty())
        pts.push_back(pts.front());
    return pts;
}
}

int TqvLinearBand::LineSize()
{
    TqvSettings* s = Settings();
    return s ? s->GetLineSize() : 5;
}

QString TqvLinearBand::GetFillType()
{
    FFillType = FOwner->Properties()->GetValueString(QStringLiteral("Fill Type"), QString());
    return FFillType;
}

const TPatternFillLines& TqvLinearBand::GetPatternFillLines()
{
    FHatchPattern = FOwner->Properties()->GetValueStringFlat(QStringLiteral("HATCHPATTERN"), QString());
    FPatternFillLines = ParsePatternLines(FHatchPattern);
    return FPatternFillLines;
}

double TqvLinearBand::GetPatternScale()
{
    return FOwner->Properties()->GetValueFloatFlat(QStringLiteral("HATCHPATTERNSCALE"), 1);
}

TColor TqvLinearBand::GetPatternColor()
{
    return FOwner->Properties()->GetValueInt(QStringLiteral("Hatch Pattern Color"), clNone);
}

int TqvLinearBand::GetPatternTransparency()
{
    return FOwner->Properties()->GetValueIntFlat(QStringLiteral("HATCHPATTERNTRANSPARENCY"), -1);
}

void TqvLinearBand::RecalcPolyPoints(bool AClosed)
{
    FPolyPoints.clear();
    const double width = FOwner->GetLineWidth();
    // Written as a negation so that a width that is not a number also yields no rings.
    if (!(width > 0))
        return;
    TqvPage* page = FOwner->GetPage();
    // The points are in page units, so the width is scaled to match them; without a page it is
    // used as it is.
    const double w = page ? width * page->GetScaleX() : width;
    TArrayOfFloatPoint pts;
    FOwner->GetPoints()->GetPoints(pts, TPointTypes{ptNormal, ptArcChild});
    TArrayOfFloatPoint off;
    switch (FOwner->GetLineSide()) {
    // On the right or left side one edge of the band is the run itself and the other lies the full
    // width away. Otherwise the run is the middle: a width of 10 gives edges at +5 and -5.
    case lsRight:
        off = GrowPolyline(pts, w, AClosed, cMiterLimit);
        break;
    case lsLeft:
        off = GrowPolyline(pts, -w, AClosed, cMiterLimit);
        break;
    default:
        // The order matters: off must be taken from the original points before pts is overwritten
        // with the other edge.
        off = GrowPolyline(pts, w / 2, AClosed, cMiterLimit);
        pts = GrowPolyline(pts, -w / 2, AClosed, cMiterLimit);
        break;
    }
    if (AClosed) {
        FPolyPoints = {std::move(pts), std::move(off)};
    } else {
        // Points A B C with offsets A' B' C' become the single outline A B C C' B' A', which needs
        // the reversed order to avoid crossing itself.
        pts.insert(pts.end(), off.rbegin(), off.rend());
        FPolyPoints = {std::move(pts)};
    }
}

void TqvLinearBand::Draw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection, bool AClosed)
{
    if (ABuffer.isNull() || !(RectWidth(AViewRect) > 0) || !(RectHeight(AViewRect) > 0))
        return;
    const TBandMap map(ABuffer, AViewRect);
    const TArrayOfFloatPoint centre = CentreLine(FOwner, AClosed);
    const TColor32 color = FOwner->GetColor32();
    if (FOwner->GetLineWidth() > 0) {
        RecalcPolyPoints(AClosed);
        const QPainterPath path = BandPath(FPolyPoints, map, AViewRect);
        {
            // The block ends this painter before the texture or pattern code writes to the same
            // buffer. The plain colour goes down first and lies beneath either fill.
            QPainter painter(&ABuffer);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(path, QColor::fromRgba(color));
        }
        const QString fill = GetFillType();
        if (fill.compare(QLatin1String("Texture"), Qt::CaseInsensitive) == 0) {
            FillWithTexture(FOwner, ABuffer, path, AViewRect);
        } else if (fill.compare(QLatin1String("Hatch Pattern"), Qt::CaseInsensitive) == 0) {
            const TPatternFillLines& lines = GetPatternFillLines();
            if (!lines.empty()) {
                const double patternScale = GetPatternScale();
                TqvPage* page = FOwner->GetPage();
                // A stored pattern scale of 0 means 1, without the page's factor. Otherwise the
                // page scale multiplies it: 2 on a page scaled 1.5 gives 3.
                const double scale = patternScale == 0 ? 1 : patternScale * (page ? page->GetScaleX() : 0);
                PatternFill(ABuffer, FPolyPoints, lines,
                            Color32WithTransparency(GetPatternColor(), GetPatternTransparency()), scale, AViewRect);
            }
        }
    } else if (!centre.empty()) {
        // The pen keeps its width in buffer pixels whatever the zoom.
        QPolygonF line;
        line.reserve(qsizetype(centre.size()));
        for (const TFloatPoint& p : centre)
            line << map.Float(p);
        QPainter painter(&ABuffer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(color), LineSize(), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        // A polyline of one point has no segment to stroke, so a run just begun is shown as a dot.
        if (line.size() == 1)
            painter.drawPoint(line.front());
        else
            painter.drawPolyline(line);
    }
    // Drawn last, so the selection lies over the fill. It follows the centre line even when the
    // band lies to one side of it.
    if (FOwner->GetSelected() && !AHideSelection && centre.size() > 1) {
        TArrayOfFixedPoint fixed;
        fixed.reserve(centre.size());
        for (const TFloatPoint& p : centre)
            fixed.push_back(map.Fixed(p));
        // Five opaque white entries, then five opaque black ones, so part of the line stands out
        // on light and dark ground alike.
        static const QList<QRgb> cStipple{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                          0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
        StippleLine(ABuffer, fixed, cStipple);
    }
}

bool TqvLinearBand::BandHit(const TFloatPoint& APoint, bool AClosed)
{
    // Rebuilt here so that the test follows the present points and width, not those of the last
    // draw.
    RecalcPolyPoints(AClosed);
    if (FPolyPoints.empty())
        return false;
    if (!AClosed)
        return PtInPolygon(APoint, FPolyPoints[0], pfAlternate);
    // In the middle of a closed band both tests are true, the two sides are equal and the point
    // misses.
    return PtInPolygon(APoint, FPolyPoints[0], pfAlternate) != PtInPolygon(APoint, FPolyPoints[1], pfAlternate);
}

bool TqvLinearBand::SnapToCorners(const TFloatPoint& ARef, TFloatPoint& APoint, double ADistance)
{
    TqvPointList* points = FOwner->GetPoints();
    const int count = points->Count();
    // Measured once and not lowered as corners match: with APoint 10 away, corners at 3 and then 6
    // leave the one at 6.
    const double d0 = Distance(ARef, APoint);
    bool result = false;
    for (const TArrayOfFloatPoint& ring : FPolyPoints)
        for (int i = 0; i < int(ring.size()); ++i) {
            const TFloatPoint& c = ring[size_t(i)];
            // The square includes its left and top edges but not its right and bottom ones. It is
            // only a first sieve: with ADistance 10, a corner 8 off in both X and Y passes here,
            // but its distance of 11.3 fails below.
            if (c.X < ARef.X - ADistance || c.X >= ARef.X + ADistance || c.Y < ARef.Y - ADistance ||
                c.Y >= ARef.Y + ADistance)
                continue;
            // The offset side of an open band runs backwards.
            const int index = i < count ? i : 2 * count - i - 1;
            // In an open ring made from 4 points, corner 5 belongs to point 8 - 5 - 1 = 2, and
            // CanSnapPoint may refuse it on that point's account. A corner whose index falls
            // outside the list skips this check.
            if (index >= 0 && index < count && !PointerTools()->CanSnapPoint(points->Items(index)))
                continue;
            const double d = Distance(ARef, c);
            if (d < d0 && d <= ADistance) {
                APoint = c;
                result = true;
            }
        }
    return result;
}
