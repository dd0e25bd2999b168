// The sum-of-differences symbol search worker: every placement on an anchor
// is scored by the sum of its grey differences; the best-scoring share,
// tolerance x 10 + 1 placements, is delivered, best first.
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
    std::vector<TByteMap> FFindThis;
    std::vector<std::vector<TSampleRowData>> FSampleData;
};
