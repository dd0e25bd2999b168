#pragma once
// What the general services call in the shell: the splash, the idle queue,
// the main window and the dialogs. These take no tree object, so they sit
// below the object model. The program's start-up installs the real
// implementations, tests install scripted ones, and with nothing installed a
// default that does nothing harmful answers.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;

// ---- Shell: splash, idle queue, main window ------------------------------
class IqvShellServices
{
public:
    virtual ~IqvShellServices() = default;
    virtual void IncrementSplashProgressMax(int N) {}
    virtual void SetSplashStatus(const QString& AText, bool IncrementProgress) {}
    virtual bool SplashVisible() { return false; }
    virtual void SetSplashTopmost(bool TopMost) {}
    // Queues AEvent to run once when the event loop is next idle. Without a
    // shell it runs at once.
    virtual void RegisterIdleEvent(std::function<void()> AEvent) { if (AEvent) AEvent(); }
    virtual void UpdateMainCaption() {}
    virtual void UpdateTabCaptions() {}
    virtual void SetShowMeHowButtonVisible(QObject* AButton, const QString& ATopic) {}
    // Shows (creates docked in the main window, when it exists) or frees the
    // developer object browser "Under The Hood".
    virtual void ShowUnderTheHoodScreen(bool AShow) {}
    // The captions of the main window's tab buttons, in order.
    virtual QStringList ScreenTabCaptions() { return QStringList(); }
    // The toolbar captions of the ribbon groups of the screen behind the tab
    // button ATabCaption: its only ribbon tab, else its last tab captioned
    // exactly ATabCaption; groups without a toolbar are skipped.
    enum TRibbonQuery { rqOk, rqTabNotFound, rqNoScreen, rqNoRibbon, rqRibbonTabNotFound };
    virtual TRibbonQuery RibbonGroupCaptions(const QString& ATabCaption, QStringList& ACaptions)
    {
        return rqTabNotFound;
    }
};
IqvShellServices* ShellServices();
void SetShellServices(IqvShellServices* AServices);

// ---- Windows of the estimating and overlay subsystems ---------------------
// The estimating window as the Takeoff tab's hot key reaches it.
class IqvEstimatingWindow
{
public:
    virtual ~IqvEstimatingWindow() = default;
    // Brings the estimating window to the front.
    virtual void SetFocus() {}
};
// Never nil: the default has no window.
IqvEstimatingWindow* EstimatingWindow();
void SetEstimatingWindow(IqvEstimatingWindow* AWindow);

// The overlay wizard that makes a new overlay on the active page.
class IqvOverlayWizard
{
public:
    virtual ~IqvOverlayWizard() = default;
    // False while no wizard is installed: the command stays disabled.
    virtual bool Available() { return false; }
    virtual void ExecuteNew(QObject* ASender) {}
};
// Never nil: the default is not available.
IqvOverlayWizard* OverlayWizard();
void SetOverlayWizard(IqvOverlayWizard* AWizard);

// ---- Dialogs --------------------------------------------------------------
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64,
                  mbAll = 128, mbNoToAll = 256, mbYesToAll = 512, mbHelp = 1024 };
using TMsgDlgButtons = int;
// Modal results.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                    mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10 };

// The password prompt: a title, a prompt text, a masked edit and the box
// "Save Password" (ticked when the prompt is made). One prompt serves the
// attempts of one operation; the typed text stays between its calls.
class IqvPasswordPrompt
{
public:
    virtual ~IqvPasswordPrompt() = default;
    // Shows the prompt modally; true when closed with OK.
    virtual bool Execute(const QString& ATitle, const QString& ACaption) = 0;
    virtual QString Password() const = 0;
    virtual bool SavePassword() const = 0;
    virtual void SetSavePasswordVisible(bool AVisible) = 0;
};

class IqvDialogService
{
public:
    virtual ~IqvDialogService() = default;
    // A message box; returns the modal result of the pressed button. When
    // ACheckText is given, a check box with that text is shown and its state
    // is written to *AChecked.
    virtual int MessageDlg(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                           const QString& ACheckText = QString(), bool* AChecked = nullptr);
    // The same with a chosen default button (0: the dialog's own choice).
    // Services that do not care about the default button need not override
    // it: it forwards to MessageDlg.
    virtual int MessageDlgEx(const QString& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                             TMsgDlgBtn ADefaultButton, const QString& ACheckText = QString(),
                             bool* AChecked = nullptr)
    {
        return MessageDlg(AMsg, AType, AButtons, ACheckText, AChecked);
    }
    virtual void ShowMessage(const QString& AMsg);
    // Asks for a text; false when cancelled.
    virtual bool InputQuery(const QString& ACaption, const QString& APrompt, QString& AValue) { return false; }
    // A new password prompt; the default one answers Cancel.
    virtual std::unique_ptr<IqvPasswordPrompt> CreatePasswordPrompt();
    // Shows a debug message with OK and a "Break" button (the free
    // DebugMessage calls it only while a debugger is attached; model code
    // calls that one, which also logs).
    virtual void DebugMessage(const QString& AMsg);
};
IqvDialogService* DialogService();
void SetDialogService(IqvDialogService* AService);

