// The update wizard against the fake server: the reply decides the page, its
// boxes and message rows; failed checks offer Next again; the package is
// downloaded into the download folder (a temporary one here) without ever
// being run; only web links are opened; closing the wizard while a request
// runs leaves nothing to call into it.
#include "FakeHttpServer.h"
#include "StallingPeers.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "WhenModal.h"
#include "base/qvActionLog.h"
#include "model/qvSettings.h"
#include "online/AutoUpdateForm.h"
#include "online/qvThreadedHTTP.h"
#include "shell/qvProgramServices.h"
#include "shell/qvUpdateCheck.h"
#include "storage/qvRoot.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

const QString cRunning = QStringLiteral("9.1.0.55");

// Stands in for the desktop's link handling. QDesktopServices finds the slot by the name "open"
// given to setUrlHandler, so it must stay a slot of that name taking a QUrl.
class UrlRecorder : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl& AUrl) { Opened << AUrl; }

public:
    QList<QUrl> Opened;
};

// Gives each test its own data, log and download folders, a local server as the update address,
// scripted dialogs and a record of opened links. Environment variables and URL handlers belong to
// the whole process, so SetUp saves or replaces them and TearDown puts them back.
class AutoUpdateFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetActionLogFolder(Dir.filePath(QStringLiteral("log")));
        InitializeRoot(Dir.filePath(QStringLiteral("data")));
        Settings()->SetSetting(QStringLiteral("UPDATEADDRESS"), Value(Server.Address()), false);
        // The download folder comes from the desktop's user folders.
        Downloads = Dir.filePath(QStringLiteral("Downloads"));
        QDir().mkpath(Downloads);
        Dir.writeFile(QStringLiteral("config/user-dirs.dirs"),
                      "XDG_DOWNLOAD_DIR=\"" + Downloads.toUtf8() + "\"\n");
        // Saved before it is overwritten. A null array means the variable was unset, which
        // TearDown keeps apart from one set to an empty text.
        OldConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", Dir.filePath(QStringLiteral("config")).toUtf8());
        // A spy on PATH for every program the desktop could start.
        SpyLog = Dir.filePath(QStringLiteral("spy.log"));
        const QByteArray spy = "#!/bin/sh\necho \"$0 $*\" >> '" + SpyLog.toUtf8() + "'\n";
        for (const char* name : {"xdg-open", "gio", "kde-open", "kde-open5", "exo-open", "gnome-open", "x.run"}) {
            const QString path = Dir.writeFile(QStringLiteral("bin/") + QLatin1String(name), spy);
            // Without the execute permission a search along PATH would pass over the script, and a
            // started program would go unnoticed.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        OldPath = qgetenv("PATH");
        qputenv("PATH", Dir.filePath(QStringLiteral("bin")).toUtf8() + ":" + OldPath);
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), &Opened, "open");
    }
    void TearDown() override
    {
        // The handlers point at a member of this fixture, so they have to be removed before it is
        // destroyed.
        for (const char* scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        qputenv("PATH", OldPath);
        if (OldConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", OldConfigHome);
        FinalizeRoot();
        SetActionLogFolder(QString());
    }

    // A shown wizard whose check got AReply.
    TAutoUpdateForm* checked(const QByteArray& AReply)
    {
        // The reply must be in place before Next is clicked, since that click sends the request.
        // The caller gets the form and has to delete it.
        Server.SetReply("GET", QStringLiteral("/autoupdate/"), {200, AReply});
        auto* form = new TAutoUpdateForm;
        // Set before the click as well, so that the reply is compared with this version and not
        // with that of the test program.
        form->RunningVersion = cRunning;
        form->show();
        clickNext(form);
        waitChecked(form);
        return form;
    }
    static void clickNext(TAutoUpdateForm* AForm)
    {
        QTest::mouseClick(AForm->button(QWizard::NextButton), Qt::LeftButton);
    }
    // A successful check moves on from the welcome page, while a failed one stays there and only
    // its thread goes away. Either ends the wait, so the caller must look at the page to learn
    // which it was.
    static void waitChecked(TAutoUpdateForm* AForm)
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [AForm] { return AForm->currentId() != TAutoUpdateForm::wpWelcome || !AForm->CheckThread(); }, 5000));
    }
    // Returns once no download request is left, whether it finished or failed; callers tell the
    // two apart by the page.
    static void waitDownloaded(TAutoUpdateForm* AForm)
    {
        EXPECT_TRUE(QTest::qWaitFor([AForm] { return !AForm->HTTPThread(); }, 10000));
    }
    // The texts of the boxes shown since Calls was last cleared, in the order they appeared.
    QStringList boxes() const
    {
        QStringList texts;
        for (const auto& call : Dialogs.Calls)
            texts << call.Msg;
        return texts;
    }
    bool anyProgramStarted() const { return QFile::exists(SpyLog); }

    TempDataDir Dir;
    FakeHttpServer Server;
    ScriptedDialogService Dialogs;
    UrlRecorder Opened;
    QString Downloads, SpyLog;
    QByteArray OldConfigHome, OldPath;
};

TEST_F(AutoUpdateFormTest, TheReplyDecidesThePageBoxesRowsAndChanges)
{
    using Row = QPair<QStyle::StandardPixmap, QString>;
    const auto info = QStyle::SP_MessageBoxInformation;
    const auto alert = QStyle::SP_MessageBoxWarning;
    const struct
    {
        const char* Name;
        QByteArray Reply;
        int Page;
        QStringList Boxes;
        QList<Row> Rows;
        QStringList Changes;
        // Looked at only on the page for the latest version; the update page has its own labels to
        // check.
        QString LatestText;
    } cases[] = {
        {"the running version",
         "Version=9.1.0.55\r\nMessageAll=First\r\nInfoMessage=info one\r\nAlertMessage=alert one\r\n"
         "InfoMessage=\r\nInfoMessage=info two\r\nMessageAll=Second\r\nmessageall=not exactly\r\nMessage=not due\r\n",
         TAutoUpdateForm::wpAlreadyHaveLatest,
         {QStringLiteral("First"), QStringLiteral("Second")},
         {{info, QStringLiteral("info one")}, {alert, QStringLiteral("alert one")}, {info, QStringLiteral("info two")}},
         {},
         QStringLiteral("You already have the latest version of Quarvelle.")},
        {"no version", "URL=http://h/x.run\nCHANGE9.1.0.60=a change\nMessageAll=Hello", TAutoUpdateForm::wpAlreadyHaveLatest,
         {QStringLiteral("Hello")}, {}, {}, QStringLiteral("You already have the latest version of Quarvelle.")},
        {"an older version with its own text",
         "Version=9.1.0.50\nCHANGE9.1.0.60=a change\nFailureMessage=<b>Not for your licence</b>",
         TAutoUpdateForm::wpAlreadyHaveLatest, {}, {}, {}, QStringLiteral("Not for your licence")},
        {"a newer version",
         "Version=9.1.0.60\nURL=/pkg/x.run\nMessage=Read me\nchange9.1.0.60=New tool\nCHANGE9.1.0.50=old\n"
         "CHANGEsoon=skipped\nInfoMessage=a\nAlertMessage=b\nInfoMessage=c\nMessageAll=always",
         TAutoUpdateForm::wpUpdateAvailable,
         {QStringLiteral("always"), QStringLiteral("Read me")},
         {{info, QStringLiteral("a")}, {alert, QStringLiteral("b")}, {info, QStringLiteral("c")}},
         {QStringLiteral("New tool")},
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The boxes of the previous case are still recorded and would be counted again.
        Dialogs.Calls.clear();
        TAutoUpdateForm* form = checked(c.Reply);
        ASSERT_EQ(form->currentId(), c.Page);
        EXPECT_EQ(boxes(), c.Boxes);
        // Each of the two result pages has a message panel of its own, and the rows are expected
        // in the one on the page reached.
        QWidget* panel = c.Page == TAutoUpdateForm::wpUpdateAvailable ? form->pnlUpdateMessages
                                                                       : form->pnlLatestMessages;
        QList<Row> rows;
        for (TMessageLabel* row : TAutoUpdateForm::MessageRows(panel))
            rows << Row(row->Icon(), row->Label->text());
        EXPECT_EQ(rows, c.Rows);
        if (c.Page == TAutoUpdateForm::wpUpdateAvailable) {
            QStringList changes;
            for (int i = 0; i < form->lstChanges->count(); ++i)
                changes << form->lstChanges->item(i)->text();
            EXPECT_EQ(changes, c.Changes);
            EXPECT_EQ(form->lblLatestVersion->text(), QStringLiteral("9.1.0.60"));
            EXPECT_EQ(form->lblCurrentVersion->text(), cRunning);
            // The reply gave the path "/pkg/x.run" alone; the wizard completes it with the
            // server's address.
            EXPECT_EQ(form->lblLink->text(), Server.Address() + QStringLiteral("/pkg/x.run"));
            EXPECT_GE(form->height(), 440);
        } else {
            EXPECT_TRUE(form->lblLatest->text().contains(c.LatestText)) << form->lblLatest->text().toStdString();
        }
        EXPECT_TRUE(Server.Requests.last().startsWith(QStringLiteral("/autoupdate/?")));
        delete form;
    }
}

TEST_F(AutoUpdateFormTest, AFailedCheckShowsTheErrorAndOffersNextAgain)
{
    const QString error = QStringLiteral(
        "Error checking for updates.  Please make sure an internet connection is available on this computer.");
    // The 404 carries a body naming a newer version, so the status has to outweigh the text. An
    // answer of 200 with nothing in it counts as a failure too.
    const struct
    {
        const char* Name;
        bool ClosedPort;
        int Status;
        QByteArray Body;
    } cases[] = {
        {"404", false, 404, "Version=9.1.0.60"},
        {"empty reply", false, 200, ""},
        {"closed port", true, 200, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only this case leaves the server's address; the retry below sets it back, which the
        // following cases depend on.
        if (c.ClosedPort)
            Settings()->SetSetting(QStringLiteral("UPDATEADDRESS"),
                                   Value(QStringLiteral("http://127.0.0.1:%1").arg(FakeHttpServer::ClosedPort())), false);
        Server.SetReply("GET", QStringLiteral("/autoupdate/"), {c.Status, c.Body});
        auto* form = new TAutoUpdateForm;
        form->RunningVersion = cRunning;
        form->show();
        clickNext(form);
        // Only Cancel while the check runs.
        EXPECT_FALSE(form->button(QWizard::NextButton)->isVisible());
        EXPECT_TRUE(form->button(QWizard::CancelButton)->isVisible());
        waitChecked(form);
        // A failed check keeps the welcome page and reports in its status label, in red.
        EXPECT_EQ(form->currentId(), TAutoUpdateForm::wpWelcome);
        EXPECT_EQ(form->lblStatus->text(), error);
        EXPECT_TRUE(form->lblStatus->styleSheet().contains(QStringLiteral("red")));
        EXPECT_FALSE(form->pbMarquee->isVisible());
        EXPECT_TRUE(form->button(QWizard::NextButton)->isVisible());
        EXPECT_TRUE(form->button(QWizard::CancelButton)->isVisible());

        // Next checks again once the service answers.
        Settings()->SetSetting(QStringLiteral("UPDATEADDRESS"), Value(Server.Address()), false);
        Server.SetReply("GET", QStringLiteral("/autoupdate/"), {200, "Version=9.1.0.55"});
        clickNext(form);
        waitChecked(form);
        EXPECT_EQ(form->currentId(), TAutoUpdateForm::wpAlreadyHaveLatest);
        // Neither the failure nor the second check puts up a box.
        EXPECT_TRUE(Dialogs.Calls.isEmpty());
        delete form;
    }
}

// The package is a script that would leave a mark if anything ran it.
TEST_F(AutoUpdateFormTest, TheDownloadIsSavedInTheDownloadFolderAndNeverRun)
{
    const QString marker = Dir.filePath(QStringLiteral("ran"));
    // A working shell script: the filler added next is one long comment line, which makes the
    // download big enough to arrive in parts without breaking the script.
    QByteArray package = "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n";
    package += QByteArray(50000, '#');
    Server.SetReply("GET", QStringLiteral("/x.run"), {200, package, 5000, 5});
    // A taken name gets a number.
    const QString earlier = Dir.writeFile(QStringLiteral("Downloads/x.run"), "earlier");
    // The address is relative to the update page and climbs above the root, where it stops, so the
    // file asked for is "/x.run".
    TAutoUpdateForm* form = checked("Version=9.1.0.60\nURL=../../x.run\n");
    ASSERT_EQ(form->currentId(), TAutoUpdateForm::wpUpdateAvailable);
    int highest = 0;
    QObject::connect(form->pbDownload, &QProgressBar::valueChanged, [&](int AValue) {
        // Recorded only when the bar reaches its maximum. A match with the package size later
        // proves both that the maximum was the size in bytes and that the bar got there.
        if (AValue == form->pbDownload->maximum())
            highest = AValue;
    });
    clickNext(form);
    EXPECT_FALSE(form->button(QWizard::NextButton)->isEnabled());
    EXPECT_TRUE(form->pnlDownload->isVisible());
    waitDownloaded(form);
    ASSERT_EQ(form->currentId(), TAutoUpdateForm::wpReadyToInstall);
    EXPECT_EQ(highest, package.size());

    const QFileInfo saved(form->SavedFileName);
    EXPECT_EQ(saved.absolutePath(), QFileInfo(Downloads).absoluteFilePath());
    // "x.run" is taken by the file written above, so the number goes before the extension.
    EXPECT_EQ(saved.fileName(), QStringLiteral("x1.run"));
    QFile file(saved.absoluteFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package);
    // The saved file carries no execute permission for anyone, so it cannot be started directly by
    // accident.
    EXPECT_EQ(saved.permissions() & (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser), 0);
    // "earlier" has 7 bytes; the older file was not overwritten.
    EXPECT_EQ(QFile(earlier).size(), 7);
    EXPECT_TRUE(form->lblSavedTo->text().contains(saved.absoluteFilePath()));

    // Next on the ready page opens the folder, not the package.
    QTest::mouseClick(form->button(QWizard::FinishButton), Qt::LeftButton);
    // The recorder gets the folder's address as a local file link, which is why the "file" scheme
    // needs a handler too.
    ASSERT_EQ(Opened.Opened.size(), 1);
    EXPECT_EQ(Opened.Opened[0], QUrl::fromLocalFile(saved.absolutePath()));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(ActionLogList()->Lines().join('\n').contains(
        QStringLiteral("Install button clicked in Automatic Update Form")));
    // Gives a wrongly started program time to leave its mark before its absence is checked.
    QTest::qWait(50);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(anyProgramStarted());
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    delete form;
}

TEST_F(AutoUpdateFormTest, CancelStopsTheDownloadAndNextStartsItAgain)
{
    Server.SetReply("GET", QStringLiteral("/pkg/x.run"), {200, QByteArray(60000, 'p'), 1000, 20});
    TAutoUpdateForm* form = checked("Version=9.1.0.60\nURL=/pkg/x.run\n");
    ASSERT_EQ(form->currentId(), TAutoUpdateForm::wpUpdateAvailable);
    clickNext(form);
    // Waits until part of the package has arrived, so that Cancel interrupts a running transfer
    // and not one still to begin.
    ASSERT_TRUE(QTest::qWaitFor([form] { return form->pbDownload->value() >= 2000; }, 5000));
    QTest::mouseClick(form->button(QWizard::CancelButton), Qt::LeftButton);
    // During a download Cancel ends only the transfer; the wizard stays open on the same page,
    // ready for another try.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->currentId(), TAutoUpdateForm::wpUpdateAvailable);
    EXPECT_EQ(form->lblUpdatesAvailable->text(), QStringLiteral("Updates are Available. Click \"Next\" to download."));
    EXPECT_TRUE(form->button(QWizard::NextButton)->isEnabled());
    EXPECT_FALSE(form->pnlDownload->isVisible());
    EXPECT_EQ(form->HTTPThread(), nullptr);
    // Time for late events of the stopped request. After it the folder must still be empty, with
    // no partial file left behind.
    QTest::qWait(100);
    EXPECT_TRUE(QDir(Downloads).isEmpty());

    // Other bytes than in the first reply, so anything left over from the cancelled download would
    // show in the saved file.
    Server.SetReply("GET", QStringLiteral("/pkg/x.run"), {200, QByteArray(60000, 'q')});
    clickNext(form);
    waitDownloaded(form);
    ASSERT_EQ(form->currentId(), TAutoUpdateForm::wpReadyToInstall);
    QFile file(form->SavedFileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(60000, 'q'));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    delete form;
}

TEST_F(AutoUpdateFormTest, AFailedOrMissingDownloadIsReportedAndNextStaysOffered)
{
    // A package that drips a byte at a time, and one redirected to a peer
    // that sends nothing, end after one stall window naming the address.
    const StalledDownloads stalls(QStringLiteral("/x.run"));
    const QString unable =
        QStringLiteral("Unable to download updates.  Please make sure an internet connection is available.");
    // Box is the first line of the message and Reason a text to be found anywhere in it. A local
    // file address gets the same message as a missing one, while failed transfers name the address
    // they were fetching.
    const struct
    {
        const char* Name;
        QByteArray Reply;
        QString Box;
        QString Reason;
    } cases[] = {
        {"no address", "Version=9.1.0.60\n",
         QStringLiteral("Error accessing URL for downloading. Please contact technical support."), QString()},
        {"a local file", "Version=9.1.0.60\nURL=file:///bin/sh\n",
         QStringLiteral("Error accessing URL for downloading. Please contact technical support."), QString()},
        {"not found", "Version=9.1.0.60\nURL=/pkg/missing.run\n", unable, QStringLiteral("/pkg/missing.run")},
        {"drip", "Version=9.1.0.60\nURL=" + stalls.Drip.Address().toUtf8() + "/x.run\n", unable,
         stalls.Drip.Address() + QStringLiteral("/x.run (127.0.0.1): ") + StalledDownloads::cDripReason},
        {"redirect to a silent peer", "Version=9.1.0.60\nURL=" + stalls.Redirect.Address().toUtf8() + "/x.run\n",
         unable, stalls.Redirect.Address() + QStringLiteral("/x.run (127.0.0.1): ") + StalledDownloads::cSilentReason},
    };
    Server.SetReply("GET", QStringLiteral("/pkg/missing.run"), {404, "gone"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TAutoUpdateForm* form = checked(c.Reply);
        ASSERT_EQ(form->currentId(), TAutoUpdateForm::wpUpdateAvailable);
        // Drops what the check itself may have shown, so that exactly one box has to come from the
        // download.
        Dialogs.Calls.clear();
        clickNext(form);
        waitDownloaded(form);
        ASSERT_EQ(boxes().size(), 1);
        // Only the first line is compared, because the reason follows on later lines.
        EXPECT_EQ(boxes()[0].section(QLatin1Char('\n'), 0, 0), c.Box);
        EXPECT_TRUE(boxes()[0].contains(c.Reason)) << boxes()[0].toStdString();
        EXPECT_EQ(form->currentId(), TAutoUpdateForm::wpUpdateAvailable);
        EXPECT_TRUE(form->button(QWizard::NextButton)->isEnabled());
        EXPECT_FALSE(form->pnlDownload->isVisible());
        EXPECT_TRUE(QDir(Downloads).isEmpty());
        delete form;
    }
    EXPECT_FALSE(anyProgramStarted());
}

TEST(AutoUpdateDownloadName, TheNameStaysInsideTheFolder)
{
    TempDataDir dir;
    dir.writeFile(QStringLiteral("taken.run"), "x");
    // The name is taken after percent-decoding: "..%2F..%2Fy.run" becomes "../../y.run", of which
    // "y.run" is left, and a decoded backslash separates folders too. A name of only dots, or
    // none, becomes "update". A leading dot is dropped, ':' and '*' turn into '_', and the query
    // is not part of the name. "taken.run" exists already, so it becomes "taken1.run".
    const struct
    {
        const char* URL;
        const char* Name;
    } cases[] = {
        {"http://h/pkg/x.run", "x.run"},
        {"http://h/../../x.run", "x.run"},
        {"http://h/pkg/..%2F..%2Fy.run", "y.run"},
        {"http://h/pkg/a%5Cb.run", "b.run"},
        {"http://h/pkg/%2E%2E", "update"},
        {"http://h/pkg/", "update"},
        {"http://h/pkg/.hidden", "hidden"},
        {"http://h/pkg/a%3Ab%2A.run?v=2", "a_b_.run"},
        {"http://h/taken.run", "taken1.run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.URL);
        EXPECT_EQ(TAutoUpdateForm::DownloadFileName(dir.path(), QString::fromLatin1(c.URL)),
                  dir.filePath(QString::fromLatin1(c.Name)));
    }
}

TEST_F(AutoUpdateFormTest, OnlyAWebLinkIsOpenedAndThenTheWizardCloses)
{
    // Answer is the scripted reply to the question, and Opens tells whether the link should then
    // reach the desktop. The file link is answered with Ok, so it is its scheme that stops it.
    const struct
    {
        const char* Name;
        QByteArray Reply;
        int Answer;
        bool Opens;
    } cases[] = {
        {"web link", "Version=9.1.0.60\nURL=https://downloads.example/x.run\n", mrOk, true},
        {"question cancelled", "Version=9.1.0.60\nURL=https://downloads.example/x.run\n", mrCancel, false},
        {"file link", "Version=9.1.0.60\nURL=file:///usr/bin/x.run\n", mrOk, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Opened.Opened.clear();
        TAutoUpdateForm* form = checked(c.Reply);
        ASSERT_EQ(form->currentId(), TAutoUpdateForm::wpUpdateAvailable);
        Dialogs.Calls.clear();
        // Scripted ahead of the click, since the question is asked while the click is being
        // handled.
        Dialogs.answer(c.Answer);
        QTest::mouseClick(form->lblLink, Qt::LeftButton);
        ASSERT_FALSE(Dialogs.Calls.isEmpty());
        // The question comes first for a file link as well; just the first box is compared, so a
        // later one does not matter here.
        EXPECT_EQ(Dialogs.Calls[0].Msg,
                  QStringLiteral("Pressing 'Ok' will launch your default browser to download the update.\n"
                                 "Quarvelle will be closed so the update can run.\n\nWould you like to continue?"));
        QTest::qWait(30);
        ASSERT_EQ(Opened.Opened.size(), c.Opens ? 1 : 0);
        if (c.Opens) {
            EXPECT_EQ(Opened.Opened[0], QUrl(QStringLiteral("https://downloads.example/x.run")));
        }
        // The wizard closes only when a link was really opened; after a cancel or a refused link
        // it stays.
        EXPECT_EQ(form->isVisible(), !c.Opens);
        delete form;
    }
    EXPECT_FALSE(anyProgramStarted());
}

// Closing while the check or the download still runs: the requests are
// stopped and detached, so their end events never reach the freed wizard.
TEST_F(AutoUpdateFormTest, ClosingDuringACheckOrADownloadLeavesNoEventToReachIt)
{
    Server.SetReply("GET", QStringLiteral("/pkg/x.run"), {200, QByteArray(40000, 'p'), 1000, 20});
    for (const bool duringDownload : {false, true}) {
        SCOPED_TRACE(duringDownload ? "download" : "check");
        // Turns null by itself when the request is destroyed, so it can be watched safely after
        // the wizard that started it is gone.
        QPointer<TThreadedHTTP> request;
        TAutoUpdateForm* form;
        if (duringDownload) {
            form = checked("Version=9.1.0.60\nURL=/pkg/x.run\n");
            clickNext(form);
            ASSERT_TRUE(QTest::qWaitFor([form] { return form->pbDownload->value() > 0; }, 5000));
            request = form->HTTPThread();
        } else {
            // Sent slowly so that the check is still running at the close. Its MessageAll would
            // put up a box if the reply were still handled.
            Server.SetReply("GET", QStringLiteral("/autoupdate/"), {200, "Version=9.1.0.60\nMessageAll=late", 4, 50});
            form = new TAutoUpdateForm;
            form->show();
            clickNext(form);
            request = form->CheckThread();
        }
        // Proves that a request existed when the wizard closed; otherwise the rest would pass
        // without testing anything.
        ASSERT_TRUE(request);
        form->close();
        EXPECT_FALSE(form->isVisible());
        delete form;
        // The stopped request frees itself; nothing else happens.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !request; }, 5000));
        // Waits for events that might still come. None may show a box or leave a file in the
        // download folder.
        QTest::qWait(300);
        EXPECT_TRUE(Dialogs.Calls.isEmpty());
        EXPECT_TRUE(QDir(Downloads).isEmpty());
    }
}

TEST_F(AutoUpdateFormTest, ADoubleClickOnTheChangesOpensTheirList)
{
    TAutoUpdateForm* form = checked("Version=9.1.0.60\nURL=/x.run\nCHANGE9.1.0.56=one\nCHANGE9.1.0.60=two\n");
    ASSERT_EQ(form->lstChanges->count(), 2);
    QStringList shown;
    QSize size;
    // Armed before the double click, which does not return while the modal list is open. The
    // lambda fills size and shown by reference and closes the window, which lets the test go on to
    // the checks.
    whenModal([&](QWidget* AWindow) {
        size = AWindow->size();
        if (auto* list = AWindow->findChild<QListWidget*>())
            for (int i = 0; i < list->count(); ++i)
                shown << list->item(i)->text();
        AWindow->close();
    });
    QListWidget* list = form->lstChanges;
    // The page's layout follows the wizard's new height first.
    QTest::qWait(50);
    ASSERT_TRUE(list->isVisible());
    // The rectangle is in the coordinates of the viewport, so the clicks have to go to the
    // viewport and not to the list itself.
    const QPoint at = list->visualItemRect(list->item(0)).center();
    // An item view takes a double click only on the item pressed before it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(size, QSize(800, 600));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    delete form;
}

// The start-up's question through the installed services: No ends there,
// Yes runs the wizard.
TEST_F(AutoUpdateFormTest, TheQuestionRunsTheWizardOnYes)
{
    InstallOnlineProgramServices();
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        QString question, questionTitle, wizardTitle;
        // Has to be armed before ShowAutoUpdate, which blocks until its windows are closed. The
        // captured texts are therefore filled by the time it returns.
        whenModal([&](QWidget* AWindow) {
            auto* form = qobject_cast<TAutoUpdateAvailableForm*>(AWindow);
            ASSERT_NE(form, nullptr);
            questionTitle = form->windowTitle();
            question = form->lblText->text();
            QTest::mouseClick(yes ? form->btnYes : form->btnNo, Qt::LeftButton);
            // The question is gone; the next modal window is the wizard.
            if (yes) {
                // Armed only on Yes. After No it would stay waiting for a window that does not
                // come.
                whenModal([&](QWidget* AWizard) {
                    wizardTitle = AWizard->windowTitle();
                    AWizard->close();
                });
            }
        });
        ProgramServices()->ShowAutoUpdate();
        EXPECT_EQ(questionTitle, QStringLiteral("Automatic Update Available"));
        EXPECT_EQ(question, QStringLiteral("An Automatic Update is available!\n\n"
                                           "Do you want to run the Automatic Update wizard now?"));
        // Stays empty after No, which shows that no wizard was run.
        EXPECT_EQ(wizardTitle, yes ? QStringLiteral("Automatic Update") : QString());
    }
    // The services and the handler are shared by the whole process and are reset here, so that
    // later tests do not find them installed.
    SetProgramServices(nullptr);
    TThreadedHTTP::SetInternetDisconnectedHandler(nullptr);
}

} // namespace

#include "AutoUpdateFormTest.moc"
