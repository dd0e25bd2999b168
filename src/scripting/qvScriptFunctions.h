#pragma once
// The program's global script functions: one registration table, in the
// order the engine receives them, with each function's arity, optional
// tail, result kind, by-reference positions and handler. The handlers live
// in the qvScriptFunctions*.cpp units by group; each reads its arguments
// from the call context and works on the tree of the running script.
#include "platform/scripter/qsEngine.h"

#include <QString>

class TScript;
class TqvTreeObject;
class TqvProperty;
class Value;

using TScriptFunctionHandler = void (*)(TScript& AScript, TqsCallContext& AContext);

struct TScriptFunctionEntry
{
    const char* Name;
    int ArgCount;
    int OptionalCount;
    TqsKind Result;
    uint32_t VarArgs; // bit n: argument n is by reference
    TScriptFunctionHandler Handler;
};

// The table, in registration order.
const TScriptFunctionEntry* ScriptFunctionTable(int& ACount);
// Defines every function of the table in the engine.
void InstallScriptFunctions(TqsEngine& AEngine);
// Registers the functions and the "Vectors" and "QVMisc" libraries for every
// script engine (done by the program's start-up).
void RegisterProgramScriptFunctions();

// Nested ExecuteScript runs deeper than this stop with a script error.
constexpr int cMaxExecuteScriptDepth = 64;

// ---- Shared by the handler units ----------------------------------------------
namespace ScriptFunctions {
// The object at a path from Root; nil when none.
TqvTreeObject* ObjectAt(const QString& APath);
// The tree object the script's property belongs to; nil when none.
TqvTreeObject* OwnerObject(const TScript& AScript);
// Owner-relative property addressing.
TqvProperty* PropertyAt(const TScript& AScript, const QString& AObjectPath, const QString& APropertyName);
// A tree object's GUID text; empty for nil.
QString GuidOf(const TqvTreeObject* AObject);
// A model value as a script value (pictures and streams give empty).
TqsVariant ScriptValue(const Value& AValue);
// Whether the optional argument at AIndex was passed.
inline bool Passed(const TqsCallContext& C, int AIndex) { return C.ArgCount() > AIndex; }
} // namespace ScriptFunctions

// Handlers, by group (qvScriptFunctionsMath.cpp, ...Tree.cpp, ...Job.cpp).
namespace ScriptFunctions {
#define QV_SCRIPT_HANDLER(N) void N(TScript& S, TqsCallContext& C);
// Numbers, lengths and geometry.
QV_SCRIPT_HANDLER(RGB) QV_SCRIPT_HANDLER(Max) QV_SCRIPT_HANDLER(Min) QV_SCRIPT_HANDLER(DistanceBetweenPoints)
QV_SCRIPT_HANDLER(AngleBetweenPointsUnScaled) QV_SCRIPT_HANDLER(ParallelLine) QV_SCRIPT_HANDLER(ExtendLine)
QV_SCRIPT_HANDLER(DistanceFromLine) QV_SCRIPT_HANDLER(PointOnAngle) QV_SCRIPT_HANDLER(GetIntersectPoint)
QV_SCRIPT_HANDLER(Pi) QV_SCRIPT_HANDLER(DecToEnglish) QV_SCRIPT_HANDLER(RoundUp) QV_SCRIPT_HANDLER(RoundDown)
QV_SCRIPT_HANDLER(RoundToNearest) QV_SCRIPT_HANDLER(KingFactor) QV_SCRIPT_HANDLER(CompareVersion)
QV_SCRIPT_HANDLER(GetPairedValue) QV_SCRIPT_HANDLER(CurrentUser)
// Tree, selection, properties and points.
QV_SCRIPT_HANDLER(ClearSelection) QV_SCRIPT_HANDLER(SelectItem) QV_SCRIPT_HANDLER(GetItem)
QV_SCRIPT_HANDLER(ParentItem) QV_SCRIPT_HANDLER(BringToFront) QV_SCRIPT_HANDLER(SendToBack)
QV_SCRIPT_HANDLER(EditItem) QV_SCRIPT_HANDLER(DeleteItem) QV_SCRIPT_HANDLER(GetPropertyResult)
QV_SCRIPT_HANDLER(GetPropertyFormula) QV_SCRIPT_HANDLER(SetPropertyFormula) QV_SCRIPT_HANDLER(GetResultAsString)
QV_SCRIPT_HANDLER(GetResultAsInteger) QV_SCRIPT_HANDLER(GetResultAsFloat) QV_SCRIPT_HANDLER(GetResultAsBoolean)
QV_SCRIPT_HANDLER(GetPropertyCount) QV_SCRIPT_HANDLER(GetPropertyName) QV_SCRIPT_HANDLER(GetPropertyAttribute)
QV_SCRIPT_HANDLER(GetPropertyAttributeList) QV_SCRIPT_HANDLER(SetPropertyAttribute) QV_SCRIPT_HANDLER(AddPoint)
QV_SCRIPT_HANDLER(PointX) QV_SCRIPT_HANDLER(PointY) QV_SCRIPT_HANDLER(PointCount) QV_SCRIPT_HANDLER(SetPoint)
QV_SCRIPT_HANDLER(ChildCount) QV_SCRIPT_HANDLER(ChildItem) QV_SCRIPT_HANDLER(NewItem) QV_SCRIPT_HANDLER(SelectedItem)
QV_SCRIPT_HANDLER(SelectedPage) QV_SCRIPT_HANDLER(IsType) QV_SCRIPT_HANDLER(CopyItem)
QV_SCRIPT_HANDLER(DeleteProperty) QV_SCRIPT_HANDLER(DeletePoint) QV_SCRIPT_HANDLER(MoveItemTo)
QV_SCRIPT_HANDLER(GetSelectionList) QV_SCRIPT_HANDLER(SetImagePropertyFromFile)
// Dialogs, updates, scripts, takeoff and the job.
QV_SCRIPT_HANDLER(MessageDlg) QV_SCRIPT_HANDLER(NoEffect) QV_SCRIPT_HANDLER(BeginUpdate)
QV_SCRIPT_HANDLER(EndUpdate) QV_SCRIPT_HANDLER(NewChangeGroup) QV_SCRIPT_HANDLER(PostChanges)
QV_SCRIPT_HANDLER(TrimToArea) QV_SCRIPT_HANDLER(ExecuteScript) QV_SCRIPT_HANDLER(GetOneWayLayout)
QV_SCRIPT_HANDLER(GetTwoWayLayout) QV_SCRIPT_HANDLER(DrawOneWayLayout) QV_SCRIPT_HANDLER(DrawTwoWayLayout)
QV_SCRIPT_HANDLER(HitTest) QV_SCRIPT_HANDLER(ListData) QV_SCRIPT_HANDLER(GetActionLog)
QV_SCRIPT_HANDLER(GetJobTotal) QV_SCRIPT_HANDLER(ReApplyAllOfType) QV_SCRIPT_HANDLER(NewSection)
QV_SCRIPT_HANDLER(NewSubtractSection) QV_SCRIPT_HANDLER(ShowLabel) QV_SCRIPT_HANDLER(SetRecordMode)
QV_SCRIPT_HANDLER(CurrentViewPort)
// Picks, the plan view, recording, keys, windows and dialogs
// (qvScriptFunctionsWindows.cpp, through IqvScriptWindows).
QV_SCRIPT_HANDLER(RefreshImage) QV_SCRIPT_HANDLER(BeepAcknowledged) QV_SCRIPT_HANDLER(TypeKeys)
QV_SCRIPT_HANDLER(TypeKey) QV_SCRIPT_HANDLER(KeyDown) QV_SCRIPT_HANDLER(KeyUp) QV_SCRIPT_HANDLER(FocusWindow)
QV_SCRIPT_HANDLER(FindWindow) QV_SCRIPT_HANDLER(GetPoint) QV_SCRIPT_HANDLER(GetLine) QV_SCRIPT_HANDLER(GetRect)
QV_SCRIPT_HANDLER(ResultPointX) QV_SCRIPT_HANDLER(ResultPointY) QV_SCRIPT_HANDLER(ResultPointX2)
QV_SCRIPT_HANDLER(ResultPointY2) QV_SCRIPT_HANDLER(EditScriptProperty) QV_SCRIPT_HANDLER(StartRecording)
QV_SCRIPT_HANDLER(StopRecording) QV_SCRIPT_HANDLER(ZoomToItem) QV_SCRIPT_HANDLER(SelectItemDialog)
QV_SCRIPT_HANDLER(FocusMainWindow) QV_SCRIPT_HANDLER(NewBlankPage) QV_SCRIPT_HANDLER(ShowActionLog)
#undef QV_SCRIPT_HANDLER
} // namespace ScriptFunctions
