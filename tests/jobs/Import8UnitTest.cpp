// The version-8 import wizard over a real folder storage and version-8
// folders written by the tests (the registry in a temporary INI file): the
// whole run of a job with pages, takeoff, a label note, a dimension, an
// overlay and an attachment; numbering, a missing storage, Cancel and a
// second run; names from files shown literally; templates; the log markup.
#include "JobDialogFixture.h"
#include "PdfFixtures.h"
#include "TempDataDir.h"
#include "WhenModal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "base/qvActionLog.h"
#include "jobs/import8/Import8Unit.h"
#include "jobs/import8/qvImport8Log.h"
#include "model/qvFileProperty.h"
#include "model/qvProperties.h"
#include "pages/qvDimension.h"
#include "pages/qvNote.h"
#include "pages/qvOverlay.h"
#include "pages/qvArea.h"
#include "pages/qvPage.h"
#include "pages/qvRasterGraphic.h"
#include "pages/qvSections.h"
#include "platform/qvRegistry.h"

namespace {

QImage Filled(int W, int H, QRgb AColor)
{
    QImage i(W, H, QImage::Format_RGB32);
    i.fill(AColor);
    return i;
}

QString ActionLogText()
{
    // Gives an empty text when the log cannot be opened. A check that some line is absent would
    // pass on that, so it needs a check beside it for a line that must be there.
    QFile log(ActionLogFileName());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// A wizard whose log line can press Cancel, as the button would.
class TestImportForm : public TImport8Form
{
public:
    using TImport8Form::TImport8Form;
    void UpdateLastImportLine(const QString& AString) override
    {
        // The base class goes first, so the line is already in the log when Cancel comes, as it
        // would be for a user who reads it and then presses the button.
        TImport8Form::UpdateLastImportLine(AString);
        if (!CancelAt.isEmpty() && Import8LogText(AString).contains(CancelAt)) {
            // Cleared before reject, so that Cancel is pressed once: neither a later line with the
            // same text nor a second run on the same form is stopped by it.
            CancelAt.clear();
            reject();
        }
    }
    QString CancelAt;
};

// The wizard finds version-8 data through the registry, so the fixture points the registry at an
// INI file in its own folder, V8, and writes the version-8 files there too. A test writes its
// files, calls SetLocations and then makes the form.
class Import8WizardTest : public JobDialogFixture
{
protected:
    void SetUp() override
    {
        JobDialogFixture::SetUp();
        TqvRegistry::SetRegistryFileName(V8.filePath(QStringLiteral("registry.ini")));
    }
    void TearDown() override
    {
        // Taken back before the fixture is destroyed, because V8 removes the folder that holds the
        // INI file.
        TqvRegistry::SetRegistryFileName(QString());
        JobDialogFixture::TearDown();
    }
    // ALocal is the folder whose sub-folders are jobs, ALocalData the one with the templates. Left
    // empty, the second turns the template choice of the wizard off.
    void SetLocations(const QString& ALocal, const QString& ALocalData = QString())
    {
        TqvRegistry r(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(r.OpenKey(QStringLiteral("\\Software\\Quarvelle8"), true));
        r.WriteString(QStringLiteral("LocalPath"), ALocal);
        r.WriteString(QStringLiteral("LocalDataPath"), ALocalData);
        // The form reads the registry through an object of its own, so the values have to be in
        // the file before it is made.
        r.Flush();
    }
    QString Write(const QString& ARelative, const QByteArray& AContent) { return V8.writeFile(ARelative, AContent); }

    // The job folder of the main case: a 3-page PDF with page data for
    // pages 1 and 3, "A.tif" with only "A - Page 1.pagedata", an area with
    // sections on those pages (one labelled), a note, a dimension, an
    // overlay and an attachment.
    QString WriteJob(const QString& AFolder, const QString& ANumber = QStringLiteral("1001"))
    {
        const QString j = QStringLiteral("Local8/") + AFolder + QLatin1Char('/');
        // The measurement type is a version-8 code; the main test expects "DEC3" to come in as
        // "Metric".
        Write(j + "plan.data", QStringLiteral(R"(<plandata JobName="Smith House" JobNumber="%1" MeasurementType="DEC3"><x/></plandata>)")
                                   .arg(ANumber).toUtf8());
        EXPECT_TRUE(MakePdfFixture(V8.filePath(j + "Plans.pdf"), {{{612, 792}, {{10, 10, 50, 50}}, 0},
                                                                  {{612, 792}, {{20, 20, 50, 50}}, 0},
                                                                  {{612, 792}, {{30, 30, 50, 50}}, 0}}));
        // Square brackets in a title would clash with the formula syntax; the page is expected as
        // "Ground (1)". Page 2 gets no data file at all, and so has to be named after the PDF and
        // its number.
        Write(j + "Plans - Page 1.pagedata", R"(<pagedata GUID="{P1}" Title="Ground [1]" ScaleX="12" ScaleY="12"/>)");
        Write(j + "Plans - Page 3.pagedata", R"(<pagedata GUID="{P3}" Title="Roof"/>)");
        QFile tif(V8.filePath(j + "A.tif"));
        EXPECT_TRUE(tif.open(QIODevice::WriteOnly));
        WriteTiffFrames(tif, {Filled(40, 30, qRgb(200, 0, 0))});
        // Closed here so that the whole TIFF is on the disk before the wizard opens it.
        tif.close();
        Write(j + "A - Page 1.pagedata", R"(<pagedata GUID="{PA}" Title="Site" ScaleX="20" ScaleY="20" PageOrder="5"/>)");
        // The objects refer to each other by GUID across files: sections S1 and S3 name the pages
        // they lie on, and S1 also names the note N1 as its label. The import has to bring the
        // pages in first to have something to tie them to.
        Write(j + "Estimating/walls.est", R"(<EstimatingItem GUID="{W}" Title="Walls" OrderIndex="5">
            <DigitizerObject Type="0" Color="255" Visible="True">
              <section GUID="{S1}" PageGUID="{P1}" LabelGUID="{N1}"><node X="0" Y="0"/><node X="10" Y="0"/><node X="10" Y="10"/></section>
              <section GUID="{S3}" PageGUID="{P3}"><node X="0" Y="0"/><node X="5" Y="0"/><node X="5" Y="5"/></section>
            </DigitizerObject></EstimatingItem>)");
        Write(j + "Notes/label.note", R"(<note GUID="{N1}" ParentGUID="{P1}" Title="Label" Text="{digitizer}" Visible="True"
            Transparency="55" TextHeight="30" LocationLeft="1" LocationTop="2" LocationRight="41" LocationBottom="22"/>)");
        Write(j + "Dimensions/d.vornedimension", R"(<d ParentGUID="{P3}" Title="Span" TextHeight="90" Point1X="1" Point1Y="1"
            Point2X="101" Point2Y="1" Visible="True"/>)");
        // Lies on page P1 of the PDF but shows PA, the page from the TIFF, so the link has to be
        // found across two image files.
        Write(j + "Overlays/o.overlay", R"(<o ParentGUID="{P1}" OverlayGUID="{PA}" Title="Compare" PositionLeft="0"
            PositionTop="0" PositionRight="40" PositionBottom="30" Visible="True"/>)");
        Write(j + "Attachments/spec.txt", "the door schedule\n");
        return V8.filePath(j);
    }
    // Walks the wizard from the welcome page to the ready page.
    static void ToReady(TImport8Form& AForm)
    {
        // Starts from the welcome page and presses Next until the ready page. A page that refuses
        // to be left keeps its id, which would make the loop endless, so each step has to change
        // it.
        AForm.show();
        AForm.restart();
        while (AForm.currentId() != TImport8Form::wpReady) {
            const int id = AForm.currentId();
            AForm.next();
            ASSERT_NE(AForm.currentId(), id) << "stuck on page " << id;
        }
    }
    // Starts the import and runs the events until it has ended.
    static void Import(TImport8Form& AForm)
    {
        // Next from the ready page starts the run, which goes on while events are processed; the
        // page check makes sure that it did start.
        AForm.next();
        ASSERT_EQ(AForm.currentId(), TImport8Form::wpImporting);
        WaitImported(AForm);
    }
    static void WaitImported(TImport8Form& AForm)
    {
        QElapsedTimer t;
        t.start();
        // Both conditions are needed: after Cancel the form can be back on another page while the
        // run is still winding up, and a test must not look at the job before that. The limit of
        // 60 seconds turns a hang into a failed page check.
        do
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while ((AForm.currentId() == TImport8Form::wpImporting || AForm.Running()) && t.elapsed() < 60000);
    }
    static QStringList LogTexts(const TImport8Form& AForm)
    {
        QStringList r;
        // Compares the lines as a reader sees them, without the markup for bold and colour.
        for (const QString& line : AForm.ImportLines())
            r << Import8LogText(line);
        return r;
    }
    // The wizard as a picture (QV_SCREENSHOT_DIR names where it goes, to look at).
    void Grab(TImport8Form& AForm, const QString& AName)
    {
        QCoreApplication::processEvents();
        // Without the variable the pictures go into V8 and vanish with it, so an ordinary run
        // leaves nothing behind.
        const QString folder = qEnvironmentVariable("QV_SCREENSHOT_DIR", V8.path());
        EXPECT_TRUE(AForm.grab().save(QDir(folder).filePath(QStringLiteral("import8-%1.png").arg(AName))));
    }
    TqvTreeObject* Loaded(const QString& AName)
    {
        TqvTreeObject* job = Jobs->Items()->ByName(AName);
        // The import unloads a job when it is done with it, so its tree has to be loaded again
        // before its items can be looked at. Gives null when there is no such job.
        if (job)
            job->LoadTree();
        return job;
    }

    TempDataDir V8;
};

TEST_F(Import8WizardTest, AJobComesInWithPagesTakeoffNotesDimensionsOverlaysAndAttachments)
{
    WriteJob(QStringLiteral("1001"));
    SetLocations(V8.filePath(QStringLiteral("Local8")));
    // The state of the storage before the import, files included, to be compared once everything
    // has been undone.
    const QStringList diskBefore = DiskState(Disk.filePath(QStringLiteral("Local")));
    // An import may post more than one change group. Remembering the next handle lets the end of
    // the test take back the whole run without counting them.
    const uint32_t firstGroup = NextChangeGroupHandle();

    TImport8Form form;
    ToReady(form);
    // Just the local job path was set in the registry, so the choices for network jobs and for
    // templates have nothing to offer.
    EXPECT_FALSE(form.cbJobNetwork->isEnabled());
    EXPECT_FALSE(form.cbTemplateLocal->isEnabled());
    ASSERT_EQ(form.cxTreeList1->topLevelItemCount(), 1);
    QTreeWidgetItem* row = form.cxTreeList1->topLevelItem(0);
    EXPECT_EQ(row->text(TImport8Form::colNumber), "1001");
    EXPECT_EQ(row->text(TImport8Form::colDescription), "Smith House");
    EXPECT_EQ(row->text(TImport8Form::colFrom), "Local");
    EXPECT_EQ(row->text(TImport8Form::colTo), "Local");
    EXPECT_EQ(form.Label13->text(), "Ready to import 1 jobs");
    EXPECT_EQ(form.Label14->text(), "No templates will be imported.");
    Import(form);
    ASSERT_EQ(form.currentId(), TImport8Form::wpComplete) << form.Failure.toStdString();
    Grab(form, QStringLiteral("complete-job"));
    EXPECT_EQ(form.Label11->text(), "Successfully imported 1 of 1 jobs");
    // The last page shows the log again in a list of its own, which must not lose lines on the
    // way.
    EXPECT_EQ(form.ListBox2->count(), form.lbImporting->count());

    TqvTreeObject* job = Jobs->Items()->ByName(QStringLiteral("1001"));
    ASSERT_NE(job, nullptr);
    // Looked at before LoadTree, which would hide whether the import had let the job go.
    EXPECT_FALSE(job->GetChildListLoaded()) << "the job was unloaded";
    job->LoadTree();
    EXPECT_EQ(job->ItemType(), "Job");
    EXPECT_EQ(job->Properties()->GetValueString(QStringLiteral("Description"), QString()), "Smith House");
    EXPECT_EQ(job->Properties()->GetValueString(QStringLiteral("MeasurementType"), QString()), "Metric");

    TqvTreeObject* pages = job->Items()->ByName(QStringLiteral("Pages"));
    ASSERT_NE(pages, nullptr);
    TqvTreeObject* plans = pages->Items()->ByName(QStringLiteral("Plans"));
    ASSERT_NE(plans, nullptr);
    ASSERT_EQ(plans->Items()->Count(), 3);
    // Three ways to a name: a title with its brackets changed, the file name with the page number
    // where there is no page data, and a plain title.
    const QStringList names{"Ground (1)", "Plans - 2", "Roof"};
    for (int i = 0; i < 3; ++i) {
        auto* page = AsPage(plans->Items()->GetItem(i));
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetName(), names[i]);
        // Counted from 0, while the file names count from 1: "Plans - Page 3" is stored as 2.
        EXPECT_EQ(page->Properties()->GetValueInt(QStringLiteral("Page #"), -1), i);
    }
    TqvPage* ground = AsPage(plans->Items()->GetItem(0));
    TqvPage* roof = AsPage(plans->Items()->GetItem(2));
    EXPECT_DOUBLE_EQ(ground->GetScaleX(), 12);
    auto* site = AsPage(pages->Items()->ByName(QStringLiteral("Site")));
    ASSERT_NE(site, nullptr) << "A.tif takes its title from \"A - Page 1\"";
    EXPECT_DOUBLE_EQ(site->GetScaleX(), 20);
    // Taken from the PageOrder of the page data.
    EXPECT_EQ(site->Properties()->GetValueInt(QStringLiteral("OrderIndex"), -1), 5);

    TqvTreeObject* walls = job->Items()->ByName(QStringLiteral("Takeoff"))->Items()->ByName(QStringLiteral("Walls"));
    ASSERT_NE(walls, nullptr);
    ASSERT_EQ(walls->Items()->Count(), 2);
    auto* s1 = dynamic_cast<TqvSection*>(walls->Items()->GetItem(0));
    auto* s3 = dynamic_cast<TqvSection*>(walls->Items()->GetItem(1));
    ASSERT_TRUE(s1 && s3);
    // The GUIDs of version 8 have become real links: the section that named {P1} now lies on the
    // page made from it.
    EXPECT_EQ(s1->GetPage(), ground);
    EXPECT_EQ(s3->GetPage(), roof);
    // Sections are stacked by their item's order: the largest signed 32-bit number, 2147483647,
    // less the OrderIndex 5 of Walls. A smaller index thus gives a higher place.
    EXPECT_EQ(s1->Properties()->GetValueFloat(QStringLiteral("ZOrder"), 0), 2147483642.0);

    // The label note lies under its section and shows its quantity.
    TqvNote* note = nullptr;
    for (int i = 0; i < s1->Items()->Count(); ++i)
        if (auto* n = dynamic_cast<TqvNote*>(s1->Items()->GetItem(i)))
            note = n;
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->GetPage(), ground);
    // The placeholder "{digitizer}" becomes a reference to the parent's quantity. It works only
    // because the note was put under its section, which is what ".." leads to.
    EXPECT_EQ(note->Properties()->GetFormula(QStringLiteral("Text")), "[..\\Takeoff]");
    // The scale is turned round: 255 less the file's 55.
    EXPECT_EQ(note->GetTransparency(), 200);
    EXPECT_EQ(note->GetTextHeightUnits(), "px");

    TqvDimension* dimension = nullptr;
    TqvOverlay* overlay = nullptr;
    // The page's children are of mixed kinds, so the one wanted is found by its type and not by
    // its place.
    for (int i = 0; i < roof->Items()->Count(); ++i)
        if (auto* d = dynamic_cast<TqvDimension*>(roof->Items()->GetItem(i)))
            dimension = d;
    for (int i = 0; i < ground->Items()->Count(); ++i)
        if (auto* o = dynamic_cast<TqvOverlay*>(ground->Items()->GetItem(i)))
            overlay = o;
    ASSERT_NE(dimension, nullptr);
    // A twelfth of the 90 in the file.
    EXPECT_DOUBLE_EQ(dimension->GetTextHeight(), 7.5);
    EXPECT_EQ(dimension->GetPoints()->Count(), 2);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->OverlayPage(), site);

    TqvTreeObject* attachment =
        job->Items()->ByName(QStringLiteral("Attachments"))->Items()->ByName(QStringLiteral("spec.txt"));
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->ItemType(), "Attachment");
    auto* file = dynamic_cast<TqvLargeFileProperty*>(attachment->Properties()->ByName(QStringLiteral("File")));
    ASSERT_NE(file, nullptr);
    // Read through the property's storage path and not from the version-8 folder, to show that the
    // content itself was copied into the storage.
    QFile stored(file->GetStorageFileLocation());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("the door schedule\n"));
    EXPECT_NE(attachment->Properties()->ByName(QStringLiteral("Icon")), nullptr);

    // The whole log in order. A file's line is rewritten while its pages come in, so only its last
    // form is left here: "Plans.pdf - 3 pages", and the bare name for the single page of A.tif. An
    // extra line fails the comparison as well.
    EXPECT_EQ(LogTexts(form), QStringList({
        "Jobs",
        "  Job 1 of 1 - Job Number: 1001",
        "    Found 2 images",
        "      A.tif",
        "      Plans.pdf - 3 pages",
        "    Processed 1 estimating items",
        "    Processed 1 notes",
        "    Processed 1 dimensions",
        "    Processed 1 overlays",
        "    Processed 1 attachments",
        "    Job Saved",
        "Jobs Complete",
        "Templates",
        "    Processed 0 local template items",
        "    Processed 0 network template items",
        "Changes Saved",
    }));
    const QString actions = ActionLogText();
    for (const char* line : {"Importing Jobs...", "Importing Pages...", "Processed 1 estimating items",
                             "Processed 1 notes", "Processed 1 attachments", "Import Complete"})
        EXPECT_TRUE(actions.contains(QLatin1String(line))) << line;

    // Undone, the storage is as it was, files included.
    job->Unload();
    // Takes back every group from the remembered handle on. The job pointer must not be used after
    // this, so the checks below look it up by name again.
    CancelChangesTo(firstGroup);
    EXPECT_EQ(Jobs->Items()->ByName(QStringLiteral("1001")), nullptr);
    EXPECT_EQ(DiskState(Disk.filePath(QStringLiteral("Local"))), diskBefore);
}

TEST_F(Import8WizardTest, NumbersAreMadeFreeAndAMissingStorageIsNotCounted)
{
    for (const char* folder : {"a", "b", "c"}) {
        // Three folders whose data give the same job number, so the second and the third have to
        // be renamed.
        const QString j = QStringLiteral("Local8/%1/").arg(QLatin1String(folder));
        Write(j + "plan.data", R"(<plandata JobName="Same" JobNumber="1001"><x/></plandata>)");
    }
    SetLocations(V8.filePath(QStringLiteral("Local8")));
    TImport8Form form;
    ToReady(form);
    // The source folder is a good one; only the target storage, "Gone", does not exist. The
    // failure can therefore come from nowhere else.
    form.AddJobRow(QStringLiteral("2002"), QStringLiteral("Elsewhere"), QStringLiteral("Browse"),
                   QStringLiteral("Gone"), V8.filePath(QStringLiteral("Local8/a")));
    Import(form);
    ASSERT_EQ(form.currentId(), TImport8Form::wpComplete) << form.Failure.toStdString();
    EXPECT_EQ(Names(Jobs), QStringList({"1001", "1001-1", "1001-2"}));
    // The job without a storage counts in the total but not among the successes: 3 of 4. It does
    // not keep the other three from coming in.
    EXPECT_EQ(form.Label11->text(), "Successfully imported 3 of 4 jobs");
    const QStringList log = LogTexts(form);
    EXPECT_TRUE(log.contains("  Job 2 of 4 - Job Number: 1001 (renamed 1001-1)")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("Jobs storage not found! \\Storages\\Gone\\Jobs")) << log.join('\n').toStdString();
}

TEST_F(Import8WizardTest, CancelKeepsTheJobSoFarShowsTheReadyPageAndFinishImportsAgain)
{
    WriteJob(QStringLiteral("1001"));
    SetLocations(V8.filePath(QStringLiteral("Local8")));
    TestImportForm form;
    ToReady(form);
    // The line for page 2 appears when page 1 is done, so the job is expected with a single page
    // below "Plans".
    form.CancelAt = QStringLiteral("Plans.pdf - page 2 of 3");
    Import(form);
    // A cancelled run goes back to the ready page and not to the closing one, so the same form can
    // start again.
    EXPECT_EQ(form.currentId(), TImport8Form::wpReady);
    EXPECT_TRUE(ActionLogText().contains("Import Canceled by user."));
    EXPECT_TRUE(form.isVisible()) << "the wizard stays open";
    TqvTreeObject* job = Loaded(QStringLiteral("1001"));
    ASSERT_NE(job, nullptr);
    TqvTreeObject* plans = job->Items()->ByName(QStringLiteral("Pages"))->Items()->ByName(QStringLiteral("Plans"));
    ASSERT_NE(plans, nullptr) << "saved with its pages so far";
    EXPECT_EQ(Names(plans), QStringList({"Ground (1)"}));
    // Takeoff is read after the pages, so a run cancelled among the pages has not begun it.
    EXPECT_EQ(job->Items()->ByName(QStringLiteral("Takeoff")), nullptr);
    job->Unload();

    // The same form, with CancelAt used up. The partly imported job keeps its number and the full
    // one becomes "1001-1"; nothing is merged into the first.
    Import(form);
    ASSERT_EQ(form.currentId(), TImport8Form::wpComplete) << form.Failure.toStdString();
    EXPECT_EQ(Names(Jobs), QStringList({"1001", "1001-1"}));
    TqvTreeObject* again = Loaded(QStringLiteral("1001-1"));
    EXPECT_EQ(again->Items()->ByName(QStringLiteral("Pages"))->Items()->ByName(QStringLiteral("Plans"))->Items()->Count(), 3);
}

// Walked with the mouse as a user does, Enter on "Ready To Import" presses
// "Import Now", the button drawn as the default.
TEST_F(Import8WizardTest, EnterOnTheReadyPageImports)
{
    WriteJob(QStringLiteral("1001"));
    SetLocations(V8.filePath(QStringLiteral("Local8")));
    TImport8Form form;
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    while (form.currentId() != TImport8Form::wpReady) {
        const int id = form.currentId();
        // A real click moves the focus to the button, which next() would not do, and the focus is
        // what decides where Enter goes on the last page.
        QTest::mouseClick(form.button(QWizard::NextButton), Qt::LeftButton);
        ASSERT_NE(form.currentId(), id) << "stuck on page " << id;
    }
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // Checked before the key is sent, so a failure tells a lost focus from a button that did not
    // react.
    EXPECT_EQ(focus, form.button(QWizard::NextButton)) << focus->objectName().toStdString();
    QTest::keyClick(focus, Qt::Key_Return);
    ASSERT_EQ(form.currentId(), TImport8Form::wpImporting) << "Enter went back or did nothing";
    WaitImported(form);
    EXPECT_EQ(form.currentId(), TImport8Form::wpComplete) << form.Failure.toStdString();
    EXPECT_EQ(Names(Jobs), QStringList({"1001"}));
}

TEST_F(Import8WizardTest, NamesFromFilesShowLiterallyAndTemplatesComeInTreeOrder)
{
    // A folder without "plan.data" still counts as a job and takes its number from the folder
    // name, here one that looks like markup.
    QDir().mkpath(V8.filePath(QStringLiteral("Local8/<B>x&y")));
    Write("Data8/Estimating/f.est", R"(<EstimatingItem GUID="{F}" Title="Doors" ItemType="3" OrderIndex="0"><DigitizerObject Type="4"/></EstimatingItem>)");
    // The file names run against the tree: a.est holds "Second" with index 2 and b.est holds
    // "First" with index 1. An import in file order would be seen at once.
    Write("Data8/Estimating/a.est", R"(<EstimatingItem GUID="{A}" ParentGUID="{F}" Title="Second" OrderIndex="2"><DigitizerObject Type="4"/></EstimatingItem>)");
    Write("Data8/Estimating/b.est", R"(<EstimatingItem GUID="{B}" ParentGUID="{F}" Title="First" OrderIndex="1"><DigitizerObject Type="4"/></EstimatingItem>)");
    Write("Data8/Estimating/e.est", R"(<EstimatingItem GUID="{E}" Title="Locked" Encrypted="True"/>)");
    Write("Data8/Estimating/o.est", R"(<EstimatingItem GUID="{O}" Title="Unchecked" OrderIndex="9"/>)");
    SetLocations(V8.filePath(QStringLiteral("Local8")), V8.filePath(QStringLiteral("Data8")));
    TImport8Form form;
    form.show();
    form.restart();
    form.next(); // locations
    Grab(form, QStringLiteral("locations"));
    form.next(); // jobs
    ASSERT_EQ(form.currentId(), TImport8Form::wpJobs);
    Grab(form, QStringLiteral("jobs"));
    ASSERT_EQ(form.cxTreeList1->topLevelItemCount(), 1);
    EXPECT_EQ(form.cxTreeList1->topLevelItem(0)->text(TImport8Form::colNumber), "<B>x&y");
    form.next(); // templates
    ASSERT_EQ(form.currentId(), TImport8Form::wpTemplates);
    // "Doors" and "Unchecked". The two others that have a parent appear below "Doors".
    ASSERT_EQ(form.RzCheckTree1->topLevelItemCount(), 2) << "the encrypted template is left out";
    QTreeWidgetItem* doors = form.RzCheckTree1->topLevelItem(0);
    EXPECT_EQ(doors->text(0), "Doors");
    ASSERT_EQ(doors->childCount(), 2);
    EXPECT_EQ(doors->child(0)->text(0), "First");
    // Checking the parent checks its children too, which makes the three templates counted on the
    // ready page. "Unchecked" stays as it is and must not turn up in the storage.
    doors->setCheckState(0, Qt::Checked);
    form.RzCheckTree1->expandAll();
    Grab(form, QStringLiteral("templates"));
    form.next();
    ASSERT_EQ(form.currentId(), TImport8Form::wpReady);
    EXPECT_EQ(form.Label14->text(), "Ready to import 3 templates");
    Import(form);
    ASSERT_EQ(form.currentId(), TImport8Form::wpComplete) << form.Failure.toStdString();

    Grab(form, QStringLiteral("complete"));
    // The folder's name is shown as it is, not as markup.
    EXPECT_TRUE(LogTexts(form).contains("  Job 1 of 1 - Job Number: <B>x&y")) << LogTexts(form).join('\n').toStdString();
    EXPECT_EQ(Names(Jobs), QStringList({"<B>x&y"}));
    // The storage had no "Templates": it is made there.
    TqvTreeObject* templates = Local->Items()->ByName(QStringLiteral("Templates"));
    ASSERT_NE(templates, nullptr);
    EXPECT_EQ(Names(templates), QStringList({"Doors"}));
    EXPECT_EQ(Names(templates->Items()->ByName(QStringLiteral("Doors"))), QStringList({"First", "Second"}));
    EXPECT_EQ(form.Label12->text(), "Successfully imported 3 of 3 templates");
}

TEST_F(Import8WizardTest, AFailureIsReportedAsSuchAndTheJobIsSavedSoFar)
{
    WriteJob(QStringLiteral("1001"));
    // Overwrites the note of the job with XML that breaks off inside an attribute. Notes are read
    // after the takeoff, so the run fails with pages and takeoff already made.
    Write("Local8/1001/Notes/label.note", "<note GUID=\"{N1}\" Text=\"cut off");
    SetLocations(V8.filePath(QStringLiteral("Local8")));
    TImport8Form form;
    ToReady(form);
    Import(form);
    // A failed run ends on the closing page like a good one; Failure and the last log line are
    // what tell the two apart.
    ASSERT_EQ(form.currentId(), TImport8Form::wpComplete);
    EXPECT_FALSE(form.Failure.isEmpty());
    const QStringList log = LogTexts(form);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.last().startsWith("Import Failed: ")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("    Job Saved")) << "the job in progress is finished";
    const QString actions = ActionLogText();
    EXPECT_TRUE(actions.contains("Import Failed: "));
    // Means something only together with the line before, which shows that the log could be read.
    EXPECT_FALSE(actions.contains("Import Complete"));
    TqvTreeObject* job = Loaded(QStringLiteral("1001"));
    ASSERT_NE(job, nullptr);
    // The work done before the failure is kept and not rolled back.
    EXPECT_NE(job->Items()->ByName(QStringLiteral("Takeoff")), nullptr);
}

TEST_F(Import8WizardTest, BrowsedJobsAskForTheirStorageAndSurviveGoingBack)
{
    const QString plain = V8.filePath(QStringLiteral("Elsewhere/Plain"));
    QDir().mkpath(plain);
    Write("Data8/Estimating/t.est", R"(<EstimatingItem GUID="{T}" Title="T"/>)");
    QDir().mkpath(V8.filePath(QStringLiteral("Local8")));
    SetLocations(V8.filePath(QStringLiteral("Local8")), V8.filePath(QStringLiteral("Data8")));
    // ChooseFolder is static and shared by all forms. The function put in its place refers to the
    // local list of answers, so the saved one has to be back before this test returns.
    const auto saved = TImport8Form::ChooseFolder;
    // One answer for each press of the button: an empty one for a cancelled dialog, then the same
    // folder twice.
    QStringList chosen{QString(), plain, plain};
    TImport8Form::ChooseFolder = [&](QWidget*) { return chosen.isEmpty() ? QString() : chosen.takeFirst(); };
    TImport8Form form;
    form.show();
    form.restart();
    form.next();
    form.next();
    ASSERT_EQ(form.currentId(), TImport8Form::wpJobs);
    EXPECT_EQ(form.cxTreeList1->topLevelItemCount(), 0);

    // Cancelled folder dialog, then a folder without "plan.data": No, then
    // Yes and the storage dialog's OK.
    form.Button3Click();
    Dialogs.answer(mrNo);
    form.Button3Click();
    EXPECT_EQ(form.cxTreeList1->topLevelItemCount(), 0);
    Dialogs.answer(mrYes);
    // Set up before the click, because the storage dialog is modal and the click does not return
    // until it is closed. The accept is queued, so it runs inside the dialog's own event loop.
    whenModal([](QWidget* AWindow) { QMetaObject::invokeMethod(AWindow, "accept", Qt::QueuedConnection); });
    form.Button3Click();
    ASSERT_EQ(form.cxTreeList1->topLevelItemCount(), 1);
    QTreeWidgetItem* row = form.cxTreeList1->topLevelItem(0);
    EXPECT_EQ(row->text(TImport8Form::colFrom), "Browse");
    EXPECT_EQ(row->text(TImport8Form::colTo), "Local");
    EXPECT_EQ(row->text(TImport8Form::colNumber), "");
    // Two questions for three presses: a cancelled folder dialog ends the matter without asking
    // anything.
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls[0].Msg, "This does not appear to be a Quarvelle 8 Job folder.\r\nDo you want to add it anyway?");
    EXPECT_EQ(Dialogs.Calls[0].Type, mtWarning);

    form.next();
    ASSERT_EQ(form.currentId(), TImport8Form::wpTemplates);
    EXPECT_EQ(form.RzCheckTree1->topLevelItemCount(), 1);
    form.next();
    ASSERT_EQ(form.currentId(), TImport8Form::wpReady);
    EXPECT_EQ(form.Label13->text(), "Ready to import 1 jobs");
    form.back();
    form.back();
    ASSERT_EQ(form.currentId(), TImport8Form::wpJobs);
    // Going back and forth must not rebuild the list from the registry alone, which would drop the
    // row that was added by hand.
    EXPECT_EQ(form.cxTreeList1->topLevelItemCount(), 1) << "the browsed row stays";
    form.btnJobsCheckNone->click();
    form.next();
    form.next();
    EXPECT_EQ(form.Label13->text(), "No jobs will be imported.");
    TImport8Form::ChooseFolder = saved;
}

TEST_F(Import8WizardTest, NextFromLocationsRefusesACheckedLocationWithoutStorage)
{
    QDir().mkpath(V8.filePath(QStringLiteral("Local8/1001")));
    SetLocations(V8.filePath(QStringLiteral("Local8")));
    // With its Jobs folder gone the storage can no longer take jobs, and the list of targets has
    // only its placeholder to show.
    WithoutUndo([&] { Jobs->Delete(); });
    TImport8Form form;
    EXPECT_EQ(form.cmbJobLocal->currentText(), "(No storages found)");
    form.show();
    form.restart();
    form.next();
    ASSERT_EQ(form.currentId(), TImport8Form::wpLocations);
    ASSERT_TRUE(form.cbJobLocal->isEnabled() && form.cbJobLocal->isChecked());
    form.next();
    // The page refuses to be left and says why in one message, as the checked location has nowhere
    // to import to.
    EXPECT_EQ(form.currentId(), TImport8Form::wpLocations);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    // Without the location the wizard goes on, past the jobs page.
    form.cbJobLocal->click();
    form.next();
    // With no location chosen there are neither jobs nor templates to pick, so both pages are
    // skipped.
    EXPECT_EQ(form.currentId(), TImport8Form::wpReady);
}

TEST_F(Import8WizardTest, CancelWhileTemplatesLoadLeavesTheTreeEmpty)
{
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files << Write(QStringLiteral("Data8/Estimating/%1.est").arg(i),
                       QStringLiteral(R"(<EstimatingItem GUID="{%1}" Title="T%1"/>)").arg(i).toUtf8());
    TImport8Form form;
    bool cancel = false;
    // Cancel is pressed while the first file is read.
    QMetaObject::invokeMethod(&form, [&] { cancel = true; }, Qt::QueuedConnection);
    // The queued call above can run only if LoadTemplates lets events through between files, so
    // the false result shows two things: it takes events, and it looks at the flag afterwards.
    EXPECT_FALSE(form.LoadTemplates(V8.filePath(QStringLiteral("Data8/Estimating")), files, cancel, nullptr,
                                    form.LocalTemplates));
    EXPECT_EQ(form.RzCheckTree1->topLevelItemCount(), 0);
    // The form must not stay disabled when loading is broken off.
    EXPECT_TRUE(form.isEnabled());
    cancel = false;
    // The same files again, this time to the end: exactly five rows show that the cancelled
    // attempt left nothing that would be doubled.
    EXPECT_TRUE(form.LoadTemplates(V8.filePath(QStringLiteral("Data8/Estimating")), files, cancel, nullptr,
                                   form.LocalTemplates));
    EXPECT_EQ(form.RzCheckTree1->topLevelItemCount(), 5);
}

TEST(Import8Names, ObjectNamesAndLogMarkup)
{
    struct NameCase { const char* In; const char* Fallback; const char* Out; };
    // Slashes and control characters become underscores. A name of nothing but dots and blanks
    // gives way to the fallback, and if that is no better the result is empty. At the start, "{"
    // and "!" are replaced, while a dot gets an underscore put before it: "..\..\Settings" first
    // turns into ".._.._Settings" and then into "_.._.._Settings".
    for (const NameCase& c : {NameCase{"1001", "f", "1001"}, NameCase{"a\\b/c", "f", "a_b_c"},
                              NameCase{"x\ty\x01", "f", "x_y_"}, NameCase{" .. ", "Folder", "Folder"},
                              NameCase{"", "My Job", "My Job"}, NameCase{"...", "..", ""},
                              NameCase{"{1001}", "f", "_1001}"}, NameCase{"!Units", "f", "_Units"},
                              NameCase{"..\\..\\Settings", "f", "_.._.._Settings"}, NameCase{".hidden", "f", "_.hidden"}})
        EXPECT_EQ(Import8ObjectName(QString::fromUtf8(c.In), QString::fromUtf8(c.Fallback)), QString::fromUtf8(c.Out))
            << c.In;

    // Mixes the cases that matter: tags in either letter case, an escaped name that looks like a
    // tag, and <I>, which the log does not know.
    const QString line = QStringLiteral("<b>Bold</B> <FONT COLOR=\"clRed\">red</FONT> ") + Import8Escape("<B>x&y") +
                         QStringLiteral(" <I>");
    const QList<TqvImport8LogRun> runs = Import8LogRuns(line);
    // Bold, the blank after it, the red word, and the rest. The escaped name and the unknown tag
    // have the same plain style as the blanks around them, so they join into one run and come out
    // as literal text.
    ASSERT_EQ(runs.size(), 4);
    EXPECT_EQ(runs[0].Text, "Bold");
    EXPECT_TRUE(runs[0].Bold);
    EXPECT_EQ(runs[2].Text, "red");
    EXPECT_EQ(runs[2].Color, QColor(Qt::red));
    EXPECT_FALSE(runs[3].Bold);
    EXPECT_EQ(runs[3].Text, " <B>x&y <I>");
}

} // namespace
