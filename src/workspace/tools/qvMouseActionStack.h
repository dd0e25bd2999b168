#pragma once
// The unit-wide state of the pointer tools: the current tool, deferred
// freeing of ended tools, the plan view under the pointer, the hovered
// object, the edge of the last press, the hover-hint and freehand timers,
// and the factories of tools that other units provide (pans, scale).
#include "pages/qvDrawList.h"
#include "workspace/tools/qvMouseAction.h"

#include <functional>
#include <typeindex>

// The top of the stack as it is: nil between the end of one tool and the
// next call of MouseAction.
TMouseAction* CurrentMouseAction();
void SetCurrentMouseAction(TMouseAction* AAction);

// Takes an ending tool out of the stack's care: it tells the broadcaster
// and is freed once no dispatch of the tools runs any more.
void RetireMouseAction(TMouseAction* AAction);
// Held around every entry into the tools (view events, timers, service
// calls); the outermost one frees the retired tools when it ends.
class TqvToolDispatch
{
public:
    TqvToolDispatch();
    ~TqvToolDispatch();
    TqvToolDispatch(const TqvToolDispatch&) = delete;
    TqvToolDispatch& operator=(const TqvToolDispatch&) = delete;
};
// Frees the retired tools now when no dispatch runs.
void FreeRetiredMouseActions();
// Where the current tool's hint goes (the work area's tool status): called
// when the outermost dispatch ends and the hint differs from the last one
// given. Nil: nowhere.
void SetToolStatusHandler(std::function<void(const QString& AText)> AHandler);
// Gives the current tool's hint (empty without a tool) to the handler when
// it changed.
void UpdateToolStatus();
// Ends and frees the whole stack (unit shut-down, tests).
void ResetMouseActions();

// The plan view the pointer is in; nil when none.
IqvToolView* PointerImageForm();
void SetPointerImageForm(IqvToolView* AView);
// The view the tools map through: the one under the pointer, else the
// active one (never creates a view); nil when none.
IqvToolView* ToolMappingView();
// Zoom scale of that view; 1 without one.
double ToolZoomScale();

// The hovered object (guarded: nil once it dies) and the edge of the last
// press.
TqvObject* HitObjectRef();
void SetHitObjectRef(TqvObject* AObject);
struct TqvEdgeHit
{
    bool Hit = false;
    TqvGuardedRef<TqvDrawObject> DrawObject;
    TFloatPoint EdgePoint;
    int PointIndex = 0;
};
TqvEdgeHit& EdgeHitTestRef();

// Tools provided by other units: the right- and middle-button pans and the
// scale tool. A pan factory starts its tool at the position and registers
// the tool's exact class; the scale starter returns the started tool or nil.
enum TqvPanButton { pbRight, pbMiddle };
using TqvPanStarter = std::function<void(const TFloatPoint& APosition)>;
void RegisterPanTool(TqvPanButton AButton, std::type_index AClass, TqvPanStarter AStart);
// The class registered for the button (typeid(void) when none) and its starter.
std::type_index PanToolClass(TqvPanButton AButton);
const TqvPanStarter& PanToolStarter(TqvPanButton AButton);
using TqvScaleToolStarter = std::function<TMouseAction*()>;
void SetScaleToolStarter(TqvScaleToolStarter AStart);
TMouseAction* StartScaleTool();

// ---- Timers -------------------------------------------------------------------------
// The hover-hint delay ("HOVERHINTDELAY" ms, one shot): the current tool
// builds its floating hint, which then fades in under a 1 ms timer.
void StartHintDelayTimer();
void StopHintDelayTimer();
bool HintDelayTimerSet();
void CreateHintDelayProc();
void FadeInHintProc();
bool FadeInHintTimerSet();
// Milliseconds since the floating hint was created.
qint64 HintAgeMs();
// The recording tool's 500 ms freehand timer; the recording tool installs
// what happens when it fires on it.
void StartFreehandTimer();
void StopFreehandTimer();
bool FreehandTimerSet();
void FreehandTimerProc();
void SetFreehandHandler(std::function<void(TMouseAction*)> AHandler);
