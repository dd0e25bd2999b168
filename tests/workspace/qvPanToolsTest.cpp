// The pan and zoom tools on a real plan view: a right drag over a recording
// tool, Esc during it, the middle button's speed panning, the Pan command and
// the Zoom box by clicks and by a drag.
#include "qvPlanViewTestSupport.h"
#include "workspace/tools/qvPanTools.h"
#include "workspace/tools/qvZoomTool.h"
#include "platform/qvKeys.h"

#include <QScrollBar>

namespace {

// Records what reaches it; keeps the tool beneath when asked.
class StubTool : public TMouseAction
{
public:
    // Borrowed from the fixture and dereferenced unchecked by each handler, so it must be set
    // before the tool is started; StartStub does that.
    QStringList* Log = nullptr;
    void OnMouseDown(bool&) override { *Log << QStringLiteral("down"); }
    void OnMouseUp() override { *Log << QStringLiteral("up"); }
    void OnMouseMove(bool&) override { *Log << QStringLiteral("move"); }
    void DoCancel() override
    {
        *Log << QStringLiteral("cancel");
        // Recording alone would swallow the cancel: the Esc test reads the stub's outcome as ended
        // and cancelled, so the base must still run.
        TMouseAction::DoCancel();
    }
};

class PanToolsTest : public PlanViewFixture
{
protected:
    void SetUp() override
    {
        PlanViewFixture::SetUp();
        Page = RasterPage(Filled(2000, 1500));
        View->SetPage(Page);
        // Scale is view pixels per page unit, so at 1 a drag of 10 pixels covers 10 page units.
        View->Image()->SetScale(1);
        Enter();
    }
    // Ownership passes to StartTool, so the returned pointer is only for looking at the tool.
    // AOutcome may be null when a test does not follow how the stub ends.
    StubTool* StartStub(TMouseActionOutcomeRef* AOutcome)
    {
        auto tool = std::make_unique<StubTool>();
        tool->Log = &Log;
        return static_cast<StubTool*>(TMouseAction::StartTool(std::move(tool), {-1, -1}, AOutcome));
    }
    QPointF Offset() const { return {View->Image()->Mapping().OffsetX, View->Image()->Mapping().OffsetY}; }

    TqvPage* Page = nullptr;
    QStringList Log;
};

TEST_F(PanToolsTest, ARightDragPansByTheDragAndTheReleaseResumesTheTool)
{
    TMouseActionOutcomeRef stub;
    StartStub(&stub);
    // The page point under the press is taken before anything moves. A pan that follows the
    // pointer must show this same point under the last position, (170, 140).
    const TFloatPoint grabbed = View->ViewToPage(QPointF(100, 100));
    Press(Qt::RightButton, {100, 100});
    Move({110, 105}, Qt::RightButton);
    ASSERT_NE(dynamic_cast<TmaRightPan*>(MouseAction()), nullptr);
    EXPECT_EQ(View->ViewCursor(), 19);
    Move({160, 130}, Qt::RightButton);
    Move({170, 140}, Qt::RightButton);
    const QPointF now = View->PageToView(grabbed);
    EXPECT_NEAR(now.x(), 170, 0.51);
    EXPECT_NEAR(now.y(), 140, 0.51);
    // Released where the last move ended, so the release adds no displacement of its own.
    Release(Qt::RightButton, {170, 140});
    EXPECT_NE(dynamic_cast<StubTool*>(MouseAction()), nullptr) << "the stub resumes";
    EXPECT_FALSE(stub->Ended);
    EXPECT_EQ(View->ViewCursor(), 17) << "the cursor is put back";
}

TEST_F(PanToolsTest, EscDuringARightDragCancelsThePanAndTheToolBeneath)
{
    // The outcome is held apart from the tool, so it can be read after the cancel has ended the
    // stub.
    TMouseActionOutcomeRef stub;
    StartStub(&stub);
    Press(Qt::RightButton, {100, 100});
    Move({130, 100}, Qt::RightButton);
    ASSERT_NE(dynamic_cast<TmaRightPan*>(MouseAction()), nullptr);
    int key = qvKeys::VK_ESCAPE;
    bool handled = false;
    MouseAction()->KeyDown(key, 0, handled);
    EXPECT_TRUE(stub->Ended);
    EXPECT_TRUE(stub->State.Contains(masCanceled));
    EXPECT_EQ(dynamic_cast<TmaRightPan*>(MouseAction()), nullptr);
    EXPECT_EQ(View->ViewCursor(), 17);
}

TEST_F(PanToolsTest, SpeedPanningScrollsByPanSpeedTimesTheDisplacement)
{
    Set(QStringLiteral("SpeedPanning"), Value(true));
    Set(QStringLiteral("PanSpeed"), Value(int32_t(3)));
    StartStub(nullptr);
    QScrollBar* bar = View->Image()->horizontalScrollBar();
    Press(Qt::MiddleButton, {200, 200});
    // The first move away starts the pan, at the press point.
    Move({201, 200}, Qt::MiddleButton);
    ASSERT_NE(dynamic_cast<TmaMiddlePan*>(MouseAction()), nullptr);
    // The baseline is read with the pointer back at the press point, so the next move is displaced
    // by exactly 10 pixels.
    Move({200, 200}, Qt::MiddleButton);
    const int before = bar->value();
    const QPointF offset = Offset();
    Move({210, 200}, Qt::MiddleButton);
    // 10 pixels to the right at speed 3 give 30. The scroll bar falls by that amount while the
    // mapping's offset rises by it; the pointer's y never changes, so neither does the vertical
    // offset.
    EXPECT_EQ(bar->value() - before, -30);
    EXPECT_DOUBLE_EQ(Offset().x() - offset.x(), 30);
    EXPECT_DOUBLE_EQ(Offset().y(), offset.y());
}

TEST_F(PanToolsTest, ThePanCommandScrollsWithTheLeftDragUntilCancelled)
{
    TMouseAction::Start<TmaPan>();
    EXPECT_EQ(View->ViewCursor(), 19);
    const QPointF offset = Offset();
    Press(Qt::LeftButton, {100, 100});
    Move({140, 120}, Qt::LeftButton);
    Move({150, 90}, Qt::LeftButton);
    Release(Qt::LeftButton, {150, 90});
    // The total counts from the press: 150 - 100 = 50 and 90 - 100 = -10. Adding each move's
    // distance from the press instead would give 40 + 50 = 90 across.
    EXPECT_DOUBLE_EQ(Offset().x() - offset.x(), 50);
    EXPECT_DOUBLE_EQ(Offset().y() - offset.y(), -10);
    ASSERT_NE(dynamic_cast<TmaPan*>(MouseAction()), nullptr) << "stays until cancelled";
    MouseAction()->Cancel();
    EXPECT_EQ(View->ViewCursor(), 17);
}

TEST_F(PanToolsTest, ZoomFitsTheBoxDrawnByTwoClicksOrByADrag)
{
    struct Case {
        const char* name;
        bool drag;
    } cases[] = {{"clicks", false}, {"drag", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The zoom of the first pass changes scale and position, so both are set back for each
        // case.
        View->Image()->SetScale(1);
        View->Image()->LineUpPoints({0, 0}, {0, 0});
        TMouseActionOutcomeRef stub;
        StartStub(&stub);
        TMouseAction::Start<TmaZoom>();
        // Both corners are converted before the zoom, because the same view positions map to other
        // page points afterwards.
        const TFloatPoint a = View->ViewToPage(QPointF(100, 100)), b = View->ViewToPage(QPointF(300, 200));
        Press(Qt::LeftButton, {100, 100});
        if (c.drag) {
            Move({200, 150}, Qt::LeftButton);
            Move({300, 200}, Qt::LeftButton);
            Release(Qt::LeftButton, {300, 200});
        } else {
            // Releasing at the press point makes this a click; the box then follows the pointer
            // with no button held until the second click.
            Release(Qt::LeftButton, {100, 100});
            Move({300, 200}, Qt::NoButton);
            Press(Qt::LeftButton, {300, 200});
            Release(Qt::LeftButton, {300, 200});
        }
        const TqvViewMapping& m = View->Image()->Mapping();
        // The smaller ratio wins, so the whole box stays in view. The box is 200 by 100 page
        // units: a view of 800 by 600 would give min(4, 6) = 4.
        EXPECT_NEAR(m.Scale, std::min(m.ViewWidth() / (b.X - a.X), m.ViewHeight() / (b.Y - a.Y)), 1e-9);
        const TFloatRect shown = m.BitmapViewingRect();
        EXPECT_NEAR((shown.Left + shown.Right) / 2, std::trunc((a.X + b.X) / 2), 1);
        EXPECT_NEAR((shown.Top + shown.Bottom) / 2, std::trunc((a.Y + b.Y) / 2), 1);
        EXPECT_NE(dynamic_cast<StubTool*>(MouseAction()), nullptr) << "the tool beneath resumes";
        // Ends the resumed stub and clears the stack, so the next case starts with a stub of its
        // own.
        MouseAction()->Cancel();
        ResetMouseActions();
    }
}

} // namespace
