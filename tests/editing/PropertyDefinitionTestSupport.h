#pragma once
// A job in a real folder storage with an item "Wall" (Length, Height as
// inputs, Area = [Length]*[Height]), the program's settings and a scripted
// dialog service, for the property definition editor and the Advanced page's
// commands; snapshots of the tree, the stored files and the undo caption.
#include "../workspace/qvJobStateSupport.h"
#include "PropertiesDialogDriver.h"
#include "ScriptedDialogService.h"
#include "StorageTestFixture.h"
#include "app/qvStartup.h"
#include "editing/EditPropertyForm.h"
#include "editing/PropertiesForm.h"
#include "editing/qvPropertyCommands.h"
#include "scripting/gui/qvScriptEditorForm.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "storage/qvFolderStorage.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <functional>

#include "WhenModal.h"

// Acts on the next modal window of class T once it is the active one (a
// dialog opened from another modal dialog).
template <class T>
void whenModalOf(std::function<void(T*)> AAct)
{
    whenModalOfClass<T>(std::move(AAct));
}

class PropertyDefinitionFixture : public FolderStoreTestFixture
{
protected:
    void Build() override
    {
        EndProgramStartup();
        WithoutUndo([&] {
            JobItem = TqvTreeObject::New<TqvItem>(Store, false, QStringLiteral("Job"), QStringLiteral("House"));
            Wall = TqvTreeObject::New<TqvItem>(JobItem, false, QString(), QStringLiteral("Wall"));
            Length = Wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Length"), QStringLiteral("4"));
            Height = Wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("3"));
            Length->SetIsInput(true);
            Height->SetIsInput(true);
            Area = Wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Area"),
                                           QStringLiteral("[Length]*[Height]"));
        });
        RegisterSettingsClass();
        Config.reset(TqvTreeObject::New<TqvSettings>(nullptr));
        SetSettings(Config.get());
        PostChanges();
        // What the program's start-up installs for these windows.
        InstallPropertyEditing();
        InstallPropertyGridCommands();
        InstallProgramScriptService();
    }
    void TearDown() override
    {
        SetPropertyEditing(nullptr);
        SetScriptService(nullptr);
        SetSettings(nullptr);
        // Freeing the test's settings is no change to record.
        LockChanges(true);
        Config.reset();
        LockChanges(false);
        FolderStoreTestFixture::TearDown();
    }
    static QString UndoCaption()
    {
        QAction undo;
        SetupUndoButton(&undo);
        return undo.text();
    }
    struct Snapshot
    {
        QString Tree;
        QMap<QString, QByteArray> Files;
        QString Undo;
    };
    Snapshot Now() const
    {
        PostChanges();
        return {TreeText(JobItem), StoredFileDigests(Folder), UndoCaption()};
    }
    static void ExpectSame(const Snapshot& AWant, const Snapshot& AGot)
    {
        ExpectSameTree(AWant.Tree, AGot.Tree);
        ExpectSameFiles(AWant.Files, AGot.Files);
        EXPECT_EQ(AGot.Undo.toStdString(), AWant.Undo.toStdString());
    }
    // Runs AAct on the properties dialog's Advanced page of the item, then
    // confirms the dialog unless AAct closed it.
    bool OnAdvancedPage(TqvTreeObject* AItem, std::function<void(TPropertiesForm*, TqvPropertyGrid*)> AAct)
    {
        whenModalOf<TPropertiesForm>([AAct](TPropertiesForm* f) {
            QTest::mouseClick(f->btnAdvanced, Qt::LeftButton);
            AAct(f, f->cxTreeList1);
            if (f->isVisible())
                QTest::mouseClick(f->btnOk, Qt::LeftButton);
        });
        return AItem->EditProperties(QString());
    }
    // The grid's rows as "[Group]" and property names, in order.
    static QStringList Rows(TqvPropertyGrid* AGrid)
    {
        QStringList r;
        for (TqvcxTreeListNode* n = AGrid->Root()->GetNodeItem(0); n; n = n->GetNext())
            r << (n->GetDataAsProperty() ? n->GetDataAsProperty()->GetName()
                                         : QLatin1Char('[') + n->Values(TqvPropertyGrid::ciGroup).toString() +
                                               QLatin1Char(']'));
        return r;
    }
    static void Focus(TqvPropertyGrid* AGrid, const QString& AProperty, int AColumn = TqvPropertyGrid::ciName)
    {
        TqvcxTreeListNode* row = PropertyRow(AGrid, AProperty);
        ASSERT_TRUE(row) << AProperty.toStdString();
        AGrid->setCurrentIndex(AGrid->IndexOfNode(row, AColumn));
    }
    static void FocusGroup(TqvPropertyGrid* AGrid, const QString& AGroup)
    {
        TqvcxTreeListNode* row = AGrid->GroupNode(AGroup == QLatin1String("Other") ? QString() : AGroup, false);
        ASSERT_TRUE(row) << AGroup.toStdString();
        AGrid->setCurrentIndex(AGrid->IndexOfNode(row, 0));
    }

    ScriptedDialogService Dialogs;
    std::unique_ptr<TqvSettings> Config;
    TqvTreeObject* JobItem = nullptr;
    TqvTreeObject* Wall = nullptr;
    TqvProperty* Length = nullptr;
    TqvProperty* Height = nullptr;
    TqvProperty* Area = nullptr;
};
