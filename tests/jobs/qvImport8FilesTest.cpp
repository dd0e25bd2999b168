// Version-8 data files written by the tests from their layout: the attribute
// conversions, the job data, page data, note, dimension and overlay readers,
// the registry locations and the job folder layout, and damaged or hostile
// files.
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "base/qvNumberFormat.h"
#include "jobs/import8/qvImport8Files.h"
#include "jobs/import8/qvImport8Locations.h"
#include "platform/qvRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Gives the tests a temporary folder to write version-8 files into and a dialog service that
// records messages in Dialogs.Calls. The readers fall into two kinds, and the tests hold them
// apart: job and page data readers report a damaged file in a dialog and return cleared values,
// while note, dimension and overlay readers throw EImport8Error. The number format is shared by
// the process, so it is reset before and after a test.
class Import8FilesTest : public ::testing::Test
{
protected:
    void SetUp() override { SetNumberFormat(TqvNumberFormat()); }
    void TearDown() override { SetNumberFormat(TqvNumberFormat()); }
    // Swaps the roles of point and comma. TearDown puts the default format back, so a test that
    // calls this need not.
    static void UseDecimalComma()
    {
        TqvNumberFormat f;
        f.DecimalSeparator = u',';
        f.ThousandSeparator = u'.';
        f.ListSeparator = u';';
        SetNumberFormat(f);
    }
    QString Write(const QString& ARelative, const QByteArray& AContent) { return Dir.writeFile(ARelative, AContent); }

    TempDataDir Dir;
    ScriptedDialogService Dialogs;
};

// ---- Attribute conversions ------------------------------------------------------------------

TEST_F(Import8FilesTest, BooleansIntegersAndFloatsConvertOrGiveTheDefault)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<r B1="TRUE" B2="false" B3="0" B4="7" B5="x" B6=" True " I1="12" I2="$1F" I3="x"
        I4="-5" I5="$FFFFFFFF" I6="99999999999" I7="0x10" F1="12,5" F2="1.5" F3="1,234.5" F4="nan" F5="1e3" F6=""/>)"));
    const TXmlNodeHelper n(doc.document_element());
    struct BoolCase { const char* Name; bool Default; bool Expected; };
    // Words match in any letter case and with blanks around them, and a number other than 0 counts
    // as true. "x" is neither, so B5 is tried with both defaults and gives back the one it was
    // handed.
    for (const BoolCase& c : {BoolCase{"B1", false, true}, BoolCase{"B2", true, false}, BoolCase{"B3", true, false},
                              BoolCase{"B4", false, true}, BoolCase{"B5", true, true}, BoolCase{"B5", false, false},
                              BoolCase{"B6", false, true}, BoolCase{"missing", true, true}})
        EXPECT_EQ(n.AttributeByNameBool(c.Name, c.Default), c.Expected) << c.Name << " default " << c.Default;

    struct IntCase { const char* Name; int32_t Expected; };
    // "$" and "0x" both mark hexadecimal: $1F is 16 + 15 = 31. $FFFFFFFF fills 32 bits and wraps
    // to -1, whereas the decimal 99999999999 does not fit and gives the default. The default of
    // -77 occurs in no attribute, so it cannot be mistaken for a value read.
    for (const IntCase& c : {IntCase{"I1", 12}, IntCase{"I2", 31}, IntCase{"I3", -77}, IntCase{"I4", -5},
                             IntCase{"I5", -1}, IntCase{"I6", -77}, IntCase{"I7", 16}, IntCase{"missing", -77}})
        EXPECT_EQ(n.AttributeByNameInt(c.Name, -77), c.Expected) << c.Name;

    // The regional separator, and a text whose only separator is the other one.
    struct FloatCase { const char* Name; double Point; double Comma; };
    // A single separator is taken as the decimal one whichever it is, so "12,5" is 12.5 under both
    // formats. "1,234.5" holds both separators and gives the default, as do "nan" and the empty
    // text; the exponent form 1e3 is accepted.
    const FloatCase floats[] = {{"F1", 12.5, 12.5}, {"F2", 1.5, 1.5}, {"F3", -1, -1},
                                {"F4", -1, -1},     {"F5", 1000, 1000}, {"F6", -1, -1}};
    for (const FloatCase& c : floats)
        EXPECT_DOUBLE_EQ(n.AttributeByNameFloat(c.Name, -1), c.Point) << c.Name << " under a point";
    UseDecimalComma();
    for (const FloatCase& c : floats)
        EXPECT_DOUBLE_EQ(n.AttributeByNameFloat(c.Name, -1), c.Comma) << c.Name << " under a comma";
}

// ---- Job data ---------------------------------------------------------------------------------

TEST_F(Import8FilesTest, JobDataComesFromPlandataWithChildrenOnly)
{
    // J1 is complete, J2 lacks the measurement type, J3 has the right root without a child, and J4
    // has a child under the wrong root. The last two count as no job data.
    Write("J1/plan.data", R"(<plandata JobName="Smith House" JobNumber="1001" MeasurementType="dec3"><x/></plandata>)");
    Write("J2/plan.data", R"(<plandata JobName="Barn" JobNumber="1002"><x/></plandata>)");
    Write("J3/plan.data", R"(<plandata JobName="No children" JobNumber="9"/>)");
    Write("J4/plan.data", R"(<other JobName="Wrong root"><x/></other>)");
    QString name, number, type;
    GetQuarvelle8JobData(Dir.filePath("J1"), name, number, type);
    EXPECT_EQ(name, "Smith House");
    EXPECT_EQ(number, "1001");
    EXPECT_TRUE(IsQuarvelle8Metric(type));
    // The next job gives no measurement type: none is left from the last.
    GetQuarvelle8JobData(Dir.filePath("J2"), name, number, type);
    EXPECT_EQ(name, "Barn");
    EXPECT_EQ(type, "");
    EXPECT_FALSE(IsQuarvelle8Metric(type));
    // The three variables still hold the values of J2 on the first pass, so this also shows that
    // they are cleared when nothing is found. Neither case is an error worth a dialog.
    for (const char* empty : {"J3", "J4", "missing"}) {
        GetQuarvelle8JobData(Dir.filePath(empty), name, number, type);
        EXPECT_TRUE(name.isEmpty() && number.isEmpty() && type.isEmpty()) << empty;
    }
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

// The file name is matched ignoring case, as the system that wrote it did.
TEST_F(Import8FilesTest, JobDataIsFoundWhateverTheLetterCaseOfItsName)
{
    for (const char* spelling : {"plan.data", "Plan.data", "PLAN.DATA"}) {
        SCOPED_TRACE(spelling);
        // A folder for each spelling, so that where letter case matters a lookup has one candidate
        // to find.
        const QString folder = QStringLiteral("S-") + QString::fromLatin1(spelling);
        Write(folder + QLatin1Char('/') + QString::fromLatin1(spelling),
              R"(<plandata JobName="Smith House" JobNumber="1001" MeasurementType="DEC3"><x/></plandata>)");
        // The name comes back as it is spelled on the disk, not as the lookup spells it.
        EXPECT_EQ(QFileInfo(Find8JobDataFile(Dir.filePath(folder))).fileName(), QString::fromLatin1(spelling));
        QString name, number, type;
        GetQuarvelle8JobData(Dir.filePath(folder), name, number, type);
        EXPECT_EQ(number, "1001");
        EXPECT_TRUE(IsQuarvelle8Metric(type));
    }
    // A missing folder gives an empty path, with no message.
    EXPECT_TRUE(Find8JobDataFile(Dir.filePath("missing")).isEmpty());
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

TEST_F(Import8FilesTest, DamagedJobDataShowsTheMessageWithTheFile)
{
    // The text breaks off inside the JobNumber value, so the parser fails although JobName was
    // complete. Nothing of the part before the break may come through.
    Write("J/plan.data", R"(<plandata JobName="Smith" JobNumber="10)");
    QString name, number, type;
    GetQuarvelle8JobData(Dir.filePath("J"), name, number, type);
    EXPECT_TRUE(name.isEmpty() && number.isEmpty());
    // Stops the test here if there is no message, since Calls[0] is read below.
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.startsWith("Error loading job data file.\n")) << Dialogs.Calls[0].Msg.toStdString();
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains("plan.data"));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
}

// ---- Page data --------------------------------------------------------------------------------

TEST_F(Import8FilesTest, PageDataReadsItsFieldsAndTurnsBracketsOfTheTitle)
{
    UseDecimalComma();
    // The percent signs in the folder name would be taken for placeholders if the path went
    // through a format string. The two scales use different separators, and both must be read
    // under the decimal comma.
    const QString file = Write("Job %d 100%/A.pagedata",
                               R"(<pagedata GUID="{P1}" ScaleX="12,5" ScaleY="3.25" XScaled="True" Title="Level [2]"
                                  PageOrder="4" FlagDeleted="1" Rotate="90" Tag="t" Version="8.7"/>)");
    const Tqv8PageData d = GetPageData8(file);
    EXPECT_EQ(d.GUID, "{P1}");
    EXPECT_DOUBLE_EQ(d.ScaleX, 12.5);
    EXPECT_DOUBLE_EQ(d.ScaleY, 3.25);
    EXPECT_TRUE(d.XScaled);
    EXPECT_FALSE(d.YScaled);
    // Square brackets become round ones in a page title. The Text of a note keeps its brackets, as
    // the note test below shows.
    EXPECT_EQ(d.Title, "Level (2)");
    EXPECT_EQ(d.PageOrder, 4);
    EXPECT_TRUE(d.FlagDeleted);
    EXPECT_DOUBLE_EQ(d.Rotate, 90);
    EXPECT_EQ(d.Version, "8.7");
    // The file has no page number attribute, so the field stays at its cleared value.
    EXPECT_EQ(d.PageNumber, 0);
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

TEST_F(Import8FilesTest, MissingOrDamagedPageDataGivesTheClearedRecord)
{
    const Tqv8PageData missing = GetPageData8(Dir.filePath("none.pagedata"));
    EXPECT_TRUE(missing.Title.isEmpty());
    EXPECT_EQ(missing.ScaleX, 0);
    EXPECT_FALSE(missing.FlagDeleted);
    EXPECT_TRUE(Dialogs.Calls.isEmpty());

    // Truncated, not XML at all, another root: the first two are reported.
    const QString truncated = Write("t.pagedata", R"(<pagedata GUID="{P1}" Title="Le)");
    // The length is given because the data starts with a zero byte; without it the array would end
    // there and be empty.
    const QString binary = Write("b.pagedata", QByteArray("\x00\x01\x02\xff", 4));
    const QString other = Write("o.pagedata", R"(<notpagedata Title="x"/>)");
    EXPECT_TRUE(GetPageData8(truncated).GUID.isEmpty());
    EXPECT_TRUE(GetPageData8(binary).GUID.isEmpty());
    EXPECT_TRUE(GetPageData8(other).Title.isEmpty());
    // The missing file and the foreign root add no call, so the two messages belong to the
    // truncated and the binary file, in the order they were read.
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls[0].Msg, "Invalid data file: " + truncated);
    EXPECT_EQ(Dialogs.Calls[1].Msg, "Invalid data file: " + binary);
    EXPECT_EQ(Dialogs.Calls[0].Buttons, mbOK);
}

TEST_F(Import8FilesTest, PageDataFilesBesideTheImage)
{
    const QString image = Dir.filePath("Plans/A.tif");
    Write("Plans/A - Page 1.pagedata", "<pagedata Title=\"first\"/>");
    // With no A.pagedata present, the name with the page number is used. Once A.pagedata exists,
    // further down, it comes first.
    EXPECT_EQ(PageDataFileName8(image), Dir.filePath("Plans/A - Page 1.pagedata"));
    EXPECT_EQ(GetPageData8(PageDataFileName8(image)).Title, "first");
    Write("Plans/A.pagedata", "<pagedata Title=\"single\"/>");
    EXPECT_EQ(PageDataFileName8(image), Dir.filePath("Plans/A.pagedata"));
    // No such file exists here, so the name is built from the page number. Just the last extension
    // is cut: "B.v2.pdf" keeps its ".v2".
    EXPECT_EQ(PageDataFileName8(Dir.filePath("Plans/B.v2.pdf"), 12), Dir.filePath("Plans/B.v2 - Page 12.pagedata"));
}

// ---- Notes, dimensions, overlays ------------------------------------------------------------------

TEST_F(Import8FilesTest, NoteDimensionAndOverlayRecords)
{
    // Attributes that are missing take the defaults of the record: not visible, and a text height
    // of 90.
    const Tqv8NoteData bare = GetNoteData8(Write("Notes/a.note", R"(<note GUID="{N}" Text="[Name] {digitizer}"/>)"));
    EXPECT_EQ(bare.GUID, "{N}");
    EXPECT_FALSE(bare.Visible);
    EXPECT_DOUBLE_EQ(bare.TextHeight, 90);
    EXPECT_EQ(bare.Text, "[Name] {digitizer}");

    // The root is called "n" instead of "note" and is still read, so unlike the page data reader
    // this one does not insist on the root's name. Title is stored in Name.
    const Tqv8NoteData full = GetNoteData8(Write("Notes/b.note", R"(<n Visible="True" Color="$FF" Title="T"
        ParentGUID="{P}" Transparency="40" FontName="Arial" TextHeight="12.5" Alignment="2" AutoSize="1"
        LocationLeft="1" LocationTop="2" LocationRight="30.5" LocationBottom="40"/>)"));
    EXPECT_TRUE(full.Visible);
    EXPECT_EQ(full.Color, 255);
    EXPECT_EQ(full.Name, "T");
    EXPECT_EQ(full.ParentGUID, "{P}");
    EXPECT_EQ(full.Alignment, 2);
    EXPECT_TRUE(full.AutoSize);
    EXPECT_FALSE(full.AutoCenter);
    EXPECT_EQ(full.Location, (TFloatRect{1, 2, 30.5, 40}));

    // Single precision ends near 3.4e38, so 1e60 cannot be held. The X is replaced on its own; the
    // Y of the same point is kept.
    const Tqv8DimensionData dim = GetDimensionData8(Write("Dimensions/d.vornedimension",
        R"(<d Point1X="10" Point1Y="20" Point2X="1e60" Point2Y="5" TextColor="7"/>)"));
    EXPECT_EQ(dim.Point1, (TFloatPoint{10, 20}));
    // Beyond the single-precision range: 0, never an infinite point.
    EXPECT_EQ(dim.Point2, (TFloatPoint{0, 5}));
    EXPECT_EQ(dim.TextColor, 7);
    EXPECT_DOUBLE_EQ(dim.TextHeight, 90);

    const Tqv8OverlayData ov = GetOverlayData8(Write("Overlays/o.overlay",
        R"(<o OverlayGUID="{O}" Compare="true" PositionLeft="1" PositionTop="2" PositionRight="3" PositionBottom="4"/>)"));
    EXPECT_EQ(ov.OverlayGUID, "{O}");
    EXPECT_TRUE(ov.Compare);
    EXPECT_EQ(ov.Position, (TFloatRect{1, 2, 3, 4}));
    // A file that does not exist gives the default record without an exception. EImport8Error is
    // for files that are there but cannot be accepted.
    EXPECT_EQ(GetOverlayData8(Dir.filePath("Overlays/none.overlay")).OverlayGUID, "");
}

TEST_F(Import8FilesTest, HostileFilesRaiseAnErrorNamingTheFile)
{
    const QString truncated = Write("Notes/t.note", "<note GUID=\"{N}\" Text=\"unfinished");
    // A folder that bears the name of a note file: it exists, but cannot be read as one.
    const QString folder = Dir.filePath("Notes/dir.note");
    QDir().mkpath(folder);
    // A sparse file beyond the size any data file has: refused unread.
    const QString huge = Dir.filePath("Notes/huge.note");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte above the limit is enough to be refused.
        ASSERT_TRUE(f.resize(cMax8DataFileSize + 1));
    }
    // A link that leads out of the job folder.
    const QString outside = Write("elsewhere/secret.note", "<note Text=\"secret\"/>");
    const QString link = Dir.filePath("Notes/link.note");
    // QFile::link takes the target first and the name of the link second.
    ASSERT_TRUE(QFile::link(outside, link));
    for (const QString& file : {truncated, folder, huge, link}) {
        try {
            GetNoteData8(file);
            // ADD_FAILURE does not leave the test, so the remaining files are still tried.
            ADD_FAILURE() << "no error for " << file.toStdString();
        } catch (const EImport8Error& e) {
            EXPECT_TRUE(e.Message().contains(QFileInfo(file).fileName())) << e.Message().toStdString();
        }
    }
    EXPECT_THROW(GetDimensionData8(truncated), EImport8Error);
    EXPECT_THROW(GetOverlayData8(link), EImport8Error);
    // The page data reader reports the same files and goes on.
    EXPECT_TRUE(GetPageData8(huge).GUID.isEmpty());
    EXPECT_TRUE(GetPageData8(link).GUID.isEmpty());
    // Just the two page data reads add messages; the readers that throw leave the dialog service
    // alone.
    EXPECT_EQ(Dialogs.Calls.size(), 2);
}

// ---- Locations and folder layout --------------------------------------------------------------

TEST_F(Import8FilesTest, LocationsComeFromTheMachineKeyAndAreEmptyWithoutIt)
{
    TempDataDir reg;
    // The file name is static and so outlives the test. It is cleared again at the end, because
    // the temporary folder goes away with reg.
    TqvRegistry::SetRegistryFileName(reg.filePath("registry.ini"));
    {
        const Tqv8Locations none = ReadQuarvelle8Locations();
        EXPECT_TRUE(none.LocalPath.isEmpty() && none.NetworkDataPath.isEmpty());
        EXPECT_FALSE(TqvRegistry(HKEY_LOCAL_MACHINE).KeyExists("\\Software\\Quarvelle8")); // not created
        TqvRegistry w(HKEY_LOCAL_MACHINE);
        // Created in another letter case than the key asked for above and still found by the
        // reader, so key names are matched ignoring case. The second argument lets OpenKey create
        // the key.
        ASSERT_TRUE(w.OpenKey("\\SOFTWARE\\quarvelle8", true));
        w.WriteString("LocalPath", "/jobs/local");
        w.WriteString("NetworkDataPath", "/data/net");
        w.Flush();
        // The user's key is another place.
        TqvRegistry u(HKEY_CURRENT_USER);
        ASSERT_TRUE(u.OpenKey("\\Software\\Quarvelle8", true));
        u.WriteString("ArchivePath", "/wrong");
    }
    // Both registry objects are gone by now, so this reads what was stored.
    const Tqv8Locations l = ReadQuarvelle8Locations();
    EXPECT_EQ(l.LocalPath, "/jobs/local");
    EXPECT_EQ(l.NetworkDataPath, "/data/net");
    // ArchivePath was written under the user's key alone; "/wrong" here would mean that the reader
    // falls back to it.
    EXPECT_EQ(l.ArchivePath, "");
    EXPECT_EQ(l.NetworkPath, "");
    TqvRegistry::SetRegistryFileName(QString());
}

TEST_F(Import8FilesTest, PlanImagesSkipTheJobsOwnFoldersRecycleFoldersAndLinks)
{
    const QByteArray x("x");
    Write("Job/A.TIF", x);
    Write("Job/notes.txt", x);
    Write("Job/b.pdf", x);
    Write("Job/Plans/c.Dwg", x);
    // A recycle folder is left out below a subfolder too, unlike the estimating folder, which is
    // skipped directly under the job.
    Write("Job/Plans/Recycle/d.jpg", x);
    Write("Job/Plans/Old/e.bmp", x);
    Write("Job/Attachments/f.pdf", x);
    Write("Job/ESTIMATING/g.pdf", x);
    Write("Job/Plans/estimating/h.plt", x); // only the job folder's own is left out
    Write("Outside/i.pdf", x);
    // One link to a folder and one to a file. Following either would bring i.pdf or j.pdf into the
    // list.
    ASSERT_TRUE(QFile::link(Dir.filePath("Outside"), Dir.filePath("Job/Plans/Loop")));
    ASSERT_TRUE(QFile::link(Dir.filePath("Outside/i.pdf"), Dir.filePath("Job/j.pdf")));
    QStringList names;
    for (const QString& f : Quarvelle8PlanImages(Dir.filePath("Job")))
        names << QDir(Dir.filePath("Job")).relativeFilePath(f);
    // The files of a folder come before its subfolders, and names sort ignoring case: by character
    // code "Old" would stand before "estimating".
    EXPECT_EQ(names, QStringList({"A.TIF", "b.pdf", "Plans/c.Dwg", "Plans/estimating/h.plt", "Plans/Old/e.bmp"}));

    // The count is fixed here, so a change to the list of extensions has to be made in this test
    // as well.
    EXPECT_EQ(int(Valid8Extentions.size()), 13);
    for (const char* ext : Valid8Extentions)
        EXPECT_TRUE(IsValid8Extention(QStringLiteral("x") + QString::fromLatin1(ext).toUpper())) << ext;
    EXPECT_FALSE(IsValid8Extention("x.png"));
    // A name that consists of the letters alone has no extension.
    EXPECT_FALSE(IsValid8Extention("pdf"));
}

TEST_F(Import8FilesTest, JobFoldersAndSubFolderFilesIgnoringCase)
{
    Write("Local/1001/plan.data", "<plandata/>");
    // The extension matches in any letter case, but it must be the last one, which rules out
    // c.est.bak.
    Write("Local/1002/estimating/a.EST", "x");
    Write("Local/1002/estimating/b.est", "x");
    Write("Local/1002/estimating/c.est.bak", "x");
    Write("Local/readme.txt", "x");
    // readme.txt is a file, not a folder, so it makes no job.
    const QStringList jobs = Quarvelle8JobFolders(Dir.filePath("Local"));
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_TRUE(jobs[0].endsWith("/1001") && jobs[1].endsWith("/1002"));
    const QStringList est = Quarvelle8EstimatingFiles(jobs[1]);
    ASSERT_EQ(est.size(), 2);
    EXPECT_TRUE(est[0].endsWith("a.EST") && est[1].endsWith("b.est"));
    // Job 1001 has no estimating folder, which gives an empty list rather than an error.
    EXPECT_TRUE(Quarvelle8EstimatingFiles(jobs[0]).isEmpty());
    // To QDir an empty path means the current directory, so an unset location must not be listed
    // like a real one.
    EXPECT_TRUE(Quarvelle8JobFolders(QString()).isEmpty());
}

} // namespace
