#pragma once
// The home-screen work area "Help": an embedded browser showing the maker's
// online help, a ribbon of navigation and online-service buttons and the
// user's customer number. A page that does not load (any status but 200)
// is replaced by a local page that explains the missing connection. The
// help screen and the main window agree on being online: a page that does
// not load marks the program disconnected, one that loads marks it
// connected, and while the main window counts it disconnected the help
// screen shows the local page. The browser is made on the screen's first
// showing: a program that never shows Help never starts the web engine.
#include "shell/forms/qvDockForm.h"

#include <QUrl>
#include <functional>

class QAction;
class QLabel;
class QProgressBar;
class QStatusBar;
class TqvRibbon;

// The local page shown in place of a page that did not load.
QString NoConnectionPage();

class THelpForm : public TqvFormDockForm
{
    Q_OBJECT
public:
    explicit THelpForm(QWidget* AMainForm);
    ~THelpForm() override;
    int32_t GetDefaultIndex() const override { return 90; }
    void Localize() override;

    // The embedded browser: the widget filling the window and its commands.
    // By default a web engine view; tests put a stand-in here that reports
    // through the form's handlers below.
    struct TBrowser
    {
        QWidget* Widget = nullptr;
        std::function<void(const QUrl&)> Navigate;
        std::function<void(const QString&)> SetHtml;
        std::function<void()> Back;
        std::function<void()> Forward;
        std::function<void()> Refresh;
    };
    static std::function<TBrowser(THelpForm* AForm)> CreateBrowser;
    // The browser, made now when the screen has not been shown yet; it then
    // opens the page last asked for (or the local page).
    QWidget* Browser();

    // The browser's events.
    // ACommand 1: forward, 2: back.
    void WebBrowser1CommandStateChange(int ACommand, bool AEnable);
    // AStatusCode 200 does nothing; any other loads the local page.
    void WebBrowser1NavigateError(int AStatusCode);
    // A page of the maker's loaded.
    void WebBrowser1NavigateComplete();
    // The local page is showing in place of a page that did not load.
    bool ShowsNoConnectionPage() const { return FNoConnectionShown; }
    void WebBrowser1ProgressChange(int AProgress, int AProgressMax);

    // The address a page button asks for: the help address, the path and
    // the installation's query.
    static QUrl PageAddress(const QString& APath);
    QUrl Address() const { return FAddress; }

    TqvRibbon* dxRibbon1 = nullptr;
    QAction* Button_ExceptionEditor = nullptr;
    QAction* btnHome = nullptr;
    QAction* btnBack = nullptr;
    QAction* btnForward = nullptr;
    QAction* btnRefresh = nullptr;
    QAction* btnOnlineHelp = nullptr;
    QAction* btnOnlineVideos = nullptr;
    QAction* btnWebSite = nullptr;
    QAction* btnForum = nullptr;
    QAction* btnAutoUpdate = nullptr;
    QAction* btnRemoteAssistance = nullptr;
    QAction* btnReferAFriend = nullptr;
    QAction* btnSuggestionBox = nullptr;
    QAction* btnAbout = nullptr;
    QAction* btnBetaReports = nullptr;
    QAction* btnDebugWindow = nullptr;
    QAction* btnViewActionLog = nullptr;
    QAction* btnKnownIssues = nullptr;
    QAction* btnBetaStandings = nullptr;
    QAction* dxBarLargeButton1 = nullptr;
    QAction* dxBarLargeButton2 = nullptr;
    QAction* BarStatic_CustNo = nullptr;
    // Made on the screen's first showing (nil until then).
    QWidget* WebBrowser1 = nullptr;
    QStatusBar* dxRibbonStatusBar1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* StatusText = nullptr;

    // Opens an address in the user's own browser; tests put a recorder here.
    static std::function<void(const QUrl&)> OpenInUserBrowser;

    void btnHomeClick();
    void btnOnlineHelpClick();
    void btnOnlineVideosClick();
    void btnWebSiteClick();
    void btnForumClick();
    void btnSuggestionBoxClick();
    void btnRemoteAssistanceClick();
    void btnBetaReportsClick();
    void btnAutoUpdateClick();
    void btnAboutClick();
    void btnBackClick();
    void btnForwardClick();
    void btnRefreshClick();
    void TestErrorClick();
    void HTTPServerLogClick();

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void FormCreate();
    void FormShow();
    void Navigate(const QString& APath, const QString& ALogLine);
    void ShowNoConnectionPage();
    // The main window's InternetDisconnected changed.
    void InternetStateChanged(bool ADisconnected);
    TBrowser FBrowser;
    bool FNoConnectionShown = false;
    QUrl FAddress;
    bool FDestroying = false;
};

extern THelpForm* HelpForm;

// Registers the work area for the home screen (program set-up).
void RegisterHelpForm();
