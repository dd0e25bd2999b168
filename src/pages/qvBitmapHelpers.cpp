/*
 * Implements the bitmap helpers as free functions over QImage, most of them reading or writing
 * scan lines as 32-bit pixels. Those functions first bring the image to a suitable 32-bit format,
 * and take line pointers only after that conversion, since it may replace the pixel memory. The
 * cross-hair is built from the two XOR span functions, and both StippleLine overloads end in one
 * template. Sizing goes through a single allocation attempt that is repeated at smaller scales.
 * Releasing a bitmap and saving frames hand the work to the page buffer pool and to the graphic
 * itself.
 */
#include "pages/qvBitmapHelpers.h"

#include <QPainter>
#include <QSaveFile>
#include <QThreadPool>
#include <algorithm>
#include <cmath>

#include "pages/qvPageBuffer.h"
#include "pages/qvRaster.h"
#include "pages/qvRasterGraphic.h"

namespace {
// Ties go to the even neighbour under the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundPixel(double v) { return static_cast<int>(std::nearbyint(v)); }

// One allocation at this size within the raster allocation limit.
bool TryAllocate(QImage& ABitmap, int AWidth, int AHeight)
{
    // Widened before multiplying: 40000 x 40000 x 4 is 6.4 billion bytes, which would overflow an
    // int.
    const int64_t bytes = int64_t(AWidth) * AHeight * 4;
    const int64_t limit = RasterAllocationLimit();
    // A limit of zero or less means that no limit applies.
    if (limit > 0 && bytes > limit)
        return false;
    QImage img(AWidth, AHeight, qvRasterFormat);
    if (img.isNull())
        return false;
    // A new QImage holds uninitialised pixels.
    img.fill(0);
    // Replaced only on success, so the previous pixels stay allocated while the new ones are being
    // requested.
    ABitmap = std::move(img);
    return true;
}

// The bitmap in a 32-bit format whose pixels can be XORed and compared as
// they are.
void Ensure32(QImage& ABitmap)
{
    // RGB32 is 32 bits deep too, but its alpha byte carries no meaning, so XORing or comparing
    // whole pixels would not be reliable. It is converted like the formats of other depths.
    if (ABitmap.depth() != 32 || ABitmap.format() == QImage::Format_RGB32)
        ABitmap.convertTo(ABitmap.hasAlphaChannel() ? qvRasterFormat : QImage::Format_ARGB32_Premultiplied);
}

QRgb* Line(QImage& ABitmap, int y) { return reinterpret_cast<QRgb*>(ABitmap.scanLine(y)); }

// Source-over of a straight colour onto a premultiplied pixel.
void BlendPixel(QRgb& ADest, QRgb AColor)
{
    const int a = qAlpha(AColor);
    if (a == 0)
        return;
    const QRgb src = qPremultiply(AColor);
    if (a == 255) {
        ADest = src;
        return;
    }
    const int inv = 255 - a;
    // Both sides are premultiplied, so only the destination is scaled, rounded to nearest. Alpha
    // 128 over an opaque pixel gives 128 + (255 * 127 + 127) / 255 = 255, so opaque stays opaque.
    auto mix = [inv](int s, int d) { return s + (d * inv + 127) / 255; };
    ADest = qRgba(mix(qRed(src), qRed(ADest)), mix(qGreen(src), qGreen(ADest)), mix(qBlue(src), qBlue(ADest)),
                  mix(qAlpha(src), qAlpha(ADest)));
}

template <class Points>
void StippleAlong(QImage& ABitmap, const Points& APoints, const QList<QRgb>& APattern)
{
    if (APoints.size() < 2 || APattern.isEmpty() || ABitmap.isNull())
        return;
    if (ABitmap.format() != qvRasterFormat)
        ABitmap.convertTo(qvRasterFormat);
    // Declared outside the segment loop so that the pattern continues across corners instead of
    // restarting.
    qsizetype counter = 0;
    for (size_t i = 0; i + 1 < APoints.size(); ++i) {
        const TFloatPoint a = APoints[i], b = APoints[i + 1];
        const double dx = b.X - a.X, dy = b.Y - a.Y;
        // The end point is the next segment's first: each segment draws its
        // start and stops short of its end.
        const int steps = int(std::ceil(std::max(std::abs(dx), std::abs(dy))));
        // One step per pixel of the longer axis: (0,0) to (4,2) takes 4 steps and draws (0,0),
        // (1,0), (2,1), (3,1). The very last point of the line is therefore not drawn. Coinciding
        // points give no steps, which also avoids dividing by zero.
        for (int s = 0; s < steps; ++s) {
            // Floor, not truncation: -0.5 must become -1 and be clipped, not land on column 0.
            const int x = int(std::floor(a.X + dx * s / steps));
            const int y = int(std::floor(a.Y + dy * s / steps));
            // The counter advances for clipped pixels as well, so the pattern does not shift when
            // part of the line lies outside the bitmap.
            const QRgb c = APattern[counter++ % APattern.size()];
            if (x >= 0 && y >= 0 && x < ABitmap.width() && y < ABitmap.height())
                BlendPixel(Line(ABitmap, y)[x], c);
        }
    }
}

TArrayOfFloatPoint ToFloatPoints(const TArrayOfFixedPoint& APoints)
{
    TArrayOfFloatPoint r;
    r.reserve(APoints.size());
    for (const TFixedPoint& p : APoints)
        r.push_back(FloatPoint(p));
    return r;
}
} // namespace

bool SetSizeSafe(QImage& ABitmap, int AWidth, int AHeight)
{
    // 1.0, 0.9 ... 0.3: eight tries, then the bitmap stays empty.
    for (int tenths = 10; tenths > 2; --tenths) {
        const double f = tenths / 10.0;
        // Both sides shrink by the same factor, so 1000 x 501 becomes 900 x 451 on the second try.
        // Callers must read the size obtained from the bitmap. A zero width or height yields a
        // null image each time and ends in false.
        if (TryAllocate(ABitmap, RoundPixel(f * AWidth), RoundPixel(f * AHeight)))
            return true;
    }
    ABitmap = QImage();
    return false;
}

void ApplyTransparentColor(QImage& ABitmap, QRgb AColor)
{
    if (ABitmap.isNull())
        return;
    // Must not be premultiplied: there a pixel with alpha 0 would lose its RGB.
    ABitmap.convertTo(QImage::Format_ARGB32);
    // The alpha of AColor plays no part in the match.
    const QRgb key = AColor & 0x00FFFFFF;
    for (int y = 0; y < ABitmap.height(); ++y) {
        QRgb* line = Line(ABitmap, y);
        for (int x = 0; x < ABitmap.width(); ++x) {
            const QRgb rgb = line[x] & 0x00FFFFFF;
            line[x] = rgb == key ? rgb : (rgb | 0xFF000000u);
        }
    }
}

void DrawCuteRect(QImage& ABitmap, const TRect& ARect, QRgb AColor)
{
    if (ABitmap.isNull())
        return;
    const int l = std::min(ARect.Left, ARect.Right), r = std::max(ARect.Left, ARect.Right);
    const int t = std::min(ARect.Top, ARect.Bottom), b = std::max(ARect.Top, ARect.Bottom);
    const QRect box(QPoint(l, t), QPoint(r, b)); // inclusive of right and bottom
    QPainter painter(&ABitmap);
    painter.setClipRect(ABitmap.rect());
    painter.fillRect(box, QColor::fromRgba(AColor));
    // Without antialiasing, drawRect covers one pixel more than the rectangle's size. A box over
    // columns 10 to 14 is 5 wide and is passed as 4, which puts the outline on columns 10 and 14.
    painter.setPen(QPen(QColor(20, 20, 20, 250), 0));
    painter.setBrush(Qt::NoBrush);
    // A cosmetic pen on whole pixels: the outline covers the box's edge pixels.
    painter.drawRect(QRect(box.topLeft(), QSize(box.width() - 1, box.height() - 1)));
}

void HorzLineXOR(QImage& ABitmap, int X1, int Y, uint32_t AValue, int X2)
{
    if (X1 > X2)
        std::swap(X1, X2);
    // Spans wholly outside return before the conversion, leaving the bitmap's format as it was.
    if (ABitmap.isNull() || Y < 0 || Y >= ABitmap.height() || X2 < 0 || X1 >= ABitmap.width())
        return;
    Ensure32(ABitmap);
    // The test above guarantees that X1 is still no greater than X2 after clamping.
    X1 = std::max(X1, 0);
    X2 = std::min(X2, ABitmap.width() - 1);
    QRgb* line = Line(ABitmap, Y);
    for (int x = X1; x <= X2; ++x)
        line[x] ^= AValue;
}

void VertLineXOR(QImage& ABitmap, int X, int Y1, uint32_t AValue, int Y2)
{
    if (Y1 > Y2)
        std::swap(Y1, Y2);
    if (ABitmap.isNull() || X < 0 || X >= ABitmap.width() || Y2 < 0 || Y1 >= ABitmap.height())
        return;
    Ensure32(ABitmap);
    Y1 = std::max(Y1, 0);
    Y2 = std::min(Y2, ABitmap.height() - 1);
    for (int y = Y1; y <= Y2; ++y)
        Line(ABitmap, y)[X] ^= AValue;
}

void DrawFullScreenCursor(QImage& ABitmap, const QPoint& APoint, int AGap)
{
    // Alpha is inverted too: opaque white becomes 0 until the second call.
    const uint32_t value = 0xFFFFFFFFu;
    const int x = APoint.x(), y = APoint.y();
    const int right = ABitmap.width() - 1, bottom = ABitmap.height() - 1;
    // Both lines cross the point, so its pixel is XORed twice and keeps its value.
    if (AGap == 0) {
        HorzLineXOR(ABitmap, 0, y, value, right);
        VertLineXOR(ABitmap, x, 0, value, bottom);
        return;
    }
    // The spans stop short of the gap: g pixels each side stay untouched,
    // a square of 2g + 1 around the point.
    const int g = AGap / 2;
    // The span functions swap reversed ends, so a start beyond the edge must be skipped here. With
    // right = 99, x = 98 and g = 3 the start is 102; swapped and clipped, it would invert column
    // 99 inside the gap.
    if (x + g + 1 <= right)
        HorzLineXOR(ABitmap, x + g + 1, y, value, right);
    if (x - g - 1 >= 0)
        HorzLineXOR(ABitmap, 0, y, value, x - g - 1);
    if (y + g + 1 <= bottom)
        VertLineXOR(ABitmap, x, y + g + 1, value, bottom);
    if (y - g - 1 >= 0)
        VertLineXOR(ABitmap, x, 0, value, y - g - 1);
}

void StippleLine(QImage& ABitmap, const TArrayOfFloatPoint& APoints, const QList<QRgb>& APattern)
{
    StippleAlong(ABitmap, APoints, APattern);
}

void StippleLine(QImage& ABitmap, const TArrayOfFixedPoint& APoints, const QList<QRgb>& APattern)
{
    StippleAlong(ABitmap, ToFloatPoints(APoints), APattern);
}

void OptimalCrop(QImage& ABitmap, QImage* ADestination)
{
    // A shallow copy: converting it detaches, so ABitmap keeps its format and pixels when the crop
    // goes to ADestination.
    QImage source = ABitmap;
    if (source.format() != QImage::Format_ARGB32 && source.format() != qvRasterFormat)
        source.convertTo(QImage::Format_ARGB32);
    const int w = source.width(), h = source.height();
    const auto rowHasInk = [&source, w](int y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        return std::any_of(line, line + w, [](QRgb p) { return p != 0xFFFFFFFFu; });
    };
    // Ends at -1 when no row differs from opaque white. A transparent pixel counts as content.
    int bottom = h - 1;
    while (bottom >= 0 && !rowHasInk(bottom))
        --bottom;
    QImage crop;
    if (bottom < 0) {
        crop = QImage(1, 1, QImage::Format_ARGB32);
        crop.fill(0xFFFFFFFFu);
    } else {
        // Needs no bound, because the row at bottom is known to have content.
        int top = 0;
        while (!rowHasInk(top))
            ++top;
        // Starts inverted so that the first content pixel sets both sides.
        int left = w - 1, right = 0;
        for (int y = top; y <= bottom; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            for (int x = 0; x < w; ++x)
                if (line[x] != 0xFFFFFFFFu) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        }
        crop = source.copy(QRect(QPoint(left, top), QPoint(right, bottom))).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < crop.height(); ++y) {
            QRgb* line = Line(crop, y);
            for (int x = 0; x < crop.width(); ++x)
                line[x] |= 0xFF000000u;
        }
    }
    if (ADestination)
        *ADestination = std::move(crop);
    else
        ABitmap = std::move(crop);
}

void MakeCircle(TqvPolygon32& APolygon, const TFloatPoint& ACentre, int ASides, double ARadius)
{
    // Leaves one empty contour, which back() below relies on.
    APolygon.Clear();
    for (int i = 0; i < ASides; ++i) {
        // Four sides and radius 10 give offsets (10,0), (0,10), (-10,0), (0,-10); the first point
        // is not repeated at the end.
        const double a = 2 * M_PI * double(i) / double(ASides);
        APolygon.Points.back().push_back(
            FixedPoint({ACentre.X + ARadius * std::cos(a), ACentre.Y + ARadius * std::sin(a)}));
    }
}

void SetLineCount(TqvPolygon32& APolygon, int ACount)
{
    APolygon.Points.resize(size_t(std::max(ACount, 0)));
    APolygon.Normals.clear();
}

TFloatPoint ControlToLayerBitmapFloat(const TFloatRect& ALocation, const QSize& ABitmapSize, const TPoint& APoint)
{
    // Divides by the control units per bitmap pixel: a layer from 100 to 300 with a bitmap 50 wide
    // has 4 units per pixel, so X 140 gives 10. ALocation must have a width and height. The result
    // is not clamped to the bitmap.
    return {(APoint.X - ALocation.Left) / ((ALocation.Right - ALocation.Left) / ABitmapSize.width()),
            (APoint.Y - ALocation.Top) / ((ALocation.Bottom - ALocation.Top) / ABitmapSize.height())};
}

TPoint ControlToLayerBitmap(const TFloatRect& ALocation, const QSize& ABitmapSize, const TPoint& APoint)
{
    const TFloatPoint p = ControlToLayerBitmapFloat(ALocation, ABitmapSize, APoint);
    return {RoundPixel(p.X), RoundPixel(p.Y)};
}

void FreeBitmap32InThreadAndNil(QImage& ABitmap)
{
    QImage bitmap = std::move(ABitmap);
    ABitmap = QImage();
    if (bitmap.isNull())
        return;
    // Assigning a null image inside the task drops the pixels when it runs on a pool thread.
    PageBufferPool()->start([bitmap = std::move(bitmap)]() mutable { bitmap = QImage(); });
}

void SaveToFileAllFrames(TqvRasterGraphic& AGraphic, const QString& AFileName)
{
    if (AGraphic.FrameCount() <= 1) {
        AGraphic.SaveToFile(AFileName);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed save
    // leaves an existing file intact.
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInvalidGraphic(QStringLiteral("Cannot write \"%1\": %2").arg(AFileName, file.errorString()));
    try {
        AGraphic.SaveFramesToStream(file);
    } catch (const EqvException& e) {
        // Discards the temporary file; the message is then wrapped so that it names the target.
        file.cancelWriting();
        throw EInvalidGraphic(QStringLiteral("Cannot write \"%1\": %2").arg(AFileName, e.Message()));
    }
    if (!file.commit())
        throw EInvalidGraphic(QStringLiteral("Cannot write \"%1\": %2").arg(AFileName, file.errorString()));
}
