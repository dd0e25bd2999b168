#include "autocount/qvAutoCountThreadUnit.h"

#include <cstdlib>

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
        const QImage bitmap = source.convertToFormat(QImage::Format_ARGB32);
        TImageData data;
        // Columns are 16-bit: a wider template is cut at 65535 pixels.
        data.Width = std::min(bitmap.width(), 65535);
        data.Height = bitmap.height();
        data.Rows.resize(size_t(data.Height));
        for (int y = 0; y < data.Height; ++y)
        {
            const auto* line = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y));
            int first = data.Width;
            int last = 0;
            for (int x = 0; x < data.Width; ++x)
                if (Grey(line[x]) == 0)
                {
                    first = x;
                    break;
                }
            for (int x = data.Width - 1; x >= 0; --x)
                if (Grey(line[x]) == 0)
                {
                    last = x;
                    break;
                }
            TRow& row = data.Rows[size_t(y)];
            for (int x = 0; x < data.Width; ++x)
            {
                const uint8_t grey = Grey(line[x]);
                const bool keep = transparency ? grey != 255 : (x >= first && x <= last);
                if (!keep)
                    continue;
                row.Data.push_back(grey);
                row.Offsets.push_back(uint16_t(x));
            }
            row.count = int(row.Data.size());
        }
        FFindThis.push_back(std::move(data));
    }
}

bool TAutoCountIndexSearch::Match(const TImageData& ATemplate, int ARow, int AAnchor, float AT,
                                  TNewPoint& AResult) const
{
    const int allowedFailed = RoundHalfEven(float(ATemplate.Height) * AT);
    const TRow& top = ATemplate.Rows.front();
    const int left = AAnchor - (top.count > 0 ? int(top.Offsets.front()) : 0);
    int failed = 0;
    int differing = 0;
    int compared = 0;
    for (int l = 0; l <= ATemplate.Height - 2 && failed <= allowedFailed; ++l)
    {
        const TRow& row = ATemplate.Rows[size_t(l)];
        const int allowed = RoundHalfEven(float(row.count) * AT);
        const int y = ARow + l;
        int diffs = 0;
        int i = 0;
        while (i < row.count && diffs <= allowed)
        {
            const int page = FSearchImage.ValueOrWhite(left + int(row.Offsets[size_t(i)]), y);
            if (std::abs(page - int(row.Data[size_t(i)])) > 50)
                ++diffs;
            ++i;
        }
        compared += i;
        differing += diffs;
        if (diffs > allowed)
            ++failed;
    }
    if (failed > allowedFailed)
        return false;
    AResult.FoundAt.Left = Area.Left + left;
    AResult.FoundAt.Top = Area.Top + ARow;
    AResult.FoundAt.Right = AResult.FoundAt.Left + ATemplate.Width;
    AResult.FoundAt.Bottom = AResult.FoundAt.Top + ATemplate.Height;
    // A template with no stored pixels compared nothing and differs nowhere.
    AResult.Sensitivity = compared > 0 ? 100.0 - 100.0 * double(differing) / double(compared) : 100.0;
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
            TNewPoint found;
            for (const TImageData& image : FFindThis)
            {
                if (image.Height == 0 || r + image.Height >= H)
                    continue;
                if (Match(image, r, int(x), t, found))
                {
                    AResults.push_back(found);
                    break;
                }
            }
            SetProgress(r, int(x));
        }
    }
}
