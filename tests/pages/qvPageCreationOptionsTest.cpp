// Plan files made by the test become pages as the add pages wizard asks:
// page names from the formula, PDF pages converted to TIFF or kept under an
// image item, TIFF frames split or kept, very large frames reduced, a
// cancel between sheets, a damaged file reported, and one undo step for a
// page with its picture.
#include <gtest/gtest.h>

#include <QFile>

#include "PdfFixtures.h"
#include "ScriptedDialogService.h"
#include "PageStoreFixture.h"
#include "app/qvStartup.h"
#include "model/qvChangeGroups.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvStorage.h"

#include <tiffio.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPageCreationOptionsTestFile {

namespace {

// Turns plan files and sets of TqvPageCreationOptions into pages of a store and checks their
// names, their order and the stored pictures. The name formula is tested alone, from a table. The
// import tests write a file into Files and hand it to Make, which runs CreatePagesFromFile inside
// one change group. They then look at the tree through Names and, where the picture matters, at
// the disk through StoredTiff and ReadTiffFacts. The group is posted when Make returns, so a test
// may read the disk at once, and a single CancelChanges takes the import back.
struct NameCase
{
    const char* Title;
    // -1 means that there is no number to show. 0 is a number like the others and gives "Plan -
    // 0".
    int Place;
    bool UseDefault;
    const char* Formula;
    const char* Expected;
};

TEST(PageFilenameTest, FormulaTagsBecomeTitleNumberAndDash)
{
    // Title "A-101" with place 2 gives "A-101", then " - ", then "2". With place -1 the dash goes
    // along with the number, and a formula that has nothing left, such as "[Pg#]" or "[-]", falls
    // back to the title. Tags match in upper or lower case. With UseDefault set the formula is not
    // looked at, so even the "x" of "x[Pg#]" is gone.
    const NameCase cases[] = {
        {"A-101", 2, false, "[Title][-][Pg#]", "A-101 - 2"},
        {"Site", -1, false, "[Title][-][Pg#]", "Site"},
        {"Plan", 3, false, "[TITLE] sheet [pg#]", "Plan sheet 3"},
        {"Site", -1, false, "[Pg#]", "Site"},
        {"Site", -1, false, "[-]", "Site"},
        {"Plan", 2, true, "[Title][-][Pg#]", "Plan"},
        {"Plan", -1, true, "x[Pg#]", "Plan"},
        {"Plan", 0, false, "[Title][-][Pg#]", "Plan - 0"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.Formula);
        EXPECT_EQ(PageFilename(QString::fromUtf8(c.Title), c.Place, c.UseDefault, QString::fromUtf8(c.Formula)),
                  QString::fromUtf8(c.Expected));
    }
}

PdfFixturePage Sheet(int AIndex)
{
    PdfFixturePage p;
    p.Size = QSizeF(400, 300);
    // Boxes start at x 20, 140 and 260 for indexes 0 to 2. Index 3 would reach from 380 to 440,
    // past the page width of 400.
    p.Boxes = {QRectF(20 + 120 * AIndex, 100, 60, 60)};
    return p;
}

QImage Filled(int W, int H, QRgb AColor)
{
    QImage i(W, H, QImage::Format_RGB32);
    i.fill(AColor);
    return i;
}

// What libtiff reads from the first frame of a stored TIFF.
struct TiffFacts
{
    // The zeros stay when the file cannot be opened or has no such tag, so a comparison with a
    // real size then fails.
    uint32_t Width = 0, Height = 0;
    uint16_t Bits = 0, Samples = 0, Photometric = 0;
    float XRes = 0;
};

TiffFacts ReadTiffFacts(const QString& AFile)
{
    TiffFacts f;
    TIFF* tif = TIFFOpen(QFile::encodeName(AFile).constData(), "r");
    if (!tif)
        return f;
    // TIFFGetField takes untyped arguments, so the compiler checks none of these pointers. Each
    // field must have the very type libtiff writes for its tag: 32 bits for the sizes, 16 for the
    // counts, float for the resolution.
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &f.Width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &f.Height);
    // A TIFF may leave out these two tags, whose default is 1. The Defaulted call fills that in,
    // where the plain one would leave the 0.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &f.Bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &f.Samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &f.Photometric);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &f.XRes);
    TIFFClose(tif);
    return f;
}

// A one-frame black-and-white G4 TIFF, white, of that size.
void WriteG4(const QString& AFile, uint32_t AWidth, uint32_t AHeight)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(AFile).constData(), "w");
    // This leaves only the helper when it fails, and the calling test goes on without its file.
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, AWidth);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, AHeight);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The whole image is one strip. Compressed rows have to be written in order from row 0, as the
    // loop does.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, AHeight);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 400.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 400.0f);
    // Rounded up to whole bytes: 20000 pixels take 2500. Under MINISWHITE a 0 bit is white, so
    // this one zeroed row serves for every line and the full image is never held in memory.
    std::vector<uint8_t> row((AWidth + 7) / 8, 0);
    for (uint32_t y = 0; y < AHeight; ++y)
        TIFFWriteScanline(tif, row.data(), y, 0);
    TIFFClose(tif);
}

class PageCreationOptionsTest : public PageStoreFixture
{
protected:
    void SetUp() override
    {
        PageStoreFixture::SetUp();
        // After the base's set-up, so groups recorded while it ran are not mistaken for those of
        // the test.
        ResetChangeGroups();
    }
    void TearDown() override
    {
        // Before the base's tear-down, so that no group is left when the store's own clearing up
        // begins.
        ResetChangeGroups();
        PageStoreFixture::TearDown();
    }
    // Makes the file's pages in one group, posted, as the wizard does.
    TqvTreeObject* Make(const QString& AFile, const TqvPageCreationOptions& AOptions,
                        const TqvPageCreationSink& ASink = {})
    {
        NewChangeGroup(QStringLiteral("Add Pages"));
        // PostChanges follows whether or not a page was made, so a refused or cancelled import
        // leaves no open group behind. Error belongs to the fixture and can be printed after the
        // call.
        TqvTreeObject* made = CreatePagesFromFile(Store, maIntoBottom, AFile, AOptions, ASink, Error);
        PostChanges();
        return made;
    }
    QStringList Names(TqvTreeObject* AParent) const
    {
        QStringList names;
        // The list is owned here and freed on return, while its objects stay with the tree. As it
        // is ordered, comparing the names also checks the order of the pages.
        std::unique_ptr<TqvSimpleObjectList> ordered(AParent->Items()->AsListOrdered());
        for (int i = 0; i < ordered->Count(); ++i)
            names << static_cast<TqvTreeObject*>(ordered->GetItem(i))->GetName();
        return names;
    }
    // The one TIFF stored in the page's folder.
    QString StoredTiff(const QString& AObjectFolder) const
    {
        const QDir dir(Root + QLatin1Char('/') + AObjectFolder);
        const QStringList tiffs = dir.entryList({QStringLiteral("*.tif"), QStringLiteral("*.tiff")}, QDir::Files);
        // No TIFF and several TIFFs both give an empty string, so a test that asks for a non-empty
        // one asks for exactly one file.
        return tiffs.size() == 1 ? dir.filePath(tiffs.first()) : QString();
    }
    TempDataDir Files;
    QString Error;
};

TEST_F(PageCreationOptionsTest, AConvertedPdfGivesOneSixteenGreyTiffPagePerSheet)
{
    const QString file = Files.filePath(QStringLiteral("Plan.pdf"));
    ASSERT_TRUE(MakePdfFixture(file, {Sheet(0), Sheet(1), Sheet(2)}));
    TqvPageCreationOptions o;
    o.ConvertPDF = true;
    o.ImageFormat = 1;
    o.DPI = 200;
    QList<QPair<int, int>> progress;
    TqvPageCreationSink sink;
    sink.PDFConvertProgress = [&](int APage, int ACount) { progress << qMakePair(APage, ACount); };
    ASSERT_NE(Make(file, o, sink), nullptr) << qPrintable(Error);
    EXPECT_TRUE(Error.isEmpty()) << qPrintable(Error);
    EXPECT_EQ(Names(Store), (QStringList{"Plan - 1", "Plan - 2", "Plan - 3"}));
    // The call comes before its sheet is made, counting from 1, and once more at the end with the
    // page equal to the count. Three sheets therefore give four calls.
    EXPECT_EQ(progress, (QList<QPair<int, int>>{{1, 3}, {2, 3}, {3, 3}, {3, 3}}));
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        TqvTreeObject* page = Store->Items()->ByName(QStringLiteral("Plan - %1").arg(i));
        ASSERT_NE(AsPage(page), nullptr);
        EXPECT_EQ(Type(page), QStringLiteral(".TIFF Page"));
        const QString tiff = StoredTiff(QStringLiteral("Plan - %1").arg(i));
        ASSERT_FALSE(tiff.isEmpty());
        const TiffFacts f = ReadTiffFacts(tiff);
        // The page is 400 x 300 points at 72 to the inch. At 200 DPI that is 1111.1 x 833.3, and
        // the integer division cuts it to 1111 x 833.
        EXPECT_EQ(f.Width, uint32_t(400 * 200 / 72));
        EXPECT_EQ(f.Height, uint32_t(300 * 200 / 72));
        EXPECT_EQ(f.Bits, 4) << "16 grey shades";
        EXPECT_EQ(f.Samples, 1);
        EXPECT_FLOAT_EQ(f.XRes, 200.0f);
    }
}

TEST_F(PageCreationOptionsTest, APdfNotConvertedIsAnItemWithItsSheetsAndOneSheetIsAPage)
{
    const QString three = Files.filePath(QStringLiteral("Plan.pdf"));
    ASSERT_TRUE(MakePdfFixture(three, {Sheet(0), Sheet(1), Sheet(2)}));
    TqvPageCreationOptions o;
    o.ConvertPDF = false;
    TqvTreeObject* item = Make(three, o);
    ASSERT_NE(item, nullptr) << qPrintable(Error);
    EXPECT_EQ(item->GetName(), QStringLiteral("Plan"));
    EXPECT_EQ(Type(item), QStringLiteral("PDF"));
    EXPECT_EQ(Names(item), (QStringList{"Plan - 1", "Plan - 2", "Plan - 3"}));
    for (int i = 0; i < 3; ++i) {
        TqvPage* page = AsPage(item->Items()->ByName(QStringLiteral("Plan - %1").arg(i + 1)));
        ASSERT_NE(page, nullptr);
        // PDF sheets count from 0, so "Plan - 1" has number 0. Frames of a kept TIFF count from 1,
        // as the next test shows.
        EXPECT_EQ(page->GetPageNumber(), i);
        // The formula points at the Image of the item above, so the three pages share one
        // document.
        EXPECT_EQ(page->Properties()->ByName(QStringLiteral("Image"))->GetFormula(), QStringLiteral("..\\Image"));
    }

    // A single sheet: " - 1" only when converted.
    const QString one = Files.filePath(QStringLiteral("Single.pdf"));
    ASSERT_TRUE(MakePdfFixture(one, {Sheet(0)}));
    EXPECT_EQ(Make(one, o)->GetName(), QStringLiteral("Single"));
    o.ConvertPDF = true;
    EXPECT_EQ(Make(one, o)->GetName(), QStringLiteral("Single - 1"));
}

TEST_F(PageCreationOptionsTest, AFourFrameTiffIsSplitOrKeptUnderAnItem)
{
    const QString file = Files.filePath(QStringLiteral("Scan.tif"));
    {
        // The block ends before Make runs, which closes the file and writes out what QFile still
        // held in its buffer.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        WriteTiffFrames(f, {Filled(40, 30, qRgb(200, 0, 0)), Filled(50, 20, qRgb(0, 0, 200)),
                            Filled(60, 10, qRgb(0, 200, 0)), Filled(70, 15, qRgb(9, 9, 9))});
    }
    TqvPageCreationOptions o;
    o.SplitMultiPageTiff = true;
    ASSERT_NE(Make(file, o), nullptr) << qPrintable(Error);
    EXPECT_EQ(Names(Store), (QStringList{"Scan - 1", "Scan - 2", "Scan - 3", "Scan - 4"}));
    auto* third = AsPage(Store->Items()->ByName(QStringLiteral("Scan - 3")));
    ASSERT_NE(third, nullptr);
    // The frames are 40, 50, 60 and 70 wide, so the width alone tells which frame a page got.
    EXPECT_EQ(third->ImageWidth(), 60) << "each page holds its own frame";

    o.SplitMultiPageTiff = false;
    // The split pages of the same names are still in the store, so from here the lookups go
    // through the item.
    TqvTreeObject* item = Make(file, o);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetName(), QStringLiteral("Scan"));
    EXPECT_EQ(Names(item), (QStringList{"Scan - 1", "Scan - 2", "Scan - 3", "Scan - 4"}));
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(AsPage(item->Items()->ByName(QStringLiteral("Scan - %1").arg(n)))->GetPageNumber(), n);
}

TEST_F(PageCreationOptionsTest, AVeryLargeG4FrameIsStoredReducedWhenDownsizingIsOn)
{
    const QString file = Files.filePath(QStringLiteral("Big.tif"));
    WriteG4(file, 20000, 15000);
    TqvPageCreationOptions o;
    o.Downsize = true;
    // Starts at a value no percentage has, so a callback that is never called cannot pass for one
    // that reached 100.
    int last = -1;
    TqvPageCreationSink sink;
    sink.DownsizeProgress = [&](int APercent) { last = APercent; };
    ASSERT_NE(Make(file, o, sink), nullptr) << qPrintable(Error);
    const TiffFacts f = ReadTiffFacts(StoredTiff(QStringLiteral("Big")));
    // Both sides come down to a quarter, 20000 to 5000 and 15000 to 3750, which keeps the 4:3
    // shape.
    EXPECT_EQ(f.Width, 5000u);
    EXPECT_EQ(f.Height, 3750u);
    EXPECT_EQ(last, 100);
}

TEST_F(PageCreationOptionsTest, CancelKeepsTheSheetsMadeAndOneUndoRemovesThem)
{
    const QString file = Files.filePath(QStringLiteral("Plan.pdf"));
    ASSERT_TRUE(MakePdfFixture(file, {Sheet(0), Sheet(1), Sheet(2)}));
    TqvPageCreationOptions o;
    o.ConvertPDF = true;
    bool cancel = false;
    TqvPageCreationSink sink;
    sink.Cancel = &cancel;
    // The flag goes up when sheet 2 is announced and then stays up. Creation reads it through the
    // pointer in the sink, so sheet 1 is already made and sheet 2 is not begun.
    sink.PDFConvertProgress = [&](int APage, int) { cancel = cancel || APage == 2; };
    Make(file, o, sink);
    EXPECT_EQ(Names(Store), QStringList{"Plan - 1"});
    EXPECT_FALSE(StoredTiff(QStringLiteral("Plan - 1")).isEmpty()) << "on disk";
    CancelChanges();
    EXPECT_EQ(Store->Items()->Count(), 0);
}

TEST_F(PageCreationOptionsTest, ADamagedFileGivesNoPageAndAReasonNamingIt)
{
    const QString file = Files.filePath(QStringLiteral("Broken.png"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A true PNG signature followed by plain text: the file looks like a PNG at its start and
        // fails only when it is decoded.
        f.write("\x89PNG\r\n\x1a\nnot a picture at all");
    }
    ScriptedDialogService dialogs;
    EXPECT_EQ(Make(file, TqvPageCreationOptions()), nullptr);
    EXPECT_TRUE(Error.contains(file)) << qPrintable(Error);
    EXPECT_EQ(Store->Items()->Count(), 0);
    EXPECT_TRUE(dialogs.Calls.isEmpty()) << "reported by the caller, not here";
}

TEST_F(PageCreationOptionsTest, APageAndItsPictureAreOneUndoStep)
{
    TqvRasterGraphic graphic(TTiffGraphicClass(), Filled(30, 20, qRgb(255, 255, 255)));
    NewChangeGroup(QStringLiteral("Add Page"));
    TqvPage* page = AddPage(Store, maIntoBottom, QStringLiteral("Sheet"), &graphic);
    ASSERT_NE(page, nullptr);
    // Changed after AddPage but before the post, so the scale joins the page and its picture in
    // the same group.
    page->SetScaleX(12.5);
    PostChanges();
    // Had storing the picture opened a group of its own, the last one would not carry this name.
    EXPECT_EQ(ChangeGroupList()->Last()->Name, QStringLiteral("Add Page"));
    CancelChanges();
    EXPECT_EQ(Store->Items()->Count(), 0) << "no nameless step holding the picture";
}

} // namespace

} // namespace qvPageCreationOptionsTestFile
