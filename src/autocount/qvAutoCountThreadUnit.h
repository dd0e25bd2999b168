// The indexed symbol search worker: each template row keeps only its relevant
// pixels; a row fails when too many of them differ clearly from the page, a
// template when too many rows fail or too many of all its pixels differ.
// With transparency a row also keeps the columns of its white pixels inside
// the template's ink bounds: too many of them on ink fail the row and the
// template too, so that solid ink (a wall) is no symbol. Each anchor gives
// its best-scoring template. Used for scans above 100 dpi.
#pragma once

#include "autocount/qvAutoCountThread.h"

// One template row: the grey value and column of each stored pixel, and with
// transparency the columns of the white pixels inside the ink bounds.
struct TRow
{
    std::vector<uint8_t> Data;
    std::vector<uint16_t> Offsets;
    int count = 0;
    std::vector<uint16_t> Paper;
};

// One indexed template, with the number of its stored pixels in the rows
// that are compared (all but the bottom one).
struct TImageData
{
    std::vector<TRow> Rows;
    int Height = 0;
    int Width = 0;
    int Stored = 0;
};

class TAutoCountIndexSearch : public TAutoCountThread
{
public:
    static std::shared_ptr<TAutoCountIndexSearch> Create();

    // Templates in list order. Transparency on keeps every non-white pixel
    // of a row (and its white ones inside the template's ink bounds as
    // paper), off every pixel from the row's first to its last black one.
    void AddBitmapList(const QList<QImage>& AList) override;
    const std::vector<TImageData>& Templates() const { return FFindThis; }

    // Greyed like the templates, so that a coloured symbol meets its own sample.
    static uint8_t Grey(QRgb AColor) { return GreyWeighted(AColor); }

protected:
    TAutoCountIndexSearch() = default;
    uint8_t PageGrey(QRgb AColor) const override { return Grey(AColor); }
    void Execute(std::vector<TNewPoint>& AResults) override;

private:
    // Tries one template with its top row's first stored pixel on the anchor.
    bool Match(const TImageData& ATemplate, int ARow, int AAnchor, float AT, TNewPoint& AResult) const;

    std::vector<TImageData> FFindThis;
};
