#pragma once
// Aliases: a tree object that stands for the object named by the path in its
// own property "Link". Once linked it answers with the target's properties,
// children, loading and measurement type, while keeping its own name, GUID
// and stored form. The job alias is Root's child "Job": opening a job sets
// its link, closing breaks it, so "\Job\..." always leads into the open job.
#include "model/qvTreeObjects.h"

#include <functional>

class TqvAlias : public TqvTreeObject
{
    QV_CLASS(TqvAlias)
public:
    ~TqvAlias() override;

    void DoBeginUpdate() override;
    void DoEndUpdate() override;
    void DoBeginLoading() override;
    void DoEndLoading() override;
    void DoBeginSaving() override;
    void DoEndSaving() override;
    void Delete() override;
    Value GetMeasurementType() override;
    bool GetChildListLoaded() const override;
    TqvTreeObjectList* GetItems() const override;
    TqvPropertyList* GetProperties() const override;
    void OnNew() override;
    void PropertyChanged(TqvProperty* AProperty) override;
    bool HasChildren() override;
    void Load() override;
    void LoadChildrenList() override;
    void LoadTree() override;
    void InvalidateTree() override;

    // Introduced here; TqvAlias's do nothing (MayLinkTo allows every target).
    // MayLinkTo is asked before the alias links to ATarget: false keeps it
    // as it is.
    virtual bool MayLinkTo(TqvTreeObject* ATarget) { return true; }
    virtual void DoLinking() {}
    virtual void DoLinked() {}
    virtual void DoUnlinking() {}
    virtual void DoUnlinked(TqvTreeObject* APreviousLinkedObject) {}

    static TqvTreeObject* GetLinkedObject(const TqvAlias* AAlias) { return AAlias ? AAlias->FLinkedObject : nullptr; }
    TqvTreeObject* LinkedObject() const { return FLinkedObject; }
    bool LinkDisabled() const { return FLinkDisabled; }
    // Links on first use: nothing when linked, disabled, linking, unlinking
    // or loading.
    void NeedsLinked();
    void CreateLink();
    void BreakLink();
    void NotifyLinked();

protected:
    bool Linked() const { return FLinkedObject && FTempDisableLinkCount == 0; }

    int32_t FTempDisableLinkCount = 0;
    TqvTreeObject* FLinkedObject = nullptr;
    bool FLinking = false;
    bool FUnlinking = false;
    bool FLinkDisabled = false;
    bool FNeedsNotifyLinked = false;
};

class TqvJobAlias : public TqvAlias
{
    QV_CLASS(TqvJobAlias)
public:
    void DoBeginLoading() override;
    void DoEndLoading() override;
    bool MayLinkTo(TqvTreeObject* ATarget) override;
    void DoLinking() override;
    void DoLinked() override;
    void DoUnlinking() override;
    void DoUnlinked(TqvTreeObject* APreviousLinkedObject) override;

    void Open(TqvTreeObject* AJob);
    void Open(const QString& AJobPath);
    void Close();
};

// The job alias under Root. The root sets it when it creates its child "Job"
// (class identifier "JobAlias"); without that, Root's loaded child "Job" of
// that class is used. Nil when none.
TqvJobAlias* Job();
void SetJob(TqvJobAlias* AJob);
// The open job's object; nil when no job is open.
TqvTreeObject* OpenJobObject();

// True while a newly linked job loads and is shown: the form broadcaster
// holds back its object notifications meanwhile.
extern bool LoadingJob;

// The product name, which texts show where they name the program.
inline const QString cProductName = QStringLiteral("Quarvelle");

// The application title: "Quarvelle", or "Quarvelle - " + the open job's
// name. The shell shows it through ShellServices()->UpdateMainCaption().
QString ApplicationTitle();

// Registers TqvAlias and TqvJobAlias (a second call does nothing) and
// installs the alias hooks (link breaking, the open job) into TreeHooks().
void RegisterAliasClasses();
void InstallAliasHooks();

// Asked before the job alias opens a job and told when it closes one: the
// program's job locks, so that one program at a time writes a job. Without
// MayOpen every job opens.
struct TqvJobOpenHooks
{
    std::function<bool(TqvTreeObject* AJob)> MayOpen;
    std::function<void(TqvTreeObject* AJob)> Closed;
};
TqvJobOpenHooks& JobOpenHooks();
