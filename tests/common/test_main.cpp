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

#ifdef QV_TEST_WIDGETS
#include "model/qvChangeGroupSteps.h"
#include "model/qvTreeObjects.h"

#include <QMap>
#include <cstdio>

// Model changes that no open change group took, by test, kind and class:
// printed when the program ends, so that commands forgetting their group
// show up; see FailOnUngrouped for when each is a test failure.
class UngroupedChangeCheck : public testing::EmptyTestEventListener
{
    // The programs built with QV_UNGROUPED_CHANGES_FAIL fail by default;
    // the variable set to "report" only lists, set to "fail" fails anywhere.
    static bool FailOnUngrouped()
    {
        const QByteArray mode = qgetenv("QV_UNGROUPED_CHANGES");
#ifdef QV_UNGROUPED_CHANGES_FAIL
        return mode != "report";
#else
        return mode == "fail";
#endif
    }
    QString FTest;
    QMap<QString, int> FFound;
    void OnTestStart(const testing::TestInfo& AInfo) override
    {
        FTest = QString::fromLatin1(AInfo.test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(AInfo.name());
        OnUngroupedChange = [this](TChangeType AType, TqvTreeObject* AObject) {
            static const char* const kinds[] = {"added", "removed", "modified", "moved"};
            const QString what = FTest + QStringLiteral(": ") + QLatin1String(kinds[AType]) + QLatin1Char(' ') +
                                 QString::fromLatin1(AObject->ClassType()->ClassName) + QLatin1Char(' ') +
                                 AObject->FullPath();
            ++FFound[what];
            if (FailOnUngrouped())
                ADD_FAILURE() << "change outside any group: " << what.toStdString();
        };
    }
    void OnTestEnd(const testing::TestInfo&) override { OnUngroupedChange = nullptr; }
    void OnTestProgramEnd(const testing::UnitTest&) override
    {
        if (FFound.isEmpty())
            return;
        std::fprintf(stderr, "Changes outside any change group:\n");
        for (auto it = FFound.begin(); it != FFound.end(); ++it)
            std::fprintf(stderr, "  %s (x%d)\n", qPrintable(it.key()), it.value());
    }
};
#endif

// A program run as one shard of several (GTEST_TOTAL_SHARDS and
// GTEST_SHARD_INDEX) drops the shard variables once Google Test has chosen its
// tests: tests that start this program again for one test of their own must
// not hand the shard on, or the child would run nothing.
class ShardVariablesDropped : public testing::EmptyTestEventListener
{
    void OnTestProgramStart(const testing::UnitTest&) override
    {
        qunsetenv("GTEST_TOTAL_SHARDS");
        qunsetenv("GTEST_SHARD_INDEX");
        qunsetenv("GTEST_SHARD_STATUS_FILE");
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
    testing::UnitTest::GetInstance()->listeners().Append(new ShardVariablesDropped);
    testing::UnitTest::GetInstance()->listeners().Append(new MonitorVarBalance);
#ifdef QV_TEST_WIDGETS
    testing::UnitTest::GetInstance()->listeners().Append(new UngroupedChangeCheck);
#endif
    return RUN_ALL_TESTS();
}
