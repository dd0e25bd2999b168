// The Zip and Unzip commands with their file dialogs: the open job written
// where the user says, and an archive handed to the installed import.
#include "ScriptedDialogService.h"
#include "StorageTestFixture.h"
#include "FileDialogAnswer.h"
#include "WhenModal.h"
#include "base/qvLocalize.h"
#include "model/qvItems.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvServices.h"
#include "model/qvTreeObjects.h"
#include "storage/qvFolderStorage.h"
#include "workspace/qvJobArchive.h"
#include "workspace/qvJobArchiveCommands.h"

#include <QFileDialog>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

// Takes any file without reading it and keeps the names, so a test sees what was handed over and
// how often.
class RecordedImport : public IqvJobArchiveImport
{
public:
    bool Available() override { return true; }
    bool Execute(const QString& AFileName) override
    {
        Files << AFileName;
        return true;
    }
    QStringList Files;
};

void ChooseFile(const QString& AFile)
{
    // Must be called before the command: the command blocks in its modal dialog, and the answer
    // prepared here is what closes it.
    whenModal([AFile](QWidget* w) { AnswerFileDialog(qobject_cast<QFileDialog*>(w), {AFile}); });
}

class JobArchiveCommandsTest : public FolderStoreTestFixture
{
protected:
    void Build() override
    {
        // Built outside the undo history, as a job opened from disk.
        WithoutUndo([&] {
            House = TqvTreeObject::New<TqvItem>(Store, false, QStringLiteral("Job"), QStringLiteral("House"));
            TqvTreeObject::New<TqvItem>(House, false, QString(), QStringLiteral("Wall"));
            Store->SaveTree();
        });
    }
    void TearDown() override
    {
        // The import is a local of the test and already gone at this point, so the global pointer
        // to it is dropped.
        SetJobArchiveImport(nullptr);
        FolderStoreTestFixture::TearDown();
    }
    TqvTreeObject* House = nullptr;
    TempDataDir Out;
};

} // namespace

TEST_F(JobArchiveCommandsTest, ZipAsksForTheFileAndWritesTheOpenJob)
{
    ScriptedDialogService dialogs;
    // With no open job the command shows one message and must not reach the file dialog, for which
    // no answer has been prepared.
    TreeHooks().Job = nullptr;
    ZipJobCommand(nullptr);
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Msg, gsNoJobOpen);

    TreeHooks().Job = [this] { return House; };
    // Given without an extension, so that the archive opened below can only exist if the command
    // has added one.
    const QString target = Out.filePath(QStringLiteral("House"));
    ChooseFile(target);
    ZipJobCommand(nullptr);
    // Still the one message from the first call.
    EXPECT_EQ(dialogs.Calls.size(), 1) << "no error";
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(target + QStringLiteral(".VorneJob")).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(z, nullptr) << "the default extension is added";
    // The job has a Wall inside it, yet the archive holds a single entry: the XML covers the whole
    // tree.
    EXPECT_EQ(zip_get_num_entries(z, 0), 1);
    EXPECT_STREQ(zip_get_name(z, 0, 0), cJobArchiveXMLEntry);
    zip_close(z);
}

TEST_F(JobArchiveCommandsTest, UnzipIsDisabledWithoutAnImportAndHandsTheFileToIt)
{
    EXPECT_FALSE(UnzipJobAvailable());
    // With no import installed the command must return before it opens a dialog.
    UnzipJobCommand(nullptr); // no dialog: it would hang the test

    RecordedImport import;
    SetJobArchiveImport(&import);
    EXPECT_TRUE(UnzipJobAvailable());
    // The content does not matter, as RecordedImport never opens the file.
    const QString archive = Out.writeFile(QStringLiteral("Barn.VorneJob"), "PK");
    ChooseFile(archive);
    UnzipJobCommand(nullptr);
    EXPECT_EQ(import.Files, QStringList{archive});

    // The next time the dialog opens in the folder of the last choice.
    QString opened;
    whenModal([&opened](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        // A failed ASSERT leaves only this lambda, and the dialog would then not be rejected here.
        ASSERT_NE(dialog, nullptr);
        // Read while the dialog is open, and compared only after the command has returned.
        opened = dialog->directory().absolutePath();
        dialog->reject();
    });
    UnzipJobCommand(nullptr);
    EXPECT_EQ(opened, QFileInfo(archive).absolutePath());
    // The list still holds the one archive from the earlier call.
    EXPECT_EQ(import.Files, QStringList{archive}) << "a cancelled dialog imports nothing";
}
