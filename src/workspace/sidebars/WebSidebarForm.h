#pragma once
// The web side panels of the takeoff work area: "Download Plugins" (the
// maker's plugin page) and "VorneMarket" (the marketplace), each an embedded
// browser under a small Home, Back, Forward and Refresh tool bar. A panel
// opens its start address, remembers the last page it finished loading and
// shows that page again whenever it is shown. The start address carries the
// installation's identification query only to an https address.
#include "shell/forms/qvDockForm.h"

#include <QUrl>
#include <functional>

class QAction;
class QToolBar;
class QWebEngineView;

// The address a web panel starts at: the base address without trailing
// slashes, the path and, when the base is an https address, the query
// (AQuery with its leading "?"). Over any other scheme the customer number
// and the machine's identifier would travel in the clear: the page opens
// without the query.
QUrl WebSidebarStartAddress(const QString& ABase, const QString& APath, const QString& AQuery);
// The marketplace's web address: the setting "MARKETPLACEWEBADDRESS".
QString MarketplaceWebAddress();

class TWebSidebarForm : public TqvSidebarDockForm
{
    Q_OBJECT
public:
    ~TWebSidebarForm() override;
    void Localize() override;

    // The start address built now: the base address setting, the panel's
    // path and the current query.
    QUrl StartAddress() const;
    // The panel's browser, made now when the panel has not been shown yet.
    QWebEngineView* Browser();
    // The page the panel shows when it is shown next.
    QUrl LocationURL() const { return FLocationURL; }

    void tbHomeClick();
    void tbBackClick();
    void tbForwardClick();
    void tbRefreshClick();
    // ACommand 1 is "Forward", 2 is "Back".
    void WebBrowserCommandStateChange(int ACommand, bool AEnable);
    void WebBrowserNavigateComplete2(const QUrl& AUrl);
    // The browser took the keyboard focus.
    void WebBrowserEnter();

    // Made on the panel's first showing (nil until then).
    QWebEngineView* WebBrowser = nullptr;
    QToolBar* Toolbar = nullptr;
    QAction* tbHome = nullptr;
    QAction* tbBack = nullptr;
    QAction* tbForward = nullptr;
    QAction* tbRefresh = nullptr;

protected:
    struct TWebPanelKind
    {
        QString Name;
        QString Caption;
        QString Path;
        // The string id of the caption; the hints of Back, Forward, Home and
        // Refresh follow it.
        int StringBase = 0;
        std::function<QString()> BaseAddress;
    };
    TWebSidebarForm(QWidget* ANavBar, TWebPanelKind AKind);
    void showEvent(QShowEvent* AEvent) override;

private:
    void Navigate(const QUrl& AUrl);
    TWebPanelKind FKind;
    QUrl FLocationURL;
};

class TPluginsSidebarForm : public TWebSidebarForm
{
    Q_OBJECT
public:
    explicit TPluginsSidebarForm(QWidget* ANavBar);
};

class TVorneDepotSidebarForm : public TWebSidebarForm
{
    Q_OBJECT
public:
    explicit TVorneDepotSidebarForm(QWidget* ANavBar);
};

extern TPluginsSidebarForm* PluginsSidebarForm;
extern TVorneDepotSidebarForm* VorneDepotSidebarForm;

// Registers both panels in the takeoff work area's left bar (plugins at
// index 8, the marketplace at 4); a second call does nothing.
void RegisterWebSidebarForms();
