/*
 * Runs the mouse tool that records points into a drawing object, one click, drag or typed line at
 * a time. Start picks the object, hands a tool to StartTool and prepares its mode and points; the
 * pointer and key handlers then change the point list of FItem, and CheckMaxPoints ends the
 * recording or moves on to a new object. In point-to-point mode, while the pointer is in the view,
 * the last point in the list is a rubber point that follows it and is not yet placed. Dialogs and
 * object callbacks can end the tool or delete the object, so guarded references and the outcome
 * are checked after them.
 */
#include "workspace/tools/qvRecordTool.h"
#include "model/qvChangeGroupSteps.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "model/qvChangeGroups.h"
#include "model/qvSettings.h"
#include "pages/qvArea.h"
#include "pages/qvDrawList.h"
#include "pages/qvGraphic.h"
#include "pages/qvLinear.h"
#include "pages/qvNote.h"
#include "pages/qvPage.h"
#include "pages/qvSections.h"
#include "pages/qvSegment.h"
#include "pages/qvTakeoffItems.h"
#include "platform/qvKeys.h"
#include "shell/forms/qvForm.h"
#include "workspace/ImageForm.h"
#include "workspace/gui/AddLineForm.h"
#include "workspace/gui/VerifyEntryForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvScaleTool.h"
#include "workspace/tools/qvSnapping.h"
#include "workspace/tools/qvToolView.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QStyleHints>
#include <QPainter>
#include <QPointer>
#include <climits>
#include <cmath>
#include <memory>

using namespace qvKeys;

namespace {
QString recordText(const char* AText) { return QCoreApplication::translate("TmaRecord", AText); }

// A freehand stroke adds a point each time the pointer is this many screen
// pixels from the last one.
constexpr double cFreehandSpacing = 10;
// A release this far from its press adds the point of the drag.
constexpr int cDragPointPixels = 15;
constexpr int cArcIconIndex = 118;
// Blue, as the page tools draw their lines.
const QColor cLastLineColor(0, 0, 255);

// Modes without a box give bmNone, so applying the result after a switch back to point-to-point
// also takes the box mode off the object.
TBoxMode boxModeOf(TqvRecordMode AMode)
{
    switch (AMode) {
    case qvrmBox: return bm4Point;
    case qvrm8PointBox: return bm8Point;
    default: return bmNone;
    }
}

// Sorts the two corners so that a box may be drawn in any direction: (40, 10) and (15, 30) give
// the rectangle 15, 10, 40, 30.
TFloatRect normalRect(const TFloatPoint& A, const TFloatPoint& B)
{
    return {std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X), std::max(A.Y, B.Y)};
}

void refreshForms()
{
    if (TqvFormList* forms = FormList())
        forms->RefreshForms();
}

// Selects every descendant of AObject without moving its page's focus.
void selectDescendants(TqvDrawObject* AObject, bool ASelected)
{
    std::unique_ptr<TqvSimpleTreeObjectList> children(AObject->GetAllChildrenOfClass(TqvTreeObject::StaticClass()));
    // The flag is global, so it has to be cleared on the exception path as well, or later
    // selections elsewhere would go on without moving the focus. It is set back to false and not
    // to its earlier value; a caller that uses the flag itself must be done with it before calling
    // this.
    DisableFocusingOnSetSelected = true;
    try {
        for (int i = 0; i < children->Count(); ++i)
            children->GetItem(i)->SetSelected(ASelected);
    } catch (...) {
        DisableFocusingOnSetSelected = false;
        throw;
    }
    DisableFocusingOnSetSelected = false;
}

// Objects that are not sections give null, which callers take as having no takeoff item to notify.
TqvTakeoffItem* takeoffItemOf(TqvDrawObject* AObject)
{
    auto* section = AsSection(AObject);
    return section ? section->ParentTakeoffItem() : nullptr;
}
}

TmaRecord::~TmaRecord() { FItem.Clear(); }

// ---- Starting ------------------------------------------------------------------------------

TmaRecord* TmaRecord::Start(TqvDrawObject* AItem, const TFloatPoint& MousePosition, TMouseActionOutcomeRef* AOutcome)
{
    TqvToolDispatch dispatch;
    // A caller that gets null back can tell the cases apart by this: an outcome still empty means
    // no tool was started. StartNew counts that as cancelled.
    if (AOutcome)
        AOutcome->reset();
    // 1.
    TqvPage* page = ::ActivePage();
    if (!page)
        return nullptr;
    // Without a given object, the one focused in the page's draw list is recorded into.
    if (!AItem)
        AItem = TqvDrawObjectList::GetFocusedObject(page->GetDrawList());
    if (!AItem)
        return nullptr;
    // The calls below can delete the object, so the raw AItem may be used only after this
    // reference has been tested.
    TqvGuardedRef<TqvDrawObject> item(AItem);
    // 2.
    if (TqvSelectedList* selected = SelectedObjects())
        selected->UnselectAll();
    AItem->SetSelected(true);
    // A cut-out is shown selected together with the section it cuts.
    if (auto* sub = dynamic_cast<TqvSubtractSection*>(AItem))
        if (TqvSection* cut = sub->CutSection())
            cut->SetSelected(true);
    AItem->SetVisible(true);
    // 3.
    const TRecordOptions options = AItem->GetRecordOptions();
    if (options.RequirePageScaled && !page->IsScaled()) {
        page->AssureIsScaled();
        // Both are tested again because the page can still be unscaled after the call, and the
        // object can be gone. No tool runs yet at this point, so there is nothing to undo.
        if (!item || !page->IsScaled())
            return nullptr;
    }
    // 4.
    auto created = std::make_unique<TmaRecord>();
    created->FItem = AItem;
    TMouseActionOutcomeRef outcome;
    // A recording still running ends when this one starts and posts the
    // group its caller opened for this one: that group opens again, so that
    // what the start sets (the box mode) is in it.
    TChangeGroup* group = ChangeGroupList()->Last();
    const bool groupOpen = group && group->Open();
    // Ownership of the tool passes to StartTool. The outcome is held apart from the tool, so it
    // can still be asked whether the recording ended when the tool pointer may no longer be used.
    auto* tool = static_cast<TmaRecord*>(StartTool(std::move(created), MousePosition, &outcome));
    if (groupOpen && ChangeGroupList()->Last() == group && group->Posted)
        group->Reopen();
    if (AOutcome)
        *AOutcome = outcome;
    // 6. (before 5: a tool that ended while starting has nothing to set)
    if (!tool || !item)
        return nullptr;
    // 5.
    int mode = options.DefaultRecordMode;
    if (TqvSettings* s = Settings())
        mode = s->GetSettingAsInteger(tool->RecordModeSetting(), options.DefaultRecordMode);
    // The saved number may lie outside the enumeration or name a mode this object does not allow;
    // the object's default is used then. The range is tested before the cast to TqvRecordMode.
    if (mode < qvrmPointToPoint || mode > qvrm8PointBox || !options.RecordModesAllowed.Contains(TqvRecordMode(mode)))
        mode = options.DefaultRecordMode;
    // The mode has to be set before RecordingStarted below, which is passed FRecordMode.
    tool->SetRecordMode(TqvRecordMode(mode));
    // 7.
    if (TqvTakeoffItem* takeoff = takeoffItemOf(AItem))
        takeoff->RecordingStarted();
    // 8.
    TArrayOfFloatPoint positions;
    AItem->GetPoints()->GetPoints(positions, TPointTypes{ptNormal, ptArc});
    // Points counts from 1 and slot 0 is not filled, so an object that already has 3 points fills
    // slots 1 to 3 and waits for point 4. This is how recording goes on from an existing object.
    tool->WaitingForPoint = int(positions.size()) + 1;
    tool->GrowPoints(tool->WaitingForPoint);
    for (size_t i = 0; i < positions.size(); ++i)
        tool->Points[i + 1] = positions[i];
    // 9.
    AItem->RecordingStarted(tool->FRecordMode);
    // RecordingStarted runs the object's own code, which may delete it.
    if (item)
        AItem->DoOnStartRecording();
    if (!item || outcome->Ended)
        return nullptr;
    AItem->InvalidateMouseHintText();
    if (IqvToolView* v = tool->GetImage())
        v->SetViewCursor(options.Cursor);
    // 10.
    TFloatPoint at;
    // A pointer that already rests in the view may bring no enter event, so the entry is made here
    // and the rubber point appears at once. When FMouseIn is already set, OnMouseEnter is called
    // directly.
    if (tool->PointerInView(at)) {
        tool->FInfo.FMouseMovePos = tool->FInfo.FRealMouseMovePos = at;
        if (tool->FInfo.FMouseIn)
            tool->OnMouseEnter();
        else
            tool->MouseEnter(ActiveImageForm());
    }
    // 11.
    AddToActionLog(QStringLiteral("Record started on item: ") + AItem->FullPath());
    return tool;
}

TmaRecord* TmaRecord::Start(TqvDrawObject* AItem)
{
    TmaRecord* tool = Start(AItem, TFloatPoint{-1, -1});
    refreshForms();
    return tool;
}

// Makes an object of the given class and records into it. The object is deleted again when the
// start fails or is cancelled, for instance when the page stays without a scale, so no empty
// object is left on the page.
void TmaRecord::StartNew(TqvClass AType)
{
    TqvToolDispatch dispatch;
    TqvPage* page = MouseAction()->GetPage();
    if (!page || !AType)
        return;
    if (TqvSelectedList* selected = SelectedObjects())
        selected->UnselectAll();
    TqvGuardedRef<TqvDrawObject> object(TqvDrawObject::NewOnPage(AType, page, page, QString(), QString()));
    if (!object)
        return;
    object->SetSelected(true);
    TMouseActionOutcomeRef outcome;
    Start(object.Get(), TFloatPoint{-1, -1}, &outcome);
    refreshForms();
    // This sees only a cancel that happened while starting; later ones go through DoCancel. The
    // object is tested as well, because cancelling may already have deleted it.
    const bool cancelled = !outcome || outcome->State.Contains(masCanceled);
    if (cancelled && object)
        object->Delete();
}

void TmaRecord::OnStart()
{
    TMouseAction::OnStart();
    FAllowSnapping = true;
}

// ---- Helpers ---------------------------------------------------------------------------------

TRecordOptions TmaRecord::Options() const
{
    // Asked anew at each call, so the answer follows FItem when CreateNewItem or StepBackwards
    // changes it. Without an object the default options apply.
    TqvDrawObject* item = FItem.Get();
    return item ? item->GetRecordOptions() : TRecordOptions();
}

TqvPointList* TmaRecord::ItemPoints() const { return TqvDrawObject::GetPoints(FItem.Get()); }

TqvPage* TmaRecord::ToolPage() const { return GetPage(); }

// Adds a point at the end of the list, with the symbol rotation last chosen with the O key, so
// that a rotation carries on to the points that follow. Returns null when there is no object.
TqvPoint* TmaRecord::AppendPoint(const TFloatPoint& APosition)
{
    TqvPointList* points = ItemPoints();
    if (!points)
        return nullptr;
    TqvPoint* p = points->New();
    p->SetPoint(APosition);
    p->SetSymbolRotate(FPointRotate);
    return p;
}

// Tells whether the last point in the list is the one following the pointer. This holds because
// OnMouseEnter adds that point and OnMouseLeave removes it; code that adds or deletes points must
// keep the list in step with FMouseIn.
bool TmaRecord::RubberPointShown() const
{
    TqvPointList* points = ItemPoints();
    return FRecordMode == qvrmPointToPoint && FInfo.FMouseIn && points && points->Count() > 0;
}

// The last point the user has placed. With three placed points and the pointer in the view the
// list holds four, and the third is returned; with the pointer outside it is simply the last.
// Callers must expect null, as nothing may be placed yet.
TqvPoint* TmaRecord::LastFixedPoint() const
{
    TqvPointList* points = ItemPoints();
    TqvPoint* last = points ? points->LastPoint() : nullptr;
    if (last && RubberPointShown())
        return last->PrevPoint(false);
    return last;
}

// APagePosition is written only when the result is true.
bool TmaRecord::PointerInView(TFloatPoint& APagePosition) const
{
    // The view's own pointer events come first: they also hold where the
    // screen pointer cannot be read (offscreen).
    if (FInfo.FMouseIn && PointerImageForm()) {
        APagePosition = FInfo.FRealMouseMovePos;
        return true;
    }
    IqvToolView* view = ActiveImageFormIfAny();
    TImageForm* form = view ? view->Form() : nullptr;
    if (!form || !form->Image())
        return false;
    QWidget* viewport = form->Image()->viewport();
    const QPoint local = viewport->mapFromGlobal(QCursor::pos());
    if (!viewport->isVisible() || !viewport->rect().contains(local))
        return false;
    APagePosition = view->ViewToPage(QPointF(local));
    return true;
}

void TmaRecord::RepaintView()
{
    if (IqvToolView* v = GetImage())
        v->Repaint();
}

// The box mode is kept by the object, not the tool, so CreateNewItem has to apply it again to the
// object it makes.
void TmaRecord::SetItemBoxMode()
{
    if (TqvDrawObject* item = FItem.Get())
        item->SetBoxMode(boxModeOf(FRecordMode));
}

// The key holds the class name, so the last chosen mode is remembered separately for each kind of
// object. Start reads it and ToggleRecordMode writes it; both must build it here to find the same
// entry.
QString TmaRecord::RecordModeSetting() const
{
    TqvDrawObject* item = FItem.Get();
    return QStringLiteral("RecordMode ") + (item ? QLatin1String(item->ClassType()->ClassName) : QLatin1String());
}

// Brings the tool, the object and the forms to the same mode. It does not save the mode, so a
// default that Start falls back on does not replace the user's setting.
void TmaRecord::SetRecordMode(TqvRecordMode AMode)
{
    FRecordMode = AMode;
    SetItemBoxMode();
    if (TqvFormList* forms = FormList())
        forms->RecordingModeChanged(AMode);
}

// ---- Snapping and ortho ----------------------------------------------------------------------

bool TmaRecord::GetAllowSnapping()
{
    // A freehand stroke follows the pointer's own path, which snapping would pull aside.
    if (FreehandDrawing)
        return false;
    return FAllowSnapping && Options().AllowSnapping;
}

// Ortho is allowed for the first point of any mode, and after that only for straight lines in
// point-to-point mode. It is refused while an arc is drawn and when the point before the last one
// is an arc point, since no straight line leads on from there.
bool TmaRecord::GetAllowOrtho()
{
    TqvPointList* points = ItemPoints();
    if (!points || !Options().AllowOrtho)
        return false;
    if (points->Count() == 0)
        return true;
    if (FRecordMode != qvrmPointToPoint || DrawingArc)
        return false;
    TqvPoint* last = points->Last();
    TqvPoint* before = last->PrevPoint(true);
    if (!before)
        before = last;
    return before->PointType() != ptArc && points->PointCount() > 1;
}

// The last point is normally the one being moved, so the line is measured from the point before
// it. A single point serves as its own base, and an empty list leaves the choice to the base
// class.
TFloatPoint TmaRecord::GetOrthoBasePoint()
{
    TqvPointList* points = ItemPoints();
    if (!points || points->Count() == 0)
        return TMouseAction::GetOrthoBasePoint();
    TqvPoint* last = points->Last();
    TqvPoint* before = last->PrevPoint(false);
    return before ? before->Point() : last->Point();
}

// Points of other objects may be snapped to. Of the recorded object, the last point is refused
// because it follows the pointer and would snap to itself. In box mode the point at index 2 is
// refused even when it is not the last, and an 8-point box offers none of its points, as those are
// laid anew while the box is drawn.
bool TmaRecord::CanSnapPoint(TqvObject* APoint)
{
    auto* point = dynamic_cast<TqvPoint*>(APoint);
    TqvPointList* points = ItemPoints();
    if (!point || !points || point->DrawObject() != FItem.Get())
        return true;
    if (point == points->Last())
        return false;
    if (FRecordMode == qvrmBox && points->Count() > 2 && points->IndexOf(point) == 2)
        return false;
    return FRecordMode != qvrm8PointBox;
}

// ---- Pointer ---------------------------------------------------------------------------------------

void TmaRecord::OnMouseEnter()
{
    // OnMouseDown compares this count before and after its dialog to learn whether the pointer
    // came back in the meantime, in which case the rubber point has been added here already.
    ++FEnters;
    if (FRecordMode == qvrmPointToPoint && FItem && !FAsking)
        AppendPoint(MouseMovePos());
}

void TmaRecord::OnMouseLeave()
{
    // The verify form is opened with the clicked point last in the list, and the cut-out question
    // shows the point it asks about; removing the last point at those times would take away the
    // very point being decided on.
    if (FRecordMode != qvrmPointToPoint || TVerifyEntryForm::IsShowing() || FAsking)
        return;
    TqvPointList* points = ItemPoints();
    if (points && points->Count() > 0)
        points->Last()->Delete();
}

void TmaRecord::OnMouseMove(bool& Handled)
{
    Q_UNUSED(Handled);
    TqvPointList* points = ItemPoints();
    if (FRecordMode != qvrmPointToPoint) {
        // A value of 2 means the first corner is down, and the box is spread between Points[1] and
        // Points[2]. Before the first press a move leaves the corners alone.
        if (WaitingForPoint == 2 && points) {
            GrowPoints(2);
            const TFloatRect r = normalRect(Points[1], Points[2]);
            if (FRecordMode == qvrm8PointBox)
                points->UpdateAs8PointBox(r);
            else
                points->UpdateAsBox(r);
        }
        return;
    }
    // The press starts the freehand timer and a move stops it, so the timed way into freehand
    // needs the pointer held still. ImmediateFreehand below is the other way in, by dragging.
    StopFreehandTimer();
    if (!points)
        return;
    if (LeftMouseIsDown() && !FreehandDrawing && Options().ImmediateFreehand)
        FreehandDrawing = true;
    TqvPoint* last = points->Last();
    // The list can be empty with the pointer still in the view, for instance after CreateNewItem,
    // which brings no new enter event. The first move then lays the rubber point.
    if (!last)
        last = points->New();
    last->SetPoint(MouseMovePos());
    last->SetSymbolRotate(FPointRotate);
    if (FreehandDrawing && LeftMouseIsDown()) {
        TqvPoint* before = last->Prev(false);
        if (before) {
            const TFloatPoint a = before->Point(), b = MouseMovePos();
            // Page distance times zoom gives screen pixels: at zoom 2, a move of 6 page units is
            // 12 pixels and adds a point, while 5 units is 10 and does not. The rubber point stays
            // where it is as part of the stroke and a new one is appended to follow the pointer.
            if (std::hypot(a.X - b.X, a.Y - b.Y) * ToolZoomScale() > cFreehandSpacing) {
                AppendPoint(MouseMovePos());
                DrawingArc = false;
                CheckMaxPoints();
            }
        }
    }
}

// Asks before a cut-out gets a point outside the section it cuts. True lets the press go on. False
// means the press must be dropped: after No the slot in Points is reset and recording continues,
// after Cancel the recording has been ended. Objects other than cut-outs pass without a question.
bool TmaRecord::ConfirmSubtractPoint()
{
    auto* sub = dynamic_cast<TqvSubtractSection*>(FItem.Get());
    TqvSection* section = sub ? sub->CutSection() : nullptr;
    if (!section)
        return true;
    GrowPoints(WaitingForPoint);
    const TFloatPoint p = Points[size_t(WaitingForPoint)];
    // A press on the corner placed last was answered for with that corner:
    // it is the first click of the double-click that ends the cut-out
    // there, whose second click a question's window would take.
    if (const TqvPoint* last = LastFixedPoint()) {
        const TFloatPoint q = last->Point();
        if (std::hypot(q.X - p.X, q.Y - p.Y) * ToolZoomScale()
            <= QGuiApplication::styleHints()->mouseDoubleClickDistance())
            return true;
    }
    // The cut-out being drawn must not hide its own point from the test.
    TqvSimpleSectionList* cuts = section->SubtractSections();
    const int index = cuts->IndexOf(sub);
    // The cut-out goes back to the same index on the normal and the exception path, so the order
    // of the section's cut-outs does not change. One that was not in the list is not added either.
    if (index >= 0)
        cuts->Remove(sub);
    bool inside = false;
    try {
        inside = section->HitTest(p, 1);
    } catch (...) {
        if (index >= 0)
            cuts->Insert(index, sub);
        throw;
    }
    if (index >= 0)
        cuts->Insert(index, sub);
    if (inside)
        return true;
    // The point shows where it would go while the user decides: the rubber
    // point, which lies there, or a temporary point when the pointer is out.
    const bool rubber = RubberPointShown();
    TqvGuardedRef<TqvPoint> temporary;
    if (rubber)
        ItemPoints()->Last()->SetPoint(p);
    else
        temporary = AppendPoint(p);
    // Painted before the question opens, since MessageDlg does not return until the user has
    // answered.
    RepaintView();
    const QString question =
        recordText("You are currently subtracting from a section, but the selected point is not inside the section being "
           "subtracted from.") +
        QLatin1Char('\n') + recordText("Are you sure you want to record this point?");
    // The question's window takes the pointer from the view while it shows
    // and the window system gives it back after it has closed, later than
    // this press: the press goes on as it began, with the pointer in the
    // view, and its return is no new entry.
    const bool wasIn = FInfo.FMouseIn;
    IqvToolView* pointerView = PointerImageForm();
    int answer = mrCancel;
    FAsking = true;
    try {
        answer = DialogService()->MessageDlg(question, mtWarning, mbYes | mbNo | mbCancel);
    } catch (...) {
        FAsking = false;
        throw;
    }
    FAsking = false;
    FInfo.FMouseIn = wasIn;
    if (wasIn)
        SetPointerImageForm(pointerView);
    // The temporary point goes whatever the answer was. After Yes, OnMouseDown places the point
    // itself and would otherwise leave two on the same spot.
    if (TqvPoint* t = temporary.Get())
        t->Delete();
    // The question's window lay over the plan: all of it is drawn again.
    if (IqvToolView* view = GetImage(); view && view->Form())
        view->Form()->InvalidateImage();
    RepaintView();
    if (answer == mrCancel) {
        Cancel();
        return false;
    }
    if (answer == mrNo) {
        Points[size_t(WaitingForPoint)] = TFloatPoint{-1, -1};
        return false;
    }
    return true;
}

// Turns a left press into a placed point: ask, fix the rubber point, verify or finish, then label
// and announce. The pressed object, its mode and the outcome are taken at the start, because by
// the later steps FItem may already be the next object or the recording may have ended.
void TmaRecord::OnMouseDown(bool& Handled)
{
    Q_UNUSED(Handled);
    if (MouseDownButton() != mbLeft)
        return;
    ExcludeState(masAlreadyAddedPointOnMove);
    StopFreehandTimer();
    const TqvGuardedRef<TqvDrawObject> pressed(FItem.Get());
    const TqvRecordMode pressMode = FRecordMode;
    const TMouseActionOutcomeRef outcome = Outcome();
    // Where the press was: a question's window may hand the pointer back to
    // the view (with a move to where its button was) before the point below
    // is placed.
    const TFloatPoint pressedAt = MouseMovePos();
    // 1.
    if (!ConfirmSubtractPoint())
        return;
    // 2.
    TqvGuardedRef<TqvPoint> fixed;
    if (FRecordMode == qvrmPointToPoint && FItem) {
        TqvPointList* points = ItemPoints();
        const TRecordOptions options = Options();
        TqvSettings* settings = Settings();
        const bool freehand = settings && settings->Freehand();
        // a.
        if (freehand && options.AllowFreehand)
            StartFreehandTimer();
        // b. The rubber point becomes the clicked point.
        TqvPoint* p = FInfo.FMouseIn && points->Count() > 0 ? points->Last() : points->New();
        p->SetPoint(pressedAt);
        // Refusing the entry or finishing the object can delete this point. Step 4 announces it
        // only if it is still there, when its position and type are final.
        fixed = p;
        // c.
        const bool verify = settings && settings->GetSettingAsBoolean(QStringLiteral("Verify"), false);
        const bool ctrl = MouseDownShiftState() & ssCtrl;
        // Ctrl reverses the setting for one click: with Verify on, a plain click opens the form
        // and a Ctrl click does not; with it off, the other way round. The first point is not
        // verified, as there is no earlier point to measure from.
        if (!freehand && points->Count() >= 2 && verify != ctrl) {
            TqvPoint* previous = p->PrevPoint(false);
            TFloatPoint entered = p->Point();
            const int enters = FEnters;
            const bool ok = TVerifyEntryForm::Execute(previous ? previous->Point() : entered, entered);
            // The recording may have ended or lost its object while the form was open, so nothing
            // of it is touched before this test.
            if (outcome->Ended || !FItem)
                return;
            GrowPoints(WaitingForPoint);
            bool finished = false;
            if (ok && fixed) {
                fixed->SetPoint(entered);
                // The user may have changed the position in the form; Points has to hold the same
                // value as the point itself.
                Points[size_t(WaitingForPoint)] = entered;
                finished = CheckMaxPoints();
                // The arc flag is cleared after CheckMaxPoints and not before, because the flag
                // raises the maximum by one for this click.
                if (!finished && DrawingArc) {
                    fixed->SetPointType(ptArc);
                    DrawingArc = false;
                }
            } else {
                if (TqvPoint* f = fixed.Get())
                    f->Delete();
                fixed.Clear();
                Points[size_t(WaitingForPoint)] = TFloatPoint{-1, -1};
            }
            // The rubber point comes back with the pointer; when the pointer
            // never left the view for the dialog, it comes back at once.
            if (!finished && !outcome->Ended && FInfo.FMouseIn && FEnters == enters && FItem)
                AppendPoint(MouseMovePos());
            if (TqvDrawObject* item = FItem.Get())
                item->InvalidateMouseHintText();
        } else {
            // d.
            if (!CheckMaxPoints()) {
                if (DrawingArc && fixed) {
                    fixed->SetPointType(ptArc);
                    DrawingArc = false;
                }
                AppendPoint(MouseDownPos());
            }
            if (TqvDrawObject* item = FItem.Get())
                item->InvalidateMouseHintText();
        }
    }
    // 3.
    TqvDrawObject* item = pressed.Get();
    // Works on the object that was pressed, not on FItem, which may be the next one by now. A null
    // object fails both casts, so the uses of it below are not reached. In point-to-point mode a
    // count of 3 is, for example, two placed points and the rubber point, so labels come with the
    // second click.
    const bool isArea = dynamic_cast<TqvAreaSection*>(item) || dynamic_cast<TqvAreaSubtractSection*>(item);
    if (isArea && (pressMode != qvrmPointToPoint || item->GetPoints()->Count() == 3) && Settings()
        && Settings()->GetSettingAsBoolean(QStringLiteral("AutoLabelAreas"), false)) {
        auto* section = static_cast<TqvSection*>(item);
        DisableFocusingOnSetSelected = true;
        try {
            section->SetLabelsVisible(true);
        } catch (...) {
            DisableFocusingOnSetSelected = false;
            throw;
        }
        DisableFocusingOnSetSelected = false;
        // The flag must be cleared before this call, which sets and clears it again for itself.
        // Turning labels on is not meant to leave them selected while points are still being
        // placed.
        selectDescendants(section, false);
    }
    // 4.
    if (TqvPoint* f = fixed.Get())
        f->DoOnNew();
}

// Ends a box, a freehand stroke or a dragged line. For a drag, the rubber point under the pointer
// is counted as placed and a new one is appended: press, move 20 pixels and release gives two
// points, while 15 or less stays one click. CheckMaxPoints stands late in that condition because
// it can finish the object, which a short move must not do.
void TmaRecord::OnMouseUp()
{
    // Another button was released while the left one is still held, so the drag goes on.
    if (LeftMouseIsDown())
        return;
    StopFreehandTimer();
    // 1.
    if (FRecordMode != qvrmPointToPoint) {
        // More than 2 means both corners are given. The count goes back to 1 before
        // CheckMaxPoints, which may already move on to the next object, whose box begins with its
        // first corner.
        if (WaitingForPoint > 2) {
            WaitingForPoint = 1;
            CheckMaxPoints();
        }
        return;
    }
    // 2.
    if (FreehandDrawing) {
        // The tool goes on here: the stroke is closed and a new object is opened for the next one.
        if (Options().DoneOnFreehandUp)
            CreateNewItem();
        FreehandDrawing = false;
        return;
    }
    // 3.
    if (FItem && PixelMovedDist() > cDragPointPixels && !GetState().Contains(masAlreadyAddedPointOnMove)
        && !CheckMaxPoints() && CurrentMouseAction() == this)
        AppendPoint(MouseMovePos());
}

// Takes the last two points off the list before Done, so that RecordingDone sees only the points
// that stay: of five, three remain. The count is tested before each removal, as a short list may
// hold one or none.
void TmaRecord::DoubleClick(bool& Handled)
{
    if (TqvPointList* points = ItemPoints()) {
        if (points->Count() > 0)
            points->Last()->Delete();
        if (points->Count() > 0)
            points->Last()->Delete();
    }
    Done();
    Handled = true;
}

// ---- Objects, maximum and continuous takeoff -----------------------------------------------------

bool TmaRecord::CheckMaxPoints()
{
    // The maximum does not cut a freehand stroke short; the stroke runs until the button is
    // released.
    if (FreehandDrawing)
        return false;
    TqvPointList* points = ItemPoints();
    if (!points)
        return false;
    const TRecordOptions options = Options();
    int max = options.MaxPoints;
    // The middle point of an arc does not use up a place. With MaxPoints 2, the click on the
    // middle makes the count 2 against a limit of 3 and recording goes on; the click on the end
    // meets the limit of 2. INT_MAX is left alone because adding to it would overflow.
    if (DrawingArc && max != INT_MAX)
        ++max;
    if (points->PointCount() >= max) {
        TqvGuardedRef<TqvDrawObject> reached(FItem.Get());
        if (options.MaxPointsAction == mpDone)
            Done();
        else
            CreateNewItem();
        // Sent to the object that reached its maximum, which is no longer FItem here, and only if
        // finishing has not deleted it.
        if (TqvDrawObject* r = reached.Get())
            r->MaxPointsRecorded();
        return true;
    }
    // A box is complete with its second corner, so it is followed by a new object even when the
    // maximum was not reached.
    if (FRecordMode == qvrmBox) {
        CreateNewItem();
        return true;
    }
    return false;
}

// Finishes the current object and goes on with a new one of the same kind. If none can be made,
// recording stays with the current object. The new object is in FItem before the old one hears
// RecordingDone, since that call may free the old one.
void TmaRecord::CreateNewItem()
{
    TqvDrawObject* old = FItem.Get();
    if (!old)
        return;
    // 1.
    FPrevItem = old;
    // 2.
    TqvPage* page = ToolPage();
    TqvDrawObject* next = nullptr;
    auto* section = AsSection(old);
    auto* sub = dynamic_cast<TqvSubtractSection*>(old);
    // The new object goes where the old one belongs: a section into the same takeoff item, a
    // cut-out into the same section, anything else under the same parent with the same class.
    if (TqvTakeoffItem* item = section ? TqvTakeoffItem::From(old->Parent()) : nullptr)
        next = item->NewSection(page, QString(), false);
    else if (TqvSection* cut = sub ? sub->CutSection() : nullptr)
        // Cut-outs keep no page link of their own.
        next = cut->NewSubtractSection();
    else
        next = TqvDrawObject::NewOnPage(old->ClassType(), old->Parent(), page, QString(), QString());
    if (!next)
        return;
    FItem = next;
    // 3.
    next->SetSelected(true);
    next->SetVisible(true);
    SetItemBoxMode();
    // The axis found by snapping belonged to the points of the finished object.
    ClearAxisSnap();
    // 4.
    if (TqvDrawObject* previous = FPrevItem.Get()) {
        previous->SetSelected(false);
        bool freed = false;
        previous->RecordingDone(freed);
        if (freed)
            FPrevItem.Clear();
    }
    // 5.
    if (TqvDrawObject* item = FItem.Get())
        item->RecordingStarted(FRecordMode);
    RepaintView();
}

void TmaRecord::NewSection()
{
    TqvToolDispatch dispatch;
    TqvPointList* points = ItemPoints();
    // With the pointer in the view the last point is the rubber point, which would otherwise stay
    // in the finished object as if it had been placed.
    if (points && points->Count() > 0 && FInfo.FMouseIn)
        points->Last()->Delete();
    CreateNewItem();
}

// Switches between box and point-to-point, if the object allows the new mode. A box with only its
// first corner down is discarded, an object left without points takes the new mode itself, and one
// that has points when a box is chosen is finished and followed by a new one.
void TmaRecord::ToggleRecordMode()
{
    TqvToolDispatch dispatch;
    const TqvRecordMode mode = FRecordMode == qvrmBox ? qvrmPointToPoint : qvrmBox;
    if (mode == FRecordMode || !Options().RecordModesAllowed.Contains(mode))
        return;
    TqvPointList* points = ItemPoints();
    // 1.
    if (FRecordMode != qvrmPointToPoint && WaitingForPoint == 2 && points)
        while (points->Count() > 0)
            points->Last()->Delete();
    // A fresh recording holds only the point that follows the pointer: it goes,
    // so that the same section takes the box instead of a new one beside it.
    if (FRecordMode == qvrmPointToPoint && FInfo.FMouseIn && points && points->Count() == 1)
        points->Last()->Delete();
    // 2.
    FRecordMode = mode;
    if (mode == qvrmPointToPoint) {
        if (TqvDrawObject* item = FItem.Get())
            item->RecordingModeChanged(mode);
    } else {
        if (points && points->Count() == 0)
            FItem->RecordingModeChanged(mode);
        else if (points)
            CreateNewItem();
        // The new box waits for its first corner, and its corners are laid together at the pointer
        // until then. DoCancel recognises a box that was not begun by just this: a count of 1 and
        // all points on one spot.
        WaitingForPoint = 1;
        const int size = mode == qvrm8PointBox ? 8 : 3;
        if (TqvPointList* now = ItemPoints())
            while (now->Count() < size)
                AppendPoint(MouseMovePos());
    }
    // 3.
    if (TqvSettings* s = Settings())
        s->SetSetting(RecordModeSetting(), Value(int(mode)));
    SetRecordMode(mode);
}

// ---- Stepping back ------------------------------------------------------------------------------------

void TmaRecord::StepBackwards()
{
    TqvToolDispatch dispatch;
    TqvPointList* points = ItemPoints();
    if (!points)
        return;
    const bool in = FInfo.FMouseIn;
    if (points->PointCount() > 1) {
        TqvPoint* last = points->LastPoint();
        TqvPoint* victim = in ? last->PrevPoint(false) : last;
        if (victim)
            victim->Delete();
        ClearAxisSnap();
        RepaintView();
        if (TqvDrawObject* item = FItem.Get())
            item->InvalidateMouseHintText();
        if (in) {
            // The rubber point settles at the pointer without snapping.
            TFloatPoint at;
            if (PointerInView(at)) {
                const bool allow = FAllowSnapping;
                FAllowSnapping = false;
                bool handled = false;
                MouseMove(at, handled);
                FAllowSnapping = allow;
            }
        }
        return;
    }
    auto* segment = dynamic_cast<TqvSegmentSection*>(FItem.Get());
    TqvTakeoffItem* item = segment ? segment->ParentTakeoffItem() : nullptr;
    if (!item)
        return;
    // The item's last segment on the page that this tool is not recording.
    TqvPage* page = ::ActivePage();
    std::unique_ptr<TqvSimpleObjectList> sections(item->GetSectionsOnPage(page));
    TqvDrawObject* previous = nullptr;
    // Searches from the end, so the latest segment is found first. The one being recorded is
    // passed over, as it is about to be deleted.
    for (int i = sections->Count() - 1; i >= 0 && !previous; --i)
        if (auto* s = AsDrawObject(sections->GetItem(i)); s && !IsModifyingObject(s))
            previous = s;
    if (!previous)
        return;
    // The tool moves to the previous segment before the current one is deleted, so that FItem does
    // not refer to an object that is going away.
    FItem = previous;
    segment->Delete();
    previous->SetSelected(true);
    TqvPointList* now = previous->GetPoints();
    WaitingForPoint = now->PointCount() + 1;
    // The earlier segment's end is taken back to be drawn again: it becomes the rubber point when
    // the pointer is in the view, and is deleted otherwise, as OnMouseEnter will add one.
    if (TqvPoint* last = now->Last()) {
        if (in)
            last->SetPoint(MouseMovePos());
        else
            last->Delete();
    }
    ClearAxisSnap();
    RepaintView();
    previous->InvalidateMouseHintText();
}

// ---- Ending --------------------------------------------------------------------------------------------

void TmaRecord::Done()
{
    // Ending can lead back here through the calls below; a second pass would notify the objects
    // and post twice.
    if (IsEnding())
        return;
    TqvDrawObject* object = FItem.Get();
    TqvGuardedRef<TqvDrawObject> item(object);
    // 1.
    if (object) {
        selectDescendants(object, true);
        object->SetSelected(object->GetSelected());
    }
    // 2.
    TqvGuardedRef<TqvTakeoffItem> takeoff(item ? takeoffItemOf(item.Get()) : nullptr);
    // A finished cut-out changes how the section it cuts is drawn: the plan
    // is drawn anew once the recording has ended.
    TImageForm* cutView = nullptr;
    if (dynamic_cast<TqvSubtractSection*>(object))
        if (IqvToolView* view = GetImage())
            cutView = view->Form();
    const QPointer<TImageForm> redraw(cutView);
    TMouseAction::Done();
    // 3.
    if (TqvDrawObject* o = item.Get()) {
        bool freed = false;
        o->RecordingDone(freed);
    }
    if (TqvTakeoffItem* t = takeoff.Get())
        t->RecordingDone();
    // 4.
    PostChanges();
    AddToActionLog(QStringLiteral("Recording Done"));
    refreshForms();
    if (redraw)
        redraw->InvalidateImage();
}

// Cancelling does not undo the recording. In point-to-point mode the rubber point goes and the
// placed points stay, with RecordingDone called as after a normal end; the C key relies on this. A
// box is deleted when only its first corner was given or when it was not begun.
void TmaRecord::DoCancel()
{
    // 1.
    TqvPointList* points = ItemPoints();
    if (FRecordMode == qvrmPointToPoint && FInfo.FMouseIn && points && points->Count() > 0)
        points->Last()->Delete();
    // 2.
    TqvGuardedRef<TqvDrawObject> object(FItem.Get());
    TqvGuardedRef<TqvTakeoffItem> takeoff(takeoffItemOf(FItem.Get()));
    const TqvRecordMode mode = FRecordMode;
    const int waiting = WaitingForPoint;
    // A box not begun holds only the corners laid at the pointer, all on one
    // spot: nothing the user placed.
    bool unplaced = mode != qvrmPointToPoint && waiting == 1 && points && points->Count() > 0;
    // Three corners all at (10, 10) leave this true and the box is deleted; a single corner
    // elsewhere makes it false and the box is kept.
    for (int i = 1; unplaced && i < points->Count(); ++i)
        unplaced = points->Items(i)->Point() == points->Items(0)->Point();
    TqvPage* page = ToolPage();
    // Read before the tool ends, because the object may be deleted below and its path is then
    // still needed to drop its change groups.
    const QString objectPath = object.Get() ? object.Get()->FullGUIDPath() : QString();
    TMouseAction::DoCancel();
    // 3.
    if (TqvDrawObject* o = object.Get()) {
        if (mode != qvrmPointToPoint && (waiting == 2 || unplaced)) {
            o->Delete();
        } else {
            bool freed = false;
            o->RecordingDone(freed);
        }
    }
    // 4.
    if (TqvTakeoffItem* t = takeoff.Get()) {
        // Selects the takeoff item's last section on the page. Selecting runs other code, so the
        // takeoff item is looked up again before it is told.
        if (TqvSection* last = t->GetLastSectionOnPage(page))
            last->SetSelected(true);
        if (TqvTakeoffItem* still = takeoff.Get())
            still->RecordingDone();
    }
    // 5.
    PostChanges();
    // An object made for this recording and gone again without a point
    // leaves no step behind.
    if (!object.Get())
        DropGroupsOfVanishedObject(objectPath);
    AddToActionLog(QStringLiteral("Recording Cancel"));
    refreshForms();
}

// ---- Keys ---------------------------------------------------------------------------------------------------

bool TmaRecord::TypedLineAngle(int AKey, const TFloatPoint& APrevious, const TFloatPoint& APointer, TqvPage* APage,
                               double& AAngle)
{
    // Angles are in degrees, anticlockwise from the right. The number pad keys stand for the
    // direction in which they lie from the 5, so 9 is up and right at 45, and 5 itself takes the
    // direction to the pointer. For other keys the result is false and AAngle is left as it was.
    switch (AKey) {
    case VK_LEFT: AAngle = 180; return true;
    case VK_UP: AAngle = 90; return true;
    case VK_RIGHT: AAngle = 0; return true;
    case VK_DOWN: AAngle = 270; return true;
    case VK_NUMPAD1: AAngle = 225; return true;
    case VK_NUMPAD2: AAngle = 270; return true;
    case VK_NUMPAD3: AAngle = 315; return true;
    case VK_NUMPAD4: AAngle = 180; return true;
    case VK_NUMPAD6: AAngle = 0; return true;
    case VK_NUMPAD7: AAngle = 135; return true;
    case VK_NUMPAD8: AAngle = 90; return true;
    case VK_NUMPAD9: AAngle = 45; return true;
    case VK_NUMPAD5: {
        double sx = 1, sy = 1;
        // The page may be scaled differently along X and Y, so the angle is taken from plan
        // distances; measured on the page it would be wrong for such a page.
        PlanUnitScales(APage, sx, sy);
        // Page Y grows downwards; angles count anticlockwise.
        const double dx = (APointer.X - APrevious.X) / sx, dy = (APrevious.Y - APointer.Y) / sy;
        // With both scales 1, a pointer 10 right of and 10 below the previous point gives dx 10
        // and dy -10, so -45, which becomes 315. A pointer exactly on the point gives 0.
        double a = std::atan2(dy, dx) * 180 / M_PI;
        if (a < 0)
            a += 360;
        AAngle = a;
        return true;
    }
    default: return false;
    }
}

// Draws a line from the last placed point by typed length in the direction of the key. Without a
// placed point nothing happens.
void TmaRecord::TypedLine(int AKey)
{
    TqvPoint* start = LastFixedPoint();
    if (!start)
        return;
    const TFloatPoint from = start->Point();
    double angle = 0;
    if (!TypedLineAngle(AKey, from, MouseMovePos(), ToolPage(), angle))
        return;
    const TMouseActionOutcomeRef outcome = Outcome();
    TFloatPoint end;
    bool offsetOnly = false;
    if (!TAddLineForm::ExecuteTypedLine(ToolPage(), angle, from, end, offsetOnly))
        return;
    if (outcome->Ended || !FItem)
        return;
    // The pointer usually leaves the view for the dialog, which takes the
    // rubber point away; when it stayed, the rubber point steps aside while
    // the typed point is placed and returns at the pointer.
    const bool rubber = RubberPointShown();
    if (rubber)
        ItemPoints()->Last()->Delete();
    TqvPointList* points = ItemPoints();
    // A full line adds its end point. An offset alone moves the single placed point there, or
    // starts a new object there when more are placed. The count of 1 is right only because the
    // rubber point was removed just before.
    if (!offsetOnly) {
        AppendPoint(end);
    } else if (points->Count() == 1) {
        TqvPoint* p = points->Last();
        p->SetOrigin(p->Point());
        p->AdjustMovePosition(end);
    } else {
        CreateNewItem();
        AppendPoint(end);
    }
    if (rubber && FItem)
        AppendPoint(MouseMovePos());
}

// The recording keys work only while a plan view is the active form and nobody has handled the
// key, so typing in another form does not change the drawing. Keys not used here go on to the base
// class.
void TmaRecord::KeyDown(int& Key, TShiftState Shift, bool& Handled)
{
    TqvToolDispatch dispatch;
    const TMouseActionOutcomeRef outcome = Outcome();
    const bool inPlanView = qobject_cast<TImageForm*>(TqvFormList::ActiveForm()) != nullptr;
    TqvPointList* points = ItemPoints();
    if (inPlanView && points && !Handled) {
        const TShiftState mods = Shift & (ssShift | ssAlt | ssCtrl);
        const bool numpadLine = Key >= VK_NUMPAD1 && Key <= VK_NUMPAD9;
        const bool arrow = Key == VK_LEFT || Key == VK_UP || Key == VK_RIGHT || Key == VK_DOWN;
        if (Key == 'A') {
            if (FRecordMode != qvrmBox && Options().AllowArcs) {
                DrawingArc = !DrawingArc;
                Handled = true;
            }
        } else if (Key == 'O') {
            if (TqvPoint* last = points->Last()) {
                Handled = true;
                if (TqvPoint* before = last->PrevPoint(false)) {
                    // Shift and Alt together turn by 10 degrees, Alt without Shift by 45, anything
                    // else by 90. The point turned is the one before the last, and its rotation is
                    // kept for the points that follow.
                    const double amount = mods == (ssShift | ssAlt) ? 10 : (mods & ssAlt) ? 45 : 90;
                    before->RotateSymbol(amount);
                    FPointRotate = before->SymbolRotate();
                    RepaintView();
                }
            }
        } else if (Key == 'C') {
            TqvDrawObject* item = FItem.Get();
            const bool closable = dynamic_cast<TqvLinearSection*>(item) || dynamic_cast<TqvAreaSection*>(item)
                || dynamic_cast<TqvAreaSubtractSection*>(item);
            if (mods == 0 && FRecordMode == qvrmPointToPoint && closable) {
                Handled = true;
                // Only a linear section needs to be marked closed; the two area kinds just end.
                // Cancel is used because it drops the rubber point and keeps the placed ones.
                if (auto* linear = dynamic_cast<TqvLinearSection*>(item))
                    linear->SetClosed(true);
                Cancel();
            }
        } else if (Key == VK_BACK) {
            // In box mode the key is left unhandled and goes to the base class.
            if (FRecordMode != qvrmBox) {
                StepBackwards();
                Handled = true;
            }
        } else if ((arrow || numpadLine) && points->Count() > 1 && !TAddLineForm::IsShowing()) {
            Handled = true;
            TypedLine(Key);
            if (!outcome->Ended) {
                if (TqvDrawObject* item = FItem.Get())
                    item->InvalidateMouseHintText();
                CheckMaxPoints();
            }
        }
    }
    // A key that ended the recording must not be passed on to a tool that is no longer running.
    if (!outcome->Ended)
        TMouseAction::KeyDown(Key, Shift, Handled);
}

// ---- Overlay, hints and icon -----------------------------------------------------------------------

void TmaRecord::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView)
{
    TqvDrawObject* item = FItem.Get();
    if (FInfo.FMouseIn && item && ABuffer && !ABuffer->isNull() && AConvert) {
        TqvPointList* points = item->GetPoints();
        // More than one point is required because the line runs from the last point to the one
        // before it, which would not exist otherwise. In box mode the box itself shows the shape.
        if (Options().DrawPotentialLastPointLine && points->Count() > 1 && FRecordMode != qvrmBox) {
            const TFloatPoint a = points->Last()->Point(), b = points->Last()->Prev(false)->Point();
            QPainter painter(ABuffer);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(cLastLineColor, 5));
            painter.drawLine(AConvert(QPointF(a.X, a.Y)), AConvert(QPointF(b.X, b.Y)));
        }
        const QPointF screen = AConvert(QPointF(MouseMovePos().X, MouseMovePos().Y));
        item->RecordingDrawOnBuffer(*ABuffer, screen.toPoint(), MouseMovePos());
    }
    TMouseAction::DrawOnBuffer(ABuffer, AConvert, AView);
}

// The order matters: a box hint comes before the rest, and freehand before arc, as the arc flag
// can be set during a stroke. Without an object there are no options to take a hint from.
QString TmaRecord::ToolHint()
{
    if (FRecordMode == qvrmBox)
        return recordText("Box");
    if (!FItem)
        return QString();
    if (FreehandDrawing)
        return Options().ToolHintFreehand;
    if (DrawingArc)
        return recordText("Click Middle Point of Arc");
    return Options().ToolHint;
}

QString TmaRecord::ToolHintDimen()
{
    TqvDrawObject* item = FItem.Get();
    return item ? item->MouseHintText() : QString();
}

void TmaRecord::DrawIcon(int X, int Y)
{
    IqvToolView* view = GetImage();
    QImage* buffer = view ? view->Buffer() : nullptr;
    if (!buffer || buffer->isNull())
        return;
    if (DrawingArc) {
        const QImage icon = ToolBarImage(cArcIconIndex);
        if (!icon.isNull()) {
            QPainter painter(buffer);
            painter.drawImage(X, Y, icon);
        }
        // Returns even when the image is missing, so that the object's icon is not shown in place
        // of the arc icon.
        return;
    }
    TqvDrawObject* item = FItem.Get();
    TqvTreeObject* owner = takeoffItemOf(item);
    // Sections show the icon of their takeoff item, other objects their own.
    if (!owner)
        owner = item;
    TqvGraphic* icon = owner ? owner->Icon() : nullptr;
    if (!icon || icon->Empty())
        return;
    QPainter painter(buffer);
    icon->Draw(painter, QRectF(X, Y, icon->Width(), icon->Height()));
}

// Tells whether an object is part of what is being recorded: the object itself, its section
// labels, its points and, for a cut-out, the section it cuts. StepBackwards uses it to pass over
// the current segment.
bool TmaRecord::IsModifyingObject(TqvObject* AObject)
{
    TqvDrawObject* item = FItem.Get();
    if (!item || !AObject)
        return false;
    if (AObject == item)
        return true;
    if (auto* note = dynamic_cast<TqvNote*>(AObject); note && note->Parent() == item && IsSectionLabel(note))
        return true;
    if (auto* point = dynamic_cast<TqvPoint*>(AObject); point && point->DrawObject() == item)
        return true;
    if (auto* sub = dynamic_cast<TqvSubtractSection*>(item))
        if (auto* section = dynamic_cast<TqvSection*>(AObject))
            return section->SubtractSections()->Contains(sub);
    return false;
}

// ---- Installation -----------------------------------------------------------------------------------

void InstallRecordTool()
{
    SetFreehandHandler([](TMouseAction* AAction) {
        // The handler is called with whatever tool is given, so other tools are passed over, and a
        // recording that is already ending must not begin a stroke.
        if (auto* record = dynamic_cast<TmaRecord*>(AAction); record && !record->GetState().Contains(masEnding))
            record->StartFreehand();
    });
}

// Null when no tool is running or when the running one is of another kind.
TmaRecord* RunningRecordTool() { return dynamic_cast<TmaRecord*>(CurrentMouseAction()); }
