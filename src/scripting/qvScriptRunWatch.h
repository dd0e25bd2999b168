#pragma once
// Keeps every script run stoppable. While a run is in progress a watch
// thread asks its engine to poll a few times a second; the poll runs on the
// main thread inside the run. It stops a run past its time limit and, once
// the outermost run has taken a second, lets the wait window show and answer:
// its Cancel aborts every run in progress.
#include <QString>

class TqsEngine;

// How long a run goes before the wait window shows.
inline constexpr int cScriptWaitDelayMs = 1000;

// The window shown while a long script runs (installed by the program's
// start-up); nil: runs are stopped only by their time limit.
class IqvScriptWaitWindow
{
public:
    virtual ~IqvScriptWaitWindow() = default;
    // Shows the window (or keeps it up) and handles the pending events;
    // true when the user asked to stop the run.
    virtual bool Poll(const QString& AScriptName) = 0;
    // The last run ended: the window goes.
    virtual void Hide() = 0;
};
IqvScriptWaitWindow* ScriptWaitWindow();
void SetScriptWaitWindow(IqvScriptWaitWindow* AWindow);

// One run of an engine, from its start to its end (the scope of Execute).
class TqvScriptRunScope
{
public:
    TqvScriptRunScope(TqsEngine& AEngine, const QString& AName);
    ~TqvScriptRunScope();
    TqvScriptRunScope(const TqvScriptRunScope&) = delete;
    TqvScriptRunScope& operator=(const TqvScriptRunScope&) = delete;

private:
    TqsEngine& FEngine;
};

// Runs that start while it lives, outermost, stop after AMilliseconds
// (0 or less: no limit). TimedOut tells afterwards whether one did.
class TqvScriptTimeLimit
{
public:
    explicit TqvScriptTimeLimit(int AMilliseconds);
    ~TqvScriptTimeLimit();
    TqvScriptTimeLimit(const TqvScriptTimeLimit&) = delete;
    TqvScriptTimeLimit& operator=(const TqvScriptTimeLimit&) = delete;
    bool TimedOut() const;

private:
    int FPrevious;
    unsigned FSerial;
};

// True while any script runs.
bool ScriptRunning();
// Stops every run in progress (the innermost at its next step, the outer
// ones as the error reaches them).
void AbortRunningScripts();
// How often the watch asks a running engine to poll.
inline constexpr int cScriptPollIntervalMs = 50;
