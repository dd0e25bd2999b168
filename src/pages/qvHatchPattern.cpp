/*
 * Turns hatch pattern text into line families and paints them into an image, cut to a polygon.
 * PatternFill walks the entries made by ParsePatternLines, finds the lines of a family that can
 * cross the view, cuts each to the contours and passes the pieces to DashedLine or, when undashed,
 * to BufferLine. Geometry stays in page coordinates until TBufferMap converts it for painting.
 * PrepareHatchPen sets up the painter once, and the drawing helpers rely on that state. Families
 * or dashes too fine for the buffer become a solid fill or a solid line.
 */
#include "pages/qvHatchPattern.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "base/qvNumberFormat.h"

namespace {
// The five fixed fields of a pattern line.
constexpr int cFixedFields = 5;

double FieldOr(const QString& AField, double ADefault)
{
    double v;
    return TryStrToFloat(AField, v) ? v : ADefault;
}

struct TBufferMap
{
    // A view 200 wide on a buffer 100 wide gives sx = 2, so a point 50 to the right of L lands at
    // x = 25. The size counts as at least 1, so an empty buffer does not divide by zero.
    double L, T, sx, sy;
    TBufferMap(const QSize& ASize, const TFloatRect& AView)
        : L(AView.Left), T(AView.Top), sx(RectWidth(AView) / std::max(1, ASize.width())),
          sy(RectHeight(AView) / std::max(1, ASize.height()))
    {
    }
    QPointF operator()(const TFloatPoint& P) const { return {(P.X - L) / sx, (P.Y - T) / sy}; }
};

// A straight piece, aliased, blended, the last pixel left out.
void BufferLine(QPainter& APainter, const TBufferMap& AMap, const TFloatPoint& A, const TFloatPoint& B)
{
    const QPointF a = AMap(A), b = AMap(B);
    // A dash of 0 arrives with equal ends, and a line without its last pixel would leave no dot.
    if (a == b)
        APainter.drawPoint(a);
    else
        APainter.drawLine(a, b);
}

// The part of the piece inside the rectangle (Liang-Barsky); false when none.
bool ClipSegment(TFloatPoint& A, TFloatPoint& B, const TFloatRect& R)
{
    // The points A + t * (dx, dy) with t from t0 to t1 are inside. For (-5, 0) to (15, 0) and R
    // from 0 to 10 both ways, the left edge gives t0 = -5 / -20 = 0.25 and the right edge t1 = 15
    // / 20 = 0.75, leaving (0, 0) to (10, 0).
    double t0 = 0, t1 = 1;
    const double dx = B.X - A.X, dy = B.Y - A.Y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {A.X - R.Left, R.Right - A.X, A.Y - R.Top, R.Bottom - A.Y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        // With a negative p the piece enters across this edge and raises t0; with a positive one
        // it leaves and lowers t1.
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    // A is overwritten before B is computed, so both new ends are taken from a copy of the start.
    const TFloatPoint a = A;
    A = {a.X + t0 * dx, a.Y + t0 * dy};
    B = {a.X + t1 * dx, a.Y + t1 * dy};
    return true;
}

TFloatLine BaseLineThrough(const TFloatPoint& P, double AAngle)
{
    return FloatLine(PointOnAngle(P, 1000, AAngle + 90), PointOnAngle(P, 1000, AAngle - 90));
}

// The contours filled even-odd in the hatch colour, aliased like the lines.
void FillSolid(QPainter& APainter, const TBufferMap& AMap, const TArrayOfArrayOfFloatPoint& AContours,
               TColor32 AColor)
{
    // All contours go into one path, since the even-odd rule makes a cut-out a hole only together
    // with the outline around it.
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const TArrayOfFloatPoint& contour : AContours) {
        QPolygonF polygon;
        polygon.reserve(qsizetype(contour.size()));
        for (const TFloatPoint& p : contour)
            polygon << AMap(p);
        path.addPolygon(polygon);
        path.closeSubpath();
    }
    APainter.fillPath(path, QColor::fromRgba(AColor));
}

void PrepareHatchPen(QPainter& APainter, TColor32 AColor)
{
    APainter.setRenderHint(QPainter::Antialiasing, false);
    // A cosmetic one-pixel pen with a flat cap leaves the last pixel out.
    QPen pen(QColor::fromRgba(AColor), 0, Qt::SolidLine, Qt::FlatCap);
    APainter.setPen(pen);
    APainter.setBrush(Qt::NoBrush);
    APainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}
}

TPatternFillLines ParsePatternLines(const QString& AText)
{
    // The two-character break stands first; matched as two single breaks it would add an empty
    // line and shift the entries after it.
    const QStringList lines = AText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A text ending in a line break has no further line.
    const qsizetype count = (!lines.isEmpty() && lines.last().isEmpty()) ? lines.size() - 1 : lines.size();
    TPatternFillLines result(size_t(std::max<qsizetype>(0, count)));
    for (qsizetype i = 0; i < count; ++i) {
        QString line = lines[i];
        if (const qsizetype c = line.indexOf(QLatin1Char(';')); c >= 0)
            line.truncate(c);
        // Tested before the split, because a header may contain enough commas to pass for a
        // pattern line.
        if (line.startsWith(QLatin1Char('*')))
            continue;
        const QStringList fields = line.split(QLatin1Char(','));
        // Lines short of the fixed fields are skipped rather than ending the
        // whole pattern.
        if (line.trimmed().isEmpty() || fields.size() < cFixedFields)
            continue;
        // The text "45,0,0,0,3,6,-4" gives angle 45, spacing 3 and the dashes 6 and -4.
        TPatternFillLine& e = result[size_t(i)];
        e.Angle = FieldOr(fields[0], 0);
        e.XOrigin = FieldOr(fields[1], 0);
        e.YOrigin = FieldOr(fields[2], 0);
        e.DeltaX = FieldOr(fields[3], 0);
        e.DeltaY = FieldOr(fields[4], 0);
        for (qsizetype f = cFixedFields; f < fields.size(); ++f)
            e.Dashes.push_back(FieldOr(fields[f], 0));
    }
    return result;
}

void DashedLine(QPainter& APainter, const QSize& ABufferSize, const TFloatLine& ASegment,
                const std::vector<double>& ADashes, double AScale, const TFloatRect& AViewRect,
                const TFloatLine& ABaseLine)
{
    TFloatPoint P1 = ASegment.StartPoint, P2 = ASegment.EndPoint;
    // Clipping first limits the walk to the visible part. The phase survives because it is
    // measured from the clipped P1.
    if (ADashes.empty() || !ClipSegment(P1, P2, AViewRect))
        return;
    double S = 0;
    for (double d : ADashes)
        S += std::fabs(d) * AScale;
    if (!(S > 0) || !std::isfinite(S))
        return;
    const TBufferMap map(ABufferSize, AViewRect);
    // A dash period shorter than a buffer pixel looks solid where anything
    // is drawn: one line instead of more dashes than pixels.
    if (S / std::max(map.sx, map.sy) < 1) {
        if (std::any_of(ADashes.begin(), ADashes.end(), [](double d) { return d >= 0; }))
            BufferLine(APainter, map, P1, P2);
        return;
    }
    const double D = DistanceFromLine(ABaseLine.StartPoint, ABaseLine.EndPoint, P1);
    const double angle = CalcAngle(P1, P2);
    const double len = Distance2(P1, P2);
    // Start of the dash period that P1 falls in, relative to P1. With S = 10 and P1 at 23 from the
    // base line this is (3 - 1) * 10 - 23 = -3, so a first dash of 6 ends at 3 and only those 3
    // units are drawn.
    double at = (std::ceil(D / S) - 1) * S - D;
    TFloatPoint q = PointOnAngle(P1, at, angle);
    TFloatPoint pen = at >= 0 ? q : P1;
    // The walk can begin a whole period before P1 and end inside another, hence the 2 extra. The
    // count stays a double so that a huge one cannot overflow an integer.
    const double periods = std::floor(len / S) + 2;
    const size_t n = ADashes.size();
    const double steps = periods * double(n);
    size_t k = 0;
    for (double i = 0; i < steps; ++i) {
        const double dash = ADashes[k];
        at += std::fabs(dash) * AScale;
        q = at > len ? P2 : PointOnAngle(P1, at, angle);
        // This dash or gap ends before the piece starts, so the pen waits at P1.
        if (at < 0) {
            pen = P1;
        } else if (dash >= 0) {
            BufferLine(APainter, map, pen, q);
            pen = q;
        } else {
            pen = q;
        }
        if (at > len)
            break;
        k = (k + 1) % n;
    }
}

void PatternFill(QImage& ABuffer, const TArrayOfArrayOfFloatPoint& AContours, const TPatternFillLines& ALines,
                 TColor32 AColor, double AScale, const TFloatRect& AViewRect)
{
    if (AContours.empty() || AContours.front().empty() || ABuffer.isNull())
        return;
    // A polygon wholly outside the view draws nothing: skip its lines.
    const TFloatRect bounds = GetBoundsFloatRect(AContours);
    if (bounds.Right < AViewRect.Left || bounds.Left > AViewRect.Right || bounds.Bottom < AViewRect.Top ||
        bounds.Top > AViewRect.Bottom)
        return;
    QPainter painter(&ABuffer);
    PrepareHatchPen(painter, AColor);
    const TBufferMap map(ABuffer.size(), AViewRect);
    TArrayOfArrayOfFloatPoint contours = AContours;
    const TFloatRect view = AViewRect;
    const TFloatPoint centre{(bounds.Left + bounds.Right) / 2, (bounds.Top + bounds.Bottom) / 2};
    // Half the diagonal of the bounds plus a margin of 1: bounds of 300 by 400 give 251.
    const double reach = std::hypot(RectWidth(bounds), RectHeight(bounds)) / 2 + 1;
    for (const TPatternFillLine& line : ALines) {
        const double A = line.Angle;
        const double step = AScale * line.DeltaY;
        if (step == 0 || !std::isfinite(step))
            continue;
        const double gap = std::fabs(step);
        // Lines closer than one buffer pixel cover every pixel they cross:
        // fill the polygon instead of drawing more lines than can be seen.
        const TFloatPoint across = PointOnAngle(TFloatPoint{0, 0}, 1, A - 90);
        // The product is the spacing in buffer pixels, also when sx and sy differ: a gap of 3 at
        // sx = sy = 4 gives 0.75, so the polygon is filled.
        if (gap * std::hypot(across.X / map.sx, across.Y / map.sy) < 1) {
            if (line.Dashes.empty() || std::any_of(line.Dashes.begin(), line.Dashes.end(), [](double d) { return d >= 0; }))
                FillSolid(painter, map, contours, AColor);
            continue;
        }
        const std::array<TFloatPoint, 4> B = GetBoundsOnAngle(contours, A - 90);
        // The family is anchored to the first outline point, not to the view, so the hatch keeps
        // its place on the polygon when the view moves. YOrigin is subtracted because Y runs down.
        TFloatPoint P = contours.front().front();
        P.X += AScale * line.XOrigin;
        P.Y -= AScale * line.YOrigin;
        // Back to the first line at or before the edge B3-B0.
        const double back = std::trunc(std::fabs(DistanceFromLine(B[3], B[0], P) / step));
        P = PointOnAngle(P, -gap * back, A - 90);
        // Each line stepped back also takes back one DeltaX; otherwise the dash phase would depend
        // on the number of steps.
        P = PointOnAngle(P, -AScale * line.DeltaX * back, A);
        const double count = std::ceil(std::fabs(Distance2(B[0], B[1]) / step));
        // The clamps below also need this, as their upper limit must not be less than 0.
        if (!(count > 0) || !std::isfinite(count))
            continue;
        // Only the lines crossing the view can show: skip to the first of
        // them and stop after the last.
        double lo = 0, hi = 0;
        bool first = true;
        for (const TFloatPoint& c : {TFloatPoint{view.Left, view.Top}, TFloatPoint{view.Right, view.Top},
                                     TFloatPoint{view.Right, view.Bottom}, TFloatPoint{view.Left, view.Bottom}}) {
            const double o = (c.X - P.X) * across.X + (c.Y - P.Y) * across.Y;
            lo = first ? o : std::min(lo, o);
            hi = first ? o : std::max(hi, o);
            first = false;
        }
        const double from = std::clamp(std::floor(lo / gap) - 1, 0.0, count);
        const double to = std::clamp(std::ceil(hi / gap) + 1, 0.0, count);
        if (from > 0) {
            P = PointOnAngle(P, gap * from, A - 90);
            P = PointOnAngle(P, AScale * line.DeltaX * from, A);
        }
        TFloatLine base = BaseLineThrough(P, A);
        TArrayOfFloatLine pieces;
        for (double i = from; i < to; ++i) {
            // The line through P across the whole polygon, however large.
            const double half = std::max(10000.0, reach + Distance2(P, centre));
            MyClipLine(FloatLine(PointOnAngle(P, half, A + 180), PointOnAngle(P, half, A)), contours, pieces);
            for (const TFloatLine& piece : pieces) {
                if (!line.Dashes.empty()) {
                    DashedLine(painter, ABuffer.size(), piece, line.Dashes, AScale, view, base);
                } else {
                    TFloatPoint a = piece.StartPoint, b = piece.EndPoint;
                    if (ClipSegment(a, b, view))
                        BufferLine(painter, map, a, b);
                }
            }
            P = PointOnAngle(P, gap, A - 90);
            P = PointOnAngle(P, AScale * line.DeltaX, A);
            // Rebuilt only after both moves of P, since DashedLine measures the dash phase from
            // it.
            base = BaseLineThrough(P, A);
        }
    }
}
