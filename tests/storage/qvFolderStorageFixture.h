#pragma once
// A folder storage on a temporary data folder, with the program's wiring and
// short save retries; shared by the folder storage tests.
#include "TempDataDir.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvItems.h"
#include "model/qvObjectXML.h"
#include "model/qvPropertyKinds.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvStorage.h"

#include <gtest/gtest.h>

class FolderStorageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeProgramCore();
        SetActionLogFolder(Log.path());
        SetNumberFormat(TqvNumberFormat());
        CouldntSaveList().clear();
        FolderStorageSaveRetryDelayMs = 1;
        Root = Data.filePath(QStringLiteral("store"));
        Store = NewStorage(Root);
    }
    void TearDown() override
    {
        delete Store;
        CouldntSaveList().clear();
        LargePropertyHooks() = TqvLargePropertyHooks();
        InitializeProgramCore();
        SetNumberFormat(TqvNumberFormat());
        FolderStorageSaveRetryDelayMs = 500;
        SetActionLogFolder(QString());
    }
    static TqvFolderStorage* NewStorage(const QString& AFolder)
    {
        auto* s = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), QStringLiteral("Data"));
        s->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(AFolder);
        return s;
    }
    // A storage on the same folder that has read nothing yet: the next start.
    static TqvFolderStorage* FreshStorage(const QString& AFolder)
    {
        TqvFolderStorage* s = NewStorage(AFolder);
        s->SetLoaded(false);
        s->SetChildListLoaded(false);
        s->LoadChildrenList();
        return s;
    }
    static TqvTreeObject* Item(TqvTreeObject* AParent, const QString& AName)
    {
        return TqvTreeObject::New<TqvItem>(AParent, false, QString(), AName);
    }
    QString Folder(const QString& ARelative) const { return Root + QLatin1Char('/') + ARelative; }
    // The formula of a property as a record file stores it.
    static QString StoredFormula(const QString& AFile, const QString& AProperty)
    {
        pugi::xml_document doc;
        LoadXML(doc, AFile);
        return QString::fromUtf8(FindPropertyNode(doc.document_element(), AProperty).child_value());
    }

    TempDataDir Log;
    TempDataDir Data;
    QString Root;
    TqvFolderStorage* Store = nullptr;
};
