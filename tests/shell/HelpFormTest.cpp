// The Help work area: the page buttons' addresses, the local page shown for
// any status but 200, the customer number, and the buttons that do not
// navigate the embedded browser.
#include "FakeHttpServer.h"
#include "ScriptedDialogService.h"
#include "ShellTestScope.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "base/qvSystem.h"
#include "model/qvSettings.h"
#include "shell/MainUnit.h"
#include "shell/forms/HelpForm.h"
#include "shell/qvShellServices.h"
#include "storage/qvRoot.h"

#include <QAction>
#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Stands in for the web engine: fetches with the network access manager,
// shows a page that came with 200 and reports it loaded, and reports any
// other status (0 when nothing answered) as a navigation error, the way the
// engine does.
THelpForm::TBrowser fetchingBrowser(THelpForm* AForm)
{
    // The form is the view's parent and the view is the manager's, so deleting the form ends all
    // three and a test that deletes its form has nothing more to release.
    auto* view = new QTextBrowser(AForm);
    auto* net = new QNetworkAccessManager(view);
    THelpForm::TBrowser browser;
    browser.Widget = view;
    browser.Navigate = [AForm, view, net](const QUrl& AUrl) {
        QNetworkReply* reply = net->get(QNetworkRequest(AUrl));
        // The view is the connection's context object: once it is destroyed Qt drops the
        // connection, so a late reply cannot reach the captured view or form.
        QObject::connect(reply, &QNetworkReply::finished, view, [AForm, view, reply] {
            // Deleted from the event loop, since this code runs inside the reply's own signal and
            // still reads its status and body below.
            reply->deleteLater();
            // With no HTTP answer the attribute is an invalid variant and toInt() makes 0 of it,
            // so a closed port takes the error branch as status 0.
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 200) {
                // The text is set before the form is told, so a test that waits for the form's
                // state after a load can read the page at once.
                view->setHtml(QString::fromUtf8(reply->readAll()));
                AForm->WebBrowser1NavigateComplete();
            } else {
                AForm->WebBrowser1NavigateError(status);
            }
        });
    };
    // Local pages go straight into the view and past the network manager, so showing one adds
    // nothing to Server.Requests. The tests that compare request counts rest on this.
    browser.SetHtml = [view](const QString& AHtml) { view->setHtml(AHtml); };
    return browser;
}

// Every test runs against its own fake server. The form's two static hooks are replaced, one to
// make a fetching text view in place of the web engine, the other to record addresses meant for
// the user's browser.
class HelpFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before a help form exists, because the form asks for its start page as soon as its
        // browser is made.
        Settings()->SetSetting(QStringLiteral("MAKERWEBADDRESS"), Value(Server.Address()), false);
        THelpForm::CreateBrowser = fetchingBrowser;
        THelpForm::OpenInUserBrowser = [this](const QUrl& AUrl) { Opened << AUrl; };
        Main = TMainForm::CreateMainForm();
        // The main window is created maximized. It has to leave that state for the fixed size
        // below to count.
        Main->setWindowState(Qt::WindowNoState);
        Main->resize(1000, 700);
    }
    void TearDown() override
    {
        delete Main;
        // MainForm lives outside the fixture, so it is cleared by hand; otherwise it could still
        // point at the window just deleted.
        MainForm = nullptr;
        THelpForm::CreateBrowser = SavedBrowser;
        THelpForm::OpenInUserBrowser = SavedOpen;
    }
    // The form shown, once its browser is made (events run after the
    // first showing).
    THelpForm* create()
    {
        THelpForm* form = TqvDockForm::Create<THelpForm>(Main);
        Main->show();
        form->show();
        // EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // failure here the caller gets a form whose WebBrowser1 is still null.
        EXPECT_TRUE(QTest::qWaitFor([form] { return form->WebBrowser1 != nullptr; })) << "the browser was not made";
        return form;
    }
    QTextBrowser* view(THelpForm* AForm) { return qobject_cast<QTextBrowser*>(AForm->WebBrowser1); }
    QString expectedTarget(const QString& APath)
    {
        // A request line needs at least a slash, so the web site button's empty path arrives as
        // "/" followed by the common parameters.
        return (APath.isEmpty() ? QStringLiteral("/") : APath) + CommonUrlParams(true);
    }

    FakeHttpServer Server;
    TMainForm* Main = nullptr;
    QList<QUrl> Opened;
    // Both hooks are read while the fixture is constructed, which is before SetUp replaces them.
    // Read any later, they would save the test's own functions and TearDown would restore nothing.
    std::function<THelpForm::TBrowser(THelpForm*)> SavedBrowser = THelpForm::CreateBrowser;
    std::function<void(const QUrl&)> SavedOpen = THelpForm::OpenInUserBrowser;
    ShellTestScope Shell;
};

TEST_F(HelpFormTest, EachPageButtonAsksForTheHelpAddressWithItsPathAndTheQuery)
{
    // The answer must be ready before create(), which already causes the first request.
    Server.Body = "<html><body>help</body></html>";
    THelpForm* form = create();
    // Creation performs Home.
    ASSERT_TRUE(Server.WaitForRequests(1));
    EXPECT_EQ(Server.Requests[0], expectedTarget(QStringLiteral("/help")));
    EXPECT_FALSE(form->btnBack->isEnabled());
    EXPECT_FALSE(form->btnForward->isEnabled());

    // A null LogLine means that no log line is looked for, as with Home. The empty Path stands for
    // the root of the site.
    const struct
    {
        QAction* Button;
        const char* Path;
        const char* LogLine;
    } cases[] = {{form->btnHome, "/help", nullptr},
                 {form->btnOnlineHelp, "/help9/onlinehelp/", "Online Help Button Clicked"},
                 {form->btnOnlineVideos, "/tutorialvideos", "Online Tutorial Videos Button Clicked"},
                 {form->btnWebSite, "", "Web Site Button Clicked"},
                 {form->btnForum, "/help9/forum/", "Forum Button Clicked"},
                 {form->btnSuggestionBox, "/suggestionbox", "Suggestion Box Button Clicked"},
                 {form->btnRemoteAssistance, "/webmeeting", "Remote Assistance Button Clicked"}};
    for (const auto& c : cases) {
        // The count is taken before the click, so the wait ends with the request this click
        // caused. Home on creation makes it 1, the first click then waits for 2, and last() is
        // that click's request.
        const qsizetype before = Server.Requests.size();
        c.Button->trigger();
        ASSERT_TRUE(Server.WaitForRequests(int(before) + 1)) << c.Path;
        EXPECT_EQ(Server.Requests.last(), expectedTarget(QString::fromLatin1(c.Path)));
        if (c.LogLine) {
            EXPECT_TRUE(GetActionLogText().contains(QString::fromLatin1(c.LogLine))) << c.LogLine;
        }
    }
    // WaitForRequests only tells that the server was asked. The reply still has to travel back and
    // be put into the view.
    QTest::qWait(50);
    EXPECT_TRUE(view(form)->toPlainText().contains(QStringLiteral("help")));

    // "Report a Bug" opens the user's own browser, not the embedded one.
    const qsizetype requests = Server.Requests.size();
    form->btnBetaReports->trigger();
    ASSERT_EQ(Opened.size(), 1);
    // Here the whole address is compared, host included, since the hook receives a URL and not the
    // target of a request.
    EXPECT_EQ(Opened[0], QUrl(Server.Address() + expectedTarget(QStringLiteral("/betatools/betareports"))));
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Beta Reports Button Clicked")));
    // Leaves time for a request to arrive, so that an unchanged count shows the embedded browser
    // stayed where it was.
    QTest::qWait(50);
    EXPECT_EQ(Server.Requests.size(), requests);
}

TEST_F(HelpFormTest, AnyStatusButOkShowsTheNoConnectionPage)
{
    // The first pass gets a 404 with a body, the second no answer at all, reported as status 0.
    // The closed port comes last because the changed address is not put back inside the loop.
    for (const bool closedPort : {false, true}) {
        SCOPED_TRACE(closedPort ? "closed port" : "404");
        Server.Status = 404;
        Server.Body = "<html><body>missing</body></html>";
        if (closedPort)
            Settings()->SetSetting(QStringLiteral("MAKERWEBADDRESS"),
                                   Value(QStringLiteral("http://127.0.0.1:%1").arg(FakeHttpServer::ClosedPort())),
                                   false);
        THelpForm* form = create();
        // The page's table is 720 wide, so a form of 900 leaves room for the body's grey beside
        // it, which the pixel checks below need.
        form->resize(900, 600);
        QTextBrowser* browser = view(form);
        // This word is in the local page's last paragraph and not in the server's body, so finding
        // it tells the two pages apart.
        ASSERT_TRUE(QTest::qWaitFor([&] { return browser->toPlainText().contains(QStringLiteral("firewall")); }));
        EXPECT_EQ(browser->document()->metaInformation(QTextDocument::DocumentTitle),
                  QStringLiteral("No Connection Found"));
        const QString text = browser->toPlainText();
        EXPECT_FALSE(text.contains(QStringLiteral("missing")));
        // The page's double line breaks become empty lines in the plain text. With those skipped,
        // three breaks leave four paragraphs, and the size is asserted before they are indexed.
        const QStringList paragraphs = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(paragraphs.size(), 4) << text.toStdString();
        EXPECT_TRUE(paragraphs[0].startsWith(QStringLiteral("Quarvelle has detected that you are currently not")));
        EXPECT_TRUE(paragraphs[1].contains(QStringLiteral("working")));
        EXPECT_EQ(paragraphs[2],
                  QStringLiteral("If you require assistance please contact your Quarvelle support representative."));
        EXPECT_TRUE(paragraphs[3].startsWith(QStringLiteral("If you feel that this is a firewall issue")));

        // The grey body around a white cell.
        const QImage shot = browser->viewport()->grab().toImage();
        EXPECT_EQ(shot.pixelColor(2, 2), QColor(0xbb, 0xbb, 0xbb));
        bool white = false;
        // Every third pixel in both directions is enough to hit a cell hundreds of pixels wide,
        // and both loops stop at the first white one.
        for (int y = 0; y < shot.height() && !white; y += 3)
            for (int x = 0; x < shot.width() && !white; x += 3)
                white = shot.pixelColor(x, y) == QColor(Qt::white);
        EXPECT_TRUE(white);
        delete form;
    }
}

// The page is plain text from a free function, so no fixture, server or window is needed. The
// parts are compared as exact substrings: a change of spacing or attribute order in the page fails
// here.
TEST(HelpFormPage, IsTransitionalXhtmlWithTheStyledBodyAndOneWhiteCell)
{
    const QString page = NoConnectionPage();
    for (const char* part :
         {"-//W3C//DTD XHTML 1.0 Transitional//EN", "charset=utf-8", "<title>No Connection Found</title>",
          "font-family: Arial, Helvetica, sans-serif", "background-color: #bbbbbb", "height: auto", "width: 720px",
          "margin-left: auto; margin-right: auto", "padding: 30px", "font-size: 20px", "<body class=\"body\"",
          "<table width=\"720\" border=\"2\" cellpadding=\"10\">", "<td bgcolor=\"#FFFFFF\"><p align=\"left\">"})
        EXPECT_TRUE(page.contains(QString::fromLatin1(part))) << part;
    EXPECT_EQ(page.count(QStringLiteral("<br /><br />")), 3);
}

TEST_F(HelpFormTest, CustomerNumberLineEndsInFourBlanks)
{
    THelpForm* form = create();
    // The caption's own blank after the colon, then the four.
    EXPECT_EQ(form->BarStatic_CustNo->text(), QStringLiteral("Your Customer # : ") + QStringLiteral("    "));
    Settings()->SetSetting(QStringLiteral("CustomerNum"), Value(QStringLiteral("C-1042")), false);
    // The new number is expected once the form has been shown again; nothing is claimed about the
    // label before that.
    form->hide();
    form->show();
    EXPECT_EQ(form->BarStatic_CustNo->text(), QStringLiteral("Your Customer # : C-1042    "));
}

TEST_F(HelpFormTest, HiddenButtonsAndTheOtherCommands)
{
    THelpForm* form = create();
    EXPECT_EQ(form->GetDefaultIndex(), 90);
    for (QAction* hidden : {form->Button_ExceptionEditor, form->btnReferAFriend, form->btnDebugWindow,
                            form->btnViewActionLog, form->btnKnownIssues, form->btnBetaStandings,
                            form->dxBarLargeButton1, form->dxBarLargeButton2})
    {
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
        bool buttonShown = false;
        // The buttons are checked as well as the actions. isHidden() asks about the button itself,
        // so one that is unseen merely because its parent is hidden would still count as shown. An
        // action without a button passes.
        for (QToolButton* b : form->findChildren<QToolButton*>())
            if (b->defaultAction() == hidden)
                buttonShown = !b->isHidden();
        EXPECT_FALSE(buttonShown) << hidden->objectName().toStdString();
    }
    try {
        form->TestErrorClick();
        ADD_FAILURE() << "no exception";
    } catch (const EqvException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("This is a test error"));
    }

    // Offline, "Check for Updates" refuses.
    ScriptedDialogService dialogs;
    // Set before the click, since the command looks at the main window's state and not at the
    // network.
    Main->SetInternetDisconnected(true);
    form->btnAutoUpdate->trigger();
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Msg, QStringLiteral("Problem with connecting to internet.  Please correct    \n"
                                                   "connection problem and restart Quarvelle.   "));
    EXPECT_EQ(dialogs.Calls[0].Type, mtError);
    // The refusal comes before the click is logged, unlike the page buttons, whose log lines are
    // checked above.
    EXPECT_FALSE(GetActionLogText().contains(QStringLiteral("Automatic Update Button Clicked")));
}

// The help screen and the main window share one state of being online.
TEST_F(HelpFormTest, TheHelpPagesAndTheMainWindowAgreeOnBeingOnline)
{
    // A page that does not load marks the program disconnected.
    Server.Status = 404;
    THelpForm* form = create();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->ShowsNoConnectionPage(); }));
    EXPECT_TRUE(Main->InternetDisconnected());
    // One that loads marks it connected again.
    Server.Status = 200;
    Server.Body = "<html><body>start page</body></html>";
    form->btnHome->trigger();
    // The wait is for the shared state, which changes after the view has its text, so the page can
    // be read below without another wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Main->InternetDisconnected(); }));
    EXPECT_FALSE(form->ShowsNoConnectionPage());
    EXPECT_TRUE(view(form)->toPlainText().contains(QStringLiteral("start page")));
    // Marked disconnected elsewhere (the update check): the local page.
    Main->SetInternetDisconnected(true);
    // No wait here: setting the state switches to the local page within the call.
    EXPECT_TRUE(form->ShowsNoConnectionPage());
    EXPECT_TRUE(view(form)->toPlainText().contains(QStringLiteral("firewall")));
    // Connected again: the start page comes back.
    const qsizetype requests = Server.Requests.size();
    Main->SetInternetDisconnected(false);
    ASSERT_TRUE(Server.WaitForRequests(int(requests) + 1));
    EXPECT_EQ(Server.Requests.last(), expectedTarget(QStringLiteral("/help")));
    // The request has been received by now, but its reply still has to be shown, hence the second
    // wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view(form)->toPlainText().contains(QStringLiteral("start page")); }));
    EXPECT_FALSE(form->ShowsNoConnectionPage());
}

// The browser is made on the screen's first showing, and shows then what was
// asked for while the screen was hidden: the start page, or the local page
// while the program counts itself disconnected.
TEST_F(HelpFormTest, TheFirstShowingMakesTheBrowserWithThePageAskedForMeanwhile)
{
    Server.Body = "<html><body>start page</body></html>";
    // DisconnectedWhileHidden lists the states set, in order, between creation and first showing.
    // The last one decides: true then false ends with the start page.
    const struct
    {
        const char* Name;
        std::vector<bool> DisconnectedWhileHidden;
        bool LocalPage;
    } cases[] = {{"nothing asked", {}, false},
                 {"disconnected", {true}, true},
                 {"disconnected, then online again", {true, false}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The "disconnected" case leaves the main window offline, so each case starts by putting
        // it online.
        Main->SetInternetDisconnected(false);
        const qsizetype requests = Server.Requests.size();
        // Made directly and not through create(), which would show the form and so make the
        // browser too early.
        THelpForm* form = TqvDockForm::Create<THelpForm>(Main);
        for (const bool disconnected : c.DisconnectedWhileHidden)
            Main->SetInternetDisconnected(disconnected);
        // Lets pending events run, so that a browser or a request caused by creation alone would
        // be there to be noticed.
        QTest::qWait(20);
        EXPECT_EQ(form->WebBrowser1, nullptr);
        EXPECT_EQ(Server.Requests.size(), requests) << "a hidden screen loads nothing";

        Main->show();
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([form] { return form->WebBrowser1 != nullptr; })) << "the browser was not made";
        EXPECT_EQ(form->WebBrowser1->parentWidget(), form);
        EXPECT_TRUE(form->WebBrowser1->isVisible());
        if (c.LocalPage) {
            EXPECT_TRUE(form->ShowsNoConnectionPage());
            EXPECT_TRUE(view(form)->toPlainText().contains(QStringLiteral("firewall")));
            QTest::qWait(20);
            EXPECT_EQ(Server.Requests.size(), requests);
        } else {
            ASSERT_TRUE(Server.WaitForRequests(int(requests) + 1)) << "the start page was not asked for";
            EXPECT_EQ(Server.Requests.last(), expectedTarget(QStringLiteral("/help")));
            ASSERT_TRUE(QTest::qWaitFor([&] { return view(form)->toPlainText().contains(QStringLiteral("start page")); }))
                << "the start page was not shown";
            EXPECT_FALSE(form->ShowsNoConnectionPage());
        }
        // The browser sits between the ribbon and the status bar, filling the screen.
        form->resize(900, 600);
        // Lets the layout apply the new size before the geometry is read.
        QApplication::processEvents();
        EXPECT_GT(form->WebBrowser1->height(), 400);
        // bottom() is the last row inside a rectangle, so touching widgets pass the strict
        // comparison: a ribbon 100 high at the top ends at 99 and the browser starts at 100.
        EXPECT_LT(form->dxRibbon1->geometry().bottom(), form->WebBrowser1->geometry().top());
        EXPECT_LT(form->WebBrowser1->geometry().bottom(), form->dxRibbonStatusBar1->geometry().top());
        delete form;
    }
}

TEST_F(HelpFormTest, ProgressShowsTheBarUntilTheMaximum)
{
    THelpForm* form = create();
    EXPECT_FALSE(form->ProgressBar1->isVisible());
    form->WebBrowser1ProgressChange(30, 100);
    EXPECT_TRUE(form->ProgressBar1->isVisible());
    EXPECT_EQ(form->ProgressBar1->value(), 30);
    // Reaching the maximum is itself the end signal: 30 of 100 shows the bar, 100 of 100 hides it,
    // with no separate call to finish.
    form->WebBrowser1ProgressChange(100, 100);
    EXPECT_FALSE(form->ProgressBar1->isVisible());
}

} // namespace
