// The paper of a scanned page: a grey scan's paper is not white but a level
// of its own with noise about it. The symbol search takes every pixel from
// the paper's threshold up as paper (white), on the page and in the sample
// alike; a page whose paper is white keeps its levels.
#pragma once

#include <QImage>

#include <array>
#include <cstdint>

using TGreyHistogram = std::array<qint64, 256>;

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

// The lowest grey level that is paper: 255 when the paper is white (or no
// light level stands out); else four standard deviations of the paper's
// noise below its level, so that hardly a paper pixel lies below it and
// light ink stays ink.
int PaperThreshold(const TGreyHistogram& AHistogram);

// Makes every pixel of AImage whose grey level by AGrey is at least
// AThreshold white.
void WhitenPaper(QImage& AImage, int AThreshold, uint8_t (*AGrey)(QRgb));
