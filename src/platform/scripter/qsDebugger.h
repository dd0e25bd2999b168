#pragma once
// The debugger of a script engine: compiles without running, lists the
// lines that hold statements, keeps breakpoints, runs, pauses, steps and
// halts the engine's script, and evaluates expressions in the paused frame.
//
// Attaching a debugger makes the engine compile its programs with a line
// instruction per statement; an engine without one never sees them.
//
// A run is started by Run, StepOver or TraceInto while idle and returns when
// the script ends. Each stop (a breakpoint, a step, a pause) calls
// OnDebugHook and then the host's Wait function until a command (Run,
// StepOver, TraceInto, Halt) lets the run go on: the script editor runs a
// nested event loop there, so the engine needs no windows. Without a Wait
// function the run does not stop (OnDebugHook is still called).
//
// Halt (also while paused, and freeing the engine or the debugger while
// paused) ends the run silently: Run returns Null, no error is raised and
// every object of the run is freed.
#include "platform/scripter/qsEngine.h"

#include <QHash>
#include <QList>
#include <QMap>

#include <functional>
#include <vector>

struct TqsNode;

enum TqsDebugState { dsIdle, dsRunning, dsPaused };

// The outcome of an evaluation or a watch.
enum TqsEvalStatus { esNotEvaluated, esOk, esCompileError, esRuntimeError, esNotAccessible };

struct TqsEvalResult
{
    TqsEvalStatus Status = esNotEvaluated;
    TqsVariant Value;
    QString Error;
    // Empty, Null, Integer, Double, TDateTime, Boolean, Variant, Byte,
    // String or array.
    QString TypeName() const;
    // The value as text; the type name for a value that has no text.
    QString ValueText() const;
};

struct TqsWatch
{
    QString Expression;
    TqsEvalResult Result;
    // "expr: value", or "expr: (" and the status's text and ")".
    QString DisplayText() const;
};

class TqsDebugger
{
public:
    explicit TqsDebugger(TqsEngine& AEngine);
    // Detaches; a paused run is halted first.
    ~TqsDebugger();
    TqsDebugger(const TqsDebugger&) = delete;
    TqsDebugger& operator=(const TqsDebugger&) = delete;

    // Nil once the engine was freed.
    TqsEngine* Engine() const { return FEngine; }

    // Compiles the engine's source without running it. On a compile error
    // OnCompileError is called; unless it clears ARaise the error is raised
    // (EqsScriptError), else false is returned.
    bool Compile();
    // Lines (1-based) that hold a statement, ascending; from the last
    // compile.
    QList<int> ExecutableLines() const;
    bool IsExecutableLine(int ALine) const;

    // Breakpoints by line (1-based): a line without a statement is refused
    // (false). The display name defaults to "Line <n>".
    bool SetBreakpoint(int ALine, const QString& AName = QString());
    // Sets or clears; false when refused.
    bool ToggleBreakpoint(int ALine);
    void ClearBreakpoint(int ALine);
    void ClearBreakpoints();
    bool HasBreakpoint(int ALine) const { return FBreakpoints.contains(ALine); }
    QString BreakpointName(int ALine) const { return FBreakpoints.value(ALine); }
    QList<int> Breakpoints() const { return FBreakpoints.keys(); }

    // How many debuggers of the process have a run in progress (running or
    // paused): outside input waits while one has.
    static int ActiveRuns();

    TqsDebugState State() const { return FState; }
    bool Running() const { return FState != dsIdle; }
    bool Paused() const { return FState == dsPaused; }
    // The line the run stopped at (the next to run); 0 unless paused.
    int NextLine() const { return FState == dsPaused ? FLine : 0; }

    // Idle: compiles when needed and runs the script to its end, stopping
    // at breakpoints; returns its value (Null when halted). Paused: goes on
    // and returns at once (Empty).
    TqsVariant Run();
    // Stops at the next line the run passes; idle: the next run stops at
    // its first line.
    void Pause();
    // Ends the run in progress silently.
    void Halt();
    // Paused: runs the current line, routines it calls included, and stops
    // at the next line of this routine or its caller. Idle: starts a run
    // that stops at its first line.
    void StepOver();
    // The same, but stops in the first line of a script routine the line
    // calls (host functions run through).
    void TraceInto();

    // Evaluates an expression in the paused frame: locals, parameters,
    // globals, constants, host properties and members of objects. Reads
    // only: a call of a routine or a host method is a compile error.
    // Without a paused run the status is esNotAccessible.
    TqsEvalResult Evaluate(const QString& AExpression) const;

    // Watches, evaluated by RefreshWatches (not evaluated until then).
    int AddWatch(const QString& AExpression);
    void RemoveWatch(int AIndex);
    void SetWatchExpression(int AIndex, const QString& AExpression);
    const std::vector<TqsWatch>& Watches() const { return FWatches; }
    void RefreshWatches();

    // Events. ARaise starts true; a compile-error handler may clear it.
    std::function<void()> OnDebugHook;
    std::function<void()> OnRunningChanged;
    std::function<void()> OnPauseChanged;
    std::function<void(int ALine, int ACol, const QString& AMessage, bool& ARaise)> OnCompileError;
    // Called repeatedly while paused; returns after handling some events.
    std::function<void()> Wait;

    // For the virtual machine: whether a line instruction stops here.
    bool WantsStop(int ALine, int ADepth) const
    {
        if (FMode == mRun) return !FBreakpoints.isEmpty() && FBreakpoints.contains(ALine);
        return FMode != mStepOver || ADepth <= FStepDepth || FBreakpoints.contains(ALine);
    }
    // Stops the run at a line: raises when it is halted meanwhile.
    void Stop(int ALine, int ADepth);
    // From the engine: a run begins, ends, or the engine is being freed.
    void RunBegins();
    void RunEnds();
    void EngineFreed();

private:
    enum Mode { mRun, mPauseNext, mStepOver, mTraceInto };
    bool compileChecked();
    TqsVariant startRun(Mode AMode);
    TqsVariant evalNode(const TqsNode& ANode) const;
    bool findName(const QString& ALower, TqsVariant& AValue) const;
    void setState(TqsDebugState AState);
    void resume(Mode AMode);

    TqsEngine* FEngine;
    TqsDebugState FState = dsIdle;
    Mode FMode = mRun;
    Mode FStartMode = mRun; // set by Pause while idle
    int FStepDepth = 0;
    int FLine = 0;
    int FDepth = 0;
    QMap<int, QString> FBreakpoints;
    std::vector<TqsWatch> FWatches;
    // Points at the flag that tells a stop waiting that the debugger was
    // freed meanwhile.
    bool* FStopFreed = nullptr;
};
