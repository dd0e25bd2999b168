/*
 * Checks the colour conversions and the QImage, text, rectangle and tree-name helpers of the
 * raster code with inputs small enough to work out each result by hand. Pixel tests build a tiny
 * image, run one helper on it and compare single pixels, going through a straight-ARGB conversion
 * where the result is premultiplied and partly transparent. The tests are independent of each
 * other except for the allocation bound, which is shared state: a test that changes it has to put
 * it back. Larger sets of cases run from tables, with a trace naming the failing row.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <climits>

#include "pages/qvColors.h"
#include "pages/qvRaster.h"

namespace {

// Straight ARGB of one pixel, whatever the image's format.
QRgb Straight(const QImage& img, int x, int y) { return img.convertToFormat(QImage::Format_ARGB32).pixel(x, y); }

// Fills the image row by row, so px must hold at least w * h colours; the iterator is not checked
// against the end of the list.
QImage Pixels(int w, int h, std::initializer_list<QRgb> px)
{
    // ARGB32 stores straight alpha, so a colour such as 0x00FFFFFF keeps its channels here, while
    // a premultiplied format would turn it into 0.
    QImage img(w, h, QImage::Format_ARGB32);
    auto it = px.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, *it++);
    return img;
}

// Restores the allocation bound a test changes.
struct AllocationLimitGuard {
    // Read when the guard is constructed, so the guard has to be declared before the test sets its
    // first bound. The destructor then also runs when a failed ASSERT leaves the test early.
    int64_t saved = RasterAllocationLimit();
    ~AllocationLimitGuard() { SetRasterAllocationLimit(saved); }
};

} // namespace

// The pure channels give 60 + 173 + 20 = 253, but white must give 255. Truncating each weighted
// channel before adding would therefore fail the white case; the sum has to be cut to an integer
// once.
TEST(Colors, LuminanceWeights)
{
    struct Case {
        QRgb c;
        int expected;
    };
    const Case cases[] = {
        {qRgb(255, 0, 0), 60}, {qRgb(0, 255, 0), 173}, {qRgb(0, 0, 255), 20},
        {qRgb(255, 255, 255), 255}, {qRgb(0, 0, 0), 0}, {qRgb(128, 128, 128), 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.c);
        EXPECT_EQ(Luminance(c.c), c.expected);
    }
}

TEST(Colors, WindowsColourIntegers)
{
    EXPECT_EQ(clNone, 536870911);
    EXPECT_EQ(Color32(clRed), 0xFFFF0000u); // low byte is red
    EXPECT_EQ(Color32(clBlue), 0xFF0000FFu);
    // The integer keeps red in the low byte, so RGBToColor(1, 2, 3) is 0x030201, while QRgb has
    // red above green and blue. Swapped channels would show up here because all three differ.
    EXPECT_EQ(Color32(RGBToColor(1, 2, 3), 128), qRgba(1, 2, 3, 128));
    EXPECT_EQ(Color32(clNone), 0xFFFFFFFFu); // low 24 bits: white
    EXPECT_EQ(Color32(clBtnFace), qRgb(240, 240, 240)); // system colour resolved
    // Transparency is the reverse of alpha: 255 - 100 = 155. Values outside 0 to 255 are clamped,
    // so 300 gives alpha 0 and -5 gives 255.
    EXPECT_EQ(Color32WithTransparency(clRed, 100), qRgba(255, 0, 0, 155));
    EXPECT_EQ(qAlpha(Color32WithTransparency(clRed, 300)), 0);
    EXPECT_EQ(qAlpha(Color32WithTransparency(clRed, -5)), 255);
    EXPECT_EQ(WinColor(qRgba(1, 2, 3, 4)), RGBToColor(1, 2, 3));
    EXPECT_EQ(GetRValue(RGBToColor(1, 2, 3)), 1);
    EXPECT_EQ(GetBValue(RGBToColor(1, 2, 3)), 3);

    // Here clNone stands for "no colour" and maps to an invalid QColor and back, unlike Color32
    // above, which reads the same integer as opaque white.
    EXPECT_FALSE(ColorToQColor(clNone).isValid());
    EXPECT_EQ(QColorToColor(QColor()), clNone);
    EXPECT_EQ(ColorToQColor(RGBToColor(10, 20, 30)), QColor(10, 20, 30));
    EXPECT_EQ(QColorToColor(QColor(10, 20, 30)), RGBToColor(10, 20, 30));
}

// The new alpha is 255 minus the pixel's brightness and the colour is replaced: white gives 0,
// black gives 255. With the ignore flag set, a pixel that was fully transparent stays so, which
// only the fourth pixel can show, since transparent white ends at 0 either way.
TEST(Raster, ColorizeBitmap)
{
    // white, black, transparent white, transparent black
    const QImage src = Pixels(4, 1, {0xFFFFFFFF, 0xFF000000, 0x00FFFFFF, 0x00000000});
    struct Case {
        bool ignore;
        int alphas[4];
    };
    const Case cases[] = {{false, {0, 255, 0, 255}}, {true, {0, 255, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ignore);
        // ColorizeBitmap works in place, so each case starts from a fresh copy of src.
        QImage img = src;
        ColorizeBitmap(img, clBlue, c.ignore);
        EXPECT_EQ(img.format(), qvRasterFormat);
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(qAlpha(Straight(img, x, 0)), c.alphas[x]) << "pixel " << x;
        EXPECT_EQ(Straight(img, 1, 0), 0xFF0000FFu); // black became opaque blue
    }

    // A premultiplied source is read by its straight colour.
    QImage pre = Pixels(1, 1, {qRgba(128, 128, 128, 255)}).convertToFormat(qvRasterFormat);
    ColorizeBitmap(pre, clRed, false);
    EXPECT_EQ(qAlpha(Straight(pre, 0, 0)), 127);

    QImage grey = Pixels(2, 1, {qRgb(128, 128, 128), qRgb(0, 0, 0)});
    ColorizeBitmapWTransparency(grey, clLime, 100);
    EXPECT_EQ(qAlpha(Straight(grey, 0, 0)), 27); // 255 - 128 - 100
    EXPECT_EQ(qAlpha(Straight(grey, 1, 0)), 155);
    QImage grey2 = Pixels(1, 1, {qRgb(128, 128, 128)});
    // 255 - 128 - 200 is -73, which must end as 0 and not wrap round to a high alpha.
    ColorizeBitmapWTransparency(grey2, clLime, 200);
    EXPECT_EQ(qAlpha(Straight(grey2, 0, 0)), 0); // not below 0

    QImage none;
    ColorizeBitmap(none, clRed, false); // a null image stays null
    EXPECT_TRUE(none.isNull());
}

// The result takes the mask's size: the image's second row is dropped and a third column appears.
// Mask alphas 99 and 100 sit on both sides of the threshold that decides between plain black and
// the OR of image and mask colour.
TEST(Raster, SetImageMask)
{
    QImage img = Pixels(2, 2, {0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00});
    const QImage mask = Pixels(3, 1, {qRgba(0, 0, 0, 99), qRgba(0, 0, 0, 100), qRgba(0, 0, 255, 255)});
    SetImageMask(img, mask);
    ASSERT_EQ(img.size(), QSize(3, 1));
    EXPECT_EQ(Straight(img, 0, 0), qRgba(0, 0, 0, 99));    // alpha below 100: black
    EXPECT_EQ(Straight(img, 1, 0), qRgba(255, 0, 0, 100)); // OR rule: own colour, mask alpha
    EXPECT_EQ(Straight(img, 2, 0), qRgba(0, 0, 255, 255)); // new column: mask colour OR'd in
}

TEST(Raster, DownsizeBitmap32Sizes)
{
    struct Case {
        int w, h, ew, eh;
    };
    // One side above a limit is enough to shrink both, as 12000 x 300 shows. The division is an
    // integer one, so 9001 / 2 becomes 4500.
    const Case cases[] = {
        {20000, 10000, 5000, 2500}, // above 18000: quartered
        {12000, 300, 6000, 150},    // above 9000: halved
        {9001, 10, 4500, 5},
        {9000, 9000, 9000, 9000},   // at the limit: kept
        {640, 480, 640, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        QImage img(10, 10, qvRasterFormat);
        ASSERT_TRUE(DownsizeBitmap32(img, c.w, c.h));
        EXPECT_EQ(img.size(), QSize(c.ew, c.eh));
        EXPECT_EQ(img.format(), qvRasterFormat);
        EXPECT_EQ(img.pixel(c.ew - 1, c.eh - 1), 0u); // cleared
    }
}

// A 32-bit image needs width * height * 4 bytes. For 1000 x 1000 that is 4,000,000 against a first
// bound of 3,400,000, while 900 x 900 needs 3,240,000 and fits. The later bounds are 360,000
// bytes, exactly 300 x 300, and 357,604, just below it.
TEST(Raster, DownsizeBitmap32RetriesSmallerAndGivesUp)
{
    AllocationLimitGuard guard;
    QImage img;
    // The full size is refused; 90 % fits.
    SetRasterAllocationLimit(int64_t(1000) * 1000 * 4 * 85 / 100);
    ASSERT_TRUE(DownsizeBitmap32(img, 1000, 1000));
    EXPECT_EQ(img.size(), QSize(900, 900));
    // Only 30 % would fit: the last attempt succeeds.
    SetRasterAllocationLimit(int64_t(300) * 300 * 4);
    ASSERT_TRUE(DownsizeBitmap32(img, 1000, 1000));
    EXPECT_EQ(img.size(), QSize(300, 300));
    // Even 30 % is too large: failure, and no buffer.
    SetRasterAllocationLimit(int64_t(299) * 299 * 4);
    EXPECT_FALSE(DownsizeBitmap32(img, 1000, 1000));
    EXPECT_TRUE(img.isNull());
    // With no bound of our own, a size no machine can hold fails cleanly.
    SetRasterAllocationLimit(0);
    EXPECT_FALSE(DownsizeBitmap32(img, INT_MAX, INT_MAX));
    EXPECT_TRUE(img.isNull());
    // An empty size is not a failure.
    EXPECT_TRUE(DownsizeBitmap32(img, 0, 100));
    // Success can thus come with a null image, so the return value alone does not promise a buffer
    // to draw on.
    EXPECT_TRUE(img.isNull());
}

TEST(Raster, RotateBitmap32)
{
    // 3 x 2, every pixel distinct: row 0 = A B C, row 1 = D E F.
    const QRgb A = 0xFF000001, B = 0xFF000002, C = 0xFF000003, D = 0xFF000004, E = 0xFF000005, F = 0xFF000006;
    const QImage src = Pixels(3, 2, {A, B, C, D, E, F});
    QImage dst;
    RotateBitmap32(src, dst, 90);
    ASSERT_EQ(dst.size(), QSize(2, 3));
    EXPECT_EQ(dst.format(), qvRasterFormat);
    // The whole result reads D A / E B / F C from top to bottom; a counter-clockwise turn would
    // put C in this corner.
    EXPECT_EQ(dst.pixel(0, 0), D); // a quarter turn clockwise: bottom-left comes to the top-left
    EXPECT_EQ(dst.pixel(0, 2), F);

    // Odd square by 180: exact point reflection.
    const QImage sq = Pixels(3, 3, {A, B, C, D, E, F, A, B, C});
    RotateBitmap32(sq, dst, 180);
    ASSERT_EQ(dst.size(), QSize(3, 3));
    EXPECT_EQ(dst.pixel(0, 0), C);
    EXPECT_EQ(dst.pixel(1, 1), E);
    EXPECT_EQ(dst.pixel(2, 2), A);

    RotateBitmap32(src, dst, 0);
    EXPECT_EQ(dst, src.convertToFormat(qvRasterFormat));

    // 45 degrees grows the picture; corners without a source stay transparent.
    const QImage big = Pixels(4, 4, {A, A, A, A, A, A, A, A, A, A, A, A, A, A, A, A});
    RotateBitmap32(big, dst, 45);
    // The turned 4 x 4 square spans about 4 * 1.41 = 5.7 pixels. All source pixels share one
    // colour, so the centre check does not depend on which of them is sampled.
    EXPECT_GT(dst.width(), 4);
    EXPECT_EQ(dst.pixel(0, 0), 0u);
    EXPECT_EQ(dst.pixel(dst.width() / 2, dst.height() / 2), A);
}

TEST(Raster, EnvDIBtoGR32MakesOpaqueCopy)
{
    // The pixels of a mono image are indexes into its colour table, so the copy has to look the
    // colours up instead of taking the bits 0 and 1.
    QImage mono(2, 1, QImage::Format_Mono);
    mono.setColor(0, qRgb(0, 0, 0));
    mono.setColor(1, qRgb(255, 255, 255));
    mono.setPixel(0, 0, 0);
    mono.setPixel(1, 0, 1);
    QImage dest;
    ASSERT_TRUE(EnvDIBtoGR32(mono, dest));
    EXPECT_EQ(dest.format(), qvRasterFormat);
    EXPECT_EQ(dest.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(dest.pixel(1, 0), 0xFFFFFFFFu);

    const QImage translucent = Pixels(1, 1, {qRgba(10, 20, 30, 40)});
    ASSERT_TRUE(EnvDIBtoGR32(translucent, dest));
    EXPECT_EQ(qAlpha(dest.pixel(0, 0)), 255);
}

TEST(Raster, IconToBitmap)
{
    // QPixmap needs a QGuiApplication, so one must exist before this test runs.
    QPixmap pm(32, 32);
    pm.fill(Qt::red);
    const QImage img = IconToBitmap(QIcon(pm), 16);
    ASSERT_EQ(img.size(), QSize(16, 16));
    EXPECT_EQ(Straight(img, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Straight(img, 15, 15), 0xFFFF0000u);

    // An icon without a picture still yields a transparent image of the requested size, while size
    // 0 yields a null image.
    const QImage empty = IconToBitmap(QIcon(), 16);
    ASSERT_EQ(empty.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(empty.pixel(8, 8)), 0);
    EXPECT_TRUE(IconToBitmap(QIcon(pm), 0).isNull());
}

TEST(Raster, TextOutAngleTurnsText)
{
    // Bounding box of the inked pixels.
    auto inked = [](const QImage& img) {
        // A default QRect is null and uniting it with a pixel gives that pixel, so the box stays
        // empty when nothing was drawn. The threshold of 128 leaves out faint antialiased edges.
        QRect r;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) < 128)
                    r |= QRect(x, y, 1, 1);
        return r;
    };
    auto draw = [](int angle, Qt::Alignment align) {
        QImage img(200, 200, qvRasterFormat);
        img.fill(Qt::white);
        QPainter p(&img);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(20);
        p.setFont(f);
        p.setPen(Qt::black);
        // The angle is in tenths of a degree, so the 900 used below is a quarter turn.
        TextOutAngle(p, 100, 100, QStringLiteral("MMMMM"), angle, align);
        // Painting has to end before the image is handed back, since the painter still refers to
        // it.
        p.end();
        return img;
    };
    const QRect flat = inked(draw(0, Qt::AlignLeft | Qt::AlignTop));
    ASSERT_FALSE(flat.isEmpty());
    EXPECT_GT(flat.width(), flat.height());
    EXPECT_GE(flat.left(), 100);
    EXPECT_GE(flat.top(), 100); // top-left reference: text below and right of the point

    // 90 degrees counter-clockwise: the text runs upwards from the point.
    const QRect up = inked(draw(900, Qt::AlignLeft | Qt::AlignTop));
    ASSERT_FALSE(up.isEmpty());
    EXPECT_GT(up.height(), up.width());
    EXPECT_LE(up.bottom(), 100);
    EXPECT_GE(up.left(), 100);

    // Centred on the point.
    const QRect centred = inked(draw(0, Qt::AlignHCenter | Qt::AlignBottom));
    EXPECT_LT(centred.left(), 100);
    EXPECT_GT(centred.right(), 100);
    EXPECT_LE(centred.bottom(), 100);
}

// The source is scaled to the largest size that fits the box with its proportions kept, then
// centred or moved to the left edge. 100 x 200 in a 100 x 100 box becomes 50 x 100, at x = 25 or x
// = 0. For 3 x 2 the exact edges 11.67 and 18.33 come out as 11 and 18. An empty source or box
// returns the box itself.
TEST(Raster, FittingRectangles)
{
    struct Case {
        TRect src, dst, centred, left;
    };
    const Case cases[] = {
        {Rect(0, 0, 200, 100), Rect(0, 0, 100, 100), Rect(0, 25, 100, 75), Rect(0, 25, 100, 75)},
        {Rect(0, 0, 100, 200), Rect(0, 0, 100, 100), Rect(25, 0, 75, 100), Rect(0, 0, 50, 100)},
        {Rect(0, 0, 3, 2), Rect(10, 10, 20, 20), Rect(10, 11, 20, 18), Rect(10, 11, 20, 18)},
        {Rect(0, 0, 0, 50), Rect(1, 2, 3, 4), Rect(1, 2, 3, 4), Rect(1, 2, 3, 4)},   // empty source
        {Rect(0, 0, 10, 10), Rect(5, 5, 5, 9), Rect(5, 5, 5, 9), Rect(5, 5, 5, 9)},  // empty box
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.src.Right << "x" << c.src.Bottom);
        EXPECT_EQ(GetCenteredRectToFit(c.src, c.dst), c.centred);
        EXPECT_EQ(GetLeftRectToFit(c.src, c.dst), c.left);
    }
    // GetCenteredRect does not scale: (100 - 10) / 2 = 45 and (50 - 10) / 2 = 20. A source larger
    // than the box sticks out evenly, giving (100 - 300) / 2 = -100.
    EXPECT_EQ(GetCenteredRect(Rect(0, 0, 10, 10), Rect(0, 0, 100, 50)), Rect(45, 20, 55, 30));
    EXPECT_EQ(GetCenteredRect(Rect(0, 0, 300, 300), Rect(0, 0, 100, 100)), Rect(-100, -100, 200, 200));

    const TFloatRect f = GetCenteredRectToFit(FloatRect(0, 0, 3, 2), FloatRect(0, 0, 10, 10));
    EXPECT_DOUBLE_EQ(f.Left, 0);
    EXPECT_DOUBLE_EQ(f.Top, 5.0 / 3); // halves not rounded
    EXPECT_DOUBLE_EQ(f.Right, 10);
    EXPECT_DOUBLE_EQ(f.Bottom, 25.0 / 3);
    EXPECT_EQ(GetCenteredRectToFit(FloatRect(0, 0, 1, 4), FloatRect(0, 0, 10, 10)), FloatRect(3.75, 0, 6.25, 10));
    EXPECT_EQ(GetCenteredRectToFit(FloatRect(0, 0, 0, 4), FloatRect(0, 0, 10, 10)), FloatRect(0, 0, 10, 10));
}

TEST(Raster, FullTreeNodeName)
{
    QStandardItemModel model;
    auto* job = new QStandardItem(QStringLiteral("Job"));
    auto* blank = new QStandardItem(QString());
    auto* area = new QStandardItem(QStringLiteral("Area 1"));
    // Items have a valid index only once they belong to a model, which then also owns and deletes
    // them.
    model.appendRow(job);
    job->appendRow(blank);
    blank->appendRow(area);
    // The blank level between the two is skipped together with its separator, so no doubled
    // backslash appears.
    EXPECT_EQ(GetFullTreeNodeName(area->index(), QStringLiteral("\\")), QStringLiteral("Job\\Area 1"));
    EXPECT_EQ(GetFullTreeNodeName(job->index(), QStringLiteral("\\")), QStringLiteral("Job"));
    EXPECT_EQ(GetFullTreeNodeName(QModelIndex(), QStringLiteral("\\")), QString());
}
