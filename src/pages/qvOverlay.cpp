#include "pages/qvOverlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "pages/qvRaster.h"

void CompareOverlayPixels(QImage& ACache, const QImage& ABase, double ALeft, double ATop, TColor AColor)
{
    if (ACache.isNull())
        return;
    const QImage base = ABase.convertToFormat(QImage::Format_ARGB32);
    QImage cache = ACache.convertToFormat(QImage::Format_ARGB32);
    const QRgb tint = Color32(AColor) & 0x00FFFFFFu;
    const QRgb blue = qRgb(0, 0, 255) & 0x00FFFFFFu;
    const int bw = base.width(), bh = base.height();
    for (int y = 0; y < cache.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(cache.scanLine(y));
        const int by = int(std::nearbyint(y + ATop));
        const QRgb* baseLine =
            by >= 0 && by < bh ? reinterpret_cast<const QRgb*>(base.constScanLine(by)) : nullptr;
        for (int x = 0; x < cache.width(); ++x) {
            const int bx = int(std::nearbyint(x + ALeft));
            const QRgb b = baseLine && bx >= 0 && bx < bw ? baseLine[bx] : qvOverlayOutsideBase;
            const QRgb o = line[x];
            const int lo = Luminance(o);
            QRgb out = 0;
            if (b == qvOverlayOutsideBase) {
                out = tint | (QRgb(255 - lo) << 24);
            } else {
                const int d = Luminance(b) - lo;
                if (d > qvOverlayCompareTolerance)
                    out = tint | (QRgb(std::min(d, 255)) << 24);
                else if (d < -qvOverlayCompareTolerance)
                    out = blue | (QRgb(std::min(-d, 255)) << 24);
            }
            line[x] = qPremultiply(out);
        }
    }
    cache.reinterpretAsFormat(qvRasterFormat);
    ACache = std::move(cache);
}
