// Files that give no page are refused with what is wrong in the user's
// words, naming the file: an empty drawing, a kind of picture this program
// does not read (named), content of another kind than the file's name says,
// a file cut short. Only where damage is the likely cause is the user told
// to copy the file again.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include "PageStoreFixture.h"
#include "pages/qvGraphic.h"
#include "pages/qvPageCreation.h"
#include "pages/qvRasterGraphic.h"

#include <algorithm>
#include <tiffio.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPageRefusalTestFile {

namespace {

// A one-strip little-endian TIFF of 8 x 4 pixels written tag by tag, so
// that it may name what no writer would make: the given compression,
// colour kind, bits and samples per pixel and sample format; with or without
// a resolution (300 x 300) and its unit.
struct TTiffSpec {
    int Compression = COMPRESSION_NONE;
    int Photometric = PHOTOMETRIC_MINISBLACK;
    int Bits = 8;
    int Samples = 1;
    int SampleFormat = SAMPLEFORMAT_UINT;
    bool Resolution = false;
    int Unit = 0; // 0: no unit tag
};

QByteArray HandWrittenTiff(const TTiffSpec& ASpec)
{
    const int width = 8, height = 4;
    const QByteArray pixels(width * height * ASpec.Samples * ASpec.Bits / 8, char(0x80));
    struct TEntry {
        quint16 Tag, Type;
        quint32 Count, Value;
    };
    std::vector<TEntry> entries = {
        {TIFFTAG_IMAGEWIDTH, 3, 1, quint32(width)},
        {TIFFTAG_IMAGELENGTH, 3, 1, quint32(height)},
        {TIFFTAG_BITSPERSAMPLE, 3, 1, quint32(ASpec.Bits)},
        {TIFFTAG_COMPRESSION, 3, 1, quint32(ASpec.Compression)},
        {TIFFTAG_PHOTOMETRIC, 3, 1, quint32(ASpec.Photometric)},
        {TIFFTAG_STRIPOFFSETS, 4, 1, 8},
        {TIFFTAG_SAMPLESPERPIXEL, 3, 1, quint32(ASpec.Samples)},
        {TIFFTAG_ROWSPERSTRIP, 3, 1, quint32(height)},
        {TIFFTAG_STRIPBYTECOUNTS, 4, 1, quint32(pixels.size())},
    };
    const quint32 directory = 8 + quint32(pixels.size());
    const quint32 rational = directory + 2 + 12 * 13 + 4; // past the longest directory
    if (ASpec.Resolution) {
        entries.push_back({TIFFTAG_XRESOLUTION, 5, 1, rational});
        entries.push_back({TIFFTAG_YRESOLUTION, 5, 1, rational});
    }
    if (ASpec.Unit)
        entries.push_back({TIFFTAG_RESOLUTIONUNIT, 3, 1, quint32(ASpec.Unit)});
    if (ASpec.SampleFormat != SAMPLEFORMAT_UINT)
        entries.push_back({TIFFTAG_SAMPLEFORMAT, 3, 1, quint32(ASpec.SampleFormat)});
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });

    QByteArray out("II*\0", 4);
    auto u16 = [&out](quint32 v) {
        char b[2];
        qToLittleEndian<quint16>(quint16(v), b);
        out.append(b, 2);
    };
    auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian<quint32>(v, b);
        out.append(b, 4);
    };
    u32(directory);
    out += pixels;
    u16(quint32(entries.size()));
    for (const TEntry& e : entries) {
        u16(e.Tag);
        u16(e.Type);
        u32(e.Count);
        u32(e.Value); // short values sit in the low bytes, little-endian
    }
    u32(0);
    out.resize(rational, '\0');
    u32(300);
    u32(1);
    return out;
}

QByteArray FileBytes(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ASCII DXF drawing with one line, or with nothing drawn.
QByteArray SmallDxf(bool ALine)
{
    QByteArray dxf = "0\nSECTION\n2\nENTITIES\n";
    if (ALine)
        dxf += "0\nLINE\n8\n0\n10\n0\n20\n0\n11\n100\n21\n50\n";
    return dxf + "0\nENDSEC\n0\nEOF\n";
}

const QString CopyAgain = QStringLiteral("copy or download it again");

class PageRefusal : public PageStoreFixture
{
protected:
    // The message adding APath gives, empty when a page is made.
    QString Refusal(const QString& APath)
    {
        try {
            return CreatePagesFromFile(Store, maIntoBottom, APath, false) ? QString()
                                                                          : QStringLiteral("(no page, no message)");
        } catch (const EqvException& e) {
            return e.Message();
        }
    }
};

} // namespace

TEST_F(PageRefusal, EachRefusalSaysWhatIsWrongAndAdvisesCopyingOnlyForDamage)
{
    const QString tiff = Data.writeFile(QStringLiteral("whole.tif"), QByteArray());
    {
        QImage image(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x % 256, (x * y) % 256, y % 256));
        QFile f(tiff);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        WriteTiffFrames(f, {image});
    }
    const QByteArray wholeTiff = FileBytes(tiff);
    QByteArray jpeg;
    {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QBuffer b(&jpeg);
        b.open(QIODevice::WriteOnly);
        image.save(&b, "JPG");
    }

    const struct {
        const char* File;
        QByteArray Bytes;
        const char* Says;
        bool Damage; // the advice to copy the file again
    } cases[] = {
        {"empty.dxf", SmallDxf(false), "The drawing shows nothing", false},
        {"jpeg2000.tif", HandWrittenTiff({34712}), "JPEG 2000 compression", false},
        {"float.tif", HandWrittenTiff({COMPRESSION_NONE, PHOTOMETRIC_MINISBLACK, 64, 1, SAMPLEFORMAT_IEEEFP}),
         "64-bit floating-point", false},
        {"raw.tif", HandWrittenTiff({COMPRESSION_NONE, PHOTOMETRIC_CFA}), "colour kind, camera raw", false},
        {"plan.dwg", SmallDxf(true), "holds a DXF drawing, not a DWG drawing as its name says: rename it to "
                                     "\"plan.dxf\"", false},
        {"scan.pdf", wholeTiff, "holds a TIFF picture, not a PDF document", false},
        {"cut.tif", wholeTiff.left(wholeTiff.size() - 40), "The TIFF file is cut short", true},
        {"cut.tiff", wholeTiff.left(wholeTiff.size() - 40), "The TIFF file is cut short", true},
        {"cut.jpg", jpeg.left(jpeg.size() / 2), "The JPEG data is cut short", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const QString path = Data.writeFile(QString::fromLatin1(c.File), c.Bytes);
        const QString message = Refusal(path);
        EXPECT_TRUE(message.contains(path)) << qPrintable(message);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.Says))) << qPrintable(message);
        EXPECT_EQ(message.contains(CopyAgain), c.Damage) << qPrintable(message);
        EXPECT_FALSE(message.contains(QStringLiteral("image:"))) << qPrintable(message);
        EXPECT_EQ(message.count(QString::fromLatin1(c.File)), 1) << "the file is named once: " << qPrintable(message);
    }
    EXPECT_EQ(Store->Items()->Count(), 0);
}

} // namespace qvPageRefusalTestFile
