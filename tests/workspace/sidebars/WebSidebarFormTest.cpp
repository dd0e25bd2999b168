// The web side panels on the real web engine, over pages served on
// 127.0.0.1 by the test: the start address (the identification query only
// over https), the last page shown again after the panel was hidden, Home
// with a changed customer number, the history buttons, the pointer tool
// cancelled by focusing the page. Every request the engine makes is recorded
// and none may leave the loopback address.
#include "FakeHttpServer.h"
#include "model/qvChangeGroupSteps.h"
#include "SidePanelTestSupport.h"
#include "base/qvSystem.h"
#include "pages/qvSections.h"
#include "workspace/sidebars/WebSidebarForm.h"
#include "workspace/tools/qvRecordTool.h"

#include <QAction>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

namespace {

TEST(WebSidebarStartAddressTest, TheQueryTravelsOnlyOverHttps)
{
    const QString query = QStringLiteral("?Version=9.0.0.1&ComputerID=AB&Customer=C-7");
    const struct
    {
        const char* Base;
        const char* Path;
        const char* Expected;
    } cases[] = {
        {"https://www.q.example", "/qvplugins/sidebar",
         "https://www.q.example/qvplugins/sidebar?Version=9.0.0.1&ComputerID=AB&Customer=C-7"},
        {"https://market.q.example//", "/sidebar", "https://market.q.example/sidebar?Version=9.0.0.1&ComputerID=AB&Customer=C-7"},
        {"HTTPS://Market.Q.example", "/sidebar", "https://market.q.example/sidebar?Version=9.0.0.1&ComputerID=AB&Customer=C-7"},
        {" https://www.q.example ", "/sidebar", "https://www.q.example/sidebar?Version=9.0.0.1&ComputerID=AB&Customer=C-7"},
        {"http://www.q.example", "/qvplugins/sidebar", "http://www.q.example/qvplugins/sidebar"},
        {"http://127.0.0.1:8080/", "/sidebar", "http://127.0.0.1:8080/sidebar"},
        {"ftp://files.q.example", "/sidebar", "ftp://files.q.example/sidebar"},
        {"file:///tmp", "/sidebar", "file:///tmp/sidebar"},
        {"www.q.example", "/sidebar", "www.q.example/sidebar"},
        {"", "/sidebar", "/sidebar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Base);
        const QUrl url = WebSidebarStartAddress(QString::fromLatin1(c.Base), QString::fromLatin1(c.Path), query);
        EXPECT_EQ(url, QUrl(QString::fromLatin1(c.Expected)));
        EXPECT_EQ(url.hasQuery(), url.scheme() == QStringLiteral("https"));
    }
}

// Keeps every address the engine asks for; anything not on 127.0.0.1 is
// blocked as well as recorded.
class RequestLog : public QWebEngineUrlRequestInterceptor
{
public:
    void interceptRequest(QWebEngineUrlRequestInfo& AInfo) override
    {
        const QUrl url = AInfo.requestUrl();
        Urls << url;
        if (url.host() != QStringLiteral("127.0.0.1"))
            AInfo.block(true);
    }
    QList<QUrl> Urls;
};

class WebPanelTest : public SidePanelFixture
{
protected:
    void SetUp() override
    {
        // The engine refuses to run as root inside its sandbox.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        SidePanelFixture::SetUp();
        // One link filling the page, so a click anywhere follows it.
        Server.Body = "<html><body><a id=\"next\" href=\"more/\" style=\"position:absolute;left:0;top:0;"
                      "width:100%;height:100%\">more</a></body></html>";
        Settings()->SetSetting(QStringLiteral("MAKERWEBADDRESS"), Value(Server.Address()), false);
        Settings()->SetSetting(QStringLiteral("MARKETPLACEWEBADDRESS"), Value(Server.Address()), false);
        Settings()->SetSetting(QStringLiteral("CustomerNum"), Value(QStringLiteral("C-1")), false);
    }
    void TearDown() override
    {
        for (TWebSidebarForm* panel : Panels)
            if (panel && panel->WebBrowser)
                panel->WebBrowser->page()->setUrlRequestInterceptor(nullptr);
        // Nothing the engine asked for left the loopback address.
        for (const QUrl& url : Log.Urls)
            EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1")) << url.toString().toStdString();
        SidePanelFixture::TearDown();
    }
    template <class T>
    T* Open()
    {
        T* panel = TqvDockForm::Create<T>(Bar);
        panel->Dock();
        panel->Browser()->page()->setUrlRequestInterceptor(&Log);
        Panels << panel;
        return panel;
    }
    // Shows the panel's group and waits for the page it then loads.
    static bool ShowAndWait(TWebSidebarForm* APanel, TqvNavBar* ABar)
    {
        QSignalSpy loaded(APanel->WebBrowser, &QWebEngineView::loadFinished);
        ABar->SetActiveGroup(APanel->NavBarGroup());
        APanel->show();
        return loaded.wait(20000);
    }
    static bool Run(TWebSidebarForm* APanel, const std::function<void()>& AAction)
    {
        QSignalSpy loaded(APanel->WebBrowser, &QWebEngineView::loadFinished);
        AAction();
        return !loaded.isEmpty() || loaded.wait(20000);
    }
    // A click of the user's (a link followed by a script would not count for
    // the history's Back).
    // A page just loaded may not take input yet: the click is repeated until
    // the next page starts loading.
    static void FollowLink(TWebSidebarForm* APanel)
    {
        QSignalSpy started(APanel->WebBrowser, &QWebEngineView::loadStarted);
        for (int i = 0; i < 20 && started.isEmpty(); ++i) {
            QWidget* page = APanel->WebBrowser->focusProxy();
            QWidget* target = page ? page : APanel->WebBrowser;
            QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
            started.wait(500);
        }
    }
    QString Page(const QString& APath) const { return Server.Address() + APath; }

    FakeHttpServer Server;
    RequestLog Log;
    QList<QPointer<TWebSidebarForm>> Panels;
};

TEST_F(WebPanelTest, PanelsOpenTheirStartPagesWithoutTheQueryOverHttp)
{
    auto* plugins = Open<TPluginsSidebarForm>();
    auto* market = Open<TVorneDepotSidebarForm>();
    EXPECT_EQ(plugins->windowTitle(), QStringLiteral("Download Plugins"));
    EXPECT_EQ(market->windowTitle(), QStringLiteral("VorneMarket"));
    EXPECT_FALSE(plugins->tbBack->isEnabled());
    EXPECT_FALSE(plugins->tbForward->isEnabled());
    ASSERT_TRUE(ShowAndWait(plugins, Bar));
    EXPECT_EQ(plugins->WebBrowser->url(), QUrl(Page(QStringLiteral("/qvplugins/sidebar"))));
    ASSERT_TRUE(ShowAndWait(market, Bar));
    EXPECT_EQ(market->WebBrowser->url(), QUrl(Page(QStringLiteral("/sidebar"))));
    EXPECT_TRUE(Server.Requests.contains(QStringLiteral("/qvplugins/sidebar")));
    EXPECT_TRUE(Server.Requests.contains(QStringLiteral("/sidebar")));
    for (const QString& r : Server.Requests)
        EXPECT_FALSE(r.contains(QLatin1String("Customer"))) << r.toStdString();
}

TEST_F(WebPanelTest, APanelMakesItsBrowserOnItsFirstShowingOnly)
{
    // Both panels as the main window makes them: docked, never shown.
    auto* plugins = TqvDockForm::Create<TPluginsSidebarForm>(Bar);
    auto* market = TqvDockForm::Create<TVorneDepotSidebarForm>(Bar);
    Panels << plugins << market;
    for (TWebSidebarForm* panel : {static_cast<TWebSidebarForm*>(plugins), static_cast<TWebSidebarForm*>(market)}) {
        panel->Dock();
        panel->Localize();
    }
    // Another side panel's group is shown, as when the main window is made.
    plugins->hide();
    market->hide();
    QApplication::processEvents();
    EXPECT_EQ(plugins->WebBrowser, nullptr);
    EXPECT_EQ(market->WebBrowser, nullptr);
    EXPECT_EQ(plugins->findChildren<QWebEngineView*>().size(), 0);
    EXPECT_TRUE(Server.Requests.isEmpty());

    Bar->SetActiveGroup(plugins->NavBarGroup());
    plugins->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return plugins->WebBrowser != nullptr; }, 5000)) << "the browser of the panel shown";
    plugins->WebBrowser->page()->setUrlRequestInterceptor(&Log);
    EXPECT_TRUE(QTest::qWaitFor([&] { return plugins->LocationURL() == plugins->WebBrowser->url() &&
                                             Server.Requests.contains(QStringLiteral("/qvplugins/sidebar")); },
                                20000))
        << "the start page loaded on the first showing";
    EXPECT_EQ(plugins->WebBrowser->url(), QUrl(Page(QStringLiteral("/qvplugins/sidebar"))));
    EXPECT_EQ(market->WebBrowser, nullptr);
}

TEST_F(WebPanelTest, TheLastPageIsShownAgainAfterThePanelWasHidden)
{
    auto* plugins = Open<TPluginsSidebarForm>();
    auto* market = Open<TVorneDepotSidebarForm>();
    ASSERT_TRUE(ShowAndWait(plugins, Bar));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Run(plugins, [&] { FollowLink(plugins); })) << i;
    const QUrl third(Page(QStringLiteral("/qvplugins/more/more/more/")));
    EXPECT_EQ(plugins->LocationURL(), third);
    EXPECT_TRUE(QTest::qWaitFor([&] { return plugins->tbBack->isEnabled(); }, 5000));

    ASSERT_TRUE(ShowAndWait(market, Bar));
    EXPECT_FALSE(plugins->isVisible());
    const int requests = int(Server.Requests.count(QStringLiteral("/qvplugins/more/more/more/")));
    ASSERT_TRUE(ShowAndWait(plugins, Bar));
    EXPECT_EQ(plugins->WebBrowser->url(), third);
    EXPECT_EQ(Server.Requests.count(QStringLiteral("/qvplugins/more/more/more/")), requests + 1);

    // Back and Forward follow the history.
    const QUrl second(Page(QStringLiteral("/qvplugins/more/more/")));
    plugins->tbBack->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return plugins->WebBrowser->url() == second; }, 20000))
        << plugins->WebBrowser->url().toString().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return plugins->tbForward->isEnabled(); }, 5000));
    plugins->tbForward->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return plugins->WebBrowser->url() == third; }, 20000));
    // Home goes back to the start.
    ASSERT_TRUE(Run(plugins, [&] { plugins->tbHome->trigger(); }));
    EXPECT_EQ(plugins->LocationURL(), QUrl(Page(QStringLiteral("/qvplugins/sidebar"))));
}

TEST_F(WebPanelTest, HomeSendsTheQueryOfTheCurrentCustomerNumberOverHttps)
{
    // An https address on loopback where nothing listens: the engine's
    // request shows the address, and it goes nowhere.
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(FakeHttpServer::ClosedPort());
    Settings()->SetSetting(QStringLiteral("MARKETPLACEWEBADDRESS"), Value(base), false);
    auto* market = Open<TVorneDepotSidebarForm>();
    const auto customerOfLastRequest = [&] {
        for (qsizetype i = Log.Urls.size() - 1; i >= 0; --i)
            if (Log.Urls[i].path() == QStringLiteral("/sidebar"))
                return QUrlQuery(Log.Urls[i]).queryItemValue(QStringLiteral("Customer"));
        return QStringLiteral("<none>");
    };
    ShowAndWait(market, Bar);
    EXPECT_EQ(customerOfLastRequest(), QStringLiteral("C-1"));
    Settings()->SetSetting(QStringLiteral("CustomerNum"), Value(QStringLiteral("C-2")), false);
    Run(market, [&] { market->tbHome->trigger(); });
    EXPECT_EQ(customerOfLastRequest(), QStringLiteral("C-2"));
    const QUrlQuery sent(market->StartAddress());
    EXPECT_EQ(sent.queryItemValue(QStringLiteral("Version")), ProgramVersion4());
    EXPECT_FALSE(sent.queryItemValue(QStringLiteral("ComputerID")).isEmpty());
}

TEST_F(WebPanelTest, FocusingThePageCancelsTheCurrentPointerTool)
{
    auto* plugins = Open<TPluginsSidebarForm>();
    ASSERT_TRUE(ShowAndWait(plugins, Bar));
    TqvArea* area = NewArea(Takeoff, QStringLiteral("Slab"));
    TqvSection* section = area->NewSection(Sheet, QString(), false);
    PostChanges();
    // As the program starts a recording: in a group that stays open for
    // the points.
    NewChangeGroup(QStringLiteral("Record Points"));
    section->BeginRecord();
    ASSERT_NE(dynamic_cast<TmaRecord*>(CurrentMouseAction()), nullptr);
    Host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Host.get()));
    plugins->WebBrowser->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(dynamic_cast<TmaRecord*>(CurrentMouseAction()), nullptr);
}

} // namespace
