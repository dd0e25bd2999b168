/*
 * Exercises a point list by itself: reading and writing its XML, keeping a four or eight point box
 * in shape, moving, turning and querying points, snapping, and generating arcs. Most lists here
 * have no owner, so nothing but the list reacts to a change; the last test needs a shape on a page
 * for the page's limit on arc segments. Generated arc points live in the same list as the real
 * ones. Validating or refreshing the arcs adds them and clearing takes them out again, so total
 * counts depend on whether the arcs have been built, while PointCount leaves the generated points
 * out.
 */
#include "pages/qvPoints.h"

#include "base/qvExceptions.h"
#include "qvDrawTestSupport.h"

#include <gtest/gtest.h>
#include <memory>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPointsTestFile {

namespace {

// A free-standing list (no owner) with the given points.
std::unique_ptr<TqvPointList> MakeList(const TArrayOfFloatPoint& APoints, TBoxMode AMode = bmNone)
{
    auto l = std::make_unique<TqvPointList>();
    // The mode is set before any point is added, so the box rules apply from the first one. Tests
    // of boxes pass no points and fill the box afterwards.
    l->SetBoxMode(AMode);
    for (const auto& p : APoints)
        l->New()->SetPoint(p);
    return l;
}

void ExpectPoints(const TqvPointList& AList, const TArrayOfFloatPoint& AExpected)
{
    // Stops at a wrong count, as the loop would otherwise read past the end of the expected
    // points.
    ASSERT_EQ(AList.Count(), int(AExpected.size()));
    for (int i = 0; i < AList.Count(); ++i) {
        SCOPED_TRACE(i);
        // Points hold single precision, so exact comparison with doubles would fail for values
        // such as 1.1.
        EXPECT_NEAR(AList.Items(i)->Point().X, AExpected[size_t(i)].X, 1e-4);
        EXPECT_NEAR(AList.Items(i)->Point().Y, AExpected[size_t(i)].Y, 1e-4);
    }
}

// The order of an eight point box: clockwise from the top left, with corners at even indexes and
// edge middles at odd ones. Index 4 is the bottom right corner.
TArrayOfFloatPoint Box8(double L, double T, double R, double B)
{
    const double mx = (L + R) / 2, my = (T + B) / 2;
    return {{L, T}, {mx, T}, {R, T}, {R, my}, {R, B}, {mx, B}, {L, B}, {L, my}};
}

} // namespace

TEST(PointsXml, NumberFormat)
{
    struct Case {
        double value;
        const char* text;
    };
    // At most 15 significant digits, without trailing zeros. Small numbers stay plain down to
    // 0.00001 and turn to an exponent by 1E-7; at the large end 1E15 has one, written without a
    // plus sign.
    const Case cases[] = {
        {double(1.1f), "1.10000002384186"}, // single precision widened
        {0.5, "0.5"},
        {1e-7, "1E-7"},
        {0.00001, "0.00001"},
        {0.000012345, "0.000012345"},
        {-2.25, "-2.25"},
        {100, "100"},
        {123456.75, "123456.75"},
        {1e15, "1E15"},
        {0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PointsFloatToStr(c.value), QString::fromLatin1(c.text));
    }
}

TEST(PointsXml, WritesAttributesInOrderAndOmitsZeroRotation)
{
    auto l = MakeList({{1.1, 0.5}, {2, 3}});
    l->Items(1)->SetPointType(ptArc);
    l->Items(1)->SetSymbolRotate(30);
    const QString xml = l->AsXML();
    // A normal point carries no arc attributes, and a rotation of 0 is left out.
    EXPECT_TRUE(xml.contains(R"(<Point X="1.10000002384186" Y="0.5" PointType="Normal"/>)")) << qPrintable(xml);
    // The arc was given no numbers of its own, so this also shows what a new point starts with: 20
    // segments and 0 degrees.
    EXPECT_TRUE(xml.contains(R"(<Point X="2" Y="3" PointType="Arc" ArcPointType="Segments" ArcSegmentCount="20" ArcDegreesPerNode="0" SymbolRotate="30"/>)"))
        << qPrintable(xml);
    // A comma locale must not leak into the text.
    EXPECT_FALSE(xml.contains(QLatin1Char(',')));
}

TEST(PointsXml, RoundTripKeepsEveryField)
{
    auto a = MakeList({{1.1, 2.2}, {5, 6}, {7, 8}});
    a->Items(1)->SetPointType(ptArc);
    a->Items(1)->SetArcPointType(apDegrees);
    a->Items(1)->SetArcDegreesPerPoint(15);
    // The segment count is not in use while the arc goes by degrees, but it must survive the round
    // trip too.
    a->Items(1)->SetArcSegmentCount(7);
    a->Items(2)->SetSymbolRotate(45);
    auto b = MakeList({});
    b->UpdateFromXML(a->AsXML());
    // Comparing the texts covers each written field at once; the checks below make sure that they
    // were read and not merely lost on both sides.
    EXPECT_EQ(b->AsXML(), a->AsXML());
    EXPECT_EQ(b->Items(1)->ArcPointType(), apDegrees);
    EXPECT_EQ(b->Items(1)->ArcDegreesPerNode(), 15);
    EXPECT_EQ(b->Items(2)->SymbolRotate(), 45);
    EXPECT_EQ(b->Items(0)->SymbolRotate(), 0);
}

TEST(PointsXml, ReadingReusesPointsByPositionAndDeletesSurplus)
{
    auto l = MakeList({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    // The addresses are kept because reading must update the existing points in place. Anything
    // that holds a point by pointer depends on this.
    const TqvPoint* first3[] = {l->Items(0), l->Items(1), l->Items(2)};
    l->UpdateFromXML(R"(<Points><Point X="10" Y="1"/><Point X="20" Y="2"/><Point X="30" Y="3"/></Points>)");
    ASSERT_EQ(l->Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(l->Items(i), first3[i]);
    ExpectPoints(*l, {{10, 1}, {20, 2}, {30, 3}});
}

TEST(PointsXml, OtherNodesAmongPointsLeaveNoStalePoint)
{
    auto l = MakeList({{0, 0}, {1, 1}, {2, 2}});
    // The second point is the fourth node. Matching old points by node position instead of by
    // point count would leave an old point in the list. The lower-case name also counts as a
    // point.
    l->UpdateFromXML(R"(<Points><Point X="10" Y="1"/><!-- a note --><Other X="99"/><point X="20" Y="2"/></Points>)");
    ExpectPoints(*l, {{10, 1}, {20, 2}});
}

TEST(PointsXml, DefaultsAndBadInput)
{
    auto l = MakeList({{5, 5}, {6, 6}});
    // Missing and invalid values read as their defaults.
    l->UpdateFromXML(R"(<Points><Point Y="abc" PointType="arc"/><Point X="1" PointType="Bogus"/></Points>)");
    // Missing or unreadable coordinates become 0, not the -1 that a new point starts with.
    ExpectPoints(*l, {{0, 0}, {1, 0}});
    EXPECT_EQ(l->Items(0)->PointType(), ptArc);
    EXPECT_EQ(l->Items(0)->ArcPointType(), apSegments);
    // A missing count reads as 0 and missing degrees as 20, the reverse of what a new point holds.
    // Code that builds XML by hand cannot rely on the values of a new point.
    EXPECT_EQ(l->Items(0)->ArcSegmentCount(), 0);
    EXPECT_EQ(l->Items(0)->ArcDegreesPerNode(), 20);
    EXPECT_EQ(l->Items(1)->PointType(), ptNormal);

    // A well-formed text with another root is ignored, while broken or empty text empties the
    // list. Callers must not take the two for the same outcome.
    l->UpdateFromXML(R"(<Other><Point X="1" Y="1"/></Other>)"); // foreign root: unchanged
    EXPECT_EQ(l->Count(), 2);
    l->UpdateFromXML(R"(<Points><Point X="1")"); // not well-formed: cleared
    EXPECT_EQ(l->Count(), 0);
    // Filled again so that the next clearing has something to remove.
    l->New()->SetPoint({1, 1});
    l->UpdateFromXML(QString()); // empty text: cleared
    EXPECT_EQ(l->Count(), 0);
    l->New()->SetPoint({1, 1});
    l->UpdateFromXML(QStringLiteral("<Points/>"));
    EXPECT_EQ(l->Count(), 0);
    EXPECT_TRUE(l->AsXML().contains(QLatin1String("<Points/>")));
}

TEST(Points, SetPointReportsOnlyRealMovesAndKeepsFirstOriginal)
{
    auto l = MakeList({});
    TqvPoint* p = l->New();
    EXPECT_EQ(p->Point(), (TFloatPoint{-1, -1}));
    int changes = 0;
    p->FOnChanged = [&](TqvObject*) { ++changes; };
    p->SetPoint({3, 4});
    p->SetPoint({3, 4});
    // Only the first of the two equal moves is reported, which spares listeners needless work.
    EXPECT_EQ(changes, 1);
    p->SetPoint({5, 6});
    // The first position set is remembered as the original; the later move to (5, 6) does not
    // replace it.
    EXPECT_EQ(p->OriginalPoint(), (TFloatPoint{3, 4}));
}

TEST(PointBoxes, EightPointBoxHandlesDragTheirEdges)
{
    struct Case {
        int index;
        TFloatPoint to;
        TFloatRect box;
    };
    // A handle moves only the edges it lies on. Dragging index 2 to (20, -5) sets right and top
    // and leaves left and bottom; dragging index 1 to (3, -2) sets the top alone, and its X of 3
    // is dropped because the middle is centred again.
    const Case cases[] = {
        {2, {20, -5}, {0, -5, 20, 10}},   // top right: right and top edges
        {1, {3, -2}, {0, -2, 10, 10}},    // top middle: top edge only
        {3, {15, 7}, {0, 0, 15, 10}},     // right middle
        {5, {1, 12}, {0, 0, 10, 12}},     // bottom middle
        {6, {-4, 14}, {-4, 0, 10, 14}},   // bottom left
        {7, {2, 9}, {2, 0, 10, 10}},      // left middle
        {4, {12, 11}, {0, 0, 12, 11}},    // corner
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto l = MakeList({}, bm8Point);
        l->UpdateAs8PointBox({0, 0, 10, 10});
        l->Items(c.index)->SetPoint(c.to);
        ExpectPoints(*l, Box8(c.box.Left, c.box.Top, c.box.Right, c.box.Bottom));
    }
}

TEST(PointBoxes, FourPointBoxGetsMiddlesWhenItBecomesEightPoint)
{
    auto l = MakeList({}, bm4Point);
    l->UpdateAsBox({0, 0, 10, 20});
    ExpectPoints(*l, {{0, 0}, {10, 0}, {10, 20}, {0, 20}});
    // Kept to prove that the corners are moved to new indexes and not made anew.
    const TqvPoint* corners[] = {l->Items(0), l->Items(1), l->Items(2), l->Items(3)};
    l->SetBoxMode(bm8Point);
    // Changing the mode alone does not add the middles; this first move does.
    l->Items(0)->SetPoint({0, 0.5f});
    // Old corners sit at 0, 2, 4, 6; the middles were inserted between them.
    EXPECT_EQ(l->Items(0), corners[0]);
    EXPECT_EQ(l->Items(2), corners[1]);
    EXPECT_EQ(l->Items(4), corners[2]);
    EXPECT_EQ(l->Items(6), corners[3]);
    ExpectPoints(*l, Box8(0, 0.5, 10, 20));
    // The stored order follows the list order.
    auto copy = MakeList({});
    // The copy has no box mode, so it takes the points as they were written and would show a wrong
    // stored order.
    copy->UpdateFromXML(l->AsXML());
    ExpectPoints(*copy, Box8(0, 0.5, 10, 20));
}

TEST(PointBoxes, FourPointBoxSwitchedToEightPointFollowsEachMovedCorner)
{
    // Box (0, 0, 10, 20); the moved corner lands at index 0, 2, 4 or 6.
    struct Case
    {
        int index;
        TFloatPoint to;
        TFloatRect box;
    };
    const Case cases[] = {
        {0, {2, 3}, {2, 3, 10, 20}},   // top left
        {1, {14, 3}, {0, 3, 14, 20}},  // top right
        {2, {14, 25}, {0, 0, 14, 25}}, // bottom right
        {3, {2, 25}, {2, 0, 10, 25}},  // bottom left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto l = MakeList({}, bm4Point);
        l->UpdateAsBox({0, 0, 10, 20});
        l->SetBoxMode(bm8Point);
        // The list still has four points at this moment, so the index counts corners: 1 is the top
        // right. The move then turns it into an eight point box, where that corner sits at index
        // 2.
        l->Items(c.index)->SetPoint(c.to);
        ExpectPoints(*l, Box8(c.box.Left, c.box.Top, c.box.Right, c.box.Bottom));
    }
}

TEST(PointBoxes, AFullBoxRefusesAFurtherPointAndKeepsItsShape)
{
    struct Case
    {
        TBoxMode mode;
        int corner;
        // The expected box once the corner has been dragged; its size also tells how many points
        // the mode allows.
        TArrayOfFloatPoint box;
    };
    const Case cases[] = {
        {bm8Point, 4, Box8(10, 20, 110, 70)},
        {bm4Point, 2, {{10, 20}, {110, 20}, {110, 70}, {10, 70}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // Points added one by one: the first already completes the box.
        auto l = MakeList({}, c.mode);
        // The single point spreads into a whole box with all its points at this spot, and dragging
        // the bottom right corner then opens it.
        l->New()->SetPoint({10, 20});
        ASSERT_EQ(l->Count(), int(c.box.size()));
        l->Items(c.corner)->SetPoint({110, 70});
        ExpectPoints(*l, c.box);
        // The box rewrite would drop a further point while it is being added.
        EXPECT_THROW(l->New(), EqvException);
        ExpectPoints(*l, c.box);
        // The refused point must not leave the box stuck: an ordinary drag still works.
        l->Items(c.corner)->SetPoint({120, 80});
        EXPECT_EQ(l->Count(), int(c.box.size()));
        // While the list writes the box itself it takes more (as loading does).
        l->UpdatingBox = true;
        l->New()->SetPoint({0, 0});
        l->UpdatingBox = false;
        EXPECT_EQ(l->Count(), int(c.box.size()) + 1);
    }
}

TEST(PointBoxes, LockedBoxLetsSinglePointsMove)
{
    auto l = MakeList({}, bm8Point);
    l->UpdateAs8PointBox({0, 0, 10, 10});
    l->LockUpdateBox(true);
    l->Items(2)->SetPoint({30, 30});
    // Without the lock the drag of the top right corner would have pulled this middle along.
    EXPECT_EQ(l->Items(1)->Point(), (TFloatPoint{5, 0}));
    EXPECT_EQ(l->Items(2)->Point(), (TFloatPoint{30, 30}));
}

TEST(PointTransforms, RotateFlipAndMove)
{
    // The steps below build on each other, so each expected list is the start of the next step.
    auto l = MakeList({{10, 0}, {0, 0}});
    l->Rotate90(rdRight, {0, 0});
    ExpectPoints(*l, {{0, 10}, {0, 0}}); // clockwise on screen
    l->Rotate90(rdLeft, {0, 0});
    ExpectPoints(*l, {{10, 0}, {0, 0}});
    // A half turn takes each point to twice the centre minus itself: (0, 0) goes to (10, 10).
    l->Rotate90(rd180, {5, 5});
    ExpectPoints(*l, {{0, 10}, {10, 10}});
    // The mirror line is the middle of the rectangle, so X becomes 0 + 20 - X: 0 turns into 20,
    // and 10 stays. The vertical flip does the same with Y and 30.
    l->Flip(fdHorizontal, {0, 0, 20, 0});
    ExpectPoints(*l, {{20, 10}, {10, 10}});
    l->Flip(fdVertical, {0, 0, 0, 30});
    ExpectPoints(*l, {{20, 20}, {10, 20}});
    l->Move(1, -1);
    ExpectPoints(*l, {{21, 19}, {11, 19}});
}

TEST(PointTransforms, DragMovesRelativeToTheMouseAndResets)
{
    auto l = MakeList({{0, 0}, {10, 0}});
    // Records where the mouse started and where each point lay; the moves below are measured from
    // there.
    l->SetOrigins({5, 5});
    l->Items(1)->SetSelected(true);
    // The mouse moved by (2, 3), and only the selected point follows: (10, 0) becomes (12, 3).
    l->AdjustPointsMovePosition({7, 8});
    ExpectPoints(*l, {{0, 0}, {12, 3}});
    // All points move, by (1, 0) from their recorded places. The second lands on (11, 0) and not
    // (13, 3), so moves during a drag do not add up.
    l->AdjustMovePosition({6, 5});
    ExpectPoints(*l, {{1, 0}, {11, 0}});
    l->ResetToOriginal();
    ExpectPoints(*l, {{0, 0}, {10, 0}});
    l->Items(1)->SetSelected(false);
}

TEST(PointQueries, BoundsCentroidAndArrays)
{
    auto empty = MakeList({});
    // An empty list answers with empty values, so callers need not check the count first.
    EXPECT_EQ(empty->Bounds(), TFloatRect());
    EXPECT_EQ(empty->Centroid(), (TFloatPoint{0, 0}));
    EXPECT_FALSE(empty->InRect({-1, -1, 1, 1}));

    auto sq = MakeList({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_EQ(sq->Bounds(), (TFloatRect{0, 0, 10, 10}));
    EXPECT_NEAR(sq->Centroid().X, 5, 1e-9);
    EXPECT_NEAR(sq->Centroid().Y, 5, 1e-9);
    // With true the first point is repeated at the end to close the outline.
    EXPECT_EQ(sq->GetPointsAsArray(true).size(), 5u);
    EXPECT_EQ(sq->GetPointsAsArray(false).size(), 4u);
    // Points on the edge of the rectangle count as inside.
    EXPECT_TRUE(sq->InRect({0, 0, 10, 10}));
    EXPECT_EQ(sq->SelectPointsInRect({-1, -1, 5, 5}, true, true), 1);
    EXPECT_EQ(sq->SelectedCount(), 1);
    sq->ClearSelected();
}

TEST(PointQueries, SortByDistanceOrdersAlongTheLine)
{
    auto l = MakeList({{5, 0}, {0, 0}, {9, 0}, {2, 0}});
    // The points come farthest from the anchor first: from (0, 0) the distances are 9, 5, 2 and 0.
    l->SortByDistance();
    // Anchor: the lower-index point of the farthest pair ((0,0) and (9,0)).
    ExpectPoints(*l, {{9, 0}, {5, 0}, {2, 0}, {0, 0}});
}

TEST(PointSnapping, NearestCandidateWithinDistance)
{
    auto l = MakeList({{3, 4}, {1, 1}, {4.5, 4.5}});
    // At a distance of 1.4 this would be the nearest point if generated points were not skipped.
    l->Items(1)->SetPointType(ptArcChild); // never a target
    // Both input and output: a candidate must beat the distance of the value passed in, so a
    // search starts with a point far away.
    TFloatPoint best{99999, 99999};
    // (4.5, 4.5) lies in the square of half-size 5 but 6.4 away from the origin.
    EXPECT_TRUE(l->GetSnapPoint({0, 0}, best, 5));
    // (3, 4) is exactly 5 away, so the limit itself still counts; 4.9 below finds nothing.
    EXPECT_EQ(best, (TFloatPoint{3, 4}));
    // A point already nearer is kept.
    best = {0.5, 0};
    EXPECT_FALSE(l->GetSnapPoint({0, 0}, best, 5));
    best = {99999, 99999};
    EXPECT_FALSE(l->GetSnapPoint({0, 0}, best, 4.9));
}

TEST(PointArcs, RefreshGeneratesChildrenLazilyAndRegeneratesThem)
{
    auto l = MakeList({{0, 0}, {5, 5}, {10, 0}});
    l->Items(1)->SetPointType(ptArc);
    l->Items(1)->SetArcSegmentCount(4);
    // Changing the arc only marks it as out of date; no points are generated until someone
    // validates.
    EXPECT_FALSE(l->ArcsValid);
    l->ValidateArcs();
    EXPECT_TRUE(l->ArcsValid);
    EXPECT_EQ(l->PointCount(), 3);
    // Four segments need three points between their ends, and with the three real points the list
    // holds six.
    EXPECT_EQ(l->Count(TPointTypes{ptArcChild}), 3); // 4 segments
    EXPECT_EQ(l->Count(), 6);
    // The arc point stays between the children before and after it, and the
    // ends are unchanged.
    EXPECT_EQ(l->First()->Point(), (TFloatPoint{0, 0}));
    EXPECT_EQ(l->Last()->Point(), (TFloatPoint{10, 0}));
    const int arcIndex = l->IndexOf(l->First()->Next(false)) >= 0 ? [&] {
        for (int i = 0; i < l->Count(); ++i)
            if (l->Items(i)->PointType() == ptArc)
                return i;
        return -1;
    }() : -1;
    EXPECT_GT(arcIndex, 1);
    EXPECT_LT(arcIndex, l->Count() - 2);
    for (int i = 0; i < l->Count(); ++i)
        EXPECT_EQ(l->Items(i)->GetOrderIndex(), double(i));
    // Refreshing replaces the generated points; adding to them would make nine.
    l->RefreshArcs();
    EXPECT_EQ(l->Count(), 6);
    EXPECT_EQ(l->LastPoint(), l->Last());
}

namespace {

// Five arcs of a million segments each in a few hundred bytes of
// "DigitizerData": the arcs ask for five million generated points.
QString HugeArcsXML(int AArcs, const char* ASegments = "1000000")
{
    QString xml = QStringLiteral("<Points>");
    for (int i = 0; i < AArcs; ++i) {
        const double x = i * 200.0;
        xml += QStringLiteral("<Point X=\"%1\" Y=\"0\" PointType=\"Normal\"/>").arg(x);
        // Neighbouring arcs share an end point, so n arcs give 2n + 1 real points: 11 for five
        // arcs.
        xml += QStringLiteral("<Point X=\"%1\" Y=\"100\" PointType=\"Arc\" ArcSegmentCount=\"%2\"/>")
                   .arg(x + 100)
                   .arg(QLatin1String(ASegments));
    }
    xml += QStringLiteral("<Point X=\"%1\" Y=\"0\" PointType=\"Normal\"/></Points>").arg(AArcs * 200.0);
    return xml;
}

// The generated points between each pair of real points.
QList<int> ChildrenPerArc(const TqvPointList& AList)
{
    QList<int> r;
    int run = 0;
    for (int i = 0; i < AList.Count(); ++i) {
        if (AList.Items(i)->PointType() == ptArcChild) {
            ++run;
        } else if (AList.Items(i)->PointType() == ptNormal && i > 0) {
            // The arc point itself does not end a run, so the children on both sides of it are
            // counted together. The first normal point is skipped, as no arc comes before it.
            r << run;
            run = 0;
        }
    }
    return r;
}

} // namespace

TEST(PointArcs, HugeSegmentCountsAreCappedWithoutAPage)
{
    TqvPointList l;
    l.UpdateFromXML(HugeArcsXML(5));
    EXPECT_LT(HugeArcsXML(5).toUtf8().size(), 600);
    ASSERT_EQ(l.Count(), 11);
    // A list with no page to measure against uses the default limit.
    EXPECT_EQ(l.MaxArcSegments(), cDefaultMaxArcSegments);
    l.ValidateArcs();
    // An arc capped at n segments gets n - 1 generated points.
    EXPECT_EQ(ChildrenPerArc(l), QList<int>(5, cDefaultMaxArcSegments - 1));
    EXPECT_EQ(l.PointCount(), 11);
    // Regenerating clears the children first (in one pass) and gives the same.
    l.RefreshArcs();
    EXPECT_EQ(l.Count(), 11 + 5 * (cDefaultMaxArcSegments - 1));
    l.ClearArcChilds();
    EXPECT_EQ(l.Count(), 11);
    for (int i = 0; i < l.Count(); ++i)
        EXPECT_NE(l.Items(i)->PointType(), ptArcChild);
    // The stored counts themselves are kept.
    EXPECT_EQ(l.Items(1)->ArcSegmentCount(), 1000000);
}

TEST(PointArcs, ManyHugeArcsShareOneBudget)
{
    // The division gives the number of arcs that fit into the budget in full. Three more make sure
    // that it runs out: the first of them gets at most the remainder, and the others get nothing.
    const int arcs = cMaxArcChildrenPerList / (cDefaultMaxArcSegments - 1) + 3;
    TqvPointList l;
    l.UpdateFromXML(HugeArcsXML(arcs));
    l.ValidateArcs();
    EXPECT_EQ(l.Count(TPointTypes{ptArcChild}), cMaxArcChildrenPerList);
    EXPECT_EQ(l.PointCount(), 2 * arcs + 1);
    // Arcs past the budget are straight: their ends and arc point remain.
    EXPECT_EQ(ChildrenPerArc(l).last(), 0);
}

TEST(PointArcs, OrdinaryArcsAreUnchangedByTheCap)
{
    TqvPointList l;
    l.UpdateFromXML(HugeArcsXML(2, "20"));
    l.ValidateArcs();
    // 20 segments lie below the limit and give 19 points each, as asked.
    EXPECT_EQ(ChildrenPerArc(l), (QList<int>{19, 19}));
}

class PointArcsOnAPage : public DrawFixture
{
};

TEST_F(PointArcsOnAPage, SegmentsAreCappedAtThePagesPixelDiagonal)
{
    Page->ImageSizeChanged(300, 400);
    TqvTestShape* shape = NewShape(QStringLiteral("Arcs"));
    TqvPointList* l = shape->GetPoints();
    // The diagonal of 300 x 400 pixels is 500.
    EXPECT_EQ(l->MaxArcSegments(), 500);
    l->UpdateFromXML(HugeArcsXML(5));
    l->ValidateArcs();
    EXPECT_EQ(ChildrenPerArc(*l), QList<int>(5, 499));

    // Degrees per point are widened the same way on a small page.
    Page->ImageSizeChanged(60, 80);
    l = NewShape(QStringLiteral("Degrees"))->GetPoints();
    l->UpdateFromXML(QStringLiteral("<Points><Point X=\"0\" Y=\"0\"/><Point X=\"50\" Y=\"50\" PointType=\"Arc\" "
                                    "ArcPointType=\"Degrees\" ArcDegreesPerNode=\"1\"/><Point X=\"100\" Y=\"0\"/></Points>"));
    // The three points form a half circle, so one degree per point would ask for about 180
    // segments. The page's diagonal is now 100, which allows 99 points.
    l->ValidateArcs();
    ASSERT_EQ(ChildrenPerArc(*l).size(), 1);
    EXPECT_LE(ChildrenPerArc(*l)[0], 99);
    // The lower bound catches a step widened so far that the arc turns coarse.
    EXPECT_GT(ChildrenPerArc(*l)[0], 40);
}

} // namespace qvPointsTestFile
