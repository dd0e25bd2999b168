/*
 * Lets one tree object stand in for another: while an alias is linked, requests for its children,
 * properties and tree loading go to the target that its own "Link" property names. A change of
 * that property runs CreateLink, which drops the old target through BreakLink and attaches the new
 * one, calling hooks before and after each step. The job alias uses those hooks to load the opened
 * job, unload the closed one, hold back form updates and set the title.
 */
#include "model/qvAlias.h"

#include "model/qvClassRegistryOnce.h"
#include "model/qvChangeGroups.h"
#include "base/qvLocalize.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "base/qvWindows.h"

bool LoadingJob = false;

namespace {
TqvJobAlias* gJobAlias = nullptr;
QString gApplicationTitle = QStringLiteral("Quarvelle");

void SetApplicationTitle(const QString& ATitle)
{
    gApplicationTitle = ATitle;
    ShellServices()->UpdateMainCaption();
}

// Runs an inherited operation with the link taken away, so that it works on
// the alias's own name, GUID, properties and update state.
template <class F>
void Unlinked(TqvTreeObject*& ALinked, F AStep)
{
    // The saved link is put back on both the normal and the throwing path, so a link set by the
    // step itself would be overwritten.
    TqvTreeObject* saved = ALinked;
    ALinked = nullptr;
    try {
        AStep();
    } catch (...) {
        ALinked = saved;
        throw;
    }
    ALinked = saved;
}

}

QString ApplicationTitle() { return gApplicationTitle; }

TqvJobAlias* Job()
{
    // The cached alias is used only while the object index still lists it, so a pointer to a
    // deleted alias is dropped, not followed. What the search below finds is not cached.
    if (gJobAlias && ObjectIndexListContains(gJobAlias))
        return gJobAlias;
    gJobAlias = nullptr;
    // The root's loaded child "Job", without loading anything.
    if (TqvTreeObject* root = RootObject())
        for (TqvObject* o : root->TqvTreeObject::GetItems()->List())
            if (auto* j = dynamic_cast<TqvJobAlias*>(o); j && j->NameIs(QStringLiteral("Job")))
                return j;
    return nullptr;
}

TqvTreeObject* OpenJobObject() { return Job() ? Job()->LinkedObject() : nullptr; }

void SetJob(TqvJobAlias* AJob) { gJobAlias = AJob; }

// ---- TqvAlias ---------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvAlias, TqvTreeObject)
void TqvAlias::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Alias") << QStringLiteral("TqvAlias");
}

TqvAlias::~TqvAlias()
{
    if (!FinalizingRoot)
        BreakLink();
}

void TqvAlias::DoBeginUpdate()
{
    Unlinked(FLinkedObject, [this] { TqvTreeObject::DoBeginUpdate(); });
}

void TqvAlias::DoEndUpdate()
{
    Unlinked(FLinkedObject, [this] { TqvTreeObject::DoEndUpdate(); });
}

void TqvAlias::DoBeginLoading()
{
    // A count, not a flag, because loading and saving may overlap: a save within a load goes 1, 2,
    // 1. NeedsLinked makes no link until it is back at 0.
    ++FTempDisableLinkCount;
    TqvTreeObject::DoBeginLoading();
}

void TqvAlias::DoEndLoading()
{
    if (FTempDisableLinkCount > 0)
        --FTempDisableLinkCount;
    TqvTreeObject::DoEndLoading();
    // Delivers the notice that NotifyLinked put off; if Loading() is still true, it is put off
    // again.
    if (FNeedsNotifyLinked)
        NotifyLinked();
}

void TqvAlias::DoBeginSaving()
{
    ++FTempDisableLinkCount;
    TqvTreeObject::DoBeginSaving();
}

void TqvAlias::DoEndSaving()
{
    if (FTempDisableLinkCount > 0)
        --FTempDisableLinkCount;
    TqvTreeObject::DoEndSaving();
}

void TqvAlias::Delete()
{
    // Comes first so that the redirecting methods answer with the alias's own data during the
    // delete. BreakLink also sets FLinkDisabled, which keeps a GetItems call from making the link
    // again.
    BreakLink();
    TqvTreeObject::Delete();
}

Value TqvAlias::GetMeasurementType()
{
    return Linked() ? FLinkedObject->GetMeasurementType() : TqvTreeObject::GetMeasurementType();
}

bool TqvAlias::GetChildListLoaded() const
{
    return Linked() ? FLinkedObject->GetChildListLoaded() : TqvTreeObject::GetChildListLoaded();
}

TqvTreeObjectList* TqvAlias::GetItems() const
{
    // Asking for the children may be what first makes the link, hence the cast in a const getter.
    const_cast<TqvAlias*>(this)->NeedsLinked();
    return Linked() ? FLinkedObject->GetItems() : TqvTreeObject::GetItems();
}

TqvPropertyList* TqvAlias::GetProperties() const
{
    return Linked() ? FLinkedObject->GetProperties() : TqvTreeObject::GetProperties();
}

void TqvAlias::OnNew()
{
    TqvTreeObject::OnNew();
    BeginLoading();
    FLinkedObject = nullptr;
    FProperties->FindOrNew(QStringLiteral("Link"), TqvPathProperty::StaticClass(), QString());
    EndLoading();
}

void TqvAlias::PropertyChanged(TqvProperty* AProperty)
{
    TqvTreeObject::PropertyChanged(AProperty);
    if (AProperty && AProperty->GetName().compare(QLatin1String("Link"), Qt::CaseInsensitive) == 0) {
        // BreakLink leaves linking disabled; a change of Link lifts that and links at once,
        // without waiting for NeedsLinked.
        FLinkDisabled = false;
        CreateLink();
    }
}

bool TqvAlias::HasChildren()
{
    NeedsLinked();
    return FLinkedObject ? FLinkedObject->HasChildren() : TqvTreeObject::HasChildren();
}

void TqvAlias::Load()
{
    // Taken before the inherited call, so that only the call that starts the load asks for the
    // link, not a repeated or nested one.
    const bool was = Loaded() || Loading();
    TqvTreeObject::Load();
    if (!was)
        NeedsLinked();
}

void TqvAlias::LoadChildrenList()
{
    NeedsLinked();
    if (FLinkedObject)
        FLinkedObject->LoadChildrenList();
    else
        TqvTreeObject::LoadChildrenList();
}

void TqvAlias::LoadTree()
{
    NeedsLinked();
    if (FLinkedObject)
        FLinkedObject->LoadTree();
    else
        TqvTreeObject::LoadTree();
}

void TqvAlias::InvalidateTree()
{
    NeedsLinked();
    if (FLinkedObject)
        FLinkedObject->InvalidateTree();
    else
        TqvTreeObject::InvalidateTree();
}

void TqvAlias::NeedsLinked()
{
    // FLinkDisabled stops a broken or refused link from being retried by the next GetItems;
    // FLinking and FUnlinking stop re-entry while the link is changing.
    if (FLinkedObject || FTempDisableLinkCount > 0 || FLinking || FLinkDisabled || Loading() || FUnlinking)
        return;
    CreateLink();
}

void TqvAlias::CreateLink()
{
    if (FLinking)
        return;
    // Set before SetFormula and the hooks run, so that a change of Link made by them returns from
    // the nested CreateLink at once.
    FLinking = true;
    TqvProperty* p = FProperties->ByName(QStringLiteral("Link"));
    QString path;
    if (!p || !TryVarAsString(p->GetResultValue(), path)) {
        FLinking = false;
        return;
    }
    TqvTreeObject* target = FindObject(path);
    // An alias never stands for itself or for one of its own ancestors:
    // its children would then contain themselves.
    if (target && HasAsParent(target))
        target = nullptr;
    if (target && target != FLinkedObject && !MayLinkTo(target)) {
        // Refused: the alias stays as it is, its link names what it stands
        // for (so the same target can be asked for again), and it does not
        // ask again by itself.
        p->SetFormula(FLinkedObject ? FLinkedObject->FullPath().trimmed() : QString());
        // Must follow SetFormula, since a change notice for Link would reach PropertyChanged and
        // clear the flag again.
        FLinkDisabled = !FLinkedObject;
        target = FLinkedObject;
    }
    if (target == FLinkedObject) {
        FLinking = false;
        return;
    }
    // The alias may be deleted while the hooks run. The guard then clears self, which finish tests
    // before touching a member and again after DoLinked.
    TqvAlias* self = this;
    TqvMonitorGuard<TqvAlias> guard(self);
    try {
        DoLinking();
    } catch (...) {
        FLinking = false;
        throw;
    }
    auto finish = [&] {
        if (!self)
            return;
        FLinking = false;
        DoLinked();
        if (self)
            NotifyLinked();
    };
    try {
        // BreakLink ends by setting FLinkedObject to null, so the new target has to be stored
        // after it.
        if (FLinkedObject)
            BreakLink();
        FLinkedObject = target;
        if (target)
            target->GetAliases()->Add(this);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TqvAlias::BreakLink()
{
    // The hooks run even when nothing is linked, with a null previous object, so overrides that
    // open something in DoUnlinking can close it in DoUnlinked.
    DoUnlinking();
    FUnlinking = true;
    TqvTreeObject* previous = FLinkedObject;
    auto finish = [&] {
        // Cleared before DoUnlinked, so that code run by the hook finds no link and gets the old
        // target only as the argument.
        FLinkedObject = nullptr;
        FLinkDisabled = true;
        FUnlinking = false;
        DoUnlinked(previous);
    };
    try {
        if (previous) {
            if (!previous->Destroying())
                if (TqvPropertyList* props = previous->GetProperties())
                    props->InvalidateAll();
            previous->GetAliases()->Remove(this);
            if (IqvFormBroadcaster* forms = qvFormList())
                forms->AliasUnLinked(this);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TqvAlias::NotifyLinked()
{
    if (Loading()) {
        FNeedsNotifyLinked = true;
        return;
    }
    if (FLinkedObject)
        if (IqvFormBroadcaster* forms = qvFormList())
            forms->AliasLinked(this);
    FNeedsNotifyLinked = false;
}

// ---- TqvJobAlias ----------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvJobAlias, TqvAlias)
void TqvJobAlias::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("JobAlias") << QStringLiteral("TqvJobAlias");
}

void TqvJobAlias::DoBeginLoading()
{
    TqvAlias::DoBeginLoading();
    if (IqvFormBroadcaster* forms = qvFormList())
        forms->BeginUpdate();
}

void TqvJobAlias::DoEndLoading()
{
    TqvAlias::DoEndLoading();
    if (IqvFormBroadcaster* forms = qvFormList())
        forms->EndUpdate();
}

bool TqvJobAlias::MayLinkTo(TqvTreeObject* ATarget)
{
    const auto& mayOpen = JobOpenHooks().MayOpen;
    return !mayOpen || mayOpen(ATarget);
}

void TqvJobAlias::DoLinking()
{
    // The cursor and the form update opened here are closed in DoLinked. Switching from one job to
    // another nests a second pair: the depth is 1 after DoLinking, 2 after DoUnlinking, 1 after
    // DoUnlinked and 0 after DoLinked.
    PushCursor(crHourGlass);
    if (IqvFormBroadcaster* forms = qvFormList())
        forms->BeginUpdate();
    TqvAlias::DoLinking();
}

void TqvJobAlias::DoUnlinking()
{
    PushCursor(crHourGlass);
    if (IqvFormBroadcaster* forms = qvFormList())
        forms->BeginUpdate();
    TqvAlias::DoUnlinking();
}

void TqvJobAlias::DoLinked()
{
    TqvAlias::DoLinked();
    LoadingJob = true;
    auto finish = [] {
        LoadingJob = false;
        if (IqvFormBroadcaster* forms = qvFormList())
            forms->RefreshForms();
    };
    try {
        TqvTreeObject* job = FLinkedObject;
        // The job may be deleted while its tree loads; the guard then clears the local pointer,
        // which is why it is tested again after LoadTree.
        TqvMonitorGuard<TqvTreeObject> guard(job);
        if (job) {
            job->LoadTree();
            if (job)
                job->InvalidateTree();
        }
        if (job && Settings() && Settings()->GetSettingAsBoolean(QStringLiteral("AUTOSELECTFIRSTPAGE"), false)) {
            TqvTreeObject* page = job->FindChildOfType(QStringLiteral("Page"));
            if (ClassNamed(page, "TqvPage")) {
                NewChangeGroup(cgsPageSelect);
                PointerTools()->ShowPageInActivePlanView(page);
                page->SetSelected(true);
                PostChanges();
            }
        }
        if (IqvFormBroadcaster* forms = qvFormList())
            forms->EndUpdate();
        PopCursor();
        if (job)
            SetApplicationTitle(QStringLiteral("Quarvelle - ") + job->GetName().trimmed());
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TqvJobAlias::DoUnlinked(TqvTreeObject* APreviousLinkedObject)
{
    TqvAlias::DoUnlinked(APreviousLinkedObject);
    // Closed is called before Unload, so the hook receives the job before this method unloads it.
    if (APreviousLinkedObject && JobOpenHooks().Closed)
        JobOpenHooks().Closed(APreviousLinkedObject);
    if (APreviousLinkedObject && !FinalizingRoot && !APreviousLinkedObject->Destroying())
        APreviousLinkedObject->Unload();
    if (IqvFormBroadcaster* forms = qvFormList())
        forms->EndUpdate();
    PopCursor();
    SetApplicationTitle(QStringLiteral("Quarvelle"));
}

void TqvJobAlias::Open(TqvTreeObject* AJob)
{
    if (AJob)
        Open(AJob->FullPath().trimmed());
}

void TqvJobAlias::Open(const QString& AJobPath)
{
    IqvPointerTools* tools = PointerTools();
    tools->TakeoffStatusMessage(QStringLiteral("Loading Job..."));
    IqvFormBroadcaster* forms = qvFormList();
    if (forms)
        forms->BeginUpdate();
    try {
        // The alias's own list: while linked, Properties() is the open job's.
        // Which job is open is kept but never undone: Undo stays on the user's last edit.
        BeginNotUndoable();
        try {
            FProperties->SetValue(QStringLiteral("Link"), Value(AJobPath.trimmed()), TqvPathProperty::StaticClass());
        } catch (...) {
            EndNotUndoable();
            throw;
        }
        EndNotUndoable();
    } catch (...) {
        // The form list may be gone or replaced by now, so EndUpdate goes only to the list that
        // received BeginUpdate.
        if (forms && qvFormList() == forms)
            forms->EndUpdate();
        throw;
    }
    if (forms && qvFormList() == forms)
        forms->EndUpdate();
    tools->TakeoffStatusMessage(QString());
    tools->ShowFirstPageInPagesPanel();
    // Only a job that was linked is announced as open.
    if (LinkedObject())
        AutomationEvents()->PostEvent(1, QString());
}

void TqvJobAlias::Close()
{
    IqvPointerTools* tools = PointerTools();
    if (!FinalizingRoot)
        tools->CloseActivePlanView();
    AutomationEvents()->PostEvent(2, QString());
    tools->TakeoffStatusMessage(QStringLiteral("Closing Job..."));
    NewChangeGroup(cgsUnloadJob);
    BreakLink();
    // BreakLink does not touch the stored path, so it is emptied here; otherwise Link would still
    // name the closed job.
    FProperties->SetValue(QStringLiteral("Link"), Value(QString()), TqvPathProperty::StaticClass());
    PostChanges();
    tools->TakeoffStatusMessage(QStringLiteral("Closing Job...Done"));
}

TqvJobOpenHooks& JobOpenHooks()
{
    // One shared instance, created on first use. Either hook may stay empty: MayLinkTo then allows
    // the target, and DoUnlinked skips the call.
    static TqvJobOpenHooks hooks;
    return hooks;
}

// ---- Registration ------------------------------------------------------------------------------------

void RegisterAliasClasses()
{
    for (TqvClass c : {TqvAlias::StaticClass(), TqvJobAlias::StaticClass()})
        RegisterQvClassOnce(c);
}

void InstallAliasHooks()
{
    TqvTreeHooks& hooks = TreeHooks();
    hooks.BreakAliasLink = [](TqvTreeObject* AAlias) {
        if (auto* a = dynamic_cast<TqvAlias*>(AAlias))
            a->BreakLink();
    };
    // Calls Job() each time instead of keeping a pointer, because the job alias and its target can
    // change while the program runs.
    hooks.Job = []() -> TqvTreeObject* { return TqvAlias::GetLinkedObject(Job()); };
}
