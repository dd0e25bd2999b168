#pragma once
// Raster plan files and pictures (bmp, ico, jpg, png, tif/tiff/pln) read
// through Qt's image readers.
#include <QByteArray>
#include <QImage>

#include "pages/qvGraphic.h"

class TqvRasterGraphic : public TqvGraphic
{
public:
    explicit TqvRasterGraphic(const TqvGraphicClass* AClass, QImage AImage = QImage());

    const TqvGraphicClass* GraphicClass() const override { return FClass; }
    int Width() override { return FImage.width(); }
    int Height() override { return FImage.height(); }
    void Draw(QPainter& ACanvas, const QRectF& ARect) override;
    void LoadFromStream(QIODevice& AStream) override;
    // Writes the bytes it was read from while its pixels are unchanged.
    void SaveToStream(QIODevice& AStream) override;
    void Assign(const TqvGraphic& ASource) override;
    QImage ToImage() override { return FImage; }
    // Every page of a multi-page file (TIFF) is read; FImage is the active one.
    int FrameCount() override { return FFrames.isEmpty() ? 1 : int(FFrames.size()); }
    int ActiveFrame() const override { return FActiveFrame; }
    void SetActiveFrame(int AFrame) override;

    const QImage& Image() const { return FImage; }
    // New pixels: the source bytes no longer describe them.
    void SetImage(QImage AImage);

protected:
    // Format written when there are no source bytes to keep ("PNG", "BMP", ...).
    virtual QByteArray SaveFormat() const;

    const TqvGraphicClass* FClass;
    QImage FImage;
    QByteArray FSourceBytes;
    // Pages of a multi-page file (empty for a single picture); frames count
    // from 0.
    QList<QImage> FFrames;
    int FActiveFrame = 0;
};

// The raster kinds, by their stored names.
const TqvGraphicClass* TqvRasterGraphicClass(); // abstract parent of all below
const TqvGraphicClass* TBitmapClass();
const TqvGraphicClass* TIconClass();
const TqvGraphicClass* TJpegGraphicClass();
const TqvGraphicClass* TJPEGImageClass();
const TqvGraphicClass* TTiffGraphicClass();
const TqvGraphicClass* TTifGraphicClass();
const TqvGraphicClass* TqvPLNGraphicClass();
const TqvGraphicClass* TdxPNGImageClass();

// A bitmap graphic holding the image (icons, textures, snapshots made in code).
std::shared_ptr<TqvGraphic> NewBitmapGraphic(QImage AImage);
