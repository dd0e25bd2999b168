/*
 * Brings the program's global state to a known start for each test and clears it again afterwards.
 * The base fixture handles the log folder, the number format and the list of failed saves; the
 * folder fixture adds a store as the root object and the change groups on top. An override of
 * SetUp or TearDown must therefore call its base, first when setting up and last when tearing
 * down.
 */
#include "StorageTestFixture.h"

#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvStorage.h"

void StorageTestFixture::SetUp()
{
    InitializeProgramCore();
    SetActionLogFolder(Log.path());
    SetNumberFormat(TqvNumberFormat());
    CouldntSaveList().clear();
}

void StorageTestFixture::TearDown()
{
    CouldntSaveList().clear();
    // Points the log away from the temporary folder before the Log member, destroyed after this,
    // removes it.
    SetActionLogFolder(QString());
}

TqvTreeObject* StorageTestFixture::Item(TqvTreeObject* AParent, const QString& AName)
{
    return TqvTreeObject::New<TqvItem>(AParent, false, QString(), AName);
}

QStringList StorageTestFixture::NamesOf(TqvTreeObject* AObject)
{
    QStringList names;
    for (int i = 0; i < AObject->Items()->Count(); ++i)
        names << AObject->Items()->GetItem(i)->GetName();
    return names;
}

void StorageTestFixture::ReadChildListOnly(TqvStorage* AStorage)
{
    // Both marks are cleared first, so that the storage counts as unread when the child list alone
    // is loaded.
    AStorage->SetLoaded(false);
    AStorage->SetChildListLoaded(false);
    AStorage->LoadChildrenList();
}

TqvFolderStorage* NewFolderStorage(const QString& AFolder)
{
    auto* s = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), QStringLiteral("Data"));
    s->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(AFolder);
    return s;
}

void FolderStoreTestFixture::SetUp()
{
    StorageTestFixture::SetUp();
    ResetChangeGroups();
    Folder = Data.filePath(QStringLiteral("store"));
    Store = NewFolderStorage(Folder);
    SetRootObject(Store);
    // Runs last, when Store is already the root, so an override can add items to it directly.
    Build();
}

void FolderStoreTestFixture::TearDown()
{
    ResetChangeGroups();
    // The root is cleared before the delete, so that the global never points at a freed store.
    SetRootObject(nullptr);
    // Freeing the test's tree is no change to record.
    LockChanges(true);
    delete Store;
    LockChanges(false);
    Store = nullptr;
    InitializeProgramCore();
    SetNumberFormat(TqvNumberFormat());
    StorageTestFixture::TearDown();
}

void FolderStoreTestFixture::Reopen()
{
    // Nothing is saved here: a test must save before it calls this. Store is a new object
    // afterwards, so pointers taken from the old tree must be fetched again; only Folder carries
    // over.
    SetRootObject(nullptr);
    // Freeing the test's tree is no change to record.
    LockChanges(true);
    delete Store;
    LockChanges(false);
    Store = NewFolderStorage(Folder);
    ReadChildListOnly(Store);
    SetRootObject(Store);
    Store->LoadTree();
}
