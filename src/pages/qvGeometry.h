#pragma once
// Two-dimensional geometry of page objects, pointer tools and scripts.
//
// Points are image pixels: X grows to the right, Y downwards. Every routine
// that speaks of an angle turns Y up first, so angles run counter-clockwise
// from growing X as seen on screen, in degrees from 0 to below 360 unless a
// routine says radians. A scale is pixels per unit in one axis. All routines
// are stateless.
#include <array>
#include <cstdint>
#include <vector>

struct TFloatPoint
{
    double X = 0;
    double Y = 0;
    friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};
using TArrayOfFloatPoint = std::vector<TFloatPoint>;
using TArrayOfArrayOfFloatPoint = std::vector<TArrayOfFloatPoint>;

// 16.16 fixed-point point: value = integer / 65536.
struct TFixedPoint
{
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TFixedPoint&, const TFixedPoint&) = default;
};
using TArrayOfFixedPoint = std::vector<TFixedPoint>;
using TArrayOfArrayOfFixedPoint = std::vector<TArrayOfFixedPoint>;
constexpr int32_t FixedOne = 65536;
double FixedToFloat(int32_t AValue);
int32_t FloatToFixed(double AValue); // rounded, clamped to the 32-bit range
TFloatPoint FloatPoint(const TFixedPoint& P);
TFixedPoint FixedPoint(const TFloatPoint& P);

// Integer point and rectangle with the platform's meaning: Right and Bottom
// lie one past the last pixel.
struct TPoint
{
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};
struct TRect
{
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};
inline TRect Rect(int32_t L, int32_t T, int32_t R, int32_t B) { return {L, T, R, B}; }

struct TFloatRect
{
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
    TFloatPoint TopLeft() const { return {Left, Top}; }
    TFloatPoint BottomRight() const { return {Right, Bottom}; }
    friend bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

struct TFloatLine
{
    TFloatPoint StartPoint;
    TFloatPoint EndPoint;
};
using TArrayOfFloatLine = std::vector<TFloatLine>;

enum TGAPValueType { gapSegmentCount = 0, gapDegreesPerPoint = 1 };
// Fill rule of the point-in-polygon test: even-odd or non-zero winding.
enum TPolyFillMode { pfAlternate = 0, pfWinding = 1 };

// --- Angles (degrees unless stated) ---

// Direction from P1 to P2 on scaled coordinates (a zero scale leaves that axis
// unscaled). Equal X gives 270 when P2 lies below P1, else 90; equal Y gives 0
// or 180.
double CalcAngle(const TFloatPoint& P1, const TFloatPoint& P2, double ScaleX = 1, double ScaleY = 1);
double CalcAngle(const TPoint& P1, const TPoint& P2, double ScaleX = 1, double ScaleY = 1);
// Counter-clockwise sweep from A1 to A2: A2 raised by whole turns to at least
// A1, minus A1 (not reduced from above).
double CalcAngle(double A1, double A2);
// Angle at the vertex P2: direction P2->P1 minus direction P2->P3, the first
// raised by whole turns to at least the second.
double CalcAngle(const TFloatPoint& P1, const TFloatPoint& P2, const TFloatPoint& P3, double ScaleX = 1,
                 double ScaleY = 1);
double AngleCenter(double A1, double A2);
double FixAngle(double AAngle);
double LineAngle(const TFloatLine& ALine);
// Direction from P1 to P2 in degrees, 0 for equal points or any non-finite
// intermediate.
double AngleBetweenPointsUnScaled(const TFloatPoint& P1, const TFloatPoint& P2);
// Roof pitch: rise per 12 units of run; +inf when the run is 0.
double CalcPitch(const TFloatPoint& P1, const TFloatPoint& P2, double ScaleX = 1, double ScaleY = 1);

// --- Distances ---

double Distance(const TFloatPoint& Point1, const TFloatPoint& Point2, double ScaleX = 1, double ScaleY = 1);
int32_t Distance(const TPoint& Point1, const TPoint& Point2);
double Distance2(const TFloatPoint& Point1, const TFloatPoint& Point2);
double LineLength(const TFloatLine& ALine);
// Signed distance of p from the infinite line lp1->lp2; positive when p lies
// to the left of the direction (Y up).
double DistanceFromLine(const TFloatPoint& lp1, const TFloatPoint& lp2, const TFloatPoint& p);
double DistanceFromPointToLineSegment(const TFloatPoint& Pt, const TFloatPoint& PtBegin, const TFloatPoint& PtEnd);
double PointToPerpSegmentDist(const TFloatPoint& oPickedPoint, const TFloatPoint& oRayPoint1,
                              const TFloatPoint& oRayPoint2);
bool PointsHorizontal(const TFloatPoint& P1, const TFloatPoint& P2);

// --- Points and lines ---

TFloatPoint PointOnAngle(const TFloatPoint& aPoint, double Dist, double aAngle, double ScaleX = 1,
                         double ScaleY = 1);
TFloatPoint PointOnAngleRad(const TFloatPoint& aPoint, double Dist, double aAngle, double ScaleX = 1,
                            double ScaleY = 1);
bool FloatPointsEqual(const TFloatPoint& P1, const TFloatPoint& P2);
TFloatPoint AddFloatPoints(const TFloatPoint& P1, const TFloatPoint& P2);
TFloatPoint PointDifference(const TFloatPoint& P1, const TFloatPoint& P2);
void SwapFloatPoints(TFloatPoint& P1, TFloatPoint& P2);
TFloatLine FloatLine(const TFloatPoint& P1, const TFloatPoint& P2);
TFloatLine FloatLine(double X1, double Y1, double X2, double Y2);
// Where t lies on the line p->q: 0 not collinear (exact test), 1 beyond p,
// 3 beyond q, 2 between them (ends included).
int PointOnLine(const TFloatLine& ALine, const TFloatPoint& t);
int PointOnLine(double px, double py, double qx, double qy, double tx, double ty);
void ExtendLine(TFloatPoint& aPoint1, TFloatPoint& aPoint2, double Dist);
void ParallelLine_Pos(const TFloatPoint& Point1, const TFloatPoint& Point2, double Distance, TFloatPoint& Point3,
                      TFloatPoint& Point4);
void ParallelLine_Neg(const TFloatPoint& Point1, const TFloatPoint& Point2, double Distance, TFloatPoint& Point3,
                      TFloatPoint& Point4);
void ParallelLine2(const TFloatPoint& Point1, const TFloatPoint& Point2, double Distance, TFloatPoint& Point3,
                   TFloatPoint& Point4);
void PerpendicularPointToLine(const TFloatPoint& lp1, const TFloatPoint& lp2, const TFloatPoint& p,
                              TFloatPoint& Result);
// Intersection of the infinite lines A1-A2 and B1-B2; (0, 0) when parallel.
TFloatPoint LineIntersect(const TFloatPoint& A1, const TFloatPoint& A2, const TFloatPoint& B1,
                          const TFloatPoint& B2);
// Whether the segments cross; X, Y always get the intersection of the lines.
bool MyLineIntersect(const TFloatPoint& A1, const TFloatPoint& A2, const TFloatPoint& B1, const TFloatPoint& B2,
                     double& X, double& Y);

// --- Rectangles ---

TFloatRect FloatRect(const TFloatPoint& TopLeft, const TFloatPoint& BottomRight);
TFloatRect FloatRect(double Left, double Top, double Right, double Bottom);
int32_t RectWidth(const TRect& R);
int32_t RectHeight(const TRect& R);
double RectWidth(const TFloatRect& R);
double RectHeight(const TFloatRect& R);
bool RectEmpty(const TRect& R);
bool RectEmpty(const TFloatRect& R);
bool RectsEqual(const TFloatRect& R1, const TFloatRect& R2);
void NormalizeRect(TRect& R);
void NormalizeRect(TFloatRect& R);
TRect GrowRect(const TRect& R, int32_t WidthDelta, int32_t HeightDelta);
TFloatRect GrowRect(const TFloatRect& R, double WidthDelta, double HeightDelta);
TFloatRect ScaleRect(const TFloatRect& R, double Scale);
TFixedPoint ScalePoint(const TFixedPoint& P, double Scale);
bool PointInFloatRect(const TFloatPoint& P, const TFloatRect& R);
TFloatPoint CenterOfFloatRect(const TFloatRect& R);
// Left and Top rounded up, Right and Bottom truncated toward zero.
TRect FloatRectToRectInside(const TFloatRect& R);

// --- Polygons and point sets ---

// Shoelace area on scaled coordinates, closing edge included; 0 for a zero
// scale or fewer than 3 points.
double PolygonArea(const TArrayOfFloatPoint& aPoints, double ScaleX = 1, double ScaleY = 1);
// Length of the open polyline on scaled coordinates.
double PolygonLinear(const TArrayOfFloatPoint& aPoints, double ScaleX = 1, double ScaleY = 1);
// Area centroid over the consecutive edges (no closing edge: pass the first
// point again at the end); the midpoint for 2 points.
bool PolygonCentroid(const TArrayOfFloatPoint& Polygon, TFloatPoint& Centroid);
// Inside test; a point on an edge or vertex is outside.
bool PtInPolygon(const TFloatPoint& pt, const TArrayOfFloatPoint& Pts, TPolyFillMode FillMode = pfAlternate);
TArrayOfFloatPoint CatPolygon(const TArrayOfFloatPoint& P1, const TArrayOfFloatPoint& P2);
// The pieces of the polyline that lie within the rectangle (edges included).
TArrayOfArrayOfFloatPoint ClipPolyline(const TArrayOfFloatPoint& Points, const TFloatRect& ClipRect);
// The polygon cut to the rectangle (Sutherland-Hodgman). Crossing edges keep
// their order, so the fill rule still decides what is inside.
TArrayOfFloatPoint ClipPolygon(const TArrayOfFloatPoint& APolygon, const TFloatRect& ARect);
TFloatRect GetBoundsFloatRect(const TArrayOfFloatPoint& Points);
TFloatRect GetBoundsFloatRect(const TArrayOfArrayOfFloatPoint& Points);
// Corners of the bounding box aligned to the angle: top-left, top-right,
// bottom-right, bottom-left.
std::array<TFloatPoint, 4> GetBoundsOnAngle(const TArrayOfArrayOfFloatPoint& Pts, double AAngle);
// Closes every polygon of Pts (stored back) and gives the pieces of ALine that
// lie inside them, each running the way ALine runs.
void MyClipLine(const TFloatLine& ALine, TArrayOfArrayOfFloatPoint& Pts, TArrayOfFloatLine& ALines);

// --- Rotation (degrees) ---

TFloatPoint Rotate2D(const TFloatPoint& p, double AAngle);
TFloatPoint RotatePoint(const TFloatPoint& pt, const TFloatPoint& origin, double AAngle);
void RotatePolyPoints(TArrayOfArrayOfFloatPoint& Pts, const TFloatPoint& Origin, double AAngle);
void RotatePolyPoints(TArrayOfArrayOfFixedPoint& Pts, const TFloatPoint& Origin, double AAngle);

// --- Arcs ---

// The points of the arc from Point1 through Point2 to Point3 (both ends
// included), or of the full circle with diameter Point1-Point2 when Point1
// equals Point3, run in TwoPointCircleDirection (1 counter-clockwise, -1
// clockwise). Point2Index: the generated point after which the arc passes
// Point2. Collinear input outside the segment gives the three points; Point2
// between Point1 and Point3 gives an empty array.
void GetArcPoints(const TFloatPoint& Point1, const TFloatPoint& Point2, const TFloatPoint& Point3,
                  TGAPValueType ValueType, double Value, int& Point2Index, int TwoPointCircleDirection,
                  TArrayOfFloatPoint& Points);
