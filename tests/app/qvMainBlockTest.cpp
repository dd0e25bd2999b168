// The main block's start-up in this process, as the program runs it: a home
// whose data folder holds a job that was open at the last exit, so the job
// opens again while the broadcaster is locked; then the Takeoff tab's job
// commands and a plan file given on the command line.
#include "FakeHttpServer.h"
#include "PdfFixtures.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "WhenModal.h"
#include "app/gui/qvProgramStartup.h"
#include "base/qvActionLog.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvJobDialogService.h"
#include "model/qvServices.h"
#include "online/crash/EurekaExceptionForm.h"
#include "online/qvPlanRoom.h"
#include "pages/qvPage.h"
#include "platform/qvRegistry.h"
#include "base/qvExceptions.h"
#include "shell/MainUnit.h"
#include "shell/qvCrashHooks.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvProgramServices.h"
#include "shell/forms/qvForm.h"
#include "storage/qvRoot.h"
#include "workspace/ImageForm.h"
#include "workspace/TakeoffForm.h"
#include "workspace/gui/BatchRenameForm.h"
#include "workspace/gui/BatchRotateForm.h"
#include "workspace/sidebars/PagesSidebarForm.h"
#include "workspace/tools/qvActiveView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Job dialogs whose Email Job is available, counting its use.
class SendingJobDialogs : public IqvJobDialogs
{
public:
    bool SendFileAvailable() override { return true; }
    void SendFile() override { ++Sent; }
    int Sent = 0;
};

// The pages panel's services: counts the add-pages command.
class AddPagesCounter : public IqvPagesPanelServices
{
public:
    void AddPages() override { ++Count; }
    int Count = 0;
};

class MainBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The Help tab's web engine refuses to run as root inside its sandbox.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv(cProgramHomeVariable, QFile::encodeName(Home.path()));
        ApplyProgramHome();
        // The last run left the job "House" open (AUTOOPENLASTJOB is on by default).
        InitializeRoot(ProgramDataFolderForRoot());
        NewChangeGroup(QStringLiteral("New Job"));
        TqvTreeObject* jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        BuildHouse(TqvTreeObject::New<TqvItem>(jobs, false, QString(), QStringLiteral("House")));
        PostChanges();
        Job()->Open(jobs->Items()->ByName(QStringLiteral("House")));
        FinalizeRoot();
        ResetChangeGroups();
        InitializeProgram();
    }
    void TearDown() override
    {
        SetPagesPanelServices(nullptr);
        SetJobDialogs(nullptr);
        ShutDownProgram(Outcome);
        FreeFormList();
        TMainForm::SetScriptEndpointPort(0);
        TMainForm::SetInstancesFolder(QString());
        ResetProgramHome();
        qunsetenv(cProgramHomeVariable);
    }
    void StartUp(const QStringList& AArguments)
    {
        Outcome = StartUpProgram(AArguments);
        ASSERT_EQ(Outcome, suStarted);
        ASSERT_NE(TakeoffForm, nullptr);
        QApplication::processEvents();
    }
    static TqvTreeObject* House() { return Job() ? Job()->LinkedObject() : nullptr; }
    // What the job holds besides its name, set before the last run ended.
    virtual void BuildHouse(TqvTreeObject* AHouse) {}

    TempDataDir Home;
    TqvStartUpOutcome Outcome = suFailed;
};

TEST_F(MainBlockTest, TheLastJobReopenedAtStartUpHasItsJobCommands)
{
    SendingJobDialogs jobDialogs;
    SetJobDialogs(&jobDialogs);
    StartUp({});
    ASSERT_NE(House(), nullptr);
    EXPECT_EQ(House()->GetName(), QStringLiteral("House"));
    ScriptedDialogService dialogs;
    AddPagesCounter pages;
    SetPagesPanelServices(&pages);

    // The work area knows the job is open (its notification came while the
    // broadcaster was locked).
    EXPECT_TRUE(TakeoffForm->btnEmail->isEnabled());
    TakeoffForm->btnEmail->trigger();
    EXPECT_EQ(jobDialogs.Sent, 1);

    TakeoffForm->btnAddPages->trigger();
    EXPECT_EQ(pages.Count, 1);
    TakeoffForm->btnBatchRename->trigger();
    EXPECT_NE(TBatchRenameForm::Instance(), nullptr);
    EXPECT_TRUE(TakeoffForm->btnBatchRename->isChecked());
    TakeoffForm->btnBatchRename->trigger();
    EXPECT_EQ(TBatchRenameForm::Instance(), nullptr);
    QString rotate;
    whenModal([&rotate](QWidget* w) {
        rotate = w->metaObject()->className();
        w->close();
    });
    TakeoffForm->btnBatchRotate->trigger();
    EXPECT_EQ(rotate, QStringLiteral("TBatchRotateForm"));
    EXPECT_TRUE(dialogs.Calls.isEmpty()) << dialogs.Calls.value(0).Msg.toStdString();
}

TEST_F(MainBlockTest, APlanFileOnTheCommandLineJoinsTheReopenedJobAndShows)
{
    TempDataDir files;
    const QString pdf = files.filePath(QStringLiteral("Ground Floor.pdf"));
    ASSERT_TRUE(MakePdfFixture(pdf, {PdfFixturePage{}, PdfFixturePage{}}));
    StartUp({pdf});
    ASSERT_NE(House(), nullptr);
    TqvTreeObject* pages = House()->Items()->ByName(QStringLiteral("Pages"));
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->Items()->Count(), 1);
    TqvTreeObject* plans = pages->Items()->GetItem(0);
    EXPECT_EQ(plans->GetName(), QStringLiteral("Ground Floor"));
    ASSERT_EQ(plans->Items()->Count(), 2);
    // The first sheet is in front of the user.
    EXPECT_EQ(ActivePage(), plans->Items()->GetItem(0));
}

// The reopened job came from a plan room: its plan room is reached again at
// start-up, as at any other open, and the pages panel shows the outcome.
class MainBlockPlanRoomTest : public MainBlockTest
{
protected:
    void BuildHouse(TqvTreeObject* AHouse) override
    {
        const QByteArray document = "<Project><Name>House</Name><Documents><Folder Name=\"Plans\">"
                                    "<File Name=\"a.pdf\">x</File></Folder></Documents></Project>";
        Server.SetReply("GET", QStringLiteral("/project.xml"), {200, document});
        AHouse->Properties()->SetValue(QString::fromLatin1(cPlanRoomLink),
                                       Value(Server.Address() + QStringLiteral("/project.xml")));
        AHouse->Properties()->SetValue(QString::fromLatin1(cPlanRoomLinkData),
                                       Value(PlanRoomDataToStore(QString::fromUtf8(document))));
    }
    FakeHttpServer Server;
};

TEST_F(MainBlockPlanRoomTest, TheReopenedPlanRoomJobConnectsAgain)
{
    ScriptedDialogService dialogs;
    StartUp({});
    ASSERT_NE(House(), nullptr);
    QApplication::processEvents();
    QStringList asked;
    for (const FakeHttpServer::Request& r : std::as_const(Server.Received))
        asked << QString::fromLatin1(r.Method) + QLatin1Char(' ') + r.Target;
    EXPECT_EQ(asked, QStringList{QStringLiteral("GET /project.xml")});
    ASSERT_NE(PagesSidebarForm, nullptr);
    EXPECT_TRUE(PagesSidebarForm->pnlPlanRoom->isVisibleTo(PagesSidebarForm));
    EXPECT_EQ(PagesSidebarForm->lblPlanRoomStatus->text(), QStringLiteral("Connected"));
    EXPECT_TRUE(dialogs.Calls.isEmpty()) << dialogs.Calls.value(0).Msg.toStdString();
}

} // namespace

namespace {
// The program's services, but the plugins' start fails.
class FailingPluginStart : public TqvProgramServices
{
public:
    void InitializePlugins() override { throw EqvException(QStringLiteral("plugin folder unreadable")); }
};

class CrashDialogCount : public IqvCrashDialogService
{
public:
    int ShowModal() override
    {
        Messages << ExceptionMessage;
        return mrCancel;
    }
    void ShowScriptException(const QString&) override {}
    QStringList Messages;
};
} // namespace

TEST_F(MainBlockTest, AFailedStepReachesTheCrashHooksAndShowsAMessageNamingIt)
{
    ScriptedDialogService dialogs;
    CrashDialogCount crash;
    SetCrashDialogService(&crash);
    SetCrashPackageFolder(Home.path());
    FailingPluginStart services;
    SetProgramServices(&services);
    Outcome = StartUpProgram({});
    SetProgramServices(nullptr);
    SetCrashDialogService(nullptr);
    SetCrashPackageFolder(QString());
    InstallProgramServices();

    EXPECT_EQ(Outcome, suFailed);
    EXPECT_EQ(crash.Messages, QStringList{QStringLiteral("plugin folder unreadable")});
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls.at(0).Type, mtError);
    EXPECT_TRUE(dialogs.Calls.at(0).Msg.contains(QStringLiteral("Starting the plugins")))
        << dialogs.Calls.at(0).Msg.toStdString();
    EXPECT_TRUE(dialogs.Calls.at(0).Msg.contains(QStringLiteral("plugin folder unreadable")));
}

// The start-up makes the crash report dialog hidden in place of the error
// box; the Help tab's "Test Error" shows it, and Esc sends nothing.
TEST_F(MainBlockTest, TheHelpTabsTestErrorShowsTheCrashReportDialog)
{
    SetCrashPackageFolder(Home.path());
    StartUp({});
    ASSERT_NE(Form_EurekaException, nullptr);
    EXPECT_EQ(CrashDialogService(), Form_EurekaException);
    EXPECT_TRUE(Form_EurekaException->isHidden());
    QAction* testError = nullptr;
    for (QAction* a : MainForm->findChildren<QAction*>(QStringLiteral("dxBarLargeButton1")))
        testError = a;
    ASSERT_NE(testError, nullptr);
    EXPECT_EQ(testError->text(), QStringLiteral("Test Error"));

    QString message;
    bool shown = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TForm_EurekaException* d = Form_EurekaException;
        if (shown || !d || !d->isVisible() || !d->InformationRead())
            return;
        shown = true;
        message = d->oExceptionRec.sMessage;
        const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            d->grab().save(QDir(folder).filePath(QStringLiteral("crash-testerror.png")));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    poll.start();
    PostEvent([testError] { testError->trigger(); });
    QElapsedTimer clock;
    clock.start();
    while ((!shown || Form_EurekaException->isVisible()) && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    SetCrashPackageFolder(QString());
    EXPECT_TRUE(shown);
    EXPECT_EQ(message, QStringLiteral("This is a test error"));
    EXPECT_TRUE(bUserCanceled);
}
