// The new storage wizard over a real root folder storage and real folders:
// the kinds offered, the warning for a storage without standard folders,
// Finish making the storage with "Jobs" and "Templates" (reusing what the
// chosen folder already holds), the no-folder warning keeping the page,
// Back and Next replacing the storage, and Cancel leaving nothing behind.
#include "../shell/ShellTestScope.h"
#include "ScriptedDialogService.h"
#include "editing/NewStorageForm.h"
#include "editing/PropertiesForm.h"
#include "editing/qvInputPanel.h"
#include "editing/qvRadioGroup.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvRoot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace NewStorageFormTestFile {

namespace {

// Every file and folder below a folder with a digest of each file's bytes.
QStringList Listing(const QString& AFolder)
{
    QStringList r;
    QDirIterator it(AFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString line = QDir(AFolder).relativeFilePath(path);
        if (it.fileInfo().isFile()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                line += QLatin1Char(' ') +
                        QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
        }
        r << line;
    }
    r.sort();
    return r;
}

class NewStorageFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetChangeGroups();
        InstallPropertyEditing();
    }

    static TqvTreeObject* Storages() { return RootObject()->Items()->ByName(QStringLiteral("Storages")); }

    // Runs the wizard as the settings work area does; AStep acts on it once
    // it shows. A wizard the step left open is cancelled, so a failing step
    // cannot hang the test.
    static TqvStorage* RunWizard(const std::function<void(TNewStorageForm*)>& AStep)
    {
        auto* timer = new QTimer();
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, AStep] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* wizard = qobject_cast<TNewStorageForm*>(w);
                if (!wizard || !wizard->isVisible())
                    continue;
                timer->stop();
                timer->deleteLater();
                AStep(wizard);
                if (wizard->isVisible())
                    wizard->reject();
                return;
            }
        });
        timer->start();
        return TNewStorageForm::Execute(Storages());
    }
    static void Next(TNewStorageForm* AWizard) { AWizard->button(QWizard::NextButton)->click(); }
    static void Finish(TNewStorageForm* AWizard) { AWizard->button(QWizard::FinishButton)->click(); }
    // Types the folder into the input panel's "Folder" cell, as a user does.
    static void TypeFolder(TNewStorageForm* AWizard, const QString& AFolder)
    {
        for (TqvItemPanel* cell : AWizard->InputPanel->Cells())
            if (cell->Property() && cell->Property()->NameFlatIs(QStringLiteral("FOLDER"))) {
                auto* edit = qobject_cast<QLineEdit*>(cell->Control());
                ASSERT_NE(edit, nullptr);
                ASSERT_TRUE(edit->isEnabled());
                // As typed: the edit knows the user changed it.
                edit->setText(AFolder);
                edit->setModified(true);
                cell->EditValueChanged();
                return;
            }
        FAIL() << "no Folder cell on the page";
    }
    static QStringList ChildNames(TqvTreeObject* AObject)
    {
        AObject->ChildListNeeded();
        QStringList r;
        for (int i = 0; i < AObject->Items()->Count(); ++i)
            r << AObject->Items()->GetItem(i)->GetName();
        return r;
    }

    ScriptedDialogService Dialogs;
    TempDataDir Location;
    ShellTestScope Shell;
};

TEST_F(NewStorageFormTest, TheFirstPageOffersTheFolderStorageWithBothBoxesTicked)
{
    TNewStorageForm w(Storages());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("New Storage"));
    ASSERT_EQ(w.RzRadioGroup1->Count(), 1);
    EXPECT_EQ(w.RzRadioGroup1->Button(0)->text(), QStringLiteral("FolderStorage"));
    EXPECT_EQ(w.SelectedClass(), TqvFolderStorage::StaticClass());
    // Nothing to choose between, but the standard folders are offered.
    EXPECT_FALSE(w.RzRadioGroup1->isEnabled());
    EXPECT_TRUE(w.cbStoreJobs->isChecked());
    EXPECT_TRUE(w.cbStoreTemplates->isChecked());
    EXPECT_EQ(w.Item(), nullptr);
    EXPECT_FALSE(StorageClassUserSelectable(TqvStorage::StaticClass()));
    EXPECT_TRUE(StorageClassUserSelectable(TqvFolderStorage::StaticClass()));
}

TEST_F(NewStorageFormTest, FinishMakesTheStorageWithItsStandardFoldersInOnePostedGroup)
{
    const int before = Storages()->Items()->Count();
    QStringList page2Cells;
    TqvStorage* made = RunWizard([&](TNewStorageForm* w) {
        Next(w);
        ASSERT_EQ(w->currentId(), int(TNewStorageForm::pgProperties));
        ASSERT_NE(w->Item(), nullptr);
        page2Cells = w->InputPanel->LoadedPropertyNames();
        TypeFolder(w, Location.path());
        Finish(w);
    });
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(page2Cells.contains(QStringLiteral("Folder"), Qt::CaseInsensitive)) << page2Cells.join(',').toStdString();
    EXPECT_EQ(made->Parent(), Storages());
    EXPECT_EQ(made->GetName(), QStringLiteral("New FolderStorage"));
    EXPECT_EQ(Storages()->Items()->Count(), before + 1);
    EXPECT_EQ(static_cast<TqvFolderStorage*>(made)->Folder(), QDir(Location.path()).absolutePath());
    EXPECT_EQ(ChildNames(made), (QStringList{QStringLiteral("Jobs"), QStringLiteral("Templates")}));
    EXPECT_TRUE(made->Items()->GetItem(0)->InheritsFrom(TqvFolder::StaticClass()));
    // The folder is chosen: it cannot be changed by accident any more.
    EXPECT_TRUE(made->Properties()->ByName(QStringLiteral("Folder"))->SystemLocked());
    // One group, posted: the storage and its folders are on disk.
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Storage"));
    EXPECT_FALSE(ChangeGroupList()->Last()->Open());
    EXPECT_TRUE(QFileInfo::exists(Location.filePath(QStringLiteral("Jobs"))));
    EXPECT_TRUE(QFileInfo::exists(Location.filePath(QStringLiteral("Templates"))));
    // One undo takes the storage back out of the tree.
    const QString guid = made->GetGUID();
    CancelChanges();
    EXPECT_EQ(Storages()->Items()->ByGUID(guid), nullptr);
    EXPECT_EQ(Storages()->Items()->Count(), before);
}

TEST_F(NewStorageFormTest, BothBoxesClearedAskFirstAndOkMakesAStorageWithoutStandardFolders)
{
    struct Case
    {
        int Answer;
        bool Proceeds;
    };
    for (const Case c : {Case{mrCancel, false}, Case{mrOk, true}}) {
        SCOPED_TRACE(c.Answer);
        Dialogs.Calls.clear();
        Dialogs.answer(c.Answer);
        TempDataDir folder;
        int pageAfterNext = -1;
        TqvStorage* made = RunWizard([&](TNewStorageForm* w) {
            w->cbStoreJobs->setChecked(false);
            w->cbStoreTemplates->setChecked(false);
            Next(w);
            pageAfterNext = w->currentId();
            if (pageAfterNext != TNewStorageForm::pgProperties)
                return;
            TypeFolder(w, folder.path());
            Finish(w);
        });
        ASSERT_GE(Dialogs.Calls.size(), 1);
        EXPECT_EQ(Dialogs.Calls.first().Msg, TNewStorageForm::cBothUncheckedWarning);
        EXPECT_TRUE(Dialogs.Calls.first().Msg.contains(QStringLiteral("Warning:  Leaving both")));
        EXPECT_EQ(Dialogs.Calls.first().Type, mtWarning);
        EXPECT_EQ(Dialogs.Calls.first().Buttons, mbOK | mbCancel);
        if (!c.Proceeds) {
            EXPECT_EQ(pageAfterNext, int(TNewStorageForm::pgSelect));
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(ChildNames(made).isEmpty()) << ChildNames(made).join(',').toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("Jobs"))));
    }
}

TEST_F(NewStorageFormTest, AFolderWithStoredJobsShowsThemUnderItsOneJobsFolder)
{
    // A storage made on the folder earlier holds a job, then leaves the tree
    // as "Remove" takes it: unrecorded, so its folder keeps the job.
    TqvStorage* first = RunWizard([&](TNewStorageForm* w) {
        Next(w);
        TypeFolder(w, Location.path());
        Finish(w);
    });
    ASSERT_NE(first, nullptr);
    NewChangeGroup(QStringLiteral("New Job"));
    TqvTreeObject* job = TqvTreeObject::New(TqvItem::StaticClass(), first->Items()->ByName(QStringLiteral("Jobs")),
                                            false, QString(), QStringLiteral("Job A"));
    ASSERT_NE(job, nullptr);
    PostChanges();
    LockChanges(true);
    first->Delete();
    LockChanges(false);

    TqvStorage* second = RunWizard([&](TNewStorageForm* w) {
        Next(w);
        TypeFolder(w, Location.path());
        Finish(w);
    });
    ASSERT_NE(second, nullptr);
    // "Jobs" is the stored one, not a second one beside it.
    EXPECT_EQ(ChildNames(second).count(QStringLiteral("Jobs")), 1) << ChildNames(second).join(',').toStdString();
    EXPECT_EQ(ChildNames(second).count(QStringLiteral("Templates")), 1);
    TqvTreeObject* jobs = second->Items()->ByName(QStringLiteral("Jobs"));
    ASSERT_NE(jobs, nullptr);
    EXPECT_EQ(ChildNames(jobs), QStringList{QStringLiteral("Job A")});
    int jobFolders = 0;
    for (const QString& name : QDir(Location.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        jobFolders += name.startsWith(QLatin1String("Jobs")) ? 1 : 0;
    EXPECT_EQ(jobFolders, 1);
}

TEST_F(NewStorageFormTest, CancelOnTheSecondPageLeavesNoStorageAndTheDataFolderAsItWas)
{
    const int before = Storages()->Items()->Count();
    const QStringList data = Listing(Shell.Data.path());
    bool hadItem = false;
    TqvStorage* made = RunWizard([&](TNewStorageForm* w) {
        Next(w);
        hadItem = w->Item() != nullptr && w->Item()->Parent() == Storages();
        TypeFolder(w, Location.path());
        w->button(QWizard::CancelButton)->click();
    });
    EXPECT_TRUE(hadItem);
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(Storages()->Items()->Count(), before);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Storage"));
    EXPECT_FALSE(ChangeGroupList()->Last()->Open()) << "posted";
    EXPECT_EQ(Listing(Shell.Data.path()), data);
    EXPECT_TRUE(Listing(Location.path()).isEmpty());
}

TEST_F(NewStorageFormTest, FinishWithoutAFolderWarnsAndStaysOnThePage)
{
    int pageAfterFinish = -1;
    TqvStorage* made = RunWizard([&](TNewStorageForm* w) {
        Next(w);
        Finish(w);
        pageAfterFinish = w->isVisible() ? w->currentId() : -1;
    });
    EXPECT_EQ(pageAfterFinish, int(TNewStorageForm::pgProperties));
    EXPECT_EQ(made, nullptr);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls.first().Msg, QStringLiteral("No folder selected."));
    EXPECT_EQ(Dialogs.Calls.first().Type, mtWarning);
}

TEST_F(NewStorageFormTest, BackAndNextAgainReplacesTheStorageMadeEarlier)
{
    const int before = Storages()->Items()->Count();
    QString firstGUID, secondGUID;
    TqvStorage* made = RunWizard([&](TNewStorageForm* w) {
        Next(w);
        firstGUID = w->Item()->GetGUID();
        w->back();
        Next(w);
        secondGUID = w->Item()->GetGUID();
        TypeFolder(w, Location.path());
        Finish(w);
    });
    ASSERT_NE(made, nullptr);
    EXPECT_NE(firstGUID, secondGUID);
    EXPECT_EQ(made->GetGUID(), secondGUID);
    EXPECT_EQ(Storages()->Items()->ByGUID(firstGUID), nullptr);
    EXPECT_EQ(Storages()->Items()->Count(), before + 1);
}

} // namespace

} // namespace NewStorageFormTestFile
