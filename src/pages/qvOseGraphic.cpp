/*
 * Loads a TIFF image wrapped in an XOR-coded container. Loading first tries the bytes as a plain
 * TIFF; failing that, OseToTiff decodes them into a memory buffer, which the raster base class
 * then reads.
 */
#include "pages/qvOseGraphic.h"

#include <QBuffer>

namespace {

const QByteArray kEndOfHeader = QByteArrayLiteral("</Encryption>");

} // namespace

bool OseToTiff(QIODevice* ASource, QIODevice* ADest)
{
    if (!ASource || !ADest || !ASource->seek(0))
        return false;
    const QByteArray bytes = ASource->readAll();
    // The key is the byte at offset 4, so at least five bytes are needed.
    if (bytes.size() < 5)
        return false;
    const char key = bytes.at(4);
    // The header is short text: look for its end in the decoded bytes
    // without decoding the image twice.
    QByteArray decoded(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        decoded[i] = char(bytes.at(i) ^ key);
    const qsizetype marker = decoded.indexOf(kEndOfHeader);
    if (marker < 0)
        return false;
    // The image begins right after the marker, with nothing skipped in between.
    const qsizetype start = marker + kEndOfHeader.size();
    const qsizetype size = decoded.size() - start;
    if (ADest->write(decoded.constData() + start, size) != size)
        return false;
    // Rewound so that LoadFromStream can hand the buffer straight to the TIFF reader.
    return ADest->seek(0);
}

TOseGraphic::TOseGraphic() : TqvRasterGraphic(TOseGraphicClass()) {}

void TOseGraphic::LoadFromStream(QIODevice& AStream)
{
    QByteArray bytes = AStream.readAll();
    if (LoadIfTiffBytes(bytes)) // what this kind saves
        return;
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QBuffer tiff;
    tiff.open(QIODevice::ReadWrite);
    if (!OseToTiff(&source, &tiff))
        throw EInvalidGraphic(QStringLiteral("Not an OSE file: the header has no \"%1\" marker")
                                  .arg(QString::fromLatin1(kEndOfHeader)));
    TqvRasterGraphic::LoadFromStream(tiff);
}

const TqvGraphicClass* TOseGraphicClass()
{
    // Built on the first call and never freed, so callers get the same pointer each time.
    static const TqvGraphicClass* c = [] {
        auto* k = new TqvGraphicClass{QStringLiteral("TOseGraphic"), TTiffGraphicClass(), {}};
        k->Create = []() -> std::unique_ptr<TqvGraphic> { return std::make_unique<TOseGraphic>(); };
        return k;
    }();
    return c;
}
