#include "pages/qvRasterGraphic.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

TqvRasterGraphic::TqvRasterGraphic(const TqvGraphicClass* AClass, QImage AImage)
    : FClass(AClass), FImage(std::move(AImage))
{
}

void TqvRasterGraphic::Draw(QPainter& ACanvas, const QRectF& ARect)
{
    if (FImage.isNull())
        return;
    ACanvas.drawImage(ARect, FImage);
}

void TqvRasterGraphic::LoadFromStream(QIODevice& AStream)
{
    QByteArray bytes = AStream.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull())
        throw EInvalidGraphic(reader.errorString());
    FImage = std::move(image);
    FSourceBytes = std::move(bytes);
}

QByteArray TqvRasterGraphic::SaveFormat() const
{
    if (FClass == TBitmapClass())
        return "BMP";
    if (FClass == TIconClass())
        return "ICO";
    if (FClass->InheritsFrom(TJpegGraphicClass()) || FClass->InheritsFrom(TJPEGImageClass()))
        return "JPG";
    if (FClass->InheritsFrom(TTiffGraphicClass()) || FClass->InheritsFrom(TTifGraphicClass()))
        return "TIFF";
    return "PNG";
}

void TqvRasterGraphic::SaveToStream(QIODevice& AStream)
{
    if (!FSourceBytes.isEmpty()) {
        if (AStream.write(FSourceBytes) != FSourceBytes.size())
            throw EInvalidGraphic(AStream.errorString());
        return;
    }
    if (FImage.isNull())
        return;
    QImageWriter writer(&AStream, SaveFormat());
    if (!writer.write(FImage))
        throw EInvalidGraphic(writer.errorString());
}

void TqvRasterGraphic::Assign(const TqvGraphic& ASource)
{
    const auto* raster = dynamic_cast<const TqvRasterGraphic*>(&ASource);
    if (!raster) {
        TqvGraphic::Assign(ASource);
        return;
    }
    FImage = raster->FImage;
    FSourceBytes = raster->FSourceBytes;
    FTransparent = raster->FTransparent;
}

void TqvRasterGraphic::SetImage(QImage AImage)
{
    FImage = std::move(AImage);
    FSourceBytes.clear();
}

namespace {

const TqvGraphicClass* RasterKind(const TqvGraphicClass* AParent, const char* AName)
{
    auto* c = new TqvGraphicClass{QString::fromLatin1(AName), AParent, {}};
    c->Create = [c]() -> std::unique_ptr<TqvGraphic> { return std::make_unique<TqvRasterGraphic>(c); };
    return c;
}

} // namespace

const TqvGraphicClass* TqvRasterGraphicClass()
{
    static const TqvGraphicClass c{QStringLiteral("TqvRasterGraphic"), TqvGraphicBaseClass(), {}};
    return &c;
}

#define QV_RASTER_KIND(func, parent, name)                       \
    const TqvGraphicClass* func()                                \
    {                                                            \
        static const TqvGraphicClass* c = RasterKind(parent, name); \
        return c;                                                \
    }

QV_RASTER_KIND(TBitmapClass, TqvRasterGraphicClass(), "TBitmap")
QV_RASTER_KIND(TIconClass, TqvRasterGraphicClass(), "TIcon")
QV_RASTER_KIND(TJpegGraphicClass, TqvRasterGraphicClass(), "TJpegGraphic")
QV_RASTER_KIND(TJPEGImageClass, TqvRasterGraphicClass(), "TJPEGImage")
QV_RASTER_KIND(TTiffGraphicClass, TqvRasterGraphicClass(), "TTiffGraphic")
QV_RASTER_KIND(TTifGraphicClass, TTiffGraphicClass(), "TTifGraphic")
QV_RASTER_KIND(TqvPLNGraphicClass, TTiffGraphicClass(), "TqvPLNGraphic")
QV_RASTER_KIND(TdxPNGImageClass, TqvRasterGraphicClass(), "TdxPNGImage")

#undef QV_RASTER_KIND

std::shared_ptr<TqvGraphic> NewBitmapGraphic(QImage AImage)
{
    return std::make_shared<TqvRasterGraphic>(TBitmapClass(), std::move(AImage));
}
