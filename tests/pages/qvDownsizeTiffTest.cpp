// Reducing large scans: the pixel routine, the worker thread on TIFF files
// written through libtiff, and the page-buffer routine.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QCoreApplication>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

#include "ScriptedDialogService.h"
#include "qvAnnotationTestSupport.h"
#include "model/qvCheckBoxProperty.h"
#include "TempDataDir.h"
#include "base/qvWorkspaceProgress.h"
#include "pages/qvDownsizeTiff.h"
#include "pages/qvPageBuffer.h"
#include "pages/qvRaster.h"
#include "pages/qvRasterGraphic.h"

namespace {

// Ink bits of row y (1 = black, packed MSB first) for a bilevel page.
using TRowInk = std::function<void(int y, std::vector<uint8_t>& ARow)>;

// A one-frame CCITT G4 bilevel TIFF, min-is-white (set bits are black).
void WriteBilevelTiff(const QString& APath, int AWidth, int AHeight, float ADpiX, float ADpiY, const TRowInk& AInk)
{
    TIFF* tif = TIFFOpen(APath.toLocal8Bit().constData(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(AWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(AHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, ADpiX);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, ADpiY);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(AHeight));
    // Eight pixels to a byte, rounded up: 20000 pixels take 2500 bytes, and 9 pixels would take 2.
    std::vector<uint8_t> row(size_t((AWidth + 7) / 8));
    for (int y = 0; y < AHeight; ++y) {
        // Cleared for each row, since the callback only sets ink and the black of one row would
        // otherwise run on into the next.
        std::fill(row.begin(), row.end(), 0);
        if (AInk)
            AInk(y, row);
        ASSERT_GE(TIFFWriteScanline(tif, row.data(), uint32_t(y), 0), 0);
    }
    TIFFClose(tif);
}

// A one-frame LZW RGB TIFF in a horizontal colour ramp.
void WriteColorTiff(const QString& APath, int AWidth, int AHeight, float ADpiX, float ADpiY)
{
    TIFF* tif = TIFFOpen(APath.toLocal8Bit().constData(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(AWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(AHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, ADpiX);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, ADpiY);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(64));
    // One row is built once and written for every y, so the picture varies only from left to
    // right. With 400 columns, red is 0 at column 0, 127 at column 200 and 254 at column 399.
    std::vector<uint8_t> row(size_t(AWidth) * 3);
    for (int x = 0; x < AWidth; ++x) {
        row[size_t(x) * 3] = uint8_t(x * 255 / AWidth);
        row[size_t(x) * 3 + 1] = 90;
        row[size_t(x) * 3 + 2] = 200;
    }
    for (int y = 0; y < AHeight; ++y)
        ASSERT_GE(TIFFWriteScanline(tif, row.data(), uint32_t(y), 0), 0);
    TIFFClose(tif);
}

// Lets the exception of a refused file through to the caller; the test with the damaged file
// relies on catching it.
std::unique_ptr<TqvRasterGraphic> LoadTiff(const QString& APath)
{
    auto g = std::make_unique<TqvRasterGraphic>(TTiffGraphicClass());
    g->LoadFromFile(APath);
    return g;
}

// Progress calls as they arrive, with whether each came on the main thread.
struct TProgressLog
{
    std::vector<int> Percents;
    bool AllOnMainThread = true;
    // The returned callback holds a pointer to this log, so the log must outlive the run it is
    // passed to. The thread is only noted here and checked by the test afterwards.
    TqvProgressEvent Event()
    {
        return [this](int APercent) {
            Percents.push_back(APercent);
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                AllOnMainThread = false;
        };
    }
};

class DownsizeTiffTest : public testing::Test
{
protected:
    TempDataDir Dir;
};

TEST_F(DownsizeTiffTest, LargeBilevelScanBecomesQuarterSizeGreyWithProgressOnTheMainThread)
{
    // Rows 0-3: columns 0-1 black (half of the first 4 x 4 block) and columns
    // 4-7 black (the whole second block).
    const QString path = Dir.filePath(QStringLiteral("scan.tif"));
    // At 20000 pixels wide the automatic divider becomes 4, which gives 5000 x 3750 pixels and 300
    // / 4 = 75 dpi. Each grey pixel is then the average of a 4 x 4 block.
    WriteBilevelTiff(path, 20000, 15000, 300, 300, [](int y, std::vector<uint8_t>& ARow) {
        if (y < 4)
            ARow[0] = 0xCF; // 1100 1111
        // Row 14000 is the first of the four rows that make up output row 3500, so that row
        // becomes three quarters of 255, about 191.
        if (y == 14000)
            std::fill(ARow.begin(), ARow.end(), 0xFF);
    });
    auto g = LoadTiff(path);
    TProgressLog log;
    ASSERT_TRUE(TqvDownsizeTiff::ExecuteOn(g.get(), log.Event()));

    EXPECT_EQ(g->Width(), 5000);
    EXPECT_EQ(g->Height(), 3750);
    EXPECT_DOUBLE_EQ(g->DpiX(), 75);
    EXPECT_DOUBLE_EQ(g->DpiY(), 75);
    const QImage& image = g->Image();
    ASSERT_EQ(image.format(), QImage::Format_Grayscale8);
    const int halfBlock = image.constScanLine(0)[0];
    // Eight black pixels of sixteen average to 127.5, so rounding either way is accepted.
    EXPECT_TRUE(halfBlock == 127 || halfBlock == 128) << halfBlock;
    EXPECT_EQ(image.constScanLine(0)[1], 0);
    EXPECT_EQ(image.constScanLine(0)[2], 255);
    // One black row of four: three quarters white.
    EXPECT_NEAR(image.constScanLine(3500)[100], 191, 1);

    ASSERT_FALSE(log.Percents.empty());
    EXPECT_TRUE(log.AllOnMainThread);
    EXPECT_TRUE(std::is_sorted(log.Percents.begin(), log.Percents.end()));
    EXPECT_EQ(log.Percents.back(), 100);
    // More than ten calls show that progress is reported along the way and not just at the end.
    EXPECT_GT(log.Percents.size(), 10u);
}

// One page size and resolution with the result expected from the automatic divider. WantSuccessful
// is false where the page is small enough to be left as it is.
struct TReduceCase
{
    const char* Name;
    int Width, Height;
    float DpiX, DpiY;
    int WantWidth, WantHeight;
    double WantDpiX, WantDpiY;
    bool WantSuccessful;
};

class DownsizeTiffCases : public DownsizeTiffTest, public testing::WithParamInterface<TReduceCase>
{
};

TEST_P(DownsizeTiffCases, AutoDividerChoosesSizeAndResolution)
{
    const TReduceCase& c = GetParam();
    const QString path = Dir.filePath(QStringLiteral("page.tif"));
    WriteColorTiff(path, c.Width, c.Height, c.DpiX, c.DpiY);
    auto g = LoadTiff(path);
    TqvDownsizeTiff thread;
    // Source and Dest are the same graphic, so the reduced picture replaces the one that was
    // loaded. They must be set before Apply starts the work.
    thread.Source = g.get();
    thread.Dest = g.get();
    thread.Apply();
    // Polls in steps of 10 ms until the worker reports that it is done. The plain wait() after the
    // loop then blocks until the thread itself has ended, before the results are read.
    while (!thread.Done())
        thread.wait(QDeadlineTimer(10));
    thread.wait();
    EXPECT_EQ(thread.Successful(), c.WantSuccessful);
    EXPECT_FALSE(thread.Failed());
    EXPECT_EQ(g->Width(), c.WantWidth);
    EXPECT_EQ(g->Height(), c.WantHeight);
    EXPECT_DOUBLE_EQ(g->DpiX(), c.WantDpiX);
    EXPECT_DOUBLE_EQ(g->DpiY(), c.WantDpiY);
    // An unchanged page must not be marked as changed; a reduced one must.
    EXPECT_EQ(g->PixelsChanged(), c.WantSuccessful);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, DownsizeTiffCases,
    testing::Values(TReduceCase{"ColourHalved", 12000, 8000, 300, 300, 6000, 4000, 150, 150, true},
                    TReduceCase{"SmallUnchanged", 8000, 8000, 300, 300, 8000, 8000, 300, 300, false},
                    TReduceCase{"EachAxisOwnResolution", 9001, 50, 300, 200, 4501, 25, 150, 100, true},
                    TReduceCase{"ResolutionRounded", 9002, 10, 301, 99, 4501, 5, 151, 50, true}),
    [](const testing::TestParamInfo<TReduceCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(DownsizeTiffTest, IntoAnotherGraphicLeavesTheSourceAndReportsSuccessAtDividerOne)
{
    // The page is too small to be reduced. With a separate Dest that still counts as success,
    // because Dest receives the picture, whereas the SmallUnchanged case, working in place,
    // reports false.
    const QString path = Dir.filePath(QStringLiteral("small.tif"));
    WriteColorTiff(path, 400, 300, 100, 100);
    auto source = LoadTiff(path);
    TqvRasterGraphic dest(TTiffGraphicClass());
    TqvDownsizeTiff thread;
    thread.Source = source.get();
    thread.Dest = &dest;
    thread.Apply();
    thread.wait();
    EXPECT_TRUE(thread.Done());
    EXPECT_TRUE(thread.Successful());
    EXPECT_EQ(dest.Width(), 400);
    EXPECT_FALSE(source->PixelsChanged());

    // A fixed divider without the automatic choice.
    TqvRasterGraphic third(TTiffGraphicClass());
    TqvDownsizeTiff fixed;
    fixed.AutoDivider = false;
    // Dividing by 3 gives 400 / 3 = 133 by 300 / 3 = 100 pixels, and 100 / 3 = 33 dpi once
    // rounded.
    fixed.Divider = 3;
    fixed.Source = source.get();
    fixed.Dest = &third;
    fixed.Apply();
    fixed.wait();
    EXPECT_TRUE(fixed.Successful());
    EXPECT_EQ(third.Width(), 133);
    EXPECT_EQ(third.Height(), 100);
    EXPECT_DOUBLE_EQ(third.DpiX(), 33);
}

TEST_F(DownsizeTiffTest, MissingGraphicOrFailedTransformEndsDoneWithoutSuccess)
{
    // Without Source and Dest the thread ends at once with neither flag set: Failed stands for a
    // transform that was tried and went wrong, not for missing input.
    TqvDownsizeTiff none;
    none.Apply();
    none.wait();
    EXPECT_TRUE(none.Done());
    EXPECT_FALSE(none.Successful());
    EXPECT_FALSE(none.Failed());
    EXPECT_FALSE(DownsizeTIFImage(nullptr, nullptr, {}, 2));

    // A divider that asks for an image far beyond any memory: the worker's
    // transform fails, the thread still ends.
    TqvRasterGraphic g(TTiffGraphicClass(), QImage(100, 100, QImage::Format_RGB32));
    TqvDownsizeTiff huge;
    huge.AutoDivider = false;
    // 100 / 0.0001 is a million pixels per side, or 10^12 pixels in total. The graphic must still
    // have its old width afterwards.
    huge.Divider = 1e-4;
    huge.Source = &g;
    huge.Dest = &g;
    huge.Apply();
    huge.wait();
    EXPECT_TRUE(huge.Done());
    EXPECT_FALSE(huge.Successful());
    EXPECT_TRUE(huge.Failed());
    EXPECT_EQ(g.Width(), 100);
}

TEST_F(DownsizeTiffTest, ExecuteOnIsFalseWhenThePixelsCannotBeRead)
{
    // A header promising a large page whose strips are cut off.
    const QString path = Dir.filePath(QStringLiteral("cut.tif"));
    // At 10000 pixels wide the page is due for reduction, so ExecuteOn has to decode the pixels
    // and cannot simply leave the page alone.
    WriteColorTiff(path, 10000, 64, 300, 300);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // Garbles the strip data, keeping the directory at the end intact.
    for (qsizetype i = 16; i < bytes.size() / 2; ++i)
        bytes[i] = char(0xFF);
    // The bytes are written back over the old ones at the same length, so the offsets stored in
    // the file still point to the same places.
    f.seek(0);
    f.write(bytes);
    f.close();
    std::unique_ptr<TqvRasterGraphic> g;
    // The file may be turned down at either of two points. A refusal at load leaves nothing for
    // ExecuteOn to do, so the test is skipped rather than failed.
    try {
        g = LoadTiff(path);
    } catch (const EInvalidGraphic&) {
        GTEST_SKIP() << "the damaged file is already refused at load";
    }
    EXPECT_FALSE(TqvDownsizeTiff::ExecuteOn(g.get(), {}));
}

TEST(DownsizeImage, BilevelBoxesAverageToGreyAndKeepTheirColourTable)
{
    // Left half black of a 4 x 4 block, both bit orders and both ink indexes.
    for (QImage::Format format : {QImage::Format_Mono, QImage::Format_MonoLSB}) {
        // The colour table decides which index is black. With inkIsZero the left columns get index
        // 0, otherwise index 1, and both mean black. A routine that took set bits for ink without
        // reading the table would still give mid grey here only because the block is half black.
        for (bool inkIsZero : {false, true}) {
            QImage mono(4, 4, format);
            mono.setColorTable(inkIsZero ? QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}
                                         : QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)});
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    mono.setPixel(x, y, (x < 2) == !inkIsZero ? 1 : 0);
            const QImage grey = DownsizeImage(mono, 4, true, true);
            ASSERT_EQ(grey.size(), QSize(1, 1));
            ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
            const int v = grey.constScanLine(0)[0];
            EXPECT_TRUE(v == 127 || v == 128) << format << inkIsZero << v;
        }
    }
    // Without anti-aliasing a bilevel image is only resized.
    QImage mono(8, 8, QImage::Format_Mono);
    mono.fill(0);
    EXPECT_NE(DownsizeImage(mono, 2, false, false).format(), QImage::Format_Grayscale8);
}

// Records what the workspace's progress bar is told.
struct TRecordingProgress : IqvWorkspaceProgress
{
    bool Visible = false;
    int Shown = 0;
    std::vector<int> Positions;
    int Max = 100;
    // Registers itself for as long as it lives and clears the registration on destruction, so no
    // pointer to a dead object stays behind for later tests.
    TRecordingProgress() { SetWorkspaceProgress(this); }
    ~TRecordingProgress() override { SetWorkspaceProgress(nullptr); }
    void ShowProgress() override
    {
        Visible = true;
        ++Shown;
    }
    void HideProgress() override { Visible = false; }
    int ProgressMax() const override { return Max; }
    void SetProgressMax(int AMax) override { Max = AMax; }
    void SetProgressPosition(int APosition) override
    {
        // A position above the maximum fails the test, so whoever sets 101 must raise the maximum
        // first.
        EXPECT_LE(APosition, Max);
        Positions.push_back(APosition);
    }
};

TEST(PageBufferFill, PlainPathHalvesA12000PixelPageAndCopiesSmallOnesOneToOne)
{
    // The plain path halves this width: 12000 x 40 becomes 6000 x 20. A single colour must come
    // through the scaling unchanged.
    QImage sheet(12000, 40, QImage::Format_RGB32);
    sheet.fill(qRgb(10, 20, 30));
    QImage buffer;
    ASSERT_TRUE(FillPageBuffer(sheet, buffer, false));
    EXPECT_EQ(buffer.size(), QSize(6000, 20));
    EXPECT_EQ(buffer.pixel(100, 10), qRgb(10, 20, 30));

    QImage small(300, 200, QImage::Format_ARGB32);
    small.fill(qRgba(200, 0, 0, 255));
    // One odd pixel shows that the copy is neither shifted nor smoothed. The buffer still holds
    // the 6000 x 20 picture and must be replaced, size included.
    small.setPixel(7, 9, qRgb(0, 0, 255));
    ASSERT_TRUE(FillPageBuffer(small, buffer, true));
    EXPECT_EQ(buffer.size(), QSize(300, 200));
    EXPECT_EQ(buffer.pixel(7, 9), qRgb(0, 0, 255));
}

TEST(PageBufferFill, OptimizedPathReducesABilevelScanToOpaqueGrey)
{
    // 18004 / 4 = 4501 columns and 8 / 4 = 2 rows. Column 0 is black in the first four rows, 4
    // pixels of the 16 in its block, which leaves 12 / 16 of 255, about 191. The next block is
    // untouched and stays white.
    QImage mono(18004, 8, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    for (int y = 0; y < 4; ++y)
        mono.setPixel(0, y, 1);
    QImage buffer;
    std::vector<int> percents;
    ASSERT_TRUE(FillPageBuffer(mono, buffer, true, [&](int p) { percents.push_back(p); }));
    EXPECT_EQ(buffer.size(), QSize(4501, 2));
    EXPECT_EQ(qAlpha(buffer.pixel(0, 0)), 255);
    EXPECT_NEAR(qGray(buffer.pixel(0, 0)), 191, 1);
    EXPECT_EQ(buffer.pixel(1, 0), qRgb(255, 255, 255));
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
}

TEST(PageBufferFill, DownsizeTifImageShowsProgressOnlyForTheOptimizedPathAndHidesIt)
{
    TRecordingProgress bar;
    // On the plain path half of 9001 is cut down to 4500, where the worker thread rounds up to
    // 4501.
    QImage wide(9001, 2, QImage::Format_RGB32);
    wide.fill(Qt::white);
    auto g = NewBitmapGraphic(wide);
    QImage buffer;
    DownsizeTifImage(*g, buffer, true);
    EXPECT_EQ(bar.Shown, 0); // "AlwaysOptimize" is off by default
    EXPECT_EQ(buffer.size(), QSize(4500, 1));

    // The bar's dance: one above first, then the value; at 100 the maximum
    // rises to 101 for the moment.
    ShowWorkspaceProgress(40);
    ShowWorkspaceProgress(100);
    // The exact list also proves that the plain path above sent no positions. Without the raised
    // maximum, the step to 101 would fail the check in SetProgressPosition.
    EXPECT_EQ(bar.Positions, (std::vector<int>{41, 40, 101, 100}));
    EXPECT_EQ(bar.Max, 100);
}

class DownsizeTifImageSettings : public AnnotationFixture
{
};

TEST_F(DownsizeTifImageSettings, AlwaysOptimizeReducesThroughTheProgressBarAndHidesIt)
{
    SetSetting(QStringLiteral("AlwaysOptimize"), Value(true), TqvCheckBoxProperty::StaticClass());
    // Confirms that the setting has taken effect; otherwise the plain path would run and the
    // checks below would fail for a misleading reason.
    ASSERT_TRUE(AlwaysOptimizePageBuffers());
    TRecordingProgress bar;
    QImage mono(18004, 400, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(0);
    TqvRasterGraphic g(TTiffGraphicClass(), mono);
    QImage buffer;
    DownsizeTifImage(g, buffer, true);
    EXPECT_EQ(buffer.size(), QSize(4501, 100));
    EXPECT_EQ(bar.Shown, 1);
    EXPECT_FALSE(bar.Visible);
    EXPECT_EQ(bar.Max, 100);
    // At least two pairs must have arrived, which also makes sure that values is not empty when
    // its last element is read.
    ASSERT_GE(bar.Positions.size(), 4u);
    // Each step sets one above, then the value; the values ascend to 100.
    std::vector<int> values;
    // Starting at 1 in steps of 2 skips the value set one above: 41, 40, 101, 100 leaves 40, 100.
    for (size_t i = 1; i < bar.Positions.size(); i += 2)
        values.push_back(bar.Positions[i]);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.back(), 100);
}

TEST(PageBufferFill, PlainPathFailureIsReportedOrRaised)
{
    QImage sheet(2000, 2000, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    auto g = NewBitmapGraphic(sheet);
    // The limit applies beyond this test, so the old value is kept and put back at the end. It is
    // lowered only after the sheet exists, so that filling the page buffer is what fails.
    const int64_t limit = RasterAllocationLimit();
    SetRasterAllocationLimit(1000);
    QImage buffer;
    {
        // The scripted dialogs live only in this block. Passing true reports the failure in one
        // message box and returns normally; the call after the block passes false and must throw
        // instead.
        ScriptedDialogService dialogs;
        dialogs.answer(mrOk);
        EXPECT_NO_THROW(DownsizeTifImage(*g, buffer, true));
        ASSERT_EQ(dialogs.Calls.size(), 1);
        EXPECT_EQ(dialogs.Calls[0].Msg, QStringLiteral("Error loading image.\nImage may be too large."));
        EXPECT_EQ(dialogs.Calls[0].Type, mtError);
        EXPECT_EQ(dialogs.Calls[0].Buttons, mbOK);
    }
    EXPECT_ANY_THROW(DownsizeTifImage(*g, buffer, false));
    // Neither failure may leave a partly filled picture in the buffer.
    EXPECT_TRUE(buffer.isNull());
    SetRasterAllocationLimit(limit);
}

} // namespace
