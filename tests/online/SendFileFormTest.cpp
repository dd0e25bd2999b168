// The send wizard offscreen on a real data folder: the pages' checks, the
// ZIP box, the recipients, the contacts (each change one undo step, the list
// following the model), and Send, which packs into the send folder and
// starts the upload run, here a small script that writes down the arguments
// it was given.
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "WhenModal.h"
#include "base/qvActionLog.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "model/qvObjectXML.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "online/ContactEditForm.h"
#include "online/SendContactsPanel.h"
#include "online/SendFileForm.h"
#include "online/UploadAppForm.h"
#include "shell/qvColumnFit.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <zip.h>

namespace {

// Drives the wizard through its real widgets and reads the outcome from three places: the messages
// caught by the scripted dialog service, the model and settings, and the arguments the upload
// script leaves in a file. SetUp builds a job with two folders and points the form's static
// UploadProgram at that script, so both have to be in place before a form sends anything. The page
// helpers then carry a form from page to page, each asserting where it landed. After Send,
// uploadArguments waits for the script's file and returns the arguments in order.
class SendFileFormTest : public ::testing::Test
{
protected:
    // The order matters: the log folder is set before the root starts, the root has to exist
    // before settings and items are touched, and the job is opened once its folders are there, so
    // a form built in a test finds a complete job.
    void SetUp() override
    {
        SetActionLogFolder(Dir.path());
        InitializeRoot(Dir.filePath(QStringLiteral("data")));
        Temp = Dir.filePath(QStringLiteral("tmp"));
        Settings()->SetSetting(QStringLiteral("TEMPPATH"), Value(Temp), false);
        // Built without undo, so the contact test, which reads the name of the latest undo group,
        // starts without steps left by this setup.
        WithoutUndo([&] {
            TqvTreeObject* jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
            House = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
            Walls = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Walls"));
            TqvTreeObject::New<TqvItem>(Walls, false, QString(), QStringLiteral("North"));
            Doors = TqvTreeObject::New<TqvFolder>(House, false, QStringLiteral("Folder"), QStringLiteral("Doors"));
            TqvTreeObject::New<TqvItem>(Doors, false, QString(), QStringLiteral("Front"));
        });
        Job()->Open(House);
        // The upload run: writes its arguments, each ended by a NUL byte.
        ArgsFile = Dir.filePath(QStringLiteral("args.bin"));
        // The script writes to a .tmp name and renames it within the same folder. The final name
        // therefore appears only when the content is complete, and the polling reader cannot pick
        // up half a list. The NUL after each argument keeps empty arguments and line breaks inside
        // an argument intact.
        const QString script = Dir.writeFile(
            QStringLiteral("bin/upload"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                                              ArgsFile.toUtf8() + ".tmp' && mv '" + ArgsFile.toUtf8() + ".tmp' '" +
                                              ArgsFile.toUtf8() + "'\n");
        // A plain written file is not executable; without the owner's execute bit the program
        // could not be started.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TSendFileForm::UploadProgram = script;
    }
    // Undoes SetUp in reverse. UploadProgram is static and would otherwise carry this test's
    // script path into the next test, and the log folder is reset last, after the root has shut
    // down.
    void TearDown() override
    {
        TSendFileForm::UploadProgram.clear();
        FinalizeRoot();
        SetActionLogFolder(QString());
    }

    // The arguments the upload run got (waits for it).
    QStringList uploadArguments()
    {
        QElapsedTimer t;
        t.start();
        // The upload run is a separate process, so the file turns up some time after Send returns.
        // Waiting with qWait keeps the event loop going. After ten seconds without a file the open
        // below fails and the result is an empty list, which callers notice by the argument count.
        while (!QFile::exists(ArgsFile) && t.elapsed() < 10000)
            QTest::qWait(20);
        QFile f(ArgsFile);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList args;
        for (const QByteArray& a : f.readAll().split('\0'))
            args << QString::fromUtf8(a);
        // Every argument ends with a NUL, so the split yields one empty piece too many: "a", NUL,
        // "b", NUL gives "a", "b" and "". Only that last piece is dropped; empty arguments in the
        // middle stay and hold their positions.
        args.removeLast();
        return args;
    }

    // From the welcome page (plans chosen) to the sender page, as it is.
    static void toEmailInfo(TSendFileForm& AForm)
    {
        // Two steps, welcome to plans to sender, because plans is the kind pressed at first. The
        // ASSERT on failure leaves only this helper, not the calling test, which then runs on from
        // the wrong page.
        AForm.next();
        AForm.next();
        ASSERT_EQ(AForm.currentId(), TSendFileForm::wpEmailInfo);
    }
    // From the welcome page with the kind chosen to the sender page, filled.
    void toSenderPage(TSendFileForm& AForm)
    {
        // The callers are already on the page of their kind, files or plans, so this first step
        // normally reaches the sender page and the branch below is not taken. Files must have been
        // added beforehand, since the files page refuses to go on without them.
        AForm.next();
        if (AForm.currentId() == TSendFileForm::wpSelectFiles)
            AForm.next();
        ASSERT_EQ(AForm.currentId(), TSendFileForm::wpEmailInfo);
        AForm.edtYourName->setText(QStringLiteral("Ann"));
        AForm.edtYourEmail->setText(QStringLiteral("ann@example.com"));
        // This recipient comes first in the list; a test that adds "c@d" afterwards sends
        // "a@b;c@d;". Having one also avoids the question about missing addresses.
        AForm.AddRecipient(QStringLiteral("a@b"));
    }
    // Needs the sender page filled in, as toSenderPage leaves it. Finish is pressed by a real
    // click, so the send runs through the same button a user presses.
    void sendFromSenderPage(TSendFileForm& AForm)
    {
        AForm.next();
        ASSERT_EQ(AForm.currentId(), TSendFileForm::wpMessage);
        AForm.next();
        ASSERT_EQ(AForm.currentId(), TSendFileForm::wpReadyToSend);
        QTest::mouseClick(AForm.button(QWizard::FinishButton), Qt::LeftButton);
    }

    // Members are destroyed after TearDown, so the folder is still on disk while the root is being
    // finalized.
    TempDataDir Dir;
    ScriptedDialogService Dialogs;
    QString Temp, ArgsFile;
    TqvTreeObject* House = nullptr;
    TqvTreeObject* Walls = nullptr;
    TqvTreeObject* Doors = nullptr;
};

QStringList dialogTexts(const ScriptedDialogService& ADialogs)
{
    // Texts come in the order the dialogs were shown, which lets tests pick them by position. They
    // use value(n), which gives an empty string for a dialog that never came, so the comparison
    // fails without reading past the end.
    QStringList texts;
    for (const auto& call : ADialogs.Calls)
        texts << call.Msg;
    return texts;
}

// Top-level element names below the job in an archive's tree.
QStringList archiveTopNames(const QString& AFileName)
{
    // Failures come back as a one-element list with a marker text. An empty list is a valid answer
    // here, an archive whose job has nothing below it, and must not be confused with an archive
    // that could not be read.
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(AFileName).constData(), ZIP_RDONLY, &error);
    if (!z)
        return {QStringLiteral("<cannot open>")};
    QByteArray xml;
    zip_stat_t st;
    if (zip_stat(z, "XMLData.XML", 0, &st) == 0) {
        // The size in the zip entry's data is the uncompressed one, so the buffer holds the whole
        // text for a single read.
        xml.resize(qsizetype(st.size));
        zip_file_t* f = zip_fopen(z, "XMLData.XML", 0);
        zip_fread(f, xml.data(), st.size);
        zip_fclose(f);
    }
    zip_close(z);
    pugi::xml_document doc;
    if (!ParseXMLText(doc, QString::fromUtf8(xml)))
        return {QStringLiteral("<no tree>")};
    QStringList names;
    // Only the direct children of the root element's Items are listed; what lies deeper, such as
    // the item inside Walls, does not appear.
    for (pugi::xml_node item = doc.document_element().child("Items").first_child(); item;
         item = item.next_sibling())
        names << AttributeText(item, "Name");
    return names;
}

} // namespace

TEST_F(SendFileFormTest, PagesTitlesAndTheChosenKindsPage)
{
    TSendFileForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Email Job"));
    EXPECT_EQ(form.buttonText(QWizard::FinishButton), QStringLiteral("&Send"));
    EXPECT_TRUE(form.btnEmailPlans->isChecked()) << "Email Plans is pressed at first";
    EXPECT_EQ(form.btnEmailPlans->font().pointSize(), 10);
    EXPECT_EQ(form.btnEmailFiles->font().pointSize(), 8);
    const struct
    {
        QAbstractButton* Button;
        int Page;
    } cases[] = {{form.btnEmailScreenshot, TSendFileForm::wpPreviewImage},
                 {form.btnEmailFiles, TSendFileForm::wpSelectFiles},
                 {form.btnEmailPlans, TSendFileForm::wpEmailPlans}};
    // Plans comes last although it is pressed at first, so every click changes the choice: plans
    // to screenshot, to files, and back to plans. Each round returns to the welcome page, because
    // the next click needs its buttons.
    for (const auto& c : cases) {
        QTest::mouseClick(c.Button, Qt::LeftButton);
        form.next();
        EXPECT_EQ(form.currentId(), c.Page);
        form.back();
        EXPECT_EQ(form.currentId(), TSendFileForm::wpWelcome);
        EXPECT_EQ(form.KindButtons->checkedButton(), c.Button) << "one button is always down";
    }
    // The plans tree: the job's children with theirs, folders expanded, all
    // ticked.
    ASSERT_EQ(form.tvPlans->topLevelItemCount(), 2);
    EXPECT_EQ(form.tvPlans->topLevelItem(0)->text(0), QStringLiteral("Walls"));
    EXPECT_TRUE(form.tvPlans->topLevelItem(0)->isExpanded());
    EXPECT_EQ(form.tvPlans->topLevelItem(0)->child(0)->text(0), QStringLiteral("North"));
    EXPECT_EQ(form.tvPlans->topLevelItem(1)->checkState(0), Qt::Checked);
}

TEST_F(SendFileFormTest, TheZipBoxFollowsTheFileCountAndTheStoredSetting)
{
    const QString one = Dir.writeFile(QStringLiteral("in/one.txt"), "1");
    const QString two = Dir.writeFile(QStringLiteral("in/two.txt"), "2");
    // False is the telling case: two files force the tick, and removing one must bring back the
    // stored unticked state. With true the box stays ticked throughout and only its enabled state
    // changes.
    for (const bool stored : {false, true}) {
        Settings()->SetSetting(QStringLiteral("SendFilesZip"), Value(stored), false);
        TSendFileForm form;
        form.show();
        form.SetSendKind(TSendFileForm::skFiles);
        form.next();
        ASSERT_EQ(form.currentId(), TSendFileForm::wpSelectFiles);
        // Three names go in and two are listed. With more than one file zipping is not optional,
        // so the box is ticked and locked.
        form.AddFiles({one, two, Dir.filePath(QStringLiteral("in/missing.txt"))});
        EXPECT_EQ(form.lstFiles->count(), 2) << "a file that does not exist is not listed";
        EXPECT_TRUE(form.chkZipFile->isChecked());
        EXPECT_FALSE(form.chkZipFile->isEnabled());
        form.lstFiles->item(1)->setSelected(true);
        QTest::mouseClick(form.btnDeleteFiles, Qt::LeftButton);
        EXPECT_EQ(form.Files().size(), 1);
        EXPECT_TRUE(form.chkZipFile->isEnabled());
        EXPECT_EQ(form.chkZipFile->isChecked(), stored);
        // The default passed is the opposite of what was stored, so a setting that is not found
        // fails the check too. The name is written here in capitals and stored in mixed case, so
        // the lookup has to ignore case.
        EXPECT_EQ(Settings()->GetSettingAsBoolean(QStringLiteral("SENDFILESZIP"), !stored), stored)
            << "ticking for several files wrote nothing";
    }
    // A click on the box writes the setting.
    TSendFileForm form;
    form.show();
    form.SetSendKind(TSendFileForm::skFiles);
    form.next();
    form.AddFiles({one});
    // The loop left true stored, so with one file the box starts ticked and the click clears it.
    // The setting must then read false; the default of true below would expose a click that stored
    // nothing.
    QTest::mouseClick(form.chkZipFile, Qt::LeftButton);
    EXPECT_EQ(Settings()->GetSettingAsBoolean(QStringLiteral("SENDFILESZIP"), true), form.chkZipFile->isChecked());
}

TEST_F(SendFileFormTest, NextChecksTheFilesTheSenderAndTheRecipients)
{
    TSendFileForm form;
    form.show();
    form.SetSendKind(TSendFileForm::skFiles);
    form.next();
    // The first next opens the files page; the second is the one refused, because the list is
    // empty.
    form.next();
    EXPECT_EQ(form.currentId(), TSendFileForm::wpSelectFiles);
    EXPECT_EQ(dialogTexts(Dialogs), QStringList{QStringLiteral("You have not selected any files to send.")});
    form.AddFiles({Dir.writeFile(QStringLiteral("in/a.txt"), "a")});
    form.next();
    ASSERT_EQ(form.currentId(), TSendFileForm::wpEmailInfo);

    // Starts the count afresh, so the texts below have fixed positions: 0 for the name, 1 for the
    // email, 2 for the recipients. Each failed check stops the step, so every next adds one
    // message.
    Dialogs.Calls.clear();
    form.edtYourName->clear();
    form.edtYourEmail->clear();
    form.next();
    EXPECT_EQ(form.currentId(), TSendFileForm::wpEmailInfo);
    EXPECT_EQ(dialogTexts(Dialogs), QStringList{QStringLiteral("Sender name required.")});
    form.edtYourName->setText(QStringLiteral("Ann"));
    form.next();
    EXPECT_EQ(dialogTexts(Dialogs).value(1), QStringLiteral("Sender email required."));
    form.edtYourEmail->setText(QStringLiteral("ann@example.com"));
    // No recipient: the question, answered No, stays.
    Dialogs.answer(mrNo);
    form.next();
    EXPECT_EQ(form.currentId(), TSendFileForm::wpEmailInfo);
    EXPECT_EQ(dialogTexts(Dialogs).value(2),
              QStringLiteral("No email addresses have been added.\nAre you sure you want to continue?"));
    // A typed address is added by Next.
    form.edtSendTo->setText(QStringLiteral("x@y"));
    form.next();
    EXPECT_EQ(form.currentId(), TSendFileForm::wpMessage);
    EXPECT_EQ(form.RecipientsText(), QStringLiteral("x@y;"));
}

TEST_F(SendFileFormTest, RecipientsAreAddedOnceSelectedAndDeleted)
{
    TSendFileForm form;
    form.show();
    toEmailInfo(form);
    // The third entry is the first with spaces around it; it is trimmed before it is compared, so
    // it counts as already listed. The input field is emptied in that case as well.
    for (const char* typed : {"a@b", "c@d", " a@b "}) {
        form.edtSendTo->setText(QLatin1String(typed));
        QTest::mouseClick(form.btnAdd, Qt::LeftButton);
        EXPECT_TRUE(form.edtSendTo->text().isEmpty());
    }
    ASSERT_EQ(form.lstRecipients->count(), 2) << "an address already listed is not added again";
    EXPECT_EQ(form.lstRecipients->currentItem()->text(), QStringLiteral("a@b")) << "the listed one is selected";
    EXPECT_EQ(form.RecipientsText(), QStringLiteral("a@b;c@d;"));
    // Deleting works on the selected row. The repeated entry moved the selection from "c@d" back
    // to "a@b", so that one goes and "c@d" remains.
    QTest::mouseClick(form.btnDel, Qt::LeftButton);
    EXPECT_EQ(form.RecipientsText(), QStringLiteral("c@d;"));
}

TEST_F(SendFileFormTest, SlashesAreRefusedInTheSenderName)
{
    TSendFileForm form;
    form.show();
    toEmailInfo(form);
    // Emptied first, so text already in the field cannot end up in the exact comparison below.
    form.edtYourName->clear();
    // Five keys are sent one at a time. The two slashes are each dropped with a message of their
    // own, and typing goes on after them, which leaves "ABC".
    QTest::keyClicks(form.edtYourName, QStringLiteral("A/B\\C"));
    EXPECT_EQ(form.edtYourName->text(), QStringLiteral("ABC"));
    EXPECT_EQ(dialogTexts(Dialogs), (QStringList{QStringLiteral("The '/' character is not allowed in the name field."),
                                                 QStringLiteral("The '\\' character is not allowed in the name field.")}));
}

TEST_F(SendFileFormTest, TheSummaryLinesUpTheAddressesUnderTo)
{
    TSendFileForm form;
    form.show();
    form.edtYourName->setText(QStringLiteral("Ann"));
    form.edtYourEmail->setText(QStringLiteral("ann@x"));
    form.memMessage->setPlainText(QStringLiteral("Hello"));
    // Without recipients the "To: " line is still there, followed by the blank line and the
    // message.
    EXPECT_EQ(form.SummaryText(), QStringLiteral("From: Ann <ann@x>\nTo: \n\nHello"));
    form.AddRecipient(QStringLiteral("a@b"));
    form.AddRecipient(QStringLiteral("c@d"));
    const QStringList lines = form.SummaryText().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[1], QStringLiteral("To: a@b"));
    const QFontMetrics metrics(form.lblSummary->font());
    // The third line is the second address behind its padding, so the position of "c" is the
    // number of spaces. If the address is missing, indexOf gives -1 and the next check fails.
    const int pad = int(lines[2].indexOf(QLatin1Char('c')));
    EXPECT_GT(pad, 0);
    // Padding is made of whole spaces in a proportional font, so it can miss the width of "To: "
    // by part of a space. If that were 22 pixels wide and a space 4, five spaces (20) or six (24)
    // would both be accepted.
    EXPECT_NEAR(metrics.horizontalAdvance(QString(pad, QLatin1Char(' '))), metrics.horizontalAdvance(QStringLiteral("To: ")),
                metrics.horizontalAdvance(QLatin1Char(' ')));
}

TEST_F(SendFileFormTest, SendingFilesStartsTheUploadRunWithTheTextsUnchanged)
{
    const QString file = Dir.writeFile(QStringLiteral("in/report.pdf"), "%PDF-1.4 report");
    // With zipping stored as off, a single file goes out as it is and keeps its own name;
    // otherwise the expected path below would not match.
    Settings()->SetSetting(QStringLiteral("SendFilesZip"), Value(false), false);
    TSendFileForm form;
    form.show();
    form.SetSendKind(TSendFileForm::skFiles);
    form.next();
    form.AddFiles({file});
    ASSERT_FALSE(form.chkZipFile->isChecked());
    toSenderPage(form);
    // Double quotes, an apostrophe, backslashes and a line break would be altered if the arguments
    // were joined into one command line and split again. They arrive unchanged only when passed as
    // separate arguments.
    const QString name = QStringLiteral("Ann \"The Estimator\" O'Neil");
    form.edtYourName->setText(name);
    form.edtReferral->setText(QStringLiteral("R-42"));
    form.AddRecipient(QStringLiteral("c@d"));
    form.memMessage->setPlainText(QStringLiteral("Plans \"A\" and \\B\\\nsecond line"));
    sendFromSenderPage(form);
    EXPECT_FALSE(form.isVisible()) << "Send ends the wizard";
    EXPECT_EQ(form.result(), QDialog::Accepted);

    const QString copy = QDir(SendFolder()).filePath(QStringLiteral("report.pdf"));
    EXPECT_EQ(form.SentFile, copy);
    // The positions are fixed: the switch, the file, the kind, job number, description, sender
    // name, sender address, recipients, message. Number and description are empty for files, but
    // still passed, so the later arguments keep their places.
    const QStringList expected{QStringLiteral("-Upload"),
                               copy,
                               QStringLiteral("Files"),
                               QString(),
                               QString(),
                               name,
                               QStringLiteral("ann@example.com"),
                               QStringLiteral("a@b;c@d;"),
                               QStringLiteral("Plans \"A\" and \\B\\\nsecond line")};
    EXPECT_EQ(uploadArguments(), expected);
    QFile sent(copy);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly)) << "a copy is sent; the upload run deletes it";
    EXPECT_EQ(sent.readAll(), QByteArray("%PDF-1.4 report"));
    // The file the user picked must survive, because what is sent is the copy in the send folder.
    EXPECT_TRUE(QFile::exists(file));
    // The sender is remembered.
    EXPECT_EQ(Settings()->GetSettingAsString(QStringLiteral("YourName"), QString()), name);
    EXPECT_EQ(Settings()->GetSettingAsString(QStringLiteral("MYAFFILIATEID"), QString()), QStringLiteral("R-42"));
}

TEST_F(SendFileFormTest, SeveralFilesGoZippedWithoutTheirFolders)
{
    const QString a = Dir.writeFile(QStringLiteral("in/one/a.txt"), "first");
    const QString b = Dir.writeFile(QStringLiteral("in/two/b.txt"), "second");
    const QString c = Dir.writeFile(QStringLiteral("in/three/a.txt"), "third");
    TSendFileForm form;
    form.show();
    form.SetSendKind(TSendFileForm::skFiles);
    form.next();
    // No zip setting is stored in this test; three files are packed regardless. The first and
    // third share the name a.txt but come from different folders.
    form.AddFiles({a, b, c});
    toSenderPage(form);
    sendFromSenderPage(form);
    const QStringList args = uploadArguments();
    // Guards the index below: a run that never started gives an empty list, and args[1] would then
    // read past its end.
    ASSERT_EQ(args.size(), 9);
    EXPECT_EQ(args[1], QDir(SendFolder()).filePath(QStringLiteral("Files.zip")));
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(args[1]).constData(), ZIP_RDONLY, &error);
    ASSERT_NE(z, nullptr);
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i)
        names << QString::fromUtf8(zip_get_name(z, zip_uint64_t(i), 0));
    zip_close(z);
    // Entries keep the order in which the files were added. With the folders dropped, the second
    // a.txt would collide with the first, so it is stored as a1.txt.
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("a1.txt")}));
}

TEST_F(SendFileFormTest, AnUntickedFolderIsLeftOutOfThePlansArchive)
{
    const struct
    {
        const char* Name;
        QList<int> Untick;
        QStringList Kept;
    } cases[] = {{"walls unticked", {0}, {QStringLiteral("Doors")}},
                 {"nothing ticked", {0, 1}, {}},
                 {"all", {}, {QStringLiteral("Walls"), QStringLiteral("Doors")}}};
    for (const auto& c : cases) {
        // The three cases share one fixture and one argument file. Left in place, the file from
        // the previous case would satisfy the wait at once, and old arguments would be checked. In
        // the first case there is nothing to remove, which does no harm.
        QFile::remove(ArgsFile);
        TSendFileForm form;
        form.show();
        form.next();
        ASSERT_EQ(form.currentId(), TSendFileForm::wpEmailPlans);
        for (int i : c.Untick)
            form.tvPlans->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        // Only the folder's own box was changed above; the item inside has to follow it. Row 0 is
        // Walls and row 1 is Doors, the order in which SetUp created them.
        EXPECT_EQ(form.tvPlans->topLevelItem(0)->child(0)->checkState(0),
                  c.Untick.contains(0) ? Qt::Unchecked : Qt::Checked);
        toSenderPage(form);
        sendFromSenderPage(form);
        const QStringList args = uploadArguments();
        ASSERT_EQ(args.size(), 9) << c.Name;
        EXPECT_EQ(args[2], QStringLiteral("Plan"));
        EXPECT_EQ(args[3], QString()) << "no job number";
        EXPECT_EQ(args[4], QStringLiteral("House")) << "the job's name as description";
        EXPECT_TRUE(args[1].endsWith(QStringLiteral(".VorneJob"))) << qPrintable(args[1]);
        // With nothing ticked the archive must still open and hold a readable tree, just without
        // children. A broken archive would give a marker text in place of the empty list.
        EXPECT_EQ(archiveTopNames(args[1]), c.Kept) << c.Name;
    }
}

TEST_F(SendFileFormTest, ScreenshotNamesAreValidAndNumberedWhenTaken)
{
    const QString folder = Dir.filePath(QStringLiteral("shots"));
    QDir().mkpath(folder);
    // Both halves of the name come from the text passed in, not from the open job: "A/B:C" further
    // down gives "A B C" twice although House is open.
    const QString first = TSendFileForm::ScreenshotFileName(folder, QStringLiteral("House"));
    EXPECT_EQ(first, QDir(folder).filePath(QStringLiteral("House-House.jpg")));
    Dir.writeFile(QStringLiteral("shots/House-House.jpg"), "x");
    // The plain name is now taken on disk, so a number is added, and it starts at 2, before the
    // extension.
    EXPECT_EQ(TSendFileForm::ScreenshotFileName(folder, QStringLiteral("House")),
              QDir(folder).filePath(QStringLiteral("House-House2.jpg")));
    EXPECT_EQ(TSendFileForm::ScreenshotFileName(folder, QStringLiteral("A/B:C")),
              QDir(folder).filePath(QStringLiteral("A B C-A B C.jpg")))
        << "both parts are valid file names";
}

TEST_F(SendFileFormTest, NewEditAndDeleteOfAContactEachUndoInOneStep)
{
    TSendFileForm form;
    form.show();
    toEmailInfo(form);
    TSendContactsPanel* panel = form.Contacts;
    TqvTreeObject* folder = TSendFileForm::ContactsFolder();
    ASSERT_NE(folder, nullptr);
    // Counts in the model on every call, so it shows what undo did there independently of the rows
    // in the panel.
    const auto contacts = [folder] { return folder->Items()->Count(); };
    const auto answer = [](const QString& AName, const QString& AAddress) {
        // The dialog is modal and blocks the click that opens it, so its handler has to be
        // registered before that click. The texts are captured by value because the handler runs
        // only after this lambda has returned.
        whenModal([AName, AAddress](QWidget* AWindow) {
            auto* edit = qobject_cast<TContactEditForm*>(AWindow);
            ASSERT_NE(edit, nullptr);
            edit->edtName->setText(AName);
            edit->edtEmailAddress->setText(AAddress);
            QTest::mouseClick(edit->btnOK, Qt::LeftButton);
        });
    };

    answer(QStringLiteral("Bob"), QStringLiteral("bob@x"));
    QTest::mouseClick(panel->btnNew, Qt::LeftButton);
    ASSERT_EQ(contacts(), 1);
    TqvTreeObject* bob = folder->Items()->GetItem(0);
    EXPECT_EQ(bob->ItemType(), QStringLiteral("Contact"));
    EXPECT_EQ(bob->Properties()->GetValueStringFlat(QStringLiteral("EMAILADDRESS"), QString()), QStringLiteral("bob@x"));
    EXPECT_EQ(panel->FocusedContact(), bob);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Contact"));
    // A single undo has to take away the contact together with its name and address; a second
    // group would leave the count at 1 here.
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(contacts(), 0);
    EXPECT_EQ(panel->tvContacts->topLevelItemCount(), 0) << "the list follows the model";

    answer(QStringLiteral("Bob"), QStringLiteral("bob@x"));
    QTest::mouseClick(panel->btnNew, Qt::LeftButton);
    ASSERT_EQ(contacts(), 1);
    // Fetched again, because the undo took the earlier contact out of the folder and this is a new
    // object.
    bob = folder->Items()->GetItem(0);
    // "<< Add" takes the address.
    QTest::mouseClick(panel->btnAddContact, Qt::LeftButton);
    EXPECT_EQ(form.RecipientsText(), QStringLiteral("bob@x;"));

    answer(QStringLiteral("Robert"), QStringLiteral("rob@x"));
    QTest::mouseClick(panel->btnEdit, Qt::LeftButton);
    EXPECT_EQ(panel->RowOf(bob)->text(0), QStringLiteral("Robert"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Edit Contact"));
    // The edit changed both name and address, so both must be back after this one undo.
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(bob->Properties()->GetValueStringFlat(QStringLiteral("NAME"), QString()), QStringLiteral("Bob"));
    EXPECT_EQ(bob->Properties()->GetValueStringFlat(QStringLiteral("EMAILADDRESS"), QString()), QStringLiteral("bob@x"));
    ASSERT_NE(panel->RowOf(bob), nullptr);
    EXPECT_EQ(panel->RowOf(bob)->text(0), QStringLiteral("Bob")) << "a changed contact is redrawn";

    // Delete acts on the focused contact, so the focus is set explicitly after the undo has
    // redrawn the row.
    panel->FocusContact(bob);
    QTest::mouseClick(panel->btnDelete, Qt::LeftButton);
    EXPECT_EQ(contacts(), 0);
    EXPECT_EQ(panel->tvContacts->topLevelItemCount(), 0);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Delete Contact"));
    ChangeGroupList()->UndoButtonClick();
    ASSERT_EQ(contacts(), 1);
    EXPECT_EQ(panel->tvContacts->topLevelItemCount(), 1);
    EXPECT_EQ(panel->tvContacts->topLevelItem(0)->text(1), QStringLiteral("bob@x"));
}

TEST_F(SendFileFormTest, EveryPageShowsItsTitleAndSubtitle)
{
    TSendFileForm form;
    form.show();
    form.resize(680, 560);
    // The short wait lets the page paint before it is grabbed. The pictures go to the system's
    // temp folder under fixed names, outside the test's own folder, so they remain for viewing and
    // the next run replaces them. Only an empty grab fails the test.
    const auto shoot = [&form](const char* AName) {
        QTest::qWait(20);
        const QImage shot = form.grab().toImage();
        EXPECT_FALSE(shot.isNull());
        shot.save(QDir(QDir::tempPath()).filePath(QStringLiteral("send-wizard-%1.png").arg(QLatin1String(AName))));
    };
    shoot("welcome");
    form.next();
    EXPECT_EQ(form.currentPage()->title(), QStringLiteral("Email Plans"));
    shoot("plans");
    // Back to the welcome page, where the kind can be changed; the walk then continues along the
    // files path to the last page.
    form.back();
    form.SetSendKind(TSendFileForm::skFiles);
    form.next();
    EXPECT_EQ(form.currentPage()->subTitle(), QStringLiteral("Click 'Add Files' to browse for files you would like to send."));
    form.AddFiles({Dir.writeFile(QStringLiteral("in/a.pdf"), "a"), Dir.writeFile(QStringLiteral("in/b.pdf"), "b")});
    shoot("files");
    form.next();
    form.edtYourName->setText(QStringLiteral("Ann"));
    form.edtYourEmail->setText(QStringLiteral("ann@example.com"));
    form.AddRecipient(QStringLiteral("a@b"));
    form.AddRecipient(QStringLiteral("c@d"));
    EXPECT_EQ(form.currentPage()->title(), QStringLiteral("Sender / Recipient Information"));
    shoot("sender");
    form.next();
    form.memMessage->setPlainText(QStringLiteral("The revised plans."));
    shoot("message");
    form.next();
    EXPECT_EQ(form.currentPage()->title(), QStringLiteral("Ready to Send Files"));
    shoot("ready");
}

// The contacts list shows both its headers whole at the wizard's own size,
// with no sideways scrolling, before and after a contact is added.
TEST_F(SendFileFormTest, TheContactsListShowsBothColumnsAtTheDefaultSize)
{
    TSendFileForm form;
    form.show();
    // Column widths mean something only once the window is really on screen with its layout done.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    toEmailInfo(form);
    QTreeWidget* list = form.Contacts->tvContacts;
    const auto check = [list](const char* AWhen) {
        SCOPED_TRACE(AWhen);
        // Handles pending layout and resize events first, so the widths measured are the settled
        // ones.
        QApplication::processEvents();
        QHeaderView* h = list->header();
        for (int c = 0; c < list->columnCount(); ++c)
            EXPECT_GE(h->sectionSize(c), HeaderColumnWidth(list, c)) << list->headerItem()->text(c).toStdString();
        // The header's length is the sum of all its columns. As long as it fits the viewport there
        // is nothing to scroll sideways, so wide enough columns cannot be had by overflowing the
        // list.
        EXPECT_LE(h->length(), list->viewport()->width());
    };
    check("empty");
    whenModal([](QWidget* AWindow) {
        auto* edit = qobject_cast<TContactEditForm*>(AWindow);
        ASSERT_NE(edit, nullptr);
        edit->edtName->setText(QStringLiteral("Ann Example"));
        edit->edtEmailAddress->setText(QStringLiteral("ann@example.com"));
        QTest::mouseClick(edit->btnOK, Qt::LeftButton);
    });
    QTest::mouseClick(form.Contacts->btnNew, Qt::LeftButton);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    check("one contact");
    // Fitting the header text is not enough here: the name is wider than a short caption may be,
    // so the first column must also have room for the contact just added.
    EXPECT_GE(list->header()->sectionSize(0), list->fontMetrics().horizontalAdvance(QStringLiteral("Ann Example")));
}

// The contact dialog opens with its name selected, so what is typed first
// replaces the default name rather than joining it.
TEST_F(SendFileFormTest, TypingInTheNewContactDialogReplacesTheDefaultName)
{
    TSendFileForm form;
    form.show();
    toEmailInfo(form);
    whenModal([](QWidget* AWindow) {
        auto* edit = qobject_cast<TContactEditForm*>(AWindow);
        if (!edit) {
            // An ASSERT would leave the handler with the window still open, and the click that
            // opened it would never return. So the failure is recorded and the window closed by
            // hand.
            ADD_FAILURE() << "the modal window is no contact dialog";
            AWindow->close();
            return;
        }
        // The focus arrives with the window's activation, which a loaded
        // machine may deliver after the dialog shows; the dialog is closed
        // whatever the check finds, so a failure cannot leave it running.
        const bool nameFocused = QTest::qWaitFor([&] { return QApplication::focusWidget() == edit->edtName; }, 5000);
        EXPECT_TRUE(nameFocused);
        // Without the focus the typing is skipped, but OK is still pressed, so the test ends with
        // failed checks and does not hang.
        if (nameFocused)
            QTest::keyClicks(edit->edtName, QStringLiteral("Bob Builder"));
        QTest::mouseClick(edit->btnOK, Qt::LeftButton);
    });
    QTest::mouseClick(form.Contacts->btnNew, Qt::LeftButton);
    TqvTreeObject* folder = TSendFileForm::ContactsFolder();
    ASSERT_NE(folder, nullptr);
    ASSERT_EQ(folder->Items()->Count(), 1);
    // The exact comparison shows that the typed text replaced the default; had it been joined on,
    // the default name would still be part of the value.
    EXPECT_EQ(folder->Items()->GetItem(0)->Properties()->GetValueStringFlat(QStringLiteral("NAME"), QString()).toStdString(),
              "Bob Builder");
}
