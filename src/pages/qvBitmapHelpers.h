#pragma once
// Small operations on 32-bit bitmaps shared by the plan view, the pointer
// tools, the page and its objects: memory-safe sizing, a transparent colour,
// a framed highlight, XOR cross-hair lines drawn and removed by the same
// call, stippled lines, cropping to content, circle polygons, releasing a
// large bitmap off the main thread and saving every frame of a scan.
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRgb>
#include <QSize>
#include <QString>
#include <cstdint>

#include "pages/qvGeometry.h"

class TqvRasterGraphic;

// Sizes ABitmap (cleared to transparent) to AWidth x AHeight; when the
// pixels cannot be allocated it retries at 0.9, 0.8 ... 0.3 of that size and
// gives false (ABitmap null) after those eight tries.
bool SetSizeSafe(QImage& ABitmap, int AWidth, int AHeight);

// Every pixel whose RGB equals AColor's gets alpha 0, every other alpha 255.
// The result is Format_ARGB32 so that transparent pixels keep their RGB.
void ApplyTransparentColor(QImage& ABitmap, QRgb AColor);

// Fills ARect (normalised, its right and bottom edges included) with AColor
// blended, clipped to the bitmap, and frames it in near-black (RGB 20, alpha
// 250).
void DrawCuteRect(QImage& ABitmap, const TRect& ARect, QRgb AColor);

// XORs AValue into each pixel of the span from X1 to X2 (both included, in
// either order) on row Y, clipped to the bitmap; nothing outside it.
void HorzLineXOR(QImage& ABitmap, int X1, int Y, uint32_t AValue, int X2);
void VertLineXOR(QImage& ABitmap, int X, int Y1, uint32_t AValue, int Y2);

// A cross-hair through APoint across the whole bitmap, every bit of its
// pixels inverted. With AGap > 0 the square of AGap / 2 pixels (truncated) on
// each side of the point is left out. Drawing it twice restores the pixels.
void DrawFullScreenCursor(QImage& ABitmap, const QPoint& APoint, int AGap);

// For two or more points, a line from each point to the next whose pixels
// take the pattern's colours in turn (the pattern runs on across the
// corners); colours are blended by their alpha.
void StippleLine(QImage& ABitmap, const TArrayOfFloatPoint& APoints, const QList<QRgb>& APattern);
void StippleLine(QImage& ABitmap, const TArrayOfFixedPoint& APoints, const QList<QRgb>& APattern);

// Crops to the box of non-white pixels (white: 0xFFFFFFFF), made opaque; all
// white gives one white pixel. Without ADestination ABitmap is cropped in
// place, else ADestination receives the crop.
void OptimalCrop(QImage& ABitmap, QImage* ADestination = nullptr);

// A polygon of fixed-point contours with its cached normals.
struct TqvPolygon32
{
    TArrayOfArrayOfFixedPoint Points;
    TArrayOfArrayOfFixedPoint Normals;
    void Clear()
    {
        Points.assign(1, {});
        Normals.clear();
    }
};

// Clears the polygon and gives it one contour of ASides points on the
// circle, point i at i / ASides x 360 degrees from growing X.
void MakeCircle(TqvPolygon32& APolygon, const TFloatPoint& ACentre, int ASides, double ARadius);
// Keeps the first ACount contours (adding empty ones when fewer) and drops
// the cached normals.
void SetLineCount(TqvPolygon32& APolygon, int ACount);

// A control point in the bitmap of a layer placed at ALocation (control
// coordinates) holding a bitmap of ABitmapSize.
TFloatPoint ControlToLayerBitmapFloat(const TFloatRect& ALocation, const QSize& ABitmapSize, const TPoint& APoint);
TPoint ControlToLayerBitmap(const TFloatRect& ALocation, const QSize& ABitmapSize, const TPoint& APoint);

// Moves the bitmap into a task that releases its pixels off the calling
// thread; ABitmap is null at once. The pixels must be shared with no one.
void FreeBitmap32InThreadAndNil(QImage& ABitmap);

// Writes every frame: a multi-frame graphic as one multi-page TIFF, a single
// frame through the graphic's own SaveToFile. Raises EInvalidGraphic naming
// the file when it cannot be written.
void SaveToFileAllFrames(TqvRasterGraphic& AGraphic, const QString& AFileName);

// A bitmap that carries a size and no pixels: the plan view's control and
// overview only need the page's size.
class TEmptyBackend
{
public:
    TEmptyBackend() = default;
    TEmptyBackend(int AWidth, int AHeight) { SetSize(AWidth, AHeight); }
    void SetSize(int AWidth, int AHeight)
    {
        FWidth = AWidth > 0 ? AWidth : 0;
        FHeight = AHeight > 0 ? AHeight : 0;
    }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    QSize Size() const { return QSize(FWidth, FHeight); }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    // Bytes of pixel memory: none.
    qsizetype SizeInBytes() const { return 0; }

private:
    int FWidth = 0;
    int FHeight = 0;
};
