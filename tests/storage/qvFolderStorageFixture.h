#pragma once
// A folder storage on a temporary data folder, with the program's wiring and
// short save retries; shared by the folder storage tests.
#include "StorageTestFixture.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvItems.h"
#include "model/qvObjectXML.h"
#include "model/qvPropertyKinds.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvStorage.h"

#include <gtest/gtest.h>

class FolderStorageFixture : public StorageTestFixture
{
protected:
    void SetUp() override
    {
        StorageTestFixture::SetUp();
        FolderStorageSaveRetryDelayMs = 1;
        Root = Data.filePath(QStringLiteral("store"));
        Store = NewStorage(Root);
    }
    void TearDown() override
    {
        delete Store;
        LargePropertyHooks() = TqvLargePropertyHooks();
        InitializeProgramCore();
        SetNumberFormat(TqvNumberFormat());
        FolderStorageSaveRetryDelayMs = 500;
        StorageTestFixture::TearDown();
    }
    static TqvFolderStorage* NewStorage(const QString& AFolder) { return NewFolderStorage(AFolder); }
    // A storage on the same folder that has read nothing yet: the next start.
    static TqvFolderStorage* FreshStorage(const QString& AFolder)
    {
        TqvFolderStorage* s = NewStorage(AFolder);
        ReadChildListOnly(s);
        return s;
    }
    QString Folder(const QString& ARelative) const { return Root + QLatin1Char('/') + ARelative; }
    // The formula of a property as a record file stores it.
    static QString StoredFormula(const QString& AFile, const QString& AProperty)
    {
        pugi::xml_document doc;
        LoadXML(doc, AFile);
        return QString::fromUtf8(FindPropertyNode(doc.document_element(), AProperty).child_value());
    }

    QString Root;
    TqvFolderStorage* Store = nullptr;
};
