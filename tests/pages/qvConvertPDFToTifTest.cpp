// PDF pages into TIFF: the conversion thread (sizes, the six formats read
// back with libtiff, progress on the main thread, cancelling, bad input) and
// the batch converter's page rendering and file names. PDFs are written by
// QPdfWriter.
#include "PdfFixtures.h"
#include "TempDataDir.h"
#include "pages/qvConvertPDFToTif.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QPdfDocument>
#include <gtest/gtest.h>
#include <tiffio.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvConvertPDFToTifTestFile {

namespace {

// One TIFF directory, that is one page, as libtiff reports it. The field widths matter:
// TIFFGetField takes untyped pointers and writes 32 bits for the sizes and 16 for the others.
struct TDirectory
{
    uint32_t w = 0, h = 0;
    uint16_t compression = 0, bits = 0, samples = 0, photometric = 0;
};

// Opening the file already reads its first directory, so the loop stores one before it moves on,
// and ends when TIFFReadDirectory finds no further one. A file that cannot be opened gives an
// empty list, which the callers' size check reports.
std::vector<TDirectory> ReadDirectories(const QString& AFile)
{
    std::vector<TDirectory> dirs;
    TIFF* tif = TIFFOpen(AFile.toLocal8Bit().constData(), "r");
    if (!tif)
        return dirs;
    do {
        TDirectory d;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &d.w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &d.h);
        // A writer may leave out a tag that has its default value; the Defaulted calls then supply
        // that default, where the plain call would leave the zero.
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &d.compression);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &d.bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &d.samples);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &d.photometric);
        dirs.push_back(d);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return dirs;
}

// The middle grey as the limit lets softened edges and palette rounding pass.
bool IsBlack(const QImage& AImage, int x, int y) { return qGray(AImage.pixel(x, y)) < 128; }

// Supplies a PDF graphic as the source and an empty TIFF graphic as the target. The conversion
// thread is given plain pointers to both, so a test must keep the graphic returned by Pdf alive
// until Execute has returned.
class ConvertPDFToTif : public ::testing::Test
{
protected:
    // A PDF graphic over the pages, written to a file and read back.
    std::unique_ptr<TqvPDFGraphic> Pdf(const QList<PdfFixturePage>& APages, const QString& AName = "in.pdf")
    {
        const QString file = Dir.filePath(AName);
        EXPECT_TRUE(MakePdfFixture(file, APages));
        auto pdf = std::make_unique<TqvPDFGraphic>();
        pdf->LoadFromFile(file);
        return pdf;
    }

    TempDataDir Dir;
    TqvRasterGraphic Result{TTiffGraphicClass()};
};

} // namespace

TEST_F(ConvertPDFToTif, ArchSheetAt200DpiIs4800By7200WithTheBoxWhereItWasDrawn)
{
    // 24 x 36 inch; a box 1 inch in from the top-left, 2 x 1 inches.
    const QRectF box(72, 72, 144, 72);
    // 1728 points are 24 inches, and 24 x 200 gives 4800 pixels; 2592 points are 36 inches and
    // give 7200.
    auto pdf = Pdf({PdfFixturePage{QSizeF(1728, 2592), {box}}});
    TConvertPDFToTifThreaded thread;
    thread.PDFGraphic = pdf.get();
    thread.TIFGraphic = &Result;
    thread.DPI = 200;
    thread.ImageFormat = ifBlackWhite;
    EXPECT_TRUE(thread.Execute()) << thread.ErrorText().toStdString();
    EXPECT_TRUE(thread.Done());
    EXPECT_EQ(thread.PageCount(), 1);
    ASSERT_EQ(Result.FrameCount(), 1);
    EXPECT_EQ(QSize(Result.Width(), Result.Height()), QSize(4800, 7200));
    EXPECT_DOUBLE_EQ(Result.DpiX(), 200);
    const QImage image = Result.Image();
    // 200 / 72 pixels a point: the box covers 200..599 x 200..399.
    for (const QPoint p : {QPoint(205, 205), QPoint(594, 394), QPoint(400, 300)})
        EXPECT_TRUE(IsBlack(image, p.x(), p.y())) << p.x() << "," << p.y();
    // These points lie 6 pixels outside each edge of the box and near two page corners, so
    // rounding at an edge cannot decide the result.
    for (const QPoint p : {QPoint(194, 300), QPoint(606, 300), QPoint(400, 194), QPoint(400, 406), QPoint(10, 10),
                           QPoint(4790, 7190)})
        EXPECT_FALSE(IsBlack(image, p.x(), p.y())) << p.x() << "," << p.y();

    // The batch converter's rendering gives the same size.
    QPdfDocument doc;
    doc.load(Dir.filePath("in.pdf"));
    // Pages are numbered from 0 here, while the progress calls and the batch file names count from
    // 1.
    const QImage batch = RenderPDFPage(doc, 0, 200, ifBlackWhite);
    EXPECT_EQ(batch.size(), QSize(4800, 7200));
    EXPECT_TRUE(IsBlack(batch, 400, 300));
    EXPECT_FALSE(IsBlack(batch, 10, 10));
}

TEST_F(ConvertPDFToTif, TheSixFormatsReadBackWithTheirDepthsAsLzw)
{
    // One page is wide and the other tall, so pages in the wrong order or with a shared size would
    // show.
    auto pdf = Pdf({PdfFixturePage{QSizeF(144, 72), {QRectF(10, 10, 40, 20)}},
                    PdfFixturePage{QSizeF(72, 144), {QRectF(20, 20, 20, 40)}}});
    const struct {
        TImageFormat format;
        uint16_t bits, samples, photometric;
    } cases[] = {
        {ifBlackWhite, 1, 1, 0 /* either min-is */}, {ifGray16, 4, 1, PHOTOMETRIC_MINISBLACK},
        {ifGray256, 8, 1, PHOTOMETRIC_MINISBLACK},    {ifColor16, 4, 1, PHOTOMETRIC_PALETTE},
        {ifColor256, 8, 1, PHOTOMETRIC_PALETTE},      {ifTrueColor, 8, 3, PHOTOMETRIC_RGB},
    };
    for (const auto& c : cases) {
        TqvRasterGraphic result(TTiffGraphicClass());
        TConvertPDFToTifThreaded thread;
        thread.PDFGraphic = pdf.get();
        thread.TIFGraphic = &result;
        thread.DPI = 144;
        // A fresh thread and result for each format keep pages from one round out of the next.
        thread.ImageFormat = c.format;
        ASSERT_TRUE(thread.Execute()) << thread.ErrorText().toStdString();
        const QString file = Dir.filePath(QStringLiteral("f%1.tif").arg(int(c.format)));
        result.SaveToFile(file);
        const auto dirs = ReadDirectories(file);
        // Each PDF page becomes one directory of the same file.
        ASSERT_EQ(dirs.size(), 2u) << "format " << c.format;
        EXPECT_EQ(QSize(int(dirs[0].w), int(dirs[0].h)), QSize(288, 144)) << "format " << c.format;
        EXPECT_EQ(QSize(int(dirs[1].w), int(dirs[1].h)), QSize(144, 288)) << "format " << c.format;
        for (const TDirectory& d : dirs) {
            EXPECT_EQ(d.compression, COMPRESSION_LZW) << "format " << c.format;
            EXPECT_EQ(d.bits, c.bits) << "format " << c.format;
            EXPECT_EQ(d.samples, c.samples) << "format " << c.format;
            if (c.format == ifBlackWhite)
                EXPECT_TRUE(d.photometric == PHOTOMETRIC_MINISWHITE || d.photometric == PHOTOMETRIC_MINISBLACK);
            else
                EXPECT_EQ(d.photometric, c.photometric) << "format " << c.format;
        }
        // The box is black and the page white in every format.
        TqvRasterGraphic back(TTiffGraphicClass());
        // At 144 dpi a point is 2 pixels, so the first page's box covers 20..99 x 20..59. Pixel
        // (60, 40) is its middle and (200, 100) lies on bare paper.
        back.LoadFromFile(file);
        const QImage first = back.Image();
        EXPECT_TRUE(IsBlack(first, 60, 40)) << "format " << c.format;
        EXPECT_EQ(qGray(first.pixel(200, 100)), 255) << "format " << c.format;
    }
}

TEST_F(ConvertPDFToTif, ProgressReachesTheMainThreadPageByPage)
{
    auto pdf = Pdf({PdfFixturePage{}, PdfFixturePage{}, PdfFixturePage{}});
    TConvertPDFToTifThreaded thread;
    thread.PDFGraphic = pdf.get();
    thread.TIFGraphic = &Result;
    thread.DPI = 20;
    QList<QPair<int, int>> calls;
    bool onMain = true;
    // The callback fills plain local variables without a lock, which relies on it running in the
    // application's thread. Joining the check with && keeps a single call from another thread on
    // record.
    thread.ConvertProgress = [&](int APage, int ACount) {
        calls.append({APage, ACount});
        onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    ASSERT_TRUE(thread.Execute());
    // Pages count from 1, and each is announced once, in order, with the total.
    EXPECT_EQ(calls, (QList<QPair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(Result.FrameCount(), 3);
    EXPECT_EQ(thread.PageAt(), 3);
    // 612 x 792 points at 20 dpi.
    EXPECT_EQ(QSize(Result.Width(), Result.Height()), QSize(170, 220));
}

TEST_F(ConvertPDFToTif, ATurnedPageSwapsItsSides)
{
    // At 72 dpi a point is one pixel, so the page would be 144 x 72 unturned; the quarter turn
    // must reach the output size as well as the picture.
    auto pdf = Pdf({PdfFixturePage{QSizeF(144, 72), {}}});
    pdf->SetRotate(pdfRotate90);
    TConvertPDFToTifThreaded thread;
    thread.PDFGraphic = pdf.get();
    thread.TIFGraphic = &Result;
    thread.DPI = 72;
    ASSERT_TRUE(thread.Execute());
    EXPECT_EQ(QSize(Result.Width(), Result.Height()), QSize(72, 144));
}

TEST_F(ConvertPDFToTif, CancellingAfterARenderLeavesThatPageOut)
{
    // Cancelled while page 2 is announced: it is rendered, then dropped.
    auto pdf = Pdf({PdfFixturePage{}, PdfFixturePage{}, PdfFixturePage{}});
    TConvertPDFToTifThreaded thread;
    thread.PDFGraphic = pdf.get();
    thread.TIFGraphic = &Result;
    thread.DPI = 20;
    // Page 1 is complete when the call for page 2 comes, so one frame remains and PageAt stays at
    // 1.
    thread.ConvertProgress = [&](int APage, int) {
        if (APage == 2)
            thread.Cancel();
    };
    // Cancelling is no failure: Execute still returns true, and Canceled tells the two endings
    // apart.
    EXPECT_TRUE(thread.Execute());
    EXPECT_TRUE(thread.Canceled());
    EXPECT_TRUE(thread.Done());
    EXPECT_EQ(Result.FrameCount(), 1);
    EXPECT_EQ(thread.PageAt(), 1);
}

TEST_F(ConvertPDFToTif, CancellingWhileReducingLeavesThatPageOut)
{
    // A strip 50 x 3300 points: 9166 pixels high at 200 dpi, above the
    // reduction's threshold, so each page is halved.
    auto pdf = Pdf({PdfFixturePage{QSizeF(50, 3300), {}}, PdfFixturePage{QSizeF(50, 3300), {}}});
    TConvertPDFToTifThreaded thread;
    thread.PDFGraphic = pdf.get();
    thread.TIFGraphic = &Result;
    thread.DPI = 200;
    thread.ImageFormat = ifGray256;
    thread.DoDownsize = true;
    // Set by the page announcement, which comes before that page's reduction, so the reduction
    // callback knows which page it is working on and cancels only in the second.
    int page = 0;
    QList<int> percents;
    bool onMain = true;
    thread.ConvertProgress = [&](int APage, int) { page = APage; };
    thread.DownsizeProgress = [&](int APercent) {
        percents.append(APercent);
        onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        if (page == 2)
            thread.Cancel();
    };
    EXPECT_TRUE(thread.Execute()) << thread.ErrorText().toStdString();
    // Without any percentage the reduction never ran, and the cancel inside its callback would not
    // have been tested.
    EXPECT_FALSE(percents.isEmpty());
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(thread.Canceled());
    ASSERT_EQ(Result.FrameCount(), 1);
    // 138 x 9166 halved.
    EXPECT_EQ(QSize(Result.Width(), Result.Height()), QSize(69, 4583));
}

TEST_F(ConvertPDFToTif, ACorruptPdfEndsUnsuccessfulWithTheLibraryMessage)
{
    TqvPDFGraphic pdf;
    // The header and the end mark look like a PDF, but there are no objects between them.
    QByteArray garbage("%PDF-1.4\nthis is not a real document\n%%EOF\n");
    // QBuffer reads from the array itself and makes no copy, so garbage must outlive it.
    QBuffer source(&garbage);
    source.open(QIODevice::ReadOnly);
    // Loading is expected to pass without an exception; the damage is reported only by Execute,
    // through its result and ErrorText.
    pdf.LoadFromStream(source);
    TConvertPDFToTifThreaded thread;
    thread.PDFGraphic = &pdf;
    thread.TIFGraphic = &Result;
    EXPECT_FALSE(thread.Execute());
    EXPECT_TRUE(thread.Done());
    EXPECT_FALSE(thread.Successful());
    EXPECT_EQ(thread.ErrorText(), QStringLiteral("File not PDF format or corrupted"));
    EXPECT_EQ(Result.FrameCount(), 0);

    // Missing graphics are an error too, not a crash.
    TConvertPDFToTifThreaded empty;
    // Neither PDFGraphic nor TIFGraphic has been set on this thread object.
    EXPECT_FALSE(empty.Execute());
    EXPECT_FALSE(empty.ErrorText().isEmpty());
}

TEST_F(ConvertPDFToTif, BatchFileNamesPadThePageNumberToTheDigitsOfTheCount)
{
    // The width comes from the count and not from the page: page 3 of 12 gives 03, page 9 of 9
    // stays 9, and page 7 of 100 gives 007. The folder is dropped, and so is the last extension in
    // either case, which leaves x.y from x.y.pdf.
    const struct {
        const char* pdf;
        int page, count;
        const char* tif;
    } cases[] = {
        {"/plans/Plans.pdf", 3, 12, "03 - Plans.tif"}, {"a.pdf", 9, 9, "9 - a.tif"},
        {"b.PDF", 1, 10, "01 - b.tif"},                {"b.pdf", 10, 10, "10 - b.tif"},
        {"x.y.pdf", 7, 100, "007 - x.y.tif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PDFPageTiffName(QLatin1String(c.pdf), c.page, c.count), QLatin1String(c.tif)) << c.pdf;
}

} // namespace qvConvertPDFToTifTestFile
