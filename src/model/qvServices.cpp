#include "model/qvServices.h"

#include "base/qvExceptions.h"
#include "base/qvFiles.h"
#include "base/qvLocalize.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjects.h"
#include "base/qvWindows.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"

#include <QDebug>

namespace {
IqvFormBroadcaster* gBroadcaster = nullptr;
IqvPointerTools gDefaultTools;
IqvPointerTools* gTools = &gDefaultTools;
IqvPropertyEditing gDefaultEditing;
IqvPropertyEditing* gEditing = &gDefaultEditing;
IqvScriptService gDefaultScripts;
IqvScriptService* gScripts = &gDefaultScripts;
IqvAutomationEvents gDefaultEvents;
IqvAutomationEvents* gEvents = &gDefaultEvents;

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
    if (!monitoredLists().contains(AList))
        monitoredLists().append(AList);
}

void EndMonitorList(TqvSimpleObjectList* AList)
{
    if (!AList) {
        ::DebugMessage(QStringLiteral("EndMonitorList with nil List??"));
        return;
    }
    monitoredLists().removeAll(AList);
}

void NotifyObjectDeleting(TqvObject* AObject)
{
    if (FinalizingRoot)
        return;
    // A snapshot: a list may unregister itself while we walk.
    const auto lists = monitoredLists();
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

IqvPointerTools* PointerTools() { return gTools; }
void SetPointerTools(IqvPointerTools* ATools) { gTools = ATools ? ATools : &gDefaultTools; }

IqvPropertyEditing* PropertyEditing() { return gEditing; }
void SetPropertyEditing(IqvPropertyEditing* AEditing) { gEditing = AEditing ? AEditing : &gDefaultEditing; }

namespace {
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
IqvPagesPanelServices gDefaultPagesPanelServices;
IqvPagesPanelServices* gPagesPanelServices = &gDefaultPagesPanelServices;
}

void IqvPagesPanelServices::AddPages()
{
    const QStringList files = AskForPlanFiles();
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    if (!job || files.isEmpty())
        return;
    TqvPage* shown = nullptr;
    for (const QString& file : files) {
        // One group per file; the first also takes back "Pages" when it was made.
        NewChangeGroup(cgsAddPage);
        TqvTreeObject* made = nullptr;
        try {
            TqvTreeObject* pages = job->Items()->FindOrNew(QStringLiteral("Pages"), TqvFolder::StaticClass());
            // A file the program cannot read raises an error naming it.
            made = CreatePagesFromFile(pages, maIntoBottom, file, false);
        } catch (const std::exception& e) {
            PostChanges();
            DialogService()->MessageDlg(QString::fromUtf8(e.what()), mtError, mbOK);
            continue;
        }
        PostChanges();
        if (!made)
            continue;
        SelectedObjects()->SetSelectedObject(made);
        if (!shown)
            shown = FirstPageOf(made);
    }
    // The first new page shows at once.
    if (shown)
        PointerTools()->ShowPageInActivePlanView(shown);
}

IqvPagesPanelServices* PagesPanelServices() { return gPagesPanelServices; }
void SetPagesPanelServices(IqvPagesPanelServices* AServices)
{
    gPagesPanelServices = AServices ? AServices : &gDefaultPagesPanelServices;
}
