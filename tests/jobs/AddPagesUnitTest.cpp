// The add pages wizard over a real job in a folder storage: the blank page's
// defaults by measurement type, its picture, resolution and scale; the
// clipboard choice; the files run with a damaged file and a cancel; the
// folder check cascade with its wait window; the question when nothing is
// checked. Every addition is one undo step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "../pages/DjVuFixtures.h"
#include "../shell/ShellTestScope.h"
#include "PdfFixtures.h"
#include "ScriptedDialogService.h"
#include "StoredPages.h"
#include "TempDataDir.h"
#include "jobs/AddPagesUnit.h"
#include "jobs/qvPlanFilePages.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvServices.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "shell/forms/WaitForm.h"
#include "storage/qvRoot.h"

namespace {

// Records the pages shown in the active plan view.
class ShownPages : public IqvPointerTools
{
public:
    // Tests compare the whole list, so a page shown twice, or a second page shown along with it,
    // fails as surely as no page at all.
    void ShowPageInActivePlanView(TqvObject* APage) override { Shown << APage; }
    QList<TqvObject*> Shown;
};

// The common ground of the wizard tests: a job, House, below a folder, Jobs. SetUp makes and saves
// both but leaves the job closed, because the wizard's defaults follow the measurement type;
// OpenJob sets that type and then opens the job, and has to run before a wizard is made.
class AddPagesWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetChangeGroups();
        SetPointerTools(&Tools);
        // Made outside undo, so that a CancelChanges at the end of a test takes back the wizard's
        // work and leaves the job itself standing.
        WithoutUndo([this] {
            Jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
            House = TqvTreeObject::New<TqvItem>(Jobs, false, QString(), QStringLiteral("House"));
        });
        Root()->SaveTree();
        // The second reset comes after the save, so that the group list a test reads with Last()
        // starts with what the test itself does.
        ResetChangeGroups();
    }
    void TearDown() override
    {
        // A test that stopped before it opened the job has no linked object, and then there is
        // nothing to close.
        if (Job()->LinkedObject())
            Job()->Close();
        // Tools is a member of this fixture and is destroyed with it, so the pointer handed out in
        // SetUp is withdrawn while the object still exists.
        SetPointerTools(nullptr);
        ResetChangeGroups();
        // The clipboard belongs to the whole application: a picture left on it would enable the
        // clipboard choice in the next test's wizard.
        QGuiApplication::clipboard()->clear();
    }
    void OpenJob(const QString& AMeasurementType)
    {
        // The type is set before the job is opened and outside undo, so it is neither missing when
        // the wizard picks its defaults nor part of the step a test undoes.
        WithoutUndo([&] { House->SetMeasurementType(AMeasurementType); });
        Job()->Open(House);
        ResetChangeGroups();
    }
    TqvTreeObject* Pages() const { return House->Items()->ByName(QStringLiteral("Pages")); }
    // Counts the direct children of Pages only: a folder such as "Level 2" counts as one, whatever
    // it holds. Without a Pages object the count is 0, so the tests can ask before the first page
    // is made and after an undo.
    int PageCount() const { return Pages() ? Pages()->Items()->Count() : 0; }
    TqvPage* OnlyPage() const
    {
        // Null for no page and also for two or more, so a test that asserts a result has checked
        // the count as well.
        return PageCount() == 1 ? AsPage(Pages()->Items()->GetItem(0)) : nullptr;
    }

    ShownPages Tools;
    ScriptedDialogService Dialogs;
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* House = nullptr;
    // Declared last, so it is constructed after Tools and Dialogs and destroyed before them; both
    // outlive the shell that may still use them.
    ShellTestScope Shell;
};

TEST_F(AddPagesWizardTest, AnEnglishBlankPageIsFiftyDpiAtAQuarterInchToTheFoot)
{
    OpenJob(QStringLiteral("English"));
    TAddPagesForm form;
    EXPECT_EQ(form.edtWidth->text(), QStringLiteral("36"));
    EXPECT_EQ(form.edtHeight->text(), QStringLiteral("24"));
    EXPECT_EQ(form.edtDPI->text(), QStringLiteral("50"));
    EXPECT_EQ(form.cboScale->count(), 34);
    EXPECT_EQ(form.cboScale->currentIndex(), 5);
    EXPECT_EQ(form.cboScale->currentText(), QStringLiteral("1/4\" = 1' 0\""));
    // An English job steps the resolution by a whole dot, 50 to 51; a metric one steps it by a
    // hundredth. Stepping back returns the box to 50, which the pixel numbers below count on.
    form.StepDPI(1);
    EXPECT_EQ(form.edtDPI->text(), QStringLiteral("51"));
    form.StepDPI(-1);

    ASSERT_TRUE(form.wpBlankPageFinishButtonClick());
    TqvPage* page = OnlyPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetName(), QStringLiteral("New Page"));
    // Paper size times resolution: 36 inches at 50 dots an inch are 1800 pixels, and 24 inches are
    // 1200.
    EXPECT_EQ(page->ImageWidth(), 1800);
    EXPECT_EQ(page->ImageHeight(), 1200);
    EXPECT_DOUBLE_EQ(page->DPI().X, 50);
    // A quarter inch to the foot at 50 dots an inch: 12.5 dots a foot.
    EXPECT_NEAR(page->GetScaleX(), 12.5, 1e-9);
    EXPECT_EQ(Tools.Shown, QList<TqvObject*>{page});
    EXPECT_EQ(ChangeGroupList()->Last()->Name, QStringLiteral("Add Page"));
    // A single cancel has to empty the job. If the page, its picture and its scale were posted as
    // separate steps, a page would be left here.
    CancelChanges();
    EXPECT_EQ(PageCount(), 0) << "one undo takes back page, picture and scale";
}

TEST_F(AddPagesWizardTest, AMetricBlankPageKeepsItsExactResolution)
{
    OpenJob(QStringLiteral("Metric"));
    TAddPagesForm form;
    EXPECT_EQ(form.edtWidth->text(), QStringLiteral("841"));
    EXPECT_EQ(form.edtHeight->text(), QStringLiteral("594"));
    // The metric counterpart of the English default: 50 dots an inch divided by 25.4 is 1.9685
    // dots a millimetre, shown with two decimals as 1.97.
    EXPECT_EQ(form.edtDPI->text(), QStringLiteral("1.97"));
    EXPECT_EQ(form.cboScale->currentText(), QStringLiteral("1 : 50"));
    // Here a step is 0.01. The step back matters as before: at 1.98 the sizes below would come out
    // larger.
    form.StepDPI(1);
    EXPECT_EQ(form.edtDPI->text(), QStringLiteral("1.98"));
    form.StepDPI(-1);

    ASSERT_TRUE(form.wpBlankPageFinishButtonClick());
    TqvPage* page = OnlyPage();
    ASSERT_NE(page, nullptr);
    // The fraction of a pixel is dropped, not rounded: 841 x 1.97 is 1656.77 and gives 1656, where
    // rounding would give 1657. The height, 594 x 1.97, is 1170.18 and gives 1170.
    EXPECT_EQ(page->ImageWidth(), 1656);
    EXPECT_EQ(page->ImageHeight(), 1170);
    // 1.97 dots a millimetre, not 2.
    std::shared_ptr<TqvGraphic> picture = page->GetImage();
    ASSERT_TRUE(picture);
    // The picture stores dots an inch, so the value is converted back. The tolerance is tight on
    // purpose: 1.97 is 50.038 dots an inch, and a picture that stored a whole 50 would read 1.9685
    // and fail. The scale below follows from the same number: a metre at 1 : 50 is 20 mm of paper,
    // and 20 x 1.97 is 39.4.
    EXPECT_NEAR(picture->DpiX() / 25.4, 1.97, 1e-5);
    // 1 : 50 at 1.97 dots a millimetre: 39.4 dots a metre of the real thing.
    EXPECT_NEAR(page->GetScaleX(), 39.4, 1e-3);
}

TEST_F(AddPagesWizardTest, AnEmptyResolutionBoxGivesOneDotPerUnit)
{
    OpenJob(QStringLiteral("English"));
    TAddPagesForm form;
    // An empty box is not the same as a typed 0: empty falls back to one dot an inch, so the 36 by
    // 24 inch sheet becomes 36 by 24 pixels, while the next test shows that "0" is refused.
    form.edtDPI->clear();
    ASSERT_TRUE(form.wpBlankPageFinishButtonClick());
    ASSERT_NE(OnlyPage(), nullptr);
    EXPECT_EQ(OnlyPage()->ImageWidth(), 36);
    EXPECT_EQ(OnlyPage()->ImageHeight(), 24);
}

TEST_F(AddPagesWizardTest, ABlankPageOfNoSizeOrTooManyPixelsIsRefusedWithAMessage)
{
    OpenJob(QStringLiteral("English"));
    // Each row breaks one rule and names a piece of the message expected for it, so a refusal for
    // the wrong reason fails too. The last row has a valid size and resolution by themselves;
    // their product, 340,000 by 220,000 pixels, is what goes over the limit.
    struct Case
    {
        const char* Width;
        const char* Height;
        const char* DPI;
        const char* Says;
    } cases[] = {{"-36", "24", "50", "width and the height"},
                 {"36", "0", "50", "width and the height"},
                 {"36", "24", "-50", "resolution"},
                 {"36", "24", "0", "resolution"},
                 // Pixels typed as inches.
                 {"3400", "2200", "100", "larger than"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2 at %3").arg(QLatin1String(k.Width), QLatin1String(k.Height), QLatin1String(k.DPI)).toStdString());
        // A new wizard for each row, so that no text or state from the row before has a part in
        // the refusal.
        TAddPagesForm form;
        form.edtWidth->setText(QLatin1String(k.Width));
        form.edtHeight->setText(QLatin1String(k.Height));
        form.edtDPI->setText(QLatin1String(k.DPI));
        // Cleared so that the count of one below belongs to this row alone.
        Dialogs.Calls.clear();
        EXPECT_FALSE(form.wpBlankPageFinishButtonClick());
        ASSERT_EQ(Dialogs.Calls.size(), 1);
        EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QLatin1String(k.Says))) << Dialogs.Calls[0].Msg.toStdString();
        EXPECT_EQ(PageCount(), 0);
    }
}

TEST_F(AddPagesWizardTest, APictureOnTheClipboardBecomesANewPage)
{
    OpenJob(QStringLiteral("English"));
    // Emptied before the wizard is made, because the first check is about the state the choice has
    // at the start.
    QGuiApplication::clipboard()->clear();
    TAddPagesForm form;
    EXPECT_FALSE(form.rbFromClipboard->isEnabled());
    QImage picture(120, 80, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    // The clipboard's change may be reported through the event loop, so the events are run before
    // the choice is looked at.
    QApplication::processEvents();
    EXPECT_TRUE(form.rbFromClipboard->isEnabled()) << "follows the clipboard";
    form.rbFromClipboard->setChecked(true);
    // QWizard takes -1 as "no page follows" and then offers Finish in place of Next.
    EXPECT_EQ(form.page(TAddPagesForm::wpStart)->nextId(), -1) << "Finish, not Next";

    ASSERT_TRUE(form.wpStartFinishButtonClick());
    TqvPage* page = OnlyPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetName(), QStringLiteral("New Page"));
    EXPECT_EQ(page->ImageWidth(), 120);
    EXPECT_EQ(Tools.Shown, QList<TqvObject*>{page});
    CancelChanges();
    EXPECT_EQ(PageCount(), 0);

    QGuiApplication::clipboard()->clear();
    QApplication::processEvents();
    EXPECT_FALSE(form.rbFromClipboard->isEnabled());
    // The clipboard was chosen while it held a picture and has been emptied since, so Finish has
    // nothing to take and reports false instead of adding an empty page.
    EXPECT_FALSE(form.wpStartFinishButtonClick()) << "nothing happens";
}

// Every page the run makes is on the disk whole: the next start reads each
// with its picture and its size.
TEST_F(AddPagesWizardTest, TheFilesRunStoresEveryPageWithItsPictureAndSize)
{
    OpenJob(QStringLiteral("English"));
    TempDataDir files;
    // Three sizes that differ in both directions, so a page stored with another page's picture or
    // size is noticed.
    const QMap<QString, QSize> sheets = {{"A", {40, 30}}, {"B", {50, 20}}, {"C", {60, 10}}};
    for (auto s = sheets.begin(); s != sheets.end(); ++s)
        ASSERT_FALSE(WriteTiffOfSize(files.filePath(s.key() + QStringLiteral(".tif")), s.value()).isEmpty());
    TAddPagesForm form;
    form.SelectFiles->SetFolder(files.path());
    // CascadeCheck is the tree's own way of checking a row, so the files are chosen through the
    // same code that a click on a folder uses.
    for (QTreeWidgetItem* n : form.SelectFiles->RzCheckTree1->AllNodes())
        form.SelectFiles->RzCheckTree1->CascadeCheck(n, true);
    // Stops here if the tree did not take the three files; a wrong page count later would then
    // point at the conversion instead of the selection.
    ASSERT_EQ(form.SelectFiles->RzCheckTree1->CheckedFiles().size(), 3);
    form.wpReadyFinishButtonClick();
    ASSERT_EQ(PageCount(), 3);

    // Compared from the data folder by path and not through the objects in memory, which would
    // look right even if a picture had not been written.
    ExpectStoredPages(Shell.Data.path(), QStringLiteral("\\Jobs\\House"), sheets);
}

// A folder with a PDF, a picture and a damaged file, each checked.
class AddPagesFilesTest : public AddPagesWizardTest
{
protected:
    void SetUp() override
    {
        // The base SetUp has to come first: it makes House, which OpenJob opens.
        AddPagesWizardTest::SetUp();
        OpenJob(QStringLiteral("English"));
        QDir(Files.path()).mkpath(QStringLiteral("Level 2"));
        QList<PdfFixturePage> sheets(3);
        for (PdfFixturePage& s : sheets)
            s.Size = QSizeF(300, 200);
        // The PDF lies one folder down, so the run has to make a "Level 2" folder below Pages,
        // while the picture beside that folder goes directly into Pages.
        ASSERT_TRUE(MakePdfFixture(Files.filePath(QStringLiteral("Level 2/Plan.pdf")), sheets));
        QImage site(60, 40, QImage::Format_RGB32);
        site.fill(Qt::white);
        ASSERT_TRUE(site.save(Files.filePath(QStringLiteral("Site.png"))));
        // The extension gets the file into the tree and lets it be checked; that it is no picture
        // comes out when the run reads it.
        Files.writeFile(QStringLiteral("Damaged.jpg"), "not a jpeg");
    }
    void CheckAll(TAddPagesForm& AForm)
    {
        // The folder is set first, as the rows to be checked come from it. Cascading also reaches
        // into "Level 2", so that Plan.pdf counts among the checked files.
        AForm.SelectFiles->SetFolder(Files.path());
        for (QTreeWidgetItem* n : AForm.SelectFiles->RzCheckTree1->AllNodes())
            AForm.SelectFiles->RzCheckTree1->CascadeCheck(n, true);
    }
    // The wizard shown on its file page with its folder box emptied; the
    // widget that has the focus there (the box's combo), where a user's keys
    // go.
    static QWidget* FocusOnEmptyFolderBox(TAddPagesForm& AForm)
    {
        AForm.rbImageFiles->setChecked(true);
        AForm.show();
        // Keyboard focus goes to a widget of the active window, so the wizard has to be active
        // before the box can take it.
        QApplication::setActiveWindow(&AForm);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&AForm));
        AForm.next();
        EXPECT_EQ(AForm.currentId(), int(TAddPagesForm::wpSelectFiles));
        QLineEdit* box = AForm.SelectFiles->BrowseFolder->lineEdit();
        if (!box)
            return nullptr;
        box->setFocus();
        box->clear();
        // The application is asked instead of returning the line edit, because an editable combo
        // box stands in as the focus proxy of its edit. Keys sent straight to the edit would pass
        // by the combo's own key handling.
        return QApplication::focusWidget();
    }
    TempDataDir Files;
};

TEST_F(AddPagesFilesTest, TheCheckedFilesBecomePagesBelowTheirFoldersAndTheDamagedOneIsNamed)
{
    TAddPagesForm form;
    CheckAll(form);
    ASSERT_EQ(form.SelectFiles->RzCheckTree1->CheckedFiles().size(), 3);
    form.Convert->cbConvertPDF->setChecked(true);
    // With the default naming off, the name formula applies. Its starting value,
    // "[Title][-][Pg#]", turns the second sheet of Plan.pdf into "Plan - 2".
    form.Convert->cbPageNameDefault->setChecked(false);
    form.wpReadyFinishButtonClick();

    ASSERT_NE(Pages(), nullptr);
    EXPECT_NE(Pages()->Items()->ByName(QStringLiteral("Site")), nullptr);
    TqvTreeObject* level = Pages()->Items()->ByName(QStringLiteral("Level 2"));
    ASSERT_NE(level, nullptr) << "the file's folder below Pages";
    EXPECT_EQ(level->Items()->Count(), 3);
    EXPECT_NE(level->Items()->ByName(QStringLiteral("Plan - 2")), nullptr);
    // One message for the whole run. The damaged file neither stops the other two nor adds a page,
    // and it is also counted in SkippedFiles.
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QLatin1String("Damaged.jpg"))) << Dialogs.Calls[0].Msg.toStdString();
    EXPECT_EQ(form.SkippedFiles.size(), 1);
    EXPECT_EQ(ChangeGroupList()->Last()->Name, QStringLiteral("Add Pages"));
    CancelChanges();
    EXPECT_EQ(PageCount(), 0) << "one undo takes back the whole run";
}

TEST_F(AddPagesFilesTest, CancelKeepsThePagesMadeAsOneUndoStep)
{
    TAddPagesForm form;
    CheckAll(form);
    form.Convert->cbConvertPDF->setChecked(true);
    form.Convert->cbPageNameDefault->setChecked(false);
    // Cancel pressed while the PDF's second page is converted.
    QObject::connect(form.ProgressBar2, &QProgressBar::valueChanged, &form, [&](int AValue) {
        // The bar reports a page when work on it starts, so at value 2 one page is finished. The
        // page in hand is given up, which leaves "Plan - 1" alone in the folder.
        if (AValue == 2)
            form.reject();
    });
    form.wpReadyFinishButtonClick();
    EXPECT_TRUE(form.Cancel);
    EXPECT_NE(form.result(), QDialog::Accepted);
    // Looked up with care for a missing Pages, so a run that kept nothing fails the assertion
    // below instead of crashing the test.
    TqvTreeObject* level = Pages() ? Pages()->Items()->ByName(QStringLiteral("Level 2")) : nullptr;
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->Items()->Count(), 1);
    ASSERT_NE(level->Items()->ByName(QStringLiteral("Plan - 1")), nullptr);
    ASSERT_TRUE(ChangeGroupList()->Last()->Posted) << "on disk";
    CancelChanges();
    EXPECT_EQ(PageCount(), 0);
}

// A folder holding a five-page DjVu set.
class AddPagesDjVuTest : public AddPagesWizardTest
{
protected:
    void SetUp() override
    {
        AddPagesWizardTest::SetUp();
        OpenJob(QStringLiteral("English"));
        // The set is built in a folder of its own that goes away with SetUp. Only the finished
        // file is copied, so the wizard's tree lists nothing else.
        TempDataDir work;
        const QString set = MakeDjVuSet(work, QStringLiteral("Set.djvu"),
                                        std::vector<TDjVuSheet>(5, TDjVuSheet{QSize(300, 200), QRect(20, 20, 50, 40)}),
                                        100);
        ASSERT_TRUE(QFile::copy(set, Files.filePath(QStringLiteral("Set.djvu"))));
    }
    TempDataDir Files;
};

// The wizard's default conversion splits the set into pages, decoding each:
// the page bar moves with every page, and Cancel stops between pages,
// keeping those made as one undo step.
TEST_F(AddPagesDjVuTest, SplittingASetMovesThePageBarAndCancelStopsBetweenPages)
{
    const struct
    {
        const char* What;
        // As with the PDF, the report comes before the page is made: a Cancel at the third report
        // leaves pages one and two.
        int CancelAt; // the page whose report Cancel follows; 0 for none
        int Pages;
    } cases[] = {{"to the end", 0, 5}, {"cancelled at the third page", 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TAddPagesForm form;
        ASSERT_TRUE(form.Convert->cbMultiPageTiff->isChecked()) << "the default conversion splits";
        form.SelectFiles->SetFolder(Files.path());
        for (QTreeWidgetItem* n : form.SelectFiles->RzCheckTree1->AllNodes())
            form.SelectFiles->RzCheckTree1->CascadeCheck(n, true);
        std::vector<int> bar;
        QObject::connect(form.ProgressBar2, &QProgressBar::valueChanged, &form, [&](int AValue) {
            bar.push_back(AValue);
            if (AValue == c.CancelAt)
                form.reject();
        });
        form.wpReadyFinishButtonClick();
        EXPECT_EQ(form.Cancel, c.CancelAt > 0);
        EXPECT_EQ(PageCount(), c.Pages);
        const std::vector<int> each = c.CancelAt > 0 ? std::vector<int>{1, 2, 3} : std::vector<int>{1, 2, 3, 4, 5};
        ASSERT_GE(bar.size(), each.size());
        // Compares just the leading values, since the bar may move again after the pages are done.
        // What counts is that it went up by one for each page and, when cancelled, got as far as
        // the third.
        EXPECT_EQ(std::vector<int>(bar.begin(), bar.begin() + qsizetype(each.size())), each);
        // Also clears the ground for the next case, whose page count starts from an empty job.
        CancelChanges();
        EXPECT_EQ(PageCount(), 0);
    }
}

// Cancel pressed by the user (through the event loop, as a click comes)
// while the sheets of a 50-sheet PDF are converted with the wizard's
// choices ends the run at once: the wizard takes events while a sheet is
// converted, and the sheet in hand is left out.
TEST_F(AddPagesWizardTest, CancelDuringTheSheetsOfALargePdfEndsTheRunAtOnce)
{
    OpenJob(QStringLiteral("English"));
    TempDataDir files;
    QList<PdfFixturePage> sheets(50);
    for (PdfFixturePage& s : sheets) {
        s.Size = QSizeF(360, 240);
        s.GridCells = 60;
    }
    ASSERT_TRUE(MakePdfFixture(files.filePath(QStringLiteral("Set.pdf")), sheets));
    TAddPagesForm form;
    form.SelectFiles->SetFolder(files.path());
    for (QTreeWidgetItem* n : form.SelectFiles->RzCheckTree1->AllNodes())
        form.SelectFiles->RzCheckTree1->CascadeCheck(n, true);
    form.Convert->cbConvertPDF->setChecked(true);
    form.Convert->DPI->setValue(200);
    form.Convert->cbDownsize->setChecked(true);
    form.Convert->cbPageNameDefault->setChecked(false);

    // When the third sheet is under way a click on Cancel is due 20 ms
    // later; the time counts from when it was due, not from when the
    // wizard took it.
    QElapsedTimer clock;
    clock.start();
    // -1 means that Cancel has not been scheduled yet; the check after the run uses it to tell
    // that the third sheet was reached at all.
    qint64 due = -1;
    int madeAtCancel = -1;
    QObject::connect(form.ProgressBar2, &QProgressBar::valueChanged, &form, [&](int AValue) {
        // Reacts to the first report of sheet 3 only, so a repeated value cannot schedule a second
        // Cancel or move the due time.
        if (AValue != 3 || due >= 0)
            return;
        due = clock.elapsed() + 20;
        // The timer fires only if the run lets events through. A run that blocked until its last
        // sheet would make all 50 pages and miss the limits below.
        QTimer::singleShot(20, &form, [&] {
            madeAtCancel = PageCount();
            form.reject();
        });
    });
    form.wpReadyFinishButtonClick();
    const qint64 ended = clock.elapsed();
    ASSERT_GE(due, 0) << "the third sheet was reached";
    EXPECT_TRUE(form.Cancel);
    EXPECT_LT(ended - due, 500) << "the run ended " << ended - due << " ms after Cancel was due";
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_GE(PageCount(), 2);
    // One page more than at the moment of Cancel is allowed, for a sheet that was just being
    // finished; two more would mean that the run had started another.
    EXPECT_LE(PageCount(), madeAtCancel + 1) << "no sheet after the one in hand";
    EXPECT_LT(PageCount(), 50);
    ASSERT_TRUE(ChangeGroupList()->Last()->Posted);
    CancelChanges();
    EXPECT_EQ(PageCount(), 0) << "one undo takes back the pages made";
}

TEST_F(AddPagesFilesTest, LeavingTheFilePageWithNothingCheckedAsksFirst)
{
    TAddPagesForm form;
    form.SelectFiles->SetFolder(Files.path());
    // Answers No with the box "Do not ask again" ticked. No keeps the user on the page this once;
    // the tick lets the second validatePage pass without a question, although the answer had been
    // No.
    Dialogs.answer(mrNo, true);
    EXPECT_FALSE(form.SelectFiles->validatePage());
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg,
              QStringLiteral("No images have been checked. Would you like to continue without adding any images?"));
    EXPECT_EQ(Dialogs.Calls[0].DefaultButton, mbNo);
    EXPECT_EQ(Dialogs.Calls[0].CheckText, QStringLiteral("Do not ask again"));
    EXPECT_TRUE(form.SelectFiles->validatePage()) << "not asked again";
    EXPECT_EQ(Dialogs.Calls.size(), 1);
}

TEST_F(AddPagesFilesTest, TheConversionChoicesAreKeptForTheNextWizard)
{
    {
        TAddPagesForm form;
        EXPECT_TRUE(form.Convert->cbPageNameDefault->isChecked());
        EXPECT_FALSE(form.Convert->lePageNameFormula->isEnabled());
        EXPECT_EQ(form.Convert->lePageNameFormula->text(), QStringLiteral("[Title][-][Pg#]"));
        EXPECT_EQ(form.Convert->DPI->value(), 200);
        EXPECT_EQ(form.Convert->ComboBox1->currentIndex(), 1);
        // click() and the typed keys below act as a user would. Setting the values from code
        // leaves out some of Qt's signals, such as clicked and textEdited.
        form.Convert->cbPageNameDefault->click();
        EXPECT_TRUE(form.Convert->lePageNameFormula->isEnabled());
        form.Convert->lePageNameFormula->clear();
        QTest::keyClicks(form.Convert->lePageNameFormula, QStringLiteral("[Title] sheet [Pg#]"));
        form.Convert->DPI->setValue(300);
        // Leaving the page is what stores the choices. The block then ends, so the first wizard is
        // gone before the second one reads them.
        form.Convert->validatePage();
    }
    TqvProperty* formula = Settings()->Properties()->ByName(QStringLiteral("PageNameFormula"));
    ASSERT_NE(formula, nullptr);
    // The brackets in the text would read as references if it were parsed as a formula of the
    // settings object, so the property has parsing turned off.
    EXPECT_FALSE(formula->ParseFormula()) << "kept as typed";
    EXPECT_EQ(formula->GetFormula(), QStringLiteral("[Title] sheet [Pg#]"));
    TAddPagesForm again;
    EXPECT_FALSE(again.Convert->cbPageNameDefault->isChecked());
    EXPECT_EQ(again.Convert->lePageNameFormula->text(), QStringLiteral("[Title] sheet [Pg#]"));
    EXPECT_EQ(again.Convert->DPI->value(), 300);
    EXPECT_EQ(again.Convert->Options().PageNameFormula, QStringLiteral("[Title] sheet [Pg#]"));
    EXPECT_FALSE(again.Convert->Options().UsePageNameDefault);
}

// Enter in the folder box lists the typed folder and stays on the file page.
TEST_F(AddPagesFilesTest, EnterInTheFolderBoxTakesTheFolderAndStaysOnThePage)
{
    TAddPagesForm form;
    QWidget* focused = FocusOnEmptyFolderBox(form);
    ASSERT_NE(focused, nullptr);
    const QString folder = Files.filePath(QStringLiteral("Level 2"));
    QTest::keyClicks(focused, folder);
    // In a dialog Return would normally press the default button. Had it got that far, with
    // nothing checked, the question about leaving would have been asked, which the empty call list
    // rules out.
    QTest::keyClick(focused, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(form.currentId(), int(TAddPagesForm::wpSelectFiles));
    EXPECT_EQ(form.SelectFiles->RzCheckTree1->BrowsedFolder(), folder);
    EXPECT_TRUE(Dialogs.Calls.isEmpty()) << "no question about leaving the page";
    form.reject();
}

// Typing a folder never waits for it to be listed: a folder of 5,000
// sub-folders (each looked into for its expand mark) is read off the
// window's thread, and every key, also those typed while it is read, is
// handled at once. The list arrives whole.
TEST_F(AddPagesFilesTest, TheFolderBoxAnswersEveryKeyWhileALargeFolderIsListed)
{
    TempDataDir big;
    // Padded to four digits, so that name order and number order agree and "Sheet 0000" has to be
    // the first row.
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(QDir().mkpath(big.filePath(QStringLiteral("Sheet %1").arg(i, 4, 10, QLatin1Char('0')))));
    TAddPagesForm form;
    QWidget* focused = FocusOnEmptyFolderBox(form);
    ASSERT_NE(focused, nullptr);
    QLineEdit* box = form.SelectFiles->BrowseFolder->lineEdit();
    qint64 slowest = 0;
    QString slowestText;
    const auto type = [&](const QString& AKeys) {
        for (const QChar c : AKeys) {
            QElapsedTimer t;
            t.start();
            // keyClick returns when the key has been handled, so the time measured is what the
            // user would wait for that key. The worst one is kept with the text it led to, for the
            // failure message.
            QTest::keyClick(focused, c.toLatin1());
            if (t.elapsed() > slowest) {
                slowest = t.elapsed();
                slowestText = box->text();
            }
        }
    };
    type(big.path());
    // The pause starts the listing; the keys that follow come while it runs.
    QTest::qWait(350);
    type(QStringLiteral("/"));
    QTest::qWait(350);
    type(QStringLiteral("."));
    EXPECT_LT(slowest, 100) << "the key that made " << slowestText.toStdString();
    QTest::keyClick(focused, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), big.path() + QLatin1Char('/'));
    // The listing ends at a time of its own, so the count is polled for up to 30 seconds. The
    // limit on the keys, 100 ms, is not touched by this.
    QTRY_COMPARE_WITH_TIMEOUT(form.SelectFiles->RzCheckTree1->topLevelItemCount(), 5000, 30000);
    EXPECT_EQ(form.SelectFiles->RzCheckTree1->topLevelItem(0)->text(0), QStringLiteral("Sheet 0000"));
    form.reject();
}

// A folder's rows: its folders first, then its plan files, each by name
// whatever the letter case or the order on disk.
TEST(PlanFileListTest, FoldersComeFirstAndEachKindIsInNameOrder)
{
    TempDataDir files;
    for (const char* name : {"b.png", "Z.pdf", "a.tif", "notes.txt"})
        files.writeFile(QString::fromLatin1(name), "x");
    for (const char* name : {"work", "Attach"})
        QDir(files.path()).mkpath(QString::fromLatin1(name));
    QWidget window;
    TqvPlanFileList list(&window);
    list.SetBrowsedFolder(files.path());
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        rows << list.topLevelItem(i)->text(0);
    // The order must ignore case: by character code "Z.pdf" would come before "a.tif". The text
    // file is no plan file and gets no row.
    EXPECT_EQ(rows, (QStringList{"Attach", "work", "a.tif", "b.png", "Z.pdf"})) << qPrintable(rows.join(','));
}

TEST(PlanFileListTest, CheckingALargeFolderShowsTheWaitWindowAfterASecondAndCancelKeepsTheStates)
{
    TempDataDir files;
    QDir(files.path()).mkpath(QStringLiteral("Sheets"));
    for (int i = 0; i < 3000; ++i)
        files.writeFile(QStringLiteral("Sheets/S%1.png").arg(i), "x");
    files.writeFile(QStringLiteral("Sheets/readme.txt"), "x");
    QWidget window;
    TqvPlanFileList list(&window);
    list.SetBrowsedFolder(files.path());
    ASSERT_EQ(list.topLevelItemCount(), 1);
    QTreeWidgetItem* folder = list.topLevelItem(0);
    EXPECT_EQ(folder->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // A millisecond per visit; Cancel at visit 1500.
    qint64 now = 0;
    // Each reading moves the clock on by one, so the second after which the wait window appears is
    // passed by counting, whatever the speed of the machine.
    list.Clock = [&] { return now++; };
    int visits = 0;
    bool shownAtCancel = false;
    list.OnVisit = [&] {
        // Visit 1500 lies well past the first 1000 readings, so the window must be up by then, and
        // its own button is used to cancel.
        if (++visits == 1500) {
            shownAtCancel = list.WaitWindow() != nullptr;
            list.WaitWindow()->btnCancelClick();
        }
    };
    list.CascadeCheck(folder, true);
    EXPECT_TRUE(shownAtCancel);
    EXPECT_TRUE(list.WaitWindowShown());
    EXPECT_EQ(list.WaitWindow(), nullptr) << "freed at the end";
    EXPECT_TRUE(list.isEnabled()) << "enabled again";
    EXPECT_EQ(folder->childCount(), 3000) << "the .txt file is not listed";
    const int checked = int(list.CheckedFiles().size());
    // Of the 1500 visits one is the folder itself and one is the file at which Cancel came, which
    // is left unchecked: 1500 - 2 = 1498.
    EXPECT_EQ(checked, 1498) << "the states set before Cancel stay";
    EXPECT_TRUE(TqvPlanFileList::Checked(folder));
}

TEST_F(AddPagesFilesTest, TheConvertPageShowsEachNoteWhole)
{
    TAddPagesForm form;
    form.show();
    form.next();
    ASSERT_EQ(form.currentId(), TAddPagesForm::wpSelectFiles);
    // Checked once the file page is open; with nothing checked the next step would bring up the
    // question about leaving instead of the convert page.
    CheckAll(form);
    form.next();
    ASSERT_EQ(form.currentId(), TAddPagesForm::wpConvert) << Dialogs.Calls.size();
    // Lets the layout settle, as the heights are read from the widgets on the screen.
    QApplication::processEvents();
    for (QLabel* note : {form.Convert->lblConvertTIF, form.Convert->lblLoadFormat, form.Convert->lblInstructions}) {
        SCOPED_TRACE(note->text().toStdString());
        EXPECT_GE(note->height(), note->heightForWidth(note->width()));
        // ... and no taller than a line more than that: the page does not
        // grow past what the notes need.
        EXPECT_LE(note->height(), note->heightForWidth(note->width()) + note->fontMetrics().lineSpacing());
    }
}

} // namespace
