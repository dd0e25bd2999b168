/*
 * Shows web pages in an embedded browser between a ribbon and a status bar. The ribbon buttons
 * turn a path into an address and pass it on through the functions in FBrowser, which are empty
 * until the first showing makes the browser; until then FAddress and FNoConnectionShown hold what
 * it is to open. Load results come back through the WebBrowser1 handlers, which swap in a local
 * page on failure and report the connection state to the main window. The main window's own state
 * signal arrives in InternetStateChanged, and FNoConnectionShown keeps the two directions from
 * repeating each other's work.
 */
#include "shell/forms/HelpForm.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvLocalize.h"
#include "shell/qvOpenAddress.h"
#include "base/qvSystem.h"
#include "model/qvSettings.h"
#include "shell/MainUnit.h"
#include "shell/forms/AboutForm.h"
#include "shell/forms/HTTPServerLogUnit.h"
#include "shell/forms/qvRibbon.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvProgramServices.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

// RegisterHelpForm passes on the address of this pointer, and the form's destructor clears it.
THelpForm* HelpForm = nullptr;

namespace {
// These four texts are variables because Localize overwrites them. NoConnectionPage reads them at
// each call, so a page already displayed keeps its old language.
QString lsNotConnected = QStringLiteral(
    "Quarvelle has detected that you are currently not connected to the internet or a firewall may be preventing "
    "Quarvelle from connecting to the internet.");
QString lsWorkingConnection = QStringLiteral(
    "A working internet connection is needed to use the help system fully and to obtain program updates.");
QString lsNeedAssist =
    QStringLiteral("If you require assistance please contact your Quarvelle support representative.");
QString lsFirewall = QStringLiteral(
    "If you feel that this is a firewall issue please check your firewall settings or contact your system "
    "administrator to add Quarvelle to your firewall exception rules.");

// The local page's own address: its loads never count as failed pages.
const QUrl cLocalPageUrl(QStringLiteral("qrc:/help/noconnection.html"));
}

QString NoConnectionPage()
{
    // The arg call with four texts fills %1 to %4 in one pass, so a percent sign and digit inside
    // a translated text stay as they are; chained single calls could replace them. Escaping keeps
    // "<" or "&" in a translation from being read as markup.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
               "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
               "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
               "<head>\n"
               "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
               "<title>No Connection Found</title>\n"
               "<style type=\"text/css\">\n"
               ".body { font-family: Arial, Helvetica, sans-serif; background-color: #bbbbbb; height: auto; "
               "width: 720px; margin-left: auto; margin-right: auto; padding: 30px; font-size: 20px; }\n"
               "</style>\n"
               "</head>\n"
               "<body class=\"body\" bgcolor=\"#bbbbbb\">\n"
               "<table width=\"720\" border=\"2\" cellpadding=\"10\">\n"
               "<tr><td bgcolor=\"#FFFFFF\"><p align=\"left\">%1<br /><br />%2<br /><br />%3<br /><br />%4</p></td></tr>\n"
               "</table>\n"
               "</body>\n"
               "</html>\n")
        .arg(lsNotConnected.toHtmlEscaped(), lsWorkingConnection.toHtmlEscaped(), lsNeedAssist.toHtmlEscaped(),
             lsFirewall.toHtmlEscaped());
}

// Makes the web view, routes its signals to the form's handlers and returns the functions through
// which the form drives it. The rest of the form does not use the view's class, so a replacement
// only has to fill a TBrowser. The view is a child of AForm, so the captured pointers stay valid
// while the form lives.
std::function<THelpForm::TBrowser(THelpForm*)> THelpForm::CreateBrowser = [](THelpForm* AForm) {
    auto* view = new QWebEngineView(AForm);
    QWebEnginePage* page = view->page();
    QObject::connect(page, &QWebEnginePage::loadingChanged, AForm, [AForm](const QWebEngineLoadingInfo& AInfo) {
        // Without this return the successful load of the local page would reach
        // WebBrowser1NavigateComplete and report the internet as connected. Text given to setHtml
        // is loaded through a data address, hence the second test.
        if (AInfo.url() == cLocalPageUrl || AInfo.url().scheme() == QStringLiteral("data"))
            return;
        // A failed load passes its HTTP status, such as 404, or 0 when no HTTP answer was behind
        // it, for instance when the host was not found. A server's own error page can load
        // successfully, so a success with an HTTP status other than 200 also counts as an error.
        // Loads that have just started or were stopped match no branch and change nothing.
        if (AInfo.status() == QWebEngineLoadingInfo::LoadFailedStatus)
            AForm->WebBrowser1NavigateError(AInfo.errorDomain() == QWebEngineLoadingInfo::HttpErrorDomain
                                                ? AInfo.errorCode()
                                                : 0);
        else if (AInfo.status() == QWebEngineLoadingInfo::LoadSucceededStatus &&
                 AInfo.errorDomain() == QWebEngineLoadingInfo::HttpErrorDomain && AInfo.errorCode() != 200)
            AForm->WebBrowser1NavigateError(AInfo.errorCode());
        else if (AInfo.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            AForm->WebBrowser1NavigateComplete();
    });
    // Qt reports the progress in percent, so the maximum is fixed at 100.
    QObject::connect(view, &QWebEngineView::loadProgress, AForm,
                     [AForm](int AProgress) { AForm->WebBrowser1ProgressChange(AProgress, 100); });
    // Each change of address can change the history, so both buttons are set anew: command 1 is
    // forward, 2 is back.
    QObject::connect(view, &QWebEngineView::urlChanged, AForm, [AForm, view] {
        AForm->WebBrowser1CommandStateChange(1, view->history()->canGoForward());
        AForm->WebBrowser1CommandStateChange(2, view->history()->canGoBack());
    });
    TBrowser browser;
    browser.Widget = view;
    browser.Navigate = [view](const QUrl& AUrl) { view->setUrl(AUrl); };
    // The base address marks the page as the local one, which the filter on loadingChanged looks
    // for.
    browser.SetHtml = [view](const QString& AHtml) { view->setHtml(AHtml, cLocalPageUrl); };
    browser.Back = [view] { view->back(); };
    browser.Forward = [view] { view->forward(); };
    browser.Refresh = [view] { view->reload(); };
    return browser;
};

std::function<void(const QUrl&)> THelpForm::OpenInUserBrowser = [](const QUrl& AUrl) {
    // The desktop's handler on its own thread: the click returns at once.
    OpenAddressAsync(AUrl.toString());
};

// Stacks three layout items: the ribbon at index 0, a stretch at 1 and the status bar at 2.
// Browser() later replaces the item at index 1, so nothing may be inserted above it without
// changing that number too.
THelpForm::THelpForm(QWidget* AMainForm) : TqvFormDockForm(AMainForm)
{
    setObjectName(QStringLiteral("HelpForm"));
    setWindowTitle(QStringLiteral("Help"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    dxRibbon1 = new TqvRibbon(this);
    dxRibbon1->setObjectName(QStringLiteral("dxRibbon1"));
    TqvRibbonTab* tab = dxRibbon1->AddTab(QStringLiteral("Help"));
    // Makes an action with its ribbon button and returns the action; callers enable, hide and
    // rename the action, and the button follows. A null AClick leaves the action without a
    // handler.
    auto add = [this](TqvRibbonGroup* AGroup, const char* AName, const QString& ACaption,
                      void (THelpForm::*AClick)()) {
        auto* action = new QAction(ACaption, this);
        action->setObjectName(QString::fromLatin1(AName));
        if (AClick)
            connect(action, &QAction::triggered, this, AClick);
        // A tool button does not follow its action's visibility by itself.
        QToolButton* button = AGroup->AddAction(action);
        connect(action, &QAction::changed, button, [button, action] { button->setVisible(action->isVisible()); });
        return action;
    };
    // The order of the groups counts: Localize captions the first three by their index, 0 to 2.
    TqvRibbonGroup* navigate = tab->AddGroup(QStringLiteral("Navigate"));
    Button_ExceptionEditor = add(navigate, "Button_ExceptionEditor", QStringLiteral("Exception Editor"), nullptr);
    // Hidden only after add has connected the changed signal, since that signal is what hides the
    // button.
    Button_ExceptionEditor->setVisible(false);
    btnHome = add(navigate, "btnHome", QStringLiteral("Home"), &THelpForm::btnHomeClick);
    btnBack = add(navigate, "btnBack", QStringLiteral("Back"), &THelpForm::btnBackClick);
    btnForward = add(navigate, "btnForward", QStringLiteral("Forward"), &THelpForm::btnForwardClick);
    // Both stay off until the browser reports a history to move in.
    btnBack->setEnabled(false);
    btnForward->setEnabled(false);
    btnRefresh = add(navigate, "btnRefresh", QStringLiteral("Refresh"), &THelpForm::btnRefreshClick);
    TqvRibbonGroup* online = tab->AddGroup(QStringLiteral("Online Help"));
    btnOnlineHelp = add(online, "btnOnlineHelp", QStringLiteral("Help"), &THelpForm::btnOnlineHelpClick);
    btnOnlineVideos = add(online, "btnOnlineVideos", QStringLiteral("Videos"), &THelpForm::btnOnlineVideosClick);
    btnWebSite = add(online, "btnWebSite", QStringLiteral("Quarvelle.example"), &THelpForm::btnWebSiteClick);
    btnForum = add(online, "btnForum", QStringLiteral("Forum"), &THelpForm::btnForumClick);
    btnAutoUpdate = add(online, "btnAutoUpdate", QStringLiteral("Check for Updates"), &THelpForm::btnAutoUpdateClick);
    btnRemoteAssistance =
        add(online, "btnRemoteAssistance", QStringLiteral("Remote Assistance"), &THelpForm::btnRemoteAssistanceClick);
    // The referral program exists only for another system: the button stays hidden.
    btnReferAFriend = add(online, "btnReferAFriend", QStringLiteral("Refer A Friend"), nullptr);
    btnReferAFriend->setVisible(false);
    btnSuggestionBox =
        add(online, "btnSuggestionBox", QStringLiteral("Suggestion Box"), &THelpForm::btnSuggestionBoxClick);
    TqvRibbonGroup* about = tab->AddGroup(QStringLiteral("About"));
    btnAbout = add(about, "btnAbout", QStringLiteral("About"), &THelpForm::btnAboutClick);
    tab->AddGroup(QString());
    TqvRibbonGroup* beta = tab->AddGroup(QStringLiteral("Beta Tools"));
    btnBetaReports = add(beta, "btnBetaReports", QStringLiteral("Report a Bug"), &THelpForm::btnBetaReportsClick);
    btnDebugWindow = add(beta, "btnDebugWindow", QStringLiteral("Debug Window"), nullptr);
    btnViewActionLog = add(beta, "btnViewActionLog", QStringLiteral("View Action Log"), nullptr);
    btnKnownIssues = add(beta, "btnKnownIssues", QStringLiteral("Known Issues"), nullptr);
    btnBetaStandings = add(beta, "btnBetaStandings", QStringLiteral("Beta Standings"), nullptr);
    dxBarLargeButton1 = add(beta, "dxBarLargeButton1", QStringLiteral("Test Error"), nullptr);
    // The test error is thrown from a posted call of its own, after the
    // action's activation has returned: thrown inside it, the exception
    // would cross the toolkit's action code, which does not clean up behind
    // it.
    connect(dxBarLargeButton1, &QAction::triggered, this, [this] {
        // The form may be destroyed before the posted call runs; the QPointer is null by then and
        // nothing is thrown.
        PostEvent([form = QPointer<THelpForm>(this)] {
            if (form)
                form->TestErrorClick();
        });
    });
    dxBarLargeButton2 =
        add(beta, "dxBarLargeButton2", QStringLiteral("HTTPServer Log"), &THelpForm::HTTPServerLogClick);
    TqvRibbonGroup* support = tab->AddGroup(QStringLiteral("Support"));
    // Serves as a line of text, not as a button: it has no handler, and FormShow writes the
    // customer number into it.
    BarStatic_CustNo = add(support, "BarStatic_CustNo", QString(), nullptr);
    layout->addWidget(dxRibbon1);

    // The browser's place until its first showing makes it.
    layout->addStretch(1);

    dxRibbonStatusBar1 = new QStatusBar(this);
    dxRibbonStatusBar1->setObjectName(QStringLiteral("dxRibbonStatusBar1"));
    dxRibbonStatusBar1->setSizeGripEnabled(false);
    auto* progressPanel = new QWidget(dxRibbonStatusBar1);
    // The fixed width keeps the status text in place while the progress bar is hidden.
    progressPanel->setFixedWidth(400);
    auto* progressLayout = new QVBoxLayout(progressPanel);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    ProgressBar1 = new QProgressBar(progressPanel);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    progressLayout->addWidget(ProgressBar1);
    dxRibbonStatusBar1->addWidget(progressPanel);
    StatusText = new QLabel(dxRibbonStatusBar1);
    dxRibbonStatusBar1->addWidget(StatusText, 1);
    layout->addWidget(dxRibbonStatusBar1);

    // With an owner of another class, or none, the cast gives null and the form runs without the
    // connection signal.
    if (auto* main = qobject_cast<TMainForm*>(AMainForm))
        connect(main, &TMainForm::InternetStateChanged, this, &THelpForm::InternetStateChanged);
    // Must come last, because it uses the actions made above.
    FormCreate();
}

THelpForm::~THelpForm()
{
    // From here on WebBrowser1ProgressChange ignores late reports instead of touching the progress
    // bar.
    FDestroying = true;
    if (HelpForm == this)
        HelpForm = nullptr;
}

void THelpForm::FormCreate()
{
    // Of the beta group only btnBetaReports stays visible.
    for (QAction* hidden :
         {btnDebugWindow, btnViewActionLog, btnKnownIssues, btnBetaStandings, dxBarLargeButton1, dxBarLargeButton2})
        hidden->setVisible(false);
    // There is no browser during construction, so this only records the start page in FAddress for
    // the first showing.
    btnHomeClick();
}

void THelpForm::showEvent(QShowEvent* AEvent)
{
    TqvFormDockForm::showEvent(AEvent);
    // Runs at each showing, so a changed customer number appears the next time the form is shown.
    FormShow();
    // The main window's work areas are shown a moment while it is made: the
    // browser (and with it the web engine) is made only when the screen is
    // still shown once events run.
    if (!WebBrowser1)
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                Browser();
        });
}

QWidget* THelpForm::Browser()
{
    // Repeated calls return the same widget, so several showings before the timer fires still make
    // one browser. Without a CreateBrowser function the answer is null and the form keeps its
    // empty place.
    if (WebBrowser1 || !CreateBrowser)
        return WebBrowser1;
    FBrowser = CreateBrowser(this);
    WebBrowser1 = FBrowser.Widget;
    // WebBrowser1 is still null in this case, so the next showing tries again.
    if (!WebBrowser1)
        return nullptr;
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // takeAt hands the stretch over to the caller, so it is deleted here. Removing it first lets
    // the browser take index 1, between the ribbon and the status bar.
    if (QLayoutItem* place = layout->takeAt(1))
        delete place;
    layout->insertWidget(1, WebBrowser1, 1);
    // A child added to a parent that is already visible stays hidden until it is shown.
    WebBrowser1->show();
    // What was asked for while there was no browser shows now.
    if (FNoConnectionShown) {
        if (FBrowser.SetHtml)
            FBrowser.SetHtml(NoConnectionPage());
    } else if (FBrowser.Navigate && FAddress.isValid())
        FBrowser.Navigate(FAddress);
    return WebBrowser1;
}

void THelpForm::FormShow()
{
    // Without settings the number is left empty and only the label text appears.
    const QString customer = Settings() ? Settings()->GetSettingAsString(QStringLiteral("CustomerNum"), QString())
                                        : QString();
    BarStatic_CustNo->setText(QStringLiteral("Your Customer # : ") + customer + QStringLiteral("    "));
}

void THelpForm::Localize()
{
    TqvFormDockForm::Localize();
    setWindowTitle(rs(7000, QStringLiteral("Help")));
    // Caption is the number of the button's text, and the tooltip uses the number after it:
    // btnAbout takes 7001 for its text and 7002 for its tooltip. A new row therefore needs two
    // free numbers in sequence. The English texts are the defaults passed along with them.
    const struct
    {
        QAction* Action;
        int Caption;
        const char* English;
        const char* Hint;
    } buttons[] = {{btnAbout, 7001, "About", "About"},
                   {btnAutoUpdate, 7005, "Check for Updates", "Check for Updates"},
                   {btnBack, 7007, "Back", "Back"},
                   {btnForum, 7009, "Forum", "Forum"},
                   {btnForward, 7011, "Forward", "Forward"},
                   {btnHome, 7013, "Home", "Home"},
                   {btnOnlineHelp, 7017, "Help", "Help"},
                   {btnOnlineVideos, 7019, "Videos", "Videos"},
                   {btnReferAFriend, 7023, "Refer A Friend", "Refer A Friend"},
                   {btnRefresh, 7025, "Refresh", "Refresh"},
                   {btnSuggestionBox, 7031, "Suggestion Box", "Suggestion Box"},
                   {btnRemoteAssistance, 7037, "Remote Assistance", "Remote Assistance"}};
    for (const auto& b : buttons) {
        b.Action->setText(rs(b.Caption, QString::fromLatin1(b.English)));
        b.Action->setToolTip(rs(b.Caption + 1, QString::fromLatin1(b.Hint)));
    }
    // The indexes rely on the constructor having added at least three groups to the first tab; the
    // groups after them keep the captions given there.
    if (TqvRibbonTab* tab = dxRibbon1->Tab(0)) {
        const QList<TqvRibbonGroup*> groups = tab->Groups();
        groups[0]->SetCaption(rs(7039, QStringLiteral("Navigate")));
        groups[1]->SetCaption(rs(7040, QStringLiteral("Online Help")));
        groups[2]->SetCaption(rs(7041, QStringLiteral("About")));
    }
    // Takes effect the next time NoConnectionPage builds the page.
    LocalizeString(lsNotConnected, 7042);
    LocalizeString(lsWorkingConnection, 7043);
    LocalizeString(lsNeedAssist, 7044);
    LocalizeString(lsFirewall, 7045);
}

QUrl THelpForm::PageAddress(const QString& APath)
{
    // The paths bring their own leading slash, so trailing ones are cut from the base: a base
    // ending in "/" joined with "/help" gives one slash, not two. An empty path leaves the bare
    // base, followed by the common parameters.
    QString base = MakerWebAddress();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + APath + CommonUrlParams(true));
}

// Opens a page of the maker's site, or remembers it while there is no browser. An empty ALogLine
// writes nothing to the action log.
void THelpForm::Navigate(const QString& APath, const QString& ALogLine)
{
    if (!ALogLine.isEmpty())
        AddToActionLog(ALogLine);
    FAddress = PageAddress(APath);
    // With a browser, FNoConnectionShown is left alone: it is cleared only once a page has really
    // loaded, in WebBrowser1NavigateComplete.
    if (FBrowser.Navigate)
        FBrowser.Navigate(FAddress);
    else
        // No browser yet: its first showing opens this page.
        FNoConnectionShown = false;
}

// Not logged, because FormCreate and InternetStateChanged call it as well as the button.
void THelpForm::btnHomeClick() { Navigate(QStringLiteral("/help"), QString()); }
void THelpForm::btnOnlineHelpClick()
{
    Navigate(QStringLiteral("/help9/onlinehelp/"), QStringLiteral("Online Help Button Clicked"));
}
void THelpForm::btnOnlineVideosClick()
{
    Navigate(QStringLiteral("/tutorialvideos"), QStringLiteral("Online Tutorial Videos Button Clicked"));
}
// The empty path opens the site's base address.
void THelpForm::btnWebSiteClick() { Navigate(QString(), QStringLiteral("Web Site Button Clicked")); }
void THelpForm::btnForumClick() { Navigate(QStringLiteral("/help9/forum/"), QStringLiteral("Forum Button Clicked")); }
void THelpForm::btnSuggestionBoxClick()
{
    Navigate(QStringLiteral("/suggestionbox"), QStringLiteral("Suggestion Box Button Clicked"));
}
void THelpForm::btnRemoteAssistanceClick()
{
    Navigate(QStringLiteral("/webmeeting"), QStringLiteral("Remote Assistance Button Clicked"));
}

void THelpForm::btnBetaReportsClick()
{
    AddToActionLog(QStringLiteral("Beta Reports Button Clicked"));
    // Opens outside the form, so the embedded page and FAddress stay as they are.
    if (OpenInUserBrowser)
        OpenInUserBrowser(PageAddress(QStringLiteral("/betatools/betareports")));
}

void THelpForm::btnAutoUpdateClick()
{
    // Tested before the log line is written, so a refused update leaves no entry. Without a main
    // window the state is unknown and the update goes ahead.
    if (MainForm && MainForm->InternetDisconnected()) {
        DialogService()->MessageDlg(QStringLiteral("Problem with connecting to internet.  Please correct    \n"
                                                   "connection problem and restart Quarvelle.   "),
                                    mtError, mbOK);
        return;
    }
    AddToActionLog(QStringLiteral("Automatic Update Button Clicked"));
    ProgramServices()->DoAutoUpdate();
}

void THelpForm::btnAboutClick()
{
    AddToActionLog(QStringLiteral("About Button Clicked"));
    // window() is the top-level window around this form, which may be docked inside another one,
    // so the box belongs to the whole window.
    TAboutForm::Execute(window());
}

void THelpForm::btnBackClick()
{
    // The function is empty until the browser is made, and calling an empty std::function throws.
    // Forward and Refresh are guarded for the same reason.
    if (FBrowser.Back)
        FBrowser.Back();
}

void THelpForm::btnForwardClick()
{
    if (FBrowser.Forward)
        FBrowser.Forward();
}

void THelpForm::btnRefreshClick()
{
    if (FBrowser.Refresh)
        FBrowser.Refresh();
}

void THelpForm::TestErrorClick() { throw EqvException(QStringLiteral("This is a test error")); }

void THelpForm::HTTPServerLogClick() { THTTPServerLogForm::Execute(); }

void THelpForm::WebBrowser1CommandStateChange(int ACommand, bool AEnable)
{
    if (ACommand == 1)
        btnForward->setEnabled(AEnable);
    else if (ACommand == 2)
        btnBack->setEnabled(AEnable);
}

void THelpForm::WebBrowser1NavigateError(int AStatusCode)
{
    // 200 is a normal answer and changes nothing; 0, passed for failures without an HTTP status,
    // does count as an error.
    if (AStatusCode == 200)
        return;
    // The local page takes the failed page's place, and the status line
    // says the same.
    ShowNoConnectionPage();
    // Comes after the local page is shown: FNoConnectionShown is then already set, so if the main
    // window signals the change, InternetStateChanged does not load the page a second time.
    if (MainForm)
        MainForm->SetInternetDisconnected(true);
}

void THelpForm::WebBrowser1NavigateComplete()
{
    // Cleared before the main window is told. If it signals the change while the flag is still
    // set, InternetStateChanged would go to the start page and replace the page that has just
    // loaded.
    FNoConnectionShown = false;
    if (MainForm)
        MainForm->SetInternetDisconnected(false);
}

void THelpForm::ShowNoConnectionPage()
{
    // Set even without a browser, so that Browser() opens the local page instead of FAddress when
    // it makes one.
    FNoConnectionShown = true;
    if (FBrowser.SetHtml)
        FBrowser.SetHtml(NoConnectionPage());
}

void THelpForm::InternetStateChanged(bool ADisconnected)
{
    // Acts only when the state and the page shown disagree, so a repeated signal does nothing: a
    // second "disconnected" finds the flag set and leaves the page alone.
    if (ADisconnected && !FNoConnectionShown)
        ShowNoConnectionPage();
    else if (!ADisconnected && FNoConnectionShown)
        // Online again: the help start page comes back.
        btnHomeClick();
}

void THelpForm::WebBrowser1ProgressChange(int AProgress, int AProgressMax)
{
    if (FDestroying)
        return;
    // At 40 of 100 the bar is shown with the value 40; at 100 it is shown and hidden again at
    // once. A report of 0 neither shows nor hides it.
    if (AProgress > 0)
        ProgressBar1->show();
    // Compares with the maximum left by the previous call, which is 100 for a new QProgressBar.
    if (AProgress == ProgressBar1->maximum())
        ProgressBar1->hide();
    // The maximum goes in before the value, because QProgressBar ignores a value outside its
    // range.
    ProgressBar1->setMaximum(AProgressMax);
    if (AProgress <= AProgressMax)
        ProgressBar1->setValue(AProgress);
}

void RegisterHelpForm()
{
    // Further calls do nothing, so the registrar is added once per program run.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    AddDockFormRegistrar([] { RegisterDockForm(&HelpForm, dlHomeScreen, 90); });
}
