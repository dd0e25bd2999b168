// Snapping: object points, ortho lines with Shift and smart ortho, axis
// references with their timer, and the overlay that shows them.
#include "qvToolTestSupport.h"

#include <QKeyEvent>

namespace {

class SnappingTest : public ToolFixture
{
protected:
    // The tracker is installed before the state is reset, so each test starts with no key held.
    // The view shows page points at twice their size, which puts the shape's first point (150,
    // 103) at (300, 206) on screen.
    void SetUp() override
    {
        ToolFixture::SetUp();
        InstallKeyboardTracker();
        ResetKeyboardState();
        Page->SetScaleX(48);
        Page->SetScaleY(24);
        Set("NODESIZE", Value(5));
        ObjectPoint = NewShape({{150, 103}, {300, 300}});
        MouseAction()->MouseEnter(View.get());
    }
    void TearDown() override
    {
        ResetKeyboardState();
        ToolFixture::TearDown();
    }
    // The event goes to a throwaway object that does nothing with it. Shift is therefore noticed
    // by tracking that is not tied to the view, and no focused widget is needed.
    void HoldShift(bool AHeld)
    {
        QObject target;
        QKeyEvent e(AHeld ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift,
                    AHeld ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &e);
    }
    // A recording tool waiting for its second point, the first at ABase.
    RecordingTool* SecondPointTool(const TFloatPoint& ABase)
    {
        RecordingTool* tool = StartRecording(false, nullptr);
        bool handled = false;
        tool->MouseDown(mbLeft, 0, handled, ABase);
        tool->MouseUp(mbLeft, 0, ABase);
        EXPECT_EQ(tool->WaitingForPoint, 2);
        return tool;
    }
    // Paints the tool's overlay alone on white, so a pixel that is not white was drawn by the
    // tool. Positions in the image are view pixels, that is page coordinates times two.
    QImage Overlay(TMouseAction* ATool)
    {
        QImage buffer(800, 800, QImage::Format_ARGB32);
        buffer.fill(Qt::white);
        FakeToolView* v = View.get();
        ATool->DrawOnBuffer(&buffer, [v](const QPointF& P) { return v->PageToView({P.x(), P.y()}); }, v);
        return buffer;
    }

    TqvToolTestShape* ObjectPoint = nullptr;
};

}

TEST_F(SnappingTest, ObjectSnapOrthoShiftAndSmartOrtho)
{
    // One pointer position with its settings and the outcome wanted. Expected equals Raw where
    // neither kind of snapping may move the point.
    struct Case
    {
        const char* Name;
        bool Digitizer, Ortho, Smart, Shift;
        double ScaleX, ScaleY;
        TFloatPoint Raw, Expected;
        TSnapPoint Found;
        bool Orthoing;
    };
    const TFloatPoint base{100, 100};
    // The diagonals follow the page scale. At 10 by 10 the offset (30, 28) projects onto (1, 1) as
    // 29, giving (129, 129). At 36 by 48 the direction is (0.6, 0.8): the offset (10, 5) has
    // length 10 along it, giving (106, 108), and lies 5 from both that line and the horizontal,
    // hence the tie. In the case out of reach the pointer is 11 page pixels, or 22 on screen, left
    // of the object point.
    const Case cases[] = {
        {"no snap without DigitizerSnap, ortho still", false, true, false, false, 48, 24, {145, 101}, {145, 100}, spNone, true},
        {"object point beats ortho", true, true, false, false, 48, 24, {145, 101}, {150, 103}, spQuarvelle, false},
        {"object point out of reach", true, false, false, false, 48, 24, {139, 101}, {139, 101}, spNone, false},
        {"Shift turns ortho off", false, true, false, true, 48, 24, {145, 101}, {145, 101}, spNone, false},
        {"Shift turns ortho on", false, false, false, true, 48, 24, {145, 101}, {145, 100}, spNone, true},
        {"smart ortho 30 px away leaves the point", false, true, true, false, 48, 24, {115, 55}, {115, 55}, spNone, false},
        {"smart ortho near a line", false, true, true, false, 48, 24, {115, 98}, {115, 100}, spNone, true},
        {"vertical", false, true, false, false, 48, 24, {102, 160}, {100, 160}, spNone, true},
        {"unscaled page: no diagonals", false, true, false, false, 0, 0, {130, 128}, {130, 100}, spNone, true},
        {"scaled 1:1: the diagonal", false, true, false, false, 10, 10, {130, 128}, {129, 129}, spNone, true},
        {"tie of horizontal and first diagonal: the diagonal", false, true, false, false, 36, 48, {110, 105}, {106, 108}, spNone, true},
    };
    for (const Case& c : cases) {
        Set("DigitizerSnap", Value(c.Digitizer));
        Set("Ortho", Value(c.Ortho));
        Set("SmartOrtho", Value(c.Smart));
        Page->SetScaleX(c.ScaleX);
        Page->SetScaleY(c.ScaleY);
        // The previous case's tool is dropped and the view entered again, so no point or snap
        // state carries over from one row to the next.
        ResetMouseActions();
        MouseAction()->MouseEnter(View.get());
        RecordingTool* tool = SecondPointTool(base);
        // Shift goes down only after the first point is set and comes up before the checks, so it
        // affects this one snap and a failed check cannot leave it held for the next row.
        HoldShift(c.Shift);
        const TFloatPoint p = tool->GetSnapPoint(c.Raw);
        HoldShift(false);
        EXPECT_NEAR(p.X, c.Expected.X, 1e-6) << c.Name;
        EXPECT_NEAR(p.Y, c.Expected.Y, 1e-6) << c.Name;
        EXPECT_EQ(tool->FoundSnapPoint, c.Found) << c.Name;
        EXPECT_EQ(tool->IsOrthoSnapping, c.Orthoing) << c.Name;
    }
}

// The pointer is 5 below zero in Y and about two thousand million away in X, so the horizontal
// line is by far the nearest. X must come through unchanged and Y must land on 0, without overflow
// in the distance arithmetic.
TEST_F(SnappingTest, OrthoStaysFiniteFarFromTheBase)
{
    Set("Ortho", Value(true));
    RecordingTool* tool = SecondPointTool({0, 0});
    const TFloatPoint p = tool->GetSnapPoint({2147483000.0, -5});
    EXPECT_DOUBLE_EQ(p.X, 2147483000.0);
    EXPECT_DOUBLE_EQ(p.Y, 0);
}

TEST_F(SnappingTest, ASnappedObjectPointDrawsARedMarker)
{
    Set("DigitizerSnap", Value(true));
    RecordingTool* tool = SecondPointTool({20, 20});
    bool handled = false;
    // The pointer is 3 and 2 page pixels from the object point, or 6 and 4 on screen, close enough
    // to snap. Both the reported pointer position and the pending second point take the snapped
    // value.
    tool->MouseMove({147, 101}, handled);
    EXPECT_EQ(tool->MouseMovePos(), (TFloatPoint{150, 103}));
    EXPECT_EQ(tool->Points[2], (TFloatPoint{150, 103}));
    const QImage buffer = Overlay(tool);
    // The square's right edge, NODESIZE 5 from the point at (300, 206).
    EXPECT_EQ(buffer.pixelColor(305, 206), cSnapRed);
    // The centre stays white because the marker is an outline, which leaves the drawing under the
    // snap point visible.
    EXPECT_EQ(buffer.pixelColor(300, 206), QColor(Qt::white));
}

TEST_F(SnappingTest, RestingOnASnapPointMakesAnAxisReferenceUntilTheNextPress)
{
    Set("DigitizerSnap", Value(true));
    Set("AxisSnap", Value(true));
    RecordingTool* tool = SecondPointTool({20, 20});
    bool handled = false;
    tool->MouseMove({148, 102}, handled);
    ASSERT_EQ(tool->FoundSnapPoint, spQuarvelle);
    EXPECT_TRUE(AxisTimerSet());
    // The wait must outlast the axis timer, which turns the point being rested on into a
    // reference. The check that the timer is no longer set shows that it fired once and stopped.
    QTest::qWait(600);
    ASSERT_EQ(AxisSnapPoints().size(), 1u);
    EXPECT_EQ(AxisSnapPoints()[0], (TFloatPoint{150, 103}));
    EXPECT_FALSE(AxisTimerSet());

    // Away along X: Y stays aligned with the reference.
    tool->MouseMove({200, 108}, handled);
    EXPECT_EQ(tool->MouseMovePos(), (TFloatPoint{200, 103}));
    EXPECT_TRUE(AxisSnappingY().IsSnapping);
    EXPECT_FALSE(AxisSnappingX().IsSnapping);
    const QImage buffer = Overlay(tool);
    // The aligned point (200, 103) is at (400, 206) on screen, and the marker's right edge lies
    // NODESIZE 5 further on.
    EXPECT_EQ(buffer.pixelColor(405, 206), cSnapTeal) << "teal marker";
    // The guide from the reference (300, 206) to the pointer: four teal
    // pixels, then three white ones.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(buffer.pixel(300 + i, 206), i < 4 ? cStippleTeal : cStippleWhite) << i;
    // The stipple repeats every seven pixels, so the eighth one is teal again.
    EXPECT_EQ(buffer.pixel(307, 206), cStippleTeal);

    // Further than 22 screen pixels: no alignment.
    tool->MouseMove({200, 115}, handled);
    EXPECT_FALSE(AxisSnappingY().IsSnapping);

    tool->MouseDown(mbLeft, 0, handled, {200, 115});
    EXPECT_TRUE(AxisSnapPoints().empty());
}

// The reference is put into the shared list directly, so no timer is involved. The setting is
// switched off without telling the tool, and painting the overlay is what clears the list.
TEST_F(SnappingTest, AxisSnapOffDropsTheReferencesAtTheNextPaint)
{
    Set("DigitizerSnap", Value(true));
    RecordingTool* tool = SecondPointTool({20, 20});
    AxisSnapPoints().push_back({150, 103});
    Set("AxisSnap", Value(false));
    Overlay(tool);
    EXPECT_TRUE(AxisSnapPoints().empty());
}
