#pragma once
// What the model calls in the shell, the workspace, the editing forms and the
// scripting subsystem. Each service is a small interface; the shell installs
// the real implementations at start-up, tests install recording or scripted
// ones, and with nothing installed a default that does nothing harmful answers.
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class TqvObject;
class TqvSimpleObjectList;

// ---- Form broadcaster (the shell's TqvFormList) -------------------------
// Every model change reaches the forms through this observer. The model
// calls it synchronously; the broadcaster itself applies its locks.
class IqvFormBroadcaster
{
public:
    virtual ~IqvFormBroadcaster() = default;
    virtual void ObjectAdded(TqvObject* AObject) {}
    virtual void ObjectChanged(TqvObject* AObject) {}
    // Called after the deletion monitor has dropped the object from every
    // monitored list.
    virtual void ObjectDeleting(TqvObject* AObject) {}
    virtual void ObjectOrderChanged(TqvObject* AObject) {}
    virtual void ObjectRemoved(TqvObject* AObject) {}
    virtual void ObjectSelectedChanged(TqvObject* AObject) {}
    virtual void ObjectUnloaded(TqvObject* AObject) {}
    virtual void AliasLinked(TqvObject* AAlias) {}
    virtual void AliasUnLinked(TqvObject* AAlias) {}
    virtual void SettingChanged(TqvObject* AProperty) {}
    virtual void RefreshForms() {}
    virtual void Localize() {}
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}
    virtual void LockMessages(bool ALock) {}
    virtual TqvObject* SelectedObject() { return nullptr; }
    // The class name of the active form ("TImageForm" for the plan view);
    // empty when none.
    virtual QString ActiveFormClassName() { return QString(); }
};

// The installed broadcaster; nil early in start-up and at shut-down, and then
// every notification is dropped.
IqvFormBroadcaster* qvFormList();
void SetFormBroadcaster(IqvFormBroadcaster* ABroadcaster);

// Deletion monitor: every registered non-owning list loses an object when it
// is deleted. A list is registered once.
void BeginMonitorList(TqvSimpleObjectList* AList);
void EndMonitorList(TqvSimpleObjectList* AList);
// Drops the object from every monitored list, then tells the broadcaster.
void NotifyObjectDeleting(TqvObject* AObject);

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

// ---- Dialogs --------------------------------------------------------------
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbAbort = 16, mbRetry = 32, mbIgnore = 64,
                  mbAll = 128, mbNoToAll = 256, mbYesToAll = 512, mbHelp = 1024 };
using TMsgDlgButtons = int;
// Modal results.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                    mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10 };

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
    // Shows a debug message with OK and a "Break" button (the free
    // DebugMessage calls it only while a debugger is attached; model code
    // calls that one, which also logs).
    virtual void DebugMessage(const QString& AMsg);
};
IqvDialogService* DialogService();
void SetDialogService(IqvDialogService* AService);

// ---- Pointer tools and plan view (takeoff workspace) ----------------------
class IqvPointerTools
{
public:
    virtual ~IqvPointerTools() = default;
    // The current tool is told that an object is being deleted; a tool that
    // modifies it cancels itself.
    virtual void ObjectDeleting(TqvObject* AObject) {}
    // Clears the hovered object when it is AObject (the object is dying).
    virtual void ObjectDestroying(TqvObject* AObject) {}
    virtual bool IsModifyingObject(TqvObject* AObject) { return false; }
    virtual TqvObject* ActivePage() { return nullptr; }
    virtual void CancelCurrentTool() {}
    // True when the recording tool is current and took back its last point.
    virtual bool StepBackwards() { return false; }
    // Whether the current tool lets the pointer snap to this point.
    virtual bool CanSnapPoint(TqvObject* APoint) { return true; }
    // Starts the recording tool on a draw object.
    virtual void BeginRecord(TqvObject* ADrawObject) {}
    // The current tool is told that a setting changed.
    virtual void SettingChanged(TqvObject* AProperty) {}
    // Starts the page-scale query tool on the page and handles events while
    // it runs; true when the page is scaled afterwards.
    virtual bool QueryPageScale(TqvObject* APage) { return false; }
    // True while the recording tool records this object and the pointer is
    // inside the plan view (its last point follows the pointer, not yet placed).
    virtual bool IsRecordingWithPointerInView(TqvObject* AObject) { return false; }
    // The plan view, the pages panel and the status line of the takeoff
    // workspace, as templates and the job alias use them.
    // True when the active page is scaled, after asking for a scale when not.
    virtual bool AssureActivePageScaled() { return false; }
    // Focuses the takeoff work area (when the plan view is docked) and then
    // the active plan view.
    virtual void FocusActivePlanView() {}
    // Starts recording a new section of a takeoff item on the active page.
    virtual void NewSectionRecord(TqvObject* ATakeoffItem) {}
    // Shows the page in the active plan view and focuses the view.
    virtual void ShowPageInActivePlanView(TqvObject* APage) {}
    virtual void CloseActivePlanView() {}
    // The pages side panel scrolls to its first page.
    virtual void ShowFirstPageInPagesPanel() {}
    // The status text of the takeoff work area.
    virtual void TakeoffStatusMessage(const QString& AText) {}
};
IqvPointerTools* PointerTools();
void SetPointerTools(IqvPointerTools* ATools);

// ---- Property editing ------------------------------------------------------
class IqvPropertyEditing
{
public:
    virtual ~IqvPropertyEditing() = default;
    // The item properties dialog; true when confirmed. Without a window the
    // item is taken as confirmed.
    virtual bool EditProperties(TqvObject* AItem, const QString& ADefaultPageSetting) { return true; }
};
IqvPropertyEditing* PropertyEditing();
void SetPropertyEditing(IqvPropertyEditing* AEditing);

// ---- Scripts and automation -------------------------------------------------
enum TqvScriptDialect { sdPascal, sdBasic };

// One script of either dialect, run against the object model.
class IqvScript
{
public:
    virtual ~IqvScript() = default;
    QString SourceCode;
    QString Name;
    TqvObject* qvProperty = nullptr;
    QStringList ParameterList;
    QVariant ScriptResult;
    virtual void AddConstant(const QString& AName, const QVariant& AValue) = 0;
    // Runs the source; with AHideErrors an error raises EqvException to the
    // caller, otherwise it is shown through the dialog service.
    virtual void Execute(const QStringList& AParameterList, bool AAutoRefresh = false,
                         bool AForceEndFormulaUpdate = false, bool AHideErrors = false) = 0;
};

class IqvScriptService
{
public:
    virtual ~IqvScriptService() = default;
    // Without an engine the script raises "Script engine not available".
    virtual std::unique_ptr<IqvScript> CreateScript(TqvScriptDialect ADialect);
    virtual void OpenScriptEditor(TqvObject* AScriptProperty) {}
};
IqvScriptService* ScriptService();
void SetScriptService(IqvScriptService* AService);

// The automation event queue: appends the text and posts the event number
// with the new id to automation clients. Returns the id (0 when none).
class IqvAutomationEvents
{
public:
    virtual ~IqvAutomationEvents() = default;
    virtual int PostEvent(int AEventNumber, const QString& AText) { return 0; }
};
IqvAutomationEvents* AutomationEvents();
void SetAutomationEvents(IqvAutomationEvents* AEvents);
