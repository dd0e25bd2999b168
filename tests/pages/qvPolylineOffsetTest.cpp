// One-sided polyline offsets: ends along their edges, mitred corners, the
// bevel beyond the mitre limit, closed rings and repeated points.
#include "pages/qvPolylineOffset.h"

#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPolylineOffsetTestFile {

namespace {
void ExpectPoints(const TArrayOfFloatPoint& AActual, const TArrayOfFloatPoint& AExpected)
{
    ASSERT_EQ(AActual.size(), AExpected.size());
    for (size_t i = 0; i < AActual.size(); ++i) {
        EXPECT_NEAR(AActual[i].X, AExpected[i].X, 1e-9) << i;
        EXPECT_NEAR(AActual[i].Y, AExpected[i].Y, 1e-9) << i;
    }
}
}

TEST(PolylineOffsetTest, OpenAndClosedRunsWithMitres)
{
    const TArrayOfFloatPoint corner{{0, 0}, {10, 0}, {10, 10}};
    struct Case {
        const char* name;
        TArrayOfFloatPoint points;
        double delta;
        bool closed;
        TArrayOfFloatPoint expected;
    } cases[] = {
        // Positive moves an edge running to +X toward -Y.
        {"straight", {{0, 0}, {10, 0}}, 2, false, {{0, -2}, {10, -2}}},
        {"straight negative", {{0, 0}, {10, 0}}, -2, false, {{0, 2}, {10, 2}}},
        {"outer corner", corner, 2, false, {{0, -2}, {12, -2}, {12, 10}}},
        {"inner corner", corner, -2, false, {{0, 2}, {8, 2}, {8, 10}}},
        {"closed square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, -1, true, {{1, 1}, {9, 1}, {9, 9}, {1, 9}}},
        {"closing copy ignored", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, -1, true,
         {{1, 1}, {9, 1}, {9, 9}, {1, 9}}},
        {"repeated point", {{0, 0}, {10, 0}, {10, 0}, {10, 10}}, 2, false, {{0, -2}, {12, -2}, {12, 10}}},
        {"single point", {{3, 4}}, 2, false, {{3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectPoints(GrowPolyline(c.points, c.delta, c.closed), c.expected);
    }
}

TEST(PolylineOffsetTest, SharpTurnsBeyondTheLimitAreBevelled)
{
    // A turn of almost 180 degrees: the mitre would reach far beyond 40 x 2.
    const TArrayOfFloatPoint hairpin{{0, 0}, {100, 0}, {0, 1}};
    const TArrayOfFloatPoint r = GrowPolyline(hairpin, 2, false, 40);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_NEAR(r[1].X, 100, 1e-9);
    EXPECT_NEAR(r[1].Y, -2, 1e-9);
    // A right angle stays one mitre point even at a low limit above sqrt 2.
    EXPECT_EQ(GrowPolyline({{0, 0}, {10, 0}, {10, 10}}, 2, false, 1.5).size(), 3u);
    EXPECT_EQ(GrowPolyline({{0, 0}, {10, 0}, {10, 10}}, 2, false, 1.4).size(), 4u);
}

} // namespace qvPolylineOffsetTestFile
