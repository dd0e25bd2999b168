/*
 * Keeps the program-wide state of the pointer tools and decides when an ended tool is destroyed.
 * RetireMouseAction marks a tool as ended and queues it; the queue is emptied when the outermost
 * TqvToolDispatch closes, or by a zero-delay timer if the tool ended outside any dispatch. Both
 * moments also bring the tool status text up to date. The timers are made on first use, and their
 * procedures act on whichever tool is current when they fire.
 */
#include "workspace/tools/qvMouseActionStack.h"

#include "model/qvSettings.h"
#include "pages/qvCADSnap.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMaNone.h"
#include "workspace/tools/qvSnapping.h"
#include "workspace/tools/qvToolView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {
TMouseAction* gMouseAction = nullptr;
// Tools that have left the stack and wait to be freed.
std::vector<std::unique_ptr<TMouseAction>> gRetired;
int gDispatchDepth = 0;
// True while a zero-delay free is pending, so several tools ended by direct calls share one timer
// event.
bool gFreeQueued = false;

IqvToolView* gImageForm = nullptr;
TqvGuardedRef<TqvObject> gHitObject;
TqvEdgeHit gEdgeHit;

struct TPanTool
{
    // typeid(void) matches no tool class, so comparing a tool with an unregistered button fails.
    std::type_index Class = typeid(void);
    TqvPanStarter Start;
};
TPanTool gPans[2];
TqvScaleToolStarter gScaleStarter;
std::function<void(TMouseAction*)> gFreehandHandler;
std::function<void(const QString&)> gToolStatusHandler;
// The hint last given to the handler.
QString gToolStatus;

// The application owns the timers; QPointer turns null when it deletes them, so a late stop does
// nothing.
QPointer<QTimer> gHintDelayTimer, gFadeInTimer, gFreehandTimer;
QElapsedTimer gHintClock;

// A timer of the application, made on first use.
QTimer* timer(QPointer<QTimer>& ATimer, int AInterval, bool ASingleShot, void (*AProc)())
{
    // AProc is connected only at creation, so each pointer must keep the same procedure. Interval
    // and mode are set again on every call, which lets a changed delay take effect.
    if (!ATimer && QCoreApplication::instance()) {
        ATimer = new QTimer(QCoreApplication::instance());
        QObject::connect(ATimer, &QTimer::timeout, ATimer, AProc);
    }
    if (ATimer) {
        ATimer->setInterval(AInterval);
        ATimer->setSingleShot(ASingleShot);
    }
    return ATimer;
}

bool running(const QPointer<QTimer>& ATimer) { return ATimer && ATimer->isActive(); }
void stop(const QPointer<QTimer>& ATimer)
{
    if (ATimer)
        ATimer->stop();
}
}

TMouseAction* CurrentMouseAction() { return gMouseAction; }
void SetCurrentMouseAction(TMouseAction* AAction) { gMouseAction = AAction; }

TMouseAction* MouseAction()
{
    if (!gMouseAction)
        TMouseAction::Start<TmaNone>();
    return gMouseAction;
}

void RetireMouseAction(TMouseAction* AAction)
{
    // The Ended check keeps a tool from entering gRetired twice and being deleted twice.
    if (!AAction || AAction->FOutcome->Ended)
        return;
    // The tool beneath is not made current here; a caller that needs it must read it from the
    // retiring tool.
    if (gMouseAction == AAction)
        gMouseAction = nullptr;
    // The tool's own end: what its destruction would do, now.
    AAction->FCADSnap.reset();
    AAction->StateRef().Include(masEnding);
    AAction->FOutcome->Ended = true;
    AAction->FFloatingHint.reset();
    if (TqvFormList* forms = FormList())
        forms->MouseActionEnded(AAction);
    // Ownership passes to gRetired, so no other smart pointer may still hold the tool.
    gRetired.emplace_back(AAction);
    if (gDispatchDepth == 0 && !gFreeQueued && QCoreApplication::instance()) {
        // Ended from outside any dispatch (a direct call): the caller may
        // still be inside the tool, so it is freed from the event loop.
        gFreeQueued = true;
        // If this fires while a dispatch is open, as in a nested event loop, nothing is freed and
        // the outermost dispatch does it later.
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            gFreeQueued = false;
            FreeRetiredMouseActions();
            UpdateToolStatus();
        });
    }
}

TqvToolDispatch::TqvToolDispatch() { ++gDispatchDepth; }
TqvToolDispatch::~TqvToolDispatch()
{
    // A dispatch opened inside another takes the depth from 1 to 2 and back to 1, freeing nothing;
    // only the outer one reaches 0.
    if (--gDispatchDepth == 0) {
        FreeRetiredMouseActions();
        UpdateToolStatus();
    }
}

void SetToolStatusHandler(std::function<void(const QString&)> AHandler)
{
    gToolStatusHandler = std::move(AHandler);
    // Forgetting the last text lets a new handler receive the current hint, unless empty, at the
    // next update.
    gToolStatus.clear();
}

void UpdateToolStatus()
{
    if (!gToolStatusHandler)
        return;
    TMouseAction* current = gMouseAction;
    const QString hint = current && !current->Outcome()->Ended ? current->ToolHint() : QString();
    // Only a change is written: other status texts (a job loading) stay
    // until the tool's hint changes.
    if (hint == gToolStatus)
        return;
    // Stored before the call, so an update triggered by the handler itself finds no change and
    // returns.
    gToolStatus = hint;
    gToolStatusHandler(hint);
}

void FreeRetiredMouseActions()
{
    if (gDispatchDepth > 0)
        return;
    // Freeing may retire nothing further; take the list first all the same.
    auto retired = std::move(gRetired);
    gRetired.clear();
    retired.clear();
}

void ResetMouseActions()
{
    {
        TqvToolDispatch dispatch;
        while (TMouseAction* a = gMouseAction) {
            // Stepping down before retiring keeps RetireMouseAction from setting the current tool
            // to nil, which would end the loop after the first tool.
            gMouseAction = a->PrevMouseAction();
            RetireMouseAction(a);
        }
        ClearAxisSnap();
        gHitObject.Clear();
        gEdgeHit = TqvEdgeHit();
        gImageForm = nullptr;
    }
    StopHintDelayTimer();
    stop(gFadeInTimer);
    StopFreehandTimer();
    StopAxisTimer();
    FreeRetiredMouseActions();
}

IqvToolView* PointerImageForm() { return gImageForm; }
void SetPointerImageForm(IqvToolView* AView) { gImageForm = AView; }

IqvToolView* ToolMappingView() { return gImageForm ? gImageForm : ActiveImageFormIfAny(); }

double ToolZoomScale()
{
    IqvToolView* v = ToolMappingView();
    const double z = v ? v->ZoomScale() : 1;
    // A zero or negative zoom becomes 1, so callers can divide by the result.
    return z > 0 ? z : 1;
}

TqvObject* HitObjectRef() { return gHitObject.Get(); }
void SetHitObjectRef(TqvObject* AObject) { gHitObject = AObject; }
TqvEdgeHit& EdgeHitTestRef() { return gEdgeHit; }

void RegisterPanTool(TqvPanButton AButton, std::type_index AClass, TqvPanStarter AStart)
{
    gPans[AButton] = {AClass, std::move(AStart)};
}
std::type_index PanToolClass(TqvPanButton AButton) { return gPans[AButton].Class; }
const TqvPanStarter& PanToolStarter(TqvPanButton AButton) { return gPans[AButton].Start; }

void SetScaleToolStarter(TqvScaleToolStarter AStart) { gScaleStarter = std::move(AStart); }
TMouseAction* StartScaleTool() { return gScaleStarter ? gScaleStarter() : nullptr; }

// ---- Timers ----------------------------------------------------------------------------

void StartHintDelayTimer()
{
    // Without settings, the delay of a default THoverHint applies; a negative one becomes 0.
    const int delay = Settings() ? Settings()->HoverHint().Delay : THoverHint().Delay;
    if (QTimer* t = timer(gHintDelayTimer, qMax(0, delay), true, &CreateHintDelayProc))
        t->start();
}

void StopHintDelayTimer() { stop(gHintDelayTimer); }
bool HintDelayTimerSet() { return running(gHintDelayTimer); }

void CreateHintDelayProc()
{
    TqvToolDispatch dispatch;
    TMouseAction* a = MouseAction();
    a->CreateFloatingHint();
    StopHintDelayTimer();
    gHintClock.start();
    if (QTimer* t = timer(gFadeInTimer, 1, false, &FadeInHintProc))
        t->start();
}

void FadeInHintProc()
{
    // Reads the current tool without starting one. The tick only requests a repaint and leaves
    // MasterAlpha alone; it stops the timer once there is no hint or alpha reaches 255.
    TMouseAction* a = CurrentMouseAction();
    if (a && a->FloatingHint() && a->FloatingHint()->MasterAlpha < 255) {
        if (IqvToolView* v = PointerImageForm())
            v->Repaint();
    } else {
        stop(gFadeInTimer);
    }
}

bool FadeInHintTimerSet() { return running(gFadeInTimer); }
qint64 HintAgeMs() { return gHintClock.isValid() ? gHintClock.elapsed() : 0; }

void StartFreehandTimer()
{
    if (QTimer* t = timer(gFreehandTimer, 500, false, &FreehandTimerProc))
        t->start();
}

void StopFreehandTimer() { stop(gFreehandTimer); }
bool FreehandTimerSet() { return running(gFreehandTimer); }

void FreehandTimerProc()
{
    TqvToolDispatch dispatch;
    // Stopped before the handler runs, so the handler can start the timer again; stopping
    // afterwards would undo that.
    StopFreehandTimer();
    if (gFreehandHandler && CurrentMouseAction())
        gFreehandHandler(CurrentMouseAction());
    if (IqvToolView* v = PointerImageForm())
        v->Repaint();
}

void SetFreehandHandler(std::function<void(TMouseAction*)> AHandler) { gFreehandHandler = std::move(AHandler); }
