#include "scripting/qvScriptRunWatch.h"

#include "platform/scripter/qsEngine.h"

#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {
IqvScriptWaitWindow* gWindow = nullptr;

// Shared by the main thread and the watch thread; never freed, so a watch
// thread still winding down at exit finds it.
struct TWatchState
{
    std::mutex Lock;
    std::vector<TqsEngine*> Engines; // the runs in progress, outermost first
    bool ThreadRunning = false;
};
TWatchState& state()
{
    static auto* s = new TWatchState;
    return *s;
}

// Main-thread only.
QElapsedTimer gStarted;          // the outermost run's start
QString gOutermostName;
int gPendingLimit = 0;           // from the innermost TqvScriptTimeLimit
int gRunLimit = 0;               // the outermost run's limit
unsigned gRunSerial = 0;         // counts outermost runs
unsigned gTimedOutSerial = 0;    // the outermost run that ran out of time
bool gInPoll = false;

// Asks the innermost run to poll until no run is left, then ends.
void watch()
{
    TWatchState& s = state();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(cScriptPollIntervalMs));
        std::lock_guard<std::mutex> lock(s.Lock);
        if (s.Engines.empty()) {
            s.ThreadRunning = false;
            return;
        }
        s.Engines.back()->RequestPoll();
    }
}

void poll()
{
    if (gInPoll)
        return;
    gInPoll = true;
    struct Reset
    {
        ~Reset() { gInPoll = false; }
    } reset;
    const qint64 elapsed = gStarted.elapsed();
    if (gRunLimit > 0 && elapsed >= gRunLimit) {
        gTimedOutSerial = gRunSerial;
        AbortRunningScripts();
        return;
    }
    if (elapsed >= cScriptWaitDelayMs && gWindow && gWindow->Poll(gOutermostName))
        AbortRunningScripts();
}
} // namespace

IqvScriptWaitWindow* ScriptWaitWindow() { return gWindow; }

void SetScriptWaitWindow(IqvScriptWaitWindow* AWindow) { gWindow = AWindow; }

TqvScriptRunScope::TqvScriptRunScope(TqsEngine& AEngine, const QString& AName) : FEngine(AEngine)
{
    TWatchState& s = state();
    std::lock_guard<std::mutex> lock(s.Lock);
    if (s.Engines.empty()) {
        gStarted.start();
        gOutermostName = AName;
        gRunLimit = gPendingLimit;
        ++gRunSerial;
    }
    s.Engines.push_back(&AEngine);
    AEngine.OnPoll = poll;
    if (!s.ThreadRunning) {
        s.ThreadRunning = true;
        std::thread(watch).detach();
    }
}

TqvScriptRunScope::~TqvScriptRunScope()
{
    bool last = false;
    {
        TWatchState& s = state();
        std::lock_guard<std::mutex> lock(s.Lock);
        s.Engines.erase(std::remove(s.Engines.begin(), s.Engines.end(), &FEngine), s.Engines.end());
        last = s.Engines.empty();
    }
    FEngine.OnPoll = nullptr;
    if (last && gWindow)
        gWindow->Hide();
}

TqvScriptTimeLimit::TqvScriptTimeLimit(int AMilliseconds) : FPrevious(gPendingLimit), FSerial(gRunSerial)
{
    gPendingLimit = AMilliseconds;
}

TqvScriptTimeLimit::~TqvScriptTimeLimit() { gPendingLimit = FPrevious; }

bool TqvScriptTimeLimit::TimedOut() const { return gTimedOutSerial > FSerial; }

bool ScriptRunning()
{
    TWatchState& s = state();
    std::lock_guard<std::mutex> lock(s.Lock);
    return !s.Engines.empty();
}

void AbortRunningScripts()
{
    TWatchState& s = state();
    std::lock_guard<std::mutex> lock(s.Lock);
    for (TqsEngine* e : s.Engines)
        e->Abort();
}
