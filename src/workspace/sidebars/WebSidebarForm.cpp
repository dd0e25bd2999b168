/*
 * Shows web pages in dockable side panels, with the browser made as late as possible. The
 * constructor builds only the tool bar and the start address; the first navigation calls Browser,
 * which makes the view and wires its signals. FLocationURL links the parts: it begins as the start
 * address, follows finished loads and is opened again on each showing. The two panels differ just
 * in the TWebPanelKind they pass, which also supplies the function that yields the base address.
 */
#include "workspace/sidebars/WebSidebarForm.h"

#include "base/qvLocalize.h"
#include "base/qvSystem.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "shell/forms/AboutForm.h"
#include "workspace/sidebars/qvSidePanelSupport.h"

#include <QAction>
#include <QLayoutItem>
#include <QApplication>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

// The destructor of TWebSidebarForm resets these pointers, so they do not dangle after a panel is
// destroyed.
TPluginsSidebarForm* PluginsSidebarForm = nullptr;
TVorneDepotSidebarForm* VorneDepotSidebarForm = nullptr;

// The address is first parsed without the query, and its scheme decides whether the query is
// added. Trimming comes before the slashes are cut, so a base ending in two slashes and a blank
// loses all three characters. The scheme is compared ignoring case.
QUrl WebSidebarStartAddress(const QString& ABase, const QString& APath, const QString& AQuery)
{
    QString base = ABase.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl plain(base + APath);
    if (plain.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0)
        return plain;
    return QUrl(base + APath + AQuery);
}

// Uses the built-in address while there is no settings object, and also as the default for the
// setting.
QString MarketplaceWebAddress()
{
    const QString fallback = QStringLiteral("https://market.quarvelle.example");
    return Settings() ? Settings()->GetSettingAsString(QStringLiteral("MARKETPLACEWEBADDRESS"), fallback) : fallback;
}

// ---- TWebSidebarForm -------------------------------------------------------------------------

TWebSidebarForm::TWebSidebarForm(QWidget* ANavBar, TWebPanelKind AKind)
    : TqvSidebarDockForm(ANavBar), FKind(std::move(AKind))
{
    setObjectName(FKind.Name);
    setWindowTitle(FKind.Caption);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Toolbar = new QToolBar(this);
    Toolbar->setObjectName(QStringLiteral("Toolbar"));
    Toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    const auto add = [this](const char* AName, const QString& AText, void (TWebSidebarForm::*AClick)()) {
        QAction* a = Toolbar->addAction(AText, this, AClick);
        a->setObjectName(QString::fromLatin1(AName));
        a->setToolTip(AText);
        return a;
    };
    tbHome = add("tbHome", QStringLiteral("Home"), &TWebSidebarForm::tbHomeClick);
    tbBack = add("tbBack", QStringLiteral("Back"), &TWebSidebarForm::tbBackClick);
    tbForward = add("tbForward", QStringLiteral("Forward"), &TWebSidebarForm::tbForwardClick);
    tbRefresh = add("tbRefresh", QStringLiteral("Refresh"), &TWebSidebarForm::tbRefreshClick);
    // A new browser has no history; WebBrowserCommandStateChange enables the buttons later.
    tbBack->setEnabled(false);
    tbForward->setEnabled(false);
    ApplyRibbonToolbarColors(Toolbar);
    layout->addWidget(Toolbar);
    // The stretch holds the tool bar at the top while there is no browser. It is layout item 1,
    // the place Browser relies on when it removes it.
    layout->addStretch(1);
    FLocationURL = StartAddress();
}

TWebSidebarForm::~TWebSidebarForm()
{
    if (PluginsSidebarForm == this)
        PluginsSidebarForm = nullptr;
    if (VorneDepotSidebarForm == this)
        VorneDepotSidebarForm = nullptr;
}

QWebEngineView* TWebSidebarForm::Browser()
{
    if (WebBrowser)
        return WebBrowser;
    // The web engine starts with the first browser: a panel never shown
    // costs the program's start-up nothing.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    // takeAt hands the item over to the caller, who has to delete it. Left in the layout, the
    // stretch would stay beside the browser.
    if (QLayoutItem* stretch = layout->takeAt(1))
        delete stretch;
    WebBrowser = new QWebEngineView(this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    layout->addWidget(WebBrowser, 1);
    QWebEnginePage* page = WebBrowser->page();
    QAction* forward = page->action(QWebEnginePage::Forward);
    QAction* back = page->action(QWebEnginePage::Back);
    // QAction::changed reports any change of the action, so the handler reads the enabled state
    // itself.
    connect(forward, &QAction::changed, this, [this, forward] { WebBrowserCommandStateChange(1, forward->isEnabled()); });
    connect(back, &QAction::changed, this, [this, back] { WebBrowserCommandStateChange(2, back->isEnabled()); });
    connect(WebBrowser, &QWebEngineView::loadFinished, this, [this](bool) { WebBrowserNavigateComplete2(WebBrowser->url()); });
    // focusChanged covers the whole application. Only a move from outside the browser to inside
    // counts; the ancestor test is needed because a child widget of the view can hold the focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* AOld, QWidget* ANow) {
        const auto inside = [this](QWidget* AWidget) {
            return AWidget && (AWidget == WebBrowser || WebBrowser->isAncestorOf(AWidget));
        };
        if (inside(ANow) && !inside(AOld))
            WebBrowserEnter();
    });
    return WebBrowser;
}

QUrl TWebSidebarForm::StartAddress() const
{
    return WebSidebarStartAddress(FKind.BaseAddress ? FKind.BaseAddress() : QString(), FKind.Path, CommonUrlParams(true));
}

// An invalid or relative address is ignored before Browser is called, so no browser is made for
// it. An empty base address leaves just the path, which is relative, and the panel stays blank.
void TWebSidebarForm::Navigate(const QUrl& AUrl)
{
    if (AUrl.isValid() && !AUrl.isRelative())
        Browser()->setUrl(AUrl);
}

void TWebSidebarForm::showEvent(QShowEvent* AEvent)
{
    TqvSidebarDockForm::showEvent(AEvent);
    // Docking shows each panel a moment while the main window is made: the
    // page loads only when the panel is still shown once events run.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            Navigate(FLocationURL);
    });
}

void TWebSidebarForm::WebBrowserNavigateComplete2(const QUrl& AUrl)
{
    if (AUrl.isValid() && !AUrl.isEmpty())
        FLocationURL = AUrl;
}

void TWebSidebarForm::WebBrowserCommandStateChange(int ACommand, bool AEnable)
{
    if (ACommand == 1)
        tbForward->setEnabled(AEnable);
    else if (ACommand == 2)
        tbBack->setEnabled(AEnable);
}

void TWebSidebarForm::WebBrowserEnter()
{
    // Keys typed into the page must not reach a running pointer tool.
    PointerTools()->CancelCurrentTool();
}

// The address is built again on each click, so a changed base address setting takes effect without
// a restart.
void TWebSidebarForm::tbHomeClick() { Navigate(StartAddress()); }
void TWebSidebarForm::tbBackClick() { Browser()->back(); }
void TWebSidebarForm::tbForwardClick() { Browser()->forward(); }
void TWebSidebarForm::tbRefreshClick() { Browser()->reload(); }

void TWebSidebarForm::Localize()
{
    TqvSidebarDockForm::Localize();
    setWindowTitle(rs(FKind.StringBase, FKind.Caption));
    // The hints lie at fixed offsets from StringBase. With 14000, Back is 14001, Forward 14002,
    // Home 14003 and Refresh 14004; a new button needs an offset of its own.
    const struct
    {
        QAction* Action;
        int Offset;
        const char* Hint;
    } hints[] = {{tbBack, 1, "Back"}, {tbForward, 2, "Forward"}, {tbHome, 3, "Home"}, {tbRefresh, 4, "Refresh"}};
    for (const auto& h : hints) {
        const QString t = rs(FKind.StringBase + h.Offset, QString::fromLatin1(h.Hint));
        h.Action->setText(t);
        h.Action->setToolTip(t);
    }
}

// ---- The two panels --------------------------------------------------------------------------

TPluginsSidebarForm::TPluginsSidebarForm(QWidget* ANavBar)
    : TWebSidebarForm(ANavBar, {QStringLiteral("PluginsSidebarForm"), QStringLiteral("Download Plugins"),
                                QStringLiteral("/qvplugins/sidebar"), 16000, &MakerWebAddress})
{
}

TVorneDepotSidebarForm::TVorneDepotSidebarForm(QWidget* ANavBar)
    : TWebSidebarForm(ANavBar, {QStringLiteral("VorneDepotSidebarForm"), QStringLiteral("VorneMarket"),
                                QStringLiteral("/sidebar"), 14000, &MarketplaceWebAddress})
{
}

void RegisterWebSidebarForms()
{
    static bool registered = false;
    if (registered)
        return;
    // Raised before the registrar is handed over, so that a nested call returns at once too.
    registered = true;
    AddDockFormRegistrar([] {
        RegisterDockForm(&VorneDepotSidebarForm, dlHomeSidebar, 4);
        RegisterDockForm(&PluginsSidebarForm, dlHomeSidebar, 8);
    });
}
