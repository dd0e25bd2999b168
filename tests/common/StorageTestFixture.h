#pragma once
// What the storage tests share: the program's wiring, the action log in a
// temporary folder, the default number format and an empty CouldntSaveList
// for each test, a temporary data folder, and the small tree helpers.
#include "TempDataDir.h"

#include <QStringList>
#include <gtest/gtest.h>

class TqvFolderStorage;
class TqvStorage;
class TqvTreeObject;

class StorageTestFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A plain item under AParent.
    static TqvTreeObject* Item(TqvTreeObject* AParent, const QString& AName);
    // The names of the object's children, in list order.
    static QStringList NamesOf(TqvTreeObject* AObject);
    // Leaves the storage as the next start finds it: nothing read but its
    // child list.
    static void ReadChildListOnly(TqvStorage* AStorage);

    TempDataDir Log;
    TempDataDir Data;
};

// A folder storage named "Data" on AFolder, outside any tree.
TqvFolderStorage* NewFolderStorage(const QString& AFolder);

// A folder storage on a fresh folder as the tree's root, filled by Build();
// Reopen() reads it again as the next start would, for save round trips.
class FolderStoreTestFixture : public StorageTestFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    virtual void Build() {}
    // A storage on the same folder that has read everything again.
    void Reopen();

    QString Folder;
    TqvFolderStorage* Store = nullptr;
};
