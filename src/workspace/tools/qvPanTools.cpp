/*
 * Scrolls the plan view by dragging, either over the tool in use or as a command of its own. Each
 * tool swaps the view's cursor in OnStart, turns pointer moves into scrolling in OnMouseMove, and
 * puts the cursor back in Done or DoCancel. Pointer positions arrive in page coordinates and go
 * through PageToView before they are used. RegisterPanTools ties two of the tools to the right and
 * middle buttons.
 */
#include "workspace/tools/qvPanTools.h"

#include "base/qvWindows.h"
#include "model/qvChangeGroups.h"
#include "model/qvSettings.h"
#include "pages/qvPage.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvToolView.h"

#include <QCursor>
#include <cmath>

namespace {
constexpr int cPanCursor = 19;

QPoint ToPoint(const QPointF& P) { return {int(std::lround(P.x())), int(std::lround(P.y()))}; }
}

// ---- Cursor handling -----------------------------------------------------------------------

void TqvPanToolBase::ShowCursor(int ACursor)
{
    if (IqvToolView* v = GetImage()) {
        PrevCursor = v->ViewCursor();
        FCursorSaved = true;
        v->SetViewCursor(ACursor);
    }
    ResetCursorPos();
}

void TqvPanToolBase::RestoreCursor()
{
    // The flag lets a saved cursor be put back only once: a second call leaves the view alone,
    // whatever cursor it shows by then.
    if (!FCursorSaved)
        return;
    FCursorSaved = false;
    if (IqvToolView* v = GetImage())
        v->SetViewCursor(PrevCursor);
}

void TqvPanToolBase::ResetCursorPos() { QCursor::setPos(QCursor::pos()); }

void TqvPanToolBase::DoCancel()
{
    RestoreCursor();
    TMouseAction::DoCancel();
    ResetCursorPos();
}

void TqvPanToolBase::Done()
{
    RestoreCursor();
    TMouseAction::Done();
    ResetCursorPos();
}

// ---- Right-button pan ----------------------------------------------------------------------

void TmaRightPan::OnStart()
{
    TMouseAction::OnStart();
    FAllowOrtho = false;
    ShowCursor(cPanCursor);
}

void TmaRightPan::LineUp()
{
    IqvToolView* v = GetImage();
    if (!v)
        return;
    // The page point of the press is set against the pointer's view position, so no running
    // position is kept between moves.
    v->LineUpPoints(v->PageToView(RealMouseMovePos()), MouseStartPos());
    v->Repaint();
}

void TmaRightPan::OnMouseMove(bool& Handled)
{
    LineUp();
    Handled = true;
}

void TmaRightPan::OnMouseUp()
{
    // ButtonHeld is virtual, so the middle pan shares this test with its own button; releasing
    // another button leaves the pan running.
    if (!ButtonHeld())
        Done();
}

void TmaRightPan::Done()
{
    // The view is fetched while the tool still runs, for the repaint at the end. The steps of
    // TqvPanToolBase::Done are repeated here so that PostChanges comes after the tool has ended.
    IqvToolView* v = GetImage();
    RestoreCursor();
    TMouseAction::Done();
    // A pan over a recording ends a step: what it changed is stored now.
    PostChanges();
    ResetCursorPos();
    if (v)
        v->Repaint();
}

void TmaRightPan::DoCancel()
{
    IqvToolView* v = GetImage();
    TqvPanToolBase::DoCancel();
    if (v)
        v->Repaint();
}

bool TmaRightPan::IsModifyingObject(TqvObject* AObject)
{
    if (AObject && AObject == GetPage())
        return true;
    // The tool beneath still counts as modifying its object while the pan covers it.
    return PrevMouseAction() && PrevMouseAction()->IsModifyingObject(AObject);
}

// ---- Middle-button pan ---------------------------------------------------------------------

void TmaMiddlePan::OnStart()
{
    TMouseAction::OnStart();
    if (IqvToolView* v = GetImage())
        FOriginalDownPoint = ToPoint(v->PageToView(MouseStartPos()));
    FAllowOrtho = false;
    ShowCursor(crNone);
}

void TmaMiddlePan::OnMouseMove(bool& Handled)
{
    Handled = true;
    IqvToolView* v = GetImage();
    if (!v)
        return;
    TqvSettings* s = Settings();
    if (!s || !s->GetSpeedPanning()) {
        LineUp();
        return;
    }
    // With speed 2, a press at (100, 100) and the pointer at (110, 95), the call is ScrollBy(-20,
    // 10).
    const QPoint p = ToPoint(v->PageToView(RealMouseMovePos()));
    const int speed = s->GetPanSpeed();
    v->ScrollBy(speed * (FOriginalDownPoint.x() - p.x()), speed * (FOriginalDownPoint.y() - p.y()));
    // The pointer goes back to the press point, so that the button acts
    // like a joystick. Moving the pointer works on X11 only (Wayland refuses
    // it); there the pointer stays where it is.
    v->SetPointerPos(FOriginalDownPoint);
    v->Repaint();
}

// ---- Pan command ---------------------------------------------------------------------------

void TmaPan::OnStart()
{
    TMouseAction::OnStart();
    ShowCursor(cPanCursor);
}

void TmaPan::OnMouseDown(bool&)
{
    if (IqvToolView* v = GetImage())
        PanPos = ToPoint(v->PageToView(MouseDownPos()));
}

void TmaPan::OnMouseMove(bool& Handled)
{
    if (!LeftMouseIsDown())
        return;
    IqvToolView* v = GetImage();
    if (!v)
        return;
    const QPoint p = ToPoint(v->PageToView(RealMouseMovePos()));
    // Each move scrolls by the step since the last: from (50, 50) to (53, 48) gives ScrollBy(-3,
    // 2). PanPos must then follow, or earlier steps would be counted again.
    v->ScrollBy(PanPos.x() - p.x(), PanPos.y() - p.y());
    PanPos = p;
    v->Repaint();
    Handled = true;
}

bool TmaPan::IsModifyingObject(TqvObject* AObject) { return AObject && AObject == GetPage(); }

void RegisterPanTools()
{
    RegisterPanTool(pbRight, typeid(TmaRightPan), [](const TFloatPoint& P) { TMouseAction::Start<TmaRightPan>(P); });
    RegisterPanTool(pbMiddle, typeid(TmaMiddlePan), [](const TFloatPoint& P) { TMouseAction::Start<TmaMiddlePan>(P); });
}
