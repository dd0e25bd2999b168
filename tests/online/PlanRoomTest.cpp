// Plan rooms against a fake plan room on 127.0.0.1 that serves a project
// document and drawings the tests make (a 3-page PDF, a 3-frame TIFF, a
// DXF): link files, document keys, the sync marks, Connect with its status
// and question, the new job and add-pages runs of the wizard with every page
// kind, hostile names from the server, and the program's wiring.
#include "../jobs/JobDialogFixture.h"
#include "../pages/qvCADTestSupport.h"
#include "FakeHttpServer.h"
#include "PdfFixtures.h"
#include "StoredPages.h"
#include "WhenModal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <tiffio.h>

#include "base/qvActionLog.h"
#include "model/qvServices.h"
#include "model/qvJobDialogService.h"
#include "online/NewFromPlanroomUnit.h"
#include "online/qvHTTP.h"
#include "online/qvPlanRoom.h"
#include "pages/qvPage.h"
#include "shell/forms/WaitForm.h"
#include "shell/forms/qvForm.h"
#include "shell/qvProgramServices.h"
#include "shell/qvUpdateCheck.h"
#include "workspace/gui/qvPlanFileDialog.h"
#include "workspace/qvJobDialogs.h"

namespace {

// Returns the full path of the file it has just written, so a case can hand its text straight to
// the link reader in one expression. The bytes go to disk as given, with their own line ends.
QString writeLink(const TempDataDir& ADir, const QString& AName, const QByteArray& AText)
{
    ADir.writeFile(AName, AText);
    return ADir.filePath(AName);
}

TEST(PlanRoomLinks, TheFirstLineGivesTheAddress)
{
    TempDataDir dir;
    // The expected links pin how the first line is cut: an opening "OSTXML" marker is dropped if
    // there is one, then the last four characters go, whatever they are. "plans%2Fp+1.xmlABCD"
    // thus loses "ABCD", and "abc" is too short to leave anything. What remains is decoded, with
    // %2F giving a slash and a plus giving a space. An empty first line gives no link even when
    // the second line holds one.
    struct Case
    {
        const char* Name;
        QByteArray Text;
        QString Link;
    } cases[] = {
        {"a.VorneLink", "<!-- OSTXML plans%2Fp+1.xml -->\nsecond line\n", "plans/p 1.xml"},
        {"b.osx", "plans%2Fp+1.xmlABCD\r\n", "plans/p 1.xml"},
        {"c.qvx", "<!-- OSTXML abcd", ""},
        {"d.VornePass", "abc\n", ""},
        {"e.osx", "\nplans%2Fp.xml -->", ""},
        {"f.osx", "<!-- OSTXML http%3A%2F%2Fhost%2Fa%26b.xml?x=1 -->", "http://host/a&b.xml?x=1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractLinkFromOSX(writeLink(dir, QString::fromLatin1(c.Name), c.Text)), c.Link) << c.Name;
    // A file that does not exist gives no link. A null and an empty QString compare equal, so
    // callers should test for emptiness and not for one of the two.
    EXPECT_EQ(ExtractLinkFromOSX(dir.filePath(QStringLiteral("missing.osx"))), QString());

    // The ending is matched without regard to case and needs its dot: a file named just "qvx" is
    // no link file.
    for (const char* n : {"x.qvx", "x.VORNELINK", "x.vornepass", "x.Osx"})
        EXPECT_TRUE(IsPlanRoomLinkFile(QString::fromLatin1(n))) << n;
    for (const char* n : {"x.xml", "x.vornejob", "qvx"})
        EXPECT_FALSE(IsPlanRoomLinkFile(QString::fromLatin1(n))) << n;
}

TEST(PlanRoomDocument, FilesAreFoundBelowFoldersAndKeyedByTheirPath)
{
    pugi::xml_document doc;
    QString error;
    // Two of the five files must be visited by nobody: loose.pdf, which has no folder around it,
    // and z, whose Documents stands under Other and not under Project. The two files named x.pdf
    // differ only in case and folder.
    ASSERT_TRUE(ParsePlanRoomDocument(QStringLiteral(R"(<Project><Name>P</Name><Documents>
        <File Name="loose.pdf">u0</File>
        <Folder Name="A"><File Name="x.pdf">u1</File><Folder Name="Sub"><File Name="y.pdf">u2</File></Folder></Folder>
        <Folder Name="B"><File Name="X.PDF" SyncCount="3">u3</File></Folder>
        </Documents></Project><Other><Documents><Folder Name="C"><File Name="z">u4</File></Folder></Documents></Other>)"),
                                      doc, error))
        << error.toStdString();
    QStringList keys;
    QList<int> counts;
    // The walk goes in document order and into nested folders, so the lists of keys and counts can
    // be compared position by position.
    ForEachPlanRoomFile(doc, [&](pugi::xml_node AFile) {
        keys << PlanRoomFileKey(AFile);
        counts << PlanRoomSyncCount(AFile);
    });
    // The document, "Project" and "Documents" give their separators only.
    EXPECT_EQ(keys, (QStringList{"\\\\\\\\a\\x.pdf", "\\\\\\\\a\\sub\\y.pdf", "\\\\\\\\b\\x.pdf"}));
    // A file without a SyncCount attribute counts as 0, the same as one that was never synced;
    // only X.PDF carries its 3.
    EXPECT_EQ(counts, (QList<int>{0, 0, 3}));
    EXPECT_FALSE(ParsePlanRoomDocument(QStringLiteral("<html><body>Not found"), doc, error));
    EXPECT_FALSE(error.isEmpty());

    // The property keeps "&" as "&amp;"; reading undoes exactly that.
    for (const char* text : {"<a n=\"x &lt; y &quot;q&quot; &#39;s&#39; &amp;\"/>", "&amp;amp;", "plain"}) {
        // Text that already holds entities is the hard case. The second sample gains one more
        // level of escaping when stored, and reading has to take off exactly one level; undoing
        // all of them would turn it into a bare ampersand.
        const QString xml = QString::fromLatin1(text);
        EXPECT_EQ(PlanRoomDataFromStore(PlanRoomDataToStore(xml)), xml) << text;
    }
    // Only the ampersand is replaced on the way into the property, so an entity for "less than"
    // keeps its letters and gets a longer front.
    EXPECT_EQ(PlanRoomDataToStore(QStringLiteral("a&lt;b")), QStringLiteral("a&amp;lt;b"));
}

// A form that keeps the plan-room status messages posted to it.
class StatusRecorder : public TqvForm
{
public:
    // Kept in order of arrival. Tests clear the list just before a connection and compare it
    // whole, so an extra or repeated status fails as well as a missing one.
    QList<int> Statuses;

protected:
    // Takes every form message out of the normal handling, also those that are not about the plan
    // room, and records the status code from WParam for the one kind of interest. Other events go
    // on to TqvForm.
    bool event(QEvent* AEvent) override
    {
        // The type has to be checked before the cast, because static_cast does not look at the
        // real class of the event.
        if (AEvent->type() == TqvFormMessageEvent::EventType()) {
            auto* m = static_cast<TqvFormMessageEvent*>(AEvent);
            if (m->Msg == QVFM_PLANROOMSTATUS)
                Statuses << int(m->WParam);
            return true;
        }
        return TqvForm::event(AEvent);
    }
};

// A 3-frame RGB TIFF.
void writeThreeFrameTiff(const QString& AFileName)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(AFileName).constData(), "w");
    ASSERT_NE(tif, nullptr);
    const uint32_t w = 40, h = 30;
    for (uint16_t page = 0; page < 3; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // The whole frame is one strip of 30 rows, each row 40 pixels of three 8-bit samples,
        // which makes 120 bytes.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // The tag takes two values, the page counted from 0 and the total number of pages.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, uint16_t(3));
        // Each frame gets its own grey: 40, 100 and 160 for pages 0, 1 and 2.
        std::vector<uint8_t> row(w * 3, uint8_t(60 * page + 40));
        for (uint32_t y = 0; y < h; ++y)
            ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
        // Ends the current frame and begins an empty one, which is why the tags are set again on
        // each round of the loop.
        ASSERT_EQ(TIFFWriteDirectory(tif), 1);
    }
    TIFFClose(tif);
}

// A file that cannot be opened gives an empty array, since reading a closed device returns
// nothing. The failure then shows where the content is checked.
QByteArray readAll(const QString& AFile)
{
    QFile f(AFile);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The fixture joins a real wizard run to the fake server. SetUp serves the drawings and the
// project document, DriveWizard installs a static hook that acts on the next wizard, and Execute
// then blocks until that wizard has closed. The hook must therefore be in place before whatever
// call opens the wizard, and results are read from the job tree, the dialog log and the disk
// afterwards.
class PlanRoomTest : public JobDialogFixture
{
protected:
    void SetUp() override
    {
        JobDialogFixture::SetUp();
        // The recorder is a member of the fixture, so TearDown has to take the pointer out again
        // before the fixture is destroyed.
        SetPointerTools(&Tools);
        const QList<PdfFixturePage> pages(3, PdfFixturePage{QSizeF(300, 200), {QRectF(10, 10, 50, 50)}, 0});
        ASSERT_TRUE(MakePdfFixture(Files.filePath(QStringLiteral("a1.pdf")), pages));
        writeThreeFrameTiff(Files.filePath(QStringLiteral("d1.tif")));
        WriteDxf(Files, QStringLiteral("s1.dxf"), [](DL_Dxf& dxf, DL_WriterA& dw) {
            dxf.writeLine(dw, DL_LineData(0, 0, 0, 100, 50, 0), On("0"));
        });
        // The drawings are read back from disk and served under lower-case paths, while the
        // document calls them "A1.pdf" and so on. Page names expected in the tests come from the
        // document, not from the address.
        for (const char* f : {"a1.pdf", "d1.tif", "s1.dxf"})
            Server.SetReply("GET", QStringLiteral("/files/") + QString::fromLatin1(f),
                            {200, readAll(Files.filePath(QString::fromLatin1(f)))});
        SetDocument(Document());
        TNewFromPlanroomForm::OnShow = nullptr;
    }
    void TearDown() override
    {
        // The hook is static and captures this fixture, and often locals of the test by reference.
        // Left in place it would outlive both and be called by the next wizard.
        TNewFromPlanroomForm::OnShow = nullptr;
        // The tooltip is global to the application; a balloon still showing would be read by the
        // next test that looks for one.
        QToolTip::hideText();
        SetPointerTools(nullptr);
        JobDialogFixture::TearDown();
    }
    QString Url(const QString& APath) const { return Server.Address() + APath; }
    QString DocUrl() const { return Url(QStringLiteral("/project.xml")); }
    // The project: two top folders, a nested folder, a file in the current
    // set and a file directly under Documents. AExtra goes into "Arch".
    QString Document(const QString& AExtra = QString()) const
    {
        // The first address stands in two places, so A1.pdf and Loose.pdf have the same content.
        // S1.dxf has a CurrentID, which makes it appear twice in the wizard: under Current Set and
        // at the top level. The four-argument form of arg replaces all places in one pass, so a
        // percent sign inside an inserted text is not taken for another place.
        return QStringLiteral(R"(<?xml version="1.0"?><Project><Name>Tower 7</Name><Documents>
<Folder Name="Arch"><File Name="A1.pdf">%1</File><Folder Name="Details"><File Name="D1.tif">%2</File></Folder>%4</Folder>
<Folder Name="Struct"><File Name="S1.dxf" CurrentID="5">%3</File></Folder>
<File Name="Loose.pdf">%1</File></Documents></Project>)")
            .arg(Url(QStringLiteral("/files/a1.pdf")), Url(QStringLiteral("/files/d1.tif")),
                 Url(QStringLiteral("/files/s1.dxf")), AExtra);
    }
    void SetDocument(const QString& AText) { Server.SetReply("GET", QStringLiteral("/project.xml"), {200, AText.toUtf8()}); }

    // The next wizard Execute shows: AAct on it, then Finish through every
    // page (the downloads and pages run), waiting until it has closed.
    void DriveWizard(const std::function<void(TNewFromPlanroomForm*)>& AAct, bool AFinish = true)
    {
        // The hook copies the action and the flag, because DriveWizard has returned long before
        // the wizard appears. The action runs directly in the hook; closing or finishing is left
        // to a zero timer, which fires once events are being processed. The form is the timer's
        // context, so the call is dropped if the form is gone by then.
        TNewFromPlanroomForm::OnShow = [=, this](TNewFromPlanroomForm* AForm) {
            // Counted before the action can change the tree. Since only this hook sets it, a test
            // can zero Shown and later tell from it whether a wizard came up.
            Shown = AForm->AllNodes().size();
            AAct(AForm);
            if (!AFinish) {
                QTimer::singleShot(0, AForm, [AForm] { AForm->reject(); });
                return;
            }
            QTimer::singleShot(0, AForm, [AForm] {
                // Presses Next until the creating page is reached. A page that refuses to move on
                // leaves the id unchanged, and the check after next() then ends the loop instead
                // of spinning on that page.
                while (AForm->currentId() != TNewFromPlanroomForm::wpCreating && AForm->isVisible()) {
                    const int id = AForm->currentId();
                    AForm->next();
                    if (AForm->currentId() == id)
                        break;
                }
            });
        };
    }
    // Finds a node by its exact path, such as "Details\D1.tif", with case counting. Gives null
    // when there is none, so a test that expects a node should check before using it.
    static QTreeWidgetItem* Node(TNewFromPlanroomForm* AForm, const QString& APath)
    {
        for (QTreeWidgetItem* n : AForm->AllNodes())
            if (TNewFromPlanroomForm::TreePath(n) == APath)
                return n;
        return nullptr;
    }
    static std::string Paths(TNewFromPlanroomForm* AForm)
    {
        QStringList r;
        for (QTreeWidgetItem* n : AForm->AllNodes())
            r << TNewFromPlanroomForm::TreePath(n);
        return r.join(QLatin1Char('|')).toStdString();
    }
    // "name" or "name[#n]" for each child, "/" for a folder.
    static std::string Content(TqvTreeObject* AFolder)
    {
        QStringList r;
        // A folder that is missing gives an empty string, so the comparison fails with a readable
        // message rather than on a null pointer.
        if (!AFolder)
            return std::string();
        for (int i = 0; i < AFolder->Items()->Count(); ++i) {
            TqvTreeObject* o = AFolder->Items()->GetItem(i);
            QString s = o->GetName();
            // The number is added only to a page that lies directly in a folder and has a "Page #"
            // property. The property is text; going through a double makes "2" and "2.0" both
            // print as 2.
            if (AsPage(o) && o->Parent() && !AsPage(o->Parent()) && o->Properties()->ByName(QStringLiteral("Page #")))
                s += QStringLiteral("#")
                     + QString::number(o->Properties()->GetValueString(QStringLiteral("Page #"), QString()).toDouble());
            if (o->Items()->Count() > 0)
                s += QStringLiteral("/");
            r << s;
        }
        return r.join(QLatin1Char('|')).toStdString();
    }
    // Runs the wizard to its end on the served document and returns the object behind the job that
    // is open afterwards. The result is checked with EXPECT because ASSERT cannot be used in a
    // function that returns a value. Callers that go on to use the job assert that it is not null.
    TqvTreeObject* NewJobRun(const std::function<void(TNewFromPlanroomForm*)>& AAct)
    {
        DriveWizard(AAct);
        EXPECT_TRUE(TNewFromPlanroomForm::Execute(DocUrl(), false, false));
        return TqvAlias::GetLinkedObject(Job());
    }
    static QString TempFolder() { return QDir(ProgramDataFolder()).filePath(QStringLiteral("Temp")); }
    // Lists the download folders still there. An absent Temp folder also gives an empty list, so
    // an empty result means nothing was left behind, not that a download took place.
    static QStringList TempLeft()
    {
        // Only this process's folders: other test programs share the folder.
        return QDir(TempFolder()).entryList(
            {QStringLiteral("PlanRoomDownload-%1-*").arg(QCoreApplication::applicationPid())},
            QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    class Tools : public IqvPointerTools
    {
    public:
        // Keeps the name only, so the check does not depend on the page object still existing. A
        // null page is recorded as an empty name.
        void ShowPageInActivePlanView(TqvObject* APage) override { ShownPage = APage ? APage->GetName() : QString(); }
        QString ShownPage;
    } Tools;
    TempDataDir Files;
    FakeHttpServer Server;
    qsizetype Shown = 0;
};

TEST_F(PlanRoomTest, ANewJobGetsEveryKindOfDrawingAsPages)
{
    // With both boxes off, a drawing of several sheets becomes a folder holding its pages. With
    // both on, its sheets lie directly beside the other pages: "A1/" turns into "A1 - 1", "A1 - 2"
    // and "A1 - 3". Each run has its own job number because both jobs are made in the same
    // storage.
    struct Case
    {
        bool Convert, Split;
        QString Number;
        const char* Pages;
        const char* Details;
    } cases[] = {
        {false, false, "Kept",
         "A1/|S1|Current Set/|Details/", "D1/"},
        {true, true, "Split",
         "A1 - 1|A1 - 2|A1 - 3|S1|Current Set/|Details/", "D1 - 1|D1 - 2|D1 - 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Number.toStdString());
        std::string paths;
        TqvTreeObject* job = NewJobRun([&](TNewFromPlanroomForm* F) {
            // Read inside the hook while the form exists, and compared only after the run.
            paths = Paths(F);
            EXPECT_EQ(F->JobNumber->text(), QStringLiteral("Tower 7"));
            F->JobNumber->setText(c.Number);
            F->txtDescription->setText(QStringLiteral("Tower job"));
            F->Memo1->setPlainText(QStringLiteral("Line 1\nLine 2"));
            F->cmbMeasurementType->setCurrentText(QStringLiteral("Metric"));
            F->cbConvertPDF->setChecked(c.Convert);
            F->cbMultiPageTiff->setChecked(c.Split);
            // Ticking the top nodes ticks what they hold.
            for (int i = 0; i < F->RzCheckTree1->topLevelItemCount(); ++i)
                F->RzCheckTree1->topLevelItem(i)->setCheckState(0, Qt::Checked);
            EXPECT_EQ(Node(F, QStringLiteral("Details\\D1.tif"))->checkState(0), Qt::Checked);
        });
        // The top folders show no node; the loose file is not one.
        EXPECT_EQ(paths, "Current Set|Current Set\\S1.dxf|A1.pdf|Details|Details\\D1.tif|S1.dxf");
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->GetName(), c.Number);
        EXPECT_EQ(job->Parent(), Jobs);
        TqvTreeObject* pages = job->Items()->ByName(QStringLiteral("Pages"));
        ASSERT_NE(pages, nullptr);
        // The order differs from the wizard's tree. There Current Set comes first; in the job the
        // drawings of the top level come before the folders.
        EXPECT_EQ(Content(pages), c.Pages);
        EXPECT_EQ(Content(pages->Items()->ByName(QStringLiteral("Details"))), c.Details);
        if (!c.Convert) {
            // The two kinds count differently: the stored page number starts at 0 for a PDF and at
            // 1 for a TIFF, although both are named from 1.
            EXPECT_EQ(Content(pages->Items()->ByName(QStringLiteral("A1"))), "A1 - 1#0|A1 - 2#1|A1 - 3#2");
            EXPECT_EQ(Content(pages->Items()->ByName(QStringLiteral("Details"))->Items()->ByName(QStringLiteral("D1"))), "D1 - 1#1|D1 - 2#2|D1 - 3#3");
        } else {
            // A converted PDF sheet is stored as a TIFF page, so the item type is what shows that
            // conversion really ran.
            EXPECT_EQ(pages->Items()->ByName(QStringLiteral("A1 - 2"))->ItemType(), QStringLiteral(".TIFF Page"));
        }
        EXPECT_EQ(Content(pages->Items()->ByName(QStringLiteral("Current Set"))), "S1");
        EXPECT_EQ(job->Properties()->GetValueString(QStringLiteral("Description"), QString()), QStringLiteral("Tower job"));
        EXPECT_EQ(job->Properties()->GetValueString(QStringLiteral("Notes"), QString()), QStringLiteral("Line 1\nLine 2"));
        EXPECT_EQ(job->Properties()->GetValueString(QStringLiteral("Measurement Type"), QString()), QStringLiteral("Metric"));
        // The job keeps both the address and the whole document. Later syncs fetch from the one
        // and compare with the other.
        EXPECT_EQ(PlanRoomLinkOf(job), DocUrl());
        EXPECT_TRUE(PlanRoomDataOf(job).contains(QStringLiteral("<Name>Tower 7</Name>")));
        EXPECT_TRUE(TempLeft().isEmpty()) << TempLeft().join(',').toStdString();

        // On disk: a fresh load of the storage finds the job as it was made.
        const QString jobFolder = Disk.filePath(QStringLiteral("Local/Jobs/") + c.Number);
        EXPECT_TRUE(QFileInfo(jobFolder).isDir());
        const QStringList disk = DiskState(jobFolder);
        EXPECT_TRUE(disk.join('\n').contains(QStringLiteral("Data.xml")));
        EXPECT_TRUE(QFile(QDir(jobFolder).filePath(QStringLiteral("Data.xml"))).open(QIODevice::ReadOnly));
        const QByteArray data = readAll(QDir(jobFolder).filePath(QStringLiteral("Data.xml")));
        EXPECT_TRUE(data.contains("PlanRoom Link")) << data.left(400).toStdString();
        // Closed so that the second run starts without an open job, as the first did.
        Job()->Close();
    }
}

// Every page the run makes is on the disk whole: the next start reads each
// with its picture and its size.
TEST_F(PlanRoomTest, ANewJobStoresEveryPageWithItsPictureAndSize)
{
    // No two sheets share a size, so a picture stored under the wrong page would show up as a
    // wrong size. The map is walked in key order, which puts P1, P2 and P3 into the document in
    // that order.
    const QMap<QString, QSize> sheets = {{"P1", {40, 30}}, {"P2", {50, 20}}, {"P3", {60, 10}}};
    QString files;
    for (auto s = sheets.begin(); s != sheets.end(); ++s) {
        const QString name = s.key() + QStringLiteral(".tif");
        ASSERT_FALSE(WriteTiffOfSize(Files.filePath(name), s.value()).isEmpty());
        Server.SetReply("GET", QStringLiteral("/files/") + name, {200, readAll(Files.filePath(name))});
        files += QStringLiteral("<File Name=\"%1\">%2</File>").arg(name, Url(QStringLiteral("/files/") + name));
    }
    SetDocument(QStringLiteral(R"(<?xml version="1.0"?><Project><Name>Three</Name><Documents>
<Folder Name="Arch">%1</Folder></Documents></Project>)")
                    .arg(files));
    TqvTreeObject* job = NewJobRun([](TNewFromPlanroomForm* F) {
        for (int i = 0; i < F->RzCheckTree1->topLevelItemCount(); ++i)
            F->RzCheckTree1->topLevelItem(i)->setCheckState(0, Qt::Checked);
    });
    ASSERT_NE(job, nullptr);
    ASSERT_EQ(job->GetName(), QStringLiteral("Three"));

    // The job number was not touched in the wizard, so the job has the project's name and the path
    // ends in "Three".
    ExpectStoredPages(Shell.Data.path(), QStringLiteral("\\Storages\\Local\\Jobs\\Three"), sheets);
}

TEST_F(PlanRoomTest, SyncMarksKnownFilesAndFindsNewOnes)
{
    StatusRecorder* status = TqvForm::Create<StatusRecorder>();
    // Nothing is ticked here. The job still stores the project document, and that is all the sync
    // needs.
    NewJobRun([](TNewFromPlanroomForm* F) { F->JobNumber->setText(QStringLiteral("Synced")); });
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    ASSERT_NE(job, nullptr);
    // Parses the stored document afresh on each call, so it shows the state after the latest sync.
    // Keys are cut to their last two parts: the file below Arch and Details reads
    // "details\d1.tif", which still tells files of the same name apart.
    const auto marks = [&] {
        QMap<QString, int> r;
        pugi::xml_document doc;
        QString error;
        EXPECT_TRUE(ParsePlanRoomDocument(PlanRoomDataOf(job), doc, error));
        ForEachPlanRoomFile(doc, [&](pugi::xml_node f) { r[PlanRoomFileKey(f).section('\\', -2)] = PlanRoomSyncCount(f); });
        return r;
    };

    // The first sync knows every file of the job's document.
    EXPECT_FALSE(SyncPlanRoomFile());
    EXPECT_EQ(marks(), (QMap<QString, int>{{"arch\\a1.pdf", 1}, {"details\\d1.tif", 1}, {"struct\\s1.dxf", 1}}));

    // The plan room adds a file, a same-named file in another folder and a
    // known name spelled in another case. Connect asks; No adds nothing.
    // The status goes connecting, connected.
    SetDocument(Document(QStringLiteral("<File Name=\"A2.pdf\">%1</File><Folder Name=\"Other\"><File "
                                        "Name=\"A1.pdf\">%1</File></Folder>")
                             .arg(Url(QStringLiteral("/files/a1.pdf"))))
                    .replace(QStringLiteral("\"D1.tif\""), QStringLiteral("\"d1.TIF\"")));
    // The answer is queued beforehand, because the question is asked and answered inside
    // ConnectToPlanroom.
    Dialogs.answer(mrNo);
    status->Statuses.clear();
    ConnectToPlanroom();
    // The status messages are posted, not sent, so the recorder sees them only after events have
    // been processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(status->Statuses, (QList<int>{qvConnecting, qvConnected}));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls.last().Msg, QStringLiteral("There are new pages!\nDo you want to add them?"));
    // Known files go from 1 to 2 and new ones start at 0. "d1.TIF" keeps its count because keys
    // are in lower case, while "other\a1.pdf" is new despite its name because the folder is part
    // of the key. The new document is stored although the answer was No.
    EXPECT_EQ(marks(), (QMap<QString, int>{{"arch\\a1.pdf", 2},
                                           {"details\\d1.tif", 2},
                                           {"arch\\a2.pdf", 0},
                                           {"other\\a1.pdf", 0},
                                           {"struct\\s1.dxf", 2}}));
    EXPECT_EQ(TqvAlias::GetLinkedObject(Job()), job);

    // At the next sync nothing is new any more.
    EXPECT_FALSE(SyncPlanRoomFile());
    // Being in the stored document is what makes a file known, not a count above 0: a2.pdf was at
    // 0 and now goes to 1 without being reported.
    EXPECT_EQ(marks().value(QStringLiteral("arch\\a2.pdf")), 1);
    EXPECT_EQ(Dialogs.Calls.size(), 1);
    delete status;
}

TEST_F(PlanRoomTest, NamesWithEscapesAreNotNewAtEverySync)
{
    SetDocument(QStringLiteral(R"(<Project><Name>E</Name><Documents><Folder Name="F">)"
                               R"(<File Name="a &lt; b &quot;c&quot; &#39;d&#39; &amp; e.pdf">%1</File>)"
                               R"(</Folder></Documents></Project>)")
                    .arg(Url(QStringLiteral("/files/a1.pdf"))));
    NewJobRun([](TNewFromPlanroomForm*) {});
    EXPECT_FALSE(SyncPlanRoomFile());
    EXPECT_FALSE(SyncPlanRoomFile());
    // The count reaches 2 only if the name read back from the job gives the same key as the name
    // from the server both times. A name changed by storing would be taken for a new file and
    // start again at 0.
    EXPECT_TRUE(PlanRoomDataOf(TqvAlias::GetLinkedObject(Job())).contains(QStringLiteral("SyncCount=\"2\"")));
}

TEST_F(PlanRoomTest, AnUnreachableRoomOrABadDocumentChangesNothing)
{
    StatusRecorder* status = TqvForm::Create<StatusRecorder>();
    NewJobRun([](TNewFromPlanroomForm* F) { F->JobNumber->setText(QStringLiteral("Lost")); });
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    ASSERT_NE(job, nullptr);
    // The document alone is compared later; the link property is changed on purpose by the cases.
    const QString before = PlanRoomDataOf(job);
    struct Case
    {
        const char* Name;
        std::function<void()> Break;
    } cases[] = {
        {"unreachable", [&] {
             WithoutUndo([&] {
                 job->Properties()->SetValue(QStringLiteral("PlanRoom Link"),
                                             Value(QStringLiteral("http://127.0.0.1:%1/project.xml").arg(FakeHttpServer::ClosedPort())));
             });
         }},
        {"not a document", [&] {
             // The case before has pointed the job at a closed port, so the link is set back
             // first. Otherwise this case would fail at the connection and never reach the bad
             // document.
             WithoutUndo([&] { job->Properties()->SetValue(QStringLiteral("PlanRoom Link"), Value(DocUrl())); });
             SetDocument(QStringLiteral("<html><body>Maintenance"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Break();
        Dialogs.Calls.clear();
        status->Statuses.clear();
        ConnectToPlanroom();
        QCoreApplication::processEvents();
        ASSERT_EQ(Dialogs.Calls.size(), 1);
        EXPECT_TRUE(Dialogs.Calls[0].Msg.startsWith(QStringLiteral("Error connecting to Plan Room.\n")))
            << Dialogs.Calls[0].Msg.toStdString();
        // Both kinds of failure look the same to a listener: connecting, then unable to connect,
        // with one message to the user.
        EXPECT_EQ(status->Statuses, (QList<int>{qvConnecting, qvUnableToConnect}));
        EXPECT_EQ(PlanRoomDataOf(job), before);
    }
    delete status;
}

// A plan room that takes the connection and never answers: the connection
// ends at the transfer time-out with its message, and a second Connect
// pressed while it waits starts nothing.
TEST_F(PlanRoomTest, AStalledRoomEndsWithAMessageAndASecondConnectStartsNothing)
{
    StatusRecorder* status = TqvForm::Create<StatusRecorder>();
    NewJobRun([](TNewFromPlanroomForm* F) { F->JobNumber->setText(QStringLiteral("Stalled")); });
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    ASSERT_NE(job, nullptr);
    const QString before = PlanRoomDataOf(job);
    QTcpServer stalled;
    ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;
    // Accepts and keeps the sockets without writing a byte, so the client stays connected and
    // waits. One signal may stand for several connections, hence the inner loop. The sockets
    // belong to the server and go with it.
    QObject::connect(&stalled, &QTcpServer::newConnection, &stalled, [&] {
        while (QTcpSocket* s = stalled.nextPendingConnection())
            held << s;
    });
    WithoutUndo([&] {
        job->Properties()->SetValue(QStringLiteral("PlanRoom Link"),
                                    Value(QStringLiteral("http://127.0.0.1:%1/project.xml").arg(stalled.serverPort())));
    });
    // The time-out is a static setting that all later requests share. The destructor puts it back
    // also when a failed assertion leaves the test early.
    struct RestoreTimeout
    {
        int Saved = TqvHTTP::TransferTimeoutMs;
        ~RestoreTimeout() { TqvHTTP::TransferTimeoutMs = Saved; }
    } restore;
    TqvHTTP::TransferTimeoutMs = 500;
    Dialogs.Calls.clear();
    status->Statuses.clear();
    bool runningDuring = false;
    // Fires at 150 ms, well inside the 500 ms time-out, while the first ConnectToPlanroom is still
    // waiting with events being processed. That is how the second call happens in the middle of
    // the first.
    QTimer::singleShot(150, [&] {
        runningDuring = PlanRoomConnecting();
        ConnectToPlanroom();
    });
    QElapsedTimer clock;
    clock.start();
    ConnectToPlanroom();
    QCoreApplication::processEvents();
    // A wide limit: the wait should end soon after 500 ms, and the margin is there for slow
    // machines.
    EXPECT_LT(clock.elapsed(), 8000);
    EXPECT_TRUE(runningDuring);
    EXPECT_FALSE(PlanRoomConnecting());
    // A second connection would have added its own pair of statuses, a second dialog and a second
    // held socket; the checks here cover all three.
    EXPECT_EQ(status->Statuses, (QList<int>{qvConnecting, qvUnableToConnect}));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("nothing was received"))) << Dialogs.Calls[0].Msg.toStdString();
    EXPECT_EQ(held.size(), 1) << "one request reached the room";
    EXPECT_EQ(PlanRoomDataOf(job), before);
    delete status;
}

TEST_F(PlanRoomTest, NewPagesAreAddedToTheOpenJob)
{
    NewJobRun([](TNewFromPlanroomForm* F) {
        F->JobNumber->setText(QStringLiteral("Growing"));
        F->txtDescription->setText(QStringLiteral("Kept"));
        Node(F, QStringLiteral("A1.pdf"))->setCheckState(0, Qt::Checked);
        Node(F, QStringLiteral("Details"))->setCheckState(0, Qt::Checked);
    });
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    ASSERT_NE(job, nullptr);
    // Marks the files of the first document as known, so that A2.pdf is the only new one at the
    // connection below.
    EXPECT_FALSE(SyncPlanRoomFile());
    SetDocument(Document(QStringLiteral("<File Name=\"A2.pdf\">%1</File>").arg(Url(QStringLiteral("/files/a1.pdf")))));
    QStringList diskBefore;

    // Yes to the question: the wizard in add-pages mode, the new file ticked.
    Dialogs.answer(mrYes);
    bool checked = false;
    DriveWizard([&](TNewFromPlanroomForm* F) {
        // Taken while the wizard is open: the sync has already stored the new document, but no
        // page has been added. The undo at the end should lead back to exactly this state, not to
        // the one before the connection.
        diskBefore = DiskState(Disk.filePath(QStringLiteral("Local/Jobs/Growing")));
        EXPECT_TRUE(F->AddingPages);
        EXPECT_EQ(F->windowTitle(), QStringLiteral("Add Pages from Planroom"));
        EXPECT_EQ(F->startId(), int(TNewFromPlanroomForm::wpSelectFiles));
        QTreeWidgetItem* a2 = Node(F, QStringLiteral("A2.pdf"));
        QTreeWidgetItem* a1 = Node(F, QStringLiteral("A1.pdf"));
        ASSERT_TRUE(a1 && a2);
        // The flag starts as false and is set only here, so checking it after the run also proves
        // that the wizard appeared.
        checked = a2->checkState(0) == Qt::Checked;
        EXPECT_EQ(a2->foreground(0).color(), QColor(Qt::red));
        // The page the job has: partly ticked, grey, fixed against clicks
        // and against its folder's cascade.
        EXPECT_EQ(a1->checkState(0), Qt::PartiallyChecked);
        EXPECT_EQ(a1->foreground(0).color(), QColor(Qt::gray));
        EXPECT_FALSE(a1->flags() & Qt::ItemIsUserCheckable);
        // S1.dxf is known from the earlier sync but was never taken into the job. It is neither
        // new nor present, so it is left unticked and can still be chosen.
        EXPECT_EQ(Node(F, QStringLiteral("S1.dxf"))->checkState(0), Qt::Unchecked);
        QTreeWidgetItem* details = Node(F, QStringLiteral("Details"));
        QTreeWidgetItem* d1 = Node(F, QStringLiteral("Details\\D1.tif"));
        details->setCheckState(0, Qt::Checked);
        details->setCheckState(0, Qt::Unchecked);
        EXPECT_EQ(d1->checkState(0), Qt::PartiallyChecked);
    });
    ConnectToPlanroom();
    EXPECT_TRUE(checked);
    EXPECT_EQ(TqvAlias::GetLinkedObject(Job()), job) << "the open job stays open";
    TqvTreeObject* pages = job->Items()->ByName(QStringLiteral("Pages"));
    // Converted and split (the wizard's defaults): a file's first sheet marks
    // it as there.
    EXPECT_EQ(Content(pages), "A1 - 1|A1 - 2|A1 - 3|Details/|A2 - 1|A2 - 2|A2 - 3");
    EXPECT_EQ(job->Properties()->GetValueString(QStringLiteral("Description"), QString()), QStringLiteral("Kept"));
    EXPECT_TRUE(TempLeft().isEmpty());

    // One undo takes the pages back, on disk too.
    EXPECT_EQ(ChangeGroupList()->Last()->Name, QStringLiteral("New Job"));
    CancelChanges();
    EXPECT_EQ(Content(pages), "A1 - 1|A1 - 2|A1 - 3|Details/");
    EXPECT_EQ(DiskState(Disk.filePath(QStringLiteral("Local/Jobs/Growing"))), diskBefore);
}

TEST_F(PlanRoomTest, HostileNamesWriteNothingOutsideTheTemporaryFolder)
{
    // The download paths of hostile names.
    TNewFromPlanroomForm form(nullptr, false);
    // A caption that is empty, or only dots such as "..", becomes "-" after the blanks around it
    // are cut: " . " followed by an empty caption gives "-/-". Dots inside a longer name do no
    // harm, so "..-..-x.pdf" stays as it is.
    struct Case
    {
        QStringList Captions;
        QString Target;
    } cases[] = {
        {{".."}, "-"},
        {{"..", "x.pdf"}, "-/x.pdf"},
        {{"..-..-x.pdf"}, "..-..-x.pdf"},
        {{"a-b.pdf"}, "a-b.pdf"},
        {{" . ", ""}, "-/-"},
    };
    for (const Case& c : cases) {
        QTreeWidgetItem* parent = nullptr;
        // Each caption hangs below the one before, the first directly in the tree, so the variable
        // ends up at the deepest node. The tree owns the nodes.
        for (const QString& caption : c.Captions)
            parent = parent ? new QTreeWidgetItem(parent, {caption}) : new QTreeWidgetItem(form.RzCheckTree1, {caption});
        EXPECT_EQ(TNewFromPlanroomForm::DownloadTarget(QStringLiteral("/tmp/t"), parent),
                  QStringLiteral("/tmp/t/") + c.Target)
            << c.Captions.join('|').toStdString();
    }

    // A whole run with such names from the server.
    SetDocument(QStringLiteral(R"(<Project><Name>../../evil</Name><Documents><Folder Name="Top">)"
                               R"(<Folder Name=".."><File Name="../../x.pdf">%1</File></Folder>)"
                               R"(<File Name="a/b.pdf">%1</File></Folder></Documents></Project>)")
                    .arg(Url(QStringLiteral("/files/a1.pdf"))));
    // One level above the run's own download folder; the program data folder checked further down
    // is two levels above it.
    const QString outside = QDir(TempFolder()).filePath(QStringLiteral("x.pdf"));
    std::string captions;
    NewJobRun([&](TNewFromPlanroomForm* F) {
        captions = Paths(F);
        // The project's name is refused as a job number.
        F->restart();
        F->next();
        EXPECT_EQ(F->currentId(), int(TNewFromPlanroomForm::wpJobInfo));
        F->JobNumber->setText(QStringLiteral("Safe"));
        F->cbConvertPDF->setChecked(false);
        for (int i = 0; i < F->RzCheckTree1->topLevelItemCount(); ++i)
            F->RzCheckTree1->topLevelItem(i)->setCheckState(0, Qt::Checked);
    });
    // Slashes in the server's names are already dashes in the captions, so one entry remains one
    // node and cannot pose as a path. A folder called ".." keeps that caption and is replaced only
    // in the download path and in the job.
    EXPECT_EQ(captions, "..|..\\..-..-x.pdf|a-b.pdf");
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_FALSE(QFile::exists(QDir(ProgramDataFolder()).filePath(QStringLiteral("x.pdf"))));
    EXPECT_TRUE(TempLeft().isEmpty());
    TqvTreeObject* pages = Jobs->Items()->ByName(QStringLiteral("Safe"))->Items()->ByName(QStringLiteral("Pages"));
    // Without conversion each PDF is a folder of pages named after its file, which is why "a-b"
    // ends in a slash. The server's ".." has become the folder "-".
    EXPECT_EQ(Content(pages), "a-b/|-/");
    EXPECT_EQ(Content(pages->Items()->ByName(QStringLiteral("-"))), "..-..-x/");
}

TEST_F(PlanRoomTest, TheJobNumberRefusesASlashWithTheBalloon)
{
    bool refused = false;
    QString balloon;
    DriveWizard(
        [&](TNewFromPlanroomForm* F) {
            F->show();
            F->JobNumber->setText(QStringLiteral("T7"));
            F->JobNumber->setFocus();
            QTest::keyClick(F->JobNumber, '/');
            refused = F->JobNumber->text() == QStringLiteral("T7");
            // Read in the hook, while the balloon is up; the form is rejected right after.
            balloon = QToolTip::isVisible() ? QToolTip::text() : QString();
        },
        false);
    EXPECT_FALSE(TNewFromPlanroomForm::Execute(DocUrl(), false, false));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(balloon.contains(QStringLiteral("Job number cannot include the following characters:")))
        << balloon.toStdString();
    EXPECT_TRUE(balloon.contains(QStringLiteral("/\\:*?")) || balloon.contains(QStringLiteral("/\\:*?&quot;")))
        << balloon.toStdString();
}

// Enter in the job number is no typed character: a valid number goes on to
// the next page as Next does.
TEST_F(PlanRoomTest, EnterInTheJobNumberMovesOn)
{
    // Neither value is a page of the wizard, so a hook that does not run, or stops at its
    // assertion, fails the checks below.
    int before = -1, after = -1;
    QString balloon;
    DriveWizard(
        [&](TNewFromPlanroomForm* F) {
            F->show();
            QApplication::setActiveWindow(F);
            // Key input and focus depend on an active window. The assertion leaves only the
            // lambda, and the wizard is still rejected afterwards.
            ASSERT_TRUE(QTest::qWaitForWindowActive(F));
            F->restart();
            before = F->currentId();
            F->JobNumber->setText(QStringLiteral("Tower H2"));
            F->JobNumber->setFocus();
            QTest::keyClick(F->JobNumber, Qt::Key_Return);
            after = F->currentId();
            balloon = QToolTip::isVisible() ? QToolTip::text() : QString();
        },
        false);
    EXPECT_FALSE(TNewFromPlanroomForm::Execute(DocUrl(), false, false));
    EXPECT_EQ(before, int(TNewFromPlanroomForm::wpJobInfo));
    EXPECT_NE(after, before) << "Enter stayed on the job page";
    EXPECT_FALSE(balloon.contains(QStringLiteral("cannot include"))) << balloon.toStdString();
}

// Finish opens the new job on its first page: the plan view is sent there
// (and the status bar names it), not left without a page.
TEST_F(PlanRoomTest, FinishShowsTheNewJobsFirstPage)
{
    TqvTreeObject* job = NewJobRun([](TNewFromPlanroomForm* F) {
        F->JobNumber->setText(QStringLiteral("Tower H2"));
        F->cbConvertPDF->setChecked(false);
        for (int i = 0; i < F->RzCheckTree1->topLevelItemCount(); ++i)
            F->RzCheckTree1->topLevelItem(i)->setCheckState(0, Qt::Checked);
    });
    ASSERT_NE(job, nullptr);
    // The tree begins with Current Set, but the page shown is the first sheet inside the A1
    // folder, matching the order of the job's Pages. The folder itself is not a page and is passed
    // over.
    EXPECT_EQ(Tools.ShownPage, QStringLiteral("A1 - 1"));
}

TEST_F(PlanRoomTest, TheProgramReachesThePlanRoom)
{
    // The start-up's services: the job dialogs, the pages panel and the
    // command line's link file.
    InstallJobDialogs();
    InstallPlanFileDialog();
    InstallOnlineProgramServices();
    EXPECT_TRUE(JobDialogs()->PlanroomAvailable());
    // The address is percent-encoded as a whole, so its colon and slashes come back only when the
    // link is decoded. The name and the comment form are those of a real link file.
    const QString link = writeLink(Files, QStringLiteral("tower.VorneLink"),
                                   QStringLiteral("<!-- OSTXML %1 -->\n").arg(QString::fromLatin1(QUrl::toPercentEncoding(DocUrl()))).toUtf8());
    DriveWizard([](TNewFromPlanroomForm* F) { F->JobNumber->setText(QStringLiteral("From Link")); });
    ProgramServices()->OpenPlanroomLinkFile(link);
    TqvTreeObject* job = TqvAlias::GetLinkedObject(Job());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->GetName(), QStringLiteral("From Link"));
    EXPECT_GT(Shown, 0);

    // The pages panel's Connect syncs the open job.
    SetDocument(Document(QStringLiteral("<File Name=\"A2.pdf\">x</File>")));
    Dialogs.answer(mrNo);
    PagesPanelServices()->ConnectToPlanroom();
    EXPECT_TRUE(PlanRoomDataOf(job).contains(QStringLiteral("A2.pdf")));

    // Get More Pages opens the add-pages wizard on the synced document.
    bool addPages = false;
    // Both parts matter: the wizard is in add-pages mode, and its tree comes from the document
    // that the Connect above has stored.
    DriveWizard([&](TNewFromPlanroomForm* F) { addPages = F->AddingPages && Node(F, QStringLiteral("A2.pdf")); }, false);
    PagesPanelServices()->GetMorePages();
    EXPECT_TRUE(addPages);

    // New Job From Planroom asks for a link file; none chosen, no wizard.
    const auto savedChooser = TNewFromPlanroomForm::ChooseLinkFile;
    QString chosen;
    TNewFromPlanroomForm::ChooseLinkFile = [&](QWidget*) { return chosen; };
    // The hook of the step before is still installed and would set the count if a wizard came up,
    // so a remaining 0 proves that none did.
    Shown = 0;
    JobDialogs()->NewFromPlanroom();
    EXPECT_EQ(Shown, 0);
    chosen = link;
    QString number;
    DriveWizard([&](TNewFromPlanroomForm* F) { number = F->JobNumber->text(); }, false);
    JobDialogs()->NewFromPlanroom();
    EXPECT_EQ(number, QStringLiteral("Tower 7"));
    TNewFromPlanroomForm::ChooseLinkFile = savedChooser;

    // The services are global to the program; without this, later tests would find the dialogs and
    // panels of this one installed.
    SetJobDialogs(nullptr);
    SetPagesPanelServices(nullptr);
    SetProgramServices(nullptr);
}

TEST_F(PlanRoomTest, AnUnreachableRoomGivesOneErrorAndNoWizard)
{
    // The hook is a trap: the wizard must not appear at all when the document cannot be fetched.
    // If it did, the test would fail and the form would be rejected so that the run does not hang.
    DriveWizard([](TNewFromPlanroomForm*) { ADD_FAILURE() << "no wizard"; }, false);
    EXPECT_FALSE(TNewFromPlanroomForm::Execute(
        QStringLiteral("http://127.0.0.1:%1/project.xml").arg(FakeHttpServer::ClosedPort()), false, false));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.startsWith(QStringLiteral("Error connecting to Plan Room.\n\n")));
    EXPECT_EQ(Jobs->Items()->Count(), 0);
}

} // namespace

namespace {

TEST_F(PlanRoomTest, CancelInTheWaitWindowCutsTheDownload)
{
    Server.SetReply("GET", QStringLiteral("/slow.xml"), {200, QByteArray(200000, ' '), 1000, 20});
    DriveWizard([](TNewFromPlanroomForm*) { ADD_FAILURE() << "no wizard"; }, false);
    bool clicked = false;
    // Execute blocks until the download is over, so the click has to come from a timer that fires
    // while it waits.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Clicks only after the server has received the request. An earlier click would cancel
        // before there was a transfer to cut.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* wait = qobject_cast<TWaitForm*>(w); wait && wait->isVisible() && Server.Received.size() > 0) {
                EXPECT_EQ(wait->Label1->text(), QStringLiteral("Downloading Planroom File"));
                // Stopped before the click, because handling the click may process events and let
                // the timer fire again.
                poll.stop();
                clicked = true;
                QTest::mouseClick(wait->btnCancel, Qt::LeftButton);
                return;
            }
    });
    poll.start(20);
    EXPECT_FALSE(TNewFromPlanroomForm::Execute(Url(QStringLiteral("/slow.xml")), false, false));
    EXPECT_TRUE(clicked);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    // Cancelling is reported with the same opening words as a failed connection, and just once.
    EXPECT_TRUE(Dialogs.Calls[0].Msg.startsWith(QStringLiteral("Error connecting to Plan Room.\n\n")));
    // The window may still exist as an object, so what counts is whether it is visible.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TWaitForm*>(w) && w->isVisible()) << "the wait window closes";
}

TEST_F(PlanRoomTest, FinishWithoutALocationGoesBackToTheJobPage)
{
    TNewFromPlanroomForm form(nullptr, false);
    QString error;
    // Loads the project from text, without a request to the server, so the form can be driven page
    // by page with no nested event loop.
    ASSERT_TRUE(form.LoadDocument(Document(), false, error)) << error.toStdString();
    form.show();
    form.restart();
    form.cmbJobLocations->setCurrentIndex(-1);
    // Next on the job page is refused with the hint on the list.
    form.next();
    EXPECT_EQ(form.currentId(), int(TNewFromPlanroomForm::wpJobInfo));
    const auto balloon = [] { return QToolTip::isVisible() ? QToolTip::text() : QString(); };
    EXPECT_TRUE(balloon().contains(QStringLiteral("Please select a location for the new job!"))) << balloon().toStdString();
    QToolTip::hideText();
    // A tooltip does not vanish at once when hidden. The loop waits up to one second, 50 times 20
    // ms, so that the check further down cannot read this first balloon.
    for (int i = 0; i < 50 && QToolTip::isVisible(); ++i)
        QTest::qWait(20);
    // So is Finish, should the location go once the page was passed.
    form.cmbJobLocations->setCurrentIndex(0);
    // Three steps lead from the job page to the ready page, now that a location is chosen.
    form.next();
    form.next();
    form.next();
    ASSERT_EQ(form.currentId(), int(TNewFromPlanroomForm::wpReady));
    form.cmbJobLocations->setCurrentIndex(-1);
    // The refusal returns false at once, but the balloon may come later, hence the wait of up to
    // half a second below. The wizard has gone back to the job page by then, and neither a
    // download folder nor a job has been made.
    EXPECT_FALSE(form.PrepareDownload());
    for (int i = 0; i < 25 && balloon().isEmpty(); ++i)
        QTest::qWait(20);
    EXPECT_EQ(form.currentId(), int(TNewFromPlanroomForm::wpJobInfo));
    EXPECT_TRUE(balloon().contains(QStringLiteral("Please select a location for the new job!"))) << balloon().toStdString();
    EXPECT_TRUE(TempLeft().isEmpty());
    EXPECT_EQ(Jobs->Items()->Count(), 0);
}

TEST_F(PlanRoomTest, AddingPagesNeedsAPlanRoomJob)
{
    // A job made by hand, without the link property that a wizard run leaves in it.
    TqvTreeObject* plain = AddJob(Jobs, QStringLiteral("Plain"));
    Job()->Open(plain);
    InstallJobDialogs();
    DriveWizard([](TNewFromPlanroomForm*) { ADD_FAILURE() << "no wizard"; }, false);
    JobDialogs()->AddPagesFromPlanroom();
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Error connecting to Plan Room.\n\nThe open job has no plan room link."));
    // Connect and Get More Pages leave such a job alone.
    ConnectToPlanroom();
    // These two stay silent where the explicit Add Pages command above reports an error: the
    // number of dialogs remains 1, and the server has received no request in the whole test.
    GetMorePages();
    EXPECT_FALSE(SyncPlanRoomFile());
    EXPECT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Server.Received.isEmpty());
    SetJobDialogs(nullptr);
}

} // namespace
