/*
 * Pixel, text and layout helpers for 32-bit images. The tint and mask functions share one
 * per-pixel loop, which hands each pixel over as straight ARGB and stores the result
 * premultiplied. Rotation and page copies build their result in a local image and move it to the
 * output last. The integer fitting functions share one routine, and the floating-point one follows
 * the same rule without rounding.
 */
#include "pages/qvRaster.h"

#include "pages/qvBitmapHelpers.h"

#include <QFontMetricsF>
#include <QMimeDatabase>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// One page buffer above 1 GiB is refused by default: on a system that
// overcommits memory, an allocation that "succeeds" can still end the
// process when the pixels are first written.
std::atomic<int64_t> gAllocationLimit{int64_t(1) << 30};

// Calls F(x, y, straightPixel) for every pixel and stores its straight ARGB
// result premultiplied. The image ends in the premultiplied format.
template <class F>
void MapPixels(QImage& AImage, F f)
{
    if (AImage.isNull())
        return;
    // Any other format becomes straight ARGB32, so the loop below can treat each pixel as one
    // QRgb.
    if (AImage.format() != QImage::Format_ARGB32 && AImage.format() != qvRasterFormat)
        AImage.convertTo(QImage::Format_ARGB32);
    const bool straight = AImage.format() == QImage::Format_ARGB32;
    const int w = AImage.width(), h = AImage.height();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(AImage.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const QRgb s = straight ? line[x] : qUnpremultiply(line[x]);
            line[x] = qPremultiply(f(x, y, s));
        }
    }
    // The pixels are already premultiplied here, so only the label changes; a real conversion
    // would multiply by alpha a second time.
    if (straight)
        AImage.reinterpretAsFormat(qvRasterFormat);
}

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int RoundRasterPixel(double v) { return static_cast<int>(std::nearbyint(v)); }

} // namespace

void ColorizeBitmap(QImage& ABitmap, TColor AColor, bool IgnoreFullTransparent)
{
    // The alpha byte is cleared so that the computed alpha can be ORed in.
    const QRgb c = Color32(AColor) & 0x00FFFFFF;
    MapPixels(ABitmap, [c, IgnoreFullTransparent](int, int, QRgb s) -> QRgb {
        // Without the flag, a transparent pixel with dark colour bits would turn into nearly
        // opaque tint.
        const int alpha = (IgnoreFullTransparent && qAlpha(s) == 0) ? 0 : 255 - Luminance(s);
        return c | (QRgb(alpha) << 24);
    });
}

void ColorizeBitmapWTransparency(QImage& ABitmap, TColor AColor, int Transparency)
{
    const QRgb c = Color32(AColor) & 0x00FFFFFF;
    MapPixels(ABitmap, [c, Transparency](int, int, QRgb s) -> QRgb {
        // With Transparency 100, luminance 55 gives alpha 100, while luminance 200 gives -45 and
        // is held at 0.
        const int alpha = std::clamp(255 - Luminance(s) - Transparency, 0, 255);
        return c | (QRgb(alpha) << 24);
    });
}

void SetImageMask(QImage& ABitmap, const QImage& NewMaskBitmap)
{
    if (NewMaskBitmap.isNull()) {
        ABitmap = QImage();
        return;
    }
    const QImage mask = NewMaskBitmap.convertToFormat(QImage::Format_ARGB32);
    if (ABitmap.isNull()) {
        ABitmap = QImage(mask.size(), qvRasterFormat);
        ABitmap.fill(0);
    } else if (ABitmap.size() != mask.size())
        ABitmap = ABitmap.copy(0, 0, mask.width(), mask.height());
    MapPixels(ABitmap, [&mask](int x, int y, QRgb s) -> QRgb {
        const QRgb m = reinterpret_cast<const QRgb*>(mask.constScanLine(y))[x];
        // The two bounds select mask alpha 1 to 99 (0x63), whatever the mask's colour bits are.
        if (m > 0x00FFFFFFu && m < 0x64000000u)
            return m & 0xFF000000u;
        // Alpha comes from the mask alone. Pixel colour 0x102030 with mask 0xFF000001 gives
        // 0xFF102031, so a black opaque mask keeps the colour and a white one turns it white.
        return (s & 0x00FFFFFFu) | m;
    });
}

int64_t RasterAllocationLimit() { return gAllocationLimit.load(); }
void SetRasterAllocationLimit(int64_t ABytes) { gAllocationLimit.store(ABytes); }

bool DownsizeBitmap32(QImage& ABitmap, int AWidth, int AHeight)
{
    const int larger = std::max(AWidth, AHeight);
    // A 10000 x 4000 page gets a 5000 x 2000 buffer; a larger side of exactly 9000 is not reduced.
    const int divider = larger > 18000 ? 4 : (larger > 9000 ? 2 : 1);
    const int w = AWidth / divider, h = AHeight / divider;
    ABitmap = QImage(); // the old buffer goes first, so its memory can be reused
    // The integer division can bring a thin side to 0, as with 20000 x 3. That returns true with a
    // null image, so callers can't take true to mean there are pixels.
    if (w <= 0 || h <= 0)
        return true;
    return SetSizeSafe(ABitmap, w, h);
}

void RotateBitmap32(const QImage& Source, QImage& Dest, double Angle)
{
    if (Source.isNull()) {
        Dest = QImage();
        return;
    }
    const QImage src = Source.convertToFormat(qvRasterFormat);
    const int sw = src.width(), sh = src.height();
    const int scx = sw / 2, scy = sh / 2;
    const double a = Angle * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);

    // The turned corners give the size of the result. A 4 x 2 picture at 90 degrees spans x 2 to 3
    // and y -1 to 2, both ends included, hence 2 x 4.
    int minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    const int corners[4][2] = {{0, 0}, {0, sh - 1}, {sw - 1, sh - 1}, {sw - 1, 0}};
    for (const auto& p : corners) {
        const double dx = p[0] - scx, dy = p[1] - scy;
        const int x = RoundRasterPixel(dx * c - dy * s + scx);
        const int y = RoundRasterPixel(dx * s + dy * c + scy);
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    QImage dest(maxX - minX + 1, maxY - minY + 1, qvRasterFormat);
    if (dest.isNull()) {
        Dest = QImage();
        return;
    }
    dest.fill(0);
    const int dcx = dest.width() / 2, dcy = dest.height() / 2;
    // The loop turns backwards from each target pixel to its source pixel, so the result has no
    // holes, as it could when pushing source pixels forward.
    const double cb = std::cos(-a), sb = std::sin(-a);
    for (int y = 0; y < dest.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(dest.scanLine(y));
        const double dy = y - dcy;
        for (int x = 0; x < dest.width(); ++x) {
            const double dx = x - dcx;
            int sx = RoundRasterPixel(dx * cb - dy * sb + scx);
            int sy = RoundRasterPixel(dx * sb + dy * cb + scy);
            // Rounding can land one step past the last column or row; such hits take the edge
            // pixel instead of leaving a transparent seam.
            if (sx == sw)
                sx = sw - 1;
            if (sy == sh)
                sy = sh - 1;
            if (sx >= 0 && sx < sw && sy >= 0 && sy < sh)
                out[x] = reinterpret_cast<const QRgb*>(src.constScanLine(sy))[sx];
        }
    }
    // Dest is replaced only after the last read of src, which holds its own reference, so Source
    // and Dest may be the same image.
    Dest = std::move(dest);
}

bool EnvDIBtoGR32(const QImage& Source, QImage& Dest)
{
    // An empty source is a success with an empty result; false is kept for a conversion that
    // yields no image.
    if (Source.isNull()) {
        Dest = QImage();
        return true;
    }
    // Format_RGB32 pixels are 0xFFRRGGBB: already opaque premultiplied ARGB.
    QImage rgb = Source.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull()) {
        Dest = QImage();
        return false;
    }
    rgb.reinterpretAsFormat(qvRasterFormat);
    Dest = std::move(rgb);
    return true;
}

QImage IconToBitmap(const QIcon& AIcon, int Size)
{
    if (Size <= 0)
        return QImage();
    // Used when the icon lists no sizes of its own; it is then painted directly at the wanted
    // size.
    QSize own(Size, Size);
    const QList<QSize> sizes = AIcon.availableSizes();
    if (!sizes.isEmpty())
        own = *std::max_element(sizes.begin(), sizes.end(), [](const QSize& a, const QSize& b) {
            // Compared by area, in 64 bits so that the product can't overflow.
            return int64_t(a.width()) * a.height() < int64_t(b.width()) * b.height();
        });
    // Premultiplied pixels resample without dark fringes, which is what the
    // transparent white background used to guard against.
    QImage canvas(own, qvRasterFormat);
    canvas.fill(0);
    if (!AIcon.isNull()) {
        QPainter p(&canvas);
        AIcon.paint(&p, QRect(QPoint(0, 0), own));
    }
    if (own == QSize(Size, Size))
        return canvas;
    // A non-square icon is stretched to the square. The final conversion keeps the promised format
    // whatever scaling returns.
    return canvas.scaled(Size, Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(qvRasterFormat);
}

QIcon GetFileAssociatedIcon(const QString& AFileName)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(AFileName);
    if (!mime.isValid())
        return QIcon();
    // The icon named for the exact type comes first, then the one for its broader family; the
    // result may still be null.
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    return icon;
}

void TextOutAngle(QPainter& Canvas, int X, int Y, const QString& Text, int Angle, Qt::Alignment Align)
{
    if (Text.isEmpty())
        return;
    const QFontMetricsF fm(Canvas.font(), Canvas.device());
    // dx and dy lead from the reference point to the start of the baseline, where drawText begins.
    // With ascent 12 and descent 4, dy is 12 for top, 4 for centre and -4 for bottom.
    double dx = 0, dy = fm.ascent();
    if (Align & Qt::AlignHCenter)
        dx = -fm.horizontalAdvance(Text) / 2;
    else if (Align & Qt::AlignRight)
        dx = -fm.horizontalAdvance(Text);
    if (Align & Qt::AlignBottom)
        dy = -fm.descent();
    else if (Align & Qt::AlignBaseline)
        dy = 0;
    else if (Align & Qt::AlignVCenter)
        dy = (fm.ascent() - fm.descent()) / 2;
    Canvas.save();
    // Moving the origin before turning makes the text rotate about X, Y; the alignment offset then
    // turns with it.
    Canvas.translate(X, Y);
    // Qt turns clockwise on a Y-down device; the angle runs counter-clockwise.
    Canvas.rotate(-Angle / 10.0);
    Canvas.drawText(QPointF(dx, dy), Text);
    Canvas.restore();
}

TRect GetCenteredRect(const TRect& src, const TRect& dst)
{
    // The size of src is kept, so a src larger than dst sticks out on both sides.
    const int32_t left = (dst.Left + dst.Right) / 2 - (src.Left + src.Right) / 2;
    const int32_t top = (dst.Top + dst.Bottom) / 2 - (src.Top + src.Bottom) / 2;
    return {left, top, left + RectWidth(src), top + RectHeight(src)};
}

namespace {
TRect FitRect(const TRect& src, const TRect& dst, bool AlignLeft)
{
    const int32_t sw = RectWidth(src), sh = RectHeight(src);
    const int32_t dw = RectWidth(dst), dh = RectHeight(dst);
    // An empty side would divide by zero below, so dst is returned as it is.
    if (sw == 0 || sh == 0 || dw <= 0 || dh <= 0)
        return dst;
    // When dst is relatively wider, height decides: 100 x 100 into 300 x 100 stays 100 wide, with
    // left offset 100 or 0 by AlignLeft. Otherwise width decides: 200 x 100 into 100 x 100 becomes
    // 50 high with top offset 25, and AlignLeft has no effect.
    if (double(dw) / dh >= double(sw) / sh) {
        const int32_t w = RoundRasterPixel(double(sw) * dh / sh);
        const int32_t left = AlignLeft ? dst.Left : dst.Left + (dw - w) / 2;
        return {left, dst.Top, left + w, dst.Top + dh};
    }
    const int32_t h = RoundRasterPixel(double(sh) * dw / sw);
    const int32_t top = dst.Top + (dh - h) / 2;
    return {dst.Left, top, dst.Left + dw, top + h};
}
} // namespace

TRect GetCenteredRectToFit(const TRect& src, const TRect& dst) { return FitRect(src, dst, false); }
TRect GetLeftRectToFit(const TRect& src, const TRect& dst) { return FitRect(src, dst, true); }

TFloatRect GetCenteredRectToFit(const TFloatRect& src, const TFloatRect& dst)
{
    const double sw = RectWidth(src), sh = RectHeight(src);
    const double dw = RectWidth(dst), dh = RectHeight(dst);
    if (sw == 0 || sh == 0)
        return dst;
    if (dw / dh >= sw / sh) {
        const double w = sw * dh / sh;
        const double left = dst.Left + (dw - w) / 2;
        return {left, dst.Top, left + w, dst.Bottom};
    }
    const double h = sh * dw / sw;
    const double top = dst.Top + (dh - h) / 2;
    return {dst.Left, top, dst.Right, top + h};
}

QString GetFullTreeNodeName(const QModelIndex& TreeNode, const QString& DividedChar)
{
    QStringList parts;
    // The walk runs from the node up to the root, so prepending puts the topmost text first; an
    // invalid index gives an empty string.
    for (QModelIndex i = TreeNode; i.isValid(); i = i.parent())
        parts.prepend(i.data(Qt::DisplayRole).toString());
    QString result;
    for (const QString& part : parts) {
        // Empty texts add no divider of their own: "A", "" and "B" joined by "/" give "A/B".
        if (!result.isEmpty() && !part.isEmpty())
            result += DividedChar;
        result += part;
    }
    return result;
}
