// The paper of a scanned page: a grey scan's paper is not white but a level
// of its own with noise about it, and its ink not black. The symbol search
// takes every pixel from the paper's threshold up as paper (white), on the
// page and in the sample alike, and reads the levels below it from the ink's
// level (black) to the paper's, as on a page of black ink on white paper; a
// page whose paper is white keeps its levels.
#pragma once

#include <QImage>

#include <array>
#include <cstdint>

using TGreyHistogram = std::array<qint64, 256>;
// Each grey level (0..255) as the search reads it.
using TLevelMap = std::array<uint8_t, 256>;

// The grey levels of AImage by AGrey (QRgb to 0..255); a large image is
// sampled at every second pixel of every second row.
template <class TGrey>
TGreyHistogram GreyHistogram(const QImage& AImage, TGrey AGrey)
{
    TGreyHistogram histogram{};
    const QImage image = AImage.format() == QImage::Format_ARGB32 || AImage.format() == QImage::Format_RGB32
                             ? AImage
                             : AImage.convertToFormat(QImage::Format_ARGB32);
    const int step = qint64(image.width()) * image.height() > 4'000'000 ? 2 : 1;
    for (int y = 0; y < image.height(); y += step)
    {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += step)
            ++histogram[AGrey(line[x])];
    }
    return histogram;
}

// A page's levels: its paper's, its ink's, and the lowest level that is
// paper (255 when the paper is white, or no light level stands out).
struct TPaperLevels
{
    int Paper = 255;
    int Ink = 0;
    int Threshold = 255;
    // Levels from Threshold up white; below it, Ink to Paper spread over
    // 0 to 255 (so that a grey scan's contrast is that of black on white).
    // Every level as it is when the paper is white.
    TLevelMap Map() const;
};

// The paper is the most frequent light level and the ink the most frequent
// dark one. The threshold lies where a scanner cutting black from white
// would cut, a little towards the paper (the blurred edges of the strokes
// a part of a pixel wide stay ink), but never within four standard
// deviations of the paper's noise.
TPaperLevels PaperLevels(const TGreyHistogram& AHistogram);
inline int PaperThreshold(const TGreyHistogram& AHistogram) { return PaperLevels(AHistogram).Threshold; }

// Every level as it is.
TLevelMap IdentityLevels();

// Makes every pixel of AImage whose grey level by AGrey is at least
// AThreshold white.
void WhitenPaper(QImage& AImage, int AThreshold, uint8_t (*AGrey)(QRgb));
