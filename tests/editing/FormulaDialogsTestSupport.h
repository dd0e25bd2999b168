/*
 * Builds a small object tree in a fresh root before each test and takes the program state down
 * afterwards, and lets a test act on a modal window it is about to open. SetUp points the action
 * log and the root at temporary folders, makes the objects inside one change group, posts them,
 * and then opens the job. Tests reach the tree through the fixture's plain pointers, which are
 * good until TearDown finalizes the root. WhenModalForm must be called before the code that shows
 * the window, because a modal call does not return until the window closes.
 */
#pragma once
// What the formula dialog tests share: a root in a temporary folder with an
// open job "House" holding the items "Wall" and its sibling "Sib" (each with
// a number "Width"), a deep "Framing\Joist\Blocking" below "Wall", and a
// storage "Local" whose "Templates" hold "Door" with its own "Width".
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "shell/forms/qvForm.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <functional>

#include "WhenModal.h"
#include <gtest/gtest.h>

// Acts on the next modal window of class T once it is the active modal one.
template <class T>
void WhenModalForm(std::function<void(T*)> AAct)
{
    whenModalOfClass<T>(std::move(AAct));
}

class FormulaDialogsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNumberFormat(TqvNumberFormat());
        SetActionLogFolder(Log.path());
        InstallFormList();
        ResetChangeGroups();
        InitializeRoot(Data.path());
        // The objects made below are collected in this group until PostChanges. The job is opened
        // after that, so opening it works on a tree that is already posted.
        NewChangeGroup(QStringLiteral("Build"));
        TqvTreeObject* jobs = RootObject()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        House = NewItem(jobs, "House");
        Wall = NewItem(House, "Wall");
        Sib = NewItem(House, "Sib");
        Framing = NewItem(Wall, "Framing");
        Joist = NewItem(Framing, "Joist");
        Blocking = NewItem(Joist, "Blocking");
        NewItem(Blocking, "Nail");
        NewItem(Blocking, "Nail Plate");
        NewItem(NewItem(Blocking, "Strap"), "Screw");
        // Wall and Sib both get 4 and Door gets 3, so a result tells Door's Width from theirs, but
        // not Wall's from Sib's.
        for (TqvTreeObject* o : {Wall, Sib})
            Number(o, "Width", 4);
        Width = Wall->Properties()->ByName(QStringLiteral("Width"));
        Area = Number(Wall, "Area", 0);
        Length = Number(Wall, "Length", 3);
        Width->SetIsInput(true);
        Length->SetIsInput(true);
        Number(Wall, "Secret", 1)->SetUserHidden(true);
        Number(Wall, "Internal", 1)->SetSystemHidden(true);
        TqvTreeObject* storages = RootObject()->Items()->ByName(QStringLiteral("Storages"));
        Local = TqvTreeObject::New<TqvFolder>(storages, false, QStringLiteral("Folder"), QStringLiteral("Local"));
        Templates = TqvTreeObject::New<TqvFolder>(Local, false, QStringLiteral("Folder"), QStringLiteral("Templates"));
        Door = NewItem(Templates, "Door");
        Number(Door, "Width", 3);
        PostChanges();
        Job()->Open(House);
        PostChanges();
    }
    void TearDown() override
    {
        FinalizeRoot();
        FreeFormList();
        ResetChangeGroups();
        InitializeProgramCore();
        SetActionLogFolder(QString());
    }
    TqvTreeObject* NewItem(TqvTreeObject* AParent, const char* AName)
    {
        return TqvTreeObject::New<TqvItem>(AParent, false, QString(), QString::fromLatin1(AName));
    }
    static TqvProperty* Number(TqvTreeObject* AObject, const char* AName, double AValue)
    {
        return AObject->Properties()->SetValue(QString::fromLatin1(AName), Value(AValue),
                                               TqvNumberProperty::StaticClass());
    }
    // Gives an empty string when the log cannot be opened, so a log that does not exist reads the
    // same as an empty one.
    QString LogText() const
    {
        QFile f(ActionLogFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // As members, these folders outlive TearDown, so FinalizeRoot still finds its files in place.
    TempDataDir Log;
    TempDataDir Data;
    ScriptedDialogService Dialogs;
    // The pointers own nothing; the tree does. They are not reset when the root goes.
    TqvTreeObject* House = nullptr;
    TqvTreeObject* Wall = nullptr;
    TqvTreeObject* Sib = nullptr;
    TqvTreeObject* Framing = nullptr;
    TqvTreeObject* Joist = nullptr;
    TqvTreeObject* Blocking = nullptr;
    TqvTreeObject* Local = nullptr;
    TqvTreeObject* Templates = nullptr;
    TqvTreeObject* Door = nullptr;
    TqvProperty* Width = nullptr;
    TqvProperty* Area = nullptr;
    TqvProperty* Length = nullptr;
};
