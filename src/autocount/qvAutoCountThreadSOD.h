// The sum-of-differences symbol search worker: every placement on an anchor
// is scored by the sum of its grey differences; of the placements within the
// tolerance the best-scoring share, tolerance x 10 + 1 placements, is
// delivered, best first.
//
// Within the tolerance: the sum, plus 255 for every wrong pixel, is at most
// tolerance % of 255 per compared pixel. A pixel is wrong when it stays wrong
// with the template moved by up to one pixel: template ink with no page pixel
// at least half as dark within one pixel, or template paper (inside the
// ink's bounds, no ink of the template within one pixel) on page ink more
// than half dark. A copy scanned at another phase (its thin strokes grey and
// shifted half a pixel) differs a little everywhere and has next to no
// wrong pixels; a wall or text under a symbol's heavy stroke matches that
// stroke and misses the rest outright.
#pragma once

#include "autocount/qvAutoCountThread.h"

// First and last non-white column of one template row (0 when none).
struct TSampleRowData
{
    uint16_t RowStart = 0;
    uint16_t RowEnd = 0;
    uint16_t Count = 0;
};

// One scored placement: top-left corner in search-image pixels.
struct TPointInfo
{
    int X = 0;
    int Y = 0;
    int SOD = 0;
    int Compared = 0;
    uint16_t Height = 0;
    uint16_t Width = 0;
};

// A template pixel looked at by the wrong-pixel count: its column, row and,
// for ink, its darkness (255 - grey).
struct TShapePixel
{
    uint16_t X = 0;
    uint16_t Y = 0;
    uint8_t Darkness = 0;
};

// The pixels of one template that the wrong-pixel count looks at, over the
// compared rows (all but the bottom one).
struct TTemplateShape
{
    std::vector<TShapePixel> Ink;
    std::vector<TShapePixel> Paper; // inside the ink's bounds, no ink within one pixel
    int Compared = 0;               // pixels the sum compares
};

class TAutoCountSOD : public TAutoCountThread
{
public:
    static std::shared_ptr<TAutoCountSOD> Create();

    void AddBitmapList(const QList<QImage>& AList) override;
    const std::vector<std::vector<TSampleRowData>>& SampleData() const { return FSampleData; }

    static uint8_t Grey(QRgb AColor) { return GreyAverage(AColor); }

protected:
    TAutoCountSOD() = default;
    uint8_t PageGrey(QRgb AColor) const override { return Grey(AColor); }
    void Execute(std::vector<TNewPoint>& AResults) override;

private:
    // Whether the placement of template ATemplate at (X, Y) with grey sum
    // ASum has its sum plus 255 per wrong pixel within AAllowed.
    bool WithinTolerance(size_t ATemplate, int X, int Y, int ASum, int AAllowed) const;

    std::vector<TByteMap> FFindThis;
    std::vector<std::vector<TSampleRowData>> FSampleData;
    std::vector<TTemplateShape> FShapes;
};
