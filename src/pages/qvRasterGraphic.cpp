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
    // Plan-page scans exceed Qt's default limit of 256 MB decoded.
    static const bool limitRaised = [] {
        QImageReader::setAllocationLimit(std::max(QImageReader::allocationLimit(), 2048));
        return true;
    }();
    (void)limitRaised;
    QByteArray bytes = AStream.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QList<QImage> frames;
    const int count = reader.imageCount();
    for (int i = 0; i < count && count > 1; ++i) {
        if (!reader.jumpToImage(i))
            throw EInvalidGraphic(reader.errorString());
        QImage page = reader.read();
        if (page.isNull())
            throw EInvalidGraphic(reader.errorString());
        frames.append(std::move(page));
    }
    QImage image = frames.isEmpty() ? reader.read() : frames.first();
    if (image.isNull())
        throw EInvalidGraphic(reader.errorString());
    FImage = std::move(image);
    FFrames = std::move(frames);
    FActiveFrame = 0;
    FSourceBytes = std::move(bytes);
}

void TqvRasterGraphic::SetActiveFrame(int AFrame)
{
    if (AFrame < 0 || AFrame >= FFrames.size() || AFrame == FActiveFrame)
        return;
    FActiveFrame = AFrame;
    FImage = FFrames[AFrame];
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
    FFrames = raster->FFrames;
    FActiveFrame = raster->FActiveFrame;
    FTransparent = raster->FTransparent;
}

void TqvRasterGraphic::SetImage(QImage AImage)
{
    FImage = std::move(AImage);
    FSourceBytes.clear();
    FFrames.clear();
    FActiveFrame = 0;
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
