/*
 * Recognises a file's kind from its leading bytes and words a message when the extension says
 * otherwise. FileContentKind runs its signature tests in a fixed order, and the first match wins.
 * FileContentKindMismatch feeds it the head of a file, then compares the graphic classes found for
 * the two extensions. An empty message stands both for agreement and for content that could not be
 * read or recognised.
 */
#include "pages/qvFileContentKind.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "pages/qvGraphic.h"

namespace {

// Reads four bytes as a little-endian number, so 01 00 00 00 gives 1. Too short a head reads as 0,
// which matches none of the values tested here.
quint32 FileKindU32(const QByteArray& ABytes, qsizetype AOffset)
{
    if (ABytes.size() < AOffset + 4)
        return 0;
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(ABytes[AOffset + i]);
    return v;
}

// The kind an extension names, for the message ("a DWG drawing").
QString KindOfExtension(const QString& AExtension)
{
    // Extensions of one kind must carry exactly the same text: FileContentKindMismatch compares
    // these names to accept "tiff" where the content says "tif".
    static const struct {
        const char* Extension;
        const char* Name;
    } kinds[] = {
        {"pdf", "a PDF document"}, {"tif", "a TIFF picture"},  {"tiff", "a TIFF picture"},
        {"png", "a PNG picture"},  {"jpg", "a JPEG picture"},  {"jpeg", "a JPEG picture"},
        {"gif", "a GIF picture"},  {"djvu", "a DjVu document"}, {"djv", "a DjVu document"},
        {"dwg", "a DWG drawing"},  {"dxf", "a DXF drawing"},   {"emf", "an enhanced metafile"},
        {"wmf", "a Windows metafile"}, {"bmp", "a bitmap picture"}, {"cal", "a CALS raster"},
    };
    const QString ext = AExtension.toLower();
    for (const auto& k : kinds)
        if (ext == QLatin1String(k.Extension))
            return QString::fromLatin1(k.Name);
    return QStringLiteral("a .%1 file").arg(ext);
}

} // namespace

TqvFileContentKind FileContentKind(const QByteArray& AHead)
{
    auto kind = [](const char* AName, const char* AExtension) {
        return TqvFileContentKind{QString::fromLatin1(AName), QString::fromLatin1(AExtension)};
    };
    if (AHead.startsWith("%PDF"))
        return kind("a PDF document", "pdf");
    if (AHead.startsWith("II*\0") || AHead.startsWith("MM\0*") || AHead.startsWith("II+\0") ||
        AHead.startsWith("MM\0+"))
        return kind("a TIFF picture", "tif");
    if (AHead.startsWith("\x89PNG\r\n\x1a\n"))
        return kind("a PNG picture", "png");
    if (AHead.startsWith("\xFF\xD8\xFF"))
        return kind("a JPEG picture", "jpg");
    if (AHead.startsWith("GIF87a") || AHead.startsWith("GIF89a"))
        return kind("a GIF picture", "gif");
    if (AHead.startsWith("AT&TFORM"))
        return kind("a DjVu document", "djvu");
    static const QRegularExpression dwg(QStringLiteral("^AC[0-9]{4}"));
    if (dwg.match(QString::fromLatin1(AHead.left(6))).hasMatch())
        return kind("a DWG drawing", "dwg");
    if (AHead.startsWith("AutoCAD Binary DXF"))
        return kind("a binary DXF drawing", "dxf");
    // Text DXF opens with group code 0 and SECTION, here after at most one 999 comment pair. The
    // whitespace allowed before each line break also takes a carriage return.
    static const QRegularExpression dxf(QStringLiteral("^\\s*(999\\s*\\n[^\\n]*\\n\\s*)?0\\s*\\n\\s*SECTION\\s"));
    if (dxf.match(QString::fromLatin1(AHead)).hasMatch())
        return kind("a DXF drawing", "dxf");
    // A leading 1 alone is too common to decide, so the value at offset 40 must agree; a head
    // under 44 bytes reads 0 there and fails.
    if (FileKindU32(AHead, 0) == 1 && FileKindU32(AHead, 40) == 0x464D4520)
        return kind("an enhanced metafile", "emf");
    if (FileKindU32(AHead, 0) == 0x9AC6CDD7)
        return kind("a Windows metafile", "wmf");
    if (AHead.startsWith("PK\x03\x04"))
        return kind("a ZIP archive", "");
    const QByteArray lower = AHead.left(512).trimmed().toLower();
    if (lower.startsWith("<!doctype html") || lower.startsWith("<html") || lower.contains("<html"))
        return kind("a web page", "");
    return {};
}

QString FileContentKindMismatch(const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const TqvFileContentKind content = FileContentKind(f.read(1024));
    if (content.Name.isEmpty())
        return QString();
    const QFileInfo info(AFileName);
    const QString ext = info.suffix();
    // When this is null the early return below cannot apply, so recognised content yields a
    // message whatever its kind.
    const TqvGraphicClass* named = GetQvFileFormats()->FindExt(ext);
    const TqvGraphicClass* actual =
        content.Extension.isEmpty() ? nullptr : GetQvFileFormats()->FindExt(content.Extension);
    // Two extensions of one kind (".tif" and ".tiff") are no mismatch.
    if (named && (named == actual || KindOfExtension(ext) == KindOfExtension(content.Extension)))
        return QString();
    // The three-argument arg() fills all places in one pass, so a %1 or %2 inside the file name
    // stays plain text.
    const QString head = QStringLiteral("\"%1\" holds %2, not %3 as its name says")
                             .arg(AFileName, content.Name, KindOfExtension(ext));
    if (!actual)
        return head + QStringLiteral(": this program does not read it");
    return head + QStringLiteral(": rename it to \"%1.%2\" and add it again")
                      .arg(info.completeBaseName(), content.Extension);
}
