#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pages/qvGeometry.h"

namespace {

constexpr double kEps = 1e-6;

void ExpectPointNear(const TFloatPoint& actual, const TFloatPoint& expected, double eps = kEps)
{
    EXPECT_NEAR(actual.X, expected.X, eps);
    EXPECT_NEAR(actual.Y, expected.Y, eps);
}

TArrayOfFloatPoint Square10() { return {{0, 0}, {10, 0}, {10, 10}, {0, 10}}; }

} // namespace

TEST(Geometry, CalcAngleFollowsScreenConventions)
{
    struct Case {
        TFloatPoint p1, p2;
        double sx, sy, expected;
    };
    const Case cases[] = {
        {{5, 5}, {5, 5}, 1, 1, 90},         // equal points
        {{0, 0}, {10, 0}, 1, 1, 0},         // right
        {{0, 0}, {-10, 0}, 1, 1, 180},      // left
        {{0, 0}, {0, -10}, 1, 1, 90},       // up on screen
        {{0, 0}, {0, 10}, 1, 1, 270},       // down on screen
        {{0, 0}, {10, -10}, 1, 1, 45},      // up and right
        {{0, 0}, {-10, 10}, 1, 1, 225},     // down and left
        {{0, 0}, {10, 10}, 1, 1, 315},      // down and right
        {{0, 0}, {10, -10}, 2, 1, 63.4349488}, // X shrunk by its scale
        {{0, 0}, {10, -10}, 0, 0, 45},      // zero scales leave the axes alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p1.X << "," << c.p1.Y << " -> " << c.p2.X << "," << c.p2.Y);
        EXPECT_NEAR(CalcAngle(c.p1, c.p2, c.sx, c.sy), c.expected, kEps);
    }
    EXPECT_DOUBLE_EQ(CalcAngle(TPoint{0, 0}, TPoint{0, 3}), 270);
}

TEST(Geometry, AngleArithmetic)
{
    EXPECT_DOUBLE_EQ(CalcAngle(350.0, 10.0), 20);
    EXPECT_DOUBLE_EQ(CalcAngle(10.0, 350.0), 340);
    EXPECT_DOUBLE_EQ(CalcAngle(0.0, 720.0), 720); // not reduced from above
    EXPECT_DOUBLE_EQ(CalcAngle(10.0, 10.0), 0);
    const double far = CalcAngle(1e9 + 10, 0.0); // huge gap: whole turns, no endless loop
    EXPECT_TRUE(far >= 0 && far < 360);

    // Vertex angle: from the ray toward P3 round to the ray toward P1.
    EXPECT_NEAR(CalcAngle(TFloatPoint{10, 0}, TFloatPoint{0, 0}, TFloatPoint{0, -10}), 270, kEps);
    EXPECT_NEAR(CalcAngle(TFloatPoint{0, -10}, TFloatPoint{0, 0}, TFloatPoint{10, 0}), 90, kEps);

    EXPECT_DOUBLE_EQ(AngleCenter(350, 10), 0);
    EXPECT_DOUBLE_EQ(AngleCenter(10, 350), 180);

    EXPECT_DOUBLE_EQ(FixAngle(-10), 350);
    EXPECT_DOUBLE_EQ(FixAngle(720), 0);
    EXPECT_DOUBLE_EQ(FixAngle(359.5), 359.5);
    const double big = FixAngle(1e15);
    EXPECT_TRUE(big >= 0 && big < 360);
    EXPECT_TRUE(std::isinf(FixAngle(std::numeric_limits<double>::infinity()))); // returns, does not spin

    EXPECT_DOUBLE_EQ(AngleBetweenPointsUnScaled({3, 3}, {3, 3}), 0);
    EXPECT_NEAR(AngleBetweenPointsUnScaled({0, 0}, {0, -5}), 90, kEps);
    EXPECT_NEAR(AngleBetweenPointsUnScaled({0, 0}, {0, 5}), 270, kEps);
    EXPECT_NEAR(AngleBetweenPointsUnScaled({0, 0}, {-1, 0}), 180, kEps);
    EXPECT_DOUBLE_EQ(AngleBetweenPointsUnScaled({0, 0}, {std::nan(""), 1}), 0);

    EXPECT_EQ(CalcPitch({4, 0}, {4, 10}), std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(CalcPitch({0, 0}, {12, -6}), 6);
    EXPECT_DOUBLE_EQ(CalcPitch({0, 0}, {24, -6}, 2, 1), 6);
}

TEST(Geometry, Distances)
{
    EXPECT_DOUBLE_EQ(Distance(TFloatPoint{0, 0}, TFloatPoint{3, 4}), 5);
    EXPECT_DOUBLE_EQ(Distance(TFloatPoint{0, 0}, TFloatPoint{6, 8}, 2, 2), 5);
    EXPECT_DOUBLE_EQ(Distance(TFloatPoint{0, 0}, TFloatPoint{3, 4}, 0, 0), 5); // zero scale counts as 1
    EXPECT_EQ(Distance(TPoint{0, 0}, TPoint{1, 1}), 1);  // truncated
    EXPECT_EQ(Distance(TPoint{0, 0}, TPoint{-3, -4}), 5);

    // Signed: left of the direction (Y up) is positive.
    EXPECT_NEAR(DistanceFromLine({0, 0}, {10, 0}, {5, -3}), 3, kEps);
    EXPECT_NEAR(DistanceFromLine({0, 0}, {10, 0}, {5, 3}), -3, kEps);
    EXPECT_NEAR(DistanceFromLine({0, 0}, {10, 0}, {20, 0}), 0, kEps);

    struct Case {
        TFloatPoint p;
        double expected;
    };
    const Case seg[] = {{{-3, 4}, 5}, {{13, 4}, 5}, {{5, 2}, 2}, {{5, -2}, 2}, {{0, 0}, 0}};
    for (const auto& c : seg) {
        SCOPED_TRACE(testing::Message() << c.p.X << "," << c.p.Y);
        EXPECT_NEAR(DistanceFromPointToLineSegment(c.p, {0, 0}, {10, 0}), c.expected, 1e-5);
        EXPECT_NEAR(PointToPerpSegmentDist(c.p, {0, 0}, {10, 0}), c.expected, 1e-9);
    }
    EXPECT_DOUBLE_EQ(PointToPerpSegmentDist({3, 4}, {0, 0}, {0, 5e-8}), 5); // degenerate ray

    EXPECT_TRUE(PointsHorizontal({0, 0}, {5, 4}));
    EXPECT_FALSE(PointsHorizontal({0, 0}, {4, 4}));
}

TEST(Geometry, PointOnLineCodes)
{
    struct Case {
        TFloatPoint t;
        int expected;
    };
    const TFloatLine line = FloatLine(0, 0, 10, 10);
    const Case cases[] = {
        {{5, 6}, 0},   // off the line
        {{-1, -1}, 1}, // beyond the start
        {{11, 11}, 3}, // beyond the end
        {{5, 5}, 2},   // between
        {{0, 0}, 2},   // ends included
        {{10, 10}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t.X << "," << c.t.Y);
        EXPECT_EQ(PointOnLine(line, c.t), c.expected);
    }
    // Reversed line: "beyond p" is now on the high side.
    EXPECT_EQ(PointOnLine(10, 10, 0, 0, 11, 11), 1);
    EXPECT_EQ(PointOnLine(10, 10, 0, 0, -1, -1), 3);
    // Vertical line decides by Y.
    EXPECT_EQ(PointOnLine(0, 0, 0, 10, 0, 12), 3);
}

TEST(Geometry, LinesParallelsAndIntersections)
{
    double x = -1, y = -1;
    EXPECT_TRUE(MyLineIntersect({0, 0}, {10, 10}, {0, 10}, {10, 0}, x, y));
    EXPECT_DOUBLE_EQ(x, 5);
    EXPECT_DOUBLE_EQ(y, 5);

    // Segments that do not reach each other still give the lines' crossing.
    EXPECT_FALSE(MyLineIntersect({0, 0}, {1, 1}, {0, 10}, {10, 0}, x, y));
    EXPECT_DOUBLE_EQ(x, 5);
    EXPECT_DOUBLE_EQ(y, 5);

    // Parallel (also collinear and overlapping) lines: (0, 0), no crossing.
    for (const auto& b : {std::pair<TFloatPoint, TFloatPoint>{{0, 5}, {10, 5}}, {{2, 0}, {8, 0}}}) {
        x = y = -1;
        EXPECT_FALSE(MyLineIntersect({0, 0}, {10, 0}, b.first, b.second, x, y));
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
    }
    ExpectPointNear(LineIntersect({0, 0}, {1, 0}, {0, 1}, {1, 1}), {0, 0});

    TFloatPoint p3, p4;
    ParallelLine_Pos({0, 0}, {10, 0}, 2, p3, p4);
    ExpectPointNear(p3, {0, -2}); // left of the line with Y up: smaller Y
    ExpectPointNear(p4, {10, -2});
    ParallelLine_Neg({0, 0}, {10, 0}, 2, p3, p4);
    ExpectPointNear(p3, {0, 2});
    ExpectPointNear(p4, {10, 2});
    ParallelLine2({0, 0}, {10, 0}, 2, p3, p4);
    ExpectPointNear(p4, {0, 2}); // the other side, and Point4 comes from Point1
    ExpectPointNear(p3, {10, 2});
    ParallelLine2({3, 3}, {3, 3}, 2, p3, p4);
    ExpectPointNear(p3, {3, 3});
    ExpectPointNear(p4, {3, 5});

    TFloatPoint a{0, 0}, b{10, 0};
    ExtendLine(a, b, 5);
    ExpectPointNear(a, {-5, 0});
    ExpectPointNear(b, {15, 0});

    TFloatPoint foot;
    PerpendicularPointToLine({0, 0}, {10, 10}, {10, 0}, foot);
    ExpectPointNear(foot, {5, 5});
    PerpendicularPointToLine({1e12, 0}, {1e12, 10}, {3, 4}, foot); // vertical, large coordinates
    ExpectPointNear(foot, {1e12, 4});
    PerpendicularPointToLine({0, 7}, {10, 7}, {3, 4}, foot);
    ExpectPointNear(foot, {3, 7});
}

TEST(Geometry, Rectangles)
{
    EXPECT_EQ(FloatRectToRectInside(FloatRect(-1.5, -1.5, -0.5, -0.5)), Rect(-1, -1, 0, 0));
    EXPECT_EQ(FloatRectToRectInside(FloatRect(0.2, 0.7, 9.9, 5.1)), Rect(1, 1, 9, 5));

    TFloatRect r = FloatRect(10, 20, 0, 5);
    EXPECT_TRUE(PointInFloatRect({5, 10}, r)); // either side order
    EXPECT_TRUE(PointInFloatRect({10, 20}, r)); // edges included
    EXPECT_FALSE(PointInFloatRect({10.01, 10}, r));
    NormalizeRect(r);
    EXPECT_EQ(r, FloatRect(0, 5, 10, 20));
    EXPECT_DOUBLE_EQ(RectWidth(r), 10);
    EXPECT_DOUBLE_EQ(RectHeight(r), 15);
    ExpectPointNear(CenterOfFloatRect(r), {5, 12.5});
    EXPECT_EQ(ScaleRect(r, 2), FloatRect(0, 10, 20, 40));
    EXPECT_EQ(GrowRect(r, 1.5, 2), FloatRect(-1.5, 3, 11.5, 22));
    EXPECT_TRUE(RectEmpty(FloatRect(1, 1, 1, 5)));
    EXPECT_FALSE(RectEmpty(r));

    TRect ir = Rect(5, 6, 1, 2);
    NormalizeRect(ir);
    EXPECT_EQ(ir, Rect(1, 2, 5, 6));
    EXPECT_EQ(RectWidth(ir), 4);
    EXPECT_EQ(GrowRect(ir, 1, 2), Rect(0, 0, 6, 8));
    EXPECT_TRUE(RectEmpty(Rect(3, 0, 3, 9)));

    EXPECT_EQ(ScalePoint(TFixedPoint{3 * FixedOne, FixedOne / 2}, 1.5), (TFixedPoint{FixedOne * 9 / 2, FixedOne * 3 / 4}));
}

TEST(Geometry, PolygonAreaAndLength)
{
    EXPECT_DOUBLE_EQ(PolygonArea(Square10()), 100);
    EXPECT_DOUBLE_EQ(PolygonLinear(Square10()), 30); // open: no closing edge
    EXPECT_DOUBLE_EQ(PolygonArea(Square10(), 2, 5), 10);
    EXPECT_DOUBLE_EQ(PolygonLinear(Square10(), 2, 2), 15);

    const TArrayOfFloatPoint sq = Square10();
    const TArrayOfFloatPoint reversed(sq.rbegin(), sq.rend());
    EXPECT_DOUBLE_EQ(PolygonArea(reversed), 100); // orientation does not matter

    EXPECT_EQ(PolygonArea(Square10(), 0, 1), 0);
    EXPECT_EQ(PolygonLinear(Square10(), 1, 0), 0);
    EXPECT_EQ(PolygonArea({{0, 0}, {10, 0}}), 0);
    EXPECT_EQ(PolygonLinear({{0, 0}}), 0);

    // Far from the origin the area keeps its precision.
    TArrayOfFloatPoint far = Square10();
    for (auto& p : far) {
        p.X += 1e9;
        p.Y += 1e9;
    }
    EXPECT_DOUBLE_EQ(PolygonArea(far), 100);
}

TEST(Geometry, PolygonCentroid)
{
    TFloatPoint c;
    // Closed triangle (first point repeated): the true centroid.
    ASSERT_TRUE(PolygonCentroid({{1, 1}, {7, 1}, {1, 7}, {1, 1}}, c));
    ExpectPointNear(c, {3, 3});
    // The same triangle open: the closing edge is left out, so the result moves.
    ASSERT_TRUE(PolygonCentroid({{1, 1}, {7, 1}, {1, 7}}, c));
    ExpectPointNear(c, {336.0 / 126, 372.0 / 126});
    // Closed square.
    TArrayOfFloatPoint sq = Square10();
    sq.push_back(sq.front());
    ASSERT_TRUE(PolygonCentroid(sq, c));
    ExpectPointNear(c, {5, 5});

    ASSERT_TRUE(PolygonCentroid({{0, 0}, {4, 2}}, c));
    ExpectPointNear(c, {2, 1});
    EXPECT_FALSE(PolygonCentroid({{1, 1}}, c));
    EXPECT_FALSE(PolygonCentroid({{0, 0}, {1, 1}, {2, 2}, {0, 0}}, c)); // no area
}

TEST(Geometry, PtInPolygon)
{
    struct Case {
        TFloatPoint p;
        bool inside;
    };
    const Case cases[] = {
        {{5, 5}, true},   {{0.001, 9.999}, true},
        {{15, 5}, false}, {{-1, 5}, false},
        {{5, 0}, false},  // on the top edge
        {{10, 5}, false}, // on the right edge
        {{0, 5}, false},  // on the closing edge
        {{0, 0}, false},  // the first vertex
        {{10, 10}, false}, // another vertex
        {{5, 10}, false}, // on the bottom edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.X << "," << c.p.Y);
        EXPECT_EQ(PtInPolygon(c.p, Square10(), pfAlternate), c.inside);
        EXPECT_EQ(PtInPolygon(c.p, Square10(), pfWinding), c.inside);
    }
    EXPECT_FALSE(PtInPolygon({0, 0}, {{-1, -1}, {1, -1}}));

    // A square walked twice: winding number 2 -> inside by the winding rule,
    // outside by the even-odd rule.
    TArrayOfFloatPoint twice = Square10();
    const TArrayOfFloatPoint sq = Square10();
    twice.insert(twice.end(), sq.begin(), sq.end());
    EXPECT_TRUE(PtInPolygon({5, 5}, twice, pfWinding));
    EXPECT_FALSE(PtInPolygon({5, 5}, twice, pfAlternate));

    // Concave shape: the notch is outside, and a ray through a vertex counts once.
    const TArrayOfFloatPoint u = {{0, 0}, {3, 0}, {3, 8}, {7, 8}, {7, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_FALSE(PtInPolygon({5, 4}, u));
    EXPECT_TRUE(PtInPolygon({5, 9}, u));
    EXPECT_TRUE(PtInPolygon({1, 8}, u)); // same Y as two vertices
    EXPECT_FALSE(PtInPolygon({12, 8}, u));
}

TEST(Geometry, ClipPolylineToRectangle)
{
    const TFloatRect box = FloatRect(0, 0, 10, 10);
    // A line crossing the whole box is cut at both sides.
    auto pieces = ClipPolyline({{-5, 5}, {15, 5}}, box);
    ASSERT_EQ(pieces.size(), 1u);
    ASSERT_EQ(pieces[0].size(), 2u);
    ExpectPointNear(pieces[0][0], {0, 5});
    ExpectPointNear(pieces[0][1], {10, 5});

    // In, out and in again: two pieces; inner vertices are kept.
    pieces = ClipPolyline({{2, 2}, {5, 5}, {20, 5}, {20, 8}, {5, 8}}, box);
    ASSERT_EQ(pieces.size(), 2u);
    ASSERT_EQ(pieces[0].size(), 3u);
    ExpectPointNear(pieces[0][0], {2, 2});
    ExpectPointNear(pieces[0][1], {5, 5});
    ExpectPointNear(pieces[0][2], {10, 5});
    ASSERT_EQ(pieces[1].size(), 2u);
    ExpectPointNear(pieces[1][0], {10, 8});
    ExpectPointNear(pieces[1][1], {5, 8});

    EXPECT_TRUE(ClipPolyline({{20, 20}, {30, 20}}, box).empty());
    // A reversed rectangle clips the same way.
    EXPECT_EQ(ClipPolyline({{-5, 5}, {15, 5}}, FloatRect(10, 10, 0, 0)).size(), 1u);
}

TEST(Geometry, BoundsAndRotation)
{
    EXPECT_EQ(GetBoundsFloatRect(TArrayOfFloatPoint{}), FloatRect(0, 0, 0, 0));
    EXPECT_EQ(GetBoundsFloatRect(TArrayOfArrayOfFloatPoint{{{1, 5}, {3, 2}}, {{-1, 4}}}), FloatRect(-1, 2, 3, 5));

    ExpectPointNear(Rotate2D({1, 0}, 90), {0, -1}); // counter-clockwise on screen
    ExpectPointNear(RotatePoint({11, 10}, {10, 10}, 90), {10, 9});
    EXPECT_EQ(RotatePoint({1.25, 3}, {7, 7}, 0), (TFloatPoint{1.25, 3}));

    TArrayOfArrayOfFloatPoint pts{{{11, 10}, {10, 12}}};
    RotatePolyPoints(pts, {10, 10}, 90);
    ExpectPointNear(pts[0][0], {10, 9}, 1e-5);
    ExpectPointNear(pts[0][1], {12, 10}, 1e-5);

    TArrayOfArrayOfFixedPoint fixed{{FixedPoint({11, 10})}};
    RotatePolyPoints(fixed, {10, 10}, 180);
    ExpectPointNear(FloatPoint(fixed[0][0]), {9, 10}, 1e-4);

    // A rectangle turned by 30 degrees: its angle-aligned box is the rectangle.
    const TArrayOfFloatPoint rect = {{0, 0}, {20, 0}, {20, 10}, {0, 10}};
    TArrayOfFloatPoint turned;
    for (const auto& p : rect)
        turned.push_back(Rotate2D(p, 30));
    const auto corners = GetBoundsOnAngle({turned}, 30);
    ExpectPointNear(corners[0], turned[0], 1e-9); // top-left
    ExpectPointNear(corners[1], turned[1], 1e-9); // top-right
    ExpectPointNear(corners[2], turned[2], 1e-9); // bottom-right
    ExpectPointNear(corners[3], turned[3], 1e-9); // bottom-left
}

TEST(Geometry, MyClipLineCutsByPolygonsAndKeepsDirection)
{
    // An outer square with a hole: the hatch line keeps the parts between.
    TArrayOfArrayOfFloatPoint polys = {Square10(), {{4, 4}, {6, 4}, {6, 6}, {4, 6}}};
    TArrayOfFloatLine lines;
    MyClipLine(FloatLine(-5, 5, 15, 5), polys, lines);
    ASSERT_EQ(lines.size(), 2u);
    // Pieces come in order from one end of the crossings; each runs left to right.
    if (lines[0].StartPoint.X > lines[1].StartPoint.X)
        std::swap(lines[0], lines[1]);
    ExpectPointNear(lines[0].StartPoint, {0, 5});
    ExpectPointNear(lines[0].EndPoint, {4, 5});
    ExpectPointNear(lines[1].StartPoint, {6, 5});
    ExpectPointNear(lines[1].EndPoint, {10, 5});
    // The polygons were closed in place.
    EXPECT_EQ(polys[0].size(), 5u);
    EXPECT_EQ(polys[0].back(), polys[0].front());

    // The other way round: every piece runs right to left.
    MyClipLine(FloatLine(15, 5, -5, 5), polys, lines);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines)
        EXPECT_GT(l.StartPoint.X, l.EndPoint.X);
    EXPECT_EQ(polys[0].size(), 5u); // already closed: not closed twice

    // Nearly horizontal: direction compared around the circle (no flip).
    TArrayOfArrayOfFloatPoint one = {Square10()};
    MyClipLine(FloatLine(-5, 5, 15, 5.0001), one, lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LT(lines[0].StartPoint.X, lines[0].EndPoint.X);

    MyClipLine(FloatLine(-5, 50, 15, 50), one, lines);
    EXPECT_TRUE(lines.empty());
}

TEST(Geometry, ArcThroughThreePoints)
{
    const double r = 10;
    const TFloatPoint p1{10, 0}, p3{-10, 0};
    const TFloatPoint p2{r * std::cos(M_PI / 3), -r * std::sin(M_PI / 3)}; // 60 degrees, upper half
    TArrayOfFloatPoint pts;
    int idx = -1;

    GetArcPoints(p1, p2, p3, gapSegmentCount, 4, idx, 1, pts);
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(pts.front(), p1);
    EXPECT_EQ(pts.back(), p3);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const double a = i * 45 * M_PI / 180;
        ExpectPointNear(pts[i], {r * std::cos(a), -r * std::sin(a)}, 1e-5);
    }
    EXPECT_EQ(idx, 1); // Point2 (60 degrees) lies after the 45-degree point

    // The lower half runs the other way (clockwise on screen is +Y here).
    GetArcPoints(p1, {p2.X, -p2.Y}, p3, gapSegmentCount, 4, idx, 1, pts);
    ASSERT_EQ(pts.size(), 5u);
    ExpectPointNear(pts[2], {0, 10}, 1e-5);
    EXPECT_EQ(idx, 1);

    // Degrees per point dividing the sweep exactly: Point3's position twice.
    GetArcPoints(p1, p2, p3, gapDegreesPerPoint, 45, idx, 1, pts);
    ASSERT_EQ(pts.size(), 6u);
    ExpectPointNear(pts[4], p3, 1e-5);
    EXPECT_EQ(pts[5], p3);

    // Coordinates are rounded to 7 significant digits.
    GetArcPoints(p1, p2, p3, gapSegmentCount, 4, idx, 1, pts);
    EXPECT_EQ(pts[1].X, 7.071068);

    // Collinear: between -> empty; outside -> the three points.
    GetArcPoints({0, 0}, {5, 5}, {10, 10}, gapSegmentCount, 8, idx, 1, pts);
    EXPECT_TRUE(pts.empty());
    EXPECT_EQ(idx, 0);
    GetArcPoints({0, 0}, {15, 15}, {10, 10}, gapSegmentCount, 8, idx, 1, pts);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[1], (TFloatPoint{15, 15}));
    EXPECT_EQ(idx, 0);
    // Almost collinear, no usable centre: the three points as well.
    GetArcPoints({0, 0}, {5, 5 + 1e-9}, {10, 10}, gapSegmentCount, 8, idx, 1, pts);
    EXPECT_EQ(pts.size(), 3u);
}

TEST(Geometry, ArcTwoPointCircleBothDirections)
{
    const TFloatPoint p1{10, 0}, p2{-10, 0};
    TArrayOfFloatPoint pts;
    int idx = -1;
    struct Case {
        TGAPValueType type;
        double value;
        int direction;
        size_t count;
        double secondY; // sign shows the direction: up (-) counter-clockwise
    };
    const Case cases[] = {
        {gapSegmentCount, 4, 1, 5, -10},
        {gapSegmentCount, 4, -1, 5, 10},
        {gapDegreesPerPoint, 90, 1, 6, -10},
        {gapDegreesPerPoint, 90, -1, 6, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " dir " << c.direction);
        GetArcPoints(p1, p2, p1, c.type, c.value, idx, c.direction, pts);
        ASSERT_EQ(pts.size(), c.count);
        EXPECT_EQ(pts.front(), p1);
        EXPECT_EQ(pts.back(), p1);
        ExpectPointNear(pts[1], {0, c.secondY}, 1e-5);
        ExpectPointNear(pts[2], {-10, 0}, 1e-5); // passes through Point2
    }

    // A zero value counts as one segment; absurd values stay bounded.
    GetArcPoints(p1, p2, p1, gapSegmentCount, 0, idx, 1, pts);
    EXPECT_EQ(pts.size(), 2u);
    GetArcPoints(p1, p2, p1, gapDegreesPerPoint, 1e-300, idx, 1, pts);
    EXPECT_LE(pts.size(), 1000000u);
    GetArcPoints(p1, p2, p1, gapSegmentCount, -5, idx, 1, pts);
    EXPECT_EQ(pts.size(), 2u);
}
