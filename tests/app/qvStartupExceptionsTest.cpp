// Exceptions that leave work the event loop runs later (an idle event, a
// posted event, a call queued until no modal window is open) reach the crash
// hooks as the program's start-up wires them: the crash dialog gets the
// report with the backtrace of the throw, and the action log the message.
#include "TempDataDir.h"
#include "app/gui/qvProgramStartup.h"
#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "shell/forms/qvForm.h"
#include "shell/qvCrashHooks.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvModalState.h"
#include "shell/qvShellServices.h"
#include "shell/qvThrowTrace.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class RecordingCrashDialog : public IqvCrashDialogService
{
public:
    int ShowModal() override
    {
        Messages << ExceptionMessage;
        Reports << oExceptionBlock.join(QLatin1Char('\n'));
        return mrCancel;
    }
    void ShowScriptException(const QString& AMessage) override { Messages << AMessage; }
    QStringList Messages;
    QStringList Reports;
};

[[gnu::noinline]] void FailDeferredWork(const char* AWhat)
{
    throw EqvException(QStringLiteral("deferred failure in ") + QString::fromLatin1(AWhat));
}

struct DeferredCase
{
    const char* Name;
    std::function<void(std::function<void()>)> Queue;
};

class DeferredExceptions : public ::testing::TestWithParam<DeferredCase>
{
protected:
    void SetUp() override
    {
        SetActionLogFolder(Log.path());
        // The program's own start-up routine; a crash dialog that records
        // stands in for the window. Throws record their backtrace as they do
        // once main has installed the hooks (which this process keeps off).
        qvThrowTrace::SetRecording(true);
        SetCrashPackageFolder(Log.path());
        InitializeProgram();
        SetCrashDialogService(&Dialog);
    }
    void TearDown() override
    {
        SetCrashDialogService(nullptr);
        SetApplicationExceptionHandler(nullptr);
        qvThrowTrace::SetRecording(false);
        SetCrashPackageFolder(QString());
        FreeFormList();
        SetShellServices(nullptr);
        SetActionLogFolder(QString());
    }
    TempDataDir Log;
    RecordingCrashDialog Dialog;
};

TEST_P(DeferredExceptions, ReachTheCrashDialogWithTheThrowsBacktrace)
{
    GetParam().Queue([name = GetParam().Name] { FailDeferredWork(name); });
    // The loop comes to rest (idle events run when it is about to wait).
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();

    const QString message = QStringLiteral("deferred failure in ") + QString::fromLatin1(GetParam().Name);
    ASSERT_EQ(Dialog.Messages, QStringList{message});
    EXPECT_TRUE(Dialog.Reports.at(0).contains(QStringLiteral("FailDeferredWork")))
        << Dialog.Reports.at(0).toStdString();
    QFile log(ActionLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(message));
}

INSTANTIATE_TEST_SUITE_P(
    ProgramStartup, DeferredExceptions,
    ::testing::Values(DeferredCase{"IdleEvent", [](std::function<void()> F) { RegisterIdleEvent(std::move(F)); }},
                      DeferredCase{"PostedEvent", [](std::function<void()> F) { PostEvent(std::move(F)); }},
                      DeferredCase{"QueuedCall", [](std::function<void()> F) { RunWhenNotModal(std::move(F)); }}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
