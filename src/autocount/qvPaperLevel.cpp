#include "autocount/qvPaperLevel.h"

#include <algorithm>
#include <cmath>

namespace PaperLevelFile
{
// Where a grey scan's ink ends, from the ink's level towards the paper's.
// A black-and-white scanner cuts halfway; a little further keeps a thin
// stroke's blurred core, and lets a copy's edges match its sample's at any
// phase of the scan.
constexpr double cInkReach = 0.65;
} // namespace PaperLevelFile

TPaperLevels PaperLevels(const TGreyHistogram& AHistogram)
{
    TPaperLevels levels;
    // Counts over five levels, so that a noisy histogram's gaps do not end
    // the paper early.
    const auto around = [&AHistogram](int ALevel) {
        qint64 sum = 0;
        for (int g = std::max(ALevel - 2, 0); g <= std::min(ALevel + 2, 255); ++g)
            sum += AHistogram[size_t(g)];
        return sum;
    };
    int paper = 255;
    for (int g = 254; g >= 128; --g)
        if (AHistogram[size_t(g)] > AHistogram[size_t(paper)])
            paper = g;
    if (paper == 255 || AHistogram[size_t(paper)] == 0)
        return levels;
    // The paper's noise from the half width of its peak on the dark side
    // (ink and its blurred edges are far too few to move that); the paper
    // reaches four standard deviations below its level.
    const qint64 peak = around(paper);
    int half = paper;
    while (half > 0 && 2 * around(half - 1) >= peak)
        --half;
    const double sigma = (paper - half + 1) / 1.1774;
    // Ink is far darker than any paper.
    const int noise = std::max({int(std::floor(paper - 4 * sigma)), paper - 96, 96});
    int ink = 0;
    for (int g = 1; g < std::min(noise, 128); ++g)
        if (AHistogram[size_t(g)] > AHistogram[size_t(ink)])
            ink = g;
    levels.Paper = paper;
    levels.Ink = ink;
    levels.Threshold = std::min(noise, int(ink + PaperLevelFile::cInkReach * (paper - ink)));
    return levels;
}

TLevelMap TPaperLevels::Map() const
{
    TLevelMap map = IdentityLevels();
    if (Threshold >= 255)
        return map;
    for (int g = 0; g < 256; ++g)
        map[size_t(g)] = g >= Threshold ? uint8_t(255)
                                        : uint8_t(std::clamp((g - Ink) * 255 / std::max(Paper - Ink, 1), 0, 254));
    return map;
}

TLevelMap IdentityLevels()
{
    TLevelMap map{};
    for (int g = 0; g < 256; ++g)
        map[size_t(g)] = uint8_t(g);
    return map;
}

void WhitenPaper(QImage& AImage, int AThreshold, uint8_t (*AGrey)(QRgb))
{
    if (AThreshold >= 255 || AImage.isNull())
        return;
    if (AImage.format() != QImage::Format_ARGB32 && AImage.format() != QImage::Format_RGB32)
        AImage.convertTo(QImage::Format_ARGB32);
    for (int y = 0; y < AImage.height(); ++y)
    {
        auto* line = reinterpret_cast<QRgb*>(AImage.scanLine(y));
        for (int x = 0; x < AImage.width(); ++x)
            if (AGrey(line[x]) >= AThreshold)
                line[x] = 0xFFFFFFFFu;
    }
}
