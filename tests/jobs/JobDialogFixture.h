/*
 * Gives each test a storage of its own, a recorder for automation events and empty change groups,
 * and takes them away again afterwards. SetUp fills Local and Jobs, which the tests then extend
 * through AddJob and AddFolder. Those helpers build tree objects inside WithoutUndo and return
 * them to the caller. Names and DiskState take sorted or ordered text snapshots, so a test can
 * compare the tree and the disk before and after a dialog ran. A derived fixture with its own
 * TearDown has to call this one too.
 */
#pragma once
// The job dialogs' tests run over real folder storages: a root in a
// temporary data folder and a storage "Local" under "\Storages" whose jobs
// are written to a folder of their own.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>

#include "../shell/ShellTestScope.h"
#include "RecordingServices.h"
#include "ScriptedDialogService.h"
#include "jobs/qvJobLocations.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvTextProperty.h"
#include "model/qvValue.h"
#include "storage/qvFolderStorage.h"

class JobDialogFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetChangeGroups();
        SetAutomationEvents(&Events);
        Local = AddStorage(QStringLiteral("Local"), Disk.filePath(QStringLiteral("Local")));
        Jobs = JobsFolderOf(Local);
        // Reset again, so that nothing the storage's creation may have recorded is left when the
        // test body starts.
        ResetChangeGroups();
    }
    void TearDown() override
    {
        // Runs while Disk still exists, as members are destroyed only after TearDown. Job() may be
        // null, and Close is called only with an object linked.
        if (Job() && Job()->LinkedObject())
            Job()->Close();
        // Events is a member of the fixture, so the pointer to it is withdrawn before the recorder
        // is destroyed.
        SetAutomationEvents(nullptr);
        ResetChangeGroups();
    }
    // A folder storage under "\Storages" on AFolder, with "Jobs".
    static TqvTreeObject* AddStorage(const QString& AName, const QString& AFolder)
    {
        TqvTreeObject* storage = nullptr;
        WithoutUndo([&] {
            storage = TqvTreeObject::New<TqvFolderStorage>(StoragesFolder(), false, QString(), AName);
            storage->Properties()->SetValue(QStringLiteral("Folder"), Value(AFolder), TqvFolderProperty::StaticClass());
            storage->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        });
        return storage;
    }
    static TqvTreeObject* AddJob(TqvTreeObject* AParent, const QString& AName, const QString& ADescription = QString())
    {
        TqvTreeObject* job = nullptr;
        WithoutUndo([&] {
            job = TqvTreeObject::New<TqvItem>(AParent, false, QStringLiteral("Job"), AName);
            job->Properties()->SetValue(QStringLiteral("Description"), Value(ADescription));
            job->Items()->FindOrNew(QStringLiteral("Pages"), TqvFolder::StaticClass());
        });
        return job;
    }
    static TqvTreeObject* AddFolder(TqvTreeObject* AParent, const QString& AName)
    {
        TqvTreeObject* folder = nullptr;
        WithoutUndo([&] { folder = TqvTreeObject::New<TqvFolder>(AParent, false, QString(), AName); });
        return folder;
    }
    static QStringList Names(TqvTreeObject* AFolder)
    {
        QStringList r;
        for (int i = 0; i < AFolder->Items()->Count(); ++i)
            r << AFolder->Items()->GetItem(i)->GetName();
        return r;
    }
    // Every file below the folder with a hash of its bytes, one line each;
    // the storages' own session trash (kept for undo) left out.
    static QStringList DiskState(const QString& AFolder)
    {
        QStringList r;
        QDirIterator it(AFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString relative = QDir(AFolder).relativeFilePath(f);
            if (relative.startsWith(QStringLiteral(".trash")))
                continue;
            QFile file(f);
            file.open(QIODevice::ReadOnly);
            r << relative + QLatin1Char(' ')
                     + QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
        }
        // QDirIterator promises no order; sorting makes two snapshots of the same files equal.
        r.sort();
        return r;
    }

    // Declared first and therefore destroyed last: the folder outlives the recorder, the dialog
    // service and the shell scope below it.
    QTemporaryDir Disk;
    TqvTreeObject* Local = nullptr;
    TqvTreeObject* Jobs = nullptr;
    AutomationEventRecorder Events;
    ScriptedDialogService Dialogs;
    ShellTestScope Shell;
};
