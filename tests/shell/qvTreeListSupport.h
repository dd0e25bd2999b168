/*
 * Gives each test a fresh object tree and a known state of the program-wide settings, and puts the
 * settings back afterwards, so that a test that changes the number format, the log folder or the
 * tree leaves nothing behind for the next. SetUp resets the wiring before it registers classes and
 * builds the items within one change group. Tests then compare lists of names, read from the
 * list's nodes or from the objects themselves.
 */
#pragma once
// A small tree of record-keeping storages for the tree-list tests:
// Root \ Jobs \ A, B, C with order indexes 1, 2, 3.
#include "RecordStorage.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvChangeGroups.h"
#include "model/qvObjectPaths.h"
#include "model/qvPropertyKinds.h"
#include "shell/qvTreeListModel.h"

#include <QFile>

#include <gtest/gtest.h>

class TreeListFixture : public ::testing::Test, protected RecordTreeBuilders
{
protected:
    void SetUp() override
    {
        ResetProgramWiring();
        SetActionLogFolder(LogFolder.path());
        SetNumberFormat(TqvNumberFormat());
        RegisterQvClass(TqvStoreItem::StaticClass());
        RegisterQvClass(TqvRecordStorage::StaticClass());
        Banks().clear();
        Root = NewStorage(nullptr, QString(), QStringLiteral("root"));
        SetRootObject(Root);
        NewChangeGroup(QStringLiteral("Build"));
        Jobs = NewItem(Root, QStringLiteral("Jobs"));
        A = NewItem(Jobs, QStringLiteral("A"));
        B = NewItem(Jobs, QStringLiteral("B"));
        C = NewItem(Jobs, QStringLiteral("C"));
        // Through the OrderIndex property too, so that a recalculation of
        // their properties keeps the order.
        A->SetOrderIndex(1);
        B->SetOrderIndex(2);
        C->SetOrderIndex(3);
        PostChanges();
    }
    void TearDown() override
    {
        // The tree goes while the log folder and the wiring it was built under still stand; the
        // core is initialized again last.
        DeleteRecordedRoot(Root);
        SetNumberFormat(TqvNumberFormat());
        SetActionLogFolder(QString());
        InitializeProgramCore();
    }
    // The names of the objects of a node's children, in node order.
    static QStringList ChildNames(const TqvcxTreeListNode* ANode)
    {
        QStringList r;
        for (int i = 0; i < ANode->Count(); ++i) {
            const TqvTreeObject* o = ANode->Item(i)->GetTreeObject();
            // A node without a live object keeps its place as "-", so a test also sees where it
            // stands.
            r << (o ? o->GetName() : QStringLiteral("-"));
        }
        return r;
    }
    static QStringList ItemNames(const TqvTreeObject* AObject)
    {
        QStringList r;
        for (int i = 0; i < AObject->Items()->Count(); ++i)
            r << AObject->Items()->GetItem(i)->GetName();
        return r;
    }
    QString LogText() const
    {
        QFile f(ActionLogFileName());
        // A log that cannot be opened reads as empty, the same as one with nothing in it.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    ScriptedDialogService Dialogs;
    TempDataDir LogFolder;
    // TearDown deletes the tree through this pointer, so it must stay valid.
    TqvRecordStorage* Root = nullptr;
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* A = nullptr;
    TqvTreeObject* B = nullptr;
    TqvTreeObject* C = nullptr;
};
