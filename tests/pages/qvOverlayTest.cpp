// The overlay comparison, pixel by pixel.
#include <gtest/gtest.h>

#include <QPainter>

#include "pages/qvOverlay.h"
#include "pages/qvRaster.h"

namespace {

QImage White(int W, int H)
{
    QImage i(W, H, QImage::Format_ARGB32);
    i.fill(Qt::white);
    return i;
}

void VLine(QImage& AImage, int X, QRgb AColor)
{
    for (int y = 0; y < AImage.height(); ++y)
        AImage.setPixel(X, y, AColor);
}

TEST(OverlayCompare, OnlyDifferencesShowInTheirColours)
{
    const TColor red = 0x0000FF; // BGR: pure red
    QImage base = White(40, 20);
    QImage overlay = White(40, 20);
    VLine(base, 5, qRgb(0, 0, 0));    // on both
    VLine(overlay, 5, qRgb(0, 0, 0));
    VLine(overlay, 10, qRgb(0, 0, 0)); // only on the overlay page
    VLine(base, 15, qRgb(0, 0, 0));    // only on the base page
    // Grey luminances: 255 - 235 = 20 (the same), 255 - 234 = 21 (ink).
    VLine(overlay, 20, qRgb(235, 235, 235));
    VLine(overlay, 25, qRgb(234, 234, 234));
    VLine(base, 30, qRgb(234, 234, 234)); // base darker by 21 against white
    VLine(base, 35, qRgb(235, 235, 235));

    QImage cache = overlay;
    CompareOverlayPixels(cache, base, 0, 0, red);
    const auto at = [&cache](int x) { return qUnpremultiply(cache.pixel(x, 7)); };
    EXPECT_EQ(qAlpha(at(5)), 0);
    EXPECT_EQ(at(10), qRgba(255, 0, 0, 255));
    EXPECT_EQ(at(15), qRgba(0, 0, 255, 255));
    EXPECT_EQ(qAlpha(at(20)), 0);
    EXPECT_EQ(qAlpha(at(25)), 21);
    EXPECT_EQ(qRed(at(25)), 255);
    EXPECT_EQ(qAlpha(at(30)), 21);
    EXPECT_EQ(qBlue(at(30)), 255);
    EXPECT_EQ(qAlpha(at(35)), 0);
    EXPECT_EQ(qAlpha(at(0)), 0);
}

TEST(OverlayCompare, TheBoxBeyondTheBasePageShowsTheTintedOverlay)
{
    const TColor green = 0x00FF00;
    QImage base = White(10, 10);
    QImage cache = White(10, 10);
    VLine(cache, 8, qRgb(0, 0, 0));
    // The box starts 5 pixels right of the base page's left: columns 5 to 9
    // of the cache lie beyond it.
    CompareOverlayPixels(cache, base, 5, 0, green);
    const auto at = [&cache](int x) { return qUnpremultiply(cache.pixel(x, 3)); };
    EXPECT_EQ(qAlpha(at(2)), 0);            // white on white inside
    EXPECT_EQ(qAlpha(at(6)), 0);            // white beyond: 255 - 255
    EXPECT_EQ(at(8), qRgba(0, 255, 0, 255)); // ink beyond: tinted, opaque
}

} // namespace
