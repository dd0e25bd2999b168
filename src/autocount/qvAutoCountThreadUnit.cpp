#include "autocount/qvAutoCountThreadUnit.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// The smallest rectangle holding every non-white pixel of the map (empty
// when there is none).
QRect IndexedInkBounds(const TByteMap& AMap)
{
    QRect bounds;
    for (int y = 0; y < AMap.Height; ++y)
        for (int x = 0; x < AMap.Width; ++x)
            if (AMap.Value(x, y) != 255)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}
} // namespace

std::shared_ptr<TAutoCountIndexSearch> TAutoCountIndexSearch::Create()
{
    return std::shared_ptr<TAutoCountIndexSearch>(new TAutoCountIndexSearch());
}

void TAutoCountIndexSearch::AddBitmapList(const QList<QImage>& AList)
{
    FFindThis.clear();
    FFindThis.reserve(size_t(AList.size()));
    for (const QImage& source : AList)
    {
        const TByteMap map = TemplateGreyMap(source, &Grey, FLevels);
        TImageData data;
        data.Width = map.Width;
        data.Height = map.Height;
        data.Rows.resize(size_t(data.Height));
        const QRect ink = IndexedInkBounds(map);
        for (int y = 0; y < data.Height; ++y)
        {
            const uint8_t* line = &map.Bits[size_t(y) * size_t(map.Width)];
            int first = data.Width;
            int last = 0;
            for (int x = 0; x < data.Width; ++x)
                if (line[x] == 0)
                {
                    first = x;
                    break;
                }
            for (int x = data.Width - 1; x >= 0; --x)
                if (line[x] == 0)
                {
                    last = x;
                    break;
                }
            TRow& row = data.Rows[size_t(y)];
            for (int x = 0; x < data.Width; ++x)
            {
                const uint8_t grey = line[x];
                const bool keep = transparency ? grey != 255 : (x >= first && x <= last);
                if (!keep)
                {
                    if (transparency && ink.contains(x, y) && LoneWhite(map, x, y))
                        row.Paper.push_back(uint16_t(x));
                    continue;
                }
                row.Data.push_back(grey);
                row.Offsets.push_back(uint16_t(x));
            }
            row.count = int(row.Data.size());
            // The bottom row is never compared.
            if (y < data.Height - 1)
                data.Stored += row.count;
        }
        FFindThis.push_back(std::move(data));
    }
}

bool TAutoCountIndexSearch::Match(const TImageData& ATemplate, int ARow, int AAnchor, float AT,
                                  TNewPoint& AResult) const
{
    const int allowedFailed = RoundHalfEven(float(ATemplate.Height) * AT);
    // The allowance over the whole template, in grey levels: 255 for each
    // pixel the rows may have wrong together. Rows that each pass within
    // their own allowance may still together miss most of a symbol's thin
    // strokes while a wall or text fills its paper.
    const int allowedCost = 255 * RoundHalfEven(float(ATemplate.Stored) * AT);
    const TRow& top = ATemplate.Rows.front();
    const int left = AAnchor - (top.count > 0 ? int(top.Offsets.front()) : 0);
    // The ink alone first, each row only until it fails: most placements
    // fail on that, before their paper is looked at. A failed row's count
    // and the cost so far are then lower bounds, enough to refuse on.
    {
        int inkFailed = 0;
        int cost = 0;
        for (int l = 0; l <= ATemplate.Height - 2; ++l)
        {
            const TRow& row = ATemplate.Rows[size_t(l)];
            const int allowed = RoundHalfEven(float(row.count) * AT);
            const int y = ARow + l;
            int wrong = 0;
            for (int i = 0; i < row.count && wrong <= allowed; ++i)
            {
                bool isWrong = false;
                if ((cost += InkCost(left + int(row.Offsets[size_t(i)]), y, int(row.Data[size_t(i)]), isWrong)) >
                    allowedCost)
                    return false;
                wrong += isWrong;
            }
            if (wrong > allowed && ++inkFailed > allowedFailed)
                return false;
        }
    }
    int failed = 0;
    int cost = 0;
    int compared = 0;
    for (int l = 0; l <= ATemplate.Height - 2; ++l)
    {
        const TRow& row = ATemplate.Rows[size_t(l)];
        const int y = ARow + l;
        int wrong = 0;
        for (int i = 0; i < row.count; ++i)
        {
            bool isWrong = false;
            if ((cost += InkCost(left + int(row.Offsets[size_t(i)]), y, int(row.Data[size_t(i)]), isWrong)) >
                allowedCost)
                return false;
            wrong += isWrong;
        }
        // The row's paper may lie on ink only within the same allowances.
        const int paperCount = int(row.Paper.size());
        int inked = 0;
        for (int j = 0; j < paperCount; ++j)
            if (255 - int(FSearchImage.ValueOrWhite(left + int(row.Paper[size_t(j)]), y)) > 50)
            {
                ++inked;
                if ((cost += 255) > allowedCost)
                    return false;
            }
        compared += row.count + paperCount;
        if (wrong > RoundHalfEven(float(row.count) * AT) || inked > RoundHalfEven(float(paperCount) * AT))
            if (++failed > allowedFailed)
                return false;
    }
    AResult.FoundAt.Left = Area.Left + left;
    AResult.FoundAt.Top = Area.Top + ARow;
    AResult.FoundAt.Right = AResult.FoundAt.Left + ATemplate.Width;
    AResult.FoundAt.Bottom = AResult.FoundAt.Top + ATemplate.Height;
    // A template with no stored pixels compared nothing and differs nowhere.
    AResult.Sensitivity = compared > 0 ? 100.0 - 100.0 * double(cost) / (255.0 * double(compared)) : 100.0;
    return true;
}

void TAutoCountIndexSearch::Execute(std::vector<TNewPoint>& AResults)
{
    const int H = FSearchImage.Height;
    const float t = float(tolerance) / 100.0f;
    for (int r = 0; r < H; ++r)
    {
        for (const uint16_t x : FAnchors[size_t(r)])
        {
            if (Terminated())
                return;
            // Every template is tried: a loose match of an earlier one must
            // not hide a copy of a later one on the same anchor. The best
            // score wins, the earlier template of equal ones.
            TNewPoint best;
            bool matched = false;
            for (const TImageData& image : FFindThis)
            {
                if (image.Height == 0 || r + image.Height >= H)
                    continue;
                TNewPoint found;
                if (Match(image, r, int(x), t, found) && (!matched || found.Sensitivity > best.Sensitivity))
                {
                    best = found;
                    matched = true;
                    if (best.Sensitivity >= 100.0)
                        break; // nothing scores better
                }
            }
            if (matched)
                AResults.push_back(best);
            SetProgress(r, int(x));
        }
    }
}
