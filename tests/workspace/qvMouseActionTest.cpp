// The pointer-tool stack: starting, ending and cancelling tools, outcomes
// that outlive their tools, the press-move-release pipeline, hyperlink
// clicks and selection by a press.
#include "ScriptedDialogService.h"
#include "model/qvTextProperty.h"
#include "pages/qvDrawObjectLinks.h"
#include "platform/qvKeys.h"
#include "qvToolTestSupport.h"

namespace {

class MouseActionTest : public ToolFixture
{
protected:
    // Press and release the left button at the page position.
    void Click(const TFloatPoint& P, TShiftState AShift = 0)
    {
        bool handled = false;
        // MouseAction() is asked again for the release, because the press may have changed which
        // tool is on top. Both calls get the same position, so this is a click without a drag.
        MouseAction()->MouseDown(mbLeft, AShift, handled, P);
        MouseAction()->MouseUp(mbLeft, AShift, P);
    }
};

}

// The outcome is held apart from the tool, so it can still be read after Done, when the tool
// pointer may no longer be used.
TEST_F(MouseActionTest, EmptyStackGivesTheSelectToolAgainAfterTheLastToolEnds)
{
    TMouseAction* first = MouseAction();
    ASSERT_NE(first, nullptr);
    // typeid compares the exact class; a dynamic_cast would also accept a tool derived from
    // TmaNone.
    EXPECT_EQ(typeid(*first), typeid(TmaNone));
    TMouseActionOutcomeRef outcome;
    RecordingTool* tool = StartRecording(false, &outcome);
    ASSERT_EQ(MouseAction(), tool);
    EXPECT_TRUE(outcome->Ended == false);
    tool->Done();
    EXPECT_TRUE(outcome->Ended);
    EXPECT_FALSE(outcome->State.Contains(masCanceled));
    // CurrentMouseAction reports the stack as it is, here empty, whereas MouseAction supplies a
    // select tool when there is none. The order of these two checks therefore matters.
    EXPECT_EQ(CurrentMouseAction(), nullptr);
    EXPECT_EQ(typeid(*MouseAction()), typeid(TmaNone));
    // Asking for the state of no tool at all gives "cancelled", so a caller whose tool did not
    // start can treat it like one that was cancelled.
    EXPECT_EQ(TMouseAction::GetState(nullptr), TMouseActionStates{masCanceled});
}

TEST_F(MouseActionTest, DoneResumesTheToolBeneathAndEscCancelsTheWholeStack)
{
    MouseAction()->MouseEnter(View.get());
    TMouseActionOutcomeRef bottomOutcome, topOutcome, secondOutcome;
    RecordingTool* bottom = StartRecording(false, &bottomOutcome, "bottom");
    // A new tool waits for point 1 and each click fixes one point, so after two clicks it waits
    // for point 3.
    Click({10, 10});
    Click({40, 10});
    ASSERT_EQ(bottom->WaitingForPoint, 3);
    // A copy, to be compared once the upper tool has come and gone.
    const auto points = bottom->Points;

    // Passing true keeps the running tool beneath the new one, so that Done returns to it with its
    // points untouched.
    RecordingTool* top = StartRecording(true, &topOutcome, "top");
    ASSERT_EQ(top->PrevMouseAction(), bottom);
    EXPECT_TRUE(top->MouseIn()) << "the pointer state carries over";
    EXPECT_TRUE(top->IsInStack(bottom));
    // The search starts at the top of the stack. Both tools have this type, so the upper one is
    // found first.
    EXPECT_EQ(top->GetFromStack<RecordingTool>(), top);
    top->Done();
    EXPECT_EQ(MouseAction(), bottom);
    EXPECT_EQ(bottom->Points, points);
    EXPECT_EQ(bottom->WaitingForPoint, 3);
    EXPECT_FALSE(topOutcome->State.Contains(masCanceled));

    StartRecording(true, &secondOutcome, "second");
    int key = qvKeys::VK_ESCAPE;
    bool handled = false;
    // In contrast to Done, which ends one tool, Esc goes through the stack from the top down, and
    // each tool has its own outcome marked as cancelled.
    MouseAction()->KeyDown(key, 0, handled);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(secondOutcome->Ended && secondOutcome->State.Contains(masCanceled));
    EXPECT_TRUE(bottomOutcome->Ended && bottomOutcome->State.Contains(masCanceled));
    EXPECT_EQ(Log.filter(":cancel"), (QStringList{"second:cancel", "bottom:cancel"}));
    EXPECT_EQ(typeid(*MouseAction()), typeid(TmaNone));

    // Esc in the select tool is left to the forms.
    key = qvKeys::VK_ESCAPE;
    handled = false;
    MouseAction()->KeyDown(key, 0, handled);
    EXPECT_FALSE(handled);
}

TEST_F(MouseActionTest, ASecondCancelIsIgnoredAndAnAlreadyHandledKeyIsLeftAlone)
{
    TMouseActionOutcomeRef outcome;
    RecordingTool* tool = StartRecording(false, &outcome);
    int key = qvKeys::VK_ESCAPE;
    // The key arrives as already dealt with, so the tool must not take it as a request to cancel.
    bool handled = true;
    tool->KeyDown(key, 0, handled);
    EXPECT_FALSE(outcome->Ended);
    {
        TqvToolDispatch dispatch; // keeps the ended tool readable for the second call
        tool->Cancel();
        tool->Cancel();
    }
    // Two calls, one log entry: the second finds the tool already ended and does nothing more.
    EXPECT_EQ(Log, QStringList{"tool:cancel"});
    EXPECT_TRUE(outcome->State.Contains(masCanceled));
}

TEST_F(MouseActionTest, AToolEndingItselfOnTheReleasePassesTheReleaseBeneath)
{
    MouseAction()->MouseEnter(View.get());
    TMouseActionOutcomeRef topOutcome;
    RecordingTool* bottom = StartRecording(false, nullptr, "bottom");
    bool handled = false;
    // The lower tool sees the press, so it later accepts the release that the upper tool passes
    // on. A release without a press would be ignored.
    bottom->MouseDown(mbLeft, 0, handled, {10, 10});
    // A tool started during the press takes over the held button.
    auto top = std::make_unique<RecordingTool>();
    // The tool is set up by hand because these fields have to be in place before StartTool runs.
    top->Save = true;
    top->EndOnMouseUp = true;
    top->Log = &Log;
    top->Name = "top";
    TMouseAction* started = TMouseAction::StartTool(std::move(top), {10, 10}, &topOutcome);
    ASSERT_NE(started, nullptr);
    EXPECT_TRUE(started->LeftMouseIsDown());
    MouseAction()->MouseUp(mbLeft, 0, {30, 10});
    EXPECT_TRUE(topOutcome->Ended);
    EXPECT_EQ(MouseAction(), bottom);
    // The upper tool logs no press, as it started after it. It gets the release first, ends, and
    // the same release then reaches the lower tool.
    EXPECT_EQ(Log, (QStringList{"bottom:down", "top:up", "bottom:up"}));
    EXPECT_FALSE(bottom->LeftMouseIsDown());
    // The click fixed point 1, and point 2, the one now awaited, takes the position of the
    // release.
    ASSERT_EQ(bottom->WaitingForPoint, 2);
    EXPECT_EQ(bottom->Points[2], (TFloatPoint{30, 10}));
}

// An ignored release leaves no trace: nothing is logged and the tool still waits for its first
// point.
TEST_F(MouseActionTest, AReleaseWhosePressTheToolNeverSawIsIgnored)
{
    MouseAction()->MouseEnter(View.get());
    RecordingTool* tool = StartRecording(false, nullptr);
    tool->MouseUp(mbLeft, 0, {10, 10});
    tool->MouseUp(mbRight, 0, {10, 10});
    EXPECT_TRUE(Log.isEmpty());
    EXPECT_EQ(tool->WaitingForPoint, 1);
}

TEST_F(MouseActionTest, ToolsNeedingAScaleAskFirst)
{
    const QString question = QStringLiteral(
        "This tool requires you to scale the page first.\nWould you like to set the scale now?");
    struct Case
    {
        int Answer;
        bool ScaleToolStarts;
        bool Cancelled;
    };
    // "No" cancels even though a scale tool would be available. "Yes" cancels when the scale tool
    // does not start, and only "Yes" with a scale tool that starts keeps the asking tool alive.
    const Case cases[] = {{mrNo, true, true}, {mrYes, false, true}, {mrYes, true, false}};
    for (const Case& c : cases) {
        ScriptedDialogService dialogs;
        // The answer must be queued before StartTool, which asks the question while it is running.
        dialogs.answer(c.Answer);
        MouseAction()->MouseEnter(View.get());
        // The scale tool keeps the tool that asked beneath it.
        SetScaleToolStarter([&c]() -> TMouseAction* {
            if (!c.ScaleToolStarts)
                return nullptr;
            auto scale = std::make_unique<RecordingTool>();
            scale->Save = true;
            return TMouseAction::StartTool(std::move(scale), {-1, -1});
        });
        auto tool = std::make_unique<RecordingTool>();
        tool->NeedsScale = true;
        TMouseActionOutcomeRef outcome;
        TMouseAction* started = TMouseAction::StartTool(std::move(tool), {-1, -1}, &outcome);
        ASSERT_EQ(dialogs.Calls.size(), 1);
        EXPECT_EQ(dialogs.Calls[0].Msg, question);
        EXPECT_EQ(outcome->State.Contains(masCanceled), c.Cancelled) << c.Answer;
        EXPECT_EQ(started == nullptr, c.Cancelled);
        // The starter captures the loop's case by reference, so it is removed before that case
        // goes out of scope. The tool stack is cleared too, so the next case starts from nothing.
        SetScaleToolStarter(nullptr);
        ResetMouseActions();
    }
    // A scaled page asks nothing.
    Page->SetScaleX(48);
    // No answer is queued here because no question may be asked.
    ScriptedDialogService dialogs;
    MouseAction()->MouseEnter(View.get());
    auto tool = std::make_unique<RecordingTool>();
    tool->NeedsScale = true;
    EXPECT_NE(TMouseAction::StartTool(std::move(tool), {-1, -1}), nullptr);
    EXPECT_TRUE(dialogs.Calls.isEmpty());
}

TEST_F(MouseActionTest, ADragOfMoreThanFifteenScreenPixelsCountsAsTheFirstClick)
{
    // Zoom 2: 8 page pixels are 16 screen pixels.
    struct Case
    {
        double Dx;
        int Waiting;
    };
    // The limit itself does not count: 7.5 page pixels make 15 screen pixels and leave the tool
    // waiting for point 1, while 8 make 16 and move it on to point 2.
    for (const Case& c : {Case{8, 2}, Case{7.5, 1}}) {
        ResetMouseActions();
        MouseAction()->MouseEnter(View.get());
        RecordingTool* tool = StartRecording(false, nullptr);
        bool handled = false;
        tool->MouseDown(mbLeft, 0, handled, {100, 100});
        tool->MouseMove({100 + c.Dx, 100}, handled);
        EXPECT_EQ(tool->PixelMovedDist(), int(c.Dx * 2));
        ASSERT_EQ(tool->WaitingForPoint, c.Waiting) << c.Dx;
        // The first point stays where the button went down, whether or not the drag was long
        // enough; the current position goes to point 2.
        EXPECT_EQ(tool->Points[1], (TFloatPoint{100, 100}));
        if (c.Waiting == 2) {
            EXPECT_EQ(tool->Points[2], (TFloatPoint{100 + c.Dx, 100}));
            tool->MouseUp(mbLeft, 0, {100 + c.Dx, 100});
            // The mark that the drag has already placed a point is cleared by the release, so it
            // does not carry over to the next press.
            EXPECT_FALSE(tool->GetState().Contains(masAlreadyAddedPointOnMove));
        }
    }
}

TEST_F(MouseActionTest, AClickFollowsTheHyperlinkOnlyWithoutShiftOrCtrl)
{
    QStringList opened;
    // Links go into this list instead of being opened, so each case can count them.
    SetHyperlinkOpener([&](const QString& A) { opened << A; });
    TqvToolTestShape* shape = NewShape({{0, 0}, {100, 100}});
    shape->Properties()->SetValue("HyperlinkType", Value(QStringLiteral("URL")), TqvTextProperty::StaticClass());
    shape->Properties()->SetValue("HYPERLINKURL", Value(QStringLiteral("https://example.com/plan")),
                                  TqvTextProperty::StaticClass());
    struct Case
    {
        TShiftState Shift;
        double Moved; // page pixels between press and release (zoom 2)
        int Opens;
    };
    // Any move with the button held hands the select tool's press to a drag,
    // which is no click.
    const Case cases[] = {{0, 0, 1}, {0, 0.5, 0}, {ssShift, 0, 0}, {ssCtrl, 0, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        opened.clear();
        MouseAction()->MouseEnter(View.get());
        bool handled = false;
        MouseAction()->MouseDown(mbLeft, c.Shift, handled, {50, 50});
        EXPECT_EQ(TMouseAction::GetHitObject(), shape);
        EXPECT_TRUE(shape->Highlighted) << "a linked object shows it is hovered";
        MouseAction()->MouseMove({50 + c.Moved, 50}, handled);
        MouseAction()->MouseUp(mbLeft, c.Shift, {50 + c.Moved, 50});
        EXPECT_EQ(opened.size(), c.Opens) << c.Shift << " " << c.Moved;
    }
    // The opener refers to the local list and must not outlive it.
    SetHyperlinkOpener(nullptr);
}

TEST_F(MouseActionTest, PressSelectsPointsAndObjectsByShiftAndCtrl)
{
    struct Case
    {
        bool OnPoint;
        TShiftState Shift;
        bool TargetWasSelected;
        bool TargetSelected;
        bool OtherStaysSelected;
    };
    // A plain press selects the target alone. Shift adds it to the selection, Ctrl switches its
    // state, and both together leave a selected target selected. The rest of the selection
    // survives with either key. Points and whole objects follow the same rules.
    const Case cases[] = {
        {false, 0, false, true, false},
        {false, ssShift, false, true, true},
        {false, ssCtrl, false, true, true},
        {false, ssCtrl, true, false, true},
        {false, ssShift | ssCtrl, true, true, true},
        {true, 0, false, true, false},
        {true, ssShift, false, true, true},
        {true, ssCtrl, true, false, true},
        {true, ssShift | ssCtrl, true, true, true},
    };
    for (const Case& c : cases) {
        SelectedObjects()->UnselectAll();
        TqvToolTestShape* target = NewShape({{0, 0}, {100, 100}});
        TqvToolTestShape* other = NewShape({{300, 300}, {400, 400}});
        TqvObject* targetItem = c.OnPoint ? static_cast<TqvObject*>(target->GetPoints()->First()) : target;
        TqvObject* otherItem = c.OnPoint ? static_cast<TqvObject*>(other->GetPoints()->First()) : other;
        otherItem->SetSelected(true);
        targetItem->SetSelected(c.TargetWasSelected);
        MouseAction()->MouseEnter(View.get());
        bool handled = false;
        // Pressed on empty space: the select tool's own selection on the
        // press finds nothing, and DoSelect below works on the target.
        MouseAction()->MouseDown(mbLeft, c.Shift, handled, {200, 200});
        // The target is set by hand, which makes the case independent of what lies under the
        // pointer.
        MouseAction()->SetHitObject(targetItem);
        const int repaints = View->Repaints;
        MouseAction()->DoSelect();
        const auto label = ::testing::Message() << c.OnPoint << " shift " << c.Shift;
        EXPECT_EQ(targetItem->GetSelected(), c.TargetSelected) << label;
        EXPECT_EQ(otherItem->GetSelected(), c.OtherStaysSelected) << label;
        if (c.OnPoint) {
            // Holds in every point case, even when Ctrl has just unselected the point: the object
            // that owns it is still selected.
            EXPECT_TRUE(target->GetSelected()) << label;
        }
        EXPECT_GT(View->Repaints, repaints);
        // Ends the press, so that the next case does not begin with the button held down.
        MouseAction()->MouseUp(mbLeft, c.Shift, {50, 50});
        delete target;
        delete other;
    }
}

TEST_F(MouseActionTest, TheHoveredObjectIsForgottenWhenItDies)
{
    TqvToolTestShape* shape = NewShape({{0, 0}, {100, 100}});
    MouseAction()->MouseEnter(View.get());
    bool handled = false;
    MouseAction()->MouseDown(mbLeft, 0, handled, {50, 50});
    ASSERT_EQ(TMouseAction::GetHitObject(), shape);
    // Deleted between press and release, while the tool still has it as its hit object. The
    // pointer must read as null at once, and the release below must work without it.
    delete shape;
    EXPECT_EQ(TMouseAction::GetHitObject(), nullptr);
    MouseAction()->MouseUp(mbLeft, 0, {50, 50});
}

TEST_F(MouseActionTest, HoverHintWaitsForTheDelayAndFadesIn)
{
    Set("HoverHintDelay", Value(20));
    // Supplies a hint of known size and colour. It starts fully transparent, so any visible pixel
    // later comes from the fade-in.
    struct HintTool : TMouseAction
    {
        void CreateFloatingHint() override
        {
            auto hint = std::make_unique<TqvFloatingHint>();
            hint->Picture = QImage(4, 4, QImage::Format_ARGB32);
            hint->Picture.fill(Qt::black);
            hint->MasterAlpha = 0;
            SetFloatingHint(std::move(hint));
        }
    };
    TqvToolTestShape* shape = NewShape({{0, 0}, {100, 100}});
    MouseAction()->MouseEnter(View.get());
    TMouseAction* tool = TMouseAction::Start<HintTool>();
    tool->SetHitObject(shape);
    EXPECT_TRUE(HintDelayTimerSet());
    // Runs the event loop, without which the timer could not fire, for five times the delay of 20
    // set above.
    QTest::qWait(100);
    ASSERT_NE(tool->FloatingHint(), nullptr);
    EXPECT_FALSE(HintDelayTimerSet());
    // No fade-in time shows the hint at full strength at once.
    Set("HoverHintFadeInTime", Value(0));
    QImage buffer(200, 200, QImage::Format_ARGB32);
    buffer.fill(Qt::white);
    // Page and view coordinates are mapped one to one, so the pointer position can be used
    // directly to find the hint's pixels in the buffer.
    tool->DrawOnBuffer(&buffer, [](const QPointF& P) { return P; }, View.get());
    EXPECT_EQ(tool->FloatingHint()->MasterAlpha, 255);
    EXPECT_EQ(buffer.pixel(int(tool->MouseMovePos().X) + 11, int(tool->MouseMovePos().Y) + 11), qRgb(0, 0, 0));
    // Leaving the object removes the hint at once, without a delay or a fade.
    tool->SetHitObject(nullptr);
    EXPECT_EQ(tool->FloatingHint(), nullptr);
}
