// Held zoom and scroll hot keys and the hover zones of a real plan view:
// each tick of the timer zooms by K / 1000 + 1 up to 16 (a CAD page too),
// scrolls by the keyboard or hover step, the zones lie where the grips are
// drawn, PANZOOMHOVER off makes them inert and undrawn, PANZOOMDISABLEHOVER
// lets only a left drag onto a grip scroll, and the timer stops by itself.
#include "qvPlanViewTestSupport.h"
#include "model/qvChangeGroupSteps.h"
#include "workspace/qvZoomScrollTimer.h"

#include <QKeyEvent>

namespace {

// Replaces the timer's two sources, the clock and the pointer position, with members of the
// fixture. Tests then call Tick themselves and decide how much time lies between two ticks; only
// the scroll key test waits for real ones.
class ZoomScrollTimerTest : public PlanViewFixture
{
protected:
    void SetUp() override
    {
        PlanViewFixture::SetUp();
        // Keys left down by an earlier test would otherwise count as held here.
        ResetKeyboardState();
        View->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(View->window()));
        Clock = 1000;
        // These hooks are static and the lambdas capture the fixture, so they must not outlive it;
        // TearDown puts the former ones back.
        TqvZoomScrollTimer::TickCount = [this] { return Clock; };
        TqvZoomScrollTimer::CursorPos = [this] { return Viewport()->mapToGlobal(Pointer); };
    }
    void TearDown() override
    {
        // Covers a test that stopped at a failed assertion with keys still down. It sends the
        // release through Key, as ReleaseKey would change the list being walked.
        for (int key : Held)
            Key(QEvent::KeyRelease, key);
        ResetKeyboardState();
        TqvZoomScrollTimer::TickCount = SavedClock;
        TqvZoomScrollTimer::CursorPos = SavedCursor;
        PlanViewFixture::TearDown();
    }
    void Key(QEvent::Type AType, int AQtKey)
    {
        QKeyEvent e(AType, AQtKey, Qt::NoModifier);
        // Delivered straight to the viewport, whatever has the focus.
        QApplication::sendEvent(Viewport(), &e);
    }
    void Hold(int AQtKey)
    {
        Key(QEvent::KeyPress, AQtKey);
        Held << AQtKey;
    }
    void ReleaseKey(int AQtKey)
    {
        Key(QEvent::KeyRelease, AQtKey);
        Held.removeAll(AQtKey);
    }
    TqvZoomScrollTimer* Timer() const { return View->MoveTimer(); }
    QPoint Middle(int ABit) const { return GetAutoScrollRect(View, ABit).center(); }
    double OffsetX() const { return View->Image()->Mapping().OffsetX; }
    double OffsetY() const { return View->Image()->Mapping().OffsetY; }

    qint64 Clock = 0;
    // In viewport coordinates; the hook maps it to the screen on each call. Changing it sends no
    // mouse event, so tests that need one call Move as well.
    QPoint Pointer{450, 350};
    QList<int> Held;
    // Both initialisers run when the fixture is constructed, before SetUp replaces the hooks.
    std::function<qint64()> SavedClock = TqvZoomScrollTimer::TickCount;
    std::function<QPoint()> SavedCursor = TqvZoomScrollTimer::CursorPos;
};

// The factors follow from the clamped speed: 55 gives 1.055, 2 is raised to 5 and gives 1.005, 300
// is lowered to 100 and gives 1.1.
TEST_F(ZoomScrollTimerTest, AHeldZoomKeyGrowsByItsFactorEachTickUpTo16OnACADPage)
{
    const QString file = LogFolder.filePath(QStringLiteral("Floor.dxf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A minimal drawing with a single line from (0, 0) to (400, 200), enough to give the page
        // an extent.
        f.write("0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n400.0\n21\n200.0\n31\n0.0\n"
                "0\nENDSEC\n0\nEOF\n");
    }
    TqvPage* cad = nullptr;
    WithoutUndo([&] { cad = AsPage(CreatePagesFromFile(Root, maIntoBottom, file, false)); });
    ASSERT_NE(cad, nullptr);
    Set(QStringLiteral("ZoomInHotKey"), Value(int('I')));
    Set(QStringLiteral("ZoomOutHotKey2"), Value(int('K')));
    struct Case
    {
        int Speed;
        double Factor;
    };
    // The speed is held within 5..100.
    for (const Case c : {Case{55, 1.055}, Case{2, 1.005}, Case{300, 1.1}}) {
        SCOPED_TRACE(c.Speed);
        View->SetPage(cad);
        Set(QStringLiteral("ZoomSpeedKeyboard"), Value(c.Speed));
        View->Image()->SetScale(2);
        Hold(Qt::Key_I);
        Timer()->Tick();
        EXPECT_NEAR(View->Image()->Scale(), 2 * c.Factor, 1e-9);
        Timer()->Tick();
        EXPECT_NEAR(View->Image()->Scale(), 2 * c.Factor * c.Factor, 1e-9);
        // Even the smallest factor passes the limit from here, 15.99 * 1.005 = 16.07, so the first
        // tick must stop at 16 and the second must stay there.
        View->Image()->SetScale(15.99);
        Timer()->Tick();
        Timer()->Tick();
        EXPECT_DOUBLE_EQ(View->Image()->Scale(), 16);
        ReleaseKey(Qt::Key_I);
        // The second key of the zoom-out pair: down to the fit scale at most.
        Hold(Qt::Key_K);
        Timer()->Tick();
        EXPECT_NEAR(View->Image()->Scale(), 16 / c.Factor, 1e-9);
        // The count only keeps a failure from looping forever. At the slowest factor, 1.005, 2000
        // ticks still shrink the scale more than 20000 times.
        for (int i = 0; i < 2000 && View->Image()->Scale() > View->Image()->ZoomToFitScale(20); ++i)
            Timer()->Tick();
        // Exact equality, because the last step has to land on the fit scale and not merely pass
        // near it.
        EXPECT_DOUBLE_EQ(View->Image()->Scale(), View->Image()->ZoomToFitScale(20));
        ReleaseKey(Qt::Key_K);
    }
}

TEST_F(ZoomScrollTimerTest, ScrollKeysMoveByTheKeyboardStepAndTheTimerStopsWhenReleased)
{
    View->SetPage(RasterPage(Filled(4000, 3000)));
    View->Image()->SetScale(1);
    Set(QStringLiteral("PanspeedKeyboard"), Value(12));
    Set(QStringLiteral("ScrollRightHotKey"), Value(int(qvKeys::VK_RIGHT)));
    Set(QStringLiteral("ScrollUpHotKey"), Value(int(qvKeys::VK_UP)));
    const double x = OffsetX(), y = OffsetY();
    // Two keys are held together, so a single tick has to move both axes.
    Hold(Qt::Key_Right);
    Hold(Qt::Key_Up);
    Timer()->Tick();
    // Scroll positions are whole view pixels.
    EXPECT_NEAR(OffsetX(), x - 12, 1);
    // Scrolling up moves the picture down in the view, hence the larger offset; scrolling right
    // makes the X offset smaller.
    EXPECT_NEAR(OffsetY(), y + 12, 1);

    // The real timer: it runs while a key is held and stops after release.
    Timer()->Resume();
    EXPECT_TRUE(Timer()->IsRunning());
    // Waits for the ticks rather than a fixed time: a loaded machine may
    // deliver the first tick late.
    EXPECT_TRUE(QTest::qWaitFor([&] { return OffsetX() < x - 24; }, 5000));
    ReleaseKey(Qt::Key_Right);
    ReleaseKey(Qt::Key_Up);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Timer()->IsRunning(); }, 5000));
}

TEST_F(ZoomScrollTimerTest, ThePlanViewWakesTheTimerOnAHotKeyWhileActive)
{
    View->SetPage(RasterPage(Filled(4000, 3000)));
    Set(QStringLiteral("ScrollDownHotKey"), Value(int(qvKeys::VK_DOWN)));
    SetFActiveImageForm(View);
    View->SetFocus();
    Viewport()->setFocus();
    QApplication::processEvents();
    bool handled = false;
    // Calls the handler directly, without a key event to the viewport. The key is therefore not
    // held, and the next tick finds nothing to do and stops the timer.
    View->ProcessKeyDown(qvKeys::VK_DOWN, 0, handled);
    // Where the platform did not make the view the active form, waking is not checked.
    if (TqvFormList::ActiveForm() == View) {
        EXPECT_TRUE(Timer()->IsRunning());
    }
    // A key that is none of the twelve leaves it asleep.
    Timer()->Tick();
    EXPECT_FALSE(Timer()->IsRunning());
    View->ProcessKeyDown('Q', 0, handled);
    EXPECT_FALSE(Timer()->IsRunning());
}

TEST_F(ZoomScrollTimerTest, TheZonesLieWhereTheGripsAndTheAutoZoomButtonAre)
{
    const QSize v = Viewport()->size();
    const QSize side = MoveGripImage(MM_AUTO_SCROLLLEFT).size();
    const QSize top = MoveGripImage(MM_AUTO_SCROLLUP).size();
    // The button is split into an upper and a lower half. With an odd height both halves include
    // the middle row: at 25 rows zoom in covers 0 to 12 and zoom out 12 to 24.
    const QSize zoom = AutoZoomImage().size();
    EXPECT_EQ(top, side.transposed());
    const struct
    {
        int Bit;
        QRect Expected;
    } cases[] = {
        {MM_AUTO_SCROLLUP, QRect(QPoint(v.width() / 2 - top.width() / 2, 0), top)},
        {MM_AUTO_SCROLLDOWN, QRect(QPoint(v.width() / 2 - top.width() / 2, v.height() - top.height()), top)},
        {MM_AUTO_SCROLLLEFT, QRect(QPoint(0, v.height() / 2 - side.height() / 2), side)},
        {MM_AUTO_SCROLLRIGHT, QRect(QPoint(v.width() - side.width(), v.height() / 2 - side.height() / 2), side)},
        {MM_AUTO_ZOOMIN, QRect(v.width() - zoom.width(), 0, zoom.width(), zoom.height() - zoom.height() / 2)},
        {MM_AUTO_ZOOMOUT,
         QRect(v.width() - zoom.width(), zoom.height() / 2, zoom.width(), zoom.height() - zoom.height() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bit);
        EXPECT_EQ(GetAutoScrollRect(View, c.Bit), c.Expected);
        // The reverse lookup, from a point back to the zone's bit, has to agree with the
        // rectangles.
        EXPECT_EQ(AutoScrollZonesAt(View, c.Expected.center()), c.Bit);
    }
    const QRect given(1, 2, 3, 4);
    // For a bit that is no hover zone the rectangle passed in comes back unchanged.
    EXPECT_EQ(GetAutoScrollRect(View, MM_ZOOMIN, given), given);
    EXPECT_EQ(AutoScrollZonesAt(View, QPoint(v.width() / 2, v.height() / 2)), 0);
}

TEST_F(ZoomScrollTimerTest, RestingOnAGripScrollsAfterTheDelayAndOnlyWithHoverOn)
{
    View->SetPage(RasterPage(Filled(4000, 3000)));
    View->Image()->SetScale(1);
    Set(QStringLiteral("PanHoverSpeed"), Value(7));
    Set(QStringLiteral("PanZoomHoverDelay"), Value(300));
    Pointer = Middle(MM_AUTO_SCROLLLEFT);
    Enter();
    Move(Pointer, Qt::NoButton);
    // A pixel inside the left grip. Comparing it in the view's buffer and in the original buffer
    // tells whether the grip was painted over the picture.
    const QPoint grip = GetAutoScrollRect(View, MM_AUTO_SCROLLLEFT).topLeft() + QPoint(2, 30);

    // Off: inert and not drawn.
    Set(QStringLiteral("PanZoomHover"), Value(false));
    const double x = OffsetX();
    // Well past the delay of 300, so only the switched-off setting can explain that nothing moves.
    Clock += 1000;
    Timer()->Tick();
    Clock += 1000;
    Timer()->Tick();
    EXPECT_DOUBLE_EQ(OffsetX(), x);
    EXPECT_FALSE(Timer()->IsRunning());
    View->MyRefresh();
    const QRgb off = View->Buffer()->pixel(grip);
    EXPECT_EQ(off, View->OriginalBuffer().pixel(grip));

    // On: drawn; resting waits for the delay, then scrolls each tick.
    Set(QStringLiteral("PanZoomHover"), Value(true));
    View->MyRefresh();
    EXPECT_NE(View->Buffer()->pixel(grip), View->OriginalBuffer().pixel(grip));
    // The ticks with hovering off stopped the timer, so it has to be started again.
    Timer()->Resume();
    // This tick notices the zone and starts the delay. At 200 nothing moves yet; at 400 the 300
    // are over and the view scrolls by 7.
    Timer()->Tick();
    Clock += 200;
    Timer()->Tick();
    EXPECT_DOUBLE_EQ(OffsetX(), x);
    EXPECT_TRUE(Timer()->IsRunning()) << "waiting on a zone keeps the timer";
    Clock += 200;
    Timer()->Tick();
    EXPECT_DOUBLE_EQ(OffsetX(), x + 7);
    // The clock stands still here: once the delay is served, each tick scrolls.
    Timer()->Tick();
    EXPECT_DOUBLE_EQ(OffsetX(), x + 14);

    // Another zone restarts the delay.
    Pointer = Middle(MM_AUTO_SCROLLUP);
    const double y = OffsetY();
    // The new zone is noticed on this tick and the wait begins anew, although the pointer had
    // already served its delay on the left grip.
    Timer()->Tick();
    Clock += 200;
    Timer()->Tick();
    EXPECT_DOUBLE_EQ(OffsetY(), y);
    Clock += 200;
    Timer()->Tick();
    EXPECT_DOUBLE_EQ(OffsetY(), y + 7);

    // Leaving the zones stops the timer.
    Pointer = QPoint(450, 350);
    Timer()->Tick();
    EXPECT_FALSE(Timer()->IsRunning());
    Timer()->Stop();
}

TEST_F(ZoomScrollTimerTest, WithHoverDisabledOnlyALeftDragOntoAGripScrollsAndAtOnce)
{
    View->SetPage(RasterPage(Filled(4000, 3000)));
    View->Image()->SetScale(1);
    Set(QStringLiteral("PanZoomHover"), Value(true));
    Set(QStringLiteral("PanZoomDisableHover"), Value(true));
    // With no delay to wait for, the ticks below stay without effect only because hovering is
    // disabled.
    Set(QStringLiteral("PanZoomHoverDelay"), Value(0));
    Set(QStringLiteral("PanHoverSpeed"), Value(5));
    Enter();
    const QPoint right = Middle(MM_AUTO_SCROLLRIGHT);
    Pointer = right;
    Move(right, Qt::NoButton);
    const double x = OffsetX();
    for (int i = 0; i < 3; ++i) {
        Clock += 500;
        Timer()->Tick();
    }
    EXPECT_DOUBLE_EQ(OffsetX(), x);

    // A drag from the middle onto the grip: the first tick scrolls.
    Pointer = QPoint(450, 350);
    Move(Pointer, Qt::NoButton);
    // The press has to begin outside the grips; it is the move with the button down that brings
    // the drag onto one.
    Press(Qt::LeftButton, Pointer);
    Pointer = right;
    Move(right, Qt::LeftButton);
    Timer()->Tick();
    EXPECT_DOUBLE_EQ(OffsetX(), x - 5);
    Release(Qt::LeftButton, right);
    ResetKeyboardState();
    // The pointer still lies on the grip, but without the button it must not scroll any further.
    Timer()->Tick();
    EXPECT_DOUBLE_EQ(OffsetX(), x - 5);
}

TEST_F(ZoomScrollTimerTest, APressOnTheAutoZoomButtonZoomsInsteadOfReachingTheTool)
{
    View->SetPage(RasterPage(Filled(4000, 3000)));
    View->Image()->SetScale(1);
    Set(QStringLiteral("PanZoomHover"), Value(true));
    Set(QStringLiteral("ZoomHoverSpeed"), Value(50));
    Set(QStringLiteral("PanZoomHoverDelay"), Value(0));
    Enter();
    Pointer = Middle(MM_AUTO_ZOOMIN);
    Move(Pointer, Qt::NoButton);
    Press(Qt::LeftButton, Pointer);
    EXPECT_TRUE(Timer()->IsRunning());
    // The button takes the press for itself; if it also reached the tool, zooming would start a
    // drawing action.
    EXPECT_FALSE(MouseAction()->LeftMouseIsDown()) << "the tool never saw the press";
    Timer()->Tick();
    // A hover speed of 50 gives 50 / 1000 + 1 = 1.05, the same formula as for the keys.
    EXPECT_NEAR(View->Image()->Scale(), 1.05, 1e-9);
    Release(Qt::LeftButton, Pointer);
    ResetKeyboardState();
    // The pointer still rests on a zone with hovering on, which would keep the timer going.
    Timer()->Stop();
}

}
