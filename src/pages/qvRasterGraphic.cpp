/*
 * Holds pictures of one or more frames as their original encoded bytes plus a light record per
 * frame, and decodes a frame's pixels when they are first needed. Loading takes sizes and
 * resolutions from headers and rejects data it finds cut short; FramePixels then decodes one frame
 * through Qt, with a libtiff route for tiled TIFF. Saving writes the original bytes back while
 * nothing changed, else re-encodes through libtiff or QImageWriter. An index in FFrames is also
 * the index in FSourceBytes, so loaded frames must not be reordered.
 */
#include "pages/qvRasterGraphic.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <tiffio.h>
#include <vector>

namespace {

// ---- TIFF through libtiff, in memory -------------------------------------------------

// A growable in-memory file for libtiff's client procedures.
struct TTiffMemory
{
    // Implicitly shared: a reading handle built from the caller's bytes copies nothing, and a
    // writing one starts empty and grows in TiffWrite.
    QByteArray Data;
    // May lie beyond the end of Data after a seek; TiffRead and TiffWrite both allow for that, so
    // it is never negative but has no upper bound.
    qint64 Pos = 0;
};

// Hands over what is left when less than ASize remains: with 100 bytes and Pos at 90, a request
// for 20 returns 10. A position past the end makes the difference negative, which the clamp turns
// into a read of 0 bytes.
tmsize_t TiffRead(thandle_t AHandle, void* ABuffer, tmsize_t ASize)
{
    auto* m = static_cast<TTiffMemory*>(AHandle);
    const qint64 n = std::clamp<qint64>(m->Data.size() - m->Pos, 0, ASize);
    if (n > 0)
        std::memcpy(ABuffer, m->Data.constData() + m->Pos, size_t(n));
    m->Pos += n;
    return tmsize_t(n);
}

// Overwrites in place or extends Data as needed, since libtiff goes back to patch offsets it wrote
// earlier. The position moves to the end of what was written.
tmsize_t TiffWrite(thandle_t AHandle, void* ABuffer, tmsize_t ASize)
{
    auto* m = static_cast<TTiffMemory*>(AHandle);
    const qint64 end = m->Pos + ASize;
    if (end > m->Data.size()) {
        const qint64 old = m->Data.size();
        m->Data.resize(end);
        if (m->Pos > old) // a seek past the end leaves a gap of zeros
            std::memset(m->Data.data() + old, 0, size_t(m->Pos - old));
    }
    std::memcpy(m->Data.data() + m->Pos, ABuffer, size_t(ASize));
    m->Pos = end;
    return ASize;
}

// AOffset is unsigned, so a backward seek arrives as a huge number; the cast to qint64 turns it
// back into a negative step before it is added to the base.
toff_t TiffSeek(thandle_t AHandle, toff_t AOffset, int AWhence)
{
    auto* m = static_cast<TTiffMemory*>(AHandle);
    qint64 pos = qint64(AOffset);
    if (AWhence == SEEK_CUR)
        pos += m->Pos;
    else if (AWhence == SEEK_END)
        pos += m->Data.size();
    // A position before the start is refused and Pos stays as it was.
    if (pos < 0)
        return toff_t(-1);
    m->Pos = pos;
    return toff_t(pos);
}

// Nothing to release: the TTiffMemory belongs to the function that made it and its Data is still
// read after closing.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t AHandle) { return toff_t(static_cast<TTiffMemory*>(AHandle)->Data.size()); }
// Returning 0 says that mapping is not available, so libtiff goes through TiffRead instead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

// Keeps the first error libtiff reports; warnings are dropped (they would
// go to stderr).
int TiffError(TIFF*, void* AUser, const char*, const char* AFormat, va_list AArgs)
{
    auto* message = static_cast<QString*>(AUser);
    // The first error is usually the cause and later ones its consequences, so a message already
    // kept is not overwritten.
    if (message->isEmpty()) {
        char text[512];
        // vsnprintf cuts a longer message at 511 characters and still ends it with a zero.
        std::vsnprintf(text, sizeof text, AFormat, AArgs);
        *message = QString::fromLocal8Bit(text);
    }
    // Nonzero tells libtiff that the message is dealt with, so its global handler does not run as
    // well.
    return 1;
}

int TiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// One libtiff handle over memory, closed when it goes.
class TTiffHandle
{
public:
    // AMemory must outlive the handle, because libtiff keeps its address; callers declare the
    // memory first so that it is destroyed last. A failed open leaves Tiff() null with the reason
    // in Error(), so each caller has to test Tiff() before using it.
    TTiffHandle(TTiffMemory& AMemory, const char* AMode)
    {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        // libtiff keeps the address of FError for the life of the handle, which is one reason why
        // the object cannot be copied.
        TIFFOpenOptionsSetErrorHandlerExtR(options, TiffError, &FError);
        TIFFOpenOptionsSetWarningHandlerExtR(options, TiffWarning, nullptr);
        FTiff = TIFFClientOpenExt("image", AMode, &AMemory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize,
                                  TiffMap, TiffUnmap, options);
        // libtiff has copied the settings by now, so the options can go whether or not the open
        // succeeded.
        TIFFOpenOptionsFree(options);
    }
    ~TTiffHandle() { Close(); }
    TTiffHandle(const TTiffHandle&) = delete;
    TTiffHandle& operator=(const TTiffHandle&) = delete;

    TIFF* Tiff() const { return FTiff; }
    // Can be called early and again by the destructor, because the pointer is cleared. A writer
    // must call it before using the memory, since closing flushes what libtiff still holds.
    void Close()
    {
        if (FTiff)
            TIFFClose(FTiff);
        FTiff = nullptr;
    }
    // AFallback is the caller's own wording for the case where libtiff reported nothing; an empty
    // one lets the caller test whether there was an error at all.
    QString Error(const QString& AFallback) const { return FError.isEmpty() ? AFallback : FError; }

private:
    TIFF* FTiff = nullptr;
    QString FError;
};

// Looks at the signature alone, so damaged data can still pass; it chooses between the libtiff and
// the Qt route throughout loading and decoding. Little-endian classic TIFF, for example, starts
// with 'I', 'I', 42, 0.
bool IsTiffData(const QByteArray& ABytes)
{
    if (ABytes.size() < 4)
        return false;
    const auto* b = reinterpret_cast<const uchar*>(ABytes.constData());
    // Classic and big TIFF, either byte order.
    return (b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
           (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43));
}

// A whole number of dots per inch when Qt's integer dots per metre came from one.
double DpiFromDotsPerMeter(int ADpm)
{
    // Zero means an unknown resolution everywhere in this code.
    if (ADpm <= 0)
        return 0;
    // 300 dpi is stored as 11811 dots per metre, which gives 299.9994 here and is returned as 300.
    // Rounding to a whole dot per metre shifts the result by at most 0.0127 dpi, so 0.02 catches
    // it while a true 72.5 stays 72.5.
    const double dpi = ADpm * 0.0254;
    const double whole = std::round(dpi);
    return std::abs(dpi - whole) < 0.02 ? whole : dpi;
}

struct THeaderFrame
{
    // Invalid when a Qt reader cannot tell the size from the header; Width and Height then decode
    // the frame to learn it.
    QSize Size;
    double DpiX = 0;
    double DpiY = 0;
};

struct TTiffHeaders
{
    std::vector<THeaderFrame> Frames;
    // Set when a later directory is damaged: the frames before it stay.
    TqvPartialRead Partial;
};

// libtiff's messages name the memory file ("image: ..."): the user knows
// which file it is, so the name goes.
QString TiffMessage(const QString& AMessage)
{
    return AMessage.startsWith(QLatin1String("image: ")) ? AMessage.mid(7) : AMessage;
}

// Why libtiff cannot open the file: cut short before the end of its first
// page directory, or damaged there.
QString TiffOpenProblem(const QByteArray& ABytes, const QString& ALibraryMessage)
{
    const auto size = quint64(ABytes.size());
    const bool little = ABytes.startsWith("II");
    // Reads a number in the file's own byte order, or gives all ones when it would run past the
    // end. In a little-endian file the bytes are taken from the last to the first, so 2A 00
    // becomes 42.
    auto get = [&](quint64 APos, int ABytesWide) -> quint64 {
        if (APos + quint64(ABytesWide) > size)
            return ~quint64(0);
        quint64 v = 0;
        for (int i = 0; i < ABytesWide; ++i) {
            const quint64 b = quint8(ABytes[qsizetype(APos) + (little ? ABytesWide - 1 - i : i)]);
            v = (v << 8) | b;
        }
        return v;
    };
    // Version 43 marks big TIFF, which has 8-byte offsets and counts, 20-byte entries and 8 bytes
    // for an inline value, against 4, 12 and 4 in the classic form.
    const bool big = get(2, 2) == 43;
    const quint64 none = ~quint64(0);
    const QString cut = QStringLiteral("The TIFF file is cut short: part of its page directory is missing");
    const quint64 directory = big ? get(8, 8) : get(4, 4);
    // Testing the offset first keeps the position sum in get from wrapping around.
    const quint64 count = directory > size ? none : big ? get(directory, 8) : get(directory, 2);
    const quint64 entrySize = big ? 20 : 12, inlineBytes = big ? 8 : 4;
    // The directory needs its count, its entries and the link to the next directory. Ten classic
    // entries at offset 8 take 2 + 120 + 4 bytes, so the file must have at least 134. Checking
    // count against size first keeps the product from overflowing.
    if (directory == none || count == none || count > size ||
        directory + (big ? 8 : 2) + count * entrySize + inlineBytes > size)
        return cut;
    // The values too long to sit in their entries (strip offsets and the
    // like) must lie inside the file too.
    for (quint64 i = 0; i < count; ++i) {
        const quint64 entry = directory + (big ? 8 : 2) + i * entrySize;
        const quint64 type = get(entry + 2, 2);
        const quint64 values = big ? get(entry + 4, 8) : get(entry + 4, 4);
        // Bytes per value, indexed by the entry's TIFF field type; 0 marks a number with no known
        // size.
        static const int typeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4, 0, 0, 8, 8, 8};
        const quint64 each = type < std::size(typeBytes) ? quint64(typeBytes[type]) : 0;
        // An entry that cannot be measured proves nothing about a cut, so it is passed over and
        // may end in the "damaged" answer. Dropping huge counts also keeps values * each within
        // range.
        if (each == 0 || values > size)
            continue;
        const quint64 at = big ? get(entry + 12, 8) : get(entry + 8, 4);
        // A hundred 4-byte strip offsets need 400 bytes, far more than fit in the entry, so the
        // entry holds a file position instead. Comparing with size - at avoids a sum that could
        // wrap.
        if (values * each > inlineBytes && (at > size || values * each > size - at))
            return cut;
    }
    const QString detail = TiffMessage(ALibraryMessage);
    return detail.isEmpty() ? QStringLiteral("The TIFF file's page directory is damaged")
                            : QStringLiteral("The TIFF file's page directory is damaged (%1)").arg(detail);
}

// Size and resolution of every directory; checks that each frame's data lies
// inside the file, so a truncated scan fails at load and not at its first
// draw. A damaged directory after the first ends the frames, and says so.
TTiffHeaders ReadTiffHeaders(const QByteArray& ABytes)
{
    TTiffMemory memory{ABytes, 0};
    // The "m" turns off memory mapping, so that all reading goes through the client procedures.
    TTiffHandle handle(memory, "rm");
    TIFF* tif = handle.Tiff();
    if (!tif)
        throw EInvalidGraphic(TiffOpenProblem(ABytes, handle.Error(QString())));
    TTiffHeaders result;
    std::vector<THeaderFrame>& frames = result.Frames;
    uint16_t pageNumber = 0, pageTotal = 0;
    // The total the file claims for itself. It lets a partial read tell how many pages were
    // expected, even when the damaged directory hides the rest of the chain.
    if (TIFFGetField(tif, TIFFTAG_PAGENUMBER, &pageNumber, &pageTotal) && pageTotal > 1)
        result.Partial.Total = pageTotal;
    // Throws while there is no good frame yet, and otherwise records how many were read and why
    // reading stopped. When it returns, the caller still has to leave the loop itself.
    auto damaged = [&](const QString& AReason) {
        if (frames.empty())
            throw EInvalidGraphic(AReason);
        result.Partial.Read = int(frames.size());
        result.Partial.Reason = AReason;
    };
    do {
        uint32_t w = 0, h = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        // Width and height stay 0 when their tags are missing, so this catches that too. The upper
        // limit is there because QSize holds ints.
        if (w == 0 || h == 0 || w > uint32_t(INT_MAX) || h > uint32_t(INT_MAX)) {
            damaged(QStringLiteral("TIFF frame %1 has no valid size").arg(frames.size() + 1));
            return result;
        }
        THeaderFrame frame;
        frame.Size = QSize(int(w), int(h));
        uint16_t unit = RESUNIT_INCH;
        // The defaulted call gives inches when the file names no unit.
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        // 118.11 dots per centimetre times 2.54 gives 300 dpi. With no absolute unit the two
        // numbers tell a ratio only, so the factor 0 makes the resolution unknown.
        const double perInch = unit == RESUNIT_INCH ? 1.0 : unit == RESUNIT_CENTIMETER ? 2.54 : 0.0;
        float x = 0, y = 0;
        if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x))
            frame.DpiX = x * perInch;
        if (TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y))
            frame.DpiY = y * perInch;
        const uint32_t pieces = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
        const auto fileSize = uint64_t(ABytes.size());
        for (uint32_t i = 0; i < pieces; ++i) {
            int error = 0;
            // Offsets and byte counts come from the directory alone; no picture data is decoded,
            // which keeps loading a long scan quick.
            const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &error);
            const uint64_t count = error ? 0 : TIFFGetStrileByteCountWithErr(tif, i, &error);
            // The offset is tested first, so the subtraction cannot go below zero. With a
            // 1000-byte file, a strip at 900 may hold at most 100 bytes.
            if (error || offset > fileSize || count > fileSize - offset) {
                damaged(QStringLiteral("The TIFF data is truncated (frame %1)").arg(frames.size() + 1));
                return result;
            }
        }
        frames.push_back(frame);
    } while (TIFFReadDirectory(tif));
    // TIFFReadDirectory ends quietly at the last directory and reports an
    // error at a damaged one.
    const QString error = handle.Error(QString());
    if (!error.isEmpty())
        damaged(TiffMessage(error));
    return result;
}

// Numbers without a name here are shown as they are, so the user can still look them up.
QString TiffCompressionName(uint16_t ACompression)
{
    switch (ACompression) {
    case COMPRESSION_OJPEG: return QStringLiteral("old-style JPEG");
    case COMPRESSION_JPEG: return QStringLiteral("JPEG");
    case COMPRESSION_JBIG: return QStringLiteral("JBIG");
    case COMPRESSION_THUNDERSCAN: return QStringLiteral("ThunderScan");
    case COMPRESSION_NEXT: return QStringLiteral("NeXT");
    case COMPRESSION_PIXARLOG: return QStringLiteral("Pixar log");
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24: return QStringLiteral("SGI log");
    case COMPRESSION_LZMA: return QStringLiteral("LZMA");
    case COMPRESSION_ZSTD: return QStringLiteral("Zstandard");
    case COMPRESSION_WEBP: return QStringLiteral("WebP");
    case 34712: return QStringLiteral("JPEG 2000");
    case 50002: return QStringLiteral("JPEG XL");
    default: return QStringLiteral("number %1").arg(ACompression);
    }
}

QString TiffPhotometricName(uint16_t APhotometric)
{
    switch (APhotometric) {
    case PHOTOMETRIC_MASK: return QStringLiteral("transparency mask");
    case PHOTOMETRIC_SEPARATED: return QStringLiteral("CMYK (separated)");
    case PHOTOMETRIC_YCBCR: return QStringLiteral("YCbCr");
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB: return QStringLiteral("L*a*b*");
    case PHOTOMETRIC_CFA: return QStringLiteral("camera raw (colour filter array)");
    case PHOTOMETRIC_LOGL:
    case PHOTOMETRIC_LOGLUV: return QStringLiteral("log luminance");
    case 34892: return QStringLiteral("linear raw");
    default: return QStringLiteral("number %1").arg(APhotometric);
    }
}

// What kind of TIFF frame AFrame is that this program cannot show (its
// compression, colour kind or sample format), in the user's words; empty
// when it is none of these and the frame must be damaged.
QString TiffUnsupportedKind(const QByteArray& ABytes, int AFrame)
{
    TTiffMemory memory{ABytes, 0};
    TTiffHandle handle(memory, "rm");
    TIFF* tif = handle.Tiff();
    if (!tif || !TIFFSetDirectory(tif, tdir_t(AFrame)))
        return QString();
    const QString advice = QStringLiteral(": save it as a TIFF with LZW, Group 4 or no compression, or as a PDF, "
                                          "and add that");
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression))
        return QStringLiteral("The picture uses %1 compression, which this program cannot read")
                   .arg(TiffCompressionName(compression)) + advice;
    uint16_t format = SAMPLEFORMAT_UINT, bits = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    if (format == SAMPLEFORMAT_IEEEFP || format == SAMPLEFORMAT_COMPLEXIEEEFP)
        return QStringLiteral("The picture's pixels are %1-bit floating-point numbers, which this program "
                              "cannot show").arg(bits) + advice;
    char message[1024] = {};
    // libtiff's own test of whether its RGBA conversion can take the frame; the text it leaves in
    // message is not shown to the user.
    if (!TIFFRGBAImageOK(tif, message)) {
        uint16_t photometric = 0;
        // The kinds up to PHOTOMETRIC_PALETTE are plain black-and-white, grey, RGB and palette, so
        // for those the colour kind is not the reason and the depth is tried next.
        if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) && photometric > PHOTOMETRIC_PALETTE)
            return QStringLiteral("The picture's colour kind, %1, is not shown by this program")
                       .arg(TiffPhotometricName(photometric)) + advice;
        if (bits > 16)
            return QStringLiteral("The picture's pixels have %1 bits per sample, which this program cannot show")
                       .arg(bits) + advice;
    }
    return QString();
}

// A tiled frame read tile by tile through libtiff's RGBA interface: Qt's
// reader takes bilevel pictures by scanlines, which tiles do not have. A
// bilevel frame becomes a one-bit picture (white where the pixel is light),
// any other an RGB one. Null when the frame is not tiled or does not read.
QImage ReadTiledTiffFrame(const QByteArray& ABytes, int AFrame)
{
    TTiffMemory memory{ABytes, 0};
    TTiffHandle handle(memory, "rm");
    TIFF* tif = handle.Tiff();
    if (!tif || !TIFFSetDirectory(tif, tdir_t(AFrame)) || !TIFFIsTiled(tif))
        return QImage();
    uint32_t width = 0, height = 0, tileWidth = 0, tileHeight = 0;
    uint16_t bits = 1, samples = 1;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    char message[1024] = {};
    // The size tests also protect the loops below, which would never advance with a tile size of
    // 0.
    if (!width || !height || !tileWidth || !tileHeight || !TIFFRGBAImageOK(tif, message))
        return QImage();
    // The bilevel form needs one bit an image pixel instead of 32, which matters for large scanned
    // drawings.
    const bool bilevel = bits == 1 && samples == 1;
    QImage image(int(width), int(height), bilevel ? QImage::Format_Mono : QImage::Format_RGB32);
    if (image.isNull())
        return QImage();
    if (bilevel) {
        image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        // The loop below only sets bits for light pixels, so the rest must start as black.
        image.fill(0);
    }
    // One buffer serves every tile; libtiff always fills it in the full tile size, also at the
    // right and bottom edges.
    std::vector<uint32_t> tile(size_t(tileWidth) * tileHeight);
    for (uint32_t y = 0; y < height; y += tileHeight)
        for (uint32_t x = 0; x < width; x += tileWidth) {
            // One tile that does not read discards the whole frame, so a picture with holes is
            // never shown.
            if (!TIFFReadRGBATile(tif, x, y, tile.data()))
                return QImage();
            // Edge tiles reach beyond the picture. At a width of 1000 with 256-pixel tiles, the
            // tile at x = 768 gives 232 columns.
            const uint32_t rows = std::min(tileHeight, height - y);
            const uint32_t columns = std::min(tileWidth, width - x);
            for (uint32_t r = 0; r < rows; ++r) {
                // The tile's raster starts at its bottom row.
                const uint32_t* from = tile.data() + size_t(tileHeight - 1 - r) * tileWidth;
                uchar* line = image.scanLine(int(y + r));
                for (uint32_t c = 0; c < columns; ++c) {
                    const uint32_t pixel = from[c];
                    const uint32_t column = x + c;
                    if (!bilevel)
                        reinterpret_cast<QRgb*>(line)[column] = qRgb(TIFFGetR(pixel), TIFFGetG(pixel), TIFFGetB(pixel));
                    else if (TIFFGetR(pixel) >= 128)
                        line[column >> 3] |= uchar(0x80 >> (column & 7));
                }
            }
        }
    return image;
}

// What WriteTiff gets for one frame. The resolution travels beside the picture, because a QImage
// cannot express an unknown one; 0 stands for that here.
struct TTiffFrame
{
    QImage Image;
    double DpiX = 0;
    double DpiY = 0;
};

// True when each index equals its own grey value, so the indices can be written as grey samples
// without a colour map. qRgb is opaque, so a table with transparent entries fails too.
bool IsGrayRamp(const QList<QRgb>& ATable)
{
    if (ATable.size() != 256)
        return false;
    for (int i = 0; i < 256; ++i)
        if (ATable[i] != qRgb(i, i, i))
            return false;
    return true;
}

// One directory: black-and-white frames as G4, every other frame LZW in its
// own depth (8-bit grey or palette, else RGB with or without alpha).
// A 16-entry table of even grey steps (0, 17, .. 255).
bool IsGray16Ramp(const QList<QRgb>& ATable)
{
    if (ATable.size() != 16)
        return false;
    for (int i = 0; i < 16; ++i)
        if (ATable[i] != qRgb(i * 17, i * 17, i * 17))
            return false;
    return true;
}

// Converts the picture to a layout whose rows can go to libtiff nearly unaltered, sets the tags,
// then writes the rows and closes the directory. Any failure throws, and WriteTiff replaces the
// text with libtiff's own when there is one.
void WriteTiffDirectory(TIFF* ATiff, const TTiffFrame& AFrame, int APage, int APages, TTiffCompression ACompression)
{
    enum { fkBilevel, fkGray, fkPalette, fkRgb, fkRgba } kind;
    QImage image = AFrame.Image;
    bool minIsWhite = false;
    // A palette of exactly 16 entries (the 16-colour and 16-grey formats) is
    // written with 4 bits a pixel.
    bool nibbles = false;
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
        const QList<QRgb> table = image.colorTable();
        // A one-bit picture with a short colour table is taken to have black for 0 and white for
        // 1.
        const QRgb c0 = table.size() > 0 ? table[0] : qRgb(0, 0, 0);
        const QRgb c1 = table.size() > 1 ? table[1] : qRgb(255, 255, 255);
        // Two distinct opaque greys count as black and white, the lighter one becoming white. Two
        // colours, equal greys or transparency need a form that keeps the table's real values.
        if (qIsGray(c0) && qIsGray(c1) && qGray(c0) != qGray(c1) && qAlpha(c0) == 255 && qAlpha(c1) == 255) {
            kind = fkBilevel;
            // When index 0 is the lighter one, the tag says so and the bits are written as they
            // are, without inverting them.
            minIsWhite = qGray(c0) > qGray(c1);
            // Turns the LSB-first format into MSB-first, the bit order TIFF expects by default.
            image.convertTo(QImage::Format_Mono);
        } else {
            kind = image.hasAlphaChannel() ? fkRgba : fkPalette;
            image.convertTo(kind == fkRgba ? QImage::Format_RGBA8888 : QImage::Format_Indexed8);
        }
        break;
    }
    case QImage::Format_Grayscale8:
        kind = fkGray;
        break;
    case QImage::Format_Indexed8:
        if (image.hasAlphaChannel()) {
            kind = fkRgba;
            image.convertTo(QImage::Format_RGBA8888);
        } else {
            const QList<QRgb> table = image.colorTable();
            // The table's size decides the depth, not the number of colours in use: exactly 16
            // entries give 4 bits, 15 or 17 give 8.
            nibbles = table.size() == 16;
            kind = IsGrayRamp(table) || IsGray16Ramp(table) ? fkGray : fkPalette;
        }
        break;
    default:
        kind = image.hasAlphaChannel() ? fkRgba : fkRgb;
        // Both formats store their bytes as R, G, B and then A, the order of contiguous TIFF
        // samples. Deeper formats come down to 8 bits a channel here.
        image.convertTo(kind == fkRgba ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        break;
    }

    const int w = image.width(), h = image.height();
    TIFFSetField(ATiff, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(ATiff, TIFFTAG_IMAGELENGTH, uint32_t(h));
    // Page numbers count from 0; ReadTiffHeaders reads the total back when such a file is loaded.
    if (APages > 1) {
        TIFFSetField(ATiff, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        TIFFSetField(ATiff, TIFFTAG_PAGENUMBER, uint16_t(APage), uint16_t(APages));
    }
    TIFFSetField(ATiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(ATiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // With only one axis known neither is written, and the frame comes back with an unknown
    // resolution.
    if (AFrame.DpiX > 0 && AFrame.DpiY > 0) {
        TIFFSetField(ATiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(ATiff, TIFFTAG_XRESOLUTION, float(AFrame.DpiX));
        TIFFSetField(ATiff, TIFFTAG_YRESOLUTION, float(AFrame.DpiY));
    }
    const int samples = kind == fkRgba ? 4 : kind == fkRgb ? 3 : 1;
    const int bits = kind == fkBilevel ? 1 : nibbles ? 4 : 8;
    TIFFSetField(ATiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(ATiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    if (kind == fkBilevel) {
        TIFFSetField(ATiff, TIFFTAG_PHOTOMETRIC, minIsWhite ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
        // Group 4 can hold one-bit pictures only, so ACompression is asked about here alone; the
        // other kinds are LZW whatever it says.
        TIFFSetField(ATiff, TIFFTAG_COMPRESSION, ACompression == tcLZW ? COMPRESSION_LZW : COMPRESSION_CCITTFAX4);
    } else {
        // Must come before the predictor tag, which libtiff knows only once a codec that uses it
        // has been chosen.
        TIFFSetField(ATiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        if (kind == fkPalette) {
            TIFFSetField(ATiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
            // TIFF wants a full colour map, 16 or 256 entries by depth. Entries beyond the
            // picture's own table stay black.
            const int entries = 1 << bits;
            std::vector<uint16_t> r(size_t(entries), 0), g(size_t(entries), 0), b(size_t(entries), 0);
            const QList<QRgb> table = image.colorTable();
            for (int i = 0; i < std::min<int>(entries, table.size()); ++i) {
                // Stretches 8 bits to the map's 16 so that the ends meet: 255 * 257 = 65535, and
                // 128 becomes 32896.
                r[i] = uint16_t(qRed(table[i]) * 257);
                g[i] = uint16_t(qGreen(table[i]) * 257);
                b[i] = uint16_t(qBlue(table[i]) * 257);
            }
            TIFFSetField(ATiff, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
        } else {
            TIFFSetField(ATiff, TIFFTAG_PHOTOMETRIC, kind == fkGray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
            // libtiff's predictor takes 8-bit samples only.
            if (!nibbles)
                TIFFSetField(ATiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        }
        if (kind == fkRgba) {
            // Tells readers that the colours are not multiplied by alpha, which is how
            // Format_RGBA8888 keeps them.
            const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(ATiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
        }
    }
    // The default strip size depends on the row length, so the width, depth and sample count have
    // to be set by now.
    TIFFSetField(ATiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(ATiff, 0));

    // libtiff's predictor rewrites the row it is given: hand it a copy.
    const tmsize_t lineSize = TIFFScanlineSize(ATiff);
    if (lineSize <= 0)
        throw EInvalidGraphic(QStringLiteral("Cannot write TIFF frame %1").arg(APage + 1));
    std::vector<uchar> line(size_t(lineSize), 0);
    // QImage pads its rows to 4 bytes and TIFF does not: 101 RGB pixels are 303 bytes in the file
    // and 304 in memory. The smaller size keeps the copy inside both buffers.
    const size_t copy = std::min<size_t>(size_t(lineSize), size_t(image.bytesPerLine()));
    for (int y = 0; y < h; ++y) {
        if (nibbles) {
            // Two pixels a byte, the first in the high half.
            const uchar* source = image.constScanLine(y);
            // The pixels are ORed in, so what the previous row left must be cleared first.
            std::fill(line.begin(), line.end(), uchar(0));
            // Indices 3 and 10 become the byte 0x3A. With an odd width the last low half stays 0.
            for (int x = 0; x < w; ++x)
                line[size_t(x / 2)] |= uchar((source[x] & 0x0F) << (x % 2 ? 0 : 4));
        } else
            std::memcpy(line.data(), image.constScanLine(y), copy);
        if (TIFFWriteScanline(ATiff, line.data(), uint32_t(y), 0) < 0)
            throw EInvalidGraphic(QStringLiteral("Cannot write TIFF frame %1").arg(APage + 1));
    }
    // Ends this frame's directory; the tags set next belong to a new one.
    if (!TIFFWriteDirectory(ATiff))
        throw EInvalidGraphic(QStringLiteral("Cannot write TIFF frame %1").arg(APage + 1));
}

// Asks for one frame at a time, so a long scan never holds all its pages.
void WriteTiff(QIODevice& AStream, int ACount, const std::function<TTiffFrame(int)>& AFrame,
               TTiffCompression ACompression)
{
    if (ACount <= 0)
        throw EInvalidGraphic(QStringLiteral("A TIFF file needs at least one frame"));
    // The file is built in memory and reaches AStream only when complete, so a frame that fails
    // leaves the stream untouched. It also gives libtiff the seeking that AStream may not offer.
    TTiffMemory memory;
    TTiffHandle handle(memory, "w");
    if (!handle.Tiff())
        throw EInvalidGraphic(handle.Error(QStringLiteral("Cannot create a TIFF file")));
    try {
        for (int i = 0; i < ACount; ++i) {
            const TTiffFrame frame = AFrame(i);
            if (frame.Image.isNull())
                throw EInvalidGraphic(QStringLiteral("TIFF frame %1 has no pixels").arg(i + 1));
            WriteTiffDirectory(handle.Tiff(), frame, i, ACount, ACompression);
        }
    } catch (const EInvalidGraphic& e) {
        // libtiff's first message says more than the general text thrown here, so it takes its
        // place when there is one.
        throw EInvalidGraphic(handle.Error(e.Message()));
    }
    // Must come before memory.Data is read, so that everything libtiff holds has been written to
    // it.
    handle.Close();
    if (AStream.write(memory.Data) != memory.Data.size())
        throw EInvalidGraphic(AStream.errorString());
}

// ---- Other kinds' headers ---------------------------------------------------------------

quint32 Big32(const QByteArray& ABytes, qsizetype APos) { return qFromBigEndian<quint32>(ABytes.constData() + APos); }
// Like its neighbours, this reads from any alignment but does not check bounds; callers must make
// sure the bytes exist.
quint16 Big16(const QByteArray& ABytes, qsizetype APos) { return qFromBigEndian<quint16>(ABytes.constData() + APos); }
qint32 Little32(const QByteArray& ABytes, qsizetype APos) { return qFromLittleEndian<qint32>(ABytes.constData() + APos); }
quint16 Little16(const QByteArray& ABytes, qsizetype APos) { return qFromLittleEndian<quint16>(ABytes.constData() + APos); }

// Walks the chunks to IEND without inflating any (a PNG cut short fails at
// load) and takes the resolution from pHYs.
void ScanPng(const QByteArray& ABytes, double& ADpiX, double& ADpiY)
{
    // Skips the 8-byte signature. Each chunk is a 4-byte length, a 4-byte type, the data and a
    // 4-byte checksum, so an IHDR of 13 bytes moves pos from 8 to 33.
    qsizetype pos = 8;
    while (pos + 12 <= ABytes.size()) {
        const quint32 length = Big32(ABytes, pos);
        const QByteArray type = ABytes.mid(pos + 4, 4);
        // The subtraction is done on the file size, so a large length cannot overflow pos. A chunk
        // reaching past the end leads to the throw below.
        if (length > 0x7FFFFFFFu || qint64(length) > ABytes.size() - pos - 12)
            break;
        // The data starts at pos + 8 with two 4-byte densities, so the unit is the byte at pos +
        // 16. Any other unit gives a ratio only, and the resolution stays 0.
        if (type == "pHYs" && length >= 9 && ABytes.at(pos + 16) == 1) { // unit: metre
            ADpiX = Big32(ABytes, pos + 8) * 0.0254;
            ADpiY = Big32(ABytes, pos + 12) * 0.0254;
        }
        if (type == "IEND")
            return;
        pos += 12 + qsizetype(length);
    }
    throw EInvalidGraphic(QStringLiteral("The PNG data is truncated"));
}

// The JFIF density, if the file has one before its scan data.
void ScanJpeg(const QByteArray& ABytes, double& ADpiX, double& ADpiY)
{
    const auto* b = reinterpret_cast<const uchar*>(ABytes.constData());
    // Past the two-byte start marker.
    qsizetype pos = 2;
    while (pos + 4 <= ABytes.size() && b[pos] == 0xFF) {
        const uchar marker = b[pos + 1];
        // A marker may be preceded by extra FF bytes as filling, so step over one and look again.
        if (marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // scan data or end: no header follows
            return;
        const quint16 length = Big16(ABytes, pos + 2);
        // Counted from the marker, the name is at 4, the unit at 11 and the two densities at 12
        // and 14, which is why 16 bytes must be present.
        if (marker == 0xE0 && length >= 16 && pos + 16 <= ABytes.size() &&
            std::memcmp(b + pos + 4, "JFIF\0", 5) == 0) {
            const uchar units = b[pos + 11];
            // Unit 0 means that the densities give the pixel's aspect ratio only, so they become
            // 0, unknown.
            const double perInch = units == 1 ? 1.0 : units == 2 ? 2.54 : 0.0;
            ADpiX = Big16(ABytes, pos + 12) * perInch;
            ADpiY = Big16(ABytes, pos + 14) * perInch;
            return;
        }
        // The length counts its own two bytes but not the marker: a segment of 16 at position 2 is
        // followed by one at 20.
        pos += 2 + length;
    }
}

// The resolution of a Windows bitmap; an uncompressed one must hold all its rows.
void ScanBmp(const QByteArray& ABytes, double& ADpiX, double& ADpiY)
{
    // 54 bytes are the 14-byte file header and the 40-byte info header. Older, shorter info
    // headers have no resolution, so it stays unknown.
    if (ABytes.size() < 54 || Little32(ABytes, 14) < 40)
        return;
    const qint64 width = Little32(ABytes, 18);
    // A negative height marks rows stored from the top down; widening before std::abs keeps the
    // smallest 32-bit value from overflowing.
    const qint64 height = std::abs(qint64(Little32(ABytes, 22)));
    const int bits = Little16(ABytes, 28);
    const qint32 compression = Little32(ABytes, 30);
    ADpiX = DpiFromDotsPerMeter(Little32(ABytes, 38));
    ADpiY = DpiFromDotsPerMeter(Little32(ABytes, 42));
    // Types 0 and 3 store plain rows, so their size can be worked out; the packed types have no
    // length known from the header.
    if ((compression == 0 || compression == 3) && width > 0 && bits > 0) {
        // Rows are padded to 4 bytes: 101 pixels of 24 bits are 2424 bits, and (2424 + 31) / 32 *
        // 4 gives 304 bytes.
        const qint64 stride = ((width * bits + 31) / 32) * 4;
        if (qint64(quint32(Little32(ABytes, 10))) + stride * height > ABytes.size())
            throw EInvalidGraphic(QStringLiteral("The bitmap data is truncated"));
    }
}

// Lets Qt identify the format from the bytes and supplies the resolution by the scans above, for
// PNG, JPEG and BMP only. Every frame gets the same resolution, as it is read once for the file.
std::vector<THeaderFrame> ReadOtherHeaders(const QByteArray& ABytes)
{
    QBuffer buffer;
    buffer.setData(ABytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        throw EInvalidGraphic(reader.errorString());
    const QByteArray format = reader.format();
    double dpiX = 0, dpiY = 0;
    if (format == "png")
        ScanPng(ABytes, dpiX, dpiY);
    else if (format == "jpeg" || format == "jpg")
        ScanJpeg(ABytes, dpiX, dpiY);
    else if (format == "bmp")
        ScanBmp(ABytes, dpiX, dpiY);
    std::vector<THeaderFrame> frames;
    // A reader may answer 0 when it cannot count its images; there is still one to show.
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        // An invalid size (a reader that cannot tell) is learnt when decoded.
        frames.push_back(THeaderFrame{reader.size(), dpiX, dpiY});
    }
    return frames;
}

// A JPEG must end with its end marker after its scan data: Qt's reader
// fills a stream cut short with grey instead of failing.
bool JpegDataComplete(const QByteArray& ABytes)
{
    // Data of any other format passes, so DecodeAll can ask without knowing the format.
    if (!ABytes.startsWith("\xFF\xD8"))
        return true;
    const qsizetype scan = ABytes.indexOf("\xFF\xDA");
    return scan >= 0 && ABytes.lastIndexOf("\xFF\xD9") > scan;
}

const QImage& NullImage()
{
    // Image() returns a reference, so an empty picture needs an object that outlives the call.
    static const QImage image;
    return image;
}

} // namespace

void WriteTiffFrames(QIODevice& AStream, const std::vector<QImage>& AFrames, TTiffCompression ACompression)
{
    // Capturing by reference is enough, because the frames are all written before this returns.
    WriteTiffFrames(AStream, int(AFrames.size()), [&AFrames](int i) { return AFrames[size_t(i)]; }, ACompression);
}

void WriteTiffFrames(QIODevice& AStream, int ACount, const std::function<QImage(int)>& AFrame,
                     TTiffCompression ACompression)
{
    WriteTiff(
        AStream, ACount,
        [&AFrame](int i) {
            // Here the resolution is the image's own, rounded back to whole dpi;
            // SaveFramesToStream uses the one kept in the frame instead.
            const QImage image = AFrame(i);
            return TTiffFrame{image, DpiFromDotsPerMeter(image.dotsPerMeterX()),
                              DpiFromDotsPerMeter(image.dotsPerMeterY())};
        },
        ACompression);
}

bool IsTiffBytes(const QByteArray& ABytes) { return IsTiffData(ABytes); }

// ---- TqvRasterGraphic -----------------------------------------------------------------

TqvRasterGraphic::TqvRasterGraphic(const TqvGraphicClass* AClass, QImage AImage) : FClass(AClass)
{
    // A null image leaves the graphic without frames; the methods below then answer 0 or an empty
    // picture.
    if (!AImage.isNull())
        AddFrame(std::move(AImage));
}

int TqvRasterGraphic::Width()
{
    if (FFrames.empty())
        return 0;
    const TFrame& f = FFrames[size_t(FActiveFrame)];
    // The size from the header avoids decoding. When it is not valid the frame is decoded, so this
    // can take time and can throw as FramePixels does.
    return f.Size.isValid() ? f.Size.width() : FramePixels(FActiveFrame).width();
}

int TqvRasterGraphic::Height()
{
    if (FFrames.empty())
        return 0;
    const TFrame& f = FFrames[size_t(FActiveFrame)];
    return f.Size.isValid() ? f.Size.height() : FramePixels(FActiveFrame).height();
}

// 0 stands for an unknown resolution as well as for a picture without frames.
double TqvRasterGraphic::DpiX() { return FFrames.empty() ? 0 : FFrames[size_t(FActiveFrame)].DpiX; }
double TqvRasterGraphic::DpiY() { return FFrames.empty() ? 0 : FFrames[size_t(FActiveFrame)].DpiY; }

void TqvRasterGraphic::SetActiveFrame(int AFrame)
{
    if (AFrame < 0 || AFrame >= FrameCount())
        throw EInvalidGraphic(QStringLiteral("Frame %1 does not exist (the picture has %2)").arg(AFrame).arg(FrameCount()));
    // Set before the loop drops pixels. Afterwards a reference that Image() gave for an unchanged
    // earlier frame refers to an empty image, so callers that need it longer must hold a copy.
    FActiveFrame = AFrame;
    // Only the frame in use keeps its decoded pixels; changed frames have no
    // other copy.
    for (size_t i = 0; i < FFrames.size(); ++i)
        if (int(i) != AFrame && !FFrames[i].Changed)
            FFrames[i].Pixels = QImage();
}

// Decodes on first use and keeps the result, although the method is const. AFrame is not checked.
// The reference points into FFrames, so AddFrame or a new load makes it invalid.
const QImage& TqvRasterGraphic::FramePixels(int AFrame) const
{
    const TFrame& f = FFrames[size_t(AFrame)];
    // A changed frame must not be decoded again, since FSourceBytes still holds its old pixels; it
    // returns what it has, even if that is null.
    if (!f.Pixels.isNull() || f.Changed || FSourceBytes.isEmpty())
        return f.Pixels;
    QString message;
    QImage image = DecodeFrame(AFrame, message);
    if (image.isNull()) {
        // Opens the TIFF once more to find out why, which happens only after a failure.
        const QString unsupported = IsTiffData(FSourceBytes) ? TiffUnsupportedKind(FSourceBytes, AFrame) : QString();
        if (!unsupported.isEmpty())
            message = unsupported;
        if (!FFileName.isEmpty())
            message = QStringLiteral("%1: %2").arg(QFileInfo(FFileName).fileName(), message);
        // The separate type lets callers tell a picture that is whole but of an unreadable kind
        // from a damaged one.
        if (!unsupported.isEmpty())
            throw EUnsupportedGraphic(message);
        throw EInvalidGraphic(message);
    }
    f.Pixels = std::move(image);
    return f.Pixels;
}

QImage TqvRasterGraphic::DecodeFrame(int AFrame, QString& AError) const
{
    QBuffer buffer;
    buffer.setData(FSourceBytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image;
    // Frame 0 needs no jump, so readers that cannot jump still give their only picture.
    if (AFrame == 0 || reader.jumpToImage(AFrame))
        image = reader.read();
    // Qt goes first and the tile route is its fallback; that one returns null for frames that are
    // not tiled, so Qt's error text still applies.
    if (image.isNull() && IsTiffData(FSourceBytes))
        image = ReadTiledTiffFrame(FSourceBytes, AFrame);
    if (image.isNull())
        AError = reader.errorString();
    return image;
}

// Proves that the frames really decode, which loading does not do. A failure in the first frame
// throws; a later one shortens the picture and is recorded in FPartialRead.
void TqvRasterGraphic::DecodeAll()
{
    if (FSourceBytes.isEmpty())
        return;
    // Decoding would not reveal a cut JPEG, so this has to be checked before the loop.
    if (!IsTiffData(FSourceBytes) && !JpegDataComplete(FSourceBytes))
        throw EInvalidGraphic(QStringLiteral("The JPEG data is cut short"));
    for (int i = 0; i < FrameCount(); ++i) {
        try {
            FramePixels(i);
        } catch (const EInvalidGraphic& e) {
            if (i == 0)
                throw;
            // The frames before the first that does not decode stay.
            const int total = std::max(FPartialRead.Total, FrameCount());
            FFrames.resize(size_t(i));
            // The active frame may be among those removed, so it moves back to the last one left.
            FActiveFrame = std::min(FActiveFrame, i - 1);
            FPartialRead = TqvPartialRead{i, total, e.Message()};
            return;
        }
        ReportReadProgress(i + 1, FrameCount());
        // One frame's pixels in memory at a time.
        TFrame& f = FFrames[size_t(i)];
        if (i != FActiveFrame && !f.Changed)
            f.Pixels = QImage();
    }
}

const QImage& TqvRasterGraphic::Image() const
{
    return FFrames.empty() ? NullImage() : FramePixels(FActiveFrame);
}

// Tells whether Image() would answer at once; asking does not start a decode.
bool TqvRasterGraphic::PixelsLoaded() const
{
    return !FFrames.empty() && !FFrames[size_t(FActiveFrame)].Pixels.isNull();
}

// Scales the active frame to fill ARect. The first draw of a frame may decode it, so it can throw.
void TqvRasterGraphic::Draw(QPainter& ACanvas, const QRectF& ARect)
{
    const QImage& image = Image();
    if (!image.isNull())
        ACanvas.drawImage(ARect, image);
}

void TqvRasterGraphic::LoadFromFile(const QString& AFileName)
{
    TqvGraphic::LoadFromFile(AFileName);
    // Set last, because LoadFromStream clears the name. FramePixels puts its last part in front of
    // error messages.
    FFileName = AFileName;
}

// Returns false and leaves the graphic as it was when the bytes are not TIFF, so a caller can go
// on to its own format.
bool TqvRasterGraphic::LoadIfTiffBytes(QByteArray& ABytes)
{
    if (!IsTiffBytes(ABytes))
        return false;
    QBuffer plain(&ABytes);
    plain.open(QIODevice::ReadOnly);
    // The qualified name runs this class's loader even when a derived class has its own, which
    // might otherwise lead back here.
    TqvRasterGraphic::LoadFromStream(plain);
    return true;
}

// For callers that have already worked out the headers; nothing is checked or decoded. The headers
// must stand in the order of the images in ABytes, because DecodeFrame finds an image by its
// index.
void TqvRasterGraphic::LoadFrames(QByteArray ABytes, const std::vector<TFrameHeader>& AFrames)
{
    FFrames.clear();
    for (const TFrameHeader& h : AFrames)
        FFrames.push_back(TFrame{h.Size, h.DpiX, h.DpiY, QImage(), false});
    FSourceBytes = std::move(ABytes);
    FActiveFrame = 0;
    FChanged = false;
    FFileName.clear();
}

// Picks the reader by the bytes and not by FClass. Everything that can throw comes before the
// first member is changed, so a failed load keeps the previous picture.
void TqvRasterGraphic::LoadFromStream(QIODevice& AStream)
{
    QByteArray bytes = AStream.readAll();
    TqvPartialRead partial;
    std::vector<THeaderFrame> headers;
    if (IsTiffData(bytes)) {
        TTiffHeaders tiff = ReadTiffHeaders(bytes);
        headers = std::move(tiff.Frames);
        partial = tiff.Partial;
    } else
        headers = ReadOtherHeaders(bytes);
    FPartialRead = partial;
    FFrames.clear();
    for (const THeaderFrame& h : headers)
        FFrames.push_back(TFrame{h.Size, h.DpiX, h.DpiY, QImage(), false});
    FSourceBytes = std::move(bytes);
    FActiveFrame = 0;
    FChanged = false;
    FFileName.clear();
}

// The format for re-encoding follows from the class, not from the data that was loaded. It names
// the format for QImageWriter; TIFF kinds go through WriteTiff instead.
QByteArray TqvRasterGraphic::SaveFormat() const
{
    if (FClass == TBitmapClass())
        return "BMP";
    if (FClass == TIconClass())
        return "ICO";
    if (FClass->InheritsFrom(TJpegGraphicClass()) || FClass->InheritsFrom(TJPEGImageClass()))
        return "JPG";
    if (IsTiffKind())
        return "TIFF";
    // Qt reads GIF but does not write it.
    return "PNG";
}

bool TqvRasterGraphic::IsTiffKind() const { return FClass->InheritsFrom(TTiffGraphicClass()); }

// An unchanged picture goes out byte for byte, with no loss from encoding again and whatever
// format it was loaded in. A changed one is written in its class's format.
void TqvRasterGraphic::SaveToStream(QIODevice& AStream)
{
    if (!PixelsChanged()) {
        if (AStream.write(FSourceBytes) != FSourceBytes.size())
            throw EInvalidGraphic(AStream.errorString());
        return;
    }
    // A picture without frames writes nothing and reports no error.
    if (FFrames.empty())
        return;
    if (IsTiffKind()) {
        SaveFramesToStream(AStream);
        return;
    }
    QImageWriter writer(&AStream, SaveFormat());
    // These kinds save the active frame only, while TIFF kinds save them all.
    if (!writer.write(Image()))
        throw EInvalidGraphic(writer.errorString());
}

void TqvRasterGraphic::SaveFramesToStream(QIODevice& AStream)
{
    WriteTiff(AStream, FrameCount(), [this](int i) {
        TFrame& f = FFrames[size_t(i)];
        // The frame shares the pixels before f lets go of them, so clearing f.Pixels below does
        // not empty what is returned.
        TTiffFrame frame{FramePixels(i), f.DpiX, f.DpiY};
        if (i != FActiveFrame && !f.Changed)
            f.Pixels = QImage(); // decoded for this write only
        return frame;
    }, FTiffCompression);
}

// Applies to the active frame. Negative values become 0, unknown; the pixels and both change flags
// stay as they are.
void TqvRasterGraphic::SetDpi(double ADpiX, double ADpiY)
{
    if (FFrames.empty())
        return;
    TFrame& f = FFrames[size_t(FActiveFrame)];
    f.DpiX = std::max(0.0, ADpiX);
    f.DpiY = std::max(0.0, ADpiY);
}

// Replaces the active frame's pixels, or adds a first frame when there is none. The size and
// resolution are read before the image is moved from.
void TqvRasterGraphic::SetImage(QImage AImage)
{
    if (FFrames.empty()) {
        AddFrame(std::move(AImage));
        return;
    }
    TFrame& f = FFrames[size_t(FActiveFrame)];
    f.Size = AImage.size();
    // A QImage cannot hold an unknown resolution: pixels made from a frame
    // without one come back with Qt's default, which must not turn into a
    // made-up scale.
    const QImage plain(1, 1, QImage::Format_Mono);
    // All conditions are needed: a frame that had 300 dpi takes the new image's value, even if
    // that happens to be the default.
    const bool unknown = f.DpiX <= 0 && f.DpiY <= 0 && AImage.dotsPerMeterX() == plain.dotsPerMeterX() &&
                         AImage.dotsPerMeterY() == plain.dotsPerMeterY();
    f.DpiX = unknown ? 0 : DpiFromDotsPerMeter(AImage.dotsPerMeterX());
    f.DpiY = unknown ? 0 : DpiFromDotsPerMeter(AImage.dotsPerMeterY());
    f.Pixels = std::move(AImage);
    f.Changed = true;
    FChanged = true;
}

// Adds at the end, so loaded frames keep the index they have in FSourceBytes; the active frame
// does not change. The frame counts as changed because its pixels have no other copy.
void TqvRasterGraphic::AddFrame(QImage AImage)
{
    TFrame f;
    f.Size = AImage.size();
    f.DpiX = DpiFromDotsPerMeter(AImage.dotsPerMeterX());
    f.DpiY = DpiFromDotsPerMeter(AImage.dotsPerMeterY());
    f.Pixels = std::move(AImage);
    f.Changed = true;
    FFrames.push_back(std::move(f));
    FChanged = true;
}

// Takes over the whole state except FClass, so the target keeps its own kind. Pixels and bytes are
// Qt's shared types, so the copying is cheap and a later change to one graphic does not reach the
// other.
void TqvRasterGraphic::Assign(const TqvGraphic& ASource)
{
    const auto* raster = dynamic_cast<const TqvRasterGraphic*>(&ASource);
    if (!raster) {
        TqvGraphic::Assign(ASource);
        return;
    }
    FFrames = raster->FFrames;
    FActiveFrame = raster->FActiveFrame;
    FSourceBytes = raster->FSourceBytes;
    FChanged = raster->FChanged;
    FFileName = raster->FFileName;
    FTiffCompression = raster->FTiffCompression;
    FTransparent = raster->FTransparent;
    FPartialRead = raster->FPartialRead;
}

// ---- Classes --------------------------------------------------------------------------

namespace {

// The descriptor is made first and Create after it, because the lambda needs the descriptor's
// address. It is never deleted, as graphics and the lambda keep that pointer.
const TqvGraphicClass* RasterKind(const TqvGraphicClass* AParent, const char* AName)
{
    auto* c = new TqvGraphicClass{QString::fromLatin1(AName), AParent, {}};
    c->Create = [c]() -> std::unique_ptr<TqvGraphic> { return std::make_unique<TqvRasterGraphic>(c); };
    return c;
}

} // namespace

// Create is not set here: this class is the common parent of the kinds below.
const TqvGraphicClass* TqvRasterGraphicClass()
{
    static const TqvGraphicClass c{QStringLiteral("TqvRasterGraphic"), TqvGraphicBaseClass(), {}};
    return &c;
}

// The static makes each descriptor once, on the first call, and returns the same pointer from then
// on. SaveFormat compares these pointers, so there must be only one per kind. A parent is created
// on demand by its own function.
#define QV_RASTER_KIND(func, parent, name)                          \
    const TqvGraphicClass* func()                                   \
    {                                                               \
        static const TqvGraphicClass* c = RasterKind(parent, name); \
        return c;                                                   \
    }

QV_RASTER_KIND(TBitmapClass, TqvRasterGraphicClass(), "TBitmap")
QV_RASTER_KIND(TIconClass, TqvRasterGraphicClass(), "TIcon")
QV_RASTER_KIND(TJpegGraphicClass, TqvRasterGraphicClass(), "TJpegGraphic")
QV_RASTER_KIND(TJPEGImageClass, TqvRasterGraphicClass(), "TJPEGImage")
QV_RASTER_KIND(TTiffGraphicClass, TqvRasterGraphicClass(), "TTiffGraphic")
QV_RASTER_KIND(TTifGraphicClass, TTiffGraphicClass(), "TTifGraphic")
QV_RASTER_KIND(TqvPLNGraphicClass, TTiffGraphicClass(), "TqvPLNGraphic")
QV_RASTER_KIND(TdxPNGImageClass, TqvRasterGraphicClass(), "TdxPNGImage")
QV_RASTER_KIND(TGIFImageClass, TqvRasterGraphicClass(), "TGIFImage")

#undef QV_RASTER_KIND

std::shared_ptr<TqvGraphic> NewBitmapGraphic(QImage AImage)
{
    // With a null image the bitmap has no frames, and its width and height are 0.
    return std::make_shared<TqvRasterGraphic>(TBitmapClass(), std::move(AImage));
}
