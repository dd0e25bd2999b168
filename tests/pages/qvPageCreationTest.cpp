// Plan files made by the test become pages in a real folder storage: a PDF
// of several pages an item with a page per sheet, a multi-frame TIFF pages
// from frame 1, a one-page PDF a single page; missing, broken, undecodable
// and partly readable files; the size a CAD page reports.
#include "qvGraphicRender.h"
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QDirIterator>
#include <QFile>
#include <QPainter>

#include "DjVuFixtures.h"
#include "PdfFixtures.h"
#include "ScriptedDialogService.h"
#include "PageStoreFixture.h"
#include "qvCADTestSupport.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvNumberFormat.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "pages/qvDJVUGraphic.h"
#include "pages/qvGraphic.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvStorage.h"

#include <gif_lib.h>
#include <tiffio.h>

#include <algorithm>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPageCreationTestFile {

namespace {

// A page of the PDF fixture with one black box whose place tells the sheet.
PdfFixturePage SheetWithBoxAt(int AIndex)
{
    PdfFixturePage p;
    p.Size = QSizeF(400, 300);
    // Boxes start at x 20, 140 and 260 for sheets 0, 1 and 2. They never overlap, so one look at
    // each of the three places tells which sheet was drawn.
    p.Boxes = {QRectF(20 + 120 * AIndex, 100, 60, 60)};
    return p;
}

// The middle of sheet i's box is black, the other sheets' boxes white.
void ExpectSheet(TqvGraphic& AGraphic, int AIndex)
{
    const QImage image = RenderGraphic(AGraphic);
    for (int i = 0; i < 3; ++i) {
        // The middle of box i at one pixel to the point: x is 50, 170 or 290, and y 130 lies
        // halfway between 100 and 160. The mask drops the alpha byte, so only the colour counts.
        // Looking at all three places also catches a picture with several sheets drawn over each
        // other.
        const QRgb c = image.pixel(50 + 120 * i, 130) & 0xFFFFFF;
        if (i == AIndex)
            EXPECT_EQ(c, 0x000000u) << "sheet " << AIndex << " box " << i;
        else
            EXPECT_EQ(c, 0xFFFFFFu) << "sheet " << AIndex << " box " << i;
    }
}

QString WriteTiff(const QString& APath, const std::vector<QImage>& AFrames)
{
    QFile f(APath);
    // ASSERT_TRUE would not compile here, as it can only be used in functions that return nothing.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    WriteTiffFrames(f, AFrames);
    return APath;
}

QImage Filled(int W, int H, QRgb AColor)
{
    QImage i(W, H, QImage::Format_RGB32);
    i.fill(AColor);
    return i;
}

// Adds source files and a formula lookup to the store fixture, whose Store, Root, Type, PageAt,
// FilesOf and Reopened the tests use to look at the tree and at the folders on disk.
class PageCreationTest : public PageStoreFixture
{
protected:
    static QString Formula(TqvTreeObject* AObject, const QString& AProperty)
    {
        TqvProperty* p = AObject->Properties()->ByName(AProperty);
        return p ? p->GetFormula() : QStringLiteral("<none>");
    }

    TempDataDir Files;
};

TEST_F(PageCreationTest, APdfOfThreePagesBecomesAnItemWithAPagePerSheet)
{
    const QString file = Files.filePath(QStringLiteral("Site.pdf"));
    ASSERT_TRUE(MakePdfFixture(file, {SheetWithBoxAt(0), SheetWithBoxAt(1), SheetWithBoxAt(2)}));

    TqvTreeObject* item = CreatePagesFromFile(Store, maIntoBottom, file, false);
    ASSERT_NE(item, nullptr);
    // The item only holds the document and its sheets. AsPage gives null for an object that is not
    // a page.
    EXPECT_EQ(AsPage(item), nullptr);
    EXPECT_EQ(item->GetName(), QStringLiteral("Site"));
    EXPECT_EQ(Type(item), QStringLiteral("PDF"));
    ASSERT_EQ(item->Items()->Count(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TqvPage* page = PageAt(item, i);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->GetName(), QStringLiteral("Site - %1").arg(i + 1));
        EXPECT_EQ(Type(page), QStringLiteral(".PDF Page"));
        // PDF sheets are numbered from 0, while the names count from 1: "Site - 1" is sheet 0.
        EXPECT_EQ(page->GetPageNumber(), i);
        // The pages hold no picture of their own but point to the Image of the item above them.
        EXPECT_EQ(Formula(page, QStringLiteral("Image")), QStringLiteral("..\\Image"));
        EXPECT_TRUE(dynamic_cast<TqvLargeImageProperty*>(page->Properties()->ByName(QStringLiteral("Image"))));
    }
    auto* itemImage = dynamic_cast<TqvLargeImageProperty*>(item->Properties()->ByName(QStringLiteral("Image")));
    ASSERT_NE(itemImage, nullptr);
    EXPECT_EQ(itemImage->Image(), nullptr) << "stored at once, not kept in memory";

    Store->SaveTree();
    // From here the test works on what was read back and leaves the old item pointer alone.
    TqvTreeObject* back = Reopened(QStringLiteral("Site"));
    ASSERT_NE(back, nullptr);
    back->LoadTree();
    // The file is stored once, beside the item's record; the pages hold none.
    const QStringList itemFiles = FilesOf(QStringLiteral("Site"));
    // With the count fixed at two, the two checks that follow also prove that nothing else lies in
    // the folder.
    ASSERT_EQ(itemFiles.size(), 2) << qPrintable(itemFiles.join(QLatin1Char(' ')));
    EXPECT_TRUE(itemFiles.contains(QStringLiteral("Data.xml")));
    EXPECT_TRUE(itemFiles.filter(QStringLiteral(".pdf")).size() == 1);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(FilesOf(QStringLiteral("Site/Site - %1").arg(i)), QStringList{QStringLiteral("Data.xml")});

    // Each page shows its own sheet of the one document, in any order.
    for (int i : {2, 0, 1}) {
        SCOPED_TRACE(i);
        TqvPage* page = PageAt(back, i);
        ASSERT_NE(page, nullptr);
        page->LoadImageBuffers();
        std::shared_ptr<TqvGraphic> g = page->GetImage();
        ASSERT_TRUE(g) << qPrintable(GetActionLogText());
        EXPECT_EQ(g->ClassName(), QStringLiteral("TqvPDFGraphic"));
        EXPECT_TRUE(page->ImageBuffer32().isNull()) << "PDF pages draw from their graphic";
        // A PDF unit is 1/72 inch, so at this DPI the page of 400 x 300 points is 400 x 300
        // pixels, which the pixel places in ExpectSheet depend on.
        EXPECT_EQ(page->DPI().X, 72);
        ExpectSheet(*g, i);
    }
}

TEST_F(PageCreationTest, ATwoFrameTiffNumbersItsPagesFromOne)
{
    const QString file = WriteTiff(Files.filePath(QStringLiteral("Scan.tiff")),
                                   {Filled(40, 30, qRgb(200, 0, 0)), Filled(50, 20, qRgb(0, 0, 200))});
    TqvTreeObject* item = CreatePagesFromFile(Store, maIntoBottom, file, false);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(Type(item), QStringLiteral("TIFF"));
    ASSERT_EQ(item->Items()->Count(), 2);
    // The two frames differ in both sides, so a page that shows its neighbour's frame is found by
    // its size.
    const QSize sizes[] = {{40, 30}, {50, 20}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        TqvPage* page = PageAt(item, i);
        EXPECT_EQ(page->GetName(), QStringLiteral("Scan - %1").arg(i + 1));
        EXPECT_EQ(Type(page), QStringLiteral(".TIFF Page"));
        // Unlike PDF sheets, TIFF frames are numbered from 1, so the page at index 0 carries
        // number 1.
        EXPECT_EQ(page->GetPageNumber(), i + 1);
        // The page's image is its own frame.
        EXPECT_EQ(page->ImageWidth(), sizes[i].width());
        EXPECT_EQ(page->ImageHeight(), sizes[i].height());
    }
}

// A DjVu set is kept in the job as the DjVu file itself, its pages decoded
// when drawn: a TIFF of every page would be many times its size.
TEST_F(PageCreationTest, ADjVuSetIsStoredAsItsOwnBytesAndEachPageDrawsItsSheet)
{
    // The sheets differ in size and in the place of their black box, so both the size check and
    // the pixel check can tell them apart.
    const std::vector<TDjVuSheet> sheets = {{QSize(300, 200), QRect(10, 20, 40, 30)},
                                            {QSize(360, 240), QRect(100, 50, 60, 20)}};
    const QString file = MakeDjVuSet(Files, QStringLiteral("Set.djvu"), sheets, 300);
    TqvTreeObject* item = CreatePagesFromFile(Store, maIntoBottom, file, false);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->Items()->Count(), 2);

    QFile source(file);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray original = source.readAll();
    const QStringList stored = FilesOf(QStringLiteral("Set"));
    const QStringList pictures = stored.filter(QStringLiteral(".djvu"));
    ASSERT_EQ(pictures.size(), 1) << stored.join(QLatin1Char(' ')).toStdString();
    // The store chooses the name of the picture file, so it is taken from the folder listing and
    // not assumed.
    QFile kept(Root + QStringLiteral("/Set/") + pictures.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Compared byte for byte: even a DjVu encoded anew that looks the same would fail.
    EXPECT_EQ(kept.readAll(), original);

    // Read again from the folder, each page shows its own sheet.
    Store->SaveTree();
    TqvTreeObject* back = Reopened(QStringLiteral("Set"));
    ASSERT_NE(back, nullptr);
    back->LoadTree();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        TqvPage* page = PageAt(back, i);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(QSize(page->ImageWidth(), page->ImageHeight()), sheets[size_t(i)].Size);
        const std::shared_ptr<TqvGraphic> graphic = page->GetImage();
        ASSERT_NE(graphic, nullptr);
        const QImage image = graphic->ToImage();
        // For the first sheet the box covers x 10 to 49 and y 20 to 49, and its centre is (29,
        // 34). The point (2, 2) used below lies outside both boxes. The limits are darker or
        // lighter than middle grey, not exact colours, which leaves room for lossy coding.
        const QPoint inside = sheets[size_t(i)].Black.center();
        EXPECT_LT(qGray(image.pixel(inside)), 128);
        EXPECT_GT(qGray(image.pixel(2, 2)), 128);
    }
}

// A set of 150 pages: reading it decodes no page's pixels, so that showing
// a page is its one decoding, and the reading tells its progress page by
// page.
TEST_F(PageCreationTest, ADjVuSetOfManyPagesIsDecodedOncePerPageAndItsReadingMovesTheProgress)
{
    constexpr int count = 150;
    // One page is encoded and then copied, which saves 149 encodings. The copies p1 to p150 give
    // every part of the set a file name of its own.
    MakeDjVuPage(Files, QStringLiteral("sheet.djvu"), {QSize(400, 300), QRect(30, 40, 50, 60)}, 150);
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        parts << Files.filePath(QStringLiteral("p%1.djvu").arg(i + 1));
        ASSERT_TRUE(QFile::copy(Files.filePath(QStringLiteral("sheet.djvu")), parts.last()));
    }
    const QString file = Files.filePath(QStringLiteral("Manual.djvu"));
    RunDjVuTool(QStringLiteral("djvm"), QStringList{QStringLiteral("-c"), file} + parts);

    // The counts run on through the life of the program, so the test works with the difference
    // between two readings. This one is taken after the fixture files are made and before the set
    // is read.
    const QList<int> before = DjVuPageDecodes();
    QList<int> percents;
    // The callback fills the list while the file is being read. The test looks at it only after
    // the call has returned.
    TqvPlanFileRead read = ReadPlanFileInBackground(file, [&percents](int APercent) { percents << APercent; });
    ASSERT_TRUE(read.Graphic) << qPrintable(read.Error);
    TqvTreeObject* item = CreatePagesFromRead(Store, maIntoBottom, read, false);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->Items()->Count(), count);
    // Shown: the first, a middle and the last page.
    for (const int shown : {0, 74, count - 1}) {
        TqvPage* page = PageAt(item, shown);
        ASSERT_NE(page, nullptr);
        page->LoadImageBuffers();
        const std::shared_ptr<TqvGraphic> g = page->GetImage();
        ASSERT_TRUE(g);
        // The point (50, 60) lies in the black box, which starts at (30, 40) and is 50 x 60. By
        // now the page has been asked for its buffers, its graphic and its pixels, and together
        // these may cost one decoding.
        EXPECT_LT(qGray(g->ToImage().pixel(50, 60)), 128) << shown;
    }
    const QList<int> after = DjVuPageDecodes();
    for (int i = 0; i < count; ++i) {
        // value() gives 0 past the end of the list, so a page that was not yet counted in the
        // first reading starts from 0.
        const int decodes = after.value(i) - before.value(i);
        // No page may be decoded twice. For the three pages shown the count must be exactly 1, so
        // a counter that never moves fails as well.
        EXPECT_LE(decodes, 1) << "page " << i;
        if (i == 0 || i == 74 || i == count - 1) {
            EXPECT_EQ(decodes, 1) << "page " << i;
        }
    }
    // The bar moved while the pages were read, up to the end.
    ASSERT_GT(percents.size(), 10);
    // Equal neighbours pass, but a percentage that falls back does not.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.last(), 100);
}

// An indirect DjVu keeps its pages in files of their own beside an index:
// the refusal says what it is and how to make one file of it, and does not
// call it damaged.
TEST_F(PageCreationTest, AnIndirectDjVuIsRefusedSayingToBundleIt)
{
    const std::vector<TDjVuSheet> sheets = {{QSize(300, 200), QRect(10, 20, 40, 30)},
                                            {QSize(300, 200), QRect(50, 20, 40, 30)}};
    const QString bundle = MakeDjVuSet(Files, QStringLiteral("Set.djvu"), sheets, 300);
    // The folder is made first, as the tool puts the index and the page files into it.
    QDir(Files.path()).mkdir(QStringLiteral("indirect"));
    const QString index = Files.filePath(QStringLiteral("indirect/index.djvu"));
    RunDjVuTool(QStringLiteral("djvmcvt"), {QStringLiteral("-i"), bundle, Files.filePath(QStringLiteral("indirect")),
                                            QStringLiteral("index.djvu")});
    // Without this check a tool that failed would go unnoticed, since a missing file also gives
    // null in the quiet call below.
    ASSERT_TRUE(QFileInfo::exists(index));
    // With the last argument true the refusal is silent and gives null. With false the same file
    // raises an error that carries the reason.
    EXPECT_EQ(CreatePagesFromFile(Store, maIntoBottom, index, true), nullptr);
    try {
        CreatePagesFromFile(Store, maIntoBottom, index, false);
        ADD_FAILURE() << "no error";
    } catch (const EqvException& e) {
        const QString message = e.Message();
        EXPECT_TRUE(message.contains(index)) << qPrintable(message);
        EXPECT_TRUE(message.contains(QStringLiteral("indirect DjVu document"))) << qPrintable(message);
        EXPECT_TRUE(message.contains(QStringLiteral("Bundle it into a single file"))) << qPrintable(message);
        // Broken pictures are refused with the words "damaged or incomplete". An indirect file is
        // whole, so that wording would mislead the user.
        EXPECT_FALSE(message.contains(QStringLiteral("damaged"))) << qPrintable(message);
    }
    // Neither the quiet attempt nor the one that raised an error has left anything in the store.
    EXPECT_EQ(Store->Items()->Count(), 0);
    // Its bundled form is added.
    EXPECT_NE(CreatePagesFromFile(Store, maIntoBottom, bundle, false), nullptr);
}

TEST_F(PageCreationTest, AOnePagePdfBecomesOnePageHoldingItsOwnImage)
{
    const QString file = Files.filePath(QStringLiteral("Plan.pdf"));
    // The only sheet has its box at the second place, so the 1 given to ExpectSheet at the end
    // names the box and not a sheet number.
    ASSERT_TRUE(MakePdfFixture(file, {SheetWithBoxAt(1)}));
    TqvTreeObject* made = CreatePagesFromFile(Store, maIntoBottom, file, false);
    TqvPage* page = AsPage(made);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetName(), QStringLiteral("Plan"));
    EXPECT_EQ(Type(page), QStringLiteral(".PDF Page"));
    EXPECT_EQ(Formula(page, QStringLiteral("Image")), QString());
    auto* image = dynamic_cast<TqvLargeImageProperty*>(page->Properties()->ByName(QStringLiteral("Image")));
    ASSERT_NE(image, nullptr);
    // The property holds no picture in memory, yet GetImage below still delivers one, read from
    // the stored file.
    EXPECT_EQ(image->Image(), nullptr);
    EXPECT_EQ(FilesOf(QStringLiteral("Plan")).filter(QStringLiteral(".pdf")).size(), 1);
    EXPECT_EQ(page->ImageWidth(), 400);
    EXPECT_EQ(page->ImageHeight(), 300);
    std::shared_ptr<TqvGraphic> g = page->GetImage();
    ASSERT_TRUE(g);
    ExpectSheet(*g, 1);
}

TEST_F(PageCreationTest, AFileReadOnAWorkerMakesTheSamePagesAndAProtectedOneIsAskedForHere)
{
    const QString plain = Files.filePath(QStringLiteral("Site.pdf"));
    ASSERT_TRUE(MakePdfFixture(plain, {SheetWithBoxAt(0), SheetWithBoxAt(1), SheetWithBoxAt(2)}));
    // Reading takes no store and gives back the graphic with its sheet count. Only
    // CreatePagesFromRead touches the tree, which is why the first half can run on a worker.
    TqvPlanFileRead read = ReadPlanFileInBackground(plain);
    ASSERT_TRUE(read.Graphic) << qPrintable(read.Error);
    EXPECT_EQ(read.SheetCount, 3);
    TqvTreeObject* item = CreatePagesFromRead(Store, maIntoBottom, read, false);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->Items()->Count(), 3);
    TqvPage* second = PageAt(item, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetName(), QStringLiteral("Site - 2"));
    second->LoadImageBuffers();
    std::shared_ptr<TqvGraphic> shown = second->GetImage();
    ASSERT_TRUE(shown);
    ExpectSheet(*shown, 1);

    const QString locked = Files.filePath(QStringLiteral("Locked.pdf"));
    const QString error = EncryptPdfFixture(plain, locked, QStringLiteral("site"));
    // Where the protected file cannot be made, the rest is skipped and not failed. The checks on
    // the plain file have already run by then.
    if (!error.isEmpty())
        GTEST_SKIP() << qPrintable(error);
    ScriptedDialogService dialogs;
    // A worker cannot ask: the file comes back unread...
    TqvPlanFileRead unread = ReadPlanFile(locked, false);
    // With asking forbidden, the result says that a password is needed and carries no graphic, so
    // the caller can tell this from a damaged file.
    EXPECT_TRUE(unread.NeedsPassword);
    EXPECT_FALSE(unread.Graphic);
    EXPECT_TRUE(dialogs.PasswordPrompts.isEmpty());
    // ...and is asked for once, on the thread that shows windows.
    dialogs.answerPassword(QStringLiteral("site"));
    TqvPlanFileRead asked = ReadPlanFileInBackground(locked);
    ASSERT_TRUE(asked.Graphic) << qPrintable(asked.Error);
    EXPECT_EQ(asked.SheetCount, 3);
    // The list was still empty after the first reading, so this one prompt belongs to the second.
    EXPECT_EQ(dialogs.PasswordPrompts.size(), 1);
}

TEST_F(PageCreationTest, MissingAndUnreadableFiles)
{
    const QString missing = Files.filePath(QStringLiteral("None.pdf"));
    // A missing file gives null even when errors are allowed, while a file that exists but cannot
    // be read raises one.
    EXPECT_EQ(CreatePagesFromFile(Store, maIntoBottom, missing, false), nullptr);
    EXPECT_EQ(CreatePagesFromFile(Store, maIntoBottom, missing, true), nullptr);

    // The text starts like a PDF, so the file is refused for its content and not for its name or
    // first bytes.
    const QString corrupt = Files.writeFile(QStringLiteral("Broken.pdf"), "%PDF-1.4 this is no document");
    EXPECT_EQ(CreatePagesFromFile(Store, maIntoBottom, corrupt, true), nullptr);
    try {
        CreatePagesFromFile(Store, maIntoBottom, corrupt, false);
        ADD_FAILURE() << "no error";
    } catch (const EqvException& e) {
        EXPECT_TRUE(e.Message().contains(corrupt)) << qPrintable(e.Message());
    }
    const QString unknown = Files.writeFile(QStringLiteral("Notes.xyz"), "text");
    EXPECT_EQ(CreatePagesFromFile(Store, maIntoBottom, unknown, true), nullptr);
    EXPECT_THROW(CreatePagesFromFile(Store, maIntoBottom, unknown, false), EqvException);
    EXPECT_EQ(Store->Items()->Count(), 0) << "nothing is made for a file that cannot be read";
}

// Pictures whose headers read but whose pixels do not: each is refused
// before it becomes a page, naming the user's file.
TEST_F(PageCreationTest, UndecodableRastersAreRefusedNamingTheUsersFile)
{
    QImage noise(200, 150, QImage::Format_RGB32);
    // A plain colour would pack into so few bytes that a cut could fall into the headers. These
    // changing values, (48, 1, 4) at x 1 and y 1, keep the pixel data large, so that half the file
    // still has whole headers.
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + 3 * y) % 256));
    auto encoded = [&noise](const char* AFormat) {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        EXPECT_TRUE(noise.save(&b, AFormat));
        return b.data();
    };
    const QByteArray jpeg = encoded("JPG");
    const QByteArray png = encoded("PNG");

    // The first half keeps the size and format of the picture, and the pixels end early.
    const QString files[] = {
        Files.writeFile(QStringLiteral("Cut.jpg"), jpeg.left(jpeg.size() / 2)),
        Files.writeFile(QStringLiteral("Cut.png"), png.left(png.size() / 2)),
    };
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(CreatePagesFromFile(Store, maIntoBottom, file, true), nullptr);
        try {
            CreatePagesFromFile(Store, maIntoBottom, file, false);
            ADD_FAILURE() << "no error";
        } catch (const EqvException& e) {
            EXPECT_TRUE(e.Message().contains(file)) << qPrintable(e.Message());
            EXPECT_TRUE(e.Message().contains(QStringLiteral("damaged or incomplete"))) << qPrintable(e.Message());
        }
    }
    EXPECT_EQ(Store->Items()->Count(), 0);
    // The whole picture is a page.
    const QString whole = Files.writeFile(QStringLiteral("Whole.jpg"), jpeg);
    // The same JPEG bytes uncut become a page, so it was the cut that caused the refusal.
    EXPECT_NE(AsPage(CreatePagesFromFile(Store, maIntoBottom, whole, false)), nullptr);
}

// A TIFF of three frames whose last directory is cut off: the user is told
// that 2 of 3 pages were read and chooses whether to keep them.
TEST_F(PageCreationTest, APartlyReadableTiffAsksWhetherToKeepItsPages)
{
    const QString full = WriteTiff(Files.filePath(QStringLiteral("Full.tif")),
                                   {Filled(40, 30, qRgb(200, 0, 0)), Filled(50, 20, qRgb(0, 0, 200)),
                                    Filled(30, 30, qRgb(0, 200, 0))});
    QFile f(full);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Only the tail of the file goes, which leaves the first two frames with all they need.
    const QString cut = Files.writeFile(QStringLiteral("Cut.tif"), bytes.left(bytes.size() - 20));

    const struct {
        int Answer;
        int Pages;
    } cases[] = {{mrYes, 2}, {mrNo, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        // A new service for each case starts with an empty list of calls, so the count of one
        // below is this case's question and the scripted answer is used for it.
        ScriptedDialogService dialogs;
        dialogs.answer(c.Answer);
        TqvTreeObject* made = CreatePagesFromFile(Store, maIntoBottom, cut, false);
        ASSERT_EQ(dialogs.Calls.size(), 1);
        EXPECT_TRUE(dialogs.Calls[0].Msg.contains(QStringLiteral("2 of 3"))) << qPrintable(dialogs.Calls[0].Msg);
        EXPECT_TRUE(dialogs.Calls[0].Msg.contains(cut)) << qPrintable(dialogs.Calls[0].Msg);
        if (c.Pages == 0) {
            // After a No there is no item to look into, so the checks on its pages are passed
            // over.
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Items()->Count(), c.Pages);
        // Index 1 is the second frame, 50 wide: the last one that could be read is kept with its
        // own picture.
        EXPECT_EQ(PageAt(made, 1)->ImageWidth(), 50);
    }
    // Handed over without a word, the pages read are kept.
    ScriptedDialogService quiet;
    // The same partly readable file with the last argument true: nobody is asked, and the outcome
    // is that of a Yes.
    EXPECT_NE(CreatePagesFromFile(Store, maIntoBottom, cut, true), nullptr);
    EXPECT_TRUE(quiet.Calls.isEmpty());
}

// A GIF written by giflib: red on the left, blue on the right.
TEST_F(PageCreationTest, AGifBecomesAPageShowingItsPixels)
{
    const QString file = Files.filePath(QStringLiteral("Sign.gif"));
    {
        int error = 0;
        GifFileType* gif = EGifOpenFileName(file.toLocal8Bit().constData(), false, &error);
        ASSERT_NE(gif, nullptr) << error;
        const GifColorType colours[] = {{255, 0, 0}, {0, 0, 255}};
        // giflib wants a number of colours that is a power of two. Two colours need one bit for
        // each pixel, so the row below holds only 0 and 1.
        ColorMapObject* map = GifMakeMapObject(2, colours);
        ASSERT_EQ(EGifPutScreenDesc(gif, 20, 10, 1, 0, map), GIF_OK);
        // The order is fixed by the format: the screen, then the image, then exactly as many lines
        // as the image is high.
        ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, 20, 10, false, nullptr), GIF_OK);
        GifPixelType row[20];
        for (int x = 0; x < 20; ++x)
            row[x] = x < 10 ? 0 : 1;
        for (int y = 0; y < 10; ++y)
            ASSERT_EQ(EGifPutLine(gif, row, 20), GIF_OK);
        // The screen description made its own copy of the colours, so the map made here is freed
        // here.
        GifFreeMapObject(map);
        // Closing writes the end of the GIF, so it has to happen before the file is read below.
        ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    }
    ASSERT_TRUE(IsReadablePlanFile(file));
    TqvPage* page = AsPage(CreatePagesFromFile(Store, maIntoBottom, file, false));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Type(page), QStringLiteral(".GIF Page"));
    std::shared_ptr<TqvGraphic> g = page->GetImage();
    ASSERT_TRUE(g);
    const QImage image = g->ToImage();
    ASSERT_EQ(image.size(), QSize(20, 10));
    // Column 3 was written with index 0, red, and column 16 with index 1, blue. The mask leaves
    // out the alpha byte.
    EXPECT_EQ(image.pixel(3, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(image.pixel(16, 5) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(PageCreationTest, ADrawingWithNothingInItIsRefused)
{
    // The callback writes no entity, so the refusal is about a drawing with nothing to show and
    // not about a file of an unknown kind.
    const QString file = WriteDxf(Files, QStringLiteral("Blank.dxf"), [](DL_Dxf&, DL_WriterA&) {});
    EXPECT_EQ(CreatePagesFromFile(Store, maIntoBottom, file, true), nullptr);
    try {
        CreatePagesFromFile(Store, maIntoBottom, file, false);
        ADD_FAILURE() << "an empty drawing became a page";
    } catch (const EqvException& e) {
        EXPECT_TRUE(e.Message().contains(file)) << qPrintable(e.Message());
        EXPECT_TRUE(e.Message().contains(QStringLiteral("The drawing shows nothing"))) << qPrintable(e.Message());
    }
    EXPECT_EQ(Store->Items()->Count(), 0);
}

TEST_F(PageCreationTest, ACadPageReportsItsWidthAs2160)
{
    const QString file = WriteDxf(Files, QStringLiteral("Floor.dxf"), [](DL_Dxf& dxf, DL_WriterA& dw) {
        // The line runs from (0, 0) to (4320, 2160), so the drawing is twice as wide as it is
        // high. The width is reported as 2160 whatever the drawing measures, and the height
        // follows from the shape: 2160 x 2160 / 4320 = 1080.
        dxf.writeLine(dw, DL_LineData(0, 0, 0, 4320, 2160, 0), On("0"));
    });
    TqvPage* page = AsPage(CreatePagesFromFile(Store, maIntoBottom, file, false));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Type(page), QStringLiteral(".DXF Page"));
    EXPECT_EQ(page->ImageWidth(), 2160);
    EXPECT_EQ(page->ImageHeight(), 1080);
    TqvProperty* width = page->Properties()->ByName(QStringLiteral("PageWidth"));
    ASSERT_NE(width, nullptr);
    // The property holds a formula and no number of its own, and its result has to agree with what
    // ImageWidth gives.
    EXPECT_EQ(width->GetFormula(), QStringLiteral("[!PageWidth]"));
    EXPECT_TRUE(width->SystemLocked());
    EXPECT_EQ(width->ResultAsInteger(0), 2160);
    EXPECT_EQ(page->Properties()->ByName(QStringLiteral("PageHeight"))->ResultAsInteger(0), 1080);
}

TEST_F(PageCreationTest, PagesArePlacedByTheMoveAction)
{
    QImage pixels = Filled(8, 6, qRgb(1, 2, 3));
    TqvRasterGraphic graphic(TdxPNGImageClass(), pixels);
    TqvPage* first = AddPage(Store, maIntoBottom, QStringLiteral("First"), &graphic);
    // With maAbove the first argument is the sibling to be placed before, while with maIntoBottom
    // it is the parent. The new page therefore lands in the store at index 0 and moves the first
    // one to index 1.
    TqvPage* above = AddPage(first, maAbove, QStringLiteral("Above"), &graphic);
    ASSERT_TRUE(first && above);
    EXPECT_EQ(Type(first), QStringLiteral(".PNG Page"));
    EXPECT_EQ(PageAt(Store, 0), above);
    EXPECT_EQ(PageAt(Store, 1), first);
    // The caller keeps its graphic; the page reads its own copy back.
    EXPECT_EQ(graphic.Width(), 8);
    std::shared_ptr<TqvGraphic> g = first->GetImage();
    ASSERT_TRUE(g);
    EXPECT_NE(g.get(), &graphic);
    // PNG loses nothing, so the pixel can be compared exactly after being written and read back.
    EXPECT_EQ(g->ToImage().pixel(3, 3), qRgb(1, 2, 3));
}

// Without a storage to write to, the page keeps its copy in memory.
TEST(PageCreationWithoutStorage, APageOutsideAStorageKeepsItsImage)
{
    // This test has no fixture, so it starts the program's core itself before it makes any object.
    InitializeProgramCore();
    // A root with no parent and no storage above it. The unique_ptr frees it at the end of the
    // test.
    std::unique_ptr<TqvTreeObject> parent(TqvTreeObject::New<TqvItem>(nullptr, false, QString(), "Loose"));
    QImage pixels(8, 6, QImage::Format_RGB32);
    pixels.fill(qRgb(9, 8, 7));
    TqvRasterGraphic graphic(TdxPNGImageClass(), pixels);
    TqvPage* page = AddPage(parent.get(), maIntoBottom, QStringLiteral("P"), &graphic);
    ASSERT_NE(page, nullptr);
    std::shared_ptr<TqvGraphic> g = page->GetImage();
    ASSERT_TRUE(g);
    // The colour and, below, the width come from the page, with no file to read them from.
    EXPECT_EQ(g->ToImage().pixel(0, 0), qRgb(9, 8, 7));
    EXPECT_EQ(page->ImageWidth(), 8);
}

} // namespace

} // namespace qvPageCreationTestFile
