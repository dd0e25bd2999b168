/*
 * Holds the currently installed implementation of each service the model calls, and monitors lists
 * for objects being deleted. Callers fetch a service through its getter at the time of use;
 * passing null to a setter puts the built-in default back, so those getters do not return null.
 * The form broadcaster is the exception, as it has no default. Two defaults have real code here:
 * the script service hands out a script that only reports the absent engine, and the pages panel
 * service carries the complete command that turns plan files into pages.
 */
#include "model/qvServices.h"

#include "base/qvExceptions.h"
#include "base/qvFiles.h"
#include "base/qvLocalize.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectGuard.h"
#include "model/qvProgress.h"
#include "model/qvObjects.h"
#include "base/qvWindows.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"

#include <QDebug>
#include <QFileInfo>

namespace {
// Starts as null and may be set back to null, so users of qvFormList() must check it, as
// NotifyObjectDeleting does.
IqvFormBroadcaster* gBroadcaster = nullptr;
IqvPointerTools gDefaultTools;
IqvPointerTools* gPointerTools = &gDefaultTools;
IqvPropertyEditing gDefaultEditing;
IqvPropertyEditing* gEditing = &gDefaultEditing;
IqvScriptService gDefaultScripts;
IqvScriptService* gScripts = &gDefaultScripts;
IqvAutomationEvents gDefaultEvents;
IqvAutomationEvents* gEvents = &gDefaultEvents;

// A static inside a function is built at the first call, so a list can register even while other
// files' globals are still being constructed.
QList<TqvSimpleObjectList*>& monitoredLists()
{
    static QList<TqvSimpleObjectList*> lists;
    return lists;
}
}

IqvFormBroadcaster* qvFormList() { return gBroadcaster; }
void SetFormBroadcaster(IqvFormBroadcaster* ABroadcaster) { gBroadcaster = ABroadcaster; }

void BeginMonitorList(TqvSimpleObjectList* AList)
{
    if (!AList) {
        ::DebugMessage(QStringLiteral("BeginMonitorList with nil List??"));
        return;
    }
    // One entry per list means that one EndMonitorList undoes repeated registrations.
    if (!monitoredLists().contains(AList))
        monitoredLists().append(AList);
}

void EndMonitorList(TqvSimpleObjectList* AList)
{
    if (!AList) {
        ::DebugMessage(QStringLiteral("EndMonitorList with nil List??"));
        return;
    }
    // Does nothing for a list that was not registered.
    monitoredLists().removeAll(AList);
}

void NotifyObjectDeleting(TqvObject* AObject)
{
    // While FinalizingRoot is set, neither the lists nor the broadcaster hear of the deletion.
    if (FinalizingRoot)
        return;
    // A snapshot: a list may unregister itself while we walk.
    const auto lists = monitoredLists();
    // A list unregistered during the walk is still in the copy and still gets its Remove call, so
    // it must stay alive until the walk ends.
    for (TqvSimpleObjectList* l : lists)
        l->Remove(AObject);
    if (gBroadcaster)
        gBroadcaster->ObjectDeleting(AObject);
}





namespace {
IqvAutoCount gDefaultAutoCount;
IqvAutoCount* gAutoCount = &gDefaultAutoCount;
}
IqvAutoCount* AutoCount() { return gAutoCount; }
void SetAutoCount(IqvAutoCount* AAutoCount) { gAutoCount = AAutoCount ? AAutoCount : &gDefaultAutoCount; }

IqvPointerTools* PointerTools() { return gPointerTools; }
void SetPointerTools(IqvPointerTools* ATools) { gPointerTools = ATools ? ATools : &gDefaultTools; }

IqvPropertyEditing* PropertyEditing() { return gEditing; }
void SetPropertyEditing(IqvPropertyEditing* AEditing) { gEditing = AEditing ? AEditing : &gDefaultEditing; }

namespace {
// Stands in when no engine is installed. Execute leaves ScriptResult untouched, so after the
// message a caller reads an invalid QVariant.
class TqvNoScript : public IqvScript
{
public:
    void AddConstant(const QString&, const QVariant&) override {}
    void Execute(const QStringList&, bool, bool, bool AHideErrors) override
    {
        const QString msg = QStringLiteral("Script engine not available");
        if (AHideErrors)
            throw EqvException(msg);
        DialogService()->ShowMessage(msg);
    }
};
}

std::unique_ptr<IqvScript> IqvScriptService::CreateScript(TqvScriptDialect) { return std::make_unique<TqvNoScript>(); }

IqvScriptService* ScriptService() { return gScripts; }
void SetScriptService(IqvScriptService* AService) { gScripts = AService ? AService : &gDefaultScripts; }

IqvAutomationEvents* AutomationEvents() { return gEvents; }
void SetAutomationEvents(IqvAutomationEvents* AEvents) { gEvents = AEvents ? AEvents : &gDefaultEvents; }

namespace {
IqvLinePick gDefaultLinePick;
IqvLinePick* gLinePick = &gDefaultLinePick;
}
IqvLinePick* LinePick() { return gLinePick; }
void SetLinePick(IqvLinePick* APick) { gLinePick = APick ? APick : &gDefaultLinePick; }

namespace {
IqvPlanViewCommands gDefaultPlanViewCommands;
IqvPlanViewCommands* gPlanViewCommands = &gDefaultPlanViewCommands;
}
IqvPlanViewCommands* PlanViewCommands() { return gPlanViewCommands; }
void SetPlanViewCommands(IqvPlanViewCommands* ACommands)
{
    gPlanViewCommands = ACommands ? ACommands : &gDefaultPlanViewCommands;
}

namespace {
IqvJobArchiveImport gDefaultJobArchiveImport;
IqvJobArchiveImport* gJobArchiveImport = &gDefaultJobArchiveImport;
}
IqvJobArchiveImport* JobArchiveImport() { return gJobArchiveImport; }
void SetJobArchiveImport(IqvJobArchiveImport* AImport)
{
    gJobArchiveImport = AImport ? AImport : &gDefaultJobArchiveImport;
}

namespace {
// This default has a working AddPages, but its AskForPlanFiles returns no files, so the command
// ends early until an installed service overrides the file choice.
IqvPagesPanelServices gDefaultPagesPanelServices;
IqvPagesPanelServices* gPagesPanelServices = &gDefaultPagesPanelServices;
}

void IqvPagesPanelServices::AddPages()
{
    // The reading waits in an event loop: a second Add Pages meanwhile is
    // not started.
    static bool adding = false;
    if (adding)
        return;
    const QStringList files = AskForPlanFiles();
    // Held through a guard because events are handled during each read and the job may be deleted
    // meanwhile.
    TqvGuardedRef<TqvTreeObject> job(TqvAlias::GetLinkedObject(Job()));
    if (!job.Get() || files.isEmpty())
        return;
    adding = true;
    // Clears the flag on every way out, exceptions included; otherwise the command would stay
    // blocked until the program ends. The local struct can reach the flag because it is static.
    struct TAdding
    {
        ~TAdding() { adding = false; }
    } addingGuard;
    // Files are read on a worker while the window paints and the progress
    // window's Cancel is seen; the pages are made here, one change group per
    // file. Cancel keeps the files already added and adds none after it:
    // the file being read when it is pressed is dropped whole.
    bool cancel = false;
    // A hundred steps a file: the bar moves while a file of many sheets is read.
    std::unique_ptr<IqvProgressWindow> progress =
        ProgressService()->Start(nullptr, &cancel, int(files.size()) * 100);
    progress->SetCaption(QStringLiteral("Add Pages"));
    progress->SetModal(true);
    TqvGuardedRef<TqvTreeObject> shown;
    for (qsizetype k = 0; k < files.size() && !cancel; ++k) {
        const QString& file = files[k];
        // Each file owns 100 steps of the bar, and reading fills the first 90. For the second file
        // (k = 1) at 50 percent the position is 100 + 45 = 145, and adding its pages starts at
        // 190.
        const QString step = QStringLiteral("File %1 of %2").arg(k + 1).arg(files.size());
        const QString reading = QStringLiteral("Reading %1").arg(QFileInfo(file).fileName());
        progress->UpdateStatus(reading, step, int(k) * 100);
        TqvPlanFileRead read = ReadPlanFileInBackground(file, [&](int APercent) {
            // The last steps are the adding.
            progress->UpdateStatus(reading, step, int(k) * 100 + APercent * 9 / 10);
        });
        // Both may have changed during the read. This test must come before job is used again
        // below.
        if (cancel || !job.Get())
            break;
        progress->UpdateStatus(QStringLiteral("Adding the pages of %1").arg(QFileInfo(file).fileName()), step,
                               int(k) * 100 + 90);
        // One group per file; the first also takes back "Pages" when it was made.
        NewChangeGroup(cgsAddPage);
        // Stays null when no pages come of the file; the selection and the page to show are then
        // left alone.
        TqvTreeObject* made = nullptr;
        try {
            TqvTreeObject* pages = job->Items()->FindOrNew(QStringLiteral("Pages"), TqvFolder::StaticClass());
            // A file the program cannot read raises an error naming it.
            made = CreatePagesFromRead(pages, maIntoBottom, read, false);
        } catch (const std::exception& e) {
            // The group is closed on the error path too, before the message box opens, so the next
            // file starts a group of its own. The loop then goes on with that file.
            PostChanges();
            DialogService()->MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
            continue;
        }
        PostChanges();
        if (!made)
            continue;
        // The selection follows each file, so the last one's pages end up selected, while shown
        // keeps the first page found and is filled again only if that page has gone.
        SelectedObjects()->SetSelectedObject(made);
        if (!shown.Get())
            shown = FirstPageOf(made);
    }
    // The modal progress window is released before the plan view is asked to show the page. This
    // point is also reached after Cancel, so pages already added still show.
    progress.reset();
    // The first new page shows at once.
    if (TqvPage* page = AsPage(shown.Get()))
        PointerTools()->ShowPageInActivePlanView(page);
}

IqvPagesPanelServices* PagesPanelServices() { return gPagesPanelServices; }
// Like the other setters, this stores only the pointer. The installed object belongs to the caller
// and must outlive its use here, or be taken out first by passing null.
void SetPagesPanelServices(IqvPagesPanelServices* AServices)
{
    gPagesPanelServices = AServices ? AServices : &gDefaultPagesPanelServices;
}
