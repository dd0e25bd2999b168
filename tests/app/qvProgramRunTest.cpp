// The program as the user starts it: the built executable on the offscreen
// platform, with its own temporary home (data folder, action log, registry
// file, start-up log and instance locks). A run ends with SIGTERM, which
// closes the main window as its close button does.
#include "TempDataDir.h"
#include "app/gui/qvProgramStartup.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "model/qvObjects.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "platform/qvRegistry.h"
#include "shell/qvInstanceHandover.h"
#include "shell/qvMessagingInterface.h"
#include "storage/qvRoot.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvProgramRunTestFile {

namespace {

// Runs the built executable as a child process and judges it by its exit code and by what it
// leaves in its home: logs, registry file and stored data. ProgramRun starts the child, polls its
// files for progress and ends it. Tests that need prepared data write it from this process before
// the start, and open the stored data again only after the child has ended, so the two never work
// on the root at once. The switch parser is also tested directly, without a child.
const QString cProgram = QStringLiteral(QV_PROGRAM_PATH);

class ProgramRun
{
public:
    explicit ProgramRun(const TempDataDir& AHome) : FHome(AHome) {}
    ~ProgramRun()
    {
        // A failed ASSERT leaves a test while the child still runs. It is killed here, before the
        // home that was declared ahead of the run is destroyed.
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    void Start(const QStringList& AArguments, const QProcessEnvironment& AExtra = QProcessEnvironment())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QString::fromLatin1(cProgramHomeVariable), FHome.path());
        env.insert(QStringLiteral("HOME"), FHome.filePath(QStringLiteral("user")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FHome.path());
        // Inserted last so that the caller's values win: the first-run test passes its own HOME,
        // which replaces the one set above.
        env.insert(AExtra);
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(cProgram, AArguments);
        // A failure here returns from Start only. The calling test goes on and then fails at its
        // next wait or exit code check.
        ASSERT_TRUE(FProcess.waitForStarted(10000));
    }
    // Waits until the file in the home holds the text.
    bool WaitFor(const QString& AFile, const QString& AText, int ATimeout = 30000)
    {
        QElapsedTimer t;
        t.start();
        // Reads the whole file anew every 50 ms. A file that does not exist yet reads as empty, so
        // waiting may begin before the program has created it.
        while (t.elapsed() < ATimeout) {
            if (Read(AFile).contains(AText))
                return true;
            // The text may have been written between the read above and the end of the process, so
            // the file is read once more before giving the answer.
            if (FProcess.state() == QProcess::NotRunning)
                return Read(AFile).contains(AText);
            QThread::msleep(50);
        }
        return false;
    }
    bool WaitForShown() { return WaitFor(QStringLiteral("actionlog.log"), QStringLiteral("Main Form Shown")); }
    // Ends the run as a session end does; the exit code, -1 when it hung.
    int Stop(int ATimeout = 30000)
    {
        FProcess.terminate();
        return Finish(ATimeout);
    }
    int Finish(int ATimeout = 30000)
    {
        if (!FProcess.waitForFinished(ATimeout))
            return -1;
        // A crash gives -2, which cannot be taken for a real exit code or for the -1 of a run that
        // did not finish in time.
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -2;
    }
    QString Read(const QString& AFile) const
    {
        QFile f(FHome.filePath(AFile));
        // A missing file and an empty one both give an empty string; a test that cares about the
        // difference checks with QFile::exists.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QStringList LogTexts() const
    {
        // Each line is the time, " - " and the text.
        QStringList r;
        // Taking everything from section 1 on keeps a text that itself contains the separator:
        // "10:00 - Saved - twice" gives "Saved - twice". Empty lines are dropped, so the last
        // entry is the last real line of the log.
        for (const QString& line : Read(QStringLiteral("actionlog.log")).split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts))
            r << line.section(QStringLiteral(" - "), 1);
        return r;
    }

private:
    // Only a reference: the home must be declared before the run and outlive it.
    const TempDataDir& FHome;
    QProcess FProcess;
};

// The first-run flag in the home's registry file.
void writeFirstRun(const TempDataDir& AHome)
{
    // The registry file name is a setting of this whole process. It points at the home only while
    // the flag is written and is then put back, so other tests do not write there.
    TqvRegistry::SetRegistryFileName(AHome.filePath(QStringLiteral("registry.ini")));
    {
        // The inner block destroys the registry object before the file name changes again.
        TqvRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + ProgramRegistryKey(), true));
        reg.WriteBool(QStringLiteral("FirstRun"), true);
        reg.Flush();
    }
    TqvRegistry::SetRegistryFileName(QString());
}

bool firstRunKept(const TempDataDir& AHome)
{
    TqvRegistry::SetRegistryFileName(AHome.filePath(QStringLiteral("registry.ini")));
    bool kept = false;
    {
        TqvRegistry reg(HKEY_LOCAL_MACHINE);
        // A key that cannot be opened counts as not kept, just like a key without the value.
        kept = reg.OpenKey(QStringLiteral("\\") + ProgramRegistryKey(), false)
               && reg.ValueExists(QStringLiteral("FirstRun"));
    }
    TqvRegistry::SetRegistryFileName(QString());
    return kept;
}

// Milliseconds of a start-up log line ("[   123 ms] text").
qint64 startupLogTime(const QString& ALog, const QString& AText)
{
    // The text must be the whole message after the bracket, and the first such line counts. For "[
    // 123 ms] Splash shown" the " ms]" is found at position 7, so six characters from position 1
    // are taken, "   123", which trim to 123. The result is -1 when no line matches.
    for (const QString& line : ALog.split(QLatin1Char('\n')))
        if (line.endsWith(QStringLiteral("] ") + AText))
            return line.mid(1, line.indexOf(QStringLiteral(" ms]")) - 1).trimmed().toLongLong();
    return -1;
}

TEST(ProgramRun, StartsAndShutsDownInOrderAndLeavesTheDesktopAlone)
{
    TempDataDir home;
    // HOME is the "user" folder in the home, so this file lies on the desktop the program sees. It
    // has the same name as the program's own data files, and a clean-up that went to the wrong
    // folder would remove it.
    const QString desktopFile = home.writeFile(QStringLiteral("user/Desktop/Data.xml"), "<Item/>");
    ProgramRun run(home);
    run.Start({QStringLiteral("-nosplash")});
    ASSERT_TRUE(run.WaitForShown());
    EXPECT_EQ(run.Stop(), 0);

    const QStringList log = run.LogTexts();
    // Two start lines, the close of the main form and two end lines make five. Stopping here also
    // keeps last() below from being called on an empty list.
    ASSERT_GE(log.size(), 5) << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.value(0), QStringLiteral("***APPLICATION START UP"));
    EXPECT_EQ(log.value(1), QStringLiteral("***Standard ") + QStringLiteral(QV_VERSION_STRING));
    EXPECT_TRUE(log.contains(QStringLiteral("Main Form closed.")));
    EXPECT_EQ(log.value(log.size() - 2), QStringLiteral("***APPLICATION SHUT DOWN"));
    // The row of dashes closes the log, which is why the shut-down text is looked up second from
    // the end.
    EXPECT_EQ(log.last(), QString(24, QLatin1Char('-')));
    EXPECT_TRUE(QFile::exists(desktopFile)) << "the user's own file survives the close";
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("Data/Settings/Data.xml")))) << "the data folder is the home's";
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("QVStartupLog.txt"))));
}

// Everything the program writes on its own goes under its home: a first run
// with the user's folders and the temporary folder elsewhere leaves nothing
// there, nor beside the executable.
TEST(ProgramRun, AFirstRunWritesNothingOutsideTheHome)
{
    TempDataDir home;
    TempDataDir outside;
    writeFirstRun(home);
    const QString programFolder = QFileInfo(cProgram).path();
    // Taken before the start, so that what already lies beside the executable is not counted
    // against the run.
    const QStringList besideBefore = QDir(programFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), outside.filePath(QStringLiteral("user")));
    env.insert(QStringLiteral("TMPDIR"), outside.filePath(QStringLiteral("tmp")));
    // The user's folders as the desktop names them, whatever this session sets.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        env.insert(QString::fromLatin1(name), outside.filePath(QStringLiteral("user/") + QString::fromLatin1(name)));
    QDir().mkpath(outside.filePath(QStringLiteral("user")));
    QDir().mkpath(outside.filePath(QStringLiteral("tmp")));
    ProgramRun run(home);
    run.Start({QStringLiteral("-nosplash")}, env);
    ASSERT_TRUE(run.WaitForShown());
    EXPECT_EQ(run.Stop(), 0);

    // Files and folders alike: an empty folder made there is a write too.
    QStringList written;
    QDirIterator it(outside.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        written << QDir(outside.path()).relativeFilePath(it.next());
    // Only the two folders made by this test are taken out, by their exact names. Anything inside
    // them, such as "user/XDG_CACHE_HOME", is a separate entry and stays in the list.
    written.removeAll(QStringLiteral("user"));
    written.removeAll(QStringLiteral("tmp"));
    EXPECT_TRUE(written.isEmpty()) << written.join(QLatin1Char('\n')).toStdString();
    QStringList beside = QDir(programFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& e : besideBefore)
        beside.removeAll(e);
    EXPECT_TRUE(beside.isEmpty()) << beside.join(QLatin1Char(' ')).toStdString();
    // Shows that the run did create folders of its own, so the empty lists above do not come from
    // a run that wrote nothing.
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("Data/Local Jobs/Templates"))).isDir());
}

TEST(ProgramRun, SigTermWhileAModalMessageIsOpenShutsDownInOrder)
{
    TempDataDir home;
    ProgramRun run(home);
    run.Start({QStringLiteral("-nosplash")});
    ASSERT_TRUE(run.WaitForShown());
    // A relative name handed over is refused with a message box, which runs
    // its own event loop until it is answered.
    ASSERT_TRUE(SendToRunningInstance(home.path(), QStringLiteral("plans.pdf")));
    ASSERT_TRUE(run.WaitFor(QStringLiteral("actionlog.log"), QStringLiteral("Hand-over refused")));
    // The log line does not tell whether the message box is up, so this pause gives it time to
    // open. The signal is meant to arrive while the box's own event loop is running.
    QThread::msleep(500);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitized debug build runs several times slower than the program.
    constexpr int cShutDownLimitMs = 20000;
#else
    constexpr int cShutDownLimitMs = 5000;
#endif
    EXPECT_EQ(run.Stop(cShutDownLimitMs), 0) << "ended through the normal shut-down within the limit";
    const QStringList log = run.LogTexts();
    EXPECT_TRUE(log.contains(QStringLiteral("Termination requested")));
    EXPECT_EQ(log.value(log.size() - 2), QStringLiteral("***APPLICATION SHUT DOWN"));
}

// Which arguments show the splash; the start-up log (first argument
// "-logstartup", any case) tells.
struct SplashCase
{
    QStringList Arguments;
    bool Splash;
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits or underscores.
    const char* Name;
};

class SplashSwitches : public ::testing::TestWithParam<SplashCase>
{
};

TEST_P(SplashSwitches, SplashShowsTwoSecondsUnlessSuppressed)
{
    TempDataDir home;
    ProgramRun run(home);
    run.Start(GetParam().Arguments);
    const QString logName = QStringLiteral("QVStartupLog.txt");
    // With a splash, the main form's log line is not enough to wait for: a stop at that point
    // could come before the splash has closed, and its closing time would be missing from the log.
    if (GetParam().Splash)
        ASSERT_TRUE(run.WaitFor(logName, QStringLiteral("Splash closed")));
    else
        ASSERT_TRUE(run.WaitForShown());
    EXPECT_EQ(run.Stop(), 0);
    const QString log = run.Read(logName);
    EXPECT_TRUE(log.contains(QStringLiteral("] Loading Root..."))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("] Loading Main Form ..."))) << log.toStdString();
    const qint64 shown = startupLogTime(log, QStringLiteral("Splash shown"));
    const qint64 closed = startupLogTime(log, QStringLiteral("Splash closed"));
    if (GetParam().Splash) {
        ASSERT_GE(shown, 0);
        // A missing closing line fails here as well: with the splash shown at 300 and closed at
        // 2310 the difference is 2010, but without the closing line it is -1 - 300 = -301.
        EXPECT_GE(closed - shown, 2000) << log.toStdString();
    } else {
        EXPECT_EQ(shown, -1) << log.toStdString();
    }
}

// The bare word "nosplash" is not a switch, so the splash still shows in that case; with a slash
// or a dash, in any case, it is suppressed.
INSTANTIATE_TEST_SUITE_P(ProgramRun, SplashSwitches,
                         ::testing::Values(SplashCase{{QStringLiteral("-LOGSTARTUP")}, true, "Plain"},
                                           SplashCase{{QStringLiteral("-logstartup"), QStringLiteral("nosplash")}, true, "WordWithoutDash"},
                                           SplashCase{{QStringLiteral("-logstartup"), QStringLiteral("/NoSplash")}, false, "Slash"},
                                           SplashCase{{QStringLiteral("-LogStartup"), QStringLiteral("-nosplash")}, false, "Dash"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(ProgramRun, LogStartupAsTheSecondArgumentDoesNothing)
{
    TempDataDir home;
    ProgramRun run(home);
    run.Start({QStringLiteral("-nosplash"), QStringLiteral("-LOGSTARTUP")});
    ASSERT_TRUE(run.WaitForShown());
    EXPECT_EQ(run.Stop(), 0);
    // These are the switches of the "Dash" case above in reverse order. There the start-up log is
    // written, here it must not exist.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("QVStartupLog.txt"))));
}

// Quick runs keep the registry's first-run flag; a normal run deletes it.
struct FirstRunCase
{
    QString Argument;
    // A quick run ends without being told to, so the test only waits for it. A normal run has to
    // be stopped once its window is shown.
    bool Quick;
    const char* Name;
};

class FirstRunFlag : public ::testing::TestWithParam<FirstRunCase>
{
};

TEST_P(FirstRunFlag, QuickRunsKeepIt)
{
    TempDataDir home;
    writeFirstRun(home);
    ProgramRun run(home);
    run.Start({GetParam().Argument});
    if (GetParam().Quick) {
        EXPECT_EQ(run.Finish(), 0) << "a quick run ends by itself";
    } else {
        ASSERT_TRUE(run.WaitForShown());
        EXPECT_EQ(run.Stop(), 0);
        EXPECT_TRUE(run.Read(QStringLiteral("Data/Settings/Data.xml")).contains(QStringLiteral("Default Measurement Type")))
            << "a first run takes the registry's defaults into the settings";
    }
    // The flag's expected state is the same as Quick: still there after "-init" and "/upload",
    // gone after "-nosplash".
    EXPECT_EQ(firstRunKept(home), GetParam().Quick);
}

INSTANTIATE_TEST_SUITE_P(ProgramRun, FirstRunFlag,
                         ::testing::Values(FirstRunCase{QStringLiteral("-init"), true, "Init"},
                                           FirstRunCase{QStringLiteral("/upload"), true, "Upload"},
                                           FirstRunCase{QStringLiteral("-nosplash"), false, "NormalRun"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(ProgramRun, AFirstRunStoresTheStandardTypesInTheRegistrysMeasurementType)
{
    TempDataDir home;
    writeFirstRun(home);
    TqvRegistry::SetRegistryFileName(home.filePath(QStringLiteral("registry.ini")));
    {
        TqvRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\") + ProgramRegistryKey(), true));
        // Written beside the first-run flag, which has to stay set for the program to take over
        // the registry's defaults. The unit "m²" checked at the end depends on this value.
        reg.WriteString(QStringLiteral("DefaultMeasurementType"), QStringLiteral("Metric"));
        reg.Flush();
    }
    TqvRegistry::SetRegistryFileName(QString());
    ProgramRun run(home);
    run.Start({QStringLiteral("-nosplash")});
    ASSERT_TRUE(run.WaitForShown());
    EXPECT_EQ(run.Stop(), 0);

    // The program has ended, so its data folder can be opened in this process to see what was
    // really stored.
    InitializeRoot(home.filePath(QStringLiteral("Data")));
    for (const char* path : {"\\Types\\Area", "\\Types\\Linear", "\\Types\\Segment", "\\Types\\Count",
                             "\\Types\\Area\\Area Section"})
        EXPECT_TRUE(Root()->FindObject(QString::fromLatin1(path))) << path;
    TqvTreeObject* area = Root()->FindObject(QStringLiteral("\\Types\\Area"));
    // Guards against a missing Area type, so the test fails at the next line and does not crash on
    // a null pointer.
    TqvProperty* qty = area ? area->Properties()->ByName(QStringLiteral("Qty")) : nullptr;
    ASSERT_TRUE(qty);
    EXPECT_EQ(qty->GetUnits(), QStringLiteral("m²"));
    FinalizeRoot();
}

TEST(ProgramRun, InitEndsBeforeStartUp)
{
    TempDataDir home;
    ProgramRun run(home);
    run.Start({QStringLiteral("/INIT")});
    EXPECT_EQ(run.Finish(), 0);
    // A start-up would have written its banner first. No log file at all also gives an empty list.
    EXPECT_TRUE(run.LogTexts().isEmpty());
}

TEST(ProgramRun, ASecondStartOverTheLimitBringsTheFirstForward)
{
    TempDataDir home;
    ProgramRun first(home);
    first.Start({QStringLiteral("-nosplash")});
    ASSERT_TRUE(first.WaitForShown());
    ProgramRun second(home);
    second.Start({QStringLiteral("-nosplash")});
    // The second run is not sent a signal: it must end by itself, with a normal exit code.
    EXPECT_EQ(second.Finish(), 0) << "MAXINSTANCES is 1 by default";
    EXPECT_TRUE(first.WaitFor(QStringLiteral("actionlog.log"), QStringLiteral("Brought to the front by another start")));
    EXPECT_EQ(first.Stop(), 0);
    // Both runs write to the same action log because they share the home, so a second main window
    // would raise this count to 2.
    EXPECT_EQ(first.LogTexts().count(QStringLiteral("Main Form Shown")), 1);
}

TEST(ProgramRun, WithoutALimitBothRun)
{
    TempDataDir home;
    InitializeRoot(home.filePath(QStringLiteral("Data")));
    // Has to be stored before either program starts, since each reads its settings from the data
    // folder. The value 0 stands for no limit.
    Settings()->SetSetting(QStringLiteral("MAXINSTANCES"), Value(int32_t(0)), false);
    Settings()->Save();
    FinalizeRoot();

    ProgramRun first(home), second(home);
    first.Start({QStringLiteral("-nosplash")});
    ASSERT_TRUE(first.WaitForShown());
    second.Start({QStringLiteral("-nosplash")});
    QElapsedTimer t;
    t.start();
    // Both programs write to the one log, so WaitForShown on the second would be satisfied at once
    // by the first one's line. Counting to two is what proves that the second window came up.
    while (first.LogTexts().count(QStringLiteral("Main Form Shown")) < 2 && t.elapsed() < 30000)
        QThread::msleep(50);
    EXPECT_EQ(first.LogTexts().count(QStringLiteral("Main Form Shown")), 2);
    EXPECT_EQ(second.Stop(), 0);
    EXPECT_EQ(first.Stop(), 0);
}

// One request on the program's messaging socket, as another program of the
// user sends it; the answer line, empty when none came in time.
QByteArray sendMessagingRequest(const QString& AFolder, const QByteArray& ARequest, int ATimeoutMs = 30000)
{
    QLocalSocket socket;
    socket.connectToServer(MessagingSocketName(AFolder));
    if (!socket.waitForConnected(3000))
        return QByteArray();
    socket.write(ARequest);
    QElapsedTimer t;
    t.start();
    // A wait may end with only part of the answer or with nothing after 100 ms, so it is repeated
    // until a whole line is there or the time is up.
    while (!socket.canReadLine() && t.elapsed() < ATimeoutMs)
        socket.waitForReadyRead(100);
    // Trimming removes the line end, so an answer "1\n" compares equal to "1".
    return socket.canReadLine() ? socket.readLine().trimmed() : QByteArray();
}

TEST(ProgramRun, AnotherProgramsScriptChangesTheJobAndItsCloseEndsTheProgram)
{
    TempDataDir home;
    QString housePath;
    InitializeRoot(home.filePath(QStringLiteral("Data")));
    WithoutUndo([&] {
        TqvTreeObject* jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        housePath = TqvTreeObject::New<TqvItem>(jobs, false, QString(), QStringLiteral("House"))->FullPath();
    });
    // The root is closed before the start, so the program finds House in the data folder and this
    // process no longer holds it.
    FinalizeRoot();

    ProgramRun run(home);
    run.Start({QStringLiteral("-nosplash")});
    // The socket is there before the main window; a request sent during the
    // start-up runs once the start-up has ended.
    QElapsedTimer t;
    t.start();
    // Waits for the socket and not for the main window, so that the request can arrive while the
    // program is still starting.
    while (!QFileInfo::exists(MessagingSocketName(home.path())) && t.elapsed() < 30000)
        QThread::msleep(20);
    const QByteArray script = "<XMLMessagingInterface><Script inline=\"true\" language=\"pascal\">"
                              "NewChangeGroup('Messaged'); NewItem('" + housePath.toUtf8() + "', '', 'From outside');"
                              " PostChanges;</Script></XMLMessagingInterface>";
    // The first line carries the length of the script in bytes, and the script follows right after
    // the line break. The close request further down has no body and therefore no length.
    EXPECT_EQ(sendMessagingRequest(home.path(), "QVMESSAGING COPYDATA " + QByteArray::number(script.size()) + '\n' + script),
              "1");
    EXPECT_TRUE(run.WaitForShown());
    EXPECT_EQ(sendMessagingRequest(home.path(), "QVMESSAGING CLOSE\n"), "1");
    // No signal is sent here, so an exit code of 0 can only come from the close request.
    EXPECT_EQ(run.Finish(), 0) << "the close request ended the program";
    const QStringList log = run.LogTexts();
    EXPECT_EQ(log.value(log.size() - 2), QStringLiteral("***APPLICATION SHUT DOWN"));
    EXPECT_TRUE(log.contains(QStringLiteral("Main Form closed.")));
    // The sender's process number differs from run to run, so the line is matched by pattern.
    // Exactly one is expected, since the script was sent once.
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^Messaging request from process \\d+: copy data"))).size(), 1)
        << log.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(MessagingSocketName(home.path()))) << "the socket goes with the program";

    InitializeRoot(home.filePath(QStringLiteral("Data")));
    TqvTreeObject* house = Root()->FindObject(housePath);
    ASSERT_NE(house, nullptr);
    EXPECT_NE(house->Items()->ByName(QStringLiteral("From outside")), nullptr) << "posted, so stored";
    FinalizeRoot();
}

TEST(ProgramStartupSwitches, DashOrSlashAndAnyCase)
{
    const QStringList args = {QStringLiteral("file.pdf"), QStringLiteral("/NoSplash"), QStringLiteral("nosplash"),
                              QStringLiteral("-Upload")};
    EXPECT_TRUE(FindSwitch(args, QStringLiteral("nosplash")));
    EXPECT_TRUE(FindSwitch(args, QStringLiteral("upload")));
    // One dash or one slash makes a switch; neither the bare word nor the double dash in the next
    // line is accepted.
    EXPECT_FALSE(FindSwitch({QStringLiteral("nosplash")}, QStringLiteral("nosplash")));
    EXPECT_FALSE(FindSwitch({QStringLiteral("--nosplash")}, QStringLiteral("nosplash")));
    EXPECT_TRUE(QuickAppSwitches({QStringLiteral("/regserver")}));
    EXPECT_TRUE(QuickAppSwitches({QStringLiteral("-INIT")}));
    // "-nosplash" is a switch but not a quick one, and "upload" has no dash or slash, so together
    // they still mean a normal run.
    EXPECT_FALSE(QuickAppSwitches({QStringLiteral("-nosplash"), QStringLiteral("upload")}));
}

} // namespace

} // namespace qvProgramRunTestFile
