/*
 * Carries the life of a tool and the pointer handling that all tools share. StartTool calls
 * OnStart, which puts the tool on the stack; Cancel or Done takes it off again. MouseDown,
 * MouseMove and MouseUp keep the pointer state in FInfo, snap the position, store it in Points at
 * the index WaitingForPoint and then call the tool's own handler. A handler may end its tool, so
 * the outcome is a shared record that can still be read afterwards. The hit object and the edge
 * hit are shared between tools rather than kept in each.
 */
#include "workspace/tools/qvMouseAction.h"

#include "base/qvBaseServices.h"
#include "model/qvObjects.h"
#include "model/qvSettings.h"
#include "pages/qvBitmapHelpers.h"
#include "pages/qvCADSnap.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawObjectLinks.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvPage.h"
#include "platform/qvKeys.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMaNone.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvSnapping.h"
#include "workspace/tools/qvToolView.h"

#include <QPainter>
#include <cmath>

namespace {
std::function<QImage(int)> gToolBarImages;

// Compares the exact class, so a class derived from the one asked for does not match, as it would
// with dynamic_cast.
bool isExactly(const TMouseAction* AAction, std::type_index AClass)
{
    return AAction && std::type_index(typeid(*AAction)) == AClass;
}

TqvDrawObject* drawObjectOf(TqvObject* AObject)
{
    if (auto* p = dynamic_cast<TqvPoint*>(AObject))
        return p->DrawObject();
    return AsDrawObject(AObject);
}
}

void SetToolBarImages(std::function<QImage(int AIndex)> AImages) { gToolBarImages = std::move(AImages); }
// Until a source of images is set, the result is a null image.
QImage ToolBarImage(int AIndex) { return gToolBarImages ? gToolBarImages(AIndex) : QImage(); }

// The outcome is created with the tool, so that StartTool can copy it before OnStart has a chance
// to end the tool.
TMouseAction::TMouseAction() : FOutcome(std::make_shared<TMouseActionOutcome>()) {}

TMouseAction::~TMouseAction() = default;

TMouseActionStates TMouseAction::GetState() const { return FOutcome->State; }

// Draws only between the first and second point: Points[1] is the fixed corner and Points[2] the
// one that follows the pointer.
void TMouseAction::DrawDragBox(QImage* ABuffer, const TConvertPointsFunc& AConvert, QRgb AColor)
{
    if (WaitingForPoint != 2 || !ABuffer || !AConvert || Points.size() <= 2)
        return;
    const QPointF a = AConvert(QPointF(Points[1].X, Points[1].Y));
    const QPointF b = AConvert(QPointF(Points[2].X, Points[2].Y));
    DrawCuteRect(*ABuffer,
                 Rect(int(std::lround(a.x())), int(std::lround(a.y())), int(std::lround(b.x())), int(std::lround(b.y()))),
                 AColor);
}

// Only ever enlarges the list: index 3 with 2 entries makes 4, while a negative index or one
// already present changes nothing.
void TMouseAction::GrowPoints(int AIndex)
{
    if (AIndex >= 0 && size_t(AIndex) >= Points.size())
        Points.resize(size_t(AIndex) + 1);
}

// ---- Start and end ---------------------------------------------------------------------

TMouseAction* TMouseAction::StartTool(std::unique_ptr<TMouseAction> ATool, const TFloatPoint& AMousePosition,
                                      TMouseActionOutcomeRef* AOutcome)
{
    // Ownership leaves the unique_ptr before OnStart, because OnStart may already end the tool and
    // hand it to RetireMouseAction. From here on the tool must not be used until its outcome shows
    // that it has not ended.
    TMouseAction* tool = ATool.release();
    TMouseActionOutcomeRef outcome = tool->FOutcome;
    if (AOutcome)
        *AOutcome = outcome;
    tool->FMouseStartPos = AMousePosition;
    tool->OnStart();
    if (outcome->Ended)
        return nullptr;
    // A tool that OnStart did not put on the stack belongs to nobody: the
    // stack takes it over, so that it is freed with the others.
    if (!MouseAction()->IsInStack(tool)) {
        RetireMouseAction(tool);
        return nullptr;
    }
    return tool;
}

// Sets the defaults for snapping, ortho and the point count, so an override calls this first and
// changes them afterwards.
void TMouseAction::OnStart()
{
    // 1.
    FCADSnap.reset();
    FFloatingHint.reset();
    StateRef().Exclude(masCanceled);
    // 2. The pointer state carries over.
    TMouseAction* current = CurrentMouseAction();
    // A tool started in the middle of a drag learns this way that the button is down and that the
    // press counts as seen. Without the copy, DoMouseUp would ignore the release that should
    // finish the drag.
    if (current)
        FInfo = current->FInfo;
    // 3.
    if (SavePreviousAction())
        FPrevMouseAction = current;
    else if (current)
        current->Cancel();
    // 4.
    SetCurrentMouseAction(this);
    // Point numbers start at 1: the first left press goes to Points[1].
    WaitingForPoint = 1;
    FAllowSnapping = false;
    FAllowOrtho = true;
    // 5.
    if (TqvFormList* forms = FormList())
        forms->MouseActionStarted(this);
    // 6.
    TqvPage* page = GetPage();
    if (TqvDrawObjectList* list = TqvPage::GetDrawList(page)) {
        // The loop runs over its own copy of the list.
        const QList<TqvDrawObject*> items = list->List();
        for (TqvDrawObject* o : items)
            if (IsModifyingObject(o))
                o->MouseActionStarted();
    }
    // 7.
    if (RequirePageScalled() && !TqvPage::IsScaled(page)) {
        // Both a refusal and a scale tool that does not start cancel this tool, so a caller must
        // reckon with a tool that ended during its own start.
        const QString question = QStringLiteral("This tool requires you to scale the page first.") + QLatin1Char('\n') +
                                 QStringLiteral("Would you like to set the scale now?");
        if (DialogService()->MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
            Cancel();
        else if (!StartScaleTool())
            Cancel();
    }
}

// The masEnding flag makes a second call return at once, for instance when undoing a drag leads
// back here through ObjectDeleting. The axis snap goes only when no tool other than TmaNone is
// left.
void TMouseAction::Cancel()
{
    if (IsEnding())
        return;
    StateRef().Include(masEnding);
    DoCancel();
    TMouseAction* current = CurrentMouseAction();
    if (!current || isExactly(current, typeid(TmaNone)))
        ClearAxisSnap();
}

// Cancelling runs down the whole stack: this tool is retired, the one beneath becomes current and
// is cancelled in turn. What is needed from this tool is read before it is retired.
void TMouseAction::DoCancel()
{
    StateRef().Include(masEnding);
    const bool keepPrevious = SavePreviousAction();
    TMouseAction* previous = FPrevMouseAction;
    StateRef().Include(masCanceled);
    FPrevMouseAction = nullptr;
    RetireMouseAction(this);
    if (keepPrevious && previous && !previous->FOutcome->Ended) {
        SetCurrentMouseAction(previous);
        previous->Cancel();
    }
}

// Unlike DoCancel, this lets the tool beneath carry on as the current one.
void TMouseAction::Done()
{
    StateRef().Include(masEnding);
    const bool keepPrevious = SavePreviousAction();
    TMouseAction* previous = FPrevMouseAction;
    FPrevMouseAction = nullptr;
    RetireMouseAction(this);
    if (keepPrevious && previous && !previous->FOutcome->Ended)
        SetCurrentMouseAction(previous);
    if (!CurrentMouseAction())
        ClearAxisSnap();
}

// ---- Base operations --------------------------------------------------------------------

void TMouseAction::CreateFloatingHint() { FFloatingHint.reset(); }

// The base is the point before the awaited one: while point 2 is awaited, it is Points[1].
TFloatPoint TMouseAction::GetOrthoBasePoint()
{
    const int i = WaitingForPoint - 1;
    if (i < 0)
        return {};
    GrowPoints(i);
    return Points[size_t(i)];
}

void TMouseAction::KeyDown(int& Key, TShiftState Shift, bool& Handled)
{
    Q_UNUSED(Shift);
    if (Key != qvKeys::VK_ESCAPE || Handled)
        return;
    // Read before the cancel, which may end this tool. For TmaNone the key stays unhandled, so
    // others can still use it.
    const bool isNone = isExactly(this, typeid(TmaNone));
    MouseAction()->Cancel();
    if (!isNone)
        Handled = true;
}

void TMouseAction::DrawIcon(int X, int Y)
{
    const int index = ImageIndex();
    IqvToolView* view = GetImage();
    if (index < 0 || !view || !view->Buffer() || !gToolBarImages)
        return;
    const QImage icon = gToolBarImages(index);
    if (icon.isNull())
        return;
    QPainter painter(view->Buffer());
    painter.drawImage(X, Y, icon);
}

// Passed down the stack, so that tools waiting beneath hear of it too.
void TMouseAction::SettingChanged(TqvObject* AProp)
{
    if (FPrevMouseAction)
        FPrevMouseAction->SettingChanged(AProp);
}

// A tool that is changing the object ends when that object goes, rather than keep working on it.
void TMouseAction::ObjectDeleting(TqvObject* AObject)
{
    if (IsModifyingObject(AObject))
        Cancel();
}

// ---- The stack -----------------------------------------------------------------------------

bool TMouseAction::IsInStack(const TMouseAction* AMouseAction) const
{
    // Looks from this tool downwards only; to search the whole stack, call it on the current tool.
    for (const TMouseAction* a = this; a; a = a->FPrevMouseAction)
        if (a == AMouseAction)
            return true;
    return false;
}

TMouseAction* TMouseAction::GetFromStack(std::type_index AClass) const
{
    for (const TMouseAction* a = this; a; a = a->FPrevMouseAction)
        if (isExactly(a, AClass))
            return const_cast<TMouseAction*>(a);
    return nullptr;
}

// ---- Views and pages -----------------------------------------------------------------------

IqvToolView* TMouseAction::GetImage() const
{
    // The view under the pointer comes before the active one; GetPage chooses in the same order,
    // so the two agree while the pointer is over a view.
    if (IqvToolView* v = PointerImageForm())
        return v;
    return ActiveImageFormIfAny();
}

TqvPage* TMouseAction::GetPage() const
{
    if (IqvToolView* v = PointerImageForm())
        return v->Page();
    return ActivePage();
}

// Measured between the raw positions in view pixels, so neither zoom nor snapping turns a click
// into a drag. The fraction is dropped: 3 across and 4 down gives 5, 1 and 1 gives 1. Without a
// view the page coordinates are used as they are.
int TMouseAction::PixelMovedDist() const
{
    IqvToolView* v = ToolMappingView();
    auto toView = [v](const TFloatPoint& P) {
        const QPointF q = v ? v->PageToView(P) : QPointF(P.X, P.Y);
        return QPointF(std::nearbyint(q.x()), std::nearbyint(q.y()));
    };
    const QPointF a = toView(FInfo.FRealMouseDownPos), b = toView(FInfo.FRealMouseMovePos);
    return int(std::hypot(a.x() - b.x(), a.y() - b.y()));
}

// ---- Pointer events --------------------------------------------------------------------------

TFloatPoint TMouseAction::SnapWithAxis(const TFloatPoint& APoint)
{
    // The axis check works on the already snapped point and may change it.
    TFloatPoint p = GetSnapPoint(APoint);
    CheckAxisSnap(p);
    return p;
}

void TMouseAction::MouseDown(TMouseButton Button, TShiftState Shift, bool& Handled, const TFloatPoint& APoint)
{
    TqvToolDispatch dispatch;
    // 1.
    switch (Button) {
    // Kept apart from LeftMouseIsDown: this flag records that the tool saw the press, and the
    // release uses it up.
    case mbLeft: FInfo.GotLeftMouseDown = true; break;
    case mbRight: FInfo.GotRightMouseDown = true; break;
    case mbMiddle: FInfo.GotMiddleMouseDown = true; break;
    }
    // 2. A point handle first, else an object; an outline of a selected
    // object near the press wins over other objects.
    TqvEdgeHit& edge = EdgeHitTestRef();
    if (TqvDrawObjectList* list = TqvPage::GetDrawList(GetPage())) {
        const double zoom = ToolZoomScale();
        TqvObject* hit = list->HitTest(APoint, zoom);
        TEdgeHitTest e;
        list->EdgeHitTest(APoint, e, zoom);
        edge.Hit = e.Hit;
        edge.DrawObject = e.DrawObject;
        edge.EdgePoint = e.EdgePoint;
        edge.PointIndex = e.PointIndex;
        if (e.Hit && e.DrawObject && e.DrawObject->GetSelected() && !dynamic_cast<TqvPoint*>(hit))
            hit = e.DrawObject;
        SetHitObject(hit);
    } else {
        SetHitObject(nullptr);
        // Cleared so that a later double click does not act on an edge found earlier.
        edge = TqvEdgeHit();
    }
    // 3.
    FInfo.FRealMouseDownPos = FInfo.FRealMouseMovePos = APoint;
    // The snapped position is what enters Points; the raw one beside it serves distances and hit
    // tests.
    FInfo.FMouseDownPos = SnapWithAxis(APoint);
    // 4.
    FInfo.FMouseDownButton = Button;
    FInfo.FMouseDownShiftState = Shift;
    switch (Button) {
    case mbLeft: FInfo.LeftMouseIsDown = true; break;
    case mbRight: FInfo.RightMouseIsDown = true; break;
    case mbMiddle: FInfo.MiddleMouseIsDown = true; break;
    }
    // 5.
    if (Button == mbLeft) {
        // The first press with WaitingForPoint at 1 makes two entries and fills Points[1].
        GrowPoints(WaitingForPoint);
        Points[size_t(WaitingForPoint)] = FInfo.FMouseDownPos;
        if (SnapSettingDigitizerSnap() && GetAllowSnapping())
            ClearAxisSnap();
    }
    // 6.
    OnMouseDown(Handled);
}

void TMouseAction::MouseMove(const TFloatPoint& APoint, bool& Handled)
{
    TqvToolDispatch dispatch;
    // 1. A right or middle drag starts its pan over this tool.
    const bool away = !(APoint == FInfo.FRealMouseDownPos);
    const bool isNone = isExactly(this, typeid(TmaNone));
    const std::type_index rightPan = PanToolClass(pbRight), middlePan = PanToolClass(pbMiddle);
    // The stack check keeps a second pan from starting while one of the same class is already
    // running.
    if (FInfo.RightMouseIsDown && away && PanToolStarter(pbRight) && !MouseAction()->IsInStack(rightPan)) {
        if (isNone)
            FInfo.RightMouseIsDown = false;
        PanToolStarter(pbRight)(FInfo.FRealMouseDownPos);
        return;
    }
    if (FInfo.MiddleMouseIsDown && away && PanToolStarter(pbMiddle) && !MouseAction()->IsInStack(middlePan)) {
        if (isNone)
            FInfo.MiddleMouseIsDown = false;
        PanToolStarter(pbMiddle)(FInfo.FRealMouseDownPos);
        // Here the tool still receives the move, though its stored positions are those of the move
        // before.
        OnMouseMove(Handled);
        return;
    }
    // 2.
    FInfo.FRealMouseMovePos = APoint;
    FInfo.FMouseMovePos = GetSnapPoint(APoint);
    // The timer starts anew with each move on a snap point, so it can run out only while the
    // pointer rests.
    StopAxisTimer();
    if (FoundSnapPoint != spNone)
        StartAxisTimer();
    else
        CheckAxisSnap(FInfo.FMouseMovePos);
    // 3. A press dragged further than 15 screen pixels counts as a click.
    const int moved = PixelMovedDist();
    // A press fills Points[1]; at 16 pixels the count becomes 2 and Points[2] starts at the press
    // position. The release then makes it 3, so one drag gives the same two points as two clicks.
    // The state flag allows this once per press.
    if (FInfo.LeftMouseIsDown && moved > 15 && !GetState().Contains(masAlreadyAddedPointOnMove)) {
        ++WaitingForPoint;
        GrowPoints(WaitingForPoint);
        Points[size_t(WaitingForPoint)] = FInfo.FMouseDownPos;
        StateRef().Include(masAlreadyAddedPointOnMove);
    }
    // 4. The rubber point.
    if (!FInfo.LeftMouseIsDown || moved >= 15) {
        // While the button is held within 14 pixels nothing is written, so a slight tremor does
        // not move the point just pressed.
        GrowPoints(WaitingForPoint);
        Points[size_t(WaitingForPoint)] = WaitingForPoint == 1 ? FInfo.FMouseDownPos : FInfo.FMouseMovePos;
    }
    // 5.
    OnMouseMove(Handled);
}

void TMouseAction::MouseUp(TMouseButton Button, TShiftState Shift, const TFloatPoint& APoint)
{
    TqvToolDispatch dispatch;
    DoMouseUp(Button, Shift, APoint, false);
}

// APassedOn marks a release handed down by the tool above, which must not follow a hyperlink.
void TMouseAction::DoMouseUp(TMouseButton Button, TShiftState Shift, const TFloatPoint& APoint, bool APassedOn)
{
    // 1, 2. Only a press this tool saw.
    bool got = false;
    switch (Button) {
    case mbLeft:
        FInfo.LeftMouseIsDown = false;
        got = std::exchange(FInfo.GotLeftMouseDown, false);
        break;
    case mbRight:
        FInfo.RightMouseIsDown = false;
        got = std::exchange(FInfo.GotRightMouseDown, false);
        break;
    case mbMiddle:
        FInfo.MiddleMouseIsDown = false;
        got = std::exchange(FInfo.GotMiddleMouseDown, false);
        break;
    }
    // A release without its press, such as one begun elsewhere, clears the button flag above and
    // has no other effect.
    if (!got)
        return;
    // 3.
    FInfo.FMouseUpPos = SnapWithAxis(APoint);
    FInfo.FMouseUpButton = Button;
    FInfo.FMouseUpShiftState = Shift;
    // 4.
    if (Button == mbLeft) {
        // After the first click the count is 2 and Points[2] holds the release position, as the
        // start of the next rubber line.
        ++WaitingForPoint;
        GrowPoints(WaitingForPoint);
        Points[size_t(WaitingForPoint)] = APoint;
    }
    // 5. OnMouseUp may end this tool: what steps 5 and 6 need is read now.
    TMouseAction* beneath = FPrevMouseAction;
    // These copies keep both outcomes readable even when OnMouseUp ends one of the tools.
    const TMouseActionOutcomeRef outcome = FOutcome;
    const TMouseActionOutcomeRef beneathOutcome = beneath ? beneath->FOutcome : nullptr;
    const int moved = PixelMovedDist();
    TqvGuardedRef<TqvObject> hit(GetHitObject());
    const TShiftState pressShift = FInfo.FMouseDownShiftState;
    OnMouseUp();
    if (beneath && !beneathOutcome->Ended) {
        const bool held = Button == mbLeft     ? beneath->FInfo.LeftMouseIsDown
                          : Button == mbRight ? beneath->FInfo.RightMouseIsDown
                                              : beneath->FInfo.MiddleMouseIsDown;
        // The tool beneath may have seen the press before this one started; without the release it
        // would go on believing that the button is down.
        if (held)
            beneath->DoMouseUp(Button, Shift, APoint, true);
    }
    // 6. A click on an object follows its hyperlink; the click belongs to
    // the tool the view gave it to, and a click that ended its tool was
    // that tool's own.
    if (Button == mbLeft && !outcome->Ended) {
        if (!APassedOn && moved <= 1 && hit.Get() && !(pressShift & (ssShift | ssCtrl)))
            if (TqvDrawObject* o = drawObjectOf(hit.Get()))
                DoHyperlink(o);
        // Lets the next press add its point on a drag again.
        StateRef().Exclude(masAlreadyAddedPointOnMove);
    }
}

void TMouseAction::MouseEnter(IqvToolView* AImageForm)
{
    TqvToolDispatch dispatch;
    SetPointerImageForm(AImageForm);
    // OnMouseEnter is called once per stay, even if the view reports the entry again.
    if (!FInfo.FMouseIn) {
        FInfo.FMouseIn = true;
        OnMouseEnter();
    }
}

void TMouseAction::MouseLeave()
{
    TqvToolDispatch dispatch;
    // Done while the pointer's view is still set, because SetHitObject updates the cursor of that
    // view.
    SetHitObject(nullptr);
    if (FInfo.FMouseIn) {
        FInfo.FMouseIn = false;
        OnMouseLeave();
    }
    SetPointerImageForm(nullptr);
}

// ---- Hovered object and selection ---------------------------------------------------------

TqvObject* TMouseAction::GetHitObject() { return HitObjectRef(); }

// Called on every move, also with an unchanged object: the delay then starts again, so the hint
// waits until the pointer rests. A new object drops the old hint and highlight; only an object
// with a hyperlink is highlighted.
void TMouseAction::SetHitObject(TqvObject* Value)
{
    StopHintDelayTimer();
    TqvObject* current = HitObjectRef();
    if (Value != current) {
        if (TqvDrawObject* o = AsDrawObject(current))
            o->Highlighted = false;
        FFloatingHint.reset();
        SetHitObjectRef(Value);
        if (TqvDrawObject* o = AsDrawObject(Value))
            if (!o->GetHyperlinkType().isEmpty())
                o->Highlighted = true;
        if (IqvToolView* v = PointerImageForm())
            v->UpdateCursor();
    }
    // Without settings the default of a fresh THoverHint decides.
    const bool hintsOn = Settings() ? Settings()->HoverHint().Enabled : THoverHint().Enabled;
    if (Value && !FFloatingHint && hintsOn)
        StartHintDelayTimer();
}

// A plain click replaces the selection, Shift adds to it and Ctrl toggles; with both held, Shift
// wins. An object that is already selected keeps the others selected on a plain click, so that a
// whole group can be dragged.
void TMouseAction::DoSelect()
{
    TqvObject* hit = GetHitObject();
    if (!hit)
        return;
    const TShiftState shift = FInfo.FMouseDownShiftState;
    const bool withShift = shift & ssShift, withCtrl = shift & ssCtrl;
    TqvDrawObjectList* list = TqvPage::GetDrawList(GetPage());
    if (auto* point = dynamic_cast<TqvPoint*>(hit)) {
        // The same holds for points: pressing one of several selected points keeps them all.
        if (!withShift && !withCtrl && !point->GetSelected() && list)
            list->ClearSelectedPoints();
        // The owner is selected even when Ctrl is about to deselect the point.
        if (TqvDrawObject* o = point->DrawObject())
            o->SetSelected(true);
        if (withCtrl && !withShift)
            point->SetSelected(!point->GetSelected());
        else
            point->SetSelected(true);
    } else if (TqvDrawObject* o = AsDrawObject(hit)) {
        // Clicking an object drops the point selection whatever keys are held.
        if (list)
            list->ClearSelectedPoints();
        if (!withShift && !withCtrl && !o->GetSelected())
            SelectedObjects()->UnselectAll();
        o->SetSelected(withCtrl && !withShift ? !o->GetSelected() : true);
        // Descendants follow without moving the page list's focus.
        const bool selected = o->GetSelected();
        DisableFocusingOnSetSelected = true;
        try {
            std::unique_ptr<TqvSimpleTreeObjectList> children(o->GetAllChildrenOfClass(TqvTreeObject::StaticClass()));
            for (int i = 0; i < children->Count(); ++i)
                children->GetItem(i)->SetSelected(selected);
        } catch (...) {
            // The switch is shared by all selecting code, so it must be put back on this path as
            // well, or later selections would no longer move the focus.
            DisableFocusingOnSetSelected = false;
            throw;
        }
        DisableFocusingOnSetSelected = false;
    }
    if (IqvToolView* v = GetImage())
        v->Repaint();
}
