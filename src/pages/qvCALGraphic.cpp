#include "pages/qvCALGraphic.h"

#include <QBuffer>
#include <QMap>
#include <QRegularExpression>
#include <QTransform>
#include <QtEndian>

namespace {

constexpr int kHeaderSize = 2048;
constexpr int kRecordSize = 128;

// A little-endian TIFF holding AData as its one G4 strip, so that libtiff
// decodes it like any scan.
QByteArray WrapG4AsTiff(const QByteArray& AData, quint32 AWidth, quint32 AHeight, quint32 ADpi)
{
    struct TEntry
    {
        quint16 Tag, Type;
        quint32 Count, Value;
    };
    enum : quint16 { tShort = 3, tLong = 4, tRational = 5 };
    std::vector<TEntry> entries = {
        {256, tLong, 1, AWidth},  {257, tLong, 1, AHeight}, {258, tShort, 1, 1}, {259, tShort, 1, 4 /* G4 */},
        {262, tShort, 1, 0 /* 0 is white */},
        {273, tLong, 1, 0 /* data offset, below */},
        {277, tShort, 1, 1},      {278, tLong, 1, AHeight}, {279, tLong, 1, quint32(AData.size())},
    };
    const quint32 ifdSize = 2 + 12 * quint32(entries.size() + (ADpi ? 3 : 0)) + 4;
    const quint32 rationals = 8 + ifdSize;
    const quint32 dataOffset = rationals + (ADpi ? 16 : 0);
    entries[5].Value = dataOffset;
    if (ADpi) {
        entries.push_back({282, tRational, 1, rationals});
        entries.push_back({283, tRational, 1, rationals + 8});
        entries.push_back({296, tShort, 1, 2 /* inch */});
    }
    QByteArray tiff;
    tiff.reserve(qsizetype(dataOffset) + AData.size());
    auto put16 = [&tiff](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        tiff.append(b, 2);
    };
    auto put32 = [&tiff](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        tiff.append(b, 4);
    };
    tiff.append("II", 2);
    put16(42);
    put32(8);
    put16(quint16(entries.size()));
    for (const TEntry& e : entries) {
        put16(e.Tag);
        put16(e.Type);
        put32(e.Count);
        if (e.Type == tShort) { // a short sits in the first half of the field
            put16(quint16(e.Value));
            put16(0);
        } else
            put32(e.Value);
    }
    put32(0); // no further directory
    if (ADpi)
        for (int i = 0; i < 2; ++i) {
            put32(ADpi);
            put32(1);
        }
    tiff.append(AData);
    return tiff;
}

// "002550,003300" -> (2550, 3300); false unless both are whole numbers.
bool ReadPair(const QString& AValue, int& AFirst, int& ASecond)
{
    const QStringList parts = AValue.split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    bool ok1 = false, ok2 = false;
    AFirst = parts[0].trimmed().toInt(&ok1);
    ASecond = parts[1].trimmed().toInt(&ok2);
    return ok1 && ok2;
}

// The turn and mirror that bring the stored rows upright: the pel path is
// the direction of the pixels of a row (counter-clockwise from rightwards)
// and the line progression the direction of the rows from the pel path
// (270: the usual top-to-bottom; 90 mirrors).
QImage Orient(const QImage& AImage, int APelPath, int ALineProgression)
{
    QImage image = AImage;
    if (ALineProgression == 90)
        image = image.mirrored(false, true);
    if (APelPath % 360 != 0)
        image = image.transformed(QTransform().rotate(-APelPath));
    return image;
}

} // namespace

QMap<QString, QString> ReadCalsHeader(const QByteArray& AHeader)
{
    QMap<QString, QString> records;
    // Records are 128 bytes padded with spaces; some writers end them with
    // line breaks instead.
    for (qsizetype pos = 0; pos < AHeader.size(); pos += kRecordSize) {
        const QString chunk = QString::fromLatin1(AHeader.mid(pos, kRecordSize));
        for (const QString& line : chunk.split(QRegularExpression(QStringLiteral("[\r\n\\x00]")), Qt::SkipEmptyParts)) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon <= 0)
                continue;
            records.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
    }
    return records;
}

TqvCALGraphic::TqvCALGraphic() : TqvRasterGraphic(TqvCALGraphicClass()) {}

void TqvCALGraphic::LoadFromStream(QIODevice& AStream)
{
    QByteArray bytes = AStream.readAll();
    if (LoadIfTiffBytes(bytes)) // what this kind saves
        return;
    const QMap<QString, QString> header = ReadCalsHeader(bytes.left(kHeaderSize));
    const QString type = header.value(QStringLiteral("rtype"), QStringLiteral("1"));
    if (type.toInt() != 1)
        throw EInvalidGraphic(QStringLiteral("Only CALS type 1 files can be read (rtype %1)").arg(type));
    int width = 0, height = 0;
    if (!header.contains(QStringLiteral("rpelcnt")))
        throw EInvalidGraphic(QStringLiteral("Not a CALS file: the header has no \"rpelcnt\" record"));
    if (!ReadPair(header.value(QStringLiteral("rpelcnt")), width, height) || width <= 0 || height <= 0)
        throw EInvalidGraphic(QStringLiteral("The CALS image size \"%1\" is not valid")
                                  .arg(header.value(QStringLiteral("rpelcnt"))));
    // The standard's default density.
    const int dpi = header.value(QStringLiteral("rdensty"), QStringLiteral("200")).toInt();
    int pelPath = 0, lineProgression = 270;
    if (header.contains(QStringLiteral("rorient")) &&
        (!ReadPair(header.value(QStringLiteral("rorient")), pelPath, lineProgression) || pelPath % 90 != 0 ||
         (lineProgression != 90 && lineProgression != 270)))
        throw EInvalidGraphic(QStringLiteral("The CALS orientation \"%1\" is not valid")
                                  .arg(header.value(QStringLiteral("rorient"))));
    if (bytes.size() <= kHeaderSize)
        throw EInvalidGraphic(QStringLiteral("The CALS file has no image data"));

    QByteArray tiff = WrapG4AsTiff(bytes.mid(kHeaderSize), quint32(width), quint32(height), quint32(qMax(0, dpi)));
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::ReadOnly);
    TqvRasterGraphic::LoadFromStream(buffer);
    // Decoded now, so that damaged data fails here and not at the first draw.
    const QImage image = Image();
    if (pelPath % 360 != 0 || lineProgression != 270)
        SetImage(Orient(image, pelPath, lineProgression));
}

const TqvGraphicClass* TqvCALGraphicClass()
{
    static const TqvGraphicClass* c = [] {
        auto* k = new TqvGraphicClass{QStringLiteral("TqvCALGraphic"), TTiffGraphicClass(), {}};
        k->Create = []() -> std::unique_ptr<TqvGraphic> { return std::make_unique<TqvCALGraphic>(); };
        return k;
    }();
    return c;
}
