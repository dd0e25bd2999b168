// The crash hooks. Each exception scenario runs in a child process (this
// binary again, running only the disabled child test) with a recording
// crash dialog that prints what it was shown; every wait has a timeout.
#include "TempDataDir.h"
#include "model/qvServices.h"
#include "shell/qvCrashHooks.h"
#include "shell/qvProgramServices.h"
#include "shell/qvUpdateCheck.h"
#include "base/qvExceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <utility>
#include <gtest/gtest.h>

namespace {

// Tests what happens to a program when an exception, a terminate call or a fatal signal strikes,
// which would otherwise take the test run down with it. The parent tests start this binary again
// with a scenario name and a folder in the environment, and the child throws from inside its event
// loop. The child reports through lines on standard output, each flushed at once because the
// process may end abruptly. The parent sorts them by prefix and also looks at the exit code and
// the files left in the folder. The remaining tests call the package clean-up, folder and web
// field functions directly.
void say(const QString& AText)
{
    std::fprintf(stdout, "%s\n", AText.toUtf8().constData());
    std::fflush(stdout);
}

// Prints each dialog with its report; the first call of a scenario may
// choose "Force Terminate" or write the package the sending step would.
class RecordingCrashDialog : public IqvCrashDialogService
{
public:
    // Runs in the child in place of a real dialog. The name and report are printed first, so the
    // parent still gets them if the program ends soon afterwards.
    int ShowModal() override
    {
        say(QStringLiteral("DIALOG ") + sVorneBugFS);
        for (const QString& line : oExceptionBlock)
            say(QStringLiteral("REPORT ") + line);
        // Puts a real file under the announced name, so that the parent can see whether it is
        // deleted later.
        if (WritePackage) {
            QFile f(sVorneBugFS);
            if (f.open(QIODevice::WriteOnly))
                f.write("package");
        }
        if (ForceTerminateOnShow)
            ForceTerminate();
        // The member is emptied before the function is called, so a second dialog does not
        // schedule yet another exception.
        if (OnFirstShow)
            std::exchange(OnFirstShow, nullptr)();
        return mrOk;
    }
    void ShowScriptException(const QString& AMessage) override { say(QStringLiteral("SCRIPT ") + AMessage); }
    bool WritePackage = false;
    bool ForceTerminateOnShow = false;
    std::function<void()> OnFirstShow;
};

// Kept out of line so that it has a stack frame of its own; the report is searched for this
// function's name.
[[gnu::noinline]] void ThrowingHelperForCrashTest()
{
    throw EqvException(QStringLiteral("program error"));
}

void runScript()
{
    std::unique_ptr<IqvScript> script = ScriptService()->CreateScript(sdPascal);
    // Dividing 10 by an x of 0 raises an error inside the script engine, not in the program's own
    // code.
    script->SourceCode = QStringLiteral("var x: Integer; begin x := 0; x := 10 div x; end.");
    script->Execute({}, false, false, true);
}

[[gnu::noinline]] void crashWithSegv()
{
    // volatile keeps the compiler from removing the write to the null address.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

void noexceptThrower() noexcept
{
    // A throw out of a noexcept function goes to std::terminate.
    ThrowingHelperForCrashTest();
}

struct ChildRun
{
    QProcess::ExitStatus Status = QProcess::NormalExit;
    // Stays at -1 until the child has been waited for, so it cannot be taken for a normal exit.
    int ExitCode = -1;
    QStringList Lines;
    bool Finished = false;
};

// Blocks until the child ends, at most about 65 seconds. The caller has to check Finished before
// trusting the other members.
ChildRun runChild(const QString& AScenario, const QString& AFolder)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_CRASH_SCENARIO"), AScenario);
    env.insert(QStringLiteral("QV_CRASH_FOLDER"), AFolder);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    // Standard error stays apart, so messages written there cannot break into the lines that are
    // parsed.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    // The filter selects the one child test, and the first flag is needed because its DISABLED_
    // prefix would otherwise keep it from running.
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=CrashHooksChild.DISABLED_Run")});
    ChildRun run;
    run.Finished = p.waitForFinished(60000);
    // A child that hangs is killed and waited for again, so that it does not outlive the test.
    if (!run.Finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    run.Status = p.exitStatus();
    run.ExitCode = p.exitCode();
    // The output also contains GoogleTest's own progress lines, which is why callers look for
    // prefixes or whole lines.
    run.Lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    return run;
}

QStringList linesStarting(const ChildRun& ARun, const QString& APrefix)
{
    // The prefix is cut off: 'DIALOG /a/b.zip' gives '/a/b.zip'. An empty list means that no such
    // line was printed.
    QStringList r;
    for (const QString& l : ARun.Lines)
        if (l.startsWith(APrefix))
            r << l.mid(APrefix.size());
    return r;
}

// Differs from the 0 and 1 that a GoogleTest program returns, so it proves that
// TerminateProgramNow ended the child.
constexpr int cTerminatedCode = 42;

} // namespace

// The child's side: one scenario, chosen by the environment.
TEST(CrashHooksChild, DISABLED_Run)
{
    const QString scenario = qEnvironmentVariable("QV_CRASH_SCENARIO");
    // Stops the test when it is run by hand with disabled tests enabled but without a scenario.
    ASSERT_FALSE(scenario.isEmpty());
    SetCrashPackageFolder(qEnvironmentVariable("QV_CRASH_FOLDER"));
    // Static because the dialog stays registered until the process ends, longer than this
    // function's locals live.
    static RecordingCrashDialog dialog;
    SetCrashDialogService(&dialog);
    // Replaces the way the program ends. _Exit runs no destructors and flushes nothing, so the
    // line before it depends on say() flushing by itself.
    TerminateProgramNow = [] {
        say(QStringLiteral("TERMINATED"));
        std::_Exit(cTerminatedCode);
    };
    // Comes after the dialog and the ending are in place and before the scenario's timer can fire.
    InstallCrashHooks();
    if (scenario == QStringLiteral("script")) {
        // A timer delays the error until exec() is running, so it comes out of an event handler as
        // it would in the program.
        QTimer::singleShot(0, runScript);
    } else if (scenario == QStringLiteral("program")) {
        QTimer::singleShot(0, ThrowingHelperForCrashTest);
    } else if (scenario == QStringLiteral("two")) {
        dialog.WritePackage = true;
        // The second timer starts inside the first one's handler, so it
        // cannot fire before the first exception was handled, however late
        // a loaded machine starts the loop.
        // The second exception is scheduled by the first one's dialog, so it
        // comes after the first package was named (the handler processes
        // events before that); the program ends after the second one.
        dialog.OnFirstShow = [] {
            QTimer::singleShot(0, [] {
                // Printed before the second throw, so it still shows the package name of the first
                // exception.
                say(QStringLiteral("BEFORE ") + sVorneBugFS);
                // Queued before the throw, because nothing after the throw is executed.
                QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
                ThrowingHelperForCrashTest();
            });
        };
        QTimer::singleShot(0, ThrowingHelperForCrashTest);
    } else if (scenario == QStringLiteral("force")) {
        dialog.ForceTerminateOnShow = true;
        // The second timer has to be set before this function throws. It brings the exception that
        // must end the program without another dialog.
        QTimer::singleShot(0, [] {
            // The next exception comes before the 100 ms have passed.
            QTimer::singleShot(10, ThrowingHelperForCrashTest);
            ThrowingHelperForCrashTest();
        });
    } else if (scenario == QStringLiteral("forcetimer")) {
        // No exception follows here, so only the delay started by ForceTerminate itself can end
        // the program.
        QTimer::singleShot(0, [] { ForceTerminate(); });
    } else if (scenario == QStringLiteral("segv")) {
        QTimer::singleShot(0, crashWithSegv);
    } else if (scenario == QStringLiteral("terminate")) {
        QTimer::singleShot(0, noexceptThrower);
    }
    // Ends the loop after one second if nothing else has. That leaves ample time for the 100 ms of
    // ForceTerminate; the 'two' scenario ends itself.
    if (scenario != QStringLiteral("two"))
        QTimer::singleShot(1000, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    // Shows that the event loop was left normally. The tests in which the program is ended early
    // check that this line is missing.
    say(QStringLiteral("END"));
}

class CrashHooksTest : public ::testing::Test
{
protected:
    // Each test has its own folder, so files counted in it come from that test's child only.
    TempDataDir Folder;
};

TEST_F(CrashHooksTest, AScriptErrorGetsTheScriptMessageAndNoCrashDialog)
{
    const ChildRun run = runChild(QStringLiteral("script"), Folder.path());
    ASSERT_TRUE(run.Finished);
    // The two blanks at the end belong to the message and are compared too.
    EXPECT_EQ(linesStarting(run, QStringLiteral("SCRIPT ")),
              QStringList{QStringLiteral("An exception was thrown inside the running script.  ")});
    EXPECT_TRUE(linesStarting(run, QStringLiteral("DIALOG ")).isEmpty());
    EXPECT_TRUE(run.Lines.contains(QStringLiteral("END")));
}

TEST_F(CrashHooksTest, AProgramErrorShowsTheDialogWithTheThrowingFunctionAndItsLine)
{
    const ChildRun run = runChild(QStringLiteral("program"), Folder.path());
    ASSERT_TRUE(run.Finished);
    const QStringList dialogs = linesStarting(run, QStringLiteral("DIALOG "));
    ASSERT_EQ(dialogs.size(), 1);
    // The name must end in 32 upper-case hexadecimal digits and '.zip', directly below a folder.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/VorneBug_[0-9A-F]{32}\\.zip$")).match(dialogs[0]).hasMatch())
        << dialogs[0].toStdString();
    EXPECT_TRUE(dialogs[0].startsWith(Folder.path()));
    const QString report = linesStarting(run, QStringLiteral("REPORT ")).join(QLatin1Char('\n'));
    EXPECT_TRUE(report.contains(QStringLiteral("program error"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Call Stack Information:")));
    // The throwing function's frame is the first one not indented, with its
    // unit, method and line.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\n\\|[0-9a-f]+\\|[^|]+\\|CrashHooksTest\\.cpp\\|[^|]+\\|"
                                                  "ThrowingHelperForCrashTest\\|\\d+\\|"))
                    .match(report)
                    .hasMatch())
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("2.6 Message       : program error")));
    EXPECT_TRUE(report.contains(QStringLiteral("5.1 Name          : ")));
    EXPECT_TRUE(report.contains(QStringLiteral("6.1 Type    : ")));
    // The runtime's throw function is listed as well, but indented by six blanks after the bar,
    // which sets it apart from the program's own frames.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\n\\|      [^\\n]*__cxa_throw")).match(report).hasMatch())
        << report.toStdString();
    // An ordinary exception does not end the program: the loop went on until its timer.
    EXPECT_TRUE(run.Lines.contains(QStringLiteral("END")));
}

TEST_F(CrashHooksTest, TwoExceptionsMakeTwoPackageNamesAndDeleteTheFirst)
{
    const ChildRun run = runChild(QStringLiteral("two"), Folder.path());
    ASSERT_TRUE(run.Finished);
    const QStringList dialogs = linesStarting(run, QStringLiteral("DIALOG "));
    ASSERT_EQ(dialogs.size(), 2);
    EXPECT_NE(dialogs[0], dialogs[1]);
    // The first name was still current when the second exception was about to be thrown, so
    // handling an error does not clear it.
    EXPECT_EQ(linesStarting(run, QStringLiteral("BEFORE ")), QStringList{dialogs[0]});
    // The first package existed, since the dialog wrote it; naming the second one removes it, and
    // the second stays for sending.
    EXPECT_FALSE(QFile::exists(dialogs[0]));
    EXPECT_TRUE(QFile::exists(dialogs[1]));
}

TEST_F(CrashHooksTest, AfterForceTerminateTheNextExceptionOrTheTimerEndsTheProgram)
{
    ChildRun run = runChild(QStringLiteral("force"), Folder.path());
    ASSERT_TRUE(run.Finished);
    // Two exceptions but one dialog: the second one ends the program instead of being shown.
    EXPECT_EQ(linesStarting(run, QStringLiteral("DIALOG ")).size(), 1);
    EXPECT_TRUE(run.Lines.contains(QStringLiteral("TERMINATED")));
    EXPECT_EQ(run.ExitCode, cTerminatedCode);
    EXPECT_FALSE(run.Lines.contains(QStringLiteral("END")));

    run = runChild(QStringLiteral("forcetimer"), Folder.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, cTerminatedCode);
    EXPECT_FALSE(run.Lines.contains(QStringLiteral("END")));
}

TEST_F(CrashHooksTest, TerminateGoesThroughTheDialogThenEnds)
{
    const ChildRun run = runChild(QStringLiteral("terminate"), Folder.path());
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(linesStarting(run, QStringLiteral("DIALOG ")).size(), 1);
    // The dialog alone does not save the program here; after it the child still ends through
    // TerminateProgramNow.
    EXPECT_EQ(run.ExitCode, cTerminatedCode);
}

TEST_F(CrashHooksTest, ASegmentationFaultWritesABacktraceReportAndEnds)
{
    const ChildRun run = runChild(QStringLiteral("segv"), Folder.path());
    ASSERT_TRUE(run.Finished);
    // The child must die from the signal itself, not through exit(), or QProcess would report a
    // normal end.
    EXPECT_EQ(run.Status, QProcess::CrashExit);
    EXPECT_FALSE(run.Lines.contains(QStringLiteral("END")));
    const QStringList reports = QDir(Folder.path()).entryList({QStringLiteral("VorneCrash_*.txt")}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    QFile f(QDir(Folder.path()).filePath(reports[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Fatal signal %1\nCall Stack Information:\n").arg(SIGSEGV)))
        << text.toStdString();
    // The two heading lines account for two of the line breaks, so at least three more lines must
    // follow them.
    EXPECT_GE(text.count(QLatin1Char('\n')), 5) << text.toStdString();

    // The next start finds the report in the same folder and shows it in the
    // crash dialog once; the report goes.
    struct ShownDialog : IqvCrashDialogService
    {
        int ShowModal() override
        {
            ++Shown;
            return mrCancel;
        }
        void ShowScriptException(const QString&) override {}
        int Shown = 0;
    } dialog;
    SetCrashPackageFolder(Folder.path());
    // The service registered before is put back afterwards, because dialog is a local object and
    // the pointer would outlive it.
    IqvCrashDialogService* before = CrashDialogService();
    SetCrashDialogService(&dialog);
    EXPECT_TRUE(ReportEarlierSignalCrash());
    // The first call removed the report, so there is nothing left to show and the dialog count
    // stays at 1.
    EXPECT_FALSE(ReportEarlierSignalCrash());
    SetCrashDialogService(before);
    SetCrashPackageFolder(QString());
    EXPECT_EQ(dialog.Shown, 1);
    EXPECT_TRUE(dialog.ExceptionMessage.contains(QStringLiteral("Fatal signal %1").arg(SIGSEGV)))
        << dialog.ExceptionMessage.toStdString();
    EXPECT_GE(dialog.oExceptionBlock.size(), 3);
    EXPECT_TRUE(QDir(Folder.path()).entryList({QStringLiteral("VorneCrash_*.txt")}, QDir::Files).isEmpty());
}

TEST_F(CrashHooksTest, StartUpCleanUpDeletesOnlyCrashPackagesInTheProgramFolder)
{
    QDir dir(Folder.path());
    dir.mkdir(QStringLiteral("sub"));
    // Only the first two names fit in both prefix and ending and lie directly in the folder. The
    // others differ in the ending, the prefix or the folder.
    for (const char* name : {"VorneBug_1.zip", "VorneBug_ABC.zip", "VorneBug_1.txt", "Other.zip", "sub/VorneBug_2.zip"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    SetCrashPackageFolder(Folder.path());
    InstallOnlineProgramServices();
    ProgramServices()->StartCrashPackageCleanUp();
    SetProgramServices(nullptr);
    SetCrashPackageFolder(QString());
    // Checked without waiting, so the deletions must be finished by the time the calls above have
    // returned.
    EXPECT_FALSE(dir.exists(QStringLiteral("VorneBug_1.zip")));
    EXPECT_FALSE(dir.exists(QStringLiteral("VorneBug_ABC.zip")));
    EXPECT_TRUE(dir.exists(QStringLiteral("VorneBug_1.txt")));
    EXPECT_TRUE(dir.exists(QStringLiteral("Other.zip")));
    EXPECT_TRUE(dir.exists(QStringLiteral("sub/VorneBug_2.zip")));
}

// Looking for packages or reports left by an earlier run makes no folder:
// the folder comes with the first report written into it.
TEST_F(CrashHooksTest, LookingForEarlierReportsMakesNoFolder)
{
    // The path is only put together, not created, so its existence at the end would show that one
    // of the lookups had made it.
    const QString missing = QDir(Folder.path()).filePath(QStringLiteral("Crash Reports"));
    SetCrashPackageFolder(missing);
    InstallOnlineProgramServices();
    ProgramServices()->StartCrashPackageCleanUp();
    SetProgramServices(nullptr);
    EXPECT_FALSE(ReportEarlierSignalCrash());
    SetCrashPackageFolder(QString());
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(CrashPackages, GoByDefaultToAFolderInTheUsersDataFolder)
{
    // An installed program's own folder is not writable.
    TempDataDir data;
    // Saved so that later tests in this process see the old value. A null array means the variable
    // was not set at all, which differs from set but empty.
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    // An empty name selects the default folder, which is looked up under the changed variable.
    SetCrashPackageFolder(QString());
    const QString folder = CrashPackageFolder();
    const QString package = NewCrashPackageName();
    // Restored before the checks, so the environment is right again whatever they find.
    if (old.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", old);
    EXPECT_TRUE(folder.startsWith(data.path() + QLatin1Char('/'))) << folder.toStdString();
    // By now the folder must really exist, because a package is to be written into it.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(folder).isWritable());
    EXPECT_EQ(QFileInfo(package).absolutePath(), folder);
}

TEST(CrashWebFields, FollowTheRecordAndTheSeverity)
{
    // Without a registered dialog there is no record to read, so the list is empty. This relies on
    // earlier tests having taken their own dialogs back.
    EXPECT_TRUE(CrashWebFields().isEmpty());
    RecordingCrashDialog dialog;
    SetCrashDialogService(&dialog);
    // A reference into the registered dialog, so the values set here are the ones that
    // CrashWebFields() reads.
    TqvExceptionRec& r = dialog.oExceptionRec;
    r.sProduct = QStringLiteral("P");
    r.sUnit = QStringLiteral("U");
    r.sClass = QStringLiteral("C");
    r.sMethod = QStringLiteral("M");
    r.sLine = QStringLiteral("12");
    r.sCustAcct = QStringLiteral("A1");
    r.sCustPIN = QStringLiteral("9999");
    r.sUserName = QStringLiteral("me");
    r.sSeverity = QStringLiteral("Major");
    r.sUserDescr = QStringLiteral("steps");
    // 'Major' gives severity 60 and handler 40. The PIN of 9999 set above must not appear in any
    // field.
    EXPECT_EQ(CrashWebFields(),
              (QStringList{"version=P", "custom_field_2=U", "custom_field_3=C", "custom_field_4=M",
                           "custom_field_5=12", "custom_field_6=A1", "custom_field_7=not available",
                           "custom_field_8=me", "view_state=50", "severity=60", "handler_id=40",
                           "steps_to_reproduce=steps"}));
    dialog.oExceptionRec.sSeverity = QStringLiteral("Minor");
    const QStringList minor = CrashWebFields();
    // Counted from 0, entry 9 is the severity and entry 10 the handler. For 'Minor' the severity
    // drops to 50 and the handler entry stays in the list with an empty value.
    EXPECT_EQ(minor[9], QStringLiteral("severity=50"));
    EXPECT_EQ(minor[10], QStringLiteral("handler_id="));
    // The dialog is a local object, so its pointer must be withdrawn before the function returns.
    SetCrashDialogService(nullptr);
}
