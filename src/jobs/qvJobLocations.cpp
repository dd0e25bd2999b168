/*
 * Keeps jobs reachable through the storages below the root and prepares two of these: a temporary
 * one that can be pointed at a folder on disk, and a default one for a data folder in which no
 * jobs are found. The lookups start at StoragesFolder, and its null result is passed on or ends
 * the work early. Child lists may not have been read yet, so they are loaded before they are
 * searched. Objects are made either inside a change group or outside the undo history.
 */
#include "jobs/qvJobLocations.h"

#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvTextProperty.h"
#include "model/qvValue.h"
#include "pages/qvStandardTypes.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvRoot.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString tempName() { return QString::fromLatin1(cTempStorageName); }
}

TqvTreeObject* StoragesFolder(bool ACreate)
{
    TqvTreeObject* root = RootObject();
    if (!root)
        return nullptr;
    TqvTreeObject* storages = root->Items()->ByName(cStoragesFolderName);
    if (!storages && ACreate)
        WithoutUndo([&] { storages = root->Items()->FindOrNew(cStoragesFolderName, TqvFolder::StaticClass()); });
    // An empty list can mean that nothing was read yet, so loading is tried on each call until a
    // child turns up.
    if (storages && storages->Items()->Count() == 0)
        storages->LoadChildrenList();
    return storages;
}

// False for null. Case is ignored, so a storage named "$actemp" counts too.
bool IsTempStorage(const TqvTreeObject* AObject)
{
    return AObject && AObject->GetName().compare(tempName(), Qt::CaseInsensitive) == 0;
}

QList<TqvTreeObject*> JobLocations()
{
    QList<TqvTreeObject*> r;
    TqvTreeObject* storages = StoragesFolder();
    if (!storages)
        return r;
    for (int i = 0; i < storages->Items()->Count(); ++i) {
        TqvTreeObject* s = storages->Items()->GetItem(i);
        // The name is tested first, so the temporary storage's children are not loaded just to
        // list the locations.
        if (!IsTempStorage(s) && JobsFolderOf(s))
            r << s;
    }
    return r;
}

TqvTreeObject* JobsFolderOf(TqvTreeObject* AStorage)
{
    if (!AStorage)
        return nullptr;
    // A storage marked as loaded, or one with children in memory, is not read again.
    if (!AStorage->GetChildListLoaded() && AStorage->Items()->Count() == 0)
        AStorage->LoadChildrenList();
    return AStorage->Items()->ByName(cJobsFolderName);
}

TqvTreeObject* StorageOf(TqvTreeObject* AObject) { return ::Storage(AObject); }

TqvTreeObject* PointTempStorageAt(const QString& AFolder, const QString& AGroupName, bool ACreateStorages)
{
    TqvTreeObject* storages = StoragesFolder(ACreateStorages);
    if (!storages)
        return nullptr;
    TqvTreeObject* temp = storages->Items()->ByName(tempName());
    if (temp) {
        if (TqvJobAlias* alias = Job())
            if (TqvTreeObject* open = alias->LinkedObject())
                if (open->HasAsParent(temp))
                    alias->Close();
        // Its jobs leave memory only: the folder they came from stays as it is.
        temp->Unload();
        temp->Load();
    }
    NewChangeGroup(AGroupName);
    try {
        if (!temp)
            temp = TqvTreeObject::New<TqvFolderStorage>(storages, false, QString(), tempName());
        // On Windows "C:\Plans\A" is stored as "C:/Plans/A".
        temp->Properties()->SetValue(QStringLiteral("Folder"), Value(QDir::fromNativeSeparators(AFolder)),
                                     TqvFolderProperty::StaticClass());
        temp->LoadChildrenList();
    } catch (...) {
        // Posted on failure too, so that the group does not stay open when the exception goes on
        // to the caller.
        PostChanges();
        throw;
    }
    PostChanges();
    QCoreApplication::processEvents();
    // Runs after the posting, so the new folder is already set when the children are read.
    for (int i = 0; i < storages->Items()->Count(); ++i) {
        TqvTreeObject* s = storages->Items()->GetItem(i);
        if (!IsTempStorage(s))
            continue;
        s->Unload();
        QCoreApplication::processEvents();
        s->Load();
        s->LoadChildrenList();
    }
    return temp;
}

void EnsureLocalJobStorage()
{
    TqvRoot* root = Root();
    TqvTreeObject* storages = StoragesFolder();
    // Jobs in the temporary storage do not count, because JobLocations leaves it out.
    if (!root || !storages || !JobLocations().isEmpty())
        return;
    // A storage named "Local" stops the work even without a "Jobs" folder, so no second one of
    // that name is made.
    for (int i = 0; i < storages->Items()->Count(); ++i)
        if (storages->Items()->GetItem(i)->GetName().compare(QStringLiteral("Local"), Qt::CaseInsensitive) == 0)
            return;
    const QString folder = QDir(root->BaseFolder()).filePath(QStringLiteral("Local Jobs"));
    TqvTreeObject* local = nullptr;
    WithoutUndo([&] {
        local = TqvTreeObject::New<TqvFolderStorage>(storages, false, QString(), QStringLiteral("Local"));
        local->Properties()->SetValue(QStringLiteral("Folder"), Value(StoredStorageFolder(folder)),
                                      TqvFolderProperty::StaticClass());
        local->Items()->FindOrNew(cJobsFolderName, TqvFolder::StaticClass());
        // The Templates window starts with a tab of the standard types.
        EnsureStandardTemplates(local);
    });
    // The start-up records no change: what was made is written here.
    if (ChangeLocked()) {
        if (TqvStorage* parent = TqvStorage::NearestStorage(storages, true))
            parent->SaveObject(local);
        local->SaveTree();
    }
}

TqvTreeObject* ChildNamed(TqvTreeObject* AParent, const QString& AName)
{
    TqvTreeObjectList* items = AParent ? AParent->Items() : nullptr;
    if (!items)
        return nullptr;
    AParent->ChildListNeeded();
    const QString name = AName.trimmed();
    // The first match wins: "job 1" finds "Job 1 " before a later "JOB 1".
    for (int i = 0; i < items->Count(); ++i)
        if (items->GetItem(i)->GetName().trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return items->GetItem(i);
    return nullptr;
}
