// The online-takeoff import: the archive's rows and lenient attributes, the
// colours, and whole runs of the dialog against a fake service on
// 127.0.0.1 over real folder storages, with a PDF and a three-frame TIFF
// downloaded, the job opened and its takeoff read back by a fresh storage.
#include "../jobs/JobDialogFixture.h"
#include "FakeHttpServer.h"
#include "StallingPeers.h"
#include "PdfFixtures.h"
#include "StoredPages.h"

#include <QElapsedTimer>
#include <limits>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QTreeWidget>
#include <QUrlQuery>
#include <QStackedWidget>
#include <QTest>

#include <cmath>
#include <pugixml.hpp>
#include <tiffio.h>

#include "base/qvActionLog.h"
#include "base/qvZipFiles.h"
#include "jobs/qvPlanFilePages.h"
#include "model/qvSettings.h"
#include "model/qvUserPIN.h"
#include "online/OLTImportForm.h"
#include "jobs/NewJobUnit.h"
#include "online/qvOLTArchive.h"
#include "online/qvOLTJob.h"
#include "online/qvOLTTakeoff.h"
#include "pages/qvArea.h"
#include "pages/qvCount.h"
#include "pages/qvDimension.h"
#include "pages/qvLinear.h"
#include "pages/qvNote.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"
#include "pages/qvSections.h"
#include "pages/qvSegment.h"

namespace {

// Packs AXml as the one entry of a zip made in memory and writes it to AFile. The entry name is a
// parameter so that a test can store the XML under a wrong or differently cased name. The return
// type has to be void because ASSERT_TRUE returns from the function; the caller then carries on
// without an archive.
void writeArchive(const QString& AFile, const QByteArray& AXml, const QString& AEntry = QStringLiteral("XMLData.XML"))
{
    QFile f(AFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ZipInMemory({{AEntry, AXml}}, QString(), 6));
}

// A TIFF of AFrames white frames of the size.
bool writeTiff(const QString& AFile, int AFrames, int AWidth, int AHeight)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(AFile).constData(), "w");
    if (!tif)
        return false;
    // At one bit a pixel a row takes its width rounded up to whole bytes: 100 pixels need (100 +
    // 7) / 8 = 13 bytes. The same zeroed row serves for the whole image.
    std::vector<uint8_t> row(size_t((AWidth + 7) / 8), 0);
    for (int f = 0; f < AFrames; ++f) {
        // The tags belong to the current directory and start afresh after TIFFWriteDirectory, so
        // they are set again for every frame.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(AWidth));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(AHeight));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        // With this photometric a zero bit is white, which is why the zeroed row gives a blank
        // sheet.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // CCITT Group 4 handles bilevel data only, so it depends on the one bit and one sample set
        // above.
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // The full height as strip size keeps a frame in a single strip.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(AHeight));
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        // The frame number counts from 0 and is stored together with the total.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(f), uint16_t(AFrames));
        for (int y = 0; y < AHeight; ++y)
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        // Finishes this frame and opens a new directory; without it the next round would write
        // over the same frame.
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return true;
}

// A file that cannot be opened gives empty bytes and no failure here, so the callers assert that
// the file was made before they read it.
QByteArray fileBytes(const QString& AFile)
{
    QFile f(AFile);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

TEST(OLTArchive, RowsFollowTheArchiveAndItsLenientRules)
{
    QTemporaryDir dir;
    // 120 characters, longer than the 96 a page name keeps.
    const QString longName(120, QLatin1Char('L'));
    // The element names vary in case on purpose, and the values include a decimal comma, a width
    // that is no number, missing names and a Boolean word the reader does not accept. The rows
    // below show which of these are tolerated and which cost the row.
    const QByteArray xml = QStringLiteral(R"(<job name=" Tower " description="D" notes="N">
  <folder name="A"><folder name="B"><Folder name=" C ">
    <PAGE name="P1" cryptedurl="k1" width="100,5" height="x">
      <digitizer name="L" digitizer_item="5" color="255" transparency="0.25" visible="false">
        <Takeoff_Points><g type="0"><p x="1" y="2"/><p x="3" y="4" type="1"/></g>
          <g type="-1"><p x="5" y="6"/><p x="7.5" y="8"/></g><g type="3"><p/><p/></g></Takeoff_Points>
      </digitizer>
      <note text="hi" autoSize="1" autoCenter="FALSE" left="1.6" align="2"/>
      <note text="bad" autoSize="yes"/>
    </PAGE>
  </Folder></folder></folder>
  <folder><page/></folder>
  <other><page name="skipped"/></other>
  <page name="%1"/>
</job>)")
                               .arg(longName)
                               .toUtf8();
    writeArchive(dir.filePath(QStringLiteral("a.vorneolt")), xml);
    TqvOLTArchive a;
    QString error;
    ASSERT_TRUE(a.Open(dir.filePath(QStringLiteral("a.vorneolt")), error)) << error.toStdString();
    // The job name keeps its blanks, whereas the folder name " C " further down is trimmed.
    EXPECT_EQ(a.sJobName, QStringLiteral(" Tower "));
    EXPECT_EQ(a.sDescription, QStringLiteral("D"));
    EXPECT_EQ(a.sSuppliedNotes, QStringLiteral("N"));
    a.ReadRows(QStringLiteral("/t/"));

    // A, B and C come from the nested elements and the fourth from the folder without a name, so
    // the rows are in document order with parents first.
    ASSERT_EQ(a.mem_Folders.size(), 4);
    EXPECT_EQ(a.mem_Folders[2].FOLDER_NAME, QStringLiteral("C"));
    EXPECT_EQ(a.mem_Folders[2].FOLDER_PATH, QStringLiteral("/t/A/B/C/"));
    EXPECT_EQ(a.mem_Folders[3].FOLDER_NAME, QStringLiteral("Unnamed"));

    ASSERT_EQ(a.mem_Pages.size(), 3) << "the unknown element and its page are skipped";
    // The path is the root given to ReadRows, then the folder names, then the page name. The key
    // k1 has no extension, and the file gets .pdf.
    EXPECT_EQ(a.mem_Pages[0].PAGE_FILESPEC, QStringLiteral("/t/A/B/C/P1.pdf"));
    EXPECT_EQ(a.mem_Pages[0].CRYPT_URL, QStringLiteral("k1"));
    // "100,5" is read with its comma as the decimal point. The height "x" is no number and becomes
    // 0 without failing the page.
    EXPECT_DOUBLE_EQ(a.mem_Pages[0].WIDTH, 100.5);
    EXPECT_DOUBLE_EQ(a.mem_Pages[0].HEIGHT, 0);
    EXPECT_EQ(a.mem_Pages[1].PAGE_NAME, QStringLiteral("Unnamed"));
    EXPECT_EQ(a.mem_Pages[1].CRYPT_URL, QStringLiteral("n/a"));
    EXPECT_EQ(a.mem_Pages[2].PAGE_NAME, longName.left(96));

    ASSERT_EQ(a.mem_Digitizers.size(), 1);
    const TOLTDigitizerRow& d = a.mem_Digitizers[0];
    EXPECT_EQ(d.PAGE_GUID, a.mem_Pages[0].GUID);
    EXPECT_EQ(d.DIGITIZER_TYPE, 5);
    EXPECT_EQ(d.DIGITIZER_COLOR, 255);
    // A missing description is filled with a fixed word and is not reported as a problem.
    EXPECT_EQ(d.DIGITIZER_DESCR, QStringLiteral("unsupplied"));
    EXPECT_DOUBLE_EQ(d.DIGITIZER_TRANSPARENCY, 0.25);
    EXPECT_FALSE(d.DIGITIZER_VISIBLE);
    const QList<TOLTPointRow> points = a.PointsOf(d.GUID);
    ASSERT_EQ(points.size(), 6);
    // The first point of a group marks its start: -10 for a group of type -1 and 10 for the
    // others. The points after it carry the group's type. So types 0, -1 and 3 with two points
    // each give 10, 0, then -10, -1, then 10, 3.
    const int states[] = {10, 0, -10, -1, 10, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(points[i].POINT_STATE, states[i]) << i;
    // This is the type attribute of the point itself, separate from the state it gets from its
    // group.
    EXPECT_EQ(points[1].TYPE, 1);
    EXPECT_DOUBLE_EQ(points[3].POINT_X, 7.5);

    ASSERT_EQ(a.mem_Notes.size(), 1) << "the note with a bad Boolean word is left out";
    // The number 1 and the word FALSE in capitals both count as Boolean words.
    EXPECT_TRUE(a.mem_Notes[0].NOTE_AUTOSIZE);
    EXPECT_FALSE(a.mem_Notes[0].NOTE_AUTOCEN);
    // 1.6 is rounded to the nearest whole number; cutting it off would give 1.
    EXPECT_EQ(a.mem_Notes[0].LEFT, 2);
    EXPECT_EQ(a.mem_Notes[0].NOTE_ALIGN, 2);
    EXPECT_EQ(a.mem_Notes[0].NOTE_FONT, QStringLiteral("Arial"));
    EXPECT_EQ(a.mem_Notes[0].NOTE_BORDER, QStringLiteral("255"));
    // The rejected note is the one entry. The unknown element, the missing names and the
    // unreadable height pass without a message.
    ASSERT_EQ(a.Problems.size(), 1);
    EXPECT_TRUE(a.Problems[0].contains(QStringLiteral("P1"))) << a.Problems[0].toStdString();
    EXPECT_TRUE(a.Problems[0].contains(QStringLiteral("(FAILED)")));
}

// Coordinates and sizes that are no number on a page (not finite, or far
// beyond any page) fail their row with a message; the other rows stay.
TEST(OLTArchive, RowsWithCoordinatesOffAnyPageFail)
{
    QTemporaryDir dir;
    // Every bad value sits beside sound ones, such as the first point of "NaN", so the test can
    // tell whether a whole row is dropped or just the value. "Good" has a decimal comma and a
    // negative coordinate, which are both allowed.
    const QByteArray xml = R"(<job name="J">
  <page name="P" width="100" height="80">
    <digitizer name="Good"><takeoff_points><g type="0"><p x="1" y="2"/><p x="3,5" y="-4"/></g></takeoff_points></digitizer>
    <digitizer name="NaN"><takeoff_points><g type="0"><p x="1" y="2"/><p x="nan" y="2"/></g></takeoff_points></digitizer>
    <digitizer name="Inf"><takeoff_points><g type="0"><p x="1" y="-inf"/></g></takeoff_points></digitizer>
    <digitizer name="Huge"><takeoff_points><g type="0"><p x="1e300" y="2"/></g></takeoff_points></digitizer>
    <note text="fine" left="1" top="2" right="30" bottom="40"/>
    <note text="far" left="1" top="2" right="1e300" bottom="40"/>
    <note text="nan" left="NaN" top="2" right="3" bottom="4"/>
  </page>
  <page name="Endless" width="inf" height="10"><digitizer name="Lost"/></page>
</job>)";
    writeArchive(dir.filePath(QStringLiteral("n.vorneolt")), xml);
    TqvOLTArchive a;
    QString error;
    // The XML itself is well formed, so opening succeeds; the values are judged by ReadRows.
    ASSERT_TRUE(a.Open(dir.filePath(QStringLiteral("n.vorneolt")), error)) << error.toStdString();
    a.ReadRows(QStringLiteral("/t/"));
    // "Endless" fails for its infinite width and takes its digitizer "Lost" with it, leaving P as
    // the one page.
    ASSERT_EQ(a.mem_Pages.size(), 1);
    EXPECT_EQ(a.mem_Pages[0].PAGE_NAME, QStringLiteral("P"));
    ASSERT_EQ(a.mem_Digitizers.size(), 1);
    EXPECT_EQ(a.mem_Digitizers[0].DIGITIZER_NAME, QStringLiteral("Good"));
    // The two points are those of "Good". The sound first point of "NaN" must not stay behind,
    // because it would have no digitizer row to belong to.
    ASSERT_EQ(a.mem_TakeOffPoints.size(), 2) << "no point of a failed row is kept";
    for (const TOLTPointRow& p : a.mem_TakeOffPoints) {
        EXPECT_TRUE(std::isfinite(p.POINT_X) && std::isfinite(p.POINT_Y));
        EXPECT_EQ(p.GUID, a.mem_Digitizers[0].GUID);
    }
    ASSERT_EQ(a.mem_Notes.size(), 1);
    EXPECT_EQ(a.mem_Notes[0].NOTE_TEXT, QStringLiteral("fine"));
    // Three digitizers, two notes and the page "Endless" make six. "Lost" adds no line of its own,
    // as it goes with its page.
    ASSERT_EQ(a.Problems.size(), 6) << a.Problems.join('\n').toStdString();
    // The filter is case sensitive, so a line that mentions the note "nan" is not counted for the
    // digitizer "NaN".
    for (const char* name : {"NaN", "Inf", "Huge", "Endless"})
        EXPECT_EQ(a.Problems.filter(QString::fromLatin1(name)).size(), 1) << name;
    for (const QString& p : a.Problems)
        EXPECT_TRUE(p.contains(QStringLiteral("(FAILED)"))) << p.toStdString();
}

// Runs the same text through three readers that differ in strictness. Boolean falls back to its
// default for a word it does not know, so "x" gives true here. Number does the same for text that
// is no number. BooleanWord takes numbers and the words true and false in either case, and reports
// anything else, such as "Yes" or "T", through its ok flag.
TEST(OLTArchive, AttributeRules)
{
    struct Case
    {
        const char* Value; // nullptr: missing
        bool Boolean;      // with default true
        double Number;     // with default -1
        bool WordOk;
        bool Word; // with default false
    } cases[] = {
        {nullptr, true, -1, true, false}, {"", true, -1, true, false},   {"1", true, 1, true, true},
        {"Yes", true, -1, false, false},  {"no", false, -1, false, false}, {"T", true, -1, false, false},
        {"false", false, -1, true, false}, {"TRUE", true, -1, true, true}, {"0", false, 0, true, false},
        {"2,5", true, 2.5, true, true},   {"x", true, -1, false, false},  {"0.0", false, 0, true, false},
    };
    for (const Case& c : cases) {
        pugi::xml_document doc;
        pugi::xml_node n = doc.append_child("e");
        // A missing attribute and an empty one are separate cases; both give the defaults and
        // neither is an error.
        if (c.Value)
            n.append_attribute("A").set_value(c.Value);
        const std::string label = c.Value ? c.Value : "(missing)";
        // The attribute was stored as "A" and is asked for as "a", so these calls also check that
        // the case of the name does not matter.
        EXPECT_EQ(OLTAttr::Boolean(n, "a", true), c.Boolean) << label;
        EXPECT_DOUBLE_EQ(OLTAttr::Number(n, "a", -1), c.Number) << label;
        bool ok = true;
        const bool word = OLTAttr::BooleanWord(n, "a", false, ok);
        EXPECT_EQ(ok, c.WordOk) << label;
        // The returned word has a meaning only when ok is still true, so it is not compared after
        // a refusal.
        if (ok) {
            EXPECT_EQ(word, c.Word) << label;
        }
    }
    struct NameCase
    {
        QString In, Out;
    } names[] = {{"..", "-"}, {".", "-"}, {"", "-"}, {"../../evil", "..-..-evil"}, {"a\\b:c", "a-b-c"},
                 {" A101 ", "A101"}, {QStringLiteral("x\ny"), "x-y"}};
    // Slashes, backslashes, colons and line breaks each become a dash, and outer blanks go. A name
    // that is empty or just "." or ".." becomes a single dash, since it could not stand for a file
    // of its own. In "../../evil" the dots may stay, as without the slashes "..-..-evil" is one
    // plain name.
    for (const NameCase& c : names)
        EXPECT_EQ(OLTSafeFileName(c.In), c.Out) << c.In.toStdString();
}

TEST(OLTArchive, UnreadableArchivesSayWhy)
{
    QTemporaryDir dir;
    const QString notZip = dir.filePath(QStringLiteral("n.vorneolt"));
    QFile f(notZip);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a zip at all");
    f.close();
    const QString noEntry = dir.filePath(QStringLiteral("e.vorneolt"));
    writeArchive(noEntry, "<job/>", QStringLiteral("Other.xml"));
    const QString badXml = dir.filePath(QStringLiteral("b.vorneolt"));
    // The page element is still open when the job element closes, so the entry is found but does
    // not parse.
    writeArchive(badXml, "<job><page></job>");
    const QString lowerCase = dir.filePath(QStringLiteral("l.vorneolt"));
    writeArchive(lowerCase, "<job name='J'/>", QStringLiteral("xmldata.xml"));
    // 20,000 folders inside each other: a small file, refused before any
    // walk of the tree.
    const QString deep = dir.filePath(QStringLiteral("d.vorneolt"));
    // The opening and closing tags match in number, so the XML is well formed and the refusal can
    // come only from the nesting limit.
    writeArchive(deep, "<job>" + QByteArray("<folder name='f'>").repeated(20000) + QByteArray("</folder>").repeated(20000) +
                           "</job>");
    // An empty Start means that the archive must open. This holds for the lower-case entry name,
    // which shows that the entry is found whatever its case.
    struct Case
    {
        QString File;
        QString Start;
    } cases[] = {{notZip, "Error opening file.\r\n"},
                 {dir.filePath(QStringLiteral("missing.vorneolt")), "Error opening file.\r\n"},
                 {noEntry, "Error loading file.\r\n"},
                 {badXml, "Error loading file.\r\n"},
                 {deep, "Error loading file.\r\n\"XMLData.XML\" nests its XML more than 256 levels"},
                 {lowerCase, ""}};
    for (const Case& c : cases) {
        TqvOLTArchive a;
        QString error;
        // Open has to return true exactly when no error start is listed for the case.
        EXPECT_EQ(a.Open(c.File, error), c.Start.isEmpty()) << c.File.toStdString();
        EXPECT_TRUE(c.Start.isEmpty() || error.startsWith(c.Start)) << c.File.toStdString() << ": " << error.toStdString();
        if (!c.Start.isEmpty()) {
            // The fixed start alone would not help a user, so the message must be longer than it.
            EXPECT_GT(error.size(), c.Start.size()) << "the reason follows";
        }
    }
}

// The archive holds a colour with red in the high byte and blue in the low one, while a TColor has
// them the other way round, so the outer bytes swap. 0x123456 becomes 0x563412, and 255, pure
// blue, becomes 0xFF0000 or 16711680. Bits above the lower 24 are dropped: 0x1FF0000 gives the
// same 255 as 0xFF0000.
TEST(OLTColors, ArchiveColoursBecomeColourValues)
{
    struct Case
    {
        int32_t In;
        TColor Out;
    } cases[] = {{255, 16711680}, {0xFF0000, 255}, {0x1FF0000, 255}, {0x00FF00, 0x00FF00}, {0x123456, 0x563412},
                 {0, 0}, {int32_t(0xFFFFFFFF), 0xFFFFFF}};
    for (const Case& c : cases)
        EXPECT_EQ(ConvertIntToHexStringToColor(c.In), c.Out) << c.In;
    // The leading # is optional, and the swap is the same as for numbers.
    EXPECT_EQ(HTML2Color(QStringLiteral("#0000FF")), 16711680);
    EXPECT_EQ(HTML2Color(QStringLiteral("FF0000")), 255);
    // Text that is no colour gives 0, which is black, and not an error.
    EXPECT_EQ(HTML2Color(QStringLiteral("xyz")), 0);
}

TEST(OLTAddress, ThePINTravelsOnlyOverHttpsOrToThisMachine)
{
    struct Case
    {
        const char* Address;
        bool Allowed;
    } cases[] = {{"https://www.quarvelle.example", true}, {"http://www.quarvelle.example", false},
                 {"http://127.0.0.1:8080", true},          {"http://localhost:1", true},
                 {"http://[::1]:9", true},                  {"ftp://127.0.0.1", false},
                 {"http://10.0.0.1", false},                {"not an address", false}};
    for (const Case& c : cases)
        EXPECT_EQ(OnlineTakeoffAddressProblem(QString::fromLatin1(c.Address)).isEmpty(), c.Allowed) << c.Address;
}

// ---- The dialog's runs ------------------------------------------------------------------------

class OLTImportTest : public JobDialogFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because the lines below need its Disk folder and its settings.
        JobDialogFixture::SetUp();
        // The PIN file is moved into the test's folder before a PIN is stored, so that the PIN of
        // whoever runs the tests is not overwritten.
        SetUserPINFileName(Disk.filePath(QStringLiteral("pin")));
        ASSERT_TRUE(SetUserPIN(cPIN));
        WithoutUndo([&] {
            // The blanks around the number are deliberate: the lookup is expected to send it
            // trimmed.
            Settings()->SetSetting(QStringLiteral("CustomerNum"), Value(QStringLiteral(" C77 ")), false);
            Settings()->SetSetting(QStringLiteral("OLTAKEOFFADDRESS"), Value(Server.Address()), false);
        });
        // Plays both halves of the service. A request to desktop.php with a key is answered with
        // the address of a file, as plain text in the body; a request to that address under
        // /files/ is then answered from Files. The path is split from the query first, so that the
        // two can be told apart whatever parameters follow.
        Server.Handler = [this](const FakeHttpServer::Request& ARequest, FakeHttpServer::Reply& AReply) {
            const QString path = ARequest.Target.section(QLatin1Char('?'), 0, 0);
            if (path == QLatin1String("/OLTakeoff/desktop.php")) {
                const QUrlQuery q(ARequest.Target.section(QLatin1Char('?'), 1));
                const QString key = q.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded);
                // Kept in the order of the requests and already decoded, so a test can compare
                // them with the keys in its archive.
                Keys << key;
                AReply.Status = 200;
                if (key == QLatin1String("boom"))
                    AReply.Status = 500;
                // A refusal is the exact body "404" under status 200. The key "probe" gets the
                // same text with a blank after it, which has to count as an address, and "boom"
                // gets a normal body whose status of 500 must make it fail.
                AReply.Body = key == QLatin1String("k404") ? QByteArray("404")
                              : key == QLatin1String("probe") ? QByteArray("404 ")
                                                              : (Server.Address() + "/files/" + key).toUtf8();
            } else if (path.startsWith(QLatin1String("/files/"))) {
                AReply.Status = 200;
                // Seven is the length of "/files/". A key without an entry gets an empty body with
                // status 200, not an error.
                AReply.Body = Files.value(path.mid(7));
            }
        };
    }
    void TearDown() override
    {
        // OnShown is static and holds a lambda that captured a test's locals by reference, so it
        // must not survive into the next test.
        TForm_OLTImport::OnShown = nullptr;
        // Done before the base is taken down, while the folder with the PIN file still exists.
        SetUserPINFileName(QString());
        JobDialogFixture::TearDown();
    }
    // Runs the queued work until the run ended.
    static void WaitRun(TForm_OLTImport* AForm)
    {
        // Loading starts from the event loop, so the wait processes events and does not block. It
        // gives up after 60 seconds. A failure line followed by an indented line also ends it,
        // since a failed run may not count as completed; a test that needs completion therefore
        // checks RunCompleted afterwards.
        QElapsedTimer t;
        t.start();
        while (!AForm->RunCompleted() && t.elapsed() < 60000 &&
               !AForm->LogText().contains(QStringLiteral("(FAILED)...\n          ")))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The file name is the same on each call, so a new archive replaces the last one, and a path
    // returned earlier then leads to the new content.
    QString Archive(const QByteArray& AXml)
    {
        const QString file = Disk.filePath(QStringLiteral("job.vorneolt"));
        writeArchive(file, AXml);
        return file;
    }
    // Children are loaded on demand, so the list is loaded before it is searched. A null parent
    // gives null, which lets calls be nested several folders deep with a single check at the end.
    static TqvTreeObject* Child(TqvTreeObject* AParent, const QString& AName)
    {
        if (AParent && !AParent->GetChildListLoaded())
            AParent->LoadChildrenList();
        return AParent ? AParent->Items()->ByName(AName) : nullptr;
    }
    // The job as its storage reads it again from the disk.
    TqvTreeObject* Reread(const QString& AName)
    {
        // The open job is closed before its storage is unloaded, as it is linked to an object of
        // that storage. After the unload the job is looked up afresh from the storage, so callers
        // use the returned pointer in place of any they held before.
        if (Job()->LinkedObject())
            Job()->Close();
        Local->Unload();
        TqvTreeObject* job = Child(JobsFolderOf(Local), AName);
        if (job)
            job->LoadTree();
        return job;
    }
    // Works for a takeoff object and for a section alike, so calling it on an area's section
    // returns the cuts inside it. A null object gives an empty list.
    static QList<TqvSection*> Sections(TqvTreeObject* AObject)
    {
        if (AObject && !AObject->GetChildListLoaded())
            AObject->LoadChildrenList();
        QList<TqvSection*> r;
        for (int i = 0; AObject && i < AObject->Items()->Count(); ++i)
            if (auto* s = dynamic_cast<TqvSection*>(AObject->Items()->GetItem(i)))
                r << s;
        return r;
    }
    // The class is tested with InheritsFrom and the item then cast without a check, so AClass has
    // to be TqvDrawObject or a class derived from it.
    static QList<TqvDrawObject*> DrawObjects(TqvTreeObject* APage, TqvClass AClass)
    {
        if (APage && !APage->GetChildListLoaded())
            APage->LoadChildrenList();
        QList<TqvDrawObject*> r;
        for (int i = 0; APage && i < APage->Items()->Count(); ++i)
            if (APage->Items()->GetItem(i)->InheritsFrom(AClass))
                r << static_cast<TqvDrawObject*>(APage->Items()->GetItem(i));
        return r;
    }

    // A job AName built from a one-page PDF (its path in APdf), with its
    // page rows' GUIDs in AMade; null when the build failed.
    TqvTreeObject* OnePdfPageJob(const QString& AName, QString& APdf, QHash<QString, QString>& AMade)
    {
        // The page is converted at 200 dpi and comes out 1700 by 2200, the size the factors in the
        // tests are worked out from: a row 850 wide gives 1700 / 850 = 2.
        APdf = Disk.filePath(QStringLiteral("p.pdf"));
        EXPECT_TRUE(MakePdfFixture(APdf, {PdfFixturePage{}}));
        TOLTJobChoices choices;
        choices.JobsFolder = Jobs;
        choices.JobName = AName;
        choices.Pages = OLTPageCreationOptions(true, 1, 200, true, false, true);
        QString error;
        TqvTreeObject* job = OLTBuildJob(choices, {TOLTFile{APdf, QStringLiteral("p.pdf")}}, AMade, {}, error);
        EXPECT_TRUE(job) << error.toStdString();
        return job;
    }

    // The archive's one page row "page-row" ("P", AWidth by AHeight) for the
    // page made from APdf, its factors set; the job page, or null.
    static TqvPage* PageRow(TqvOLTArchive& AArchive, TqvTreeObject* AJob, const QString& APdf,
                            const QHash<QString, QString>& AMade, double AWidth, double AHeight)
    {
        // AArchive must have no page rows yet, because the page is looked up through entry 0 at
        // the end. The row is matched to the page by its file path, and ExtractPageGUIDS then
        // writes the page's GUID into the stored row and not into this local copy.
        TOLTPageRow row;
        row.GUID = QStringLiteral("page-row");
        row.PAGE_NAME = QStringLiteral("P");
        row.PAGE_FILESPEC = APdf;
        row.WIDTH = AWidth;
        row.HEIGHT = AHeight;
        AArchive.mem_Pages << row;
        TOLTRunSink sink;
        EXPECT_TRUE(ExtractPageGUIDS(AArchive, AJob, AMade, sink));
        return FindPageFromPageGUID(AJob, AArchive.mem_Pages[0].QV_GUID);
    }

    // Holds an ampersand and a blank, which would break the query string if they were not encoded.
    // That is also why the log checks look for the plain form and the encoded one.
    static inline const QString cPIN = QStringLiteral("9&9 1");
    FakeHttpServer Server;
    // The bytes served under /files/, by key.
    QHash<QString, QByteArray> Files;
    QStringList Keys;
};

// Page One is sized for two different factors, so that mixing up the axes shows: 1700 / 850 = 2
// across and 2200 / 733.33 = 3 down. Its digitizers cover the kinds the import knows and one,
// "Other", that it makes nothing of. The pages after it cover a TIFF, an unchecked folder, names
// that try to leave their folder, a refused key and a missing name.
const char* const cJobXml = R"(<job name="Tower" description="Desc" notes="Some notes">
  <folder name="A"><folder name="B"><folder name="C">
    <page name="One" cryptedurl="one.pdf" width="850" height="733.33333333">
      <digitizer name="Runs" digitizer_item="5" color="255" transparency="0.25" visible="false">
        <takeoff_points><g><p x="0" y="0"/><p x="10" y="10"/></g><g><p x="1" y="1"/><p x="2" y="2"/><p x="3" y="3"/></g>
          <g><p x="4" y="5"/></g></takeoff_points></digitizer>
      <digitizer name="Floor" digitizer_item="1" color="65280">
        <takeoff_points><g><p x="0" y="0"/><p x="100" y="0"/><p x="100" y="100"/><p x="0" y="100"/></g>
          <g type="-1"><p x="10" y="10"/><p x="20" y="10"/><p x="20" y="20"/></g>
          <g type="-1"><p x="50" y="50"/><p x="60" y="50" type="1"/><p x="60" y="60"/></g></takeoff_points></digitizer>
      <digitizer name="Outlets" digitizer_item="2"><takeoff_points><g><p x="5" y="5"/><p x="6" y="6"/></g></takeoff_points></digitizer>
      <digitizer name="Scale" digitizer_item="4" userinput="10"><takeoff_points><g><p x="0" y="0"/><p x="100" y="0"/></g></takeoff_points></digitizer>
      <digitizer name="Door" digitizer_item="4"><takeoff_points><g><p x="1" y="1"/><p x="1" y="9"/></g></takeoff_points></digitizer>
      <digitizer name="Walls" digitizer_item="6"><takeoff_points><g><p x="0" y="0"/><p x="9" y="0"/></g></takeoff_points></digitizer>
      <digitizer name="Other" digitizer_item="3"><takeoff_points><g><p x="0" y="0"/></g></takeoff_points></digitizer>
      <note text="Check" fontSize="10" align="5" transparency="0.25" left="10" top="10" right="20" bottom="20"/>
    </page>
  </folder></folder></folder>
  <folder name="Scans"><page name="Scan" cryptedurl="scan.tif" width="50" height="40"/></folder>
  <folder name="Skip"><page name="Skipped" cryptedurl="skip.pdf"/></folder>
  <folder name=".."><page name="../../evil" cryptedurl="evil.pdf"/></folder>
  <page name="Refused" cryptedurl="k404"/>
  <page cryptedurl="unnamed.pdf"/>
</job>)";

TEST_F(OLTImportTest, ARunMakesTheJobItsPagesAndItsTakeoff)
{
    // One PDF serves four keys, as the test is about where the pages go and not about what they
    // show.
    ASSERT_TRUE(MakePdfFixture(Disk.filePath(QStringLiteral("one.pdf")), {PdfFixturePage{}}));
    Files.insert(QStringLiteral("one.pdf"), fileBytes(Disk.filePath(QStringLiteral("one.pdf"))));
    Files.insert(QStringLiteral("skip.pdf"), Files.value(QStringLiteral("one.pdf")));
    Files.insert(QStringLiteral("evil.pdf"), Files.value(QStringLiteral("one.pdf")));
    Files.insert(QStringLiteral("unnamed.pdf"), Files.value(QStringLiteral("one.pdf")));
    // Three frames of 100 by 80, twice the 50 by 40 given in the archive's row.
    ASSERT_TRUE(writeTiff(Disk.filePath(QStringLiteral("scan.tif")), 3, 100, 80));
    Files.insert(QStringLiteral("scan.tif"), fileBytes(Disk.filePath(QStringLiteral("scan.tif"))));
    const QString file = Archive(cJobXml);

    QString tmpFolder;
    QStringList treeFiles;
    QStringList aborted;
    QString probeURL;
    bool probeFound = false;
    // The hook runs while the dialog is open and plays the user from the first page to the last.
    // It copies what it sees into the locals above, because the form cannot be relied on once
    // Execute has returned.
    TForm_OLTImport::OnShown = [&](TForm_OLTImport* AForm) {
        tmpFolder = AForm->sTmpFolder;
        EXPECT_EQ(AForm->size(), QSize(667, 582));
        EXPECT_EQ(AForm->edtJobName->text(), QStringLiteral("Tower"));
        EXPECT_FALSE(AForm->edtPIN->isEnabled());
        EXPECT_TRUE(AForm->btnNext1->isEnabled());
        // Asks for one address directly, apart from the pages of the archive, to check that a body
        // which merely resembles the refusal is accepted.
        probeFound = AForm->GetExactURL(QStringLiteral("probe"), probeURL);
        // Every page as a picture (QV_SCREENSHOT_DIR names where they go, to look at).
        const QString shots = qEnvironmentVariable("QV_SCREENSHOT_DIR", Disk.path());
        EXPECT_TRUE(AForm->grab().save(QDir(shots).filePath(QStringLiteral("OLTImport-login.png"))));
        AForm->btnNext1->click();
        AForm->grab().save(QDir(shots).filePath(QStringLiteral("OLTImport-project.png")));
        AForm->btnNext2->click();
        // Left unsplit, the TIFF has to become one image item with a page for each frame, which is
        // checked after the run.
        AForm->cbSplitTiff->setChecked(false);
        AForm->cbScaledCounts->setChecked(true);
        AForm->grab().save(QDir(shots).filePath(QStringLiteral("OLTImport-conversion.png")));
        AForm->btnNext3->click();
        AForm->grab().save(QDir(shots).filePath(QStringLiteral("OLTImport-download.png")));
        // The paths are taken before anything is unchecked, so the list shows all that the tree
        // offered.
        for (QTreeWidgetItem* n : AForm->FileTree->AllNodes())
            treeFiles << AForm->FileTree->RelativePath(n);
        // Pages the service refused are listed here and are absent from the tree.
        for (int i = 0; i < AForm->lstAborted->count(); ++i)
            aborted << AForm->lstAborted->item(i)->text();
        // Unchecking a folder unchecks its files: they make no page.
        for (QTreeWidgetItem* n : AForm->FileTree->AllNodes())
            if (n->text(0) == QLatin1String("Skip"))
                n->setCheckState(0, Qt::Unchecked);
        AForm->btnLoad->click();
        // The click only starts the load, so the log and the button text are read after the wait.
        WaitRun(AForm);
        EXPECT_TRUE(AForm->RunCompleted()) << AForm->LogText().toStdString();
        EXPECT_EQ(AForm->btnTerminate->text(), QStringLiteral("CONTINUE"));
        AForm->grab().save(QDir(shots).filePath(QStringLiteral("OLTImport-completed.png")));
        const QString log = AForm->LogText();
        EXPECT_TRUE(log.contains(QStringLiteral("    Page : One = Linear added (PASSED)..."))) << log.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("    Page : One = Note added (PASSED)...")));
        EXPECT_TRUE(log.contains(QStringLiteral("     Downloading Page : One.pdf  (PASSED)...")));
        // The page in the unchecked folder must not appear even as a failure.
        EXPECT_FALSE(log.contains(QStringLiteral("Skipped")));
        EXPECT_FALSE(log.contains(cPIN));
        // Reading CONTINUE by now, the button closes the dialog, and Execute returns true for the
        // finished run.
        AForm->btnTerminate->click();
    };
    ASSERT_TRUE(TForm_OLTImport::Execute(file));

    // The lookups: the key unchanged ("n/a" when missing), the customer and
    // the PIN; "404 " is an address.
    EXPECT_TRUE(probeFound);
    EXPECT_EQ(probeURL, QStringLiteral("404 "));
    EXPECT_TRUE(Keys.contains(QStringLiteral("one.pdf")));
    const FakeHttpServer::Request* lookup = nullptr;
    // Keeps a pointer into the server's list, which stays valid because no request is made while
    // it is in use.
    for (const auto& r : Server.Received)
        if (r.Target.contains(QStringLiteral("key=one.pdf")))
            lookup = &r;
    ASSERT_TRUE(lookup);
    const QUrlQuery q(lookup->Target.section(QLatin1Char('?'), 1));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("cid"), QUrl::FullyDecoded), QStringLiteral("C77"));
    EXPECT_EQ(q.queryItemValue(QStringLiteral("pin"), QUrl::FullyDecoded), cPIN);
    EXPECT_EQ(aborted, QStringList{QStringLiteral(" Refused  (aborted)...")});
    EXPECT_TRUE(treeFiles.contains(QStringLiteral("A/B/C/One.pdf"))) << treeFiles.join(',').toStdString();
    EXPECT_TRUE(treeFiles.contains(QStringLiteral("Unnamed.pdf")));
    // The folder ".." has become a dash and the slashes in the page name have too, so the file
    // stays inside the run's folder.
    EXPECT_TRUE(treeFiles.contains(QStringLiteral("-/..-..-evil.pdf")));
    EXPECT_FALSE(treeFiles.contains(QStringLiteral("Refused.pdf")));
    // A folder has to come before what lies in it, otherwise a child would have no parent to hang
    // from when the tree is read in order.
    EXPECT_LT(treeFiles.indexOf(QStringLiteral("A")), treeFiles.indexOf(QStringLiteral("A/B")));
    EXPECT_LT(treeFiles.indexOf(QStringLiteral("A/B")), treeFiles.indexOf(QStringLiteral("A/B/C")));

    // Nothing written outside the run's own folder, which is gone.
    EXPECT_TRUE(QDir::temp().entryList({QStringLiteral("*evil*")}).isEmpty());
    EXPECT_TRUE(QDir(Disk.path()).entryList({QStringLiteral("*evil*")}).isEmpty());
    // The path was noted while the dialog was open; by now the folder with the downloads has been
    // removed.
    EXPECT_FALSE(QFileInfo::exists(tmpFolder));
    QFile log(ActionLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logText.contains(QStringLiteral("New Job created: Tower")));
    EXPECT_FALSE(logText.contains(cPIN));
    // The encoded form is looked for as well, since a logged request address would hold the PIN
    // that way.
    EXPECT_FALSE(logText.contains(QStringLiteral("9%269%201")));

    {
        // Checks the job as it stands in memory. The block keeps these pointers out of reach of
        // the code after it, where the storage is unloaded and read again.
        TqvTreeObject* open = Job()->LinkedObject();
        ASSERT_TRUE(open);
        TqvTreeObject* openScan = Child(Child(Child(open, "Pages"), "Scans"), "Scan");
        ASSERT_TRUE(openScan);
        EXPECT_EQ(openScan->Items()->Count(), 3) << "before reading again";
    }
    // Read back from the disk.
    TqvTreeObject* job = Reread(QStringLiteral("Tower"));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->Properties()->GetValueString(QStringLiteral("Description"), QString()), QStringLiteral("Desc"));
    EXPECT_EQ(job->Properties()->GetValueString(QStringLiteral("Notes"), QString()), QStringLiteral("Some notes"));
    EXPECT_EQ(job->Properties()->GetValueString(QStringLiteral("Scale Units"), QString()), QStringLiteral("FT"));
    TqvTreeObject* pages = Child(job, QStringLiteral("Pages"));
    EXPECT_FALSE(Child(pages, QStringLiteral("Skip"))) << "an unchecked folder makes no page";
    auto* one = dynamic_cast<TqvPage*>(Child(Child(Child(Child(pages, "A"), "B"), "C"), "One"));
    ASSERT_TRUE(one) << "a converted one-page PDF is one page in Pages\\A\\B\\C";
    EXPECT_TRUE(one->ItemType().startsWith(QStringLiteral(".TIF"))) << one->ItemType().toStdString();
    // A sheet 8.5 inches wide at 200 dpi is 1700 pixels across.
    EXPECT_EQ(one->ImageWidth(), 1700) << "200 dpi";
    TqvTreeObject* scan = Child(Child(pages, "Scans"), "Scan");
    ASSERT_TRUE(scan);
    EXPECT_EQ(scan->ItemType(), QStringLiteral("TIF"));
    scan->LoadChildrenList();
    ASSERT_EQ(scan->Items()->Count(), 3) << "a TIFF not split: an image item with a page per frame";
    for (int i = 0; i < 3; ++i) {
        TqvTreeObject* p = scan->Items()->GetItem(i);
        TqvProperty* image = p->Properties()->ByName(QStringLiteral("Image"));
        ASSERT_TRUE(image);
        // The pages do not hold copies of the picture: each refers to the image of the item above
        // it and picks its frame by a number counted from 1.
        EXPECT_EQ(image->GetFormula(), QStringLiteral("..\\Image"));
        EXPECT_EQ(p->Properties()->GetValueInt(QStringLiteral("Page #"), 0), i + 1);
    }

    // The scale line: 100 archive units across, times 2, over 10 feet.
    EXPECT_NEAR(one->GetScaleX(), 20, 1e-6);
    // The line is horizontal, so its length uses the factor across alone. Both axes get the
    // resulting 20, although the factor down is 3.
    EXPECT_NEAR(one->GetScaleY(), 20, 1e-6);
    EXPECT_EQ(one->ScaleUnits(), QStringLiteral("FT"));
    const QList<TqvDrawObject*> dims = DrawObjects(one, TqvDimension::StaticClass());
    QStringList dimNames;
    for (TqvDrawObject* d : dims)
        dimNames << d->GetName();
    dimNames.sort();
    // The line with a known length loses its own name, "Scale", to the fixed one. "Door" has no
    // known length, so it stays an ordinary dimension and does not touch the scale.
    EXPECT_EQ(dimNames, (QStringList{"Door", "Scale Dimension"}));
    for (TqvDrawObject* d : dims)
        if (d->GetName() == QLatin1String("Scale Dimension")) {
            EXPECT_EQ(d->GetColor(), 32768);
        }

    TqvTreeObject* takeoff = Child(job, QStringLiteral("Takeoff"));
    ASSERT_TRUE(takeoff);
    TqvTreeObject* runs = Child(takeoff, QStringLiteral("Runs"));
    ASSERT_TRUE(runs && runs->InheritsFrom(TqvLinear::StaticClass()));
    EXPECT_EQ(runs->Properties()->GetValueString(QStringLiteral("Visible"), QString()), QStringLiteral("0"));
    // The archive gives transparency as a fraction and the job stores it in percent: 0.25 becomes
    // 25.
    EXPECT_DOUBLE_EQ(runs->Properties()->GetValueFloat(QStringLiteral("Transparency"), 0), 25);
    // Archive colour 255 is blue, which is 16711680 once red and blue have changed places.
    EXPECT_EQ(runs->Properties()->GetValueInt(QStringLiteral("Color"), 0), 16711680);
    const QList<TqvSection*> runSections = Sections(runs);
    // Each group of points becomes a section of its own, even the last one with a single point.
    ASSERT_EQ(runSections.size(), 3);
    EXPECT_EQ(runSections[0]->GetPoints()->Count(), 2);
    EXPECT_EQ(runSections[1]->GetPoints()->Count(), 3);
    EXPECT_EQ(runSections[2]->GetPoints()->Count(), 1);
    // Factors 2 across and 3 down.
    const TFloatPoint p = static_cast<TqvPoint*>(runSections[2]->GetPoints()->GetItem(0))->Point();
    // The archive point (4, 5) lands at 4 * 2 = 8 and 5 * 3 = 15.
    EXPECT_NEAR(p.X, 8, 1e-3);
    EXPECT_NEAR(p.Y, 15, 1e-3);

    TqvTreeObject* floor = Child(takeoff, QStringLiteral("Floor"));
    ASSERT_TRUE(floor && floor->InheritsFrom(TqvArea::StaticClass()));
    const QList<TqvSection*> floorSections = Sections(floor);
    // Of the three groups just the first is a section of the area. The two of type -1 are cuts and
    // sit below that section, not beside it.
    ASSERT_EQ(floorSections.size(), 1);
    EXPECT_EQ(floorSections[0]->GetPoints()->Count(), 4);
    const QList<TqvSection*> cuts = Sections(floorSections[0]);
    ASSERT_EQ(cuts.size(), 2);
    EXPECT_TRUE(cuts[0]->InheritsFrom(TqvSubtractSection::StaticClass()));
    int arcs = 0;
    // The comparison counts as 0 or 1, so the sum is the number of arc points.
    for (int i = 0; i < cuts[1]->GetPoints()->Count(); ++i)
        arcs += static_cast<TqvPoint*>(cuts[1]->GetPoints()->GetItem(i))->PointType() == ptArc;
    EXPECT_EQ(arcs, 1) << "the point of type 1 is an arc point";

    TqvTreeObject* outlets = Child(takeoff, QStringLiteral("Outlets"));
    ASSERT_TRUE(outlets && outlets->InheritsFrom(TqvCount::StaticClass()));
    EXPECT_TRUE(outlets->Properties()->GetValueBool(QStringLiteral("Scaled"), false));
    EXPECT_DOUBLE_EQ(outlets->Properties()->GetValueFloat(QStringLiteral("Length"), 0), 2.0);
    // The archive says nothing about this one's visibility, so no property is stored; "Runs",
    // which is hidden, has one.
    EXPECT_FALSE(outlets->Properties()->ByName(QStringLiteral("Visible")));
    EXPECT_TRUE(Child(takeoff, QStringLiteral("Walls"))->InheritsFrom(TqvSegment::StaticClass()));
    // An item number without a matching takeoff kind makes no object.
    EXPECT_FALSE(Child(takeoff, QStringLiteral("Other")));

    const QList<TqvDrawObject*> notes = DrawObjects(one, TqvNote::StaticClass());
    ASSERT_EQ(notes.size(), 1);
    TqvDrawObject* note = notes[0];
    EXPECT_NEAR(note->Properties()->GetValueFloat(QStringLiteral("Text Height"), 0), 1.3, 1e-9);
    EXPECT_FALSE(note->Properties()->ByName(QStringLiteral("Text Alignment"))) << "align 5 sets none";
    EXPECT_DOUBLE_EQ(note->Properties()->GetValueFloat(QStringLiteral("Transparency"), 0), 25);
    // The size is asserted because entry 4 is read next.
    ASSERT_EQ(note->GetPoints()->Count(), 8);
    // Entry 4 is the corner at right and bottom: 20 * 2 = 40 and 20 * 3 = 60.
    const TFloatPoint corner = static_cast<TqvPoint*>(note->GetPoints()->GetItem(4))->Point();
    EXPECT_NEAR(corner.X, 40, 1e-3);
    EXPECT_NEAR(corner.Y, 60, 1e-3);
}

TEST_F(OLTImportTest, FormulaNamesNumberConvertedPagesFromZeroAndItemPagesFromOne)
{
    const QString pdf = Disk.filePath(QStringLiteral("A101.pdf"));
    ASSERT_TRUE(MakePdfFixture(pdf, {PdfFixturePage{}, PdfFixturePage{}, PdfFixturePage{}}));
    struct Case
    {
        // Decides both the numbering and where the pages lie. Converted pages stand directly in
        // the folder Arch and are named A101 plus 0, 1, 2. Unconverted ones lie in an item called
        // A101 and are named A101 plus 1, 2, 3.
        bool Convert;
        QStringList Names;
    } cases[] = {{true, {"A1010", "A1011", "A1012"}}, {false, {"A1011", "A1012", "A1013"}}};
    int n = 0;
    for (const Case& c : cases) {
        TOLTJobChoices choices;
        choices.JobsFolder = Jobs;
        // A new name for each round, as both jobs go into the same folder.
        choices.JobName = QStringLiteral("Names %1").arg(++n);
        choices.Pages = OLTPageCreationOptions(c.Convert, 1, 20, true, false, false);
        QHash<QString, QString> made;
        QString error;
        TqvTreeObject* job = OLTBuildJob(choices, {TOLTFile{pdf, QStringLiteral("Arch/A101.pdf")}}, made, {}, error);
        ASSERT_TRUE(job) << error.toStdString();
        TqvTreeObject* arch = Child(Child(job, QStringLiteral("Pages")), QStringLiteral("Arch"));
        ASSERT_TRUE(arch);
        TqvTreeObject* holder = c.Convert ? arch : Child(arch, QStringLiteral("A101"));
        ASSERT_TRUE(holder);
        QStringList names;
        for (int i = 0; i < holder->Items()->Count(); ++i)
            names << holder->Items()->GetItem(i)->GetName();
        EXPECT_EQ(names, c.Names) << c.Convert;
        EXPECT_EQ(made.size(), 1) << "the file's first page is recorded";
    }
}

// Every page the run makes is on the disk whole, in a file's folder or not:
// the next start reads each with its picture and its size.
TEST_F(OLTImportTest, TheJobStoresEveryPageWithItsPictureAndSize)
{
    // The sizes all differ, so a page that was stored with its neighbour's picture would be
    // noticed.
    const QMap<QString, QSize> sheets = {{"P1", {40, 30}}, {"P2", {50, 20}}, {"P3", {60, 10}}};
    QList<TOLTFile> files;
    for (auto s = sheets.begin(); s != sheets.end(); ++s) {
        const QString name = s.key() + QStringLiteral(".tif");
        ASSERT_FALSE(WriteTiffOfSize(Disk.filePath(name), s.value()).isEmpty());
        // P2 goes to the top level and the other two into Arch, so both places are covered in one
        // job.
        files << TOLTFile{Disk.filePath(name), s.key() == QLatin1String("P2") ? name : QStringLiteral("Arch/") + name};
    }
    TOLTJobChoices choices;
    choices.JobsFolder = Jobs;
    choices.JobName = QStringLiteral("Three");
    choices.Pages = OLTPageCreationOptions(false, 1, 200, true, false, true);
    QHash<QString, QString> made;
    QString error;
    ASSERT_TRUE(OLTBuildJob(choices, files, made, {}, error)) << error.toStdString();
    EXPECT_EQ(made.size(), 3);

    ExpectStoredPages(Shell.Data.path(), QStringLiteral("\\Storages\\Local\\Jobs\\Three"), sheets);
}

TEST_F(OLTImportTest, AnAxisOfNoSizeKeepsFactorOne)
{
    QString pdf;
    QHash<QString, QString> made;
    TqvTreeObject* job = OnePdfPageJob(QStringLiteral("Factors"), pdf, made);
    ASSERT_TRUE(job);
    TqvOLTArchive archive;
    TOLTPageRow row;
    row.PAGE_NAME = QStringLiteral("P");
    row.PAGE_FILESPEC = pdf;
    row.WIDTH = 850;
    // Dividing the page's height by 0 would give an infinite factor, so this axis has to fall back
    // to 1 while the other is still worked out as 1700 / 850 = 2.
    row.HEIGHT = 0;
    archive.mem_Pages << row;
    QStringList lines;
    TOLTRunSink sink;
    // Collects the log lines, to show that the fallback is reported once and not silently applied.
    sink.Log = [&](const QString& A) { lines << A; };
    ASSERT_TRUE(ExtractPageGUIDS(archive, job, made, sink));
    EXPECT_FALSE(archive.mem_Pages[0].QV_GUID.isEmpty());
    EXPECT_DOUBLE_EQ(archive.mem_Pages[0].TAKEOFF_SCALE_X, 2.0);
    EXPECT_DOUBLE_EQ(archive.mem_Pages[0].TAKEOFF_SCALE_Y, 1.0);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("no height"))) << lines[0].toStdString();
}

// A scale line of no length, or whose known length is no number above 0,
// would give the page a scale of 0 or infinity: it is logged FAILED and the
// page keeps its scale, units and drawings.
TEST_F(OLTImportTest, AScaleLineOfNoLengthFailsAndThePageKeepsItsScale)
{
    QString pdf;
    QHash<QString, QString> made;
    TqvTreeObject* job = OnePdfPageJob(QStringLiteral("Scales"), pdf, made);
    ASSERT_TRUE(job);
    TqvOLTArchive archive;
    // 850 by 1100 gives a factor of 2 on both axes, so the results depend on the lines alone.
    TqvPage* page = PageRow(archive, job, pdf, made, 850, 1100);
    ASSERT_TRUE(page);
    const TOLTPageRow row = archive.mem_Pages[0];
    NewChangeGroup(QStringLiteral("Scale"));
    // Neither the values nor the unit are what a scale line would set, and X differs from Y, so
    // any change to one of them can be seen.
    page->SetScaleX(7);
    page->SetScaleY(9);
    page->SetScaleUnits(QStringLiteral("M"));
    PostChanges();

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* Name;
        double X1, Y1, X2, Y2, Known;
        bool Passed;
    } cases[] = {{"no length", 50, 60, 50, 60, 10, false},
                 {"negative known length", 0, 0, 100, 0, -10, false},
                 {"known length no number", 0, 0, 100, 0, nan, false},
                 {"infinite known length", 0, 0, 100, 0, inf, false},
                 {"infinite line", 0, 0, inf, 0, 10, false},
                 {"a line", 0, 0, 100, 0, 10, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TOLTDigitizerRow d;
        d.GUID = QString::fromLatin1(c.Name);
        d.PAGE_GUID = row.GUID;
        d.DIGITIZER_TYPE = 4;
        // The known length is what makes a dimension a scale line; for the digitizers made here it
        // varies with the case.
        d.DIGITIZER_USERINPUT = c.Known;
        // The list is replaced, not added to, so each case is imported by itself; the points below
        // are handled the same way.
        archive.mem_Digitizers = {d};
        TOLTPointRow p1, p2;
        p1.GUID = p2.GUID = d.GUID;
        p1.POINT_X = c.X1;
        p1.POINT_Y = c.Y1;
        p2.POINT_X = c.X2;
        p2.POINT_Y = c.Y2;
        archive.mem_TakeOffPoints = {p1, p2};
        QStringList lines;
        // A row that fails does not make the whole call fail, so the verdict is taken from the
        // log.
        ASSERT_TRUE(AddTakeoffData(archive, job, TOLTCountScale(), [&](const QString& A) { lines << A; }));
        const QString logged = lines.join(QLatin1Char('\n'));
        EXPECT_TRUE(logged.contains(c.Passed ? QStringLiteral("Scale Dimension added (PASSED)")
                                             : QStringLiteral("Scale Dimension added (FAILED)")))
            << logged.toStdString();
        // The one good line is the last case. It does change the page, so the checks for an
        // untouched page are skipped and the loop ends.
        if (c.Passed)
            break;
        EXPECT_DOUBLE_EQ(page->GetScaleX(), 7);
        EXPECT_DOUBLE_EQ(page->GetScaleY(), 9);
        EXPECT_EQ(page->ScaleUnits(), QStringLiteral("M"));
        EXPECT_TRUE(DrawObjects(page, TqvDimension::StaticClass()).isEmpty());
    }
    // The line that has a length scales the page as before.
    EXPECT_GT(page->GetScaleX(), 0);
    EXPECT_NE(page->GetScaleX(), 7);
    EXPECT_EQ(page->ScaleUnits(), QStringLiteral("FT"));
    // One dimension in all: the failed cases left nothing behind for this count to pick up.
    EXPECT_EQ(DrawObjects(page, TqvDimension::StaticClass()).size(), 1);
}

// A page row whose size is next to nothing gives factors so large that its
// points leave the range of a page coordinate: each row on it fails and
// makes nothing, instead of storing points at infinity.
TEST_F(OLTImportTest, RowsOnAPageOfAlmostNoSizeFailAndMakeNothing)
{
    QString pdf;
    QHash<QString, QString> made;
    TqvTreeObject* job = OnePdfPageJob(QStringLiteral("Tiny"), pdf, made);
    ASSERT_TRUE(job);
    TqvOLTArchive archive;
    // A size of 1e-300 is above 0 and so is not caught as an empty axis. The factor, about 1700 /
    // 1e-300 = 1.7e303, is still a finite double, and the trouble appears only when the points are
    // scaled.
    TqvPage* page = PageRow(archive, job, pdf, made, 1e-300, 1e-300);
    ASSERT_TRUE(page);
    const TOLTPageRow row = archive.mem_Pages[0];
    // The text for "Door" begins with the equals sign because "Dimension added" alone would also
    // match the line logged for a scale dimension.
    const struct
    {
        const char* Name;
        int Type;
        const char* Logged;
    } kinds[] = {{"Runs", 5, "Linear added (FAILED)"},
                 {"Floor", 1, "AreaSection added (FAILED)"},
                 {"Outlets", 2, "Counts added (FAILED)"},
                 {"Walls", 6, "Segment added (FAILED)"},
                 {"Door", 4, "= Dimension added (FAILED)"}};
    for (const auto& k : kinds) {
        TOLTDigitizerRow d;
        d.GUID = QString::fromLatin1(k.Name);
        d.PAGE_GUID = row.GUID;
        d.DIGITIZER_NAME = d.GUID;
        d.DIGITIZER_TYPE = k.Type;
        archive.mem_Digitizers << d;
        // Three points are enough for every kind in the list, so a failure comes from the
        // coordinates and not from a shortage of points.
        for (double at : {1.0, 2.0, 3.0}) {
            TOLTPointRow p;
            p.GUID = d.GUID;
            p.POINT_X = at;
            p.POINT_Y = at;
            archive.mem_TakeOffPoints << p;
        }
    }
    TOLTNoteRow note;
    note.PAGE_GUID = row.GUID;
    note.NOTE_TEXT = QStringLiteral("Check");
    note.LEFT = note.TOP = 1;
    note.RIGHT = note.BOTTOM = 2;
    archive.mem_Notes << note;
    QStringList lines;
    ASSERT_TRUE(AddTakeoffData(archive, job, TOLTCountScale(), [&](const QString& A) { lines << A; }));
    const QString logged = lines.join(QLatin1Char('\n'));
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.Name);
        EXPECT_TRUE(logged.contains(QString::fromLatin1(k.Logged))) << logged.toStdString();
        // A failed row must not leave an empty takeoff object under its name.
        EXPECT_FALSE(Child(Child(job, QStringLiteral("Takeoff")), QString::fromLatin1(k.Name)));
    }
    EXPECT_TRUE(logged.contains(QStringLiteral("Note added (FAILED)"))) << logged.toStdString();
    // Rules out a kind that logs its failure and then reports success as well.
    EXPECT_FALSE(logged.contains(QStringLiteral("(PASSED)"))) << logged.toStdString();
    EXPECT_TRUE(DrawObjects(page, TqvDimension::StaticClass()).isEmpty());
    EXPECT_TRUE(DrawObjects(page, TqvNote::StaticClass()).isEmpty());
}

TEST_F(OLTImportTest, TheTakeoffIsOneChangeGroupThatUndoes)
{
    ASSERT_TRUE(MakePdfFixture(Disk.filePath(QStringLiteral("one.pdf")), {PdfFixturePage{}}));
    Files.insert(QStringLiteral("one.pdf"), fileBytes(Disk.filePath(QStringLiteral("one.pdf"))));
    // The row has the size of the converted page, so the factors are 1 and play no part here.
    const QString file = Archive(R"(<job name="Small"><page name="One" cryptedurl="one.pdf" width="1700" height="2200">
      <digitizer name="Runs" digitizer_item="5"><takeoff_points><g><p x="0" y="0"/><p x="10" y="10"/></g></takeoff_points></digitizer>
      <note text="n"/></page></job>)");
    TForm_OLTImport::OnShown = [&](TForm_OLTImport* AForm) {
        AForm->btnNext1->click();
        AForm->btnNext2->click();
        AForm->btnNext3->click();
        AForm->btnLoad->click();
        WaitRun(AForm);
        AForm->btnTerminate->click();
    };
    ASSERT_TRUE(TForm_OLTImport::Execute(file));
    TqvTreeObject* job = Job()->LinkedObject();
    ASSERT_TRUE(job);
    // The import's group has to be the latest one, since the single undo below works on the last
    // group.
    TChangeGroup* last = ChangeGroupList()->Last();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Name, QStringLiteral("Import Takeoff"));
    EXPECT_TRUE(Child(Child(job, QStringLiteral("Takeoff")), QStringLiteral("Runs")));
    const QString jobFolder = Disk.filePath(QStringLiteral("Local/Jobs/Small"));
    // One step removes the linear and the note together. The page itself stays, because it was
    // made before this group.
    ChangeGroupList()->UndoButtonClick();
    EXPECT_FALSE(Child(Child(job, QStringLiteral("Takeoff")), QStringLiteral("Runs")));
    auto* page = dynamic_cast<TqvPage*>(Child(Child(job, QStringLiteral("Pages")), QStringLiteral("One")));
    ASSERT_TRUE(page);
    EXPECT_TRUE(DrawObjects(page, TqvNote::StaticClass()).isEmpty());
    // The disk follows: read again, the job has no takeoff either.
    TqvTreeObject* reread = Reread(QStringLiteral("Small"));
    ASSERT_TRUE(reread);
    EXPECT_FALSE(Child(Child(reread, QStringLiteral("Takeoff")), QStringLiteral("Runs")));
}

TEST_F(OLTImportTest, ARootOnlyArchiveOffersNothingToLoad)
{
    const QString file = Archive("<job name='Empty'/>");
    // Starts as true so that the check below fails if the hook does not run.
    bool loadEnabled = true;
    QString text;
    TForm_OLTImport::OnShown = [&](TForm_OLTImport* AForm) {
        AForm->btnNext1->click();
        AForm->btnNext2->click();
        AForm->btnNext3->click();
        loadEnabled = AForm->btnLoad->isEnabled();
        text = AForm->memLog->toPlainText();
        // With nothing loaded the same button just closes the dialog, and Execute returns false.
        AForm->btnTerminate->click();
    };
    EXPECT_FALSE(TForm_OLTImport::Execute(file));
    EXPECT_FALSE(loadEnabled);
    EXPECT_EQ(text, QStringLiteral("No file(s) were purchased from online site..."));
}

// Only the files the tree shows checked are fetched: a page whose file is no
// plan file the tree can show, or that the user unchecked, is never asked
// for, whatever its size.
TEST_F(OLTImportTest, OnlyTheCheckedFilesOfTheTreeAreFetched)
{
    ASSERT_TRUE(MakePdfFixture(Disk.filePath(QStringLiteral("one.pdf")), {PdfFixturePage{}}));
    Files.insert(QStringLiteral("one.pdf"), fileBytes(Disk.filePath(QStringLiteral("one.pdf"))));
    Files.insert(QStringLiteral("off.pdf"), Files.value(QStringLiteral("one.pdf")));
    // 4 << 20 is 4 MB. One file has an extension that is no plan file's and the next has none, so
    // neither should get into the tree.
    Files.insert(QStringLiteral("huge.bin"), QByteArray(4 << 20, 'x'));
    Files.insert(QStringLiteral("bare"), QByteArray(4 << 20, 'x'));
    const QString file = Archive("<job name='Fetch'><page name='One' cryptedurl='one.pdf'/>"
                                 "<page name='Off' cryptedurl='off.pdf'/><page name='Huge' cryptedurl='huge.bin'/>"
                                 "<page name='Bare' cryptedurl='bare'/></job>");
    QStringList treeFiles;
    TForm_OLTImport::OnShown = [&](TForm_OLTImport* AForm) {
        AForm->btnNext1->click();
        AForm->btnNext2->click();
        AForm->btnNext3->click();
        for (QTreeWidgetItem* n : AForm->FileTree->AllNodes()) {
            treeFiles << AForm->FileTree->RelativePath(n);
            // Off.pdf is a proper plan file; it is left out because it was unchecked.
            if (n->text(0) == QLatin1String("Off.pdf"))
                n->setCheckState(0, Qt::Unchecked);
        }
        AForm->btnLoad->click();
        WaitRun(AForm);
        EXPECT_TRUE(AForm->RunCompleted()) << AForm->LogText().toStdString();
        AForm->btnTerminate->click();
    };
    ASSERT_TRUE(TForm_OLTImport::Execute(file));
    // Sorted because the order of the tree is not what this test is about.
    treeFiles.sort();
    EXPECT_EQ(treeFiles, (QStringList{QStringLiteral("Off.pdf"), QStringLiteral("One.pdf")}));
    QStringList fetched;
    // The lookups are requests too and also cover pages that are not loaded, so just the ones for
    // file contents are counted.
    for (const auto& r : std::as_const(Server.Received))
        if (r.Target.startsWith(QStringLiteral("/files/")))
            fetched << r.Target;
    EXPECT_EQ(fetched, QStringList{QStringLiteral("/files/one.pdf")});
}

// A page whose download drips a byte at a time, or is redirected to a peer
// that sends nothing, fails after one stall window with a log line naming
// its address.
TEST_F(OLTImportTest, AStalledPageDownloadFailsWithinTheStallWindow)
{
    const StalledDownloads stalls(QStringLiteral("/sheet.pdf"));
    // The fixture's handler is copied so that the wrapper below can call it and so that it can be
    // put back at the end.
    const auto lookup = Server.Handler;
    for (const StalledDownloads::Case& c : stalls.Cases()) {
        SCOPED_TRACE(c.Name);
        // The service hands out the stalling address for the page.
        Server.Handler = [&](const FakeHttpServer::Request& ARequest, FakeHttpServer::Reply& AReply) {
            // The usual answer is made first, and only the address for this one key is then
            // replaced with that of the stalling peer.
            lookup(ARequest, AReply);
            if (AReply.Body.endsWith("/files/stalled"))
                AReply.Body = c.URL.toUtf8();
        };
        const QString file = Archive("<job name='Stalled'><page name='Sheet' cryptedurl='stalled'/></job>");
        QString log;
        // A negative start fails the lower bound below if the hook does not run.
        qint64 elapsed = -1;
        TForm_OLTImport::OnShown = [&](TForm_OLTImport* AForm) {
            AForm->btnNext1->click();
            AForm->btnNext2->click();
            AForm->btnNext3->click();
            QElapsedTimer clock;
            clock.start();
            AForm->btnLoad->click();
            WaitRun(AForm);
            elapsed = clock.elapsed();
            log = AForm->LogText();
            AForm->btnTerminate->click();
        };
        // The return value is not used; the log, saved before the dialog closes, tells how the run
        // went.
        TForm_OLTImport::Execute(file);
        EXPECT_TRUE(log.contains(QStringLiteral("Sheet.pdf  (FAILED)..."))) << log.toStdString();
        EXPECT_TRUE(log.contains(c.URL)) << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.Reason))) << log.toStdString();
        // The wait must have lasted for the stall window without running on for long after it. The
        // upper limit leaves room for the rest of the run around the download.
        EXPECT_GE(elapsed, 900);
        EXPECT_LT(elapsed, 8000);
    }
    // The wrapper refers to locals of this test, so it is taken out before they go.
    Server.Handler = lookup;
}

TEST_F(OLTImportTest, AFailedLookupIsListedAsFailedAndNoLogHoldsThePIN)
{
    const QString file = Archive("<job name='Failing'><page name='Boom' cryptedurl='boom'/></job>");
    QStringList listed;
    bool loadEnabled = true;
    TForm_OLTImport::OnShown = [&](TForm_OLTImport* AForm) {
        AForm->btnNext1->click();
        AForm->btnNext2->click();
        AForm->btnNext3->click();
        for (int i = 0; i < AForm->lstAborted->count(); ++i)
            listed << AForm->lstAborted->item(i)->text();
        loadEnabled = AForm->btnLoad->isEnabled();
        AForm->btnTerminate->click();
    };
    EXPECT_FALSE(TForm_OLTImport::Execute(file));
    // A lookup that breaks with status 500 is listed as FAILED, unlike a key the service refuses,
    // which is listed as aborted.
    EXPECT_EQ(listed, QStringList{QStringLiteral(" Boom  (FAILED)...")});
    EXPECT_FALSE(loadEnabled);
    QFile log(ActionLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Online takeoff page \"Boom\""))) << text.toStdString();
    // The address stays in the log for finding the cause, with the PIN masked. The two checks
    // after this make sure that neither form of it slipped through elsewhere.
    EXPECT_TRUE(text.contains(QStringLiteral("pin=***"))) << text.toStdString();
    EXPECT_FALSE(text.contains(cPIN));
    EXPECT_FALSE(text.contains(QStringLiteral("9%269%201")));
}

TEST_F(OLTImportTest, AnExistingJobNameOrAnHttpServiceIsRefused)
{
    AddJob(Jobs, QStringLiteral("Tower"));
    const QString file = Archive("<job name='Tower'/>");
    int page = -1;
    TForm_OLTImport::OnShown = [&](TForm_OLTImport* AForm) {
        AForm->btnNext1->click();
        // The answer is queued before the click, because the message box opens during that click
        // and would otherwise have nothing to reply to it.
        Dialogs.answer(mrOk);
        AForm->btnNext2->click();
        // Index 1 is the page with the project name, so the dialog has not moved on.
        page = AForm->Pages->currentIndex();
        AForm->reject();
    };
    EXPECT_FALSE(TForm_OLTImport::Execute(file));
    EXPECT_EQ(page, 1);
    ASSERT_FALSE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(Dialogs.Calls.last().Msg, QStringLiteral("Project already exists in Storage.  Please select another name. "));

    // A name from the archive that is no single folder name stops there too.
    for (const QString& name : {QStringLiteral("a/b"), QStringLiteral("..")}) {
        // The hook from above is still set and runs for each name; the reset keeps an old value
        // from passing the check.
        page = -1;
        Dialogs.Calls.clear();
        EXPECT_FALSE(TForm_OLTImport::Execute(Archive(QStringLiteral("<job name='%1'/>").arg(name).toUtf8())));
        EXPECT_EQ(page, 1) << name.toStdString();
        ASSERT_FALSE(Dialogs.Calls.isEmpty());
        EXPECT_EQ(Dialogs.Calls.last().Msg, JobNumberError(name)) << name.toStdString();
    }
    // The folder still holds just the job added at the start, so none of the refused names made
    // one.
    EXPECT_EQ(Jobs->Items()->Count(), 1);

    WithoutUndo([&] {
        Settings()->SetSetting(QStringLiteral("OLTAKEOFFADDRESS"), Value(QStringLiteral("http://example.com")), false);
    });
    bool nextEnabled = true;
    QString why;
    TForm_OLTImport::OnShown = [&](TForm_OLTImport* AForm) {
        nextEnabled = AForm->btnNext1->isEnabled();
        why = AForm->lblConnection->text();
        AForm->reject();
    };
    // The path now holds the archive for "..", the last one written. That does not matter here, as
    // the dialog goes no further than its first page.
    EXPECT_FALSE(TForm_OLTImport::Execute(file));
    EXPECT_FALSE(nextEnabled);
    EXPECT_TRUE(why.contains(QStringLiteral("https"))) << why.toStdString();

    WithoutUndo([&] {
        Settings()->SetSetting(QStringLiteral("OLTAKEOFFADDRESS"),
                               Value(QStringLiteral("http://127.0.0.1:%1").arg(FakeHttpServer::ClosedPort())), false);
    });
    TForm_OLTImport::OnShown = [&](TForm_OLTImport* AForm) {
        nextEnabled = AForm->btnNext1->isEnabled();
        why = AForm->lblConnection->text();
        AForm->reject();
    };
    EXPECT_FALSE(TForm_OLTImport::Execute(file));
    EXPECT_FALSE(nextEnabled);
    EXPECT_EQ(why, QStringLiteral("Connection to Internet or Quarvelle site failed."));
}

} // namespace
