/*
 * Keeps one flag for the whole process and, when StartRequestedRestart finds it set, launches the
 * program anew.
 */
#include "shell/qvProgramRestart.h"

#include "base/qvActionLog.h"
#include "scripting/com/qvAutomationEvents.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

namespace {
bool gRestartRequested = false;
}

void RequestProgramRestart() { gRestartRequested = true; }

bool ProgramRestartRequested() { return gRestartRequested; }

void StartRequestedRestart()
{
    if (!gRestartRequested)
        return;
    // Cleared before the launch, so a second call starts no second process. A failure to release
    // the name is logged, and the launch goes on.
    gRestartRequested = false;
    if (TqvAutomationEventReceiver* receiver = TqvAutomationEvents::ProgramReceiver())
        if (!receiver->ReleaseServiceName())
            AddToActionLog(QStringLiteral("***The automation service name was not released before the restart."));
    if (!QProcess::startDetached(QCoreApplication::applicationFilePath(), QStringList()))
        AddToActionLog(QStringLiteral("***The program could not be started again."));
}
