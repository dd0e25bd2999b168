#pragma once
// Raster, text and layout routines on 32-bit images: tinting textures and
// overlays, masks, capped page buffers, rotated symbols and text, fitting
// pictures into boxes.
//
// Images are QImage; results are Format_ARGB32_Premultiplied. Colours are read
// as straight ARGB, so a source in Format_ARGB32 keeps the colour of its
// transparent pixels, one in a premultiplied format reads them as black.
#include <QIcon>
#include <QImage>
#include <QModelIndex>
#include <QPainter>
#include <QString>
#include <cstdint>

#include "pages/qvColors.h"
#include "pages/qvGeometry.h"

constexpr QImage::Format qvRasterFormat = QImage::Format_ARGB32_Premultiplied;

// Tints: every pixel becomes AColor with alpha 255 - luminance, so dark pixels
// turn into opaque colour and white into transparent; with
// IgnoreFullTransparent a fully transparent pixel stays transparent.
void ColorizeBitmap(QImage& ABitmap, TColor AColor, bool IgnoreFullTransparent);
// The same with alpha 255 - luminance - Transparency, at least 0.
void ColorizeBitmapWTransparency(QImage& ABitmap, TColor AColor, int Transparency);

// Sizes ABitmap like the mask and ORs each mask pixel into the pixel's colour
// bits (its own alpha dropped); a mask alpha of 1 to 99 makes the pixel black
// with that alpha.
void SetImageMask(QImage& ABitmap, const QImage& NewMaskBitmap);

// Upper bound in bytes of one buffer that DownsizeBitmap32 allocates; a larger
// buffer counts as an allocation failure. 0 means no bound of our own.
int64_t RasterAllocationLimit();
void SetRasterAllocationLimit(int64_t ABytes);

// Sizes ABitmap (cleared to transparent) for an image of AWidth x AHeight:
// sides halved when the larger exceeds 9000, quartered above 18000; when the
// buffer cannot be allocated it retries at 0.9, 0.8 ... of that size and gives
// false once the factor reaches 0.2 (ABitmap is then null).
bool DownsizeBitmap32(QImage& ABitmap, int AWidth, int AHeight);

// Nearest-neighbour rotation by Angle degrees (clockwise on screen) into Dest,
// sized to hold the turned picture; pixels without a source are transparent.
void RotateBitmap32(const QImage& Source, QImage& Dest, double Angle);

// Copies a decoded page image (any format: 1-bit and 8-bit scans included)
// into a 32-bit buffer of the same size, every pixel opaque. False when the
// buffer cannot be allocated.
bool EnvDIBtoGR32(const QImage& Source, QImage& Dest);

// A Size x Size picture of the icon, resampled from its largest own size.
QImage IconToBitmap(const QIcon& AIcon, int Size);
// The desktop's icon for the file's type; an empty icon when there is none.
QIcon GetFileAssociatedIcon(const QString& AFileName);

// Writes Text at X, Y turned by Angle tenths of a degree counter-clockwise
// with the painter's font and pen. Align places the reference point on the
// text (left/centre/right, top/baseline/bottom), as the device's text
// alignment did; the default is the top-left corner.
void TextOutAngle(QPainter& Canvas, int X, int Y, const QString& Text, int Angle,
                  Qt::Alignment Align = Qt::AlignLeft | Qt::AlignTop);

// Layout rectangles.
TRect GetCenteredRect(const TRect& src, const TRect& dst);
TRect GetCenteredRectToFit(const TRect& src, const TRect& dst);
TRect GetLeftRectToFit(const TRect& src, const TRect& dst);
TFloatRect GetCenteredRectToFit(const TFloatRect& src, const TFloatRect& dst);

// The display texts of the node and its ancestors from the top down, joined
// by DividedChar where both neighbours are non-empty.
QString GetFullTreeNodeName(const QModelIndex& TreeNode, const QString& DividedChar);
