/*
 * Opens a ZIP archive, indexes its entry names, parses its tree XML and feeds payload entries to
 * the properties of the objects made from that tree. Open comes first: it fills the name indexes
 * and sets FBudget, the number of bytes that may still be extracted. LoadXML and ReadEntry both
 * draw on that one budget, so the cap holds for the archive as a whole and not for each entry.
 * Payloads are found by a key made of object names and a file name, which PathSegments and the
 * property's GUID supply. Objects are created from elements separately, after their class has been
 * checked.
 */
#include "jobs/qvArchiveTreeReader.h"

#include "base/qvOutsideXML.h"

#include "base/qvZipFiles.h"
#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "model/qvAlias.h"
#include "model/qvFileProperty.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvObjectXML.h"
#include "model/qvObjects.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "pages/qvGraphic.h"
#include "storage/qvRoot.h"
#include "storage/qvStorage.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <sstream>
#include <zip.h>

namespace {

const QString cXMLEntry = QStringLiteral("XMLData.XML");
// Separates the segments of an index key: no object name holds it.
const QChar cKeySeparator = QChar(0x1F);

// A setting of zero or less counts as 1, so a cap cannot be switched off by it. Without a settings
// object the default applies.
qint64 SettingCap(const char* AName, qint64 ADefault)
{
    TqvSettings* settings = Settings();
    const qint64 v = settings ? settings->GetSettingAsInteger(QString::fromLatin1(AName), int32_t(ADefault)) : ADefault;
    return std::max<qint64>(1, v);
}

} // namespace

namespace qvArchiveTreeReader {
// Frees a buffer the XML parser allocated.
struct TParserFree
{
    void operator()(char* AData) const { pugi::get_memory_deallocation_function()(AData); }
};
// Closes the entry on every way out of LoadXML, exceptions and a stop by the progress function
// included.
struct TEntryClose
{
    void operator()(zip_file_t* AFile) const { zip_fclose(AFile); }
};
} // namespace qvArchiveTreeReader

TqvArchiveTreeReader::TqvArchiveTreeReader() = default;

TqvArchiveTreeReader::~TqvArchiveTreeReader()
{
    // Closes the archive without writing anything back.
    if (FZip)
        zip_discard(FZip);
}

QString TqvArchiveTreeReader::DecodeSegment(const QString& ASegment)
{
    // Most work is saved here for names without a percent sign, which come back unchanged.
    if (!ASegment.contains(QLatin1Char('%')))
        return ASegment;
    // Decoded as bytes, so that an encoded character of several UTF-8 bytes
    // comes back whole.
    const QByteArray in = ASegment.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        // Two characters must follow the percent sign: "%41" becomes "A", while "100%" and "%4"
        // stay as they are. "%C3%A9" gives two bytes that together decode to one accented letter.
        if (in[i] == '%' && i + 2 < in.size()) {
            bool ok = false;
            const int v = in.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return QString::fromUtf8(out);
}

QString TqvArchiveTreeReader::Key(const QStringList& APath, const QString& AFileName)
{
    QStringList all = APath;
    all << AFileName;
    // Joined with a character other than the backslash, because a decoded object name may itself
    // contain a backslash and must still count as one segment.
    return all.join(cKeySeparator);
}

void TqvArchiveTreeReader::Open(const QString& AFileName)
{
    FFileName = AFileName;
    int code = 0;
    // ZIP_CHECKCONS makes libzip apply stricter consistency checks, so an archive whose records
    // contradict each other fails here and not in a later read.
    FZip = zip_open(QFile::encodeName(AFileName).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!FZip)
        throw EqvException(ZipErrorText(code));
    const zip_int64_t count = zip_get_num_entries(FZip, 0);
    const qint64 maxEntries = SettingCap("ImageBundleMaxEntries", 10000);
    const qint64 maxMegabytes = SettingCap("ImageBundleMaxMegabytes", 4096);
    if (count < 0)
        throw EqvException(QStringLiteral("The archive's directory cannot be read."));
    // The tree's entry comes on top of the payloads.
    if (count > maxEntries + 1)
        throw EqvException(QStringLiteral("The archive holds more than %1 files.").arg(maxEntries));
    // Kept in bytes from here on: 4096 MB gives 4294967296.
    FBudget = maxMegabytes * 1024 * 1024;
    qint64 declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(FZip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        if (st.valid & ZIP_STAT_SIZE) {
            // Each size is cut to one byte over the budget before it is added. A huge unsigned
            // size thus cannot turn negative, and the sum, checked after each addition, cannot
            // overflow, yet such an entry still breaks the cap.
            declared += qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(FBudget) + 1));
            if (declared > FBudget)
                throw EqvException(QStringLiteral("The archive holds more than %1 MB.").arg(maxMegabytes));
        }
        const QString name = QString::fromUtf8(st.name);
        // Directory entries carry no payload and are left out of the indexes, though they count
        // towards the number of entries.
        if (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
            continue;
        // Split before decoding, so that an encoded backslash stays inside its segment and does
        // not start a new one.
        QStringList segments = name.split(QLatin1Char('\\'));
        for (QString& s : segments)
            s = DecodeSegment(s);
        const QString file = segments.takeLast();
        const int index = int(i);
        // Of several entries with the same decoded name the last one wins here, whereas FStems
        // keeps them all and its lookup takes the first.
        FEntries.insert(Key(segments, file), index);
        const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
        // A name that starts with its only dot has no stem and is found by its full name alone.
        // "a.b.jpg" gets the stem "a.b" and the extension "jpg".
        if (dot > 0) {
            FStems[Key(segments, file.left(dot))].append(index);
            FExtensions.insert(index, file.mid(dot + 1));
        }
    }
}

qint64 TqvArchiveTreeReader::MaxXMLBytes = cArchiveTreeXMLMaxBytes;

qint64 TqvArchiveTreeReader::CheckXMLEntry(int AIndex, const QString& ASource, qint64 AMaxBytes) const
{
    zip_stat_t st;
    if (!FZip || AIndex < 0 || zip_stat_index(FZip, zip_uint64_t(AIndex), 0, &st) != 0)
        throw EqvException(FZip ? QString::fromUtf8(zip_strerror(FZip)) : QStringLiteral("No such entry."));
    // Both sizes are needed: the expansion check below compares them.
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
        throw EqvException(QStringLiteral("%1 does not declare its size.").arg(ASource));
    // Cut to the signed maximum, since a larger value would turn negative and pass the comparisons
    // below.
    const qint64 size = qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(INT64_MAX)));
    // A packed bomb is named as one, whatever its size.
    CheckOutsideXMLExpansion(size, qint64(st.comp_size), ASource);
    if (size > AMaxBytes)
        throw EqvException(OutsideXMLTooLargeText(ASource, AMaxBytes));
    // Only compared here; the budget is charged by LoadXML as the bytes arrive.
    if (size > FBudget)
        throw EqvException(QStringLiteral("%1 is larger than the archive may extract.").arg(ASource));
    return size;
}

bool TqvArchiveTreeReader::LoadXML(const std::function<bool(qint64, qint64)>& AProgress)
{
    const auto it = FEntries.constFind(Key({}, cXMLEntry));
    if (!FZip || it == FEntries.constEnd())
        throw EqvException(QStringLiteral("The archive holds no \"XMLData.XML\"."));
    const QString source = QStringLiteral("\"XMLData.XML\"");
    const int index = it.value();
    const qint64 size = CheckXMLEntry(index, source, MaxXMLBytes);

    // The text goes straight into the buffer that the document parses in
    // place and keeps: it is held once, never copied.
    std::unique_ptr<char, qvArchiveTreeReader::TParserFree> buffer(
        static_cast<char*>(pugi::get_memory_allocation_function()(size_t(std::max<qint64>(size, 1)))));
    char* text = buffer.get();
    if (!text)
        throw EqvException(QStringLiteral("%1 (%2 MB) does not fit into memory.").arg(source).arg(size / (1024 * 1024)));
    const std::unique_ptr<zip_file_t, qvArchiveTreeReader::TEntryClose> f(zip_fopen_index(FZip, zip_uint64_t(index), 0));
    if (!f)
        throw EqvException(QString::fromUtf8(zip_strerror(FZip)));
    TqvOutsideXMLMarkup markup;
    qint64 read = 0;
    qint64 reported = 0;
    for (;;) {
        // One byte past the declared size shows an entry that lies about it.
        char probe;
        // A 10 MB entry is read in pieces of at most 4 MB. Once all declared bytes are in, want is
        // 0 and a single byte is asked for, which must not come.
        const qint64 want = std::min<qint64>(size - read, 4 * 1024 * 1024);
        const zip_int64_t n = want > 0 ? zip_fread(f.get(), text + read, zip_uint64_t(want)) : zip_fread(f.get(), &probe, 1);
        if (n < 0)
            throw EqvException(
                QStringLiteral("%1 cannot be read: %2").arg(source, QString::fromUtf8(zip_file_strerror(f.get()))));
        // An entry shorter than it declares also ends here; the parser is then given only the
        // bytes read.
        if (n == 0)
            break;
        if (want == 0)
            throw EqvException(QStringLiteral("%1 holds more than the %2 bytes it declares.").arg(source).arg(size));
        markup.Add(text + read, n);
        read += n;
        // Cannot fall below zero in this loop: CheckXMLEntry refused a size above the budget, and
        // no more than that size is accepted.
        FBudget -= n;
        // Reported once per 16 MB or more, not for each piece.
        if (AProgress && read - reported >= 16 * 1024 * 1024) {
            reported = read;
            if (!AProgress(read, size))
                return false;
        }
    }
    // Must come before the parse, which is what builds the nodes that the markup asks for.
    markup.Check(source);
    if (AProgress && !AProgress(read, size))
        return false;
    // The document owns the text from here on, also when it fails to parse.
    const pugi::xml_parse_result r =
        FDocument.load_buffer_inplace_own(buffer.release(), size_t(read), pugi::parse_default, pugi::encoding_auto);
    if (!r)
        throw EqvException(QStringLiteral("\"XMLData.XML\" is no well-formed XML document: %1 at offset %2.")
                               .arg(QString::fromUtf8(r.description()))
                               .arg(qint64(r.offset)));
    // Needs the parsed tree, and comes before callers walk it: TotalNodeCount, for one, calls
    // itself once per nesting level.
    CheckOutsideXMLDepth(FDocument, source);
    if (QString::fromUtf8(FDocument.document_element().name()).compare(QStringLiteral("Item"), Qt::CaseInsensitive) != 0)
        throw EqvException(QStringLiteral("The root element of \"XMLData.XML\" is not \"Item\"."));
    // The last report gives equal numbers, so it reads as complete even when the entry was shorter
    // than declared. A stop here still makes the result false, though the document is parsed.
    if (AProgress && !AProgress(read, read))
        return false;
    return true;
}

pugi::xml_node TqvArchiveTreeReader::RootElement() const { return FDocument.document_element(); }

int TqvArchiveTreeReader::FindEntry(const QStringList& APath, const QString& AFileName) const
{
    return FEntries.value(Key(APath, AFileName), -1);
}

int TqvArchiveTreeReader::FindEntryByStem(const QStringList& APath, const QString& AStem, QString* AExtension) const
{
    const auto it = FStems.constFind(Key(APath, AStem));
    if (it == FStems.constEnd() || it->isEmpty())
        return -1;
    const int index = it->constFirst();
    // The extension keeps the case it has in the archive; ImportLargeImage lowers it before
    // looking up a format.
    if (AExtension)
        *AExtension = FExtensions.value(index);
    return index;
}

QByteArray TqvArchiveTreeReader::ReadEntry(int AIndex, qint64 AMaxBytes, const QString& AFailure)
{
    if (!FZip || AIndex < 0)
        throw EqvException(QStringLiteral("No such entry."));
    zip_stat_t st;
    if (zip_stat_index(FZip, zip_uint64_t(AIndex), 0, &st) != 0)
        throw EqvException(QString::fromUtf8(zip_strerror(FZip)));
    const QString name = QString::fromUtf8(st.name);
    const QString tooLarge = QStringLiteral("\"%1\" is larger than the archive may extract.").arg(name);
    // Refused by the declared size first, so nothing is unpacked for an entry that admits to being
    // too large.
    if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(FBudget))
        throw EqvException(tooLarge);
    const QString overMax = AFailure.isEmpty() ? tooLarge : AFailure;
    if (AMaxBytes >= 0 && (st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(AMaxBytes))
        throw EqvException(overMax);
    zip_file_t* f = zip_fopen_index(FZip, zip_uint64_t(AIndex), 0);
    if (!f)
        throw EqvException(QString::fromUtf8(zip_strerror(FZip)));
    QByteArray data;
    // The reservation is bounded, as a declared size above the budget or AMaxBytes has been
    // refused already.
    if (st.valid & ZIP_STAT_SIZE)
        data.reserve(qsizetype(st.size));
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(f, buffer, sizeof(buffer));
        if (n < 0) {
            const QString reason = QString::fromUtf8(zip_file_strerror(f));
            zip_fclose(f);
            throw EqvException(QStringLiteral("\"%1\" cannot be read: %2").arg(name, reason));
        }
        if (n == 0)
            break;
        // The size an entry declares may lie: what is read counts.
        FBudget -= n;
        if (FBudget < 0) {
            zip_fclose(f);
            throw EqvException(tooLarge);
        }
        // Checked before the append, so data never grows past AMaxBytes. With a limit of 100000
        // and full pieces, the first 65536 bytes fit and the second piece raises.
        if (AMaxBytes >= 0 && data.size() + n > AMaxBytes) {
            zip_fclose(f);
            throw EqvException(overMax);
        }
        data.append(buffer, qsizetype(n));
    }
    zip_fclose(f);
    return data;
}

bool TqvArchiveTreeReader::IsPayloadGUID(const QString& AGUID)
{
    // Compiled once, on the first call. The braces are required, and hex digits of either case
    // match.
    static const QRegularExpression guid(QStringLiteral(
        "^\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}$"));
    return guid.match(AGUID).hasMatch();
}

QStringList TqvArchiveTreeReader::PathSegments(const TqvTreeObject* ATop, const TqvTreeObject* AObject)
{
    QStringList r;
    // Walks up from the object and prepends, so the names come out from the top down: for B in A
    // under ATop the result is A, B. The object ATop itself gives an empty list; if ATop is not
    // among the parents, the walk runs to the root.
    for (const TqvTreeObject* o = AObject; o && o != ATop; o = o->Parent())
        r.prepend(o->GetName());
    return r;
}

int TqvArchiveTreeReader::TotalNodeCount(pugi::xml_node AElement)
{
    int n = 0;
    // AElement itself is not counted. Two elements in "Items", one of them with a single element
    // of its own, give 3; text and comments between them are skipped.
    if (pugi::xml_node items = ChildNoCase(AElement, "Items"))
        for (pugi::xml_node e = items.first_child(); e; e = e.next_sibling())
            if (e.type() == pugi::node_element)
                n += 1 + TotalNodeCount(e);
    return n;
}

bool TqvArchiveTreeReader::ImportLargeImage(TqvLargeImageProperty* AProperty, const QStringList& APath,
                                             TqvStorage* AStorage)
{
    if (!AProperty || !IsPayloadGUID(AProperty->GetGUID()))
        return false;
    QString ext;
    const int index = FindEntryByStem(APath, AProperty->GetGUID(), &ext);
    if (index < 0)
        return false;
    // The class the property names comes first; the entry's extension decides only when it names
    // none.
    QString cls = AProperty->ImageClassName();
    if (cls.isEmpty())
        cls = GetQvFileFormats()->GetClassNameByExt(ext.toLower());
    QByteArray bytes = ReadEntry(index);
    {
        // The stream lives in its own block because it refers to bytes, which is emptied right
        // after it.
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        AProperty->LoadImageFromStream(&stream, cls);
    }
    // Lets go of the packed bytes before the image is saved, so the two are not held together for
    // longer than needed.
    bytes = QByteArray();
    if (AStorage && AProperty->Image())
        AStorage->SaveLargeImage(AProperty);
    AProperty->ClearBuffer();
    // True means that an entry was found and read, even without a storage to save it to.
    return true;
}

bool TqvArchiveTreeReader::ImportLargeFile(TqvLargeFileProperty* AProperty, const QStringList& APath,
                                            const QStringList& ANames, TqvStorage* AStorage)
{
    if (!AProperty || !IsPayloadGUID(AProperty->GetGUID()))
        return false;
    // The order of ANames is the order of preference: the first name with an entry is used and the
    // rest are not looked at.
    for (const QString& name : ANames) {
        const int index = FindEntry(APath, name);
        if (index < 0)
            continue;
        QByteArray bytes = ReadEntry(index);
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        if (AStorage)
            AStorage->SaveLargeFile(AProperty, &stream);
        return true;
    }
    return false;
}

namespace {
bool RefusedClass(TqvClass AClass)
{
    // A null class is not refused, so CreateObject leaves it to the ordinary creation functions.
    return AClass && (AClass->InheritsFrom(TqvStorage::StaticClass()) || AClass->InheritsFrom(TqvAlias::StaticClass()) ||
                      AClass->InheritsFrom(TqvRoot::StaticClass()) || AClass->InheritsFrom(TqvSettings::StaticClass()));
}
}

void TqvArchiveTreeReader::AddChildInOrder(TqvTreeObject* AParent, TqvTreeObject* AObject)
{
    // Taken before the add, which may change it. If an object read with 5 becomes 6 in the list,
    // it is set back to 5; one read without an index keeps what the list gave it.
    const double read = AObject->GetOrderIndex();
    AParent->Items()->Add(AObject);
    if (read != NOT_SET && AObject->GetOrderIndex() != read)
        AObject->SetOrderIndex(read);
}

bool TqvArchiveTreeReader::ClassAllowed(const TqvTreeObject* AObject)
{
    // Judges an object that already exists, while CreateObject judges the class name before making
    // one.
    return AObject && !RefusedClass(AObject->ClassType());
}

TqvTreeObject* TqvArchiveTreeReader::CreateObject(pugi::xml_node AElement, bool AKeepGUID)
{
    const pugi::xml_attribute cls = FindAttributeNoCase(AElement, "Class");
    if (!cls)
        return nullptr;
    // Decided before anything is made: a refused class is never instantiated.
    if (RefusedClass(FindQvClass(QString::fromUtf8(cls.value()), false))) {
        AddToActionLog(QStringLiteral("***Archive import: the class \"%1\" of \"%2\" is not created from an archive; "
                                      "the object becomes a plain item.")
                           .arg(QString::fromUtf8(cls.value()), QString::fromUtf8(AElement.attribute("Name").value())));
        TqvTreeObject* o = AsTreeObject(TqvItem::StaticClass()->CreateInstance());
        const QString guid = QString::fromUtf8(FindAttributeNoCase(AElement, "GUID").value());
        // The GUID is forced here because this branch bypasses the creation functions below; an
        // element without one leaves the new item's GUID alone.
        if (o && AKeepGUID && !guid.isEmpty())
            TqvTreeObject::ForceGUID(o, guid);
        return o;
    }
    return AKeepGUID ? TqvTreeObject::CreateFromNXML(AElement) : TqvTreeObject::CreateFromXML(AElement);
}
