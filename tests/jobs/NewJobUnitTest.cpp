// The new job wizard over real folder storages: the proposed job number,
// the refused job numbers and locations, the job made at Next and taken back
// at Back, the whole run of Finish with a PDF and a linked workbook, and a
// run cancelled on the progress page.
#include "JobDialogFixture.h"
#include "PdfFixtures.h"
#include "StoredPages.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>

#include <xlsxwriter.h>

#include "base/qvActionLog.h"
#include "base/qvMeasurement.h"
#include "jobs/NewJobUnit.h"
#include "jobs/qvPlanFilePages.h"
#include "model/qvSettings.h"
#include "editing/qvInputPanel.h"
#include "model/qvProperties.h"
#include "storage/qvRoot.h"
#include "pages/qvPage.h"

namespace {

// The wizard's ChooseFolder and OnShow are static hooks that a test replaces with lambdas, often
// ones that capture its locals by reference. This fixture puts them back after each test, so no
// later wizard calls into a stack frame that is gone.
class NewJobWizardTest : public JobDialogFixture
{
protected:
    void TearDown() override
    {
        TNewJobForm::ChooseFolder = SavedChooser;
        TNewJobForm::OnShow = nullptr;
        // A tooltip belongs to the application, not to a form. One left showing could satisfy the
        // next test's balloon check.
        HideBalloonTipText();
        JobDialogFixture::TearDown();
    }
    static void HideBalloonTipText() { QToolTip::hideText(); }
    // A hidden tip counts as empty text, so the checks with contains() also prove that the balloon
    // is on the screen.
    static QString Balloon() { return QToolTip::isVisible() ? QToolTip::text() : QString(); }
    static void SetAutoNumber(bool AOn)
    {
        WithoutUndo([&] { Settings()->SetSetting(QStringLiteral("AutoJobNumber"), Value(AOn), false); });
    }
    // Runs the queued work until the wizard has closed.
    static void WaitClosed(TNewJobForm& AForm)
    {
        QElapsedTimer t;
        t.start();
        // An accepted form has a nonzero result, but QDialog::Rejected is 0, the same as a form
        // still running. A cancelled wizard is therefore noticed only by its no longer being
        // visible. The form has to be shown before this is called, or the loop ends at once. After
        // 20 seconds the wait gives up and the caller's check of the result decides.
        while (AForm.result() == 0 && AForm.isVisible() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // A workbook with one linked comment in A1.
    QString Book(const QString& AName)
    {
        const QString file = Disk.filePath(AName);
        // The encoded name is a temporary that lives until the end of this statement, so its
        // constData() is valid for the call only.
        lxw_workbook* wb = workbook_new(QFile::encodeName(file).constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
        worksheet_write_number(ws, 0, 0, 42, nullptr);
        // Row 0, column 0 is the cell A1 that also holds the number 42. The Name line is what the
        // import test looks for later, as the item "Walls" below the book and the sheet.
        worksheet_write_comment(ws, 0, 0, "QVData=True\nDigitizerType=0\nName=Walls");
        // The library writes the file only on close, so the returned path is of use from here on.
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return file;
    }

    // Read when the fixture is constructed, before a test body can replace the hook, and written
    // back in TearDown.
    std::function<QString(QWidget*, const QString&, const QString&)> SavedChooser = TNewJobForm::ChooseFolder;
};

// The highest number found in the names plus one, but at least 1001. "1005", "Job 17" and "2001-B"
// give 1005, 17 and 2001, so 2002 follows. "R2-D2" gives 22 and "A-12b3" gives 123, both too low
// to move the start. The name of twenty nines exceeds a 64-bit integer and does not count, which
// leaves 5000 and thus 5001.
TEST(NewJobNumbers, TheNextNumberFollowsTheDigitsOfTheNames)
{
    struct Case
    {
        QStringList Names;
        QString Next;
    } cases[] = {
        {{"1005", "Job 17", "2001-B"}, "2002"},
        {{}, "1001"},
        {{"R2-D2"}, "1001"},
        {{"R2-D2", "A-12b3"}, "1001"},
        {{"Job 5000", "99999999999999999999"}, "5001"},
        {{"House"}, "1001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextJobNumber(c.Names), c.Next) << c.Names.join(',').toStdString();
    // Digits are joined across the characters between them: 2 and 2 become 22, not two separate
    // numbers.
    EXPECT_EQ(ExtractDigits(QStringLiteral("R2-D2")), QStringLiteral("22"));
}

// An empty error means the number is accepted. Names made up of dots and blanks alone are refused,
// while "...x" passes because one other character is enough. Blanks around a number are no error
// either; the wizard drops them when it makes the job.
TEST(NewJobNumbers, RefusedNumbers)
{
    const QString valid = QStringLiteral("Please enter a valid job number!");
    const QString chars = QStringLiteral("Job number cannot include the following characters:\n/\\:*?\"<>|");
    struct Case
    {
        QString Number, Error;
    } cases[] = {
        {"", valid},      {"   ", valid},    {".", valid},    {"..", valid},     {" . . ", valid},
        {"a/b", chars},   {"a\\b", chars},   {"a:b", chars},  {"a|b", chars},    {"a\"b", chars},
        {"Job 12", ""},   {"1.5", ""},       {"...x", ""},    {" ab12 ", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JobNumberError(c.Number), c.Error) << c.Number.toStdString();
}

TEST_F(NewJobWizardTest, TheJobPageProposesANumberAndNeverReplacesATypedOne)
{
    for (const char* n : {"1005", "Job 17", "2001-B"})
        AddJob(Jobs, QString::fromLatin1(n));
    // Set before restart(), which fills in the proposal that is checked below.
    SetAutoNumber(true);
    TNewJobForm form(nullptr, QString());
    form.restart();
    // One entry for the fixture's only storage, then the entry for browsing. Other tests rely on
    // this order when they select index 1.
    EXPECT_EQ(form.cmbJobLocations->count(), 2);
    EXPECT_EQ(form.cmbJobLocations->itemText(0), QStringLiteral("Local"));
    EXPECT_EQ(form.cmbJobLocations->itemText(1), QStringLiteral("Browse..."));
    EXPECT_EQ(form.JobNumber->text(), QStringLiteral("2002"));
    EXPECT_EQ(form.cmbMeasurementType->currentText(), QStringLiteral("English"));
    // The label shows the target location including the job number, so it has to follow the
    // proposal.
    EXPECT_TRUE(form.Label12->text().endsWith(QStringLiteral("2002"))) << form.Label12->text().toStdString();

    // A typed number stays when the location is chosen again.
    form.JobNumber->setFocus();
    // Real key presses are sent because QLineEdit::setText() does not count as an edit by the
    // user: it emits textChanged but not textEdited. The flag checked next is what protects the
    // text from a new proposal.
    QTest::keyClicks(form.JobNumber, QStringLiteral("X"));
    EXPECT_TRUE(form.JobNumberManualEdited);
    form.JobNumber->setText(QStringLiteral("Mine"));
    form.cmbJobLocationsChange();
    EXPECT_EQ(form.JobNumber->text(), QStringLiteral("Mine"));

    // A refused key is swallowed and the balloon names the characters.
    QTest::keyClick(form.JobNumber, '/');
    EXPECT_EQ(form.JobNumber->text(), QStringLiteral("Mine"));
    EXPECT_TRUE(Balloon().contains(QStringLiteral("Job number cannot include the following characters:")))
        << Balloon().toStdString();

    // A number given by the caller stays too.
    TNewJobForm given(nullptr, QString());
    given.JobNumber->setText(QStringLiteral("Given"));
    // setText() stands for the caller here, so the flag is raised by hand, and before restart(),
    // where a proposal would otherwise replace the text.
    given.JobNumberManualEdited = true;
    given.restart();
    EXPECT_EQ(given.JobNumber->text(), QStringLiteral("Given"));
}

TEST_F(NewJobWizardTest, NextRefusesBadNumbersDuplicatesAndAMissingFolder)
{
    AddJob(Jobs, QStringLiteral("AB12"));
    const QStringList before = Names(Jobs);
    TNewJobForm form(nullptr, QString());
    form.restart();
    ASSERT_EQ(form.currentId(), TNewJobForm::wpJobInfo);

    // Empty, dots only, and a dot between blanks: each keeps the wizard on its first page with a
    // balloon.
    for (const char* bad : {"", "..", " . "}) {
        form.JobNumber->setText(QString::fromLatin1(bad));
        form.next();
        EXPECT_EQ(form.currentId(), TNewJobForm::wpJobInfo) << bad;
        EXPECT_TRUE(Balloon().contains(QStringLiteral("Please enter a valid job number!"))) << bad;
    }

    // The same number ignoring case and blanks.
    form.JobNumber->setText(QStringLiteral("ab12 "));
    // The label is already right before Next is pressed, so the duplicate is looked up as the text
    // changes. "ab12 " matches "AB12" once case and the trailing blank are ignored.
    EXPECT_EQ(form.lblLocal->text(), QStringLiteral("There is already a job with that job number!"));
    form.next();
    EXPECT_EQ(form.currentId(), TNewJobForm::wpJobInfo);
    // Exactly one call: the bad numbers above showed balloons only, and the duplicate is the first
    // to open a message.
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("There is already a job with that job number!"));
    EXPECT_EQ(Names(Jobs), before);

    // Browse cancelled: no folder, so no location.
    TNewJobForm::ChooseFolder = [](QWidget*, const QString&, const QString&) { return QString(); };
    form.JobNumber->setText(QStringLiteral("New One"));
    form.cmbJobLocations->setCurrentIndex(1);
    // The change handler is called directly after the index is set, since QComboBox sends
    // activated() for a user's choice only, not for setCurrentIndex().
    form.cmbJobLocationsChange();
    EXPECT_TRUE(form.Label12->text().isEmpty());
    form.next();
    EXPECT_EQ(form.currentId(), TNewJobForm::wpJobInfo);
    EXPECT_TRUE(Balloon().contains(QStringLiteral("Please select a location for the new job!"))) << Balloon().toStdString();

    // A folder holding a job of this version, or of the previous one, is refused.
    QDir(Disk.path()).mkpath(QStringLiteral("Old/Pages"));
    // The previous version's job data file is found in any letter case.
    for (const char* file : {"Older/Plan.data", "Oldest/plan.data"}) {
        QDir(Disk.path()).mkpath(QFileInfo(QString::fromLatin1(file)).path());
        QFile plan(Disk.filePath(QString::fromLatin1(file)));
        // Opening for writing creates an empty file. Its presence alone is enough for the folder
        // to be refused; the QFile closes it at the end of each pass.
        ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
    }
    for (const char* folder : {"Old", "Older", "Oldest"}) {
        // "Old" is recognised by its Pages folder, the other two by the data file. The lambda
        // captures the loop's folder by reference and is called within the same pass.
        TNewJobForm::ChooseFolder = [&](QWidget*, const QString&, const QString&) {
            return Disk.filePath(QString::fromLatin1(folder));
        };
        // The browse entry is still selected from above, so each call asks the chooser again and
        // gets the next folder.
        form.cmbJobLocationsChange();
        EXPECT_TRUE(form.Label12->text().isEmpty()) << folder;
        ASSERT_FALSE(Dialogs.Calls.isEmpty());
        EXPECT_TRUE(Dialogs.Calls.last().Msg.contains(QStringLiteral("Please select another..."))) << folder;
    }
    // The last folder tried was "Oldest", so this message is the one for a job of the previous
    // version.
    EXPECT_TRUE(Dialogs.Calls.last().Msg.contains(QStringLiteral("Quarvelle 8.x Job")));
    EXPECT_EQ(Names(Jobs), before);
}

// On a shown wizard the refused field takes the focus and keeps its balloon,
// whether Next is clicked or Enter is pressed in the field.
TEST_F(NewJobWizardTest, ARefusedJobNumberShowsItsBalloonOnNextClickedOrEnter)
{
    TNewJobForm form(nullptr, QString());
    form.show();
    QApplication::setActiveWindow(&form);
    // hasFocus() is true only in the active window, so the test waits for activation before it
    // relies on focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.restart();
    ASSERT_EQ(form.currentId(), TNewJobForm::wpJobInfo);
    const std::function<void()> ways[] = {
        [&] { QTest::mouseClick(form.button(QWizard::NextButton), Qt::LeftButton); },
        [&] { QTest::keyClick(form.JobNumber, Qt::Key_Return); },
    };
    for (const auto& next : ways) {
        // Without this the balloon from the mouse click could still be up and make the Enter key
        // seem to work.
        HideBalloonTipText();
        form.JobNumber->clear();
        form.JobNumber->setFocus();
        next();
        EXPECT_EQ(form.currentId(), TNewJobForm::wpJobInfo);
        EXPECT_TRUE(Balloon().contains(QStringLiteral("Please enter a valid job number!"))) << Balloon().toStdString();
        EXPECT_TRUE(form.JobNumber->hasFocus());
    }
    form.reject();
}

TEST_F(NewJobWizardTest, NextMakesTheJobBackTakesItAndABrowsedFolderGetsNoCheck)
{
    TNewJobForm form(nullptr, QString());
    form.restart();
    // The blanks around the name are there to be trimmed: the job is expected as "Smith House".
    form.JobNumber->setText(QStringLiteral(" Smith House "));
    form.txtDescription->setText(QStringLiteral("Two floors"));
    form.Memo1->setPlainText(QStringLiteral("Line 1\nLine 2"));
    form.cmbMeasurementType->setCurrentText(QStringLiteral("Metric"));
    form.next();
    // Only leaving the job page matters here. Whether the inputs page or the files page follows
    // depends on the inputs the job type has.
    ASSERT_NE(form.currentId(), TNewJobForm::wpJobInfo);
    ASSERT_EQ(Names(Jobs), QStringList{QStringLiteral("Smith House")});
    TqvTreeObject* job = Jobs->Items()->GetItem(0);
    EXPECT_EQ(job->ItemType(), QStringLiteral("Job"));
    EXPECT_EQ(job->Properties()->GetValueString(QStringLiteral("Description"), QString()), QStringLiteral("Two floors"));
    EXPECT_EQ(job->Properties()->GetValueString(QStringLiteral("Notes"), QString()), QStringLiteral("Line 1\nLine 2"));
    EXPECT_EQ(VarToStringDef(job->GetMeasurementType(), QString()), QStringLiteral("Metric"));
    EXPECT_TRUE(job->Items()->ByName(QStringLiteral("Pages")));

    // Back and Next again: one job.
    form.back();
    // Goes back as many pages as there are; the job is taken away on arrival at the job page, not
    // on the first Back.
    while (form.currentId() != TNewJobForm::wpJobInfo)
        form.back();
    EXPECT_TRUE(Names(Jobs).isEmpty());
    form.next();
    EXPECT_EQ(Names(Jobs), QStringList{QStringLiteral("Smith House")});
    form.reject();
    EXPECT_TRUE(Names(Jobs).isEmpty()) << "Cancel takes the job back";

    // A browsed folder that already holds a job of that name takes another.
    const QString folder = Disk.filePath(QStringLiteral("Browsed"));
    QDir().mkpath(folder);
    TNewJobForm browse(nullptr, QString());
    browse.restart();
    TNewJobForm::ChooseFolder = [&](QWidget*, const QString& ACaption, const QString&) {
        EXPECT_EQ(ACaption, QStringLiteral("Select Job Folder..."));
        return folder;
    };
    browse.cmbJobLocations->setCurrentIndex(1);
    browse.cmbJobLocationsChange();
    EXPECT_EQ(browse.Label12->text(), QDir::toNativeSeparators(folder));
    browse.JobNumber->setText(QStringLiteral("Browsed Job"));
    browse.next();
    ASSERT_NE(browse.currentId(), TNewJobForm::wpJobInfo);
    // For a browsed folder the job gets a temporary storage as its parent instead of Jobs. The
    // storage's Folder property points at the chosen folder, so the job's own folder appears
    // directly below it.
    TqvTreeObject* temp = browse.ABrowsedLocation.Get();
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->GetName(), QStringLiteral("$ACTemp"));
    EXPECT_EQ(temp->Properties()->GetValueString(QStringLiteral("Folder"), QString()), folder);
    EXPECT_EQ(browse.FJob->Parent(), temp);
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("Browsed Job"))).isDir());
    browse.reject();
    // Rejecting the wizard takes the job's data file off the disk as well, not just the object out
    // of the tree.
    EXPECT_FALSE(QFileInfo(QDir(folder).filePath(QStringLiteral("Browsed Job/Data.xml"))).exists());
}

TEST_F(NewJobWizardTest, FinishMakesThePagesOpensTheJobAttachesAndImports)
{
    TqvTreeObject* previous = AddJob(Jobs, QStringLiteral("Previous"));
    // A job is open when the wizard starts, so the run has to replace it as the linked object.
    Job()->Open(previous);
    ResetChangeGroups();
    const QString plans = Disk.filePath(QStringLiteral("Plans"));
    QDir().mkpath(plans);
    ASSERT_TRUE(MakePdfFixture(QDir(plans).filePath(QStringLiteral("Site.pdf")), {PdfFixturePage{}}));
    const QString book = Book(QStringLiteral("book.xlsx"));

    QString jobGUID;
    // Execute() returns only when the wizard is done, so the steps are handed in through OnShow.
    // They are queued to run from the event loop after the hook has returned. AForm is captured by
    // value because the hook's parameter is gone by then; the locals taken by reference live on
    // until Execute() returns.
    TNewJobForm::OnShow = [&](TNewJobForm* AForm) {
        QMetaObject::invokeMethod(
            AForm,
            [&, AForm] {
                AForm->JobNumber->setText(QStringLiteral("Garage"));
                AForm->next(); // job page: the job is made
                // Kept to prove later that the job opened at the end is the very one made at this
                // step, not a second one of the same name.
                jobGUID = AForm->FJob.Get() ? AForm->FJob->GetGUID() : QString();
                // Passes the inputs page however many steps it takes, or not at all when the job
                // type has no inputs.
                while (AForm->currentId() == TNewJobForm::wpInputProperties)
                    AForm->next();
                ASSERT_EQ(AForm->currentId(), TNewJobForm::wpImageFiles);
                AForm->SelectFiles->BrowseFolder->setCurrentText(plans);
                AForm->SelectFiles->btnCheckAll->click();
                AForm->next(); // conversion page
                AForm->next(); // Excel page
                ASSERT_EQ(AForm->currentId(), TNewJobForm::wpExcelFiles);
                // One call lists the book in both trees, each with its own check box, so that
                // attaching and importing can be chosen apart.
                AForm->AddAttachment(book);
                ASSERT_EQ(AForm->ctAttach->topLevelItemCount(), 1);
                ASSERT_EQ(AForm->ctImport->topLevelItemCount(), 1);
                // Imported only, not attached.
                AForm->ctAttach->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
                AForm->next(); // ready page
                AForm->next(); // Finish: the run starts
            },
            Qt::QueuedConnection);
    };
    ASSERT_TRUE(TNewJobForm::Execute());

    TqvTreeObject* job = Job()->LinkedObject();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->GetName(), QStringLiteral("Garage"));
    EXPECT_EQ(job->GetGUID(), jobGUID);
    TqvTreeObject* pages = job->Items()->ByName(QStringLiteral("Pages"));
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->Items()->Count(), 1);
    EXPECT_TRUE(AsPage(pages->Items()->GetItem(0)));
    TqvTreeObject* attachments = job->Items()->ByName(QStringLiteral("Attachments"));
    ASSERT_TRUE(attachments);
    EXPECT_EQ(attachments->Items()->Count(), 0) << "the workbook was not to be attached";
    // The folder remembers the book in its File property even though no attachment item was made
    // for it.
    EXPECT_EQ(attachments->Properties()->GetValueString(QStringLiteral("File"), QString()), book);
    TqvTreeObject* takeoff = job->Items()->ByName(QStringLiteral("Takeoff"));
    ASSERT_TRUE(takeoff);
    // The imported item sits below a level for the book and one for the sheet, and takes its name
    // from the Name line of the cell's comment.
    EXPECT_TRUE(takeoff->FindObject(QStringLiteral("book.xlsx\\Sheet1\\Walls"))) << "the workbook's item";
    // The list is compared whole: one event with the new job's GUID, and none for the previous
    // job.
    EXPECT_EQ(Events.Texts(9), QStringList{jobGUID});
    // The lists are kept for the next wizard.
    EXPECT_EQ(Settings()->GetSettingAsString(QStringLiteral("ExcelImportTemplateList"), QString()), book + "=2");
    EXPECT_EQ(Settings()->GetSettingAsString(QStringLiteral("FileAttachmentList"), QString()), book + "=1");
    EXPECT_EQ(Settings()->GetSettingAsString(QStringLiteral("New Job Dialog\\Last Job Location"), QString()),
              QStringLiteral("Local"));
    // Everything is on the disk.
    QString folder;
    // The path comes back through the reference parameter. The cast holds because AddStorage
    // creates Local as a TqvFolderStorage.
    ASSERT_TRUE(static_cast<TqvFolderStorage*>(Local)->GetFolderPathToObject(job, folder, false));
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("Data.xml"))).isFile());
}

// Every page the run makes is on the disk whole: the next start reads each
// with its picture and its size.
TEST_F(NewJobWizardTest, FinishStoresEveryPageWithItsPictureAndSize)
{
    const QString plans = Disk.filePath(QStringLiteral("Plans"));
    // No two sheets share a width or a height, so a page stored with another sheet's picture or
    // size would be noticed.
    const QMap<QString, QSize> sheets = {{"A", {40, 30}}, {"B", {50, 20}}, {"C", {60, 10}}};
    for (auto s = sheets.begin(); s != sheets.end(); ++s)
        ASSERT_FALSE(WriteTiffOfSize(QDir(plans).filePath(s.key() + QStringLiteral(".tif")), s.value()).isEmpty());

    // A folder given to the constructor arrives with its files checked, so nothing has to be
    // selected on the files page.
    TNewJobForm form(nullptr, plans);
    form.restart();
    form.JobNumber->setText(QStringLiteral("Three"));
    form.next();
    while (form.currentId() == TNewJobForm::wpInputProperties)
        form.next();
    ASSERT_EQ(form.currentId(), TNewJobForm::wpImageFiles);
    ASSERT_EQ(form.SelectFiles->RzCheckTree1->CheckedFiles().size(), 3);
    // Three steps from the files page: conversion, Excel, ready.
    form.next();
    form.next();
    form.next();
    ASSERT_EQ(form.currentId(), TNewJobForm::wpReady);
    // WaitClosed watches the form's visibility, so it must be on the screen before the run starts.
    form.show();
    form.next(); // Finish
    WaitClosed(form);
    ASSERT_EQ(form.result(), int(QDialog::Accepted));

    // The pages are read back from the stored data by the job's path, not from the objects the run
    // left in memory.
    ExpectStoredPages(Shell.Data.path(), QStringLiteral("\\Storages\\Local\\Jobs\\Three"), sheets);
}

TEST_F(NewJobWizardTest, CancelOnTheProgressPageLeavesTheJobsAsTheyWere)
{
    TqvTreeObject* previous = AddJob(Jobs, QStringLiteral("Previous"));
    Job()->Open(previous);
    ResetChangeGroups();
    const QString plans = Disk.filePath(QStringLiteral("Plans"));
    QDir().mkpath(plans);
    ASSERT_TRUE(MakePdfFixture(QDir(plans).filePath(QStringLiteral("A.pdf")), {PdfFixturePage{}}));
    ASSERT_TRUE(MakePdfFixture(QDir(plans).filePath(QStringLiteral("B.pdf")), {PdfFixturePage{}}));
    // Both snapshots are taken after the previous job was added and opened, so that only the
    // wizard's own work can make a difference.
    const QStringList namesBefore = Names(Jobs);
    const auto diskBefore = DiskState(Disk.filePath(QStringLiteral("Local")));

    TNewJobForm form(nullptr, plans);
    form.restart();
    form.JobNumber->setText(QStringLiteral("Cancelled"));
    form.next();
    while (form.currentId() == TNewJobForm::wpInputProperties)
        form.next();
    ASSERT_EQ(form.currentId(), TNewJobForm::wpImageFiles);
    EXPECT_EQ(form.SelectFiles->RzCheckTree1->CheckedFiles().size(), 2) << "the caller's folder comes all checked";
    form.next();
    form.next();
    form.next();
    ASSERT_EQ(form.currentId(), TNewJobForm::wpReady);
    form.show();
    form.next(); // the run is queued; Cancel follows it
    // Qt delivers queued calls of equal priority in the order they were posted. A direct reject()
    // would act before the run had begun and test a plain Cancel instead.
    QMetaObject::invokeMethod(&form, [&] { form.reject(); }, Qt::QueuedConnection);
    WaitClosed(form);
    EXPECT_EQ(form.result(), int(QDialog::Rejected));
    EXPECT_FALSE(Job()->LinkedObject()) << "the previous job was closed";
    EXPECT_EQ(Names(Jobs), namesBefore);
    // The snapshot holds a hash of each file, so a file rewritten with other bytes counts as a
    // change just as an added or a missing one does.
    EXPECT_EQ(DiskState(Disk.filePath(QStringLiteral("Local"))), diskBefore);
    EXPECT_TRUE(Events.Texts(9).isEmpty());
}

// The job type's inputs: Next and Back walk the panel's tabs before they
// leave the page; Back from the first tab takes the job back.
TEST_F(NewJobWizardTest, TheInputsPageWalksItsTabsBeforeLeaving)
{
    WithoutUndo([&] {
        TqvTreeObject* types = Root()->Items()->FindOrNew(QStringLiteral("Types"), TqvFolder::StaticClass());
        // The type is named "Job", the item type the wizard gives its jobs; that is how the new
        // job comes by these two inputs.
        TqvTreeObject* type = TqvTreeObject::New<TqvItem>(types, false, QString(), QStringLiteral("Job"));
        int order = 0;
        for (const char* tab : {"One", "Two"}) {
            TqvProperty* p = type->Properties()->New(TqvTextProperty::StaticClass(),
                                                     QStringLiteral("Input ") + QString::fromLatin1(tab), QString());
            p->SetIsInput(true);
            // Counts up before use, so "Input One" gets 1 and "Input Two" gets 2.
            p->FormLayoutData.InputOrder = ++order;
            p->FormLayoutData.Tab = QString::fromLatin1(tab);
        }
    });
    TNewJobForm form(nullptr, QString());
    form.restart();
    form.JobNumber->setText(QStringLiteral("Typed"));
    form.next();
    ASSERT_EQ(form.currentId(), TNewJobForm::wpInputProperties);
    ASSERT_EQ(form.InputPanel->LoadedProperties().size(), 2) << "the type's inputs";
    // The tabs as a form layout places them.
    for (TqvProperty* p : form.InputPanel->LoadedProperties())
        p->FormLayoutData.Tab = p->GetName().mid(6);
    // Loaded again so that the panel builds its tabs from the names just set, then put on the
    // first tab as a known start.
    form.InputPanel->Load(form.FJob.Get());
    form.InputPanel->SetActiveTab(QStringLiteral("One"));
    EXPECT_EQ(form.InputPanel->ActiveTab(), QStringLiteral("One"));
    // The second tab is still ahead, so Next changes the tab and the subtitle while the page id
    // stays the same.
    form.next();
    EXPECT_EQ(form.currentId(), TNewJobForm::wpInputProperties);
    EXPECT_EQ(form.InputPanel->ActiveTab(), QStringLiteral("Two"));
    EXPECT_TRUE(form.wpInputPropertiesPage->subTitle().endsWith(QStringLiteral("Two")));
    form.button(QWizard::BackButton)->click();
    EXPECT_EQ(form.currentId(), TNewJobForm::wpInputProperties);
    EXPECT_EQ(form.InputPanel->ActiveTab(), QStringLiteral("One"));
    // Moving between tabs leaves the job alone; it goes only when Back leaves the page from the
    // first tab.
    EXPECT_EQ(Names(Jobs), QStringList{QStringLiteral("Typed")});
    form.button(QWizard::BackButton)->click();
    EXPECT_EQ(form.currentId(), TNewJobForm::wpJobInfo);
    EXPECT_TRUE(Names(Jobs).isEmpty());
    // Three steps: from the job page to tab One, on to tab Two, and out to the files page. The job
    // taken back above is made anew on the first, and there is still one.
    form.next();
    form.next();
    form.next();
    EXPECT_EQ(form.currentId(), TNewJobForm::wpImageFiles);
    EXPECT_EQ(Names(Jobs), QStringList{QStringLiteral("Typed")});
    form.reject();
}

// The temporary storage reads another folder only after the open job that
// lives in it is closed: the alias never keeps a freed job.
TEST_F(NewJobWizardTest, BrowsingClosesAJobOpenFromTheTemporaryStorage)
{
    const QString first = Disk.filePath(QStringLiteral("First"));
    const QString second = Disk.filePath(QStringLiteral("Second"));
    QDir().mkpath(first);
    QDir().mkpath(second);
    // Opens a job from the temporary storage that browsing uses too, so the wizard finds it in use
    // when it turns to the second folder.
    TqvTreeObject* temp = PointTempStorageAt(first, QStringLiteral("Test"), true);
    ASSERT_TRUE(temp);
    AddJob(temp, QStringLiteral("Open One"));
    Job()->Open(temp->Items()->ByName(QStringLiteral("Open One")));
    ASSERT_TRUE(Job()->LinkedObject());

    TNewJobForm form(nullptr, QString());
    form.restart();
    TNewJobForm::ChooseFolder = [&](QWidget*, const QString&, const QString&) { return second; };
    // The browse entry is the last in the list, so it is counted from the end.
    form.cmbJobLocations->setCurrentIndex(form.cmbJobLocations->count() - 1);
    form.cmbJobLocationsChange();
    form.JobNumber->setText(QStringLiteral("Second Job"));
    form.next();
    ASSERT_NE(form.currentId(), TNewJobForm::wpJobInfo);
    // The storage now shows the second folder and the first job's object is gone from it, so the
    // link has to be empty by this time.
    EXPECT_FALSE(Job()->LinkedObject());
    EXPECT_EQ(Names(form.ABrowsedLocation.Get()), QStringList{QStringLiteral("Second Job")});
    EXPECT_TRUE(QFileInfo(QDir(first).filePath(QStringLiteral("Open One/Data.xml"))).isFile())
        << "the first folder's job stays on the disk";
    form.reject();
}

// Every page as a picture (QV_SCREENSHOT_DIR names where they go, to look at).
TEST_F(NewJobWizardTest, EveryPageCanBeGrabbed)
{
    const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR", Disk.path());
    const QString plans = Disk.filePath(QStringLiteral("Plans"));
    QDir().mkpath(plans);
    ASSERT_TRUE(MakePdfFixture(QDir(plans).filePath(QStringLiteral("Site.pdf")), {PdfFixturePage{}}));
    TNewJobForm form(nullptr, plans);
    // QWizard starts itself when first shown without a current page, so no restart() is needed.
    // The texts are set afterwards and so replace whatever the start filled in.
    form.show();
    form.JobNumber->setText(QStringLiteral("1001"));
    form.txtDescription->setText(QStringLiteral("Warehouse"));
    QStringList saved;
    auto grab = [&](const QString& AName) {
        // Lets pending layout and paint events run first, so that the picture shows the page just
        // entered.
        QCoreApplication::processEvents();
        const QString file = QDir(folder).filePath(QStringLiteral("newjob-") + AName + QStringLiteral(".png"));
        // Only files that were really written are counted, which makes the final check of five
        // fail if any picture could not be saved.
        if (form.grab().save(file))
            saved << file;
    };
    grab(QStringLiteral("1-job"));
    form.next();
    while (form.currentId() == TNewJobForm::wpInputProperties)
        form.next();
    grab(QStringLiteral("2-files"));
    form.next();
    grab(QStringLiteral("3-convert"));
    form.next();
    // Added before the picture is taken, so that the Excel page is seen with a filled list.
    form.AddAttachment(Book(QStringLiteral("book.xlsx")));
    grab(QStringLiteral("4-excel"));
    form.next();
    grab(QStringLiteral("5-ready"));
    form.reject();
    EXPECT_EQ(saved.size(), 5);
}

} // namespace
