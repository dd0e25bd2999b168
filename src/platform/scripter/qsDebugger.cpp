/*
 * Runs an engine's script under control of a host: start modes, stops, breakpoints, watches and
 * evaluation in the stopped frame. A start compiles first, then calls the engine's Execute, which
 * calls back RunBegins and RunEnds; in between, a stop at a line ends in Stop, which blocks in the
 * host's Wait until a command changes FState. Commands therefore arrive from inside that Wait and
 * just set FMode and FState. Handlers and Wait may free the debugger or the engine, so code that
 * continues after them first checks a flag on its own stack, reached through FStopFreed, and then
 * FEngine.
 */
#include "platform/scripter/qsDebugger.h"

#include "platform/scripter/qsAst.h"
#include "platform/scripter/qsCompiler.h"
#include "platform/scripter/qsVM.h"

#include <algorithm>

namespace {

// An expression the evaluator does not accept: reported like a compile
// error of the expression.
struct EvalRefused
{
    // Shown as the Error text of a result whose status is esCompileError.
    QString Message;
};

// Being noreturn, it also ends the branches of evalNode that have no return of their own.
[[noreturn]] void refuse(const QString& AMessage) { throw EvalRefused{AMessage}; }

// Unwinds the machine from inside a stop. Execute turns the error into Null, because by then the
// engine is either freed or has FHalted set.
[[noreturn]] void halted() { throw EqsError(QStringLiteral("Script aborted"), QStringLiteral("EAbort")); }

// Follows one reference, so a variable held by reference shows the value it refers to. The result
// points into v or its target and must not outlive them.
const TqsVariant& shownValue(const TqsVariant& v) { return v.Type == vtRef ? *v.R : v; }

// esOk has no text here; DisplayText prints the value for it instead.
QString statusText(TqsEvalStatus AStatus)
{
    switch (AStatus) {
    case esNotEvaluated: return QStringLiteral("not evaluated");
    case esCompileError: return QStringLiteral("compile error on expression");
    case esRuntimeError: return QStringLiteral("runtime error on expression");
    case esNotAccessible: return QStringLiteral("process not accessible");
    case esOk: break;
    }
    return QString();
}

} // namespace

QString TqsEvalResult::TypeName() const
{
    switch (shownValue(Value).Type) {
    case vtEmpty: return QStringLiteral("Empty");
    case vtNull: return QStringLiteral("Null");
    case vtInteger: return QStringLiteral("Integer");
    case vtDouble: return QStringLiteral("Double");
    case vtDate: return QStringLiteral("TDateTime");
    case vtBoolean: return QStringLiteral("Boolean");
    case vtString: return QStringLiteral("String");
    case vtArray: return QStringLiteral("array");
    // Objects share the fallback name, as does a reference that still leads to another reference
    // after one step.
    case vtObject:
    case vtRef: break;
    }
    return QStringLiteral("Variant");
}

QString TqsEvalResult::ValueText() const
{
    const TqsVariant& v = shownValue(Value);
    if (v.Type == vtArray || v.Type == vtObject) return TypeName();
    try {
        // The conversion may raise; a watch list must still get a text, so the type name stands
        // in.
        return v.ToString();
    } catch (const EqvException&) {
        return TypeName();
    }
}

QString TqsWatch::DisplayText() const
{
    if (Result.Status == esOk) return Expression + QStringLiteral(": ") + Result.ValueText();
    return Expression + QStringLiteral(": (") + statusText(Result.Status) + QLatin1Char(')');
}

namespace {
// Counts the debuggers whose state is not dsIdle. setState and the destructor keep it in step with
// FState.
int gActiveDebugRuns = 0;
}

int TqsDebugger::ActiveRuns() { return gActiveDebugRuns; }

TqsDebugger::TqsDebugger(TqsEngine& AEngine) : FEngine(&AEngine)
{
    // The engine holds a single debugger pointer and reports its runs there, so a second one is
    // refused before anything is changed.
    if (AEngine.FDebugger) throw EqvException(QStringLiteral("The script engine has a debugger already"));
    AEngine.FDebugger = this;
    // Programs compiled from now on carry line instructions.
    AEngine.Changed();
}

TqsDebugger::~TqsDebugger()
{
    // Done by hand rather than through setState, so that no handler is called on an object being
    // destroyed.
    if (FState != dsIdle) {
        --gActiveDebugRuns;
        FState = dsIdle;
    }
    // Tells the innermost Stop or setState still on the stack that its members are gone.
    if (FStopFreed) *FStopFreed = true;
    if (!FEngine) return;
    if (FEngine->Running()) {
        // The run unwinds silently once the stop's wait returns.
        FEngine->FHalted = true;
        FEngine->Abort();
    }
    FEngine->FDebugger = nullptr;
    // The engine's shape text includes whether a debugger is attached, so later programs are
    // compiled without line instructions.
    FEngine->Changed();
}

void TqsDebugger::EngineFreed()
{
    // Cleared before the state changes: handlers then see no engine, and a waiting Stop leaves its
    // loop and unwinds.
    FEngine = nullptr;
    FMode = mRun;
    setState(dsIdle);
}

void TqsDebugger::RunBegins()
{
    // The start mode serves one run: it is taken over here and reset, so the next run does not
    // stop at its first line again.
    FMode = FStartMode;
    FStartMode = mRun;
    FLine = 0;
    setState(dsRunning);
}

void TqsDebugger::RunEnds()
{
    FMode = mRun;
    FLine = 0;
    setState(dsIdle);
}

void TqsDebugger::setState(TqsDebugState AState)
{
    // Handlers hear of changes only. From running to paused OnPauseChanged fires and the count
    // stays; from paused to idle both handlers fire and the count drops by one.
    if (AState == FState) return;
    const bool wasRunning = FState != dsIdle;
    const bool wasPaused = FState == dsPaused;
    FState = AState;
    if (wasRunning != (AState != dsIdle)) gActiveDebugRuns += wasRunning ? -1 : 1;
    // Either handler may free the debugger: nothing is touched after them.
    bool freed = false;
    // Calls nest: Stop has its own flag registered when it gets here. The inner flag takes its
    // place for the handlers, and a set flag is passed outwards so that Stop learns of it too.
    bool* outer = FStopFreed;
    FStopFreed = &freed;
    if (wasPaused != (AState == dsPaused) && OnPauseChanged) OnPauseChanged();
    if (!freed && wasRunning != (AState != dsIdle) && OnRunningChanged) OnRunningChanged();
    if (freed) {
        if (outer) *outer = true;
        return;
    }
    FStopFreed = outer;
}

bool TqsDebugger::compileChecked()
{
    if (!FEngine) return false;
    try {
        FEngine->Compile();
        return true;
    } catch (const EqsScriptError& e) {
        // Without a handler the error is raised again unchanged; false is returned only when a
        // handler cleared the flag.
        bool raise = true;
        if (OnCompileError) OnCompileError(e.Line(), e.Column(), e.ErrorText(), raise);
        if (raise) throw;
        return false;
    }
}

bool TqsDebugger::Compile() { return compileChecked(); }

QList<int> TqsDebugger::ExecutableLines() const
{
    QList<int> lines;
    const TqsProgram* p = FEngine ? FEngine->CompiledProgram() : nullptr;
    if (!p) return lines;
    for (const auto& f : p->Funcs)
        for (const TqsInstr& in : f->Code)
            if (in.Op == opLine) lines << in.A;
    // A line with several statements is collected once for each, as in 5, 5, 3; sorting first lets
    // unique drop the neighbours, leaving 3, 5.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

bool TqsDebugger::IsExecutableLine(int ALine) const
{
    const TqsProgram* p = FEngine ? FEngine->CompiledProgram() : nullptr;
    if (!p) return false;
    for (const auto& f : p->Funcs)
        for (const TqsInstr& in : f->Code)
            if (in.Op == opLine && in.A == ALine) return true;
    return false;
}

bool TqsDebugger::SetBreakpoint(int ALine, const QString& AName)
{
    // Checked against the compiled program, so before a compile no line is accepted.
    if (!IsExecutableLine(ALine)) return false;
    FBreakpoints.insert(ALine, AName.isEmpty() ? QStringLiteral("Line %1").arg(ALine) : AName);
    return true;
}

bool TqsDebugger::ToggleBreakpoint(int ALine)
{
    // True means the toggle was carried out, so clearing counts as success as well.
    if (FBreakpoints.remove(ALine)) return true;
    return SetBreakpoint(ALine);
}

void TqsDebugger::ClearBreakpoint(int ALine) { FBreakpoints.remove(ALine); }

void TqsDebugger::ClearBreakpoints() { FBreakpoints.clear(); }

TqsVariant TqsDebugger::startRun(Mode AMode)
{
    if (!FEngine || FEngine->Running()) return TqsVariant();
    // A plain Run leaves FStartMode alone, which keeps a stop requested by Pause while idle.
    if (AMode != mRun) FStartMode = AMode;
    if (!compileChecked()) {
        FStartMode = mRun;
        return TqsVariant();
    }
    // Returns when the run ends; RunBegins and RunEnds follow it. Nothing
    // of the debugger is touched afterwards: it may be gone.
    return FEngine->Execute();
}

void TqsDebugger::resume(Mode AMode)
{
    FMode = AMode;
    // A step over compares later lines with the depth of this stop. From depth 2, lines of a
    // called routine at depth 3 pass, and the next line at depth 2 or 1 stops.
    FStepDepth = FDepth;
    setState(dsRunning);
}

TqsVariant TqsDebugger::Run()
{
    if (FState == dsPaused) {
        resume(mRun);
        return TqsVariant();
    }
    if (FState == dsRunning) return TqsVariant();
    return startRun(mRun);
}

void TqsDebugger::Pause()
{
    if (FState == dsRunning) FMode = mPauseNext;
    else if (FState == dsIdle) FStartMode = mPauseNext;
}

void TqsDebugger::Halt()
{
    // Also withdraws a pause that was requested for the next run.
    FStartMode = mRun;
    if (!FEngine || FState == dsIdle) return;
    // Marks the abort as intended, so Execute returns Null instead of raising an error.
    FEngine->FHalted = true;
    FEngine->Abort();
    // Leaving dsPaused ends the loop in Stop, which then finds FHalted and unwinds.
    if (FState == dsPaused) setState(dsRunning);
}

void TqsDebugger::StepOver()
{
    if (FState == dsPaused) resume(mStepOver);
    else if (FState == dsIdle) startRun(mPauseNext);
}

void TqsDebugger::TraceInto()
{
    if (FState == dsPaused) resume(mTraceInto);
    else if (FState == dsIdle) startRun(mPauseNext);
}

void TqsDebugger::Stop(int ALine, int ADepth)
{
    FLine = ALine;
    FDepth = ADepth;
    // Without Wait there is no one to resume the run, so the state stays dsRunning and the script
    // goes on after the hook.
    if (!Wait) {
        if (OnDebugHook) OnDebugHook();
        return;
    }
    bool freed = false;
    FStopFreed = &freed;
    setState(dsPaused);
    // The pause handler may already have resumed, halted or freed something, so the state is
    // tested again; freed comes first because the members may no longer exist.
    if (!freed && FEngine && FState == dsPaused && OnDebugHook) OnDebugHook();
    while (!freed && FEngine && FState == dsPaused) Wait();
    if (freed) halted();
    FStopFreed = nullptr;
    if (!FEngine || FEngine->FHalted) halted();
}

bool TqsDebugger::findName(const QString& ALower, TqsVariant& AValue) const
{
    const TqsVM* vm = FEngine->FVM;
    const TqsFunction* f = vm->StopF;
    // Walks the enclosing routines and their frames in step, from the stopped routine outwards, so
    // an inner name hides an outer one. ALower must be in lower case already.
    for (TqsVM::Frame* fr = vm->StopFrame; f && fr; f = f->Parent, fr = fr->Static) {
        auto l = f->DebugLocals.constFind(ALower);
        if (l != f->DebugLocals.cend()) {
            AValue = shownValue(fr->R[*l]);
            return true;
        }
        auto c = f->DebugConsts.constFind(ALower);
        if (c != f->DebugConsts.cend()) {
            AValue = *c;
            return true;
        }
    }
    return false;
}

TqsVariant TqsDebugger::evalNode(const TqsNode& n) const
{
    switch (n.Kind) {
    case nkConst: return n.Value;
    case nkNil: return TqsVariant(nullptr, nullptr);
    case nkName: {
        const QString lower = n.Name.toLower();
        TqsVariant v;
        if (findName(lower, v)) return v;
        if (FEngine->FindConstant(n.Name, v)) return v;
        const TqsSymbol s = FEngine->LookupGlobal(n.Name);
        // Reads the property through its getter with no arguments; indexed and write-only ones are
        // not read here.
        if (s.Kind == skProperty && s.Property->Getter && s.Property->IndexCount == 0) {
            TqsCallContext ctx;
            ctx.FEngine = FEngine;
            ctx.FMemberName = s.Property->Name;
            s.Property->Getter(ctx);
            return ctx.FResult;
        }
        if (s.Kind == skClass) return TqsVariant(nullptr, s.Class);
        if (s.Kind == skMethod || FEngine->FVM->FindRoutine(n.Name))
            refuse(QStringLiteral("Calls are not allowed in an evaluation: '%1'").arg(n.Name));
        refuse(QStringLiteral("Undeclared identifier: '%1'").arg(n.Name));
    }
    case nkMember: {
        TqsVariant base = evalNode(*n.Kids[0]);
        const TqsVariant& o = shownValue(base);
        const QString lower = n.Name.toLower();
        // These two names would free the object, so they are refused whatever the base is.
        if (lower == QLatin1String("free") || lower == QLatin1String("destroy") ||
            (o.Type == vtObject && o.O.Class && o.O.Class->FindMethod(n.Name)))
            refuse(QStringLiteral("Calls are not allowed in an evaluation: '%1'").arg(n.Name));
        // The base is replaced in place by the member's value, which is then returned.
        TqsVM::GetMember(*FEngine, base, n.Name, nullptr, 0, 0, nullptr);
        return base;
    }
    case nkIndex:
    case nkCall: {
        // Basic indexes arrays with parentheses: a call of a variable.
        if (n.Kind == nkCall) {
            TqsVariant v;
            // In a(2) the name must be a variable or constant of the script; the first child is
            // the array and the rest are the indexes.
            if (n.Kids[0]->Kind != nkName || !findName(n.Kids[0]->Name.toLower(), v))
                refuse(QStringLiteral("Calls are not allowed in an evaluation"));
        }
        TqsVariant base = evalNode(*n.Kids[0]);
        std::vector<TqsVariant> idx;
        for (size_t i = 1; i < n.Kids.size(); ++i) idx.push_back(evalNode(*n.Kids[i]));
        if (idx.empty()) refuse(QStringLiteral("Calls are not allowed in an evaluation"));
        TqsVM::GetMember(*FEngine, base, QString(), idx.data(), int(idx.size()), mfIndex, nullptr);
        return base;
    }
    case nkUnary: {
        if (n.Op == uoAddr) refuse(QStringLiteral("Not allowed in an evaluation: '@'"));
        const TqsVariant a = evalNode(*n.Kids[0]);
        return n.Op == uoNeg ? qsNegate(shownValue(a)) : qsNot(shownValue(a));
    }
    case nkBinary: {
        if (n.Op == boIn) refuse(QStringLiteral("Not allowed in an evaluation: 'in'"));
        const TqsVariant a = evalNode(*n.Kids[0]);
        const TqsVariant b = evalNode(*n.Kids[1]);
        // Both sides are evaluated by now, so the short-circuit forms reduce to the plain
        // operators.
        const TqsBinOp op = n.Op == boAndThen ? boAnd : (n.Op == boOrElse ? boOr : TqsBinOp(n.Op));
        return qsBinary(op, shownValue(a), shownValue(b));
    }
    default: break;
    }
    refuse(QStringLiteral("Expression not allowed in an evaluation"));
}

TqsEvalResult TqsDebugger::Evaluate(const QString& AExpression) const
{
    TqsEvalResult r;
    if (!FEngine || FState != dsPaused || !FEngine->FVM || !FEngine->FVM->StopF) {
        r.Status = esNotAccessible;
        return r;
    }
    const TqsNode* expr = nullptr;
    // Declared outside the try because expr points into this tree and is used after it.
    std::unique_ptr<TqsAstProgram> ast;
    try {
        ast = FEngine->Parse(AExpression);
        // A bare expression arrives as one statement with two children, the second being the
        // expression. Other input leaves expr null and is reported below.
        if (ast->BareExpression && ast->Main.Body && ast->Main.Body->Kids.size() == 1 &&
            ast->Main.Body->Kids[0]->Kids.size() == 2)
            expr = ast->Main.Body->Kids[0]->Kids[1].get();
    } catch (const EqsError& e) {
        r.Status = esCompileError;
        r.Error = e.Message();
        return r;
    }
    if (!expr) {
        r.Status = esCompileError;
        r.Error = QStringLiteral("Expression expected");
        return r;
    }
    try {
        r.Value = evalNode(*expr);
        r.Status = esOk;
    } catch (const EvalRefused& e) {
        r.Status = esCompileError;
        r.Error = e.Message;
    } catch (const EqvException& e) {
        r.Status = esRuntimeError;
        r.Error = e.Message();
    }
    return r;
}

int TqsDebugger::AddWatch(const QString& AExpression)
{
    FWatches.push_back(TqsWatch{AExpression, {}});
    return int(FWatches.size()) - 1;
}

void TqsDebugger::RemoveWatch(int AIndex)
{
    // Later watches move down by one, so indexes kept by the host change.
    if (AIndex >= 0 && size_t(AIndex) < FWatches.size()) FWatches.erase(FWatches.begin() + AIndex);
}

void TqsDebugger::SetWatchExpression(int AIndex, const QString& AExpression)
{
    if (AIndex < 0 || size_t(AIndex) >= FWatches.size()) return;
    // Replaces the whole watch, so the old result is not shown beside the new expression.
    FWatches[size_t(AIndex)] = TqsWatch{AExpression, {}};
}

void TqsDebugger::RefreshWatches()
{
    for (TqsWatch& w : FWatches) w.Result = Evaluate(w.Expression);
}
