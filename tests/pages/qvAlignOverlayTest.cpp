// The two-point overlay align tool over a plain box target.
#include <gtest/gtest.h>

#include "pages/qvAlignOverlay.h"

namespace {

// An overlay box over a page image of Width x Height pixels.
struct TBoxTarget : IqvAlignTarget
{
    TFloatRect Box;
    int Width = 0, Height = 0;
    int Cleared = 0;
    bool EndedCalled = false;
    TFloatRect AlignBox() const override { return Box; }
    void SetAlignBox(const TFloatRect& ABox) override { Box = ABox; }
    std::optional<TFloatPoint> BaseToOverlay(const TFloatPoint& P) const override
    {
        return OverlayBoxBaseToOverlay(Box, Width, Height, P);
    }
    std::optional<TFloatPoint> OverlayToBase(const TFloatPoint& P) const override
    {
        return OverlayBoxOverlayToBase(Box, Width, Height, P);
    }
    void ClearBuffer() override { ++Cleared; }
    void AlignEnded() override { EndedCalled = true; }
};

void Click(TmaAlignOverlay& ATool, const TFloatPoint& P)
{
    ATool.OnMouseMove(P, false);
    ATool.OnMouseDown(P);
    ATool.OnMouseUp();
}

struct TAlignCase
{
    const char* Name;
    TFloatRect Box;
    // Overlay points in overlay pixels and the base points they must reach.
    TFloatPoint Overlay1, Base1, Overlay2, Base2;
    double WantWidthScale; // of the box, relative to the start
};

class AlignOverlayCases : public testing::TestWithParam<TAlignCase>
{
};

TEST_P(AlignOverlayCases, BothOverlayPointsLandOnTheirBasePoints)
{
    const TAlignCase& c = GetParam();
    TBoxTarget target;
    target.Box = c.Box;
    target.Width = 1000;
    target.Height = 500;
    const double startWidth = c.Box.Right - c.Box.Left;
    TmaAlignOverlay tool(&target);
    EXPECT_EQ(tool.ToolHint(), QStringLiteral("Step 1 of 4: Click First Alignment Point on Overlay"));
    // Presses are in base coordinates: where the overlay points show now.
    Click(tool, *target.OverlayToBase(c.Overlay1));
    EXPECT_EQ(tool.ToolHint(), QStringLiteral("Step 2 of 4: Click the Matching Alignment Point on Image"));
    Click(tool, c.Base1);
    EXPECT_EQ(tool.ToolHint(), QStringLiteral("Step 3 of 4: Click Second Alignment Point on Overlay"));
    Click(tool, *target.OverlayToBase(c.Overlay2));
    EXPECT_EQ(tool.ToolHint(), QStringLiteral("Step 4 of 4: Click the Matching Alignment Point on Image"));
    Click(tool, c.Base2);
    ASSERT_TRUE(tool.Ended());
    EXPECT_TRUE(tool.ToolHint().isEmpty());
    EXPECT_TRUE(target.EndedCalled);
    EXPECT_GE(target.Cleared, 2);

    const TFloatPoint p1 = *target.OverlayToBase(c.Overlay1);
    const TFloatPoint p2 = *target.OverlayToBase(c.Overlay2);
    EXPECT_NEAR(p1.X, c.Base1.X, 1e-9);
    EXPECT_NEAR(p1.Y, c.Base1.Y, 1e-9);
    if (c.Overlay1.X != c.Overlay2.X) {
        EXPECT_NEAR(p2.X, c.Base2.X, 1e-9);
    }
    if (c.Overlay1.Y != c.Overlay2.Y) {
        EXPECT_NEAR(p2.Y, c.Base2.Y, 1e-9);
    }
    EXPECT_NEAR((target.Box.Right - target.Box.Left) / startWidth, c.WantWidthScale, 1e-9);
    EXPECT_LE(target.Box.Left, target.Box.Right);
    EXPECT_LE(target.Box.Top, target.Box.Bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, AlignOverlayCases,
    testing::Values(
        // A pure move: the second pair is already as far apart.
        TAlignCase{"Move", {0, 0, 1000, 500}, {100, 100}, {150, 120}, {600, 400}, {650, 420}, 1.0},
        // Twice as large in X, half in Y, from a box at half scale.
        TAlignCase{"Stretch", {10, 20, 510, 270}, {0, 0}, {0, 0}, {1000, 500}, {1000, 125}, 2.0},
        // Both overlay points on one vertical line: the horizontal scale stays.
        TAlignCase{"EqualX", {0, 0, 1000, 500}, {200, 100}, {300, 100}, {200, 300}, {300, 700}, 1.0}),
    [](const testing::TestParamInfo<TAlignCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(AlignOverlay, PressWhereTheOverlayHasNoSizeUsesThePointAndOtherButtonsAreIgnored)
{
    TBoxTarget target;
    target.Box = {5, 5, 5, 50}; // no width: base to overlay undefined
    target.Width = 100;
    target.Height = 100;
    TmaAlignOverlay tool(&target);
    tool.OnMouseDown({30, 40}, false);
    tool.OnMouseUp(false);
    EXPECT_EQ(tool.AwaitedPoint(), 1);
    tool.OnMouseDown({30, 40});
    tool.OnMouseUp();
    EXPECT_EQ(tool.AlignOverlayPoint1, (TFloatPoint{30, 40}));
    EXPECT_EQ(tool.AwaitedPoint(), 2);

    // Cancelling keeps the box reached and orders it.
    target.Box = {50, 60, 10, 20};
    tool.DoCancel();
    EXPECT_TRUE(tool.Ended());
    EXPECT_EQ(target.Box, (TFloatRect{10, 20, 50, 60}));
}

TEST(AlignOverlay, TransformsAreInverseAndUndefinedWithoutSize)
{
    const TFloatRect box{100, 50, 300, 150};
    const auto o = OverlayBoxBaseToOverlay(box, 400, 400, {200, 100});
    ASSERT_TRUE(o);
    EXPECT_EQ(*o, (TFloatPoint{200, 200}));
    EXPECT_EQ(*OverlayBoxOverlayToBase(box, 400, 400, *o), (TFloatPoint{200, 100}));
    EXPECT_FALSE(OverlayBoxBaseToOverlay(box, 0, 400, {1, 1}));
    EXPECT_FALSE(OverlayBoxOverlayToBase(box, 0, 400, {1, 1}));
    // A box without height scales Y by 1.
    EXPECT_EQ(*OverlayBoxOverlayToBase({0, 10, 100, 10}, 50, 50, {10, 7}), (TFloatPoint{20, 17}));
}

} // namespace
