// Snapping to the points of a list, which keeps its snappable points as an
// array between pointer moves: every change of the points between two snaps
// (moved, added, deleted, reordered, made arc children, reloaded, moved
// inside an update) must show in the next snap, as a walk over the points
// gives it.
#include "qvDrawTestSupport.h"

namespace {

using PointsSnapTest = DrawFixture;

// The snap of the list from ARef within ADistance; (-1, -1) when none.
TFloatPoint SnapOf(TqvPointList* AList, const TFloatPoint& ARef, double ADistance = 5)
{
    TFloatPoint found{99999, 99999};
    return AList->GetSnapPoint(ARef, found, ADistance) ? found : TFloatPoint{-1, -1};
}

}

TEST_F(PointsSnapTest, EachChangeBetweenSnapsShows)
{
    auto* s = NewShape("S", {{10, 10}, {50, 10}, {50, 50}});
    TqvPointList* points = s->GetPoints();
    EXPECT_EQ(SnapOf(points, {11, 11}), (TFloatPoint{10, 10}));
    EXPECT_EQ(SnapOf(points, {30, 30}), (TFloatPoint{-1, -1}));

    points->Items(0)->SetPoint({30, 31});
    EXPECT_EQ(SnapOf(points, {30, 30}), (TFloatPoint{30, 31}));
    EXPECT_EQ(SnapOf(points, {11, 11}), (TFloatPoint{-1, -1}));

    points->New()->SetPoint({100, 100});
    EXPECT_EQ(SnapOf(points, {101, 99}), (TFloatPoint{100, 100}));
    points->Last()->Delete();
    EXPECT_EQ(SnapOf(points, {101, 99}), (TFloatPoint{-1, -1}));

    // Arc children are never snapped to (a list without an owner keeps
    // them: a draw object would regenerate its arcs).
    TqvPointList loose;
    loose.New()->SetPoint({50, 10});
    EXPECT_EQ(SnapOf(&loose, {50, 11}), (TFloatPoint{50, 10}));
    loose.Items(0)->SetPointType(ptArcChild);
    EXPECT_EQ(SnapOf(&loose, {50, 11}), (TFloatPoint{-1, -1}));
    loose.Items(0)->SetPointType(ptNormal);
    EXPECT_EQ(SnapOf(&loose, {50, 11}), (TFloatPoint{50, 10}));

    // Moved while the list is in an update: the snap sees where it is now.
    points->BeginUpdate();
    points->Items(2)->SetPoint({70, 70});
    EXPECT_EQ(SnapOf(points, {70, 71}), (TFloatPoint{70, 70}));
    points->EndUpdate();

    // Read again from a new text.
    s->Properties()->SetValue("DigitizerData", Value(R"(<Points><Point X="7" Y="8"/></Points>)"));
    EXPECT_EQ(SnapOf(s->GetPoints(), {8, 8}), (TFloatPoint{7, 8}));
    EXPECT_EQ(SnapOf(s->GetPoints(), {30, 30}), (TFloatPoint{-1, -1}));
}

// Two points as near as each other: the first in list order wins, so a
// reorder between snaps changes the answer.
TEST_F(PointsSnapTest, TiesFollowTheListOrderAfterAReorder)
{
    auto* s = NewShape("S", {{10, 0}, {0, 10}});
    TqvPointList* points = s->GetPoints();
    EXPECT_EQ(SnapOf(points, {0, 0}, 20), (TFloatPoint{10, 0}));
    points->Items(1)->SetOrderIndex(-5);
    ASSERT_EQ(points->Items(0)->Point(), (TFloatPoint{0, 10}));
    EXPECT_EQ(SnapOf(points, {0, 0}, 20), (TFloatPoint{0, 10}));
    points->TqvObjectList::Move(0, 1);
    EXPECT_EQ(SnapOf(points, {0, 0}, 20), (TFloatPoint{10, 0}));
}

// A square given by a negative distance, and a list far from the square.
TEST_F(PointsSnapTest, SquareEdgesAndFarLists)
{
    auto* s = NewShape("S", {{10, 10}, {20, 20}});
    TqvPointList* points = s->GetPoints();
    // The square's edge counts as inside; the distance must still be within.
    EXPECT_EQ(SnapOf(points, {15, 10}, 5), (TFloatPoint{10, 10}));
    EXPECT_EQ(SnapOf(points, {10, 10}, -1), (TFloatPoint{-1, -1}));
    EXPECT_EQ(SnapOf(points, {500, 500}, 5), (TFloatPoint{-1, -1}));
    auto* empty = NewShape("E");
    EXPECT_EQ(SnapOf(empty->GetPoints(), {10, 10}, 5), (TFloatPoint{-1, -1}));
}
