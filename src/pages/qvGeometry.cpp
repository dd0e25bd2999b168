/*
 * Does the plane geometry for pages: angles, distances, line crossings, clipping, rotation and
 * arcs, as free functions that keep no state between calls. Y grows downward, and angles are
 * degrees counted counterclockwise on screen, with 0 to the right and 90 up. CalcAngle turns two
 * points into such an angle and PointOnAngle goes from an angle back to a point; ExtendLine,
 * ParallelLine_Pos and GetArcPoints build on them. Scales divide when measuring and multiply when
 * placing a point. Some functions change their input arrays in place.
 */
#include "pages/qvGeometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegPerRad = 180.0 / std::numbers::pi;

// A zero scale leaves its axis unscaled.
double AxisScale(double AScale) { return AScale == 0 ? 1.0 : AScale; }

// Adds whole turns to AValue until it is at least ALimit. Far-off values are
// brought near in one step so that a huge or infinite input cannot spin.
double RaiseToAtLeast(double AValue, double ALimit)
{
    if (!std::isfinite(AValue) || !std::isfinite(ALimit))
        return AValue;
    // The floor stops at or short of the limit and leaves the last turn to the loop: 0 with limit
    // 2000 jumps by 5 turns to 1800, then one more gives 2160.
    if (AValue < ALimit - 360.0 * 4)
        AValue += std::floor((ALimit - AValue) / 360.0) * 360.0;
    while (AValue < ALimit)
        AValue += 360;
    return AValue;
}

double Cross(const TFloatPoint& a, const TFloatPoint& b, const TFloatPoint& p)
{
    // Twice the signed area of triangle a, b, p: zero when p is on the line through a and b,
    // positive when p is on the right-hand side going from a to b as seen on screen.
    return (b.X - a.X) * (p.Y - a.Y) - (p.X - a.X) * (b.Y - a.Y);
}

// Direction of P seen from C in radians, 0 to below 2 pi with Y up, computed
// in single precision as the arc generator has always done.
float AngleOfPt2FromPt1(const TFloatPoint& C, const TFloatPoint& P)
{
    const float cx = static_cast<float>(C.X), cy = static_cast<float>(C.Y);
    const float px = static_cast<float>(P.X), py = static_cast<float>(P.Y);
    const float pi = static_cast<float>(kPi);
    // Straight above or below would divide by zero. P equal to C comes out as a quarter turn.
    if (px == cx)
        return py > cy ? 1.5f * pi : 0.5f * pi;
    float a = std::atan((cy - py) / (px - cx));
    if (px < cx)
        a += pi;
    else if (a < 0)
        a += 2 * pi;
    return a;
}

// A coordinate rounded to 7 significant digits (written in the general
// number format and read back), independent of the locale.
double RoundTo7Digits(double AValue)
{
    if (!std::isfinite(AValue))
        return AValue;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, AValue, std::chars_format::general, 7);
    // Preset so that a failed parse still returns the input. Normally 1234.56789 is written as
    // 1234.568 and read back as that.
    double out = AValue;
    std::from_chars(buf, res.ptr, out);
    return out;
}

} // namespace

// --- Fixed point ---

double FixedToFloat(int32_t AValue) { return AValue / 65536.0; }

// To 16.16 fixed point: 1.5 becomes 98304. Values beyond the range stick at the nearest limit, so
// 40000 ends just below 32768. NaN is caught first because converting it to an integer is
// undefined.
int32_t FloatToFixed(double AValue)
{
    const double v = std::nearbyint(AValue * 65536.0);
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, double(std::numeric_limits<int32_t>::min()),
                                           double(std::numeric_limits<int32_t>::max())));
}

TFloatPoint FloatPoint(const TFixedPoint& P) { return {FixedToFloat(P.X), FixedToFloat(P.Y)}; }
TFixedPoint FixedPoint(const TFloatPoint& P) { return {FloatToFixed(P.X), FloatToFixed(P.Y)}; }

// --- Angles ---

double CalcAngle(const TFloatPoint& P1, const TFloatPoint& P2, double ScaleX, double ScaleY)
{
    const double sx = AxisScale(ScaleX), sy = AxisScale(ScaleY);
    const double x1 = P1.X / sx, y1 = P1.Y / sy, x2 = P2.X / sx, y2 = P2.Y / sy;
    // Handled apart to avoid dividing by zero; two equal points also end here and give 90.
    if (x1 == x2)
        return y2 > y1 ? 270.0 : 90.0;
    if (y1 == y2)
        return x1 < x2 ? 0.0 : 180.0;
    // atan covers only the right half, so points to the left get a half turn: from (0,0) to
    // (-1,-1) it gives -45, then 135. A result still negative moves up a whole turn: to (1,1) it
    // gives -45, then 315.
    double a = std::atan((y1 - y2) / (x2 - x1)) * kDegPerRad;
    if (x1 > x2)
        a += 180;
    if (a < 0)
        a += 360;
    return a;
}

double CalcAngle(const TPoint& P1, const TPoint& P2, double ScaleX, double ScaleY)
{
    return CalcAngle(TFloatPoint{double(P1.X), double(P1.Y)}, TFloatPoint{double(P2.X), double(P2.Y)}, ScaleX,
                     ScaleY);
}

// The counterclockwise turn from A1 to A2: with 350 and 10, the 10 is raised to 370 and the result
// is 20. An A2 more than a turn above A1 is not reduced.
double CalcAngle(double A1, double A2) { return RaiseToAtLeast(A2, A1) - A1; }

double CalcAngle(const TFloatPoint& P1, const TFloatPoint& P2, const TFloatPoint& P3, double ScaleX, double ScaleY)
{
    // Both directions are taken from the corner P2, and the result is the counterclockwise turn
    // from P3 to P1. With P1 above P2 and P3 to its right that is 90; with the two exchanged it is
    // 270.
    const double a1 = CalcAngle(P2, P1, ScaleX, ScaleY);
    const double a3 = CalcAngle(P2, P3, ScaleX, ScaleY);
    return RaiseToAtLeast(a1, a3) - a3;
}

// Halfway along the counterclockwise turn from A1 to A2, so the order matters: 350 and 10 give 0,
// while 10 and 350 give 180.
double AngleCenter(double A1, double A2) { return FixAngle((A1 + RaiseToAtLeast(A2, A1)) / 2); }

double FixAngle(double AAngle)
{
    if (!std::isfinite(AAngle))
        return AAngle;
    // fmod keeps the sign, so a negative angle still needs the loop below: -1500 becomes -60, then
    // 300.
    if (AAngle >= 360.0 * 4 || AAngle < -360.0 * 4)
        AAngle = std::fmod(AAngle, 360.0);
    while (AAngle >= 360)
        AAngle -= 360;
    while (AAngle < 0)
        AAngle += 360;
    return AAngle;
}

double LineAngle(const TFloatLine& ALine) { return CalcAngle(ALine.StartPoint, ALine.EndPoint, 1, 1); }

double AngleBetweenPointsUnScaled(const TFloatPoint& P1, const TFloatPoint& P2)
{
    // Y is reversed to make up positive. Equal points give 0 here, where CalcAngle gives 90.
    const double dx = P2.X - P1.X, dy = P1.Y - P2.Y;
    double a;
    if (dx == 0)
        a = dy > 0 ? kPi / 2 : (dy < 0 ? -kPi / 2 : 0.0);
    else {
        a = std::atan(dy / dx);
        if (dx < 0)
            a += kPi;
    }
    if (!std::isfinite(a))
        return 0;
    while (a < 0)
        a += 2 * kPi;
    while (a >= 2 * kPi)
        a -= 2 * kPi;
    return a * kDegPerRad;
}

// Rise per 12 units of run, without sign: 6 over 24 gives 3. No run at all gives infinity, equal
// points included.
double CalcPitch(const TFloatPoint& P1, const TFloatPoint& P2, double ScaleX, double ScaleY)
{
    const double sx = AxisScale(ScaleX), sy = AxisScale(ScaleY);
    const double dx = P2.X / sx - P1.X / sx, dy = P2.Y / sy - P1.Y / sy;
    if (dx == 0)
        return std::numeric_limits<double>::infinity();
    return std::fabs(dy) * 12 / std::fabs(dx);
}

// --- Distances ---

double Distance(const TFloatPoint& Point1, const TFloatPoint& Point2, double ScaleX, double ScaleY)
{
    return std::hypot((Point2.X - Point1.X) / AxisScale(ScaleX), (Point2.Y - Point1.Y) / AxisScale(ScaleY));
}

int32_t Distance(const TPoint& Point1, const TPoint& Point2)
{
    // Widened to double before subtracting, as the difference of two int32_t values may not fit in
    // one. The fraction is dropped: a 1 by 1 step measures 1.
    return static_cast<int32_t>(std::trunc(std::hypot(double(Point2.X) - Point1.X, double(Point2.Y) - Point1.Y)));
}

double Distance2(const TFloatPoint& Point1, const TFloatPoint& Point2)
{
    return std::hypot(Point2.X - Point1.X, Point2.Y - Point1.Y);
}

double LineLength(const TFloatLine& ALine) { return Distance2(ALine.StartPoint, ALine.EndPoint); }

double DistanceFromLine(const TFloatPoint& lp1, const TFloatPoint& lp2, const TFloatPoint& p)
{
    // Signed distance to the endless line, positive when p lies counterclockwise of the way from
    // lp1 to lp2. For (0,0) to (10,0) and p at (3,-4) it is 5 * sin(53.13 degrees) = 4.
    // GetArcPoints takes its direction from this sign.
    const double ap = CalcAngle(lp1, p) / kDegPerRad;
    const double al = CalcAngle(lp1, lp2) / kDegPerRad;
    return Distance2(lp1, p) * std::sin(ap - al);
}

double DistanceFromPointToLineSegment(const TFloatPoint& Pt, const TFloatPoint& PtBegin, const TFloatPoint& PtEnd)
{
    const float dx = float(PtEnd.X - PtBegin.X), dy = float(PtEnd.Y - PtBegin.Y);
    const float vx = float(Pt.X - PtBegin.X), vy = float(Pt.Y - PtBegin.Y);
    const float dot = dx * vx + dy * vy;
    // The foot of the perpendicular lies at or before the start. A segment of no length also has
    // dot 0 and leaves here, so the square root below is not a zero divisor.
    if (dot <= 0)
        return std::hypot(vx, vy);
    const float len2 = dx * dx + dy * dy;
    if (dot >= len2)
        return std::hypot(float(Pt.X - PtEnd.X), float(Pt.Y - PtEnd.Y));
    return std::fabs(dx * vy - dy * vx) / std::sqrt(len2);
}

double PointToPerpSegmentDist(const TFloatPoint& oPickedPoint, const TFloatPoint& oRayPoint1,
                              const TFloatPoint& oRayPoint2)
{
    const double dx = oRayPoint2.X - oRayPoint1.X, dy = oRayPoint2.Y - oRayPoint1.Y;
    // Ends this close together count as one point, which keeps the division below away from a zero
    // length.
    if (std::fabs(dx) <= 1e-7 && std::fabs(dy) <= 1e-7)
        return Distance2(oPickedPoint, oRayPoint1);
    const double t = ((oPickedPoint.X - oRayPoint1.X) * dx + (oPickedPoint.Y - oRayPoint1.Y) * dy) / (dx * dx + dy * dy);
    if (t < 0)
        return Distance2(oPickedPoint, oRayPoint1);
    if (t > 1)
        return Distance2(oPickedPoint, oRayPoint2);
    return Distance2(oPickedPoint, {oRayPoint1.X + t * dx, oRayPoint1.Y + t * dy});
}

bool PointsHorizontal(const TFloatPoint& P1, const TFloatPoint& P2)
{
    return std::fabs(P2.X - P1.X) > std::fabs(P2.Y - P1.Y);
}

// --- Points and lines ---

TFloatPoint PointOnAngle(const TFloatPoint& aPoint, double Dist, double aAngle, double ScaleX, double ScaleY)
{
    return PointOnAngleRad(aPoint, Dist, aAngle / kDegPerRad, ScaleX, ScaleY);
}

TFloatPoint PointOnAngleRad(const TFloatPoint& aPoint, double Dist, double aAngle, double ScaleX, double ScaleY)
{
    // A negative Dist goes the opposite way, which ExtendLine uses. A zero scale is not replaced
    // by 1 as in CalcAngle: it leaves that coordinate unmoved.
    return {aPoint.X + Dist * std::cos(aAngle) * ScaleX, aPoint.Y - Dist * std::sin(aAngle) * ScaleY};
}

bool FloatPointsEqual(const TFloatPoint& P1, const TFloatPoint& P2) { return P1.X == P2.X && P1.Y == P2.Y; }
TFloatPoint AddFloatPoints(const TFloatPoint& P1, const TFloatPoint& P2) { return {P1.X + P2.X, P1.Y + P2.Y}; }
TFloatPoint PointDifference(const TFloatPoint& P1, const TFloatPoint& P2) { return {P1.X - P2.X, P1.Y - P2.Y}; }
void SwapFloatPoints(TFloatPoint& P1, TFloatPoint& P2) { std::swap(P1, P2); }
TFloatLine FloatLine(const TFloatPoint& P1, const TFloatPoint& P2) { return {P1, P2}; }
TFloatLine FloatLine(double X1, double Y1, double X2, double Y2) { return {{X1, Y1}, {X2, Y2}}; }

int PointOnLine(const TFloatLine& ALine, const TFloatPoint& t)
{
    return PointOnLine(ALine.StartPoint.X, ALine.StartPoint.Y, ALine.EndPoint.X, ALine.EndPoint.Y, t.X, t.Y);
}

// Returns 0 off the line, 1 beyond P, 2 between the ends or on one, 3 beyond Q. With P (0,0) and Q
// (10,0), t at x -5, 5 and 15 gives 1, 2 and 3. The test is exact, so a point off by rounding
// gives 0.
int PointOnLine(double px, double py, double qx, double qy, double tx, double ty)
{
    if ((qy - py) * (tx - px) != (qx - px) * (ty - py))
        return 0;
    int result = 2;
    if ((qx < px && px < tx) || (qy < py && py < ty) || (tx < px && px < qx) || (ty < py && py < qy))
        result = 1;
    if ((px < qx && qx < tx) || (py < qy && qy < ty) || (tx < qx && qx < px) || (ty < qy && qy < py))
        result = 3;
    return result;
}

void ExtendLine(TFloatPoint& aPoint1, TFloatPoint& aPoint2, double Dist)
{
    const double a = CalcAngle(aPoint1, aPoint2, 1, 1);
    aPoint1 = PointOnAngle(aPoint1, -Dist, a);
    aPoint2 = PointOnAngle(aPoint2, Dist, a);
}

void ParallelLine_Pos(const TFloatPoint& Point1, const TFloatPoint& Point2, double Distance, TFloatPoint& Point3,
                      TFloatPoint& Point4)
{
    // Plus 90 is the left side going from Point1 to Point2, so (0,0) to (10,0) at distance 2 moves
    // to y -2. ParallelLine_Neg takes the other side, y 2.
    const double a = CalcAngle(Point1, Point2) + 90;
    Point3 = PointOnAngle(Point1, Distance, a);
    Point4 = PointOnAngle(Point2, Distance, a);
}

void ParallelLine_Neg(const TFloatPoint& Point1, const TFloatPoint& Point2, double Distance, TFloatPoint& Point3,
                      TFloatPoint& Point4)
{
    const double a = CalcAngle(Point1, Point2) - 90;
    Point3 = PointOnAngle(Point1, Distance, a);
    Point4 = PointOnAngle(Point2, Distance, a);
}

void ParallelLine2(const TFloatPoint& Point1, const TFloatPoint& Point2, double Distance, TFloatPoint& Point3,
                   TFloatPoint& Point4)
{
    const double f = Distance2(Point1, Point2);
    if (f > 0) {
        // The direction turned by a quarter and scaled to Distance, on the same side as
        // ParallelLine_Neg. Point4 belongs to Point1 and Point3 to Point2, so Point1 to Point4
        // taken in turn go round a rectangle.
        const TFloatPoint offset{Distance * (Point1.Y - Point2.Y) / f, Distance * (Point2.X - Point1.X) / f};
        Point4 = AddFloatPoints(Point1, offset);
        Point3 = AddFloatPoints(Point2, offset);
    } else {
        Point3 = Point1;
        Point4 = {Point1.X, Point1.Y + Distance};
    }
}

void PerpendicularPointToLine(const TFloatPoint& lp1, const TFloatPoint& lp2, const TFloatPoint& p,
                              TFloatPoint& Result)
{
    // A vertical line is handled directly: the steep-slope stand-in would
    // overflow for large coordinates.
    if (lp2.X == lp1.X) {
        Result = {lp1.X, p.Y};
        return;
    }
    const double m = (lp2.Y - lp1.Y) / (lp2.X - lp1.X);
    if (m == 0) {
        Result = {p.X, lp2.Y};
        return;
    }
    // Where the line meets the perpendicular through p, whose slope is -1 / m; a level line would
    // divide by zero here, hence the case above. For (0,0) to (1,1) and p (2,0), x is 2 / 2 = 1,
    // giving (1,1).
    const double x = (m * lp1.X - lp1.Y + p.X / m + p.Y) / (m + 1 / m);
    Result = {x, lp1.Y + m * (x - lp1.X)};
}

TFloatPoint LineIntersect(const TFloatPoint& A1, const TFloatPoint& A2, const TFloatPoint& B1, const TFloatPoint& B2)
{
    const double dax = A2.X - A1.X, day = A2.Y - A1.Y;
    const double dbx = B2.X - B1.X, dby = B2.Y - B1.Y;
    const double det = dax * dby - day * dbx;
    // Parallel lines give (0,0), which can also be a real crossing, so a caller that must know
    // needs a test of its own, as MyLineIntersect has.
    if (det == 0)
        return {0, 0};
    const double t = ((B1.X - A1.X) * dby - (B1.Y - A1.Y) * dbx) / det;
    return {A1.X + t * dax, A1.Y + t * day};
}

bool MyLineIntersect(const TFloatPoint& A1, const TFloatPoint& A2, const TFloatPoint& B1, const TFloatPoint& B2,
                     double& X, double& Y)
{
    const TFloatPoint ip = LineIntersect(A1, A2, B1, B2);
    X = ip.X;
    Y = ip.Y;
    // Each pair must fall on different sides of the other line; "at or above"
    // is one side. NaN compares false on both, which counts as not crossing.
    auto separates = [](const TFloatPoint& L1, const TFloatPoint& L2, const TFloatPoint& P, const TFloatPoint& Q) {
        const double dx = L2.X - L1.X, dy = L2.Y - L1.Y;
        const double c0 = dx * L1.Y - dy * L1.X;
        const double cp = dx * P.Y - dy * P.X;
        const double cq = dx * Q.Y - dy * Q.X;
        // Because a point on the line belongs to one side, a line passing between two edges at
        // their shared corner crosses one of them, not both.
        return (cp >= c0) != (cq >= c0) && !std::isnan(cp) && !std::isnan(cq) && !std::isnan(c0);
    };
    // One test alone only shows that a segment straddles the other's endless line; both together
    // mean the segments cross. X and Y are set either way.
    return separates(A1, A2, B1, B2) && separates(B1, B2, A1, A2);
}

// --- Rectangles ---

TFloatRect FloatRect(const TFloatPoint& TopLeft, const TFloatPoint& BottomRight)
{
    return {TopLeft.X, TopLeft.Y, BottomRight.X, BottomRight.Y};
}
TFloatRect FloatRect(double Left, double Top, double Right, double Bottom) { return {Left, Top, Right, Bottom}; }
int32_t RectWidth(const TRect& R) { return R.Right - R.Left; }
int32_t RectHeight(const TRect& R) { return R.Bottom - R.Top; }
double RectWidth(const TFloatRect& R) { return R.Right - R.Left; }
double RectHeight(const TFloatRect& R) { return R.Bottom - R.Top; }
// Only a zero side counts as empty; reversed edges do not.
bool RectEmpty(const TRect& R) { return R.Left == R.Right || R.Top == R.Bottom; }
bool RectEmpty(const TFloatRect& R) { return RectWidth(R) == 0 || RectHeight(R) == 0; }
bool RectsEqual(const TFloatRect& R1, const TFloatRect& R2) { return R1 == R2; }

void NormalizeRect(TRect& R)
{
    if (R.Left > R.Right)
        std::swap(R.Left, R.Right);
    if (R.Top > R.Bottom)
        std::swap(R.Top, R.Bottom);
}

void NormalizeRect(TFloatRect& R)
{
    if (R.Left > R.Right)
        std::swap(R.Left, R.Right);
    if (R.Top > R.Bottom)
        std::swap(R.Top, R.Bottom);
}

TRect GrowRect(const TRect& R, int32_t WidthDelta, int32_t HeightDelta)
{
    return {R.Left - WidthDelta, R.Top - HeightDelta, R.Right + WidthDelta, R.Bottom + HeightDelta};
}

TFloatRect GrowRect(const TFloatRect& R, double WidthDelta, double HeightDelta)
{
    return {R.Left - WidthDelta, R.Top - HeightDelta, R.Right + WidthDelta, R.Bottom + HeightDelta};
}

TFloatRect ScaleRect(const TFloatRect& R, double Scale)
{
    return {R.Left * Scale, R.Top * Scale, R.Right * Scale, R.Bottom * Scale};
}

TFixedPoint ScalePoint(const TFixedPoint& P, double Scale)
{
    return FixedPoint({FixedToFloat(P.X) * Scale, FixedToFloat(P.Y) * Scale});
}

bool PointInFloatRect(const TFloatPoint& P, const TFloatRect& R)
{
    return P.X >= std::min(R.Left, R.Right) && P.X <= std::max(R.Left, R.Right) && P.Y >= std::min(R.Top, R.Bottom)
        && P.Y <= std::max(R.Top, R.Bottom);
}

TFloatPoint CenterOfFloatRect(const TFloatRect& R) { return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2}; }

TRect FloatRectToRectInside(const TFloatRect& R)
{
    auto toInt = [](double v) {
        if (std::isnan(v))
            return int32_t(0);
        return static_cast<int32_t>(std::clamp(v, double(std::numeric_limits<int32_t>::min()),
                                               double(std::numeric_limits<int32_t>::max())));
    };
    // Rounds inward: 0.2 to 9.8 becomes 1 to 9. A span holding no whole number comes out reversed,
    // as 0.2 to 0.8 gives 1 to 0.
    return {toInt(std::ceil(R.Left)), toInt(std::ceil(R.Top)), toInt(std::trunc(R.Right)), toInt(std::trunc(R.Bottom))};
}

// --- Polygons ---

double PolygonArea(const TArrayOfFloatPoint& aPoints, double ScaleX, double ScaleY)
{
    const size_t n = aPoints.size();
    if (ScaleX == 0 || ScaleY == 0 || n < 3)
        return 0;
    // Summed relative to the first point: same area, far less cancellation
    // for pages whose coordinates are large.
    const TFloatPoint o = aPoints[0];
    double sum = 0;
    double px = 0, py = 0;
    // Edges touching the first point add nothing, since it is the origin; so the closing edge can
    // be left out and a repeated first point does no harm.
    for (size_t i = 1; i < n; ++i) {
        const double x = aPoints[i].X - o.X, y = aPoints[i].Y - o.Y;
        sum += px * y - x * py;
        px = x;
        py = y;
    }
    return std::fabs(sum / 2) / (std::fabs(ScaleX) * std::fabs(ScaleY));
}

double PolygonLinear(const TArrayOfFloatPoint& aPoints, double ScaleX, double ScaleY)
{
    if (ScaleX == 0 || ScaleY == 0 || aPoints.size() < 2)
        return 0;
    double sum = 0;
    // The way from the last point back to the first is not added unless the array repeats the
    // first point.
    for (size_t i = 1; i < aPoints.size(); ++i)
        sum += Distance(aPoints[i - 1], aPoints[i], ScaleX, ScaleY);
    return sum;
}

bool PolygonCentroid(const TArrayOfFloatPoint& Polygon, TFloatPoint& Centroid)
{
    const size_t n = Polygon.size();
    if (n < 2)
        return false;
    if (n == 2) {
        Centroid = {(Polygon[0].X + Polygon[1].X) / 2, (Polygon[0].Y + Polygon[1].Y) / 2};
        return true;
    }
    double area = 0, cx = 0, cy = 0;
    // No edge runs from the last point to the first, so a ring has to end with its first point
    // repeated.
    for (size_t i = 0; i + 1 < n; ++i) {
        const TFloatPoint& a = Polygon[i];
        const TFloatPoint& b = Polygon[i + 1];
        const double f = a.X * b.Y - b.X * a.Y;
        area += f;
        cx += (a.X + b.X) * f;
        cy += (a.Y + b.Y) * f;
    }
    // area holds twice the signed area, and the centroid divides by six times the area, hence the
    // 3. The sign cancels, so either point order works. A zero area fails and leaves Centroid
    // untouched.
    const double d = 3 * area;
    if (d == 0 || !std::isfinite(d))
        return false;
    Centroid = {cx / d, cy / d};
    return true;
}

// Counts how often the outline winds round pt, using the edges that pass to its right. Points on
// the outline count as outside.
bool PtInPolygon(const TFloatPoint& pt, const TArrayOfFloatPoint& Pts, TPolyFillMode FillMode)
{
    const size_t n = Pts.size();
    if (n < 3 || FloatPointsEqual(pt, Pts[0]))
        return false;
    int winding = 0;
    for (size_t i = 0; i < n; ++i) {
        const TFloatPoint& a = Pts[i];
        const TFloatPoint& b = Pts[i + 1 < n ? i + 1 : 0];
        // Treating a Y equal to pt's the same way at both ends makes a corner at that height count
        // once for an outline passing through it.
        const bool aBelow = a.Y <= pt.Y, bBelow = b.Y <= pt.Y;
        const bool inBox = pt.Y >= std::min(a.Y, b.Y) && pt.Y <= std::max(a.Y, b.Y)
            && pt.X >= std::min(a.X, b.X) && pt.X <= std::max(a.X, b.X);
        // Level edges have equal flags too, but must stay when pt is in their box, or a point on
        // them would not be found.
        if (!inBox && aBelow == bBelow)
            continue;
        const double c = Cross(a, b, pt);
        if (inBox && c == 0)
            return false; // on the edge or a vertex
        if (aBelow && !bBelow && c > 0)
            ++winding;
        else if (!aBelow && bBelow && c < 0)
            --winding;
    }
    // An outline run twice the same way has winding 2: inside for pfWinding, outside otherwise.
    return FillMode == pfWinding ? winding != 0 : (winding & 1) != 0;
}

TArrayOfFloatPoint CatPolygon(const TArrayOfFloatPoint& P1, const TArrayOfFloatPoint& P2)
{
    TArrayOfFloatPoint result;
    result.reserve(P1.size() + P2.size());
    result.insert(result.end(), P1.begin(), P1.end());
    result.insert(result.end(), P2.begin(), P2.end());
    return result;
}

TArrayOfArrayOfFloatPoint ClipPolyline(const TArrayOfFloatPoint& Points, const TFloatRect& ClipRect)
{
    TFloatRect r = ClipRect;
    NormalizeRect(r);
    TArrayOfArrayOfFloatPoint pieces;
    if (Points.size() == 1) {
        if (PointInFloatRect(Points[0], r))
            pieces.push_back(Points);
        return pieces;
    }
    TArrayOfFloatPoint current;
    for (size_t i = 1; i < Points.size(); ++i) {
        const TFloatPoint a = Points[i - 1], b = Points[i];
        // Liang-Barsky: the parameter range of the segment inside the rectangle.
        const double dx = b.X - a.X, dy = b.Y - a.Y;
        double t0 = 0, t1 = 1;
        // One entry per side: left, right, top, bottom. A negative p means the segment enters
        // across that side, a positive p that it leaves.
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.X - r.Left, r.Right - a.X, a.Y - r.Top, r.Bottom - a.Y};
        bool visible = true;
        for (int k = 0; k < 4 && visible; ++k) {
            if (p[k] == 0) {
                if (q[k] < 0)
                    visible = false;
            } else {
                // From (-5,5) to (15,5) in a rectangle 0 to 10, the left side gives t0 = 5 / 20 =
                // 0.25 and the right side t1 = 15 / 20 = 0.75, leaving x 0 to 10.
                const double t = q[k] / p[k];
                if (p[k] < 0)
                    t0 = std::max(t0, t);
                else
                    t1 = std::min(t1, t);
                if (t0 > t1)
                    visible = false;
            }
        }
        if (!visible) {
            if (!current.empty())
                pieces.push_back(std::move(current));
            current.clear();
            continue;
        }
        // Unclipped ends are copied, not computed, so neighbouring segments share the exact
        // corner.
        const TFloatPoint c0 = t0 == 0 ? a : TFloatPoint{a.X + t0 * dx, a.Y + t0 * dy};
        const TFloatPoint c1 = t1 == 1 ? b : TFloatPoint{a.X + t1 * dx, a.Y + t1 * dy};
        if (current.empty() || t0 > 0) {
            if (!current.empty())
                pieces.push_back(std::move(current));
            current = {c0};
        }
        current.push_back(c1);
        // The segment leaves the rectangle before b, so this piece ends and a later return starts
        // a new one.
        if (t1 < 1) {
            pieces.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty())
        pieces.push_back(std::move(current));
    return pieces;
}

TFloatRect GetBoundsFloatRect(const TArrayOfFloatPoint& Points)
{
    return GetBoundsFloatRect(TArrayOfArrayOfFloatPoint{Points});
}

// Cuts by one side after another, each pass working on the result of the one before. ARect is
// compared as it stands, so Left must not exceed Right nor Top exceed Bottom; ClipPolyline
// normalises its rectangle, this does not. The result is one ring even where the clip separates
// parts.
TArrayOfFloatPoint ClipPolygon(const TArrayOfFloatPoint& APolygon, const TFloatRect& ARect)
{
    TArrayOfFloatPoint result = APolygon;
    for (int side = 0; side < 4 && !result.empty(); ++side) {
        auto inside = [&](const TFloatPoint& p) {
            switch (side) {
            case 0: return p.X >= ARect.Left;
            case 1: return p.X <= ARect.Right;
            case 2: return p.Y >= ARect.Top;
            default: return p.Y <= ARect.Bottom;
            }
        };
        auto cross = [&](const TFloatPoint& a, const TFloatPoint& b) {
            const double edge = side == 0 ? ARect.Left : side == 1 ? ARect.Right : side == 2 ? ARect.Top : ARect.Bottom;
            // Only called for points on different sides of the edge, so the divisor is not zero.
            const double t = side < 2 ? (edge - a.X) / (b.X - a.X) : (edge - a.Y) / (b.Y - a.Y);
            return TFloatPoint{a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t};
        };
        const TArrayOfFloatPoint input = result;
        result.clear();
        for (size_t i = 0; i < input.size(); ++i) {
            const TFloatPoint& cur = input[i];
            const TFloatPoint& prev = input[(i + input.size() - 1) % input.size()];
            if (inside(cur)) {
                if (!inside(prev))
                    result.push_back(cross(prev, cur));
                result.push_back(cur);
            } else if (inside(prev)) {
                result.push_back(cross(prev, cur));
            }
        }
    }
    return result;
}

TFloatRect GetBoundsFloatRect(const TArrayOfArrayOfFloatPoint& Points)
{
    bool any = false;
    TFloatRect r;
    for (const auto& poly : Points)
        for (const auto& p : poly) {
            // Starting from the first point keeps the origin out of the bounds.
            if (!any) {
                r = {p.X, p.Y, p.X, p.Y};
                any = true;
                continue;
            }
            r.Left = std::min(r.Left, p.X);
            r.Top = std::min(r.Top, p.Y);
            r.Right = std::max(r.Right, p.X);
            r.Bottom = std::max(r.Bottom, p.Y);
        }
    return r;
}

std::array<TFloatPoint, 4> GetBoundsOnAngle(const TArrayOfArrayOfFloatPoint& Pts, double AAngle)
{
    // The copy is turned back by AAngle and bounded upright, then the four corners are turned
    // forward again. They come in the order left top, right top, right bottom, left bottom of the
    // turned frame, and Pts stays as it was.
    TArrayOfArrayOfFloatPoint turned = Pts;
    for (auto& poly : turned)
        for (auto& p : poly)
            p = Rotate2D(p, -AAngle);
    const TFloatRect b = GetBoundsFloatRect(turned);
    return {Rotate2D({b.Left, b.Top}, AAngle), Rotate2D({b.Right, b.Top}, AAngle),
            Rotate2D({b.Right, b.Bottom}, AAngle), Rotate2D({b.Left, b.Bottom}, AAngle)};
}

// Finds the parts of ALine inside the polygons. Pts is changed: open rings get their first point
// appended, so that the closing edge is tested too.
void MyClipLine(const TFloatLine& ALine, TArrayOfArrayOfFloatPoint& Pts, TArrayOfFloatLine& ALines)
{
    ALines.clear();
    TArrayOfFloatPoint hits;
    for (auto& poly : Pts) {
        if (poly.size() > 1 && !FloatPointsEqual(poly.front(), poly.back()))
            poly.push_back(poly.front());
        for (size_t i = 0; i + 1 < poly.size(); ++i) {
            double x, y;
            if (MyLineIntersect(ALine.StartPoint, ALine.EndPoint, poly[i], poly[i + 1], x, y))
                hits.push_back({x, y});
        }
    }
    if (hits.size() < 2)
        return;
    // Order along the line: anchor at one end of the farthest-apart pair, then
    // by distance from it (stable, so equal distances keep their order).
    size_t anchor = 0;
    double best = 0;
    for (size_t i = 0; i + 1 < hits.size(); ++i)
        for (size_t j = 1; j < hits.size(); ++j) {
            const double d = Distance2(hits[i], hits[j]);
            if (d > best) {
                best = d;
                anchor = i;
            }
        }
    const TFloatPoint a = hits[anchor];
    std::stable_sort(hits.begin(), hits.end(),
                     [&a](const TFloatPoint& p, const TFloatPoint& q) { return Distance2(a, p) < Distance2(a, q); });
    // The anchor may be the far end of ALine, so a piece can run against it; the swap below turns
    // such a piece round.
    const double lineAngle = LineAngle(ALine);
    // Hits are taken in pairs, going in and coming out: at distances 0, 3, 7 and 10 the pieces are
    // 0 to 3 and 7 to 10. A leftover odd hit is dropped.
    for (size_t i = 0; i + 1 < hits.size(); i += 2) {
        TFloatLine piece{hits[i], hits[i + 1]};
        // Compared around the circle, so 1 and 359 degrees count as the same way.
        double diff = std::fabs(LineAngle(piece) - lineAngle);
        if (diff > 180)
            diff = 360 - diff;
        if (diff > 90)
            SwapFloatPoints(piece.StartPoint, piece.EndPoint);
        ALines.push_back(piece);
    }
}

// --- Rotation ---

TFloatPoint Rotate2D(const TFloatPoint& p, double AAngle)
{
    const double a = AAngle / kDegPerRad;
    // Positive angles turn counterclockwise on screen: (1,0) by 90 becomes (0,-1), which is up.
    const double c = std::cos(a), s = std::sin(a);
    return {c * p.X + s * p.Y, -s * p.X + c * p.Y};
}

TFloatPoint RotatePoint(const TFloatPoint& pt, const TFloatPoint& origin, double AAngle)
{
    if (AAngle == 0)
        return pt;
    return AddFloatPoints(origin, Rotate2D(PointDifference(pt, origin), AAngle));
}

void RotatePolyPoints(TArrayOfArrayOfFloatPoint& Pts, const TFloatPoint& Origin, double AAngle)
{
    // Sine and cosine are single precision here, so results can differ slightly from RotatePoint.
    const float a = static_cast<float>(AAngle / kDegPerRad);
    const float c = std::cos(a), s = std::sin(a);
    for (auto& poly : Pts)
        for (auto& p : poly) {
            const double x = p.X - Origin.X, y = p.Y - Origin.Y;
            p = {Origin.X + c * x + s * y, Origin.Y - s * x + c * y};
        }
}

void RotatePolyPoints(TArrayOfArrayOfFixedPoint& Pts, const TFloatPoint& Origin, double AAngle)
{
    const float a = static_cast<float>(AAngle / kDegPerRad);
    const float c = std::cos(a), s = std::sin(a);
    for (auto& poly : Pts)
        for (auto& fp : poly) {
            const TFloatPoint p = FloatPoint(fp);
            const double x = p.X - Origin.X, y = p.Y - Origin.Y;
            // Each turn rounds to fixed point and clamps as FloatToFixed does, so repeated turns
            // add up rounding.
            fp = FixedPoint({Origin.X + c * x + s * y, Origin.Y - s * x + c * y});
        }
}

// --- Arcs ---

void GetArcPoints(const TFloatPoint& Point1, const TFloatPoint& Point2, const TFloatPoint& Point3,
                  TGAPValueType ValueType, double Value, int& Point2Index, int TwoPointCircleDirection,
                  TArrayOfFloatPoint& Points)
{
    Point2Index = 0;
    Points.clear();
    // Equal ends mean a full circle, with Point1 and Point2 at opposite ends of a diameter.
    const bool twoPoint = FloatPointsEqual(Point1, Point3);
    TFloatPoint centre;
    double radius;
    if (twoPoint) {
        centre = {(Point1.X + Point2.X) / 2, (Point1.Y + Point2.Y) / 2};
        radius = Distance2(Point1, Point2) / 2;
    } else {
        const int code = PointOnLine(FloatLine(Point1, Point3), Point2);
        // Point2 on the chord itself defines no arc, and Points stays empty.
        if (code == 2)
            return;
        const double d = ((Point2.X - Point1.X) * (Point3.Y - Point2.Y) - (Point2.Y - Point1.Y) * (Point3.X - Point2.X)) * 2;
        // Collinear outside the segment, or too nearly collinear to have a
        // usable centre: the callers redraw from the three points.
        if (code != 0 || !(std::fabs(d) >= 1e-6)) {
            Points = {Point1, Point2, Point3};
            return;
        }
        const double bx = Point2.X - Point1.X, by = Point2.Y - Point1.Y;
        const double cx = Point3.X - Point1.X, cy = Point3.Y - Point1.Y;
        const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
        // Centre of the circle through the three points, worked out relative to Point1. (0,0),
        // (1,-1) and (2,0) have d = 4, b2 = 2 and c2 = 4, giving centre (1,0) and radius 1.
        centre = {Point1.X + (cy * b2 - by * c2) / d, Point1.Y + (bx * c2 - cx * b2) / d};
        radius = Distance2(centre, Point1);
    }

    double startAngle = AngleOfPt2FromPt1(centre, Point1) * 57.295779513082320877;
    double midAngle = AngleOfPt2FromPt1(centre, Point2) * 57.295779513082320877;
    double endAngle = AngleOfPt2FromPt1(centre, Point3) * 57.295779513082320877;
    if (endAngle < startAngle)
        endAngle += 360;

    const int direction = twoPoint ? (TwoPointCircleDirection == -1 ? -1 : 1)
                                   : (DistanceFromLine(Point1, Point3, Point2) > 0 ? -1 : 1);
    // Clockwise runs downward from a start raised by a turn. In the example above the angles 180,
    // 90 and 0 become 540, 450 and 360, so midAngle lies between the ends.
    if (direction == -1) {
        startAngle += 360;
        while (midAngle < endAngle)
            midAngle += 360;
        while (startAngle < midAngle)
            midAngle -= 360;
    } else {
        while (endAngle < midAngle)
            midAngle -= 360;
        while (midAngle <= startAngle)
            midAngle += 360;
    }

    if (Value == 0)
        Value = 1;
    double sweep = std::fabs(endAngle - startAngle);
    // No sweep means equal ends, so the whole circle is drawn.
    if (sweep == 0)
        sweep = 360;
    double step, count;
    if (ValueType == gapSegmentCount) {
        // Four segments over 180 degrees give steps of 45 and five points.
        step = direction * sweep / Value;
        count = std::trunc(Value) + 1;
    } else {
        step = direction * Value;
        // Makes room for the whole steps and both ends: a sweep of 180 by 50 gives 3 + 2 = 5
        // points, at 0, 50, 100, 150 and 180 from the start, the last step being shorter.
        count = std::trunc(sweep / Value) + 2;
    }
    // Absurd or negative values must not allocate without bound: at least the
    // two ends, at most a million points.
    if (!(count >= 2))
        count = 2;
    count = std::min(count, 1e6);
    const int n = static_cast<int>(count);

    Points.resize(n);
    // The ends are copied, not computed, so the arc starts and stops exactly on Point1 and Point3.
    Points[0] = Point1;
    Points[n - 1] = Point3;
    for (int i = 1; i <= n - 2; ++i) {
        const double a = startAngle + i * step;
        const TFloatPoint p = PointOnAngle(centre, radius, a, 1, 1);
        Points[i] = {RoundTo7Digits(p.X), RoundTo7Digits(p.Y)};
        // Keeps the index of the computed point just before Point2, found where a step passes over
        // midAngle. A Point2 within the first segment leaves the 0 set at the top, as the loop
        // starts at 1.
        if (direction == -1) {
            if (a > midAngle && a + step < midAngle)
                Point2Index = i;
        } else if (a < midAngle && a + step > midAngle)
            Point2Index = i;
    }
}
