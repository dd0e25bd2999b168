#pragma once
// What the model calls in the shell, the workspace, the editing forms and the
// scripting subsystem: the services that take tree objects. Each service is a
// small interface; the program's start-up installs the real implementations,
// tests install recording or scripted ones, and with nothing installed a
// default that does nothing harmful answers. The services that take no tree
// object (dialogs, shell) are in base/qvBaseServices.h.
#include "base/qvBaseServices.h"
#include "base/qvWindows.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QObject;
class TqvObject;
class TqvSimpleObjectList;
class TqvSimpleTreeObjectList;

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
    // How many plan views (forms of class "TImageForm") show the page.
    virtual int PlanViewsShowing(TqvObject* APage) { return 0; }
    // Adds the selected objects of the most recently focused form that
    // reports a selection; false when none does.
    virtual bool GetSelectedObjects(TqvSimpleTreeObjectList* AList) { return false; }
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
    // Shows a tree object in the active plan view with a margin in screen
    // pixels (a draw object's page, zoomed to the object; a takeoff item's
    // sections on the shown page, selected and zoomed to).
    virtual void ZoomToObject(TqvObject* AObject, int AMargin) {}
    virtual void CloseActivePlanView() {}
    // The pages side panel scrolls to its first page.
    virtual void ShowFirstPageInPagesPanel() {}
    // The status text of the takeoff work area.
    virtual void TakeoffStatusMessage(const QString& AText) {}
    // A key the forms left unhandled goes to the current tool (AKey is a
    // virtual-key code); a tool that uses it sets Handled.
    virtual void KeyDown(int& AKey, TShiftState AShift, bool& Handled) {}
};
IqvPointerTools* PointerTools();
void SetPointerTools(IqvPointerTools* ATools);

// ---- Symbol count wizard (the Takeoff tab's "Auto Count") -------------------
class IqvAutoCount
{
public:
    virtual ~IqvAutoCount() = default;
    // Opens the wizard on the region of the object being recorded.
    virtual void LaunchROIExecute(TqvObject* ARecordedObject) {}
    // Opens the wizard on a page.
    virtual void Execute(TqvObject* APage) {}
    // Whether the wizard window exists; CloseWizard closes it.
    virtual bool WizardExists() { return false; }
    virtual void CloseWizard() {}
    // True when the current pointer tool is the wizard's search-region tool.
    virtual bool SearchRegionToolRunning() { return false; }
    // The wizard carries on counting with the item's sample.
    virtual void ContinueAutocounting(TqvObject* ATakeoffItem) {}
};
// Never nil: the default has no wizard.
IqvAutoCount* AutoCount();
void SetAutoCount(IqvAutoCount* AAutoCount);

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
    // The automation object of the tree object with that GUID, as scripts
    // see it; empty without an automation server.
    virtual QVariant AutomationItem(const QString& AGUID) { return QVariant(); }
};
IqvAutomationEvents* AutomationEvents();
void SetAutomationEvents(IqvAutomationEvents* AEvents);

// ---- Line pick (the plan view's line tool) ----------------------------------
// Layouts ask the user for a line on the active page.
class IqvLinePick
{
public:
    virtual ~IqvLinePick() = default;
    // Shows AHint and lets the user pick two points on the active page (image
    // pixels). False when the user cancels (the points are left as they
    // were); without a plan view the pick is cancelled.
    virtual bool GetLine(const QString& AHint, double& X1, double& Y1, double& X2, double& Y2) { return false; }
};
// Never nil: the default cancels every pick.
IqvLinePick* LinePick();
// Nil installs the default.
void SetLinePick(IqvLinePick* APick);

// ---- Plan-view commands of other work areas ------------------------------------
// What the plan view's popup menu and keys reach in parts of the program
// built elsewhere: printing, the estimating work area and the plugins' menu
// items.
class IqvPlanViewCommands
{
public:
    virtual ~IqvPlanViewCommands() = default;
    // The print dialog (Ctrl+P in a plan view).
    virtual void Print() {}
    // The estimating work area shows the takeoff item.
    virtual void GoToItemInEstimating(TqvObject* AItem) {}
    // The plugins add their items to the popup menu (a QMenu).
    virtual void SetupPluginMenuItems(QObject* AMenu) {}
};
// Never nil: the default does nothing.
IqvPlanViewCommands* PlanViewCommands();
// Nil installs the default.
void SetPlanViewCommands(IqvPlanViewCommands* ACommands);

// ---- Job archive import ---------------------------------------------------------
// The import of a job archive (the file the Zip command writes): reads it
// into a storage chosen by the user and opens the job.
class IqvJobArchiveImport
{
public:
    virtual ~IqvJobArchiveImport() = default;
    // False while no importer is installed: the command that asks for an
    // archive is disabled then.
    virtual bool Available() { return false; }
    // Imports the archive; true when a job was imported.
    virtual bool Execute(const QString& AFileName) { return false; }
};
// Never nil: the default imports nothing.
IqvJobArchiveImport* JobArchiveImport();
// Nil installs the default.
void SetJobArchiveImport(IqvJobArchiveImport* AImport);

// ---- The pages side panel's reach into parts built elsewhere --------------------
// The plan-room connection posts its state to every form with this message,
// the status in WParam.
constexpr int QVFM_PLANROOMSTATUS = 1138;
enum TPlanRoomStatus { qvConnecting = 0, qvConnected = 1, qvUnableToConnect = 2 };

// Adding pages from plan files, the plan room, the new-bookmark command, the
// CAD layers window and the overlay alignment, as the pages panel runs them.
class IqvPagesPanelServices
{
public:
    virtual ~IqvPagesPanelServices() = default;
    // The plan files the user picks; empty when cancelled or without a window.
    virtual QStringList AskForPlanFiles() { return QStringList(); }
    // The add-pages command without a preset file: every picked plan file
    // becomes pages at the bottom of the open job's "Pages" (made when
    // missing), one "Add Page" change group per file; a file that cannot be
    // read is named in an error box with what is wrong; the first new page
    // shows in the active plan view.
    virtual void AddPages();
    // The open job's plan-room link: connect (and sync), and add pages from it.
    virtual void ConnectToPlanroom() {}
    virtual void GetMorePages() {}
    // The bookmarks panel's new-bookmark command.
    virtual void NewBookmark() {}
    // The CAD layers window of a page.
    virtual bool LayersWindowExists() { return false; }
    virtual void ShowLayersWindow(TqvObject* APage) {}
    virtual void CloseLayersWindow() {}
    // The overlay-alignment pointer tool.
    virtual bool OverlayAlignmentRunning() { return false; }
    virtual void StartOverlayAlignment(TqvObject* AOverlay) {}
};
// Never nil: the default adds the files AskForPlanFiles gives (none).
IqvPagesPanelServices* PagesPanelServices();
// Nil installs the default.
void SetPagesPanelServices(IqvPagesPanelServices* AServices);
