// The indexed symbol search worker: each template row keeps only its relevant
// pixels; a row fails when too many of them differ clearly from the page, a
// template when too many rows fail or its pixels together differ too much.
// A pixel that differs clearly costs its difference, and 255 more when no
// page pixel a pixel off agrees with it either: a copy scanned at another
// phase than its sample has its edges a part of a pixel off, a missing
// stroke is missing everywhere. With transparency a row also keeps the
// columns of its lone white pixels (no ink around them) inside the
// template's ink bounds: each of them on ink costs 255 and counts against
// its row, so that solid ink (a wall) is no symbol. Each anchor gives its
// best-scoring template. Used for scans above 100 dpi.
#pragma once

#include "autocount/qvAutoCountThread.h"

#include <cstdlib>

// One template row: the grey value and column of each stored pixel, and with
// transparency the columns of the lone white pixels inside the ink bounds.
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
    // of a row (and its lone white ones inside the template's ink bounds as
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
    // What a stored pixel of grey AValue at (X, Y) costs; AWrong is set when
    // it differs a pixel off too.
    int InkCost(int X, int Y, int AValue, bool& AWrong) const
    {
        const int difference = std::abs(int(FSearchImage.ValueOrWhite(X, Y)) - AValue);
        if (difference <= 50)
            return 0;
        if (FNear.Spans(X, Y, AValue))
            return difference;
        AWrong = true;
        return difference + 255;
    }

    std::vector<TImageData> FFindThis;
};
