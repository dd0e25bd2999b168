#pragma once
// Shared pieces of the tree-object and property tests: an item class, a
// recording dialog service and a fixture that installs and removes the hooks.
#include "app/qvStartup.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "model/qvTreeObjects.h"

#include <gtest/gtest.h>

// An item class answering to "Item", as the items unit's class does.
class TqvTestItem : public TqvTreeObject
{
    QV_CLASS(TqvTestItem)
};

class RecordingDialogs : public IqvDialogService
{
public:
    void ShowMessage(const QString& AMsg) override { Messages << AMsg; }
    void DebugMessage(const QString& AMsg) override { DebugMessages << AMsg; }
    QStringList Messages;
    QStringList DebugMessages;
};

class TreeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDialogService(&Dialogs);
        // A unit-level fixture: only the hooks a test swaps in.
        TreeHooks() = TqvTreeHooks();
        SetActionLogFolder(LogFolder.path());
        TreeHooks().NewModifiedChange = [this](TqvTreeObject* o) { Modified << o; };
        TreeHooks().IsPartialLoadPropertyName = [](const QString&) { return false; };
        BaseObjects = ObjectIndexListCount();
        Root = TqvTreeObject::New<TqvTestItem>(nullptr);
    }
    void TearDown() override
    {
        delete Root;
        EXPECT_EQ(ObjectIndexListCount(), BaseObjects);
        InitializeProgramCore();
        SetActionLogFolder(QString());
        SetDialogService(nullptr);
    }
    TqvTreeObject* NewItem(TqvTreeObject* AParent, const QString& AName = QString())
    {
        return TqvTreeObject::New<TqvTestItem>(AParent, false, QString(), AName);
    }

    RecordingDialogs Dialogs;
    TempDataDir LogFolder;
    QList<TqvTreeObject*> Modified;
    TqvTreeObject* Root = nullptr;
    int BaseObjects = 0;
};
