// Raster plan files: headers without decoding, frames, depth kept, the
// file's bytes kept until the pixels change, and TIFF writing through libtiff.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <tiffio.h>

#include "TempDataDir.h"
#include "pages/qvDownsizeTiff.h"
#include "pages/qvGraphic.h"
#include "pages/qvRasterGraphic.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvRasterGraphicTestFile {

namespace {

// One directory to write. The strip writer indexes its row buffer straight from the black box, so
// the box must lie inside w x h.
struct TiffPage
{
    int w, h;
    float dpiX, dpiY;
    // QRect's right() and bottom() are inclusive: QRect(8, 8, 16, 8) blackens x 8 to 23 and y 8 to
    // 15.
    QRect black; // pixels set black on white
};

// A multi-page black-and-white scan as scanners write it: G4, min-is-white,
// in strips or (ATiled) in tiles of 64 x 64 pixels.
void WriteG4Tiff(const QString& APath, const std::vector<TiffPage>& APages, bool ATiled = false)
{
    // The helper returns void because gtest's ASSERT macros leave the function with a plain
    // return. A failed ASSERT ends only this helper, and the calling test goes on.
    TIFF* tif = TIFFOpen(APath.toLocal8Bit().constData(), "w");
    ASSERT_NE(tif, nullptr);
    for (size_t p = 0; p < APages.size(); ++p) {
        const TiffPage& page = APages[p];
        // TIFFSetField takes variable arguments and reads each by the type its tag implies, hence
        // the casts to the exact integer widths. The tags that shape the data must be set before
        // the first pixels of the page are written.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.w));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.h));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, page.dpiX);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.dpiY);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        // This tag takes two values, the zero-based page number and the number of pages.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(p), uint16_t(APages.size()));
        // Gives false for positions beyond the page as well, so the padding of tiles at the right
        // and bottom edges stays white.
        const auto black = [&](int x, int y) { return page.black.contains(x, y); };
        if (ATiled) {
            constexpr uint32_t side = 64;
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, side);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, side);
            // One bit a pixel: 64 / 8 = 8 bytes a row, times 64 rows, makes 512 bytes a tile.
            std::vector<uint8_t> tile(side / 8 * side);
            for (int ty = 0; ty < page.h; ty += int(side))
                for (int tx = 0; tx < page.w; tx += int(side)) {
                    // The buffer serves every tile, so the bits of the previous one must go first.
                    // Zero bits are white because the photometric tag is min-is-white.
                    std::fill(tile.begin(), tile.end(), 0);
                    // Bits fill a byte from the highest down. Pixel x = 10, y = 2 of a tile lands
                    // in byte 2 * 64 / 8 + 10 / 8 = 17, with mask 0x80 >> 2 = 0x20.
                    for (int y = 0; y < int(side); ++y)
                        for (int x = 0; x < int(side); ++x)
                            if (black(tx + x, ty + y))
                                tile[size_t(y) * side / 8 + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
                    // TIFFComputeTile turns a pixel position into a tile number: on the 80 x 40
                    // page, tx = 64 gives tile 1, of which only the first 16 columns show. The
                    // write returns -1 on failure, so 0 or more means success.
                    ASSERT_GE(TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, uint32_t(tx), uint32_t(ty), 0, 0), tile.data(),
                                                   tmsize_t(tile.size())),
                              0);
                }
            // Ends this page and starts an empty directory, which is why the loop sets every tag
            // again for each page.
            ASSERT_TRUE(TIFFWriteDirectory(tif));
            continue;
        }
        // The whole page is one strip, so all its rows are compressed as a single block.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(page.h));
        // Rounded up to whole bytes: a width of 80 needs 10 bytes, a width of 33 would need 5.
        std::vector<uint8_t> row(size_t((page.w + 7) / 8));
        for (int y = 0; y < page.h; ++y) {
            std::fill(row.begin(), row.end(), 0);
            if (y >= page.black.top() && y <= page.black.bottom())
                for (int x = page.black.left(); x <= page.black.right(); ++x)
                    row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            // Rows go out from the top down without gaps, since a compressed strip can only be
            // written in sequence.
            ASSERT_GE(TIFFWriteScanline(tif, row.data(), uint32_t(y), 0), 0);
        }
        ASSERT_TRUE(TIFFWriteDirectory(tif));
    }
    TIFFClose(tif);
}

// An 8-bit grey scan, LZW.
void WriteGrayTiff(const QString& APath, int AWidth, int AHeight)
{
    // No TIFFWriteDirectory call is needed for this single page: TIFFClose writes the pending
    // directory.
    TIFF* tif = TIFFOpen(APath.toLocal8Bit().constData(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(AWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(AHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // At 17,000 rows this makes 67 strips: 66 full ones cover 16,896 rows and the last holds the
    // remaining 104.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(256));
    std::vector<uint8_t> row(size_t(AWidth), 255);
    for (int y = 0; y < AHeight; ++y)
        ASSERT_GE(TIFFWriteScanline(tif, row.data(), uint32_t(y), 0), 0);
    TIFFClose(tif);
}

// What libtiff sees in each directory of a written file.
struct TiffDirectory
{
    // libtiff stores through pointers to these members, so their types must match the tags: 32-bit
    // sizes, 16-bit codes and float resolutions. A tag the file lacks leaves its zero here.
    uint32_t w = 0, h = 0;
    uint16_t compression = 0, bits = 0, samples = 0, photometric = 0;
    float dpiX = 0, dpiY = 0;
};

// Writes the bytes to AScratch, replacing what was there, because TIFFOpen works on a path. If
// libtiff can't open the result the list is empty, and the size check in the caller fails. EXPECT
// is used since ASSERT can't be used in a function that returns a value.
std::vector<TiffDirectory> ReadTiffDirectories(const QByteArray& ABytes, const QString& AScratch)
{
    QFile f(AScratch);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ABytes);
    // Closing flushes the bytes to disk before libtiff opens the same path.
    f.close();
    std::vector<TiffDirectory> dirs;
    TIFF* tif = TIFFOpen(AScratch.toLocal8Bit().constData(), "r");
    if (!tif)
        return dirs;
    // TIFFOpen in read mode has already read the first directory, so the fields are taken before
    // moving on. TIFFReadDirectory gives 0 after the last one.
    do {
        TiffDirectory d;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.h);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &d.compression);
        // The defaulted call fills in the standard's value when the tag is absent, such as 1 bit
        // and 1 sample for a plain bilevel file.
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &d.bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d.samples);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &d.dpiX);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &d.dpiY);
        dirs.push_back(d);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return dirs;
}

// The two formats differ only in the order of bits within a byte, so a reader may return either
// without losing the depth.
bool IsOneBit(const QImage& AImage)
{
    return AImage.format() == QImage::Format_Mono || AImage.format() == QImage::Format_MonoLSB;
}

// pixel() looks the colour up through any colour table, so this holds whichever index stands for
// black.
bool IsBlack(const QImage& AImage, int x, int y) { return qGray(AImage.pixel(x, y)) < 128; }

// Index of the darker of the two colours. AMono must have a colour table of two entries; with
// equal colours the result is 1.
int BlackIndex(const QImage& AMono)
{
    return qGray(AMono.color(0)) < qGray(AMono.color(1)) ? 0 : 1;
}

// The bytes SaveToStream produces, held in memory so tests can compare them with a file or decode
// them again.
QByteArray Saved(TqvGraphic& AGraphic)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    AGraphic.SaveToStream(buffer);
    return buffer.data();
}

// Decodes with Qt alone, so a mistake shared by the graphic's own reading and writing can't hide.
// The jump is skipped for frame 0, which needs no support for several images; a failed jump gives
// a null image.
QImage Decoded(const QByteArray& ABytes, int AFrame = 0)
{
    QBuffer buffer;
    // The data must be set before the buffer is opened, as QBuffer ignores setData while open.
    buffer.setData(ABytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (AFrame > 0 && !reader.jumpToImage(AFrame))
        return QImage();
    return reader.read();
}

// The fixed seed gives the same pixels on every run. Alpha is forced to 255, so converting to a
// format without alpha loses no transparency.
QImage Noise(int AWidth, int AHeight, QImage::Format AFormat)
{
    // Filled as ARGB32 because setPixel takes a full colour there but an index in palette formats.
    // The conversion comes once at the end.
    QImage image(AWidth, AHeight, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    return image.convertToFormat(AFormat);
}

// Each test writes its files into its own FDir and loads them through Load, which leaves the
// graphic in FGraphic.
class RasterGraphic : public ::testing::Test
{
protected:
    void SetUp() override { RegisterQvStandardFileFormats(); }

    // The reference points into FGraphic. The next Load in the same test destroys the earlier
    // graphic, so references from before it must not be used afterwards.
    TqvRasterGraphic& Load(const QString& ARelative)
    {
        FGraphic = LoadQvGraphicFromFile(FDir.filePath(ARelative));
        auto* raster = dynamic_cast<TqvRasterGraphic*>(FGraphic.get());
        EXPECT_NE(raster, nullptr);
        return *raster;
    }

    // The 3-frame scan of several tests: frames differ in size, resolution
    // and where their black box is.
    const std::vector<TiffPage> FScanPages{
        {64, 48, 300, 300, QRect(8, 8, 16, 8)},
        {80, 40, 200, 200, QRect(40, 20, 8, 8)},
        {32, 32, 150, 100, QRect(0, 0, 32, 1)},
    };

    // Declared before FGraphic and therefore destroyed after it: the graphic is gone before its
    // folder is.
    TempDataDir FDir;
    std::unique_ptr<TqvGraphic> FGraphic;
};

TEST_F(RasterGraphic, G4ScanFramesSizesAndResolutionsFromTheHeader)
{
    WriteG4Tiff(FDir.filePath(QStringLiteral("scan.tif")), FScanPages);
    TqvRasterGraphic& g = Load(QStringLiteral("scan.tif"));
    EXPECT_EQ(g.ClassName(), QStringLiteral("TTifGraphic"));
    ASSERT_EQ(g.FrameCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // Choosing a frame and asking for its size and resolution must work from the header alone,
        // so PixelsLoaded is checked after all of these reads. The third frame, 150 by 100 dpi,
        // would reveal swapped axes.
        g.SetActiveFrame(i);
        EXPECT_EQ(g.ActiveFrame(), i);
        EXPECT_EQ(g.Width(), FScanPages[size_t(i)].w);
        EXPECT_EQ(g.Height(), FScanPages[size_t(i)].h);
        EXPECT_DOUBLE_EQ(g.DpiX(), FScanPages[size_t(i)].dpiX);
        EXPECT_DOUBLE_EQ(g.DpiY(), FScanPages[size_t(i)].dpiY);
        EXPECT_FALSE(g.PixelsLoaded()) << "frame " << i << " decoded for its header";
    }
    // Valid frames are 0 to 2; the first index past the end and a negative one both throw instead
    // of being clamped.
    EXPECT_THROW(g.SetActiveFrame(3), EInvalidGraphic);
    EXPECT_THROW(g.SetActiveFrame(-1), EInvalidGraphic);
}

TEST_F(RasterGraphic, TheActiveFrameIsDrawnAndKeptOneBit)
{
    // Each frame one bit a pixel, black where the scan is.
    const auto expectFrames = [this](TqvRasterGraphic& AGraphic) {
        for (int i = 0; i < 3; ++i) {
            AGraphic.SetActiveFrame(i);
            // ToImage is what triggers decoding here, so PixelsLoaded turns true only after it.
            const QImage image = AGraphic.ToImage();
            EXPECT_TRUE(AGraphic.PixelsLoaded());
            EXPECT_TRUE(IsOneBit(image)) << "frame " << i << " format " << image.format();
            ASSERT_EQ(image.size(), QSize(FScanPages[size_t(i)].w, FScanPages[size_t(i)].h));
            const QRect box = FScanPages[size_t(i)].black;
            EXPECT_TRUE(IsBlack(image, box.left(), box.top()));
            EXPECT_TRUE(IsBlack(image, box.right(), box.bottom()));
            // The row just below the box must be white. For the first frame that is (8, 16), under
            // a box whose last row is 15; for the third it is (0, 1), under a box one row high.
            EXPECT_FALSE(IsBlack(image, box.left(), box.bottom() + 1));
            EXPECT_FALSE(IsBlack(image, image.width() - 1, image.height() - 1));
        }
    };
    // A scan in tiles reads as one in strips.
    WriteG4Tiff(FDir.filePath(QStringLiteral("tiled.tif")), FScanPages, true);
    expectFrames(Load(QStringLiteral("tiled.tif")));

    WriteG4Tiff(FDir.filePath(QStringLiteral("scan.tiff")), FScanPages);
    TqvRasterGraphic& g = Load(QStringLiteral("scan.tiff"));
    EXPECT_EQ(g.ClassName(), QStringLiteral("TTiffGraphic"));
    expectFrames(g);
    // Only the frame in use holds pixels.
    g.SetActiveFrame(0);
    // Frame 0 was decoded in the loop above, so false here shows that its pixels were released
    // when another frame became active.
    EXPECT_FALSE(g.PixelsLoaded());

    // Draw scales the active frame into the rectangle.
    g.SetActiveFrame(1);
    // Twice the 80 x 40 of frame 1, so each frame pixel covers 2 x 2 canvas pixels.
    QImage canvas(160, 80, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        // The inner block ends the painter before the canvas is read.
        QPainter painter(&canvas);
        g.Draw(painter, QRectF(0, 0, 160, 80));
    }
    // Canvas (88, 48) comes from frame pixel (44, 24), inside the box of x 40 to 47 and y 20 to
    // 27. Canvas (20, 20) comes from (10, 10), which is white.
    EXPECT_TRUE(IsBlack(canvas, 2 * 44, 2 * 24));
    EXPECT_FALSE(IsBlack(canvas, 2 * 10, 2 * 10));
}

TEST_F(RasterGraphic, UnchangedScanSavesTheFileBytes)
{
    const QString file = FDir.filePath(QStringLiteral("scan.pln"));
    WriteG4Tiff(file, FScanPages);
    TqvRasterGraphic& g = Load(QStringLiteral("scan.pln"));
    EXPECT_EQ(g.ClassName(), QStringLiteral("TqvPLNGraphic"));
    // Neither the active frame nor a decoded one may influence the saved bytes; only changed
    // pixels may.
    g.SetActiveFrame(2);
    (void)g.ToImage(); // decoding is not a change
    const QByteArray original = FDir.readFile(QStringLiteral("scan.pln"));
    EXPECT_FALSE(g.PixelsChanged());
    EXPECT_EQ(Saved(g), original);
    // A clone must carry the original bytes with it, not just the decoded pixels, or its save
    // would be a new encoding.
    const auto copy = g.Clone();
    EXPECT_EQ(Saved(*copy), original);
    g.SaveToFile(FDir.filePath(QStringLiteral("copy.pln")));
    EXPECT_EQ(FDir.readFile(QStringLiteral("copy.pln")), original);
}

TEST_F(RasterGraphic, ChangedScanSavesEveryFrameWithLibtiff)
{
    WriteG4Tiff(FDir.filePath(QStringLiteral("scan.tif")), FScanPages);
    TqvRasterGraphic& g = Load(QStringLiteral("scan.tif"));
    g.SetActiveFrame(1);
    // The deep copy keeps the edit away from the graphic's own pixels until SetImage hands it
    // over.
    QImage edited = g.Image().copy();
    // On a one-bit image setPixel takes a colour index, not a colour. Pixel (0, 0) is white in
    // this frame, so the edit really changes it.
    edited.setPixel(0, 0, uint(BlackIndex(edited)));
    g.SetImage(edited);
    EXPECT_TRUE(g.PixelsChanged());
    // Leaving a frame normally drops its pixels. A changed frame can't be decoded from the file
    // again, so it has to be kept.
    g.SetActiveFrame(0); // the edit survives leaving its frame

    const QByteArray saved = Saved(g);
    EXPECT_NE(saved, FDir.readFile(QStringLiteral("scan.tif")));
    const auto dirs = ReadTiffDirectories(saved, FDir.filePath(QStringLiteral("check.tif")));
    ASSERT_EQ(dirs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dirs[i].w, uint32_t(FScanPages[i].w));
        EXPECT_EQ(dirs[i].h, uint32_t(FScanPages[i].h));
        EXPECT_EQ(dirs[i].compression, COMPRESSION_CCITTFAX4) << "frame " << i;
        EXPECT_EQ(dirs[i].bits, 1);
        // TIFF stores resolutions as fractions and libtiff returns floats, hence a tolerance after
        // writing anew.
        EXPECT_NEAR(dirs[i].dpiX, FScanPages[i].dpiX, 0.01);
        EXPECT_NEAR(dirs[i].dpiY, FScanPages[i].dpiY, 0.01);
    }

    // Read back as a new graphic: the edit, and the untouched frames.
    FDir.writeFile(QStringLiteral("saved.tif"), saved);
    // This Load replaces the graphic behind g, so only back is used from here on.
    TqvRasterGraphic& back = Load(QStringLiteral("saved.tif"));
    ASSERT_EQ(back.FrameCount(), 3);
    back.SetActiveFrame(1);
    EXPECT_TRUE(IsOneBit(back.Image()));
    EXPECT_TRUE(IsBlack(back.Image(), 0, 0));
    // Inside the frame's original black box: the save must hold the old content besides the edited
    // corner.
    EXPECT_TRUE(IsBlack(back.Image(), 44, 24));
    back.SetActiveFrame(0);
    EXPECT_TRUE(IsBlack(back.Image(), 8, 8));
    EXPECT_FALSE(IsBlack(back.Image(), 0, 0));
    back.SetActiveFrame(2);
    EXPECT_DOUBLE_EQ(back.DpiY(), 100);
    EXPECT_TRUE(IsBlack(back.Image(), 31, 0));
}

TEST_F(RasterGraphic, AScanOfTwentyThousandSquareLoadsOneBit)
{
    // At one bit a pixel this is 2,500 bytes x 20,000 rows, 50 MB. Expanded to 32 bits it would
    // take 1.6 GB.
    WriteG4Tiff(FDir.filePath(QStringLiteral("big.tif")), {{20000, 20000, 400, 400, QRect(0, 10000, 100, 1)}});
    TqvRasterGraphic& g = Load(QStringLiteral("big.tif"));
    EXPECT_EQ(g.Width(), 20000);
    EXPECT_EQ(g.Height(), 20000);
    EXPECT_FALSE(g.PixelsLoaded());
    const QImage& image = g.Image();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(IsOneBit(image));
    // The box is the single row 10,000, x 0 to 99, so the same column one row lower must be white.
    EXPECT_TRUE(IsBlack(image, 50, 10000));
    EXPECT_FALSE(IsBlack(image, 50, 10001));
}

TEST_F(RasterGraphic, LargeGreyScanNeedsTheRaisedReaderLimit)
{
    // 17,000 x 17,000 8-bit is above Qt's default of 256 MiB per image.
    WriteGrayTiff(FDir.filePath(QStringLiteral("grey.tif")), 17000, 17000);
    TqvRasterGraphic& g = Load(QStringLiteral("grey.tif"));
    // The limit is global to the process, so the value in force is kept and put back; otherwise
    // later tests would run with 256.
    const int raised = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(256);
    // 17,000 x 17,000 bytes is about 276 MiB, above the lowered limit. The refusal must surface as
    // an exception and not as a null image.
    EXPECT_THROW((void)g.Image(), EInvalidGraphic);
    QImageReader::setAllocationLimit(raised);
    // The same graphic is asked again, so a failed decode must not be remembered as the frame's
    // result.
    const QImage& image = g.Image();
    EXPECT_EQ(image.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(image.size(), QSize(17000, 17000));
}

TEST_F(RasterGraphic, DepthOfTheFileIsKept)
{
    // A width of 33 leaves the last byte of each row only partly used.
    QImage mono(33, 17, QImage::Format_Mono);
    mono.fill(0);
    QImage indexed(20, 10, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 128, 0), qRgb(0, 0, 255), qRgb(250, 250, 250)});
    indexed.fill(2);
    const QImage grey = Noise(20, 10, QImage::Format_Grayscale8);
    // The image member is a reference, so the pictures above must outlive this table. For one-bit
    // cases the expected format isn't compared, since either bit order passes.
    const struct {
        const char* file;
        const char* format;
        const QImage& image;
        bool oneBit;
        QImage::Format expected;
    } cases[] = {
        {"mono.png", "png", mono, true, QImage::Format_Mono},
        {"mono.bmp", "bmp", mono, true, QImage::Format_Mono},
        {"mono.tif", "tiff", mono, true, QImage::Format_Mono},
        {"grey.png", "png", grey, false, QImage::Format_Grayscale8},
        {"grey.tif", "tiff", grey, false, QImage::Format_Grayscale8},
        {"palette.png", "png", indexed, false, QImage::Format_Indexed8},
        {"palette.bmp", "bmp", indexed, false, QImage::Format_Indexed8},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.file);
        ASSERT_TRUE(QImageWriter(FDir.filePath(name), c.format).write(c.image)) << c.file;
        TqvRasterGraphic& g = Load(name);
        const QImage image = g.ToImage();
        if (c.oneBit)
            EXPECT_TRUE(IsOneBit(image)) << c.file << " format " << image.format();
        else
            EXPECT_EQ(image.format(), c.expected) << c.file;
        // Compared as RGB32, so a colour table in another order or of another length doesn't
        // matter as long as the visible colours agree.
        EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), c.image.convertToFormat(QImage::Format_RGB32))
            << c.file;
    }
}

TEST_F(RasterGraphic, ResolutionOfEachKindFromItsHeader)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::gray);
    // Qt keeps whole dots per metre: 150 / 0.0254 rounds to 5906, which reads back as about 150.01
    // dpi. That is why the checks below allow 0.05. Different values for X and Y would reveal a
    // swap.
    image.setDotsPerMeterX(qRound(150 / 0.0254));
    image.setDotsPerMeterY(qRound(300 / 0.0254));
    for (const char* format : {"png", "jpg", "bmp", "tif"}) {
        const QString name = QStringLiteral("dpi.%1").arg(QLatin1String(format));
        ASSERT_TRUE(QImageWriter(FDir.filePath(name), format).write(image)) << format;
        TqvRasterGraphic& g = Load(name);
        EXPECT_NEAR(g.DpiX(), 150, 0.05) << format;
        EXPECT_NEAR(g.DpiY(), 300, 0.05) << format;
        EXPECT_EQ(g.Width(), 40) << format;
        EXPECT_EQ(g.Height(), 30) << format;
        EXPECT_EQ(g.FrameCount(), 1) << format;
        EXPECT_FALSE(g.PixelsLoaded()) << format;
    }
    // A file without a resolution gives 0: Qt always writes pHYs, so cut it out.
    QBuffer bare;
    bare.open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&bare, "png").write(image));
    QByteArray bytes = bare.data();
    // indexOf finds the chunk's type field. The chunk begins 4 bytes earlier with its length, so
    // 21 bytes in all are removed from phys - 4.
    const qsizetype phys = bytes.indexOf("pHYs");
    ASSERT_GT(phys, 4);
    bytes.remove(phys - 4, 4 + 4 + 9 + 4); // length, type, data, CRC
    FDir.writeFile(QStringLiteral("bare.png"), bytes);
    TqvRasterGraphic& bareGraphic = Load(QStringLiteral("bare.png"));
    // 0 stands for an unknown resolution; the picture itself must still decode.
    EXPECT_EQ(bareGraphic.DpiX(), 0);
    EXPECT_EQ(bareGraphic.ToImage().size(), QSize(40, 30));
}

TEST_F(RasterGraphic, AnUnknownResolutionStaysUnknownWhenThePixelsChange)
{
    // Grey scans whose resolution has no unit (as ImageJ writes them), and
    // one in inches for comparison.
    const struct {
        const char* File;
        uint16_t Unit;
        double Dpi; // expected; 0 unknown
    } cases[] = {{"unitless.tif", RESUNIT_NONE, 0}, {"inches.tif", RESUNIT_INCH, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        TIFF* tif = TIFFOpen(FDir.filePath(QLatin1String(c.File)).toLocal8Bit().constData(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(40));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(20));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, c.Unit);
        // With no unit, 1 by 1 gives only the pixel aspect ratio and must not be read as 1 dpi.
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, c.Unit == RESUNIT_NONE ? 1.0f : 300.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, c.Unit == RESUNIT_NONE ? 1.0f : 300.0f);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(20));
        std::vector<uint8_t> row(40, 200);
        for (uint32_t y = 0; y < 20; ++y)
            ASSERT_GE(TIFFWriteScanline(tif, row.data(), y, 0), 0);
        TIFFClose(tif);

        TqvRasterGraphic& g = Load(QLatin1String(c.File));
        EXPECT_EQ(g.DpiX(), c.Dpi);
        // Inverted and turned, as the page commands change pictures.
        QImage inverted = g.Image();
        // A QImage has a dots-per-metre value even when no one set it. The graphic must keep its
        // own unknown resolution and not pick up that value through SetImage.
        inverted.invertPixels();
        g.SetImage(inverted);
        EXPECT_EQ(g.DpiX(), c.Dpi);
        EXPECT_EQ(g.DpiY(), c.Dpi);
        // The quarter turn makes the 40 x 20 picture 20 x 40, which is why the reduced width below
        // is 10 and not 20.
        g.SetImage(g.Image().transformed(QTransform().rotate(90)));
        EXPECT_EQ(g.DpiX(), c.Dpi);
        // Reduced to half, as large scans are.
        TqvRasterGraphic reduced(TTiffGraphicClass());
        ASSERT_TRUE(DownsizeTIFImage(&g, &reduced, {}, 2.0));
        EXPECT_EQ(reduced.Width(), 10);
        // Half the pixels over the same paper size means half the resolution: 300 becomes 150,
        // while unknown stays 0.
        EXPECT_EQ(reduced.DpiX(), c.Dpi / 2);
    }
}

TEST_F(RasterGraphic, DamagedFilesFailAtLoadNamingTheFile)
{
    // Noise hardly compresses, so cutting a file in half surely takes away picture data.
    const QImage noise = Noise(200, 150, QImage::Format_RGB32);
    QBuffer png, bmp, tif;
    for (QBuffer* b : {&png, &bmp, &tif})
        b->open(QIODevice::WriteOnly);
    ASSERT_TRUE(QImageWriter(&png, "png").write(noise));
    ASSERT_TRUE(QImageWriter(&bmp, "bmp").write(noise));
    ASSERT_TRUE(QImageWriter(&tif, "tiff").write(noise));
    const struct {
        const char* file;
        QByteArray bytes;
    } cases[] = {
        {"cut.png", png.data().left(png.data().size() / 2)},
        {"cut.bmp", bmp.data().left(bmp.data().size() / 2)},
        {"cut.tif", tif.data().left(tif.data().size() / 2)},
        {"words.png", "This is a text file, not a picture.\n"},
        {"words.tif", "This is a text file, not a picture.\n"},
        {"empty.jpg", ""},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.file);
        const QString path = FDir.writeFile(name, c.bytes);
        // Pixels are decoded late, yet damage has to show at load. Half a PNG still has its header
        // intact, so a readable header alone must not be enough to accept a file.
        try {
            LoadQvGraphicFromFile(path);
            ADD_FAILURE() << c.file << " loaded";
        } catch (const EInvalidGraphic& e) {
            // The message must name the file, as the exception is all the caller gets.
            EXPECT_TRUE(e.Message().contains(name)) << c.file << ": " << e.Message().toStdString();
        }
    }
}

TEST_F(RasterGraphic, ChangedPicturesSaveInTheirOwnKind)
{
    const QImage noise = Noise(24, 16, QImage::Format_RGB32);
    for (const char* format : {"png", "jpg", "bmp"}) {
        const QString name = QStringLiteral("picture.%1").arg(QLatin1String(format));
        ASSERT_TRUE(QImageWriter(FDir.filePath(name), format).write(noise));
        TqvRasterGraphic& g = Load(name);
        EXPECT_EQ(Saved(g), FDir.readFile(name)) << format;

        // The new size differs from the 24 x 16 of the file, so the size read from the saved
        // header proves that the new pixels were written.
        QImage edited(48, 8, QImage::Format_RGB32);
        edited.fill(Qt::white);
        g.SetImage(edited);
        EXPECT_EQ(g.Width(), 48);
        const QByteArray saved = Saved(g);
        QBuffer buffer;
        buffer.setData(saved);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // Qt reports "jpeg" for files written as "jpg". Wrapping the literal in QByteArray
        // compares the text; two bare char pointers would compare addresses.
        EXPECT_EQ(reader.format(), QByteArray(format == QByteArray("jpg") ? "jpeg" : format)) << format;
        EXPECT_EQ(reader.size(), QSize(48, 8)) << format;
    }
}

TEST_F(RasterGraphic, AClonedPictureChangesAlone)
{
    WriteG4Tiff(FDir.filePath(QStringLiteral("scan.tif")), FScanPages);
    TqvRasterGraphic& g = Load(QStringLiteral("scan.tif"));
    g.SetActiveFrame(1);
    const auto copy = g.Clone();
    // A cast to a reference throws on the wrong type, so no null check is needed.
    auto& raster = dynamic_cast<TqvRasterGraphic&>(*copy);
    EXPECT_EQ(raster.ClassName(), QStringLiteral("TTifGraphic"));
    EXPECT_EQ(raster.FrameCount(), 3);
    EXPECT_EQ(raster.ActiveFrame(), 1);
    QImage blank(5, 5, QImage::Format_Mono);
    blank.fill(0);
    // Only the clone gets the 5 x 5 picture. The original must keep its width of 80, its unchanged
    // state and its file bytes.
    raster.SetImage(blank);
    EXPECT_EQ(raster.Width(), 5);
    EXPECT_EQ(g.Width(), 80);
    EXPECT_FALSE(g.PixelsChanged());
    EXPECT_EQ(Saved(g), FDir.readFile(QStringLiteral("scan.tif")));
}

TEST_F(RasterGraphic, FramesWrittenAsTiffKeepTheirDepth)
{
    // This frame has its lowest bit first, the reverse of what the fax data needs, and 70 pixels
    // leave 2 unused bits in the ninth byte of a row. Both would show as misplaced dots after
    // reading back.
    QImage mono(70, 9, QImage::Format_MonoLSB);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)}); // 0 is white here
    mono.fill(0);
    for (int x = 0; x < 70; x += 3)
        mono.setPixel(x, x % 9, 1);
    QImage palette(10, 10, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            palette.setPixel(x, y, uint((x + y) % 2));
    // The order must match the expected table below, which is compared by index.
    const std::vector<QImage> frames{
        mono,
        Noise(13, 7, QImage::Format_Grayscale8),
        palette,
        Noise(11, 5, QImage::Format_RGB32),
        Noise(9, 3, QImage::Format_ARGB32),
    };
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    WriteTiffFrames(out, frames);

    const auto dirs = ReadTiffDirectories(out.data(), FDir.filePath(QStringLiteral("frames.tif")));
    ASSERT_EQ(dirs.size(), frames.size());
    // One-bit frames become G4 and all others LZW. Only the ARGB32 frame gets a fourth sample, for
    // alpha.
    const struct {
        uint16_t compression, bits, samples, photometric;
    } expected[] = {
        {COMPRESSION_CCITTFAX4, 1, 1, PHOTOMETRIC_MINISWHITE}, {COMPRESSION_LZW, 8, 1, PHOTOMETRIC_MINISBLACK},
        {COMPRESSION_LZW, 8, 1, PHOTOMETRIC_PALETTE},          {COMPRESSION_LZW, 8, 3, PHOTOMETRIC_RGB},
        {COMPRESSION_LZW, 8, 4, PHOTOMETRIC_RGB},
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(dirs[i].compression, expected[i].compression) << "frame " << i;
        EXPECT_EQ(dirs[i].bits, expected[i].bits) << "frame " << i;
        EXPECT_EQ(dirs[i].samples, expected[i].samples) << "frame " << i;
        EXPECT_EQ(dirs[i].photometric, expected[i].photometric) << "frame " << i;
        // Read through Qt, not libtiff, and compared as ARGB32 so that alpha counts too.
        const QImage back = Decoded(out.data(), int(i));
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), frames[i].convertToFormat(QImage::Format_ARGB32))
            << "frame " << i;
    }

    // A graphic of any kind writes all its frames the same way.
    TqvRasterGraphic g(TdxPNGImageClass(), frames[0]);
    // The graphic's kind is PNG and its frames differ in depth; SaveFramesToStream still writes a
    // TIFF and picks the compression for each frame separately.
    g.AddFrame(frames[3]);
    QBuffer both;
    both.open(QIODevice::WriteOnly);
    g.SaveFramesToStream(both);
    const auto two = ReadTiffDirectories(both.data(), FDir.filePath(QStringLiteral("two.tif")));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].compression, COMPRESSION_CCITTFAX4);
    EXPECT_EQ(two[1].compression, COMPRESSION_LZW);
    // The buffer is still open and has just been written to, so it is the empty frame list that is
    // refused.
    EXPECT_THROW(WriteTiffFrames(out, {}), EInvalidGraphic);
}

TEST_F(RasterGraphic, APictureMadeInCodeHasOneFrameAndSavesInItsKind)
{
    QImage pixels(6, 4, QImage::Format_RGB32);
    pixels.fill(Qt::blue);
    const auto bitmap = NewBitmapGraphic(pixels);
    EXPECT_EQ(bitmap->ClassName(), QStringLiteral("TBitmap"));
    EXPECT_EQ(bitmap->FrameCount(), 1);
    EXPECT_EQ(bitmap->Width(), 6);
    // The comparison covers format as well as pixels, so the bitmap must come back as RGB32 with
    // nothing lost.
    EXPECT_EQ(Decoded(Saved(*bitmap)), pixels);
    // A null image makes a graphic with no frames at all, and saving it writes nothing and doesn't
    // throw.
    const auto empty = NewBitmapGraphic(QImage());
    EXPECT_TRUE(empty->Empty());
    EXPECT_EQ(empty->FrameCount(), 0);
    EXPECT_TRUE(Saved(*empty).isEmpty());
}

} // namespace

} // namespace qvRasterGraphicTestFile
