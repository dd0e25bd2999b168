#include "pages/qvMultiPageImage.h"

#include <QBuffer>
#include <QImageReader>

#include "model/qvFileProperty.h"
#include "model/qvProperties.h"
#include "model/qvValue.h"
#include "pages/qvRasterGraphic.h"

namespace {

const QString cPageNeeded = QStringLiteral("Error (Page Needed)");

// The whole stream's bytes, leaving its position where it was.
QByteArray StreamBytes(QIODevice& AStream)
{
    if (auto* buffer = qobject_cast<QBuffer*>(&AStream))
        return buffer->data();
    if (AStream.isSequential())
        return QByteArray(); // cannot be read from its start without losing bytes
    const qint64 pos = AStream.pos();
    AStream.seek(0);
    QByteArray bytes = AStream.readAll();
    AStream.seek(pos);
    return bytes;
}

// Frame AFrame (counted from 0) of the TIFF; a null image when the file has
// no such frame or it cannot be decoded.
QImage ReadTiffFrame(const QByteArray& ABytes, int AFrame)
{
    QBuffer buffer;
    buffer.setData(ABytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "tiff");
    // The reader's own bounds check: a frame past the end is refused here,
    // never handed to the decoder.
    if (AFrame < 0 || AFrame >= reader.imageCount())
        return QImage();
    if (AFrame > 0 && !reader.jumpToImage(AFrame))
        return QImage();
    return reader.read();
}

} // namespace

QV_IMPLEMENT_ABSTRACT_CLASS(TqvMultiPageImage, TqvTreeObject)
void TqvMultiPageImage::GetClassIdentifiers(QStringList& AList) { TqvTreeObject::GetClassIdentifiers(AList); }

QV_IMPLEMENT_CLASS(TqvMultiPageTifImage, TqvMultiPageImage)
void TqvMultiPageTifImage::GetClassIdentifiers(QStringList& AList)
{
    AList = {QStringLiteral("MultiPageTifImage"), QStringLiteral("TqvMultiPageTifImage")};
}

QV_IMPLEMENT_CLASS(TqvMultiPagePDFImage, TqvMultiPageImage)
void TqvMultiPagePDFImage::GetClassIdentifiers(QStringList& AList)
{
    AList = {QStringLiteral("MultiPagePDFImage"), QStringLiteral("TqvMultiPagePDFImage")};
}

QIODevice* TqvMultiPageTifImage::ImageDataStream()
{
    TqvProperty* p = Properties()->ByName(QStringLiteral("ImageData"));
    if (!p)
        return nullptr;
    if (auto* stream = dynamic_cast<TqvStreamProperty*>(p))
        return stream->Data();
    return StreamFromVar(p->GetResultValue());
}

bool TqvMultiPageTifImage::CalculateFormulaFunction(const QString& AFunction, const QString& AParams, bool APassive,
                                                    Value& AResult, bool& AError)
{
    Q_UNUSED(APassive); // the page is taken in quiet mode as well
    bool handled = false;
    if (AFunction.compare(QLatin1String("page"), Qt::CaseInsensitive) == 0) {
        handled = true;
        bool isInteger = false;
        const int page = AParams.trimmed().toInt(&isInteger);
        if (!isInteger) {
            AError = true;
            AResult = Value(cPageNeeded);
        } else if (QIODevice* stream = ImageDataStream()) {
            QImage frame = ReadTiffFrame(StreamBytes(*stream), page - 1);
            if (frame.isNull()) {
                AError = true;
                AResult = Value();
            } else {
                AResult = GraphicHeldAsVariant(std::make_shared<TqvRasterGraphic>(TTiffGraphicClass(), std::move(frame)));
            }
        }
    }
    const bool inherited = TqvTreeObject::CalculateFormulaFunction(AFunction, AParams, false, AResult, AError);
    return handled || inherited;
}

void RegisterMultiPageImageClasses()
{
    RegisterQvClass(TqvMultiPageTifImage::StaticClass());
    RegisterQvClass(TqvMultiPagePDFImage::StaticClass());
}
