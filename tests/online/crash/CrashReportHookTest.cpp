// The real crash hook with the real crash report dialog, in a child process
// (this binary again, running only the disabled child test): an exception
// thrown by ThrowForCrashTest reaches the dialog, which reads it into the
// record; "Force Terminate" ends the child by its timer, or at once when
// another exception comes first. Every wait has a timeout.
#include "CrashReportTestSupport.h"
#include "TempDataDir.h"

#include "base/qvActionLog.h"
#include "shell/qvCrashHooks.h"

#include <QCoreApplication>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <gtest/gtest.h>

// Each parent test starts a child through runChild, which hands over the scenario and folder in
// environment variables and collects standard output as lines. In the child, timers drive the
// dialog while it is open: one waits until the dialog is visible and has read the exception,
// prints the record as name=value lines and then presses Escape or the terminate button. The
// parent looks those lines up with valueOf or contains. The exit code and the END line tell a
// normal return from the event loop apart from a termination.
void ThrowForCrashTest();

namespace {

void say(const QString& AText)
{
    std::fprintf(stdout, "%s\n", AText.toUtf8().constData());
    // Output to a pipe is buffered, and std::_Exit does not flush it, so without this the last
    // lines before a termination would be lost.
    std::fflush(stdout);
}

// Differs from the 0 and 1 that a gtest run returns, so the parent can tell that the child went
// through TerminateProgramNow.
constexpr int cTerminatedCode = 42;

struct ChildRun
{
    int ExitCode = -1;
    QStringList Lines;
    // Stays false when the child failed to start or ran out of time; callers assert it before they
    // trust the rest.
    bool Finished = false;
};

ChildRun runChild(const QString& AScenario, const QString& AFolder)
{
    QProcess p;
    // setProcessEnvironment replaces the whole environment, so the three variables are added to a
    // copy of the parent's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_CRASH_SCENARIO"), AScenario);
    env.insert(QStringLiteral("QV_CRASH_FOLDER"), AFolder);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"),
             QStringLiteral("--gtest_filter=CrashReportChild.DISABLED_Run")});
    ChildRun run;
    // Longer than the child's own 20 s limit, so a child whose dialog never opens can still end by
    // itself and leave its output.
    run.Finished = p.waitForFinished(60000);
    if (!run.Finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    run.ExitCode = p.exitCode();
    run.Lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    return run;
}

// Takes the first line starting with "AName=", so gtest's own output is passed over:
// "sType=EqvException" gives mid(6), "EqvException". The "<missing>" result keeps a line that was
// never printed apart from an empty value.
QString valueOf(const ChildRun& ARun, const QString& AName)
{
    for (const QString& l : ARun.Lines)
        if (l.startsWith(AName + QLatin1Char('=')))
            return l.mid(AName.size() + 1);
    return QStringLiteral("<missing>");
}

} // namespace

// The child's side: one scenario, chosen by the environment.
TEST(CrashReportChild, DISABLED_Run)
{
    const QString scenario = qEnvironmentVariable("QV_CRASH_SCENARIO");
    ASSERT_FALSE(scenario.isEmpty());
    TempDataDir log;
    SetActionLogFolder(log.path());
    AddToActionLog(QStringLiteral("child started"));
    SetCrashPackageFolder(qEnvironmentVariable("QV_CRASH_FOLDER"));
    // The dialog runs inside the first exception's handler; the second
    // exception is told apart by its own message.
    TerminateProgramNow = [] {
        // Stays false without a current exception, and also for the first exception, whose handler
        // is still active while the dialog is open. Rethrowing is the way to get at the type and
        // message.
        bool second = false;
        if (std::exception_ptr e = std::current_exception()) {
            try {
                std::rethrow_exception(e);
            } catch (const std::runtime_error& r) {
                second = std::string(r.what()) == "second exception";
            } catch (...) {
            }
        }
        say(second ? QStringLiteral("TERMINATED IN EXCEPTION") : QStringLiteral("TERMINATED BY TIMER"));
        // Ends the process without unwinding or exit handlers, so the test body never gets to
        // print END.
        std::_Exit(cTerminatedCode);
    };
    InstallCrashHooks();
    InstallCrashDialogService();
    TForm_EurekaException* dialog = Form_EurekaException;
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(CrashDialogService(), dialog);
    ASSERT_TRUE(dialog->isHidden());

    QTimer poll;
    poll.setInterval(10);
    bool acted = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The timer keeps ticking while the dialog is open, so acted is set before anything else
        // and the scenario is played once.
        if (acted || !dialog->isVisible() || !dialog->InformationRead())
            return;
        acted = true;
        const TqvExceptionRec& r = dialog->oExceptionRec;
        say(QStringLiteral("sType=") + r.sType);
        say(QStringLiteral("sMessage=") + r.sMessage);
        say(QStringLiteral("sUnit=") + r.sUnit);
        say(QStringLiteral("sMethod=") + r.sMethod);
        say(QStringLiteral("sLine=") + r.sLine);
        say(QStringLiteral("sComputerName=") + r.sComputerName);
        say(QStringLiteral("sTotalMemory=") + r.sTotalMemory);
        say(QStringLiteral("sWindowsType=") + r.sWindowsType);
        say(QStringLiteral("sCharset=") + r.sCharset);
        if (scenario == QStringLiteral("report")) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            QTest::mouseClick(dialog->btnForceTerminateSimple, Qt::LeftButton);
            // Printed after the click has returned, which shows the parent that the button did not
            // end the process within the click itself.
            say(QStringLiteral("FORCED"));
            // Another exception before the termination timer fires.
            if (scenario == QStringLiteral("forcethrow"))
                QTimer::singleShot(0, [] { throw std::runtime_error("second exception"); });
        }
    });
    poll.start();
    // Queued so that the throw happens inside the event loop; called directly here, it would leave
    // the test body and gtest would catch it.
    QTimer::singleShot(0, ThrowForCrashTest);
    // Last resort when the dialog never appears: the child then exits without cTerminatedCode,
    // which fails the force scenarios.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(0); });
    if (scenario == QStringLiteral("report"))
        QTimer::singleShot(0, [&] {
            // Ends once the dialog was shown and closed.
            auto* done = new QTimer;
            done->setInterval(20);
            // done is captured by value because the pointer is local to the outer lambda; the
            // other captures belong to the test body, which outlives exec().
            QObject::connect(done, &QTimer::timeout, [&, done] {
                // The dialog is also hidden before its first showing, so acted has to be true as
                // well.
                if (acted && dialog->isHidden()) {
                    done->stop();
                    QCoreApplication::exit(0);
                }
            });
            done->start();
        });
    QCoreApplication::exec();
    say(QStringLiteral("CANCELED=") + (bUserCanceled ? QStringLiteral("yes") : QStringLiteral("no")));
    say(QStringLiteral("END"));
}

TEST(CrashReportHook, AnExceptionReachesTheDialogWhichReadsItIntoTheRecord)
{
    TempDataDir folder;
    const ChildRun run = runChild(QStringLiteral("report"), folder.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(valueOf(run, QStringLiteral("sType")), QStringLiteral("EqvException"));
    EXPECT_EQ(valueOf(run, QStringLiteral("sMessage")), QStringLiteral("crash test error"));
    EXPECT_EQ(valueOf(run, QStringLiteral("sUnit")), QStringLiteral("CrashReportTestSupport.cpp"));
    EXPECT_EQ(valueOf(run, QStringLiteral("sMethod")), QStringLiteral("ThrowForCrashTest"));
    // toInt gives 0 for text that is no number, so "<missing>" and an empty line number fail here
    // too.
    EXPECT_FALSE(valueOf(run, QStringLiteral("sLine")).toInt() <= 0) << valueOf(run, QStringLiteral("sLine")).toStdString();
    // These values depend on the machine, so only their presence is checked.
    for (const char* field : {"sComputerName", "sTotalMemory", "sWindowsType", "sCharset"}) {
        const QString value = valueOf(run, QString::fromLatin1(field));
        EXPECT_FALSE(value.isEmpty() || value == QStringLiteral("<missing>")) << field;
    }
    // Esc: nothing is sent.
    EXPECT_EQ(valueOf(run, QStringLiteral("CANCELED")), QStringLiteral("yes"));
    EXPECT_TRUE(run.Lines.contains(QStringLiteral("END")));
}

TEST(CrashReportHook, ForceTerminateEndsByTheTimerOrAtOnceOnTheNextException)
{
    struct Case
    {
        const char* Scenario;
        const char* Ending;
    };
    for (const Case& c : {Case{"force", "TERMINATED BY TIMER"}, Case{"forcethrow", "TERMINATED IN EXCEPTION"}}) {
        TempDataDir folder;
        const ChildRun run = runChild(QString::fromLatin1(c.Scenario), folder.path());
        ASSERT_TRUE(run.Finished) << c.Scenario;
        EXPECT_TRUE(run.Lines.contains(QStringLiteral("FORCED"))) << c.Scenario;
        // The ending line proves which path came first: had the timer won in "forcethrow", the
        // child would have printed TERMINATED BY TIMER.
        EXPECT_TRUE(run.Lines.contains(QString::fromLatin1(c.Ending))) << c.Scenario << "\n"
                                                                       << run.Lines.join('\n').toStdString();
        EXPECT_EQ(run.ExitCode, cTerminatedCode) << c.Scenario;
        EXPECT_FALSE(run.Lines.contains(QStringLiteral("END"))) << c.Scenario;
    }
}
