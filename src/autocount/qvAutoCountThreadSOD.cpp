/*
 * Finds copies of the templates on the page by the sum of absolute grey differences, where a lower
 * sum is a better match. AddBitmapList prepares for each template its grey map, the ink extent of
 * its rows and its shape, in three lists sharing one index. Execute lays each template on the ink
 * pixels of the search image, drops a placement once its sum is too high, and passes the rest to
 * WithinTolerance for a pixel-by-pixel check. The survivors are kept in a bounded heap and
 * delivered best first, in page pixels.
 */
#include "autocount/qvAutoCountThreadSOD.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

std::shared_ptr<TAutoCountSOD> TAutoCountSOD::Create()
{
    // Resume calls shared_from_this, so the worker has to be owned by a shared_ptr from the start.
    return std::shared_ptr<TAutoCountSOD>(new TAutoCountSOD());
}

namespace
{
// The ink and lone paper of a grey template over its compared rows; AAll
// compares its paper too (transparency off).
TTemplateShape SODTemplateShape(const TByteMap& AMap, bool AAll)
{
    TTemplateShape shape;
    // The last template row is left out here just as in Execute's row loop; the two must agree, or
    // Compared would no longer match the pixels summed there.
    const int rows = AMap.Height - 1;
    const auto ink = [&AMap](int X, int Y) { return AMap.ValueOrWhite(X, Y) != 255; };
    // These starting values leave the ranges empty when there is no ink, so a blank template gets
    // no paper pixels either. Otherwise paper is taken only from the box around the ink.
    int left = AMap.Width, right = -1, top = rows, bottom = -1;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < AMap.Width; ++x)
            if (ink(x, y))
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                shape.Ink.push_back({uint16_t(x), uint16_t(y), uint8_t(255 - AMap.Value(x, y))});
            }
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            if (LoneWhite(AMap, x, y))
                shape.Paper.push_back({uint16_t(x), uint16_t(y), 0});
    shape.Compared = AAll ? AMap.Width * std::max(rows, 0) : int(shape.Ink.size());
    return shape;
}
} // namespace

void TAutoCountSOD::AddBitmapList(const QList<QImage>& AList)
{
    // The levels and the transparency flag are used up here, so SetSearchImage and transparency
    // must come first; changing them later does not reach the stored shapes.
    FFindThis.clear();
    FSampleData.clear();
    FShapes.clear();
    for (const QImage& source : AList)
    {
        TByteMap map = TemplateGreyMap(source, &Grey, FLevels);
        std::vector<TSampleRowData> rows(size_t(map.Height));
        for (int y = 0; y < map.Height; ++y)
        {
            const uint8_t* out = &map.Bits[size_t(y) * size_t(map.Width)];
            TSampleRowData& row = rows[size_t(y)];
            for (int x = 0; x < map.Width; ++x)
                if (out[x] != 255)
                {
                    row.RowStart = uint16_t(x);
                    break;
                }
            for (int x = map.Width - 1; x >= 0; --x)
                if (out[x] != 255)
                {
                    row.RowEnd = uint16_t(x);
                    break;
                }
            // The min keeps the difference from falling below zero, which would wrap in 16 bits.
            row.Count = uint16_t(row.RowEnd - std::min(row.RowStart, row.RowEnd));
        }
        FShapes.push_back(SODTemplateShape(map, !transparency));
        FFindThis.push_back(std::move(map));
        FSampleData.push_back(std::move(rows));
    }
}

// Execute calls this only with ASum no greater than AAllowed. With 12750 allowed and a sum of
// 12000, 750 / 255 leaves two wrong pixels; the third makes left negative and rejects the
// placement.
bool TAutoCountSOD::WithinTolerance(size_t ATemplate, int X, int Y, int ASum, int AAllowed) const
{
    // Each wrong pixel takes 255 of what the sum has left.
    int left = (AAllowed - ASum) / 255;
    const TTemplateShape& shape = FShapes[ATemplate];
    for (const TShapePixel& p : shape.Paper)
        if (FSearchImage.ValueOrWhite(X + p.X, Y + p.Y) < 128 && --left < 0)
            return false;
    // Ink wants a pixel at least half as dark as the template's, in place or
    // a pixel off.
    for (const TShapePixel& p : shape.Ink)
        if (!FNear.HalfAsDark(X + p.X, Y + p.Y, int(p.Darkness)) && --left < 0)
            return false;
    return true;
}

void TAutoCountSOD::Execute(std::vector<TNewPoint>& AResults)
{
    const int H = FSearchImage.Height;
    // The list grows with the tolerance: 45 keeps up to 451 placements, and a negative value still
    // keeps one.
    const size_t kept = size_t(std::max(RoundHalfEven(float(tolerance) * 10.0f), 0)) + 1;
    const float share = float(std::max(tolerance, 0)) / 100.0f;

    // The best placements so far, worst on top. A placement stops summing as
    // soon as its sum is beyond the tolerance or, once the list is full,
    // worse than the worst kept one: it could not be delivered.
    std::vector<TPointInfo> best;
    best.reserve(kept + 1);
    const auto worseFirst = [](const TPointInfo& A, const TPointInfo& B) { return A.SOD < B.SOD; };

    for (int r = 0; r < H; ++r)
    {
        for (const uint16_t anchor : FAnchors[size_t(r)])
        {
            for (size_t t = 0; t < FFindThis.size(); ++t)
            {
                const TByteMap& image = FFindThis[t];
                if (image.Height == 0 || r + image.Height >= H)
                    continue;
                // Puts the template's first ink pixel of its top row on the anchor: anchor 40 and
                // RowStart 3 give X = 37. X may be negative, as pixels off the map read as white.
                const int X = int(anchor) - int(FSampleData[t].front().RowStart);
                const int limit = best.size() >= kept ? best.front().SOD : std::numeric_limits<int>::max();
                // Worked out in double and capped before the cast, since a value beyond the int
                // range must not be converted. Half of 100 compared pixels, at tolerance 50,
                // allows 12750.
                const int allowed = int(std::min(std::floor(double(share) * 255.0 * double(FShapes[t].Compared)),
                                                 double(std::numeric_limits<int>::max())));
                const int bound = std::min(limit, allowed);
                int sum = 0;
                int compared = 0;
                for (int row = 0; row <= image.Height - 2; ++row)
                {
                    const uint8_t* templ = &image.Bits[size_t(row) * size_t(image.Width)];
                    const int y = r + row;
                    for (int c = 0; c < image.Width; ++c)
                    {
                        if (transparency && templ[c] == 255)
                            continue;
                        sum += std::abs(int(templ[c]) - int(FSearchImage.ValueOrWhite(X + c, y)));
                        ++compared;
                    }
                    // Leaving here delivers nothing, because the placements in best reach AResults
                    // only after the whole scan.
                    if (Terminated())
                        return;
                    // The sum can only grow, so further rows cannot save the placement. The
                    // partial sum is above limit or allowed, and the test below rejects it.
                    if (sum > bound)
                        break;
                }
                // Nothing compared says nothing; a sum no better than the
                // worst kept one is not needed (equal sums have no order); a
                // placement beyond the tolerance is no copy.
                if (compared == 0 || sum >= limit || sum > allowed || !WithinTolerance(t, X, r, sum, allowed))
                    continue;
                best.push_back({X, r, sum, compared, uint16_t(image.Height), uint16_t(image.Width)});
                std::push_heap(best.begin(), best.end(), worseFirst);
                // The new placement goes in first and the worst then comes out, so the list
                // briefly holds one more than kept, which the reserve allows for.
                if (best.size() > kept)
                {
                    std::pop_heap(best.begin(), best.end(), worseFirst);
                    best.pop_back();
                }
            }
            SetProgress(r, int(anchor));
        }
    }

    std::sort_heap(best.begin(), best.end(), worseFirst);
    for (const TPointInfo& info : best)
    {
        TNewPoint point;
        point.FoundAt.Left = Area.Left + info.X;
        point.FoundAt.Top = Area.Top + info.Y;
        point.FoundAt.Right = point.FoundAt.Left + info.Width;
        point.FoundAt.Bottom = point.FoundAt.Top + info.Height;
        // Compared is not zero here, as such placements were skipped. A sum of 2550 over 100
        // pixels scores 100 - 100 * 2550 / 25500 = 90.
        point.Sensitivity = 100.0 - 100.0 * double(info.SOD) / (255.0 * double(info.Compared));
        AResults.push_back(point);
    }
}
