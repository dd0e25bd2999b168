/*
 * Tells whether a modal state is active and holds calls back until none is. RunWhenNotModal goes
 * through a timer even when nothing is open, so the call does not run inside its caller.
 */
#include "shell/qvModalState.h"

#include "platform/scripter/qsDebugger.h"
#include "scripting/qvScriptRunWatch.h"
#include "shell/qvIdleEvents.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace {
// The program's message loop is the first level; anything above is nested.
constexpr int cMainLoopLevel = 1;

void runLater(std::function<void()> ACall, int ADelay)
{
    // Tied to the application object, so the call is dropped once that is gone.
    QTimer::singleShot(ADelay, qApp, [call = std::move(ACall)]() mutable {
        if (ModalStateActive()) {
            // The call is moved into a fresh timer, so it stays held by one timer at a time.
            runLater(std::move(call), cModalRetryMs);
            return;
        }
        try {
            call();
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    });
}
} // namespace

bool ModalStateActive()
{
    return QGuiApplication::modalWindow() || QApplication::activePopupWidget()
           || QThread::currentThread()->loopLevel() > cMainLoopLevel || ScriptRunning() || TqsDebugger::ActiveRuns() > 0;
}

void RunWhenNotModal(std::function<void()> ACall) { runLater(std::move(ACall), 0); }
