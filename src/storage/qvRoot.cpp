#include "storage/qvRoot.h"

#include "model/qvClassRegistryOnce.h"
#include "base/qvActionLog.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvUserPIN.h"
#include "model/qvTextProperty.h"
#include "base/qvWindows.h"

std::function<bool()> RootTerminationRequested;

namespace {
TqvRoot* gRoot = nullptr;
TqvTreeObject* gRootJob = nullptr;

bool Terminated() { return RootTerminationRequested && RootTerminationRequested(); }

void SplashStatus(const QString& AText) { ShellServices()->SetSplashStatus(AText, true); }

// The class of the "Job" child: the job alias when registered, else a
// plain item.
TqvClass JobClass()
{
    TqvClass c = FindQvClass(QStringLiteral("JobAlias"));
    return c ? c : TqvItem::StaticClass();
}

// The child of that name when it is of the class, else a new one with the
// fixed GUID beside any child of the wrong class, saved at once.
TqvTreeObject* FindOrCreateSaved(TqvRoot* ARoot, const QString& AName, const char* AGUID, TqvClass AClass)
{
    TqvTreeObject* o = ARoot->FindObject(AName);
    if (o && o->Parent() == ARoot && o->InheritsFrom(AClass))
        return o;
    o = TqvTreeObject::CreateStored(AClass, ARoot, QString::fromLatin1(AGUID), QString(), AName);
    if (o)
        o->Save();
    return o;
}

// Sets the root's folder property to the data folder, as a text property
// when it has to be made.
void SetRootFolder(TqvRoot* ARoot, const QString& AFolder)
{
    TqvProperty* p =
        ARoot->Properties()->FindOrNew(QStringLiteral("Folder"), TqvTextProperty::StaticClass(), QStringLiteral("Item"));
    p->SetFormula(AFolder);
    // The root is loading: nothing invalidates the result by itself.
    p->Invalidate(true);
    ARoot->UpdateRapidFireVariables(p);
}

// Leaves the loading states that the start-up entered, also on the way out
// of an exception.
struct RootLoading
{
    TqvRoot* Root;
    bool Active = true;
    explicit RootLoading(TqvRoot* ARoot) : Root(ARoot)
    {
        Root->SetTreeLoadingFlag(true);
        Root->BeginLoading();
        Root->Items()->BeginLoading();
    }
    void End()
    {
        if (!Active)
            return;
        Active = false;
        Root->Items()->EndLoading();
        Root->EndLoading();
        Root->SetTreeLoadingFlag(false);
    }
    ~RootLoading() { End(); }
};

struct ApplyTypeLock
{
    bool Active = false;
    void Take()
    {
        if (TreeHooks().LockApplyType)
            TreeHooks().LockApplyType(true);
        Active = true;
    }
    void Release()
    {
        if (!Active)
            return;
        Active = false;
        if (TreeHooks().LockApplyType)
            TreeHooks().LockApplyType(false);
    }
    ~ApplyTypeLock() { Release(); }
};
}

// ---- TqvRoot -----------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvRoot, TqvFolderStorage)

void TqvRoot::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Root") << QStringLiteral("TqvRoot");
}

TqvTreeObject* TqvRoot::FindType(const QString& AType, bool RootType)
{
    if (AType.isEmpty())
        return nullptr;
    if (AType.contains(QLatin1Char('\\')))
        return FindObject(AType);
    if (RootType) {
        if (TqvTreeObject* o = FindObject(QStringLiteral("_Types\\!Find(_") + AType + QLatin1Char(')')))
            return o;
        if (TqvTreeObject* o = FindObject(QStringLiteral("_Types\\!Find(") + AType + QLatin1Char(')')))
            return o;
    }
    TqvTreeObject* match = nullptr;
    if (TqvTreeObject* types = FindObject(QStringLiteral("Types"))) {
        for (TqvTreeObject* o = types->NextTreeItem(true); o && o->HasAsParent(types); o = o->NextTreeItem(true)) {
            if (!o->NameIs(AType))
                continue;
            match = o;
            if (RootType)
                break;
        }
    }
    if (RootType || match)
        return match;
    TqvTreeObject* o = FindObject(QStringLiteral("Types\\!Find(") + AType + QLatin1Char(')'));
    if (o && o != this)
        return o;
    o = FindObject(QStringLiteral("_Types\\!Find(") + AType + QLatin1Char(')'));
    if (o && o != this)
        return o;
    return FindObject(QStringLiteral("_Types\\!Find(_") + AType + QLatin1Char(')'));
}

// ---- Unit routines -----------------------------------------------------------------------------

TqvRoot* Root() { return gRoot; }

TqvTreeObject* RootJob() { return ObjectIndexListContains(gRootJob) ? gRootJob : nullptr; }

QString DefaultDataFolder() { return ProgramDataFolder() + QStringLiteral("/Data"); }

void RegisterRootClass()
{
    RegisterItemClasses();
    RegisterFolderStorageClass();
    RegisterSettingsClass();
    RegisterQvClassOnce(TqvRoot::StaticClass());
}

void InitializeRoot(const QString& ADataFolder)
{
    if (gRoot)
        return;
    RegisterRootClass();
    const QString folder = ADataFolder.isEmpty() ? DefaultDataFolder() : ADataFolder;
    FinalizingRoot = false;
    auto* root = new TqvRoot();
    gRoot = root;
    SetRootObject(root);
    SetUnitsRoot(root);

    // 1.
    ShellServices()->IncrementSplashProgressMax(5);
    SplashStatus(QStringLiteral("Loading Root..."));
    // 2. Nothing is recorded while the root and its list load.
    RootLoading loading(root);
    // 3., 4. The folder is forced before and after reading the root's record,
    // whatever folder that record held.
    root->SetName(QString());
    SetRootFolder(root, folder);
    root->LoadObject(root);
    // 5.
    root->SetGUID(QString::fromLatin1(cRootGUID));
    SetRootFolder(root, folder);
    root->Properties()->ByName(QStringLiteral("Folder"))->SetSystemLocked(true);
    // 6. The list is not marked loaded: the first later request reads the
    // folder again and finds these children by GUID.
    root->DoLoadObjectChildrenList(root);
    // 7.
    if (Terminated())
        return;

    // 8., 9. Types of everything loaded are applied when the lock goes.
    ApplyTypeLock typeLock;
    typeLock.Take();
    SplashStatus(QStringLiteral("Loading Types..."));
    if (TqvTreeObject* types = FindOrCreateSaved(root, QStringLiteral("Types"), cTypesGUID, TqvItem::StaticClass()))
        types->LoadTree();
    if (Terminated())
        return;
    SplashStatus(QStringLiteral("Loading _Types..."));
    if (TqvTreeObject* types = FindOrCreateSaved(root, QStringLiteral("_Types"), c_TypesGUID, TqvItem::StaticClass()))
        types->LoadTree();
    typeLock.Release();
    if (Terminated())
        return;

    // 10.
    SplashStatus(QStringLiteral("Loading Settings..."));
    if (auto* settings = static_cast<TqvSettings*>(
            FindOrCreateSaved(root, QStringLiteral("Settings"), cSettingsGUID, TqvSettings::StaticClass()))) {
        SetSettings(settings);
        settings->LoadTree();
    }
    if (Terminated())
        return;

    // 11. The job alias is not loaded here.
    SplashStatus(QStringLiteral("Loading Job..."));
    gRootJob = FindOrCreateSaved(root, QStringLiteral("Job"), cJobGUID, JobClass());

    // 12. From here on additions are recorded, in a group of the start-up's
    // own that the posting below writes.
    loading.End();
    NewChangeGroup(QStringLiteral("Start Up"));
    // A PIN stored by an older settings file moves to its own file; the
    // posting below writes the settings without it.
    MovePINOutOfSettings(Settings());

    // 13.
    QList<TqvTreeObject*> created;
    if (!root->FindObject(QStringLiteral("\\_Units")))
        if (TqvTreeObject* units = TqvTreeObject::CreateStored(TqvItem::StaticClass(), root,
                                                               QString::fromLatin1(c_UnitsGUID), QString(),
                                                               QStringLiteral("_Units")))
            created << units;
    // 14.
    if (Terminated())
        return;
    // 15. Each storage found loads itself with the children.
    auto findOrNew = [&](const QString& AName) {
        TqvTreeObject* o = root->FindObject(AName);
        if (o && o->Parent() == root)
            return o;
        o = root->Items()->FindOrNew(AName, TqvFolder::StaticClass());
        if (o)
            created << o;
        return o;
    };
    if (TqvTreeObject* storages = findOrNew(QStringLiteral("Storages")))
        storages->LoadChildren();
    // 16.
    if (TqvTreeObject* plugins = findOrNew(QStringLiteral("Plugins")))
        plugins->LoadTree();
    // 17.
    PostChanges();
    // The start-up runs with change recording locked, so these were not
    // recorded: they are written here, else they would never reach the disk.
    for (TqvTreeObject* o : created)
        if (ObjectIndexListContains(o) && o->GetModified())
            o->Save();
    // What the start-up made is no command of the user's: written above, it
    // leaves no step for the first Undo to take back.
    ChangeGroupList()->Clear();
}

void FinalizeRoot()
{
    // 1., 2.
    if (FinalizingRoot)
        DebugMessage(QStringLiteral("Finalize root called while finalizing root???"));
    FinalizingRoot = true;
    // 3.
    TqvTreeObject* job = RootJob();
    if (Settings() && job && !Settings()->GetSettingAsBoolean(QStringLiteral("AUTOOPENLASTJOB"), true)) {
        if (auto* alias = dynamic_cast<TqvAlias*>(job))
            alias->BreakLink();
        // Its whole record before it is written again; unlinked now, so
        // loading it does not open the job.
        job->Load();
        // The alias's own "Link": while linked its Properties() are the open
        // job's. Nothing is recorded while finalizing, so the record is
        // written here.
        TqvPropertyList* own = job->OwnProperties();
        TqvProperty* link = own->ByName(QStringLiteral("Link"));
        if (!link || !link->GetFormula().isEmpty()) {
            own->SetValue(QStringLiteral("Link"), Value(QString()));
            job->Save();
        }
    }
    // 4., 5. Failures here must not keep the tree alive or the flag set.
    try {
        PostChanges();
    } catch (const std::exception& e) {
        AddToActionLog(QStringLiteral("***Error posting changes at exit: ") + QString::fromUtf8(e.what()));
    }
    try {
        TryCouldntSaveList();
    } catch (const std::exception& e) {
        AddToActionLog(QStringLiteral("***Error saving at exit: ") + QString::fromUtf8(e.what()));
    }
    // The removed objects' folders kept for undo go now.
    EmptySessionTrash();
    // 6. The undo history names objects of the tree being freed.
    ChangeGroupList()->Clear();
    TqvRoot* root = gRoot;
    gRoot = nullptr;
    gRootJob = nullptr;
    delete root;
    SetRootObject(nullptr);
    SetUnitsRoot(nullptr);
    SetSettings(nullptr);
    // 7.
    FinalizingRoot = false;
}
