#pragma once
// A folder storage in the test's data folder that page-creation tests make
// pages in, read again and look into on disk.
#include "StorageTestFixture.h"
#include "app/qvStartup.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "pages/qvPage.h"
#include "storage/qvFolderStorage.h"

#include <QDir>
#include <memory>

class PageStoreFixture : public StorageTestFixture
{
protected:
    void SetUp() override
    {
        StorageTestFixture::SetUp();
        Root = Data.filePath(QStringLiteral("store"));
        Store = NewFolderStorage(Root);
        Store->SaveTree();
    }
    void TearDown() override
    {
        delete Store;
        InitializeProgramCore();
        StorageTestFixture::TearDown();
    }
    // The object of that name under a storage that has just read the folder.
    TqvTreeObject* Reopened(const QString& AName)
    {
        delete Store;
        Store = NewFolderStorage(Root);
        ReadChildListOnly(Store);
        return Store->Items()->ByName(AName);
    }
    // Files (not folders) directly in the object's folder.
    QStringList FilesOf(const QString& AObjectFolder) const
    {
        QStringList r = QDir(Root + QLatin1Char('/') + AObjectFolder).entryList(QDir::Files);
        r.sort();
        return r;
    }
    static QString Type(TqvTreeObject* AObject)
    {
        return AObject->Properties()->GetValueStringFlat(QStringLiteral("TYPE"), QString());
    }
    // The item's AIndex-th child in order, when it is a page.
    static TqvPage* PageAt(TqvTreeObject* AItem, int AIndex)
    {
        AItem->LoadChildrenList();
        std::unique_ptr<TqvSimpleObjectList> ordered(AItem->Items()->AsListOrdered());
        return AIndex < ordered->Count() ? AsPage(ordered->GetItem(AIndex)) : nullptr;
    }

    QString Root;
    TqvFolderStorage* Store = nullptr;
};
