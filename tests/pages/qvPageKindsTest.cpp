// DjVu, CALS and OSE plan files: fixtures made here (DjVu by djvulibre's
// cjb2 and djvm, CALS and OSE from a G4 TIFF written with libtiff), read
// through the registry like any plan file.
#include "DjVuFixtures.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "pages/qvCALGraphic.h"
#include "pages/qvDJVUGraphic.h"
#include "pages/qvGraphic.h"
#include "pages/qvOseGraphic.h"
#include "pages/qvRasterGraphic.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>
#include <tiffio.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPageKindsTestFile {

namespace {

bool IsBlack(const QImage& AImage, int x, int y) { return qGray(AImage.pixel(x, y)) < 128; }

// A G4 strip of a white image with a black rectangle, as libtiff encodes it.
QByteArray G4Strip(const TempDataDir& ADir, int AWidth, int AHeight, const QRect& ABlack)
{
    const QString path = ADir.filePath(QStringLiteral("strip.tif"));
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    EXPECT_NE(tif, nullptr);
    if (!tif)
        return {};
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(AWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(AHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(AHeight));
    std::vector<uint8_t> row(size_t((AWidth + 7) / 8));
    for (int y = 0; y < AHeight; ++y) {
        std::fill(row.begin(), row.end(), 0);
        if (y >= ABlack.top() && y <= ABlack.bottom())
            for (int x = ABlack.left(); x <= ABlack.right(); ++x)
                row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
    tif = TIFFOpen(path.toLocal8Bit().constData(), "r");
    QByteArray strip(qsizetype(TIFFRawStripSize(tif, 0)), '\0');
    TIFFReadRawStrip(tif, 0, strip.data(), strip.size());
    TIFFClose(tif);
    return strip;
}

// A CALS type 1 file: 16 header records of 128 bytes, then the G4 data.
QByteArray CalsFile(const QStringList& ARecords, const QByteArray& AData)
{
    QByteArray header;
    for (const QString& record : ARecords)
        header += record.toLatin1().leftJustified(128, ' ');
    header = header.leftJustified(2048, ' ');
    return header + AData;
}

QStringList CalsRecords(const QString& ASize, const QString& AOrient = QStringLiteral("000,270"))
{
    return {QStringLiteral("srcdocid: NONE"), QStringLiteral("dstdocid: NONE"), QStringLiteral("rtype: 1"),
            QStringLiteral("rorient: ") + AOrient, QStringLiteral("rpelcnt: ") + ASize,
            QStringLiteral("rdensty: 0300"), QStringLiteral("notes: NONE")};
}

QByteArray Scramble(const QByteArray& AHeader, const QByteArray& ATiff, char AKey)
{
    QByteArray plain = AHeader + ATiff;
    for (char& c : plain)
        c = char(c ^ AKey);
    return plain;
}

class PageKinds : public ::testing::Test
{
protected:
    // Loads through the registry; fails the test on an error.
    std::unique_ptr<TqvGraphic> Load(const QString& AFile)
    {
        try {
            return LoadQvGraphicFromFile(AFile);
        } catch (const EqvException& e) {
            ADD_FAILURE() << e.Message().toStdString();
            return nullptr;
        }
    }
    // The message of the load's error; empty (and a failure) when it loads.
    QString LoadError(const QString& AFile)
    {
        try {
            LoadQvGraphicFromFile(AFile);
        } catch (const EqvException& e) {
            return e.Message();
        }
        ADD_FAILURE() << "no error for " << AFile.toStdString();
        return QString();
    }

    TempDataDir Dir;
};

} // namespace

TEST_F(PageKinds, ThreePageDjVuGivesThreeFramesAtTheirResolution)
{
    const TDjVuSheet sheets[] = {
        {QSize(300, 200), QRect(10, 20, 40, 30)},
        {QSize(360, 240), QRect(100, 50, 60, 20)},
        {QSize(420, 280), QRect(300, 200, 50, 50)},
    };
    QStringList pages;
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("p%1.djvu").arg(i + 1);
        MakeDjVuPage(Dir, name, sheets[i], 300);
        pages << Dir.filePath(name);
    }
    const QString bundle = Dir.filePath(QStringLiteral("set.djvu"));
    RunDjVuTool(QStringLiteral("djvm"), QStringList{QStringLiteral("-c"), bundle} + pages);

    auto g = Load(bundle);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ClassName(), QStringLiteral("TqvDJVUGraphic"));
    ASSERT_EQ(g->FrameCount(), 3);
    // Reading the set decodes no page: sizes come from the pages' headers.
    auto* raster = dynamic_cast<TqvRasterGraphic*>(g.get());
    ASSERT_NE(raster, nullptr);
    EXPECT_FALSE(raster->PixelsLoaded());
    EXPECT_EQ(QSize(g->Width(), g->Height()), sheets[0].Size);
    EXPECT_FALSE(raster->PixelsLoaded());
    for (int i = 0; i < 3; ++i) {
        g->SetActiveFrame(i);
        EXPECT_EQ(QSize(g->Width(), g->Height()), sheets[i].Size) << "page " << i;
        EXPECT_DOUBLE_EQ(g->DpiX(), 300) << "page " << i;
        const QImage image = g->ToImage();
        const QRect& b = sheets[i].Black;
        EXPECT_TRUE(IsBlack(image, b.center().x(), b.center().y())) << "page " << i;
        EXPECT_FALSE(IsBlack(image, b.left() - 3, b.top() - 3)) << "page " << i;
        EXPECT_FALSE(IsBlack(image, sheets[i].Size.width() - 2, sheets[i].Size.height() - 2)) << "page " << i;
    }

    // Saved and read back, the kind keeps its frames (stored jobs); the job
    // keeps the DjVu bytes themselves, not pages converted to a larger TIFF.
    QBuffer saved;
    saved.open(QIODevice::WriteOnly);
    g->SaveToStream(saved);
    saved.close();
    EXPECT_EQ(saved.data(), Dir.readFile(QStringLiteral("set.djvu")));
    saved.open(QIODevice::ReadOnly);
    TqvDJVUGraphic back;
    back.LoadFromStream(saved);
    EXPECT_EQ(back.FrameCount(), 3);
    back.SetActiveFrame(2);
    EXPECT_EQ(back.Width(), 420);
}

TEST_F(PageKinds, OnePageDjVuLoadsIntoTheGraphicItself)
{
    MakeDjVuPage(Dir, QStringLiteral("one.djvu"), {QSize(500, 350), QRect(0, 0, 16, 16)}, 200);
    auto g = Load(Dir.filePath(QStringLiteral("one.djvu")));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->FrameCount(), 1);
    EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(500, 350));
    EXPECT_DOUBLE_EQ(g->DpiY(), 200);
    const QImage image = g->ToImage();
    EXPECT_TRUE(IsBlack(image, 8, 8));
    EXPECT_FALSE(IsBlack(image, 20, 20));
}

TEST_F(PageKinds, TruncatedDjVuFailsNamingTheFile)
{
    MakeDjVuPage(Dir, QStringLiteral("whole.djvu"), {QSize(300, 200), QRect(10, 10, 5, 5)}, 300);
    const QByteArray bytes = Dir.readFile(QStringLiteral("whole.djvu"));
    // Cut inside the signature, inside the page, and no DjVu at all (the
    // decoder would wait forever for the first and the last).
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut12.djvu", bytes.left(12)},
        {"cut40.djvu", bytes.left(40)},
        {"junk.djvu", QByteArray(100, 'j')},
        {"empty.djvu", QByteArray()},
    };
    for (const auto& c : cases) {
        const QString message = LoadError(Dir.writeFile(QLatin1String(c.name), c.bytes));
        EXPECT_TRUE(message.contains(QLatin1String(c.name))) << message.toStdString();
    }
}

// A bundle of seven like pages cut halfway through their data: the three
// whole pages are read,
// and the graphic says how many of how many.
TEST_F(PageKinds, SevenPageDjVuCutInHalfReadsThreeOfSeven)
{
    QStringList pages;
    for (int i = 0; i < 7; ++i) {
        const QString name = QStringLiteral("p%1.djvu").arg(i + 1);
        MakeDjVuPage(Dir, name, {QSize(600, 400), QRect(20 + 60 * i, 50, 40, 300)}, 300);
        pages << Dir.filePath(name);
    }
    const QString bundle = Dir.filePath(QStringLiteral("set.djvu"));
    RunDjVuTool(QStringLiteral("djvm"), QStringList{QStringLiteral("-c"), bundle} + pages);
    const QByteArray bytes = Dir.readFile(QStringLiteral("set.djvu"));
    // The pages follow the bundle's directory chunk ("AT&TFORM", size, "DJVM",
    // "DIRM", its size, its data): cut in the middle of the pages' data.
    ASSERT_EQ(bytes.mid(16, 4), QByteArray("DIRM"));
    const qsizetype dirm = qFromBigEndian<quint32>(bytes.constData() + 20);
    const qsizetype pagesStart = 24 + dirm + (dirm % 2);
    const QString cut =
        Dir.writeFile(QStringLiteral("cut.djvu"), bytes.left(pagesStart + (bytes.size() - pagesStart) / 2));

    auto g = Load(cut);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->FrameCount(), 3);
    EXPECT_EQ(g->PartialRead().Read, 3);
    EXPECT_EQ(g->PartialRead().Total, 7);
    EXPECT_TRUE(g->PartialRead().Partial());
    g->SetActiveFrame(2);
    EXPECT_TRUE(IsBlack(g->ToImage(), 20 + 120 + 20, 200)) << "the third page's own bar";

    // The whole bundle reads all seven with nothing partial.
    auto whole = Load(bundle);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->FrameCount(), 7);
    EXPECT_FALSE(whole->PartialRead().Partial());
}

TEST_F(PageKinds, CalsFileLoadsWithItsSizeAndResolution)
{
    const QRect black(1000, 1500, 300, 200);
    const QByteArray strip = G4Strip(Dir, 2550, 3300, black);
    const QString file =
        Dir.writeFile(QStringLiteral("sheet.cal"), CalsFile(CalsRecords(QStringLiteral("002550,003300")), strip));
    auto g = Load(file);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ClassName(), QStringLiteral("TqvCALGraphic"));
    EXPECT_EQ(g->FrameCount(), 1);
    EXPECT_EQ(QSize(g->Width(), g->Height()), QSize(2550, 3300));
    EXPECT_DOUBLE_EQ(g->DpiX(), 300);
    EXPECT_DOUBLE_EQ(g->DpiY(), 300);
    const QImage image = g->ToImage();
    EXPECT_TRUE(image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB);
    EXPECT_TRUE(IsBlack(image, black.left(), black.top()));
    EXPECT_TRUE(IsBlack(image, black.right(), black.bottom()));
    EXPECT_FALSE(IsBlack(image, black.left() - 1, black.top()));
    EXPECT_FALSE(IsBlack(image, black.right() + 1, black.bottom() + 1));
    EXPECT_FALSE(IsBlack(image, 0, 0));
}

TEST_F(PageKinds, CalsOrientationTurnsTheImageUpright)
{
    // Stored rows of 40 x 20 with the black corner at the start of the data.
    const QByteArray strip = G4Strip(Dir, 40, 20, QRect(0, 0, 4, 2));
    const struct {
        const char* orient;
        QSize size;
        QPoint black; // where the first stored pixel shows
    } cases[] = {
        {"000,270", QSize(40, 20), QPoint(0, 0)},
        {"090,270", QSize(20, 40), QPoint(0, 39)},  // rows run upwards
        {"180,270", QSize(40, 20), QPoint(39, 19)},
        {"270,270", QSize(20, 40), QPoint(19, 0)},
        {"000,090", QSize(40, 20), QPoint(0, 19)},  // rows run bottom to top
    };
    for (const auto& c : cases) {
        const QString file = Dir.writeFile(QStringLiteral("o.cal"),
                                           CalsFile(CalsRecords(QStringLiteral("40,20"), QLatin1String(c.orient)), strip));
        auto g = Load(file);
        ASSERT_TRUE(g) << c.orient;
        EXPECT_EQ(QSize(g->Width(), g->Height()), c.size) << c.orient;
        const QImage image = g->ToImage();
        EXPECT_TRUE(IsBlack(image, c.black.x(), c.black.y())) << c.orient;
        EXPECT_EQ(image.convertToFormat(QImage::Format_Grayscale8).pixelColor(c.size.width() / 2, c.size.height() / 2),
                  QColor(Qt::white))
            << c.orient;
    }
}

TEST_F(PageKinds, BadCalsHeadersFailNamingTheFile)
{
    const QByteArray strip = G4Strip(Dir, 64, 32, QRect(0, 0, 8, 8));
    const struct {
        const char* file;
        QByteArray bytes;
        const char* says;
    } cases[] = {
        {"nosize.cal", CalsFile({QStringLiteral("rtype: 1"), QStringLiteral("rdensty: 0300")}, strip), "rpelcnt"},
        {"type2.cal", CalsFile({QStringLiteral("rtype: 2"), QStringLiteral("rpelcnt: 64,32")}, strip), "rtype"},
        {"nodata.cal", CalsFile(CalsRecords(QStringLiteral("64,32")), QByteArray()), "no image data"},
        {"short.cal", QByteArray("rpelcnt: 64,32"), "no image data"},
    };
    for (const auto& c : cases) {
        const QString message = LoadError(Dir.writeFile(QLatin1String(c.file), c.bytes));
        EXPECT_TRUE(message.contains(QLatin1String(c.file))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.says))) << message.toStdString();
    }
}

TEST_F(PageKinds, PlainAndScrambledOseLoadEqualPixels)
{
    const QRect black(30, 10, 50, 25);
    const QByteArray strip = G4Strip(Dir, 200, 120, black);
    // The G4 TIFF of the strip, as a scanner would have written it.
    const QByteArray tiff = Dir.readFile(QStringLiteral("strip.tif"));
    ASSERT_TRUE(tiff.startsWith(QByteArray("II*\0", 4)));
    // Byte 4 of the plain header is 0, so the scrambled file carries its key there.
    const QByteArray header = QByteArray("OSE1") + '\0' + QByteArray("<Encryption>Version=2;Key=scrambled</Encryption>");
    const QString plain = Dir.writeFile(QStringLiteral("plain.ose"), tiff);
    const QString scrambled = Dir.writeFile(QStringLiteral("scrambled.ose"), Scramble(header, tiff, char(0x5A)));
    ASSERT_FALSE(Dir.readFile(QStringLiteral("scrambled.ose")).startsWith(QByteArray("II*\0", 4)));

    auto a = Load(plain);
    auto b = Load(scrambled);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->ClassName(), QStringLiteral("TOseGraphic"));
    EXPECT_EQ(QSize(b->Width(), b->Height()), QSize(200, 120));
    const QImage pa = a->ToImage().convertToFormat(QImage::Format_RGB32);
    const QImage pb = b->ToImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(pa, pb);
    EXPECT_TRUE(IsBlack(pb, black.left(), black.top()));
    EXPECT_FALSE(IsBlack(pb, black.left() - 1, black.top()));

    // OseToTiff on its own: the TIFF after the header, the output rewound.
    QByteArray scrambledBytes = Dir.readFile(QStringLiteral("scrambled.ose"));
    QBuffer source(&scrambledBytes);
    source.open(QIODevice::ReadOnly);
    QBuffer dest;
    dest.open(QIODevice::ReadWrite);
    ASSERT_TRUE(OseToTiff(&source, &dest));
    EXPECT_EQ(dest.pos(), 0);
    EXPECT_EQ(dest.data(), tiff);
    EXPECT_FALSE(OseToTiff(nullptr, &dest));
}

TEST_F(PageKinds, OseWithoutTheEndOfItsHeaderFailsNamingTheFile)
{
    G4Strip(Dir, 64, 32, QRect(0, 0, 8, 8));
    const QByteArray tiff = Dir.readFile(QStringLiteral("strip.tif"));
    const QByteArray header = QByteArray("OSE1") + '\0' + QByteArray("<Encryption>never closed");
    const QString file = Dir.writeFile(QStringLiteral("open.ose"), Scramble(header, tiff, char(0x33)));
    const QString message = LoadError(file);
    EXPECT_TRUE(message.contains(QStringLiteral("open.ose"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("</Encryption>"))) << message.toStdString();
}

TEST_F(PageKinds, PlnFilesReadAsTiff)
{
    G4Strip(Dir, 64, 32, QRect(0, 0, 8, 8));
    auto g = Load(Dir.writeFile(QStringLiteral("plan.pln"), Dir.readFile(QStringLiteral("strip.tif"))));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ClassName(), QStringLiteral("TqvPLNGraphic"));
    EXPECT_EQ(g->Width(), 64);
}

} // namespace qvPageKindsTestFile
