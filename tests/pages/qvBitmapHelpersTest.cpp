// The bitmap helpers and the plan view's headless mapping: memory-safe
// sizing, XOR cross-hairs, cropping, circles, zooming and saving all frames.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include "TempDataDir.h"
#include "app/qvStartup.h"
#include "pages/qvBitmapHelpers.h"
#include "pages/qvGraphic.h"
#include "pages/qvPageBuffer.h"
#include "pages/qvRaster.h"
#include "pages/qvRasterGraphic.h"
#include "pages/qvViewMapping.h"

namespace {

// Every pixel different, so that any change shows.
QImage Pattern(int W, int H)
{
    // The factors 7 and 11 are odd, so red does not repeat within 256 columns nor green within 256
    // rows. Each pixel is opaque.
    QImage image(W, H, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x + y) % 256));
    return image;
}

TEST(BitmapHelpers, SetSizeSafeShrinksUntilItFitsAndGivesUpAfterEightTries)
{
    // Each try takes a tenth of the wanted size less: 1000, 900 and so on down to 300, which is
    // the eighth. One byte below 4,000,000 leads to 900 x 900, or 3,240,000 bytes; one byte below
    // 360,000 fails the last try and leaves a null image. A limit of 0 means no limit.
    struct Case {
        int64_t limit;
        bool ok;
        QSize size;
    };
    // 1000 x 1000 at 4 bytes a pixel; 0.3 of it is 300 x 300 = 360,000 bytes.
    const Case cases[] = {{0, true, {1000, 1000}},
                          {4000000, true, {1000, 1000}},
                          {3999999, true, {900, 900}},
                          {360000, true, {300, 300}},
                          {359999, false, {0, 0}},
                          {16, false, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        SetRasterAllocationLimit(c.limit);
        QImage bitmap(5, 5, QImage::Format_RGB32);
        EXPECT_EQ(SetSizeSafe(bitmap, 1000, 1000), c.ok);
        EXPECT_EQ(bitmap.size(), c.size);
        EXPECT_EQ(bitmap.isNull(), !c.ok);
    }
    // The limit outlasts the loop, and the last case's 16 bytes would make later allocations fail,
    // so it is raised again.
    SetRasterAllocationLimit(int64_t(1) << 30);
}

TEST(BitmapHelpers, FullScreenCursorLeavesItsGapAndASecondCallRestores)
{
    const QImage original = Pattern(60, 40);
    const QPoint at(30, 20);
    for (int gap : {0, 9}) {
        SCOPED_TRACE(gap);
        QImage image = original;
        DrawFullScreenCursor(image, at, gap);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool onLine = x == at.x() || y == at.y();
                // A gap of 9 is the centre pixel and four on each side.
                const bool inGap = gap > 0 && std::abs(x - at.x()) <= 4 && std::abs(y - at.y()) <= 4;
                // With gap 0 the crossing pixel is inverted twice.
                const bool crossing = gap == 0 && x == at.x() && y == at.y();
                const bool changed = image.pixel(x, y) != original.pixel(x, y);
                ASSERT_EQ(changed, onLine && !inGap && !crossing) << x << "," << y;
            }
        // Five pixels from the centre is the first one past the gap, and there all bits are
        // inverted, alpha included.
        EXPECT_EQ(image.pixel(at.x() + 5, at.y()), ~original.pixel(at.x() + 5, at.y()));
        // Inverting the same pixels twice gives the old values, so the cross-hairs need no saved
        // background. The second call must use the same point and gap as the first.
        DrawFullScreenCursor(image, at, gap);
        EXPECT_EQ(image, original);
    }
    // Near an edge only the part inside is drawn, and removed again.
    QImage edge = original;
    // Around (1, 38) the gap itself reaches past the left side and the bottom of the 60 x 40
    // image, so its clipping is tested along with that of the lines.
    DrawFullScreenCursor(edge, QPoint(1, 38), 9);
    DrawFullScreenCursor(edge, QPoint(1, 38), 9);
    EXPECT_EQ(edge, original);
}

TEST(BitmapHelpers, XorLinesAreClippedToTheBitmap)
{
    const QImage original = Pattern(10, 10);
    QImage image = original;
    // The mask 0x00FFFFFF inverts the colour and leaves the alpha as it was.
    HorzLineXOR(image, 12, 3, 0x00FFFFFF, -5); // either order, clipped
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(image.pixel(x, 3), original.pixel(x, 3) ^ 0x00FFFFFFu);
    // Valid rows and columns are 0 to 9, so row 10 and column -1 lie just outside and these calls
    // have nothing to draw.
    HorzLineXOR(image, 0, 10, 0x00FFFFFF, 9); // below the bitmap
    VertLineXOR(image, -1, 0, 0x00FFFFFF, 9);
    // The line from 8 to 20 is cut to rows 8 and 9, so row 9 changes and row 7 does not.
    VertLineXOR(image, 2, 8, 0x00FFFFFF, 20);
    EXPECT_EQ(image.pixel(2, 9), original.pixel(2, 9) ^ 0x00FFFFFFu);
    EXPECT_EQ(image.pixel(2, 7), original.pixel(2, 7));
}

TEST(BitmapHelpers, OptimalCropFindsTheInk)
{
    struct Case {
        const char* name;
        QList<QPoint> ink;
        QSize size;
        QRgb topLeft;
    };
    // The crop includes both outermost ink pixels: from (2, 1) to (8, 6) makes 8 - 2 + 1 = 7 by 6
    // - 1 + 1 = 6. An image without ink still gives one white pixel instead of an empty image.
    const Case cases[] = {{"all white", {}, {1, 1}, 0xFFFFFFFFu},
                          {"one black pixel", {{7, 3}}, {1, 1}, 0xFF000000u},
                          {"two corners", {{2, 1}, {8, 6}}, {7, 6}, 0xFF000000u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(12, 9, QImage::Format_ARGB32);
        image.fill(0xFFFFFFFFu);
        for (const QPoint& p : c.ink)
            image.setPixel(p, 0x40000000u); // translucent black: made opaque
        const QImage before = image;
        QImage dest;
        OptimalCrop(image, &dest);
        EXPECT_EQ(image, before) << "a destination leaves the source alone";
        ASSERT_EQ(dest.size(), c.size);
        EXPECT_EQ(dest.pixel(0, 0), c.topLeft);
        // Without a destination the image itself is cropped, so this call has to follow the
        // comparison with before.
        OptimalCrop(image);
        EXPECT_EQ(image.size(), c.size);
    }
}

TEST(BitmapHelpers, TransparentColourAndCuteRect)
{
    QImage image(4, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(10, 20, 30));
    image.setPixel(1, 0, qRgb(10, 20, 31));
    image.setPixel(2, 0, qRgb(10, 20, 30));
    image.setPixel(3, 0, qRgb(0, 0, 0));
    // The alpha of 128 in the given colour plays no part in the match. Matching pixels keep their
    // colour and get alpha 0, which an RGB32 image cannot hold, so the image has to change its
    // format on the way.
    ApplyTransparentColor(image, qRgba(10, 20, 30, 128));
    EXPECT_EQ(image.pixel(0, 0), qRgba(10, 20, 30, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(10, 20, 31));
    EXPECT_EQ(image.pixel(2, 0), qRgba(10, 20, 30, 0));
    EXPECT_EQ(image.pixel(3, 0), qRgb(0, 0, 0));

    QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    DrawCuteRect(canvas, Rect(12, 14, 4, 5), qRgb(0, 0, 255)); // given right to left, bottom to top
    // (8, 9) is inside the rectangle once its sides are put in order as 4 to 12 and 5 to 14.
    EXPECT_EQ(canvas.pixel(8, 9), qRgb(0, 0, 255));
    EXPECT_EQ(qRed(canvas.pixel(4, 5)), 20) << "framed, corner included";
    EXPECT_EQ(qRed(canvas.pixel(12, 14)), 20) << "right and bottom edges included";
    EXPECT_EQ(canvas.pixel(13, 14), qRgb(255, 255, 255));
    DrawCuteRect(canvas, Rect(-5, -5, 40, 40), qRgba(255, 0, 0, 0)); // clipped, nothing outside
}

TEST(BitmapHelpers, StippleLineCyclesItsPattern)
{
    QImage image(10, 3, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // The colours change with each pixel along the line. The repeated point (4, 1) makes a segment
    // without length, which has no direction to step in and must not upset the drawing.
    StippleLine(image, TArrayOfFloatPoint{{0, 1}, {4, 1}, {4, 1}, {8, 1}}, {qRgb(255, 0, 0), qRgb(0, 0, 255)});
    const QRgb expected[] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 0, 0)};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(image.pixel(x, 1), expected[x]) << x;
    StippleLine(image, TArrayOfFloatPoint{{0, 0}}, {qRgb(0, 0, 0)}); // one point: nothing
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 255, 255));
}

TEST(BitmapHelpers, CirclesAndContours)
{
    TqvPolygon32 polygon;
    // The polygon starts with two lines so that the size check below shows that MakeCircle
    // replaces the old contents instead of adding to them.
    polygon.Points = {{{1, 1}}, {{2, 2}}};
    polygon.Normals = {{{1, 0}}};
    MakeCircle(polygon, {10, 20}, 4, 5);
    ASSERT_EQ(polygon.Points.size(), 1u);
    // Four points at radius 5 around (10, 20), starting on the right and going on to larger Y,
    // which is downwards in a bitmap. They are compared in fixed point, the form in which the
    // polygon stores them.
    const TFloatPoint expected[] = {{15, 20}, {10, 25}, {5, 20}, {10, 15}};
    ASSERT_EQ(polygon.Points[0].size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(polygon.Points[0][i], FixedPoint(expected[i])) << i;
    }
    // Growing keeps the first line, adds empty ones and leaves no normals, which would no longer
    // belong to the lines.
    SetLineCount(polygon, 3);
    EXPECT_EQ(polygon.Points.size(), 3u);
    EXPECT_EQ(polygon.Points[0].size(), 4u);
    EXPECT_TRUE(polygon.Points[2].empty());
    EXPECT_TRUE(polygon.Normals.empty());
    SetLineCount(polygon, 0);
    EXPECT_TRUE(polygon.Points.empty());
}

TEST(BitmapHelpers, LayerBitmapCoordinates)
{
    // A 100 x 50 bitmap shown at twice its size from (10, 20).
    const TFloatRect location{10, 20, 210, 120};
    // The location is 200 x 100 for a bitmap of 100 x 50, so (111 - 10) / 2 = 50.5 and (45 - 20) /
    // 2 = 12.5. The integer form below gives 50 and 12.
    const TFloatPoint p = ControlToLayerBitmapFloat(location, QSize(100, 50), {111, 45});
    EXPECT_DOUBLE_EQ(p.X, 50.5);
    EXPECT_DOUBLE_EQ(p.Y, 12.5);
    EXPECT_EQ(ControlToLayerBitmap(location, QSize(100, 50), {111, 45}), (TPoint{50, 12}));
}

TEST(BitmapHelpers, FreeingInAThreadEmptiesTheVariableAtOnce)
{
    QImage bitmap(500, 500, QImage::Format_RGB32);
    bitmap.fill(Qt::black);
    FreeBitmap32InThreadAndNil(bitmap);
    EXPECT_TRUE(bitmap.isNull());
    // The variable is null as soon as the call returns, while the pool may still be at work;
    // waiting keeps that work from outlasting the test.
    PageBufferPool()->waitForDone();
    // The backend reports a size without holding any pixels: 0 bytes, and yet it does not count as
    // empty.
    TEmptyBackend empty(300, 200);
    EXPECT_EQ(empty.Size(), QSize(300, 200));
    EXPECT_EQ(empty.SizeInBytes(), 0);
    EXPECT_FALSE(empty.Empty());
}

TEST(BitmapHelpers, SaveToFileAllFramesKeepsEveryFrame)
{
    InitializeProgramCore();
    TempDataDir dir;
    TqvRasterGraphic scan(TTiffGraphicClass());
    // Three different colours show a lost frame and also frames that come back in the wrong order.
    const QRgb colors[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (QRgb c : colors) {
        QImage frame(16, 8, QImage::Format_RGB32);
        frame.fill(c);
        scan.AddFrame(frame);
    }
    const QString file = dir.filePath(QStringLiteral("all.tif"));
    SaveToFileAllFrames(scan, file);
    std::unique_ptr<TqvGraphic> back = LoadQvGraphicFromFile(file);
    ASSERT_EQ(back->FrameCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // ToImage gives the active frame, so the frame has to be chosen before each reading.
        back->SetActiveFrame(i);
        EXPECT_EQ(back->ToImage().pixel(3, 3), colors[i]) << i;
    }
    // One frame: the graphic's own format.
    QImage one(4, 4, QImage::Format_RGB32);
    one.fill(Qt::red);
    TqvRasterGraphic png(TdxPNGImageClass(), one);
    const QString single = dir.filePath(QStringLiteral("one.png"));
    SaveToFileAllFrames(png, single);
    EXPECT_EQ(QImage(single).size(), QSize(4, 4));
    // A folder that does not exist is reported by an exception, so a failed save cannot pass
    // unnoticed.
    EXPECT_THROW(SaveToFileAllFrames(scan, dir.filePath(QStringLiteral("no/such/folder/x.tif"))), EqvException);
}

// ---- View mapping ------------------------------------------------------------------------------

TqvViewMapping View()
{
    // Taking 17 for the scroll bar from each side of the client area leaves a view of 1000 x 600,
    // the figures used in the tests below.
    TqvViewMapping v;
    v.ClientSize = QSize(1017, 617);
    v.ScrollBarSize = 17;
    v.BitmapSize = QSize(4000, 3000);
    return v;
}

TEST(ViewMapping, ZoomToNormalisesAndCentresOnTheTruncatedMiddle)
{
    TqvViewMapping normal = View(), reversed = View();
    // The rectangle is 201 x 51 and the border of 10 is taken off on both sides. 980 / 201 is
    // about 4.9 and 580 / 51 about 11.4, so the width decides the scale.
    normal.ZoomTo({100, 200, 301, 251}, 10);
    reversed.ZoomTo({301, 251, 100, 200}, 10);
    EXPECT_DOUBLE_EQ(reversed.Scale, normal.Scale);
    EXPECT_DOUBLE_EQ(reversed.OffsetX, normal.OffsetX);
    EXPECT_DOUBLE_EQ(reversed.OffsetY, normal.OffsetY);
    // min((1000 - 20) / 201, (600 - 20) / 51)
    EXPECT_DOUBLE_EQ(normal.Scale, 980.0 / 201);
    // The middle (200, 225) truncated from (200.5, 225.5) is at the view's centre.
    const TPoint centre = normal.BitmapToControlFloat({200, 225});
    EXPECT_EQ(centre, (TPoint{500, 300}));

    TqvViewMapping flat = View();
    // A width of 0 would mean a division by zero, so the call must leave the scale at its initial
    // 1. The view without a bitmap below is treated the same way.
    flat.ZoomTo({10, 10, 10, 90}, 0);
    EXPECT_EQ(flat.Scale, 1) << "a rectangle without width changes nothing";
    TqvViewMapping empty = View();
    empty.BitmapSize = QSize();
    empty.ZoomTo({0, 0, 10, 10}, 0);
    EXPECT_EQ(empty.Scale, 1);
    EXPECT_EQ(empty.ZoomToFitScale(5), 1);
}

TEST(ViewMapping, FitMappingAndLiningUp)
{
    TqvViewMapping v = View();
    EXPECT_DOUBLE_EQ(v.ZoomToFitScale(0), 0.2); // min(1000 / 4000, 600 / 3000)
    v.ZoomToFit();
    EXPECT_DOUBLE_EQ(v.Scale, 0.2);
    EXPECT_EQ(v.ViewWidth(), 1000);
    EXPECT_EQ(v.ViewRect(), Rect(0, 0, 1000, 600));
    const TFloatRect seen = v.BitmapViewingRect();
    // At 0.2 the view of 1000 pixels spans 5000 bitmap pixels, more than the 4000 there are, while
    // the height of 600 spans just the 3000 of the bitmap.
    EXPECT_DOUBLE_EQ(seen.Right - seen.Left, 5000);
    EXPECT_DOUBLE_EQ(seen.Bottom - seen.Top, 3000);

    // Mapping there and back.
    const TFloatPoint b = v.ControlToBitmapFloat({250, 120});
    EXPECT_EQ(v.BitmapToControlFloat(b), (TPoint{250, 120}));
    const TFloatRect r = v.ControlToBitmapFloatRect(Rect(0, 0, 100, 100));
    EXPECT_EQ(v.BitmapToControlFloatRect(r), Rect(0, 0, 100, 100));

    v.Scale = 2;
    // Only the offset moves, so that the given bitmap point falls on the given point of the
    // control. The scale has to be set first, because changing it afterwards would shift the two
    // apart again.
    v.LineUpPoints({300, 200}, {1000, 800});
    EXPECT_EQ(v.BitmapToControlFloat({1000, 800}), (TPoint{300, 200}));
}

} // namespace
