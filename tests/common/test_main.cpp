// Shared main of every test executable: a Qt application on the offscreen
// platform when there is no display, then GoogleTest.
#include <gtest/gtest.h>

#include <QtGlobal>
#ifdef QV_TEST_WIDGETS
#include "shell/qvCrashHooks.h"
// The program's application object; its exception guard stays off unless a
// test switches the crash hooks on.
using QvTestApp = TqvApplication;
#else
#include <QGuiApplication>
using QvTestApp = QGuiApplication;
#endif

#include "app/qvStartup.h"
#include "model/qvObjects.h"
#include "model/qvServices.h"

// Every test must leave the monitored-variable stack as it found it: an entry
// left behind points into a dead stack frame and is written through later.
class MonitorVarBalance : public testing::EmptyTestEventListener
{
    int FAtStart = 0;
    void OnTestStart(const testing::TestInfo&) override { FAtStart = MonitorVarCount(); }
    void OnTestEnd(const testing::TestInfo& AInfo) override
    {
        const int left = MonitorVarCount() - FAtStart;
        if (left != 0)
            ADD_FAILURE() << AInfo.test_suite_name() << "." << AInfo.name() << " left " << left
                          << " monitored variable(s) on the stack";
        // A service a test installed from one of its locals must not reach
        // the next test.
        SetFormBroadcaster(nullptr);
        SetShellServices(nullptr);
        SetDialogService(nullptr);
        SetPointerTools(nullptr);
        SetPropertyEditing(nullptr);
        SetScriptService(nullptr);
        SetAutomationEvents(nullptr);
        InitializeProgramCore();
        EndProgramStartup();
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QvTestApp app(argc, argv);
    // The same wiring as the program's start-up; tests swap in recording or
    // scripted services where they need them.
    InitializeProgramCore();
    EndProgramStartup();
    testing::UnitTest::GetInstance()->listeners().Append(new MonitorVarBalance);
    return RUN_ALL_TESTS();
}
