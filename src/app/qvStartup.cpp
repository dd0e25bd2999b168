#include "app/qvStartup.h"

#include "base/qvHeapPolicy.h"
#include "base/qvLocalize.h"
#include "base/qvSystem.h"
#include "base/qvWindows.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvEvents.h"
#include "model/qvFormulaTags.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvObjects.h"
#include "model/qvObjectPaths.h"
#include "model/qvPageObjectDialogs.h"
#include "model/qvPlanViewService.h"
#include "model/qvToolService.h"
#include "model/qvProperties.h"
#include "model/qvPropertyEditing.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvTreeLoading.h"
#include "model/qvTypes.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageObjectKinds.h"
#include "scripting/com/qvAutomationEvents.h"
#include "scripting/com/qvAutomationService.h"
#include "scripting/qvScript.h"
#include "scripting/qvScriptFunctions.h"
#include "scripting/plugins/qvPlugins.h"
#include "storage/qvADOList.h"
#include "storage/qvADOStorage.h"
#include "storage/qvExcelStorage.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvJobFolderStorage.h"
#include "storage/qvMemoryStorage.h"
#include "storage/qvRegistryStorage.h"
#include "storage/qvRoot.h"
#include "storage/qvXMLStorage.h"

namespace {
TqvProperty* setting(const QString& AFlatName)
{
    TqvSettings* s = Settings();
    return s ? s->Properties()->ByNameFlat(AFlatName) : nullptr;
}
}

void InitializeProgramCore()
{
    StartingUp = true;
    ApplyHeapPolicy();
    RegisterObjectClass();
    RegisterItemClasses();
    RegisterSettingsClass();
    RegisterFolderStorageClass();
    // The storages the object browser adds: one XML file, a job folder's
    // Data.xml, the registry, memory and the spreadsheet frame.
    RegisterXMLStorageClass();
    RegisterJobFolderStorageClass();
    RegisterRegistryStorageClass();
    RegisterMemoryStorageClass();
    RegisterExcelStorageClass();
    RegisterPageObjectClasses();
    RegisterAliasClasses();
    RegisterRootClass();
    RegisterPluginClass();
    RegisterQvStandardFileFormats();
    // Database storages and list data sources.
    RegisterADOStorageClasses();
    RegisterListClasses();

    InstallTreeLoadingHooks();
    InstallChangeGroupHooks();
    InstallTypeHooks();
    InstallEventHooks();
    InstallAliasHooks();
    InstallLargePropertyHooks();
    InstallScriptService();
    // The program's global script functions and the "Vectors" and "QVMisc"
    // script libraries.
    RegisterProgramScriptFunctions();
    // Dimension confirmation and snapshot windows: the default confirms and
    // opens nothing until the takeoff workspace installs its windows.
    SetPageObjectDialogs(nullptr);
    // Properties run as actions (scripts, files to open or start).
    InstallPropertyActions();
    // Model events reach other programs as signals on the session bus.
    InstallAutomationEvents();
    // Items, properties and points as automation objects for scripts and on
    // the session bus.
    InstallAutomationObjects();

    // Sources the lower units read from the settings object; before the root
    // exists (or after it is freed) they answer their defaults.
    SetRandomColorSource([] { return Settings() ? int32_t(Settings()->PickNewColor()) : 0; });
    SetSystemSettingReader([](const QString& AFlatName, const QString& ADefault) {
        return Settings() ? Settings()->GetSettingAsString(AFlatName, ADefault) : ADefault;
    });
    SetDrawSettingReader([](const QString& AFlatName, QString* AUnits) -> Value {
        TqvProperty* p = setting(AFlatName);
        if (!p)
            return Value();
        if (AUnits)
            *AUnits = p->GetUnits();
        return p->GetResultValue();
    });
    SetDrawObjectPageQuery([](const TqvTreeObject* AObject) -> TqvTreeObject* {
        auto* d = dynamic_cast<const TqvDrawObject*>(AObject);
        return d ? static_cast<TqvTreeObject*>(d->GetPage()) : nullptr;
    });
    ProcessMessagesWhileLoadingTreeHook = [] { return StartingUp || ProcessMessagesWhileLoadingTree; };
    SetLocalizeFormsHandler([] {
        if (IqvFormBroadcaster* forms = qvFormList())
            forms->Localize();
    });

    InstallKeyboardTracker();
    InstallProgramCursors();

    // Page buffers: the overview reload a finished buffer asks for; the
    // workspace replaces it with the plan views' own.
    SetPlanViewService(HeadlessPlanViewService());

    // Page drawing: no pan tool runs and no tool snaps until the workspace
    // installs its pointer tools' answer.
    SetToolService(nullptr);

    // The pages panel's add-pages command picks no files until the program
    // installs its file dialog.
    SetPagesPanelServices(nullptr);
}

void EndProgramStartup()
{
    StartingUp = false;
    SetScreenCursor(crDefault);
}

void FinalizeProgramCore() { FinalizeObjectUnit(); }
