#pragma once
// The main window: the caption strip with the application button and its
// menu (the job commands and the recent jobs), the work areas' tab buttons,
// the search box and the Undo button; below it the work area where the
// home-screen work areas dock. Closing it ends the program's message loop.
#include "base/qvProcesses.h"
#include "shell/forms/qvForm.h"

#include <QPointer>

class QAction;
class QLineEdit;
class QTimer;
class TqvAppInstances;
class TqvApplicationButton;
class TqvApplicationMenu;
class TqvFormDockForm;
class TqvHandoverServer;
class TqvScriptHTTPServer;
class TqvSearchBox;
class TqvTabButtonList;

// Private messages the main window takes as form messages
// (TqvFormMessageEvent).
constexpr int WM_SHOWAUTOUPDATE = 1125;
constexpr int WM_DOAUTOUPDATE = 1137;

// How the window's show command is stored in "WindowState": the show
// commands of base/qvProcesses.h.

class TMainForm : public TqvForm
{
    Q_OBJECT
public:
    explicit TMainForm(QWidget* AParent = nullptr);
    ~TMainForm() override;

    // Constructor, then the second step: "Starting up...", FormCreate and
    // the base AfterConstruction. The caller checks InstanceLimitReached.
    static TMainForm* CreateMainForm();

    // The folder of the instance lock files and sockets; empty (tests): no
    // instance limit.
    static void SetInstancesFolder(const QString& AFolder);
    // FormCreate found more instances running than MAXINSTANCES allows and
    // asked the first to come forward: the program ends with exit code 0.
    bool InstanceLimitReached() const { return FInstanceLimitReached; }
    // The port of the local script endpoint (0, the default for tests: none).
    // The program sets TqvScriptHTTPServer::DefaultPort.
    static void SetScriptEndpointPort(quint16 APort);
    // The hand-over receiver (with an instances folder) and the script
    // endpoint (with a port); nil when not running.
    TqvHandoverServer* HandoverServer() const { return FHandover; }
    TqvScriptHTTPServer* ScriptEndpoint() const { return FHTTPServer; }
    // Restores a minimized window and brings it to the front.
    void RestoreAndBringToFront();

    // "Quarvelle", the edition label and the two-part version.
    static QString ProgramName();
    void UpdateCaption();

    // ---- Application menu ------------------------------------------------------
    enum TMenuCommand { mcNew, mcOpenJob, mcPrint, mcJobProperties, mcReloadJob, mcImport, mcCloseJob, mcExit };
    QAction* MenuAction(TMenuCommand ACommand) const;
    TqvApplicationButton* ApplicationButton() const { return FApplicationButton; }
    TqvApplicationMenu* ApplicationMenu() const { return FApplicationMenu; }
    // Fills the recent-jobs pane and drops the menu at the window's top + 34.
    void PopupApplicationMenu();
    // The recent-jobs pane's entries from the settings folder "Recent Jobs".
    void FillRecentJobs();
    // Closes the open job and opens the path through the job alias.
    void RecentJobClick(const QString& APath);

    QLineEdit* SearchBox() const;
    // The quick search (the same widget as SearchBox).
    TqvSearchBox* QuickSearchBox() const;
    TqvTabButtonList* TabButtons() const { return FTabButtons; }
    // Where the home-screen work areas dock.
    QWidget* WorkArea() const { return FWorkArea; }
    // The caption strip behind the tab buttons (34 high).
    QWidget* CaptionStrip() const { return FCaptionStrip; }

    // ---- Hosting the home-screen work areas ------------------------------------
    // One tab button per visible ribbon tab of a form with several, else one
    // with the form's caption; the form's own tab headers hide.
    void FormAdded(TqvFormDockForm* AForm);
    void FormRemoved(TqvFormDockForm* AForm);
    // Buttons show for docked forms; undocking the selected one selects the
    // next visible button.
    void FormDockStateChanged(TqvFormDockForm* AForm);
    void FormFocused(TqvFormDockForm* AForm);

    // ---- TqvForm notifications ----------------------------------------------------
    void AliasLinked(TqvAlias* AAlias) override;
    void Localize() override;
    void ProcessKeyDown(int AKey, TShiftState AShift, bool& Handled) override;

    // Whether the last online request failed: the update check and the
    // help pages set it, and the help screen and the Takeoff tab's status
    // line both show it.
    bool InternetDisconnected() const { return bInternetDisconnected; }
    void SetInternetDisconnected(bool AValue);
    // "  > Internet Disconnected <" or "  Internet Connected...".
    static QString ConnectionStatusText(bool ADisconnected);

    uint8_t nAutoCountRegion = 0;
    QString sLastAutoCountObjGUID;
    QString sCurrentVersionAvailable;

signals:
    // The window has closed (the message loop ends).
    void Closed();
    // InternetDisconnected changed.
    void InternetStateChanged(bool ADisconnected);

protected:
    bool event(QEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void TimerShow();
    // The Takeoff tab's panel 9 shows the connection.
    void ShowConnectionStatus();
    void ActivateFromOtherInstance();

    void NewClick();
    void OpenJobClick();
    void PrintClick();
    void JobPropertiesClick();
    void ReloadJobClick();
    void ImportClick();
    void CloseJobClick();
    void ExitClick();

    void CaptionAreaChanged();

    QWidget* FCaptionStrip = nullptr;
    TqvTabButtonList* FTabButtons = nullptr;
    TqvApplicationButton* FApplicationButton = nullptr;
    TqvApplicationMenu* FApplicationMenu = nullptr;
    QWidget* FWorkArea = nullptr;
    QList<QAction*> FMenuActions;
    QTimer* FTimerShow = nullptr;
    TqvAppInstances* FInstances = nullptr;
    TqvHandoverServer* FHandover = nullptr;
    TqvScriptHTTPServer* FHTTPServer = nullptr;
    bool bInternetDisconnected = false;
    bool FInstanceLimitReached = false;
    bool FShown = false;
    bool FClosed = false;
};

extern TMainForm* MainForm;
