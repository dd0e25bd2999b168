/*
 * Reads a job archive into flat row lists. Open finds the description inside the ZIP, limits its
 * size, markup and nesting before anything is taken from it, and keeps the parsed document;
 * ReadRows must come after it and walks that document through the recursive OpenXMLNode. Rows are
 * tied together by GUIDs made during the walk: points carry their digitizer's GUID, digitizers and
 * notes that of the page read last, which is held in FCurrentPage. Attribute values pass through
 * the OLTAttr helpers, which either fall back to a default or raise a flag that makes the caller
 * drop the row and add a line to Problems.
 */
#include "online/qvOLTArchive.h"

#include "base/qvLocalize.h"
#include "base/qvExceptions.h"
#include "base/qvOutsideXML.h"
#include "base/qvZipFiles.h"

#include <QFile>
#include <QUuid>

#include <cmath>
#include <optional>

#include <pugixml.hpp>
#include <zip.h>

namespace {
// The archive's description is read into memory: no sane one is larger.
constexpr zip_uint64_t cMaxXMLBytes = zip_uint64_t(cOutsideXMLMaxBytes);

// Braces and hyphens included, the text is 38 characters long, which fits the 40 of the GUID
// fields.
QString newGUID() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

// Attribute names are compared without regard to case and the first match wins. AFound tells an
// attribute that is present but empty from one that is absent, as both give an empty string.
QString attrText(const pugi::xml_node& ANode, const char* AName, bool& AFound)
{
    for (pugi::xml_attribute a = ANode.first_attribute(); a; a = a.next_attribute())
        if (qstricmp(a.name(), AName) == 0) {
            AFound = true;
            return QString::fromUtf8(a.value());
        }
    AFound = false;
    return QString();
}

bool nameIs(const pugi::xml_node& ANode, const char* AName) { return qstricmp(ANode.name(), AName) == 0; }

} // namespace

// On a null node the loop does not run and a null node comes back, so a caller can go on to
// iterate the result without testing it.
pugi::xml_node OLTChildNoCase(const pugi::xml_node& ANode, const char* AName)
{
    for (pugi::xml_node c = ANode.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && nameIs(c, AName))
            return c;
    return pugi::xml_node();
}

namespace OLTAttr {
QString Text(const pugi::xml_node& ANode, const char* AName, const QString& ADefault)
{
    bool found = false;
    const QString v = attrText(ANode, AName, found);
    // Only a value of no characters takes the default; one made of blanks is returned as it
    // stands, so callers that care trim it themselves.
    return v.isEmpty() ? ADefault : v;
}

// The attribute as a number ("," read as "."); nothing when it is absent or
// no number.
std::optional<double> attrNumber(const pugi::xml_node& ANode, const char* AName)
{
    bool found = false;
    QString v = attrText(ANode, AName, found).trimmed();
    if (v.isEmpty())
        return std::nullopt;
    // "12,5" is read as 12.5. A value with both separators fails: "1.234,5" becomes "1.234.5",
    // which is no number, and counts as absent.
    v.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

double Number(const pugi::xml_node& ANode, const char* AName, double ADefault)
{
    const std::optional<double> d = attrNumber(ANode, AName);
    // Qt also parses "nan" and "inf" with success, hence the test for a finite value after the
    // conversion.
    return d && std::isfinite(*d) ? *d : ADefault;
}

double Coordinate(const pugi::xml_node& ANode, const char* AName, double ADefault, bool& AOk)
{
    const std::optional<double> d = attrNumber(ANode, AName);
    if (!d)
        return ADefault;
    // AOk is only ever lowered here, never raised, so a caller sets it true once and can pass the
    // same flag through several calls. Absent or unparsable text gives the default and leaves the
    // flag alone. The limit itself is accepted: 1000000 passes, 1000000.5 fails.
    if (!std::isfinite(*d) || std::fabs(*d) > cMaxCoordinate) {
        AOk = false;
        return ADefault;
    }
    return *d;
}

int32_t Integer(const pugi::xml_node& ANode, const char* AName, int32_t ADefault)
{
    bool found = false;
    const QString v = attrText(ANode, AName, found).trimmed();
    if (v.isEmpty())
        return ADefault;
    bool ok = false;
    // Parsing in 64 bits lets unsigned 32-bit values through that would overflow an int32_t.
    // "4278190335" (hex FF0000FF) keeps its 32 bits and comes back as -16776961. Text with a
    // fraction, such as "12.5", does not parse and gives the default.
    const qlonglong n = v.toLongLong(&ok);
    // Colours above 24 bits keep their low bits; the wider part is dropped.
    return ok ? int32_t(quint32(n)) : ADefault;
}

bool Boolean(const pugi::xml_node& ANode, const char* AName, bool ADefault)
{
    bool found = false;
    const QString v = attrText(ANode, AName, found);
    if (v.isEmpty())
        return ADefault;
    // Only the first character counts and nothing is trimmed: "10" is true, while "-1" or a value
    // with a leading blank matches neither list and gives the default.
    const QChar c = v.at(0).toUpper();
    if (c == QLatin1Char('1') || c == QLatin1Char('T') || c == QLatin1Char('Y'))
        return true;
    if (c == QLatin1Char('0') || c == QLatin1Char('F') || c == QLatin1Char('N'))
        return false;
    return ADefault;
}

bool BooleanWord(const pugi::xml_node& ANode, const char* AName, bool ADefault, bool& AOk)
{
    // Unlike Coordinate, this sets the flag to true on entry, so a flag shared between two calls
    // would lose the first failure. Each call needs its own.
    AOk = true;
    bool found = false;
    const QString v = attrText(ANode, AName, found).trimmed();
    if (!found || v.isEmpty())
        return ADefault;
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // Reached when the text is neither word. "0,0" is read as 0 and gives false, "-1" gives true,
    // and "yes" is no number and lowers AOk.
    QString n = v;
    n.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = n.toDouble(&ok);
    if (ok)
        return d != 0;
    AOk = false;
    return ADefault;
}
} // namespace OLTAttr

QString OLTSafeFileName(const QString& AName)
{
    QString r;
    r.reserve(AName.size());
    for (QChar c : AName) {
        // Replacement is one for one, so "A/1: Plan" becomes "A-1- Plan". Control characters are
        // replaced before the trim, so a leading tab ends up as "-" and is not stripped.
        if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c))
            r += QLatin1Char('-');
        else
            r += c;
    }
    r = r.trimmed();
    if (r.isEmpty() || r == QLatin1String(".") || r == QLatin1String(".."))
        return QStringLiteral("-");
    return r;
}

// Defined here and not in the header because the unique_ptr member needs the complete
// pugi::xml_document to delete it, and the header only declares that class.
TqvOLTArchive::TqvOLTArchive() = default;
TqvOLTArchive::~TqvOLTArchive() = default;

bool TqvOLTArchive::Open(const QString& AFileName, QString& AError)
{
    sVorneJobFS = AFileName;
    const QString opening = LocalizedOr(gsErrorOpeningFile, QStringLiteral("Error opening file.")) + QStringLiteral("\r\n");
    const QString loading = LocalizedOr(gsErrorLoadingFile, QStringLiteral("Error loading file.")) + QStringLiteral("\r\n");
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(AFileName).constData(), ZIP_RDONLY, &code);
    if (!z) {
        AError = opening + ZipErrorText(code);
        return false;
    }
    // Releases the archive on every way out of the function. The archive is only read, so it is
    // discarded and not closed with a write. The entry opened further down is closed by hand
    // before this runs.
    struct Closer
    {
        zip_t* Z;
        ~Closer() { zip_discard(Z); }
    } closer{z};
    // The case of the name is ignored but its path is not: an entry of that name inside a folder
    // of the ZIP does not match.
    const zip_int64_t index = zip_name_locate(z, "XMLData.XML", ZIP_FL_NOCASE);
    if (index < 0) {
        AError = loading + QStringLiteral("The archive holds no \"XMLData.XML\".");
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    // This is the size the archive states for the entry, so an oversized one is refused before any
    // unpacking. If the call fails, st.valid stays 0 from zip_stat_init, both checks on stated
    // sizes are passed over, and the count in the read loop sets the limit.
    if (zip_stat_index(z, zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > cMaxXMLBytes) {
        AError = loading + QStringLiteral("\"XMLData.XML\" is too large.");
        return false;
    }
    if ((st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE)) {
        try {
            CheckOutsideXMLExpansion(qint64(st.size), qint64(st.comp_size), QStringLiteral("\"XMLData.XML\""));
        } catch (const EqvException& e) {
            AError = loading + e.Message();
            return false;
        }
    }
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(index), 0);
    if (!f) {
        AError = loading + QString::fromUtf8(zip_strerror(z));
        return false;
    }
    QByteArray data;
    TqvOutsideXMLMarkup markup;
    char buffer[65536];
    // The limit is applied again to the bytes really unpacked, since the stated size may be
    // missing or wrong. The test follows the append, so data can exceed the limit by at most one
    // buffer, 65536 bytes. The markup counter sees the same chunks, which saves a second pass.
    for (;;) {
        const zip_int64_t n = zip_fread(f, buffer, sizeof(buffer));
        if (n < 0) {
            // The error text belongs to the open entry, so it is copied before zip_fclose releases
            // it.
            AError = loading + QString::fromUtf8(zip_file_strerror(f));
            zip_fclose(f);
            return false;
        }
        if (n == 0)
            break;
        data.append(buffer, qsizetype(n));
        markup.Add(buffer, n);
        if (zip_uint64_t(data.size()) > cMaxXMLBytes) {
            zip_fclose(f);
            AError = loading + QStringLiteral("\"XMLData.XML\" is too large.");
            return false;
        }
    }
    zip_fclose(f);
    try {
        // The verdict on the markup has to come before load_buffer, so that a refused text never
        // reaches the parser.
        markup.Check(QStringLiteral("\"XMLData.XML\""));
    } catch (const EqvException& e) {
        AError = loading + e.Message();
        return false;
    }
    // Parsed into a local document and moved to oXML only after the last check. A failed Open
    // therefore leaves the previously loaded document and job texts in place, though sVorneJobFS
    // already holds the new name.
    auto doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result r =
        doc->load_buffer(data.constData(), size_t(data.size()), pugi::parse_default, pugi::encoding_auto);
    if (!r || !doc->document_element()) {
        AError = loading + (r ? QStringLiteral("The document has no root element.")
                              : QStringLiteral("%1 (at byte %2)").arg(QString::fromUtf8(r.description())).arg(r.offset));
        return false;
    }
    // OpenXMLNode calls itself for nested folders and pages, so this limit also bounds how deep
    // that recursion can go.
    if (OutsideXMLDepth(*doc) > cOutsideXMLMaxDepth) {
        AError = loading + QStringLiteral("\"XMLData.XML\" nests its XML more than %1 levels deep.").arg(cOutsideXMLMaxDepth);
        return false;
    }
    oXML = std::move(doc);
    const pugi::xml_node root = oXML->document_element();
    bool found = false;
    sJobName = attrText(root, "name", found);
    sDescription = attrText(root, "description", found);
    sSuppliedNotes = attrText(root, "notes", found);
    return true;
}

// Can be called again for the same document: the lists are emptied first. Each run makes new
// GUIDs, so GUIDs kept from an earlier run match nothing afterwards. ATmpFolder is joined to names
// as plain text and must already end in "/". With no document loaded, the lists stay empty.
void TqvOLTArchive::ReadRows(const QString& ATmpFolder)
{
    mem_Folders.clear();
    mem_Pages.clear();
    mem_Digitizers.clear();
    mem_TakeOffPoints.clear();
    mem_Notes.clear();
    Problems.clear();
    FTmpFolder = ATmpFolder;
    FCurrentPage.clear();
    FCurrentPageName.clear();
    if (!oXML)
        return;
    const pugi::xml_node root = oXML->document_element();
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            OpenXMLNode(c, QStringList(), QString());
}

// Handles one element by its name, ignoring case; an element of another name is skipped together
// with its children. AFolderNames holds the cleaned names of the enclosing folders and AParentPath
// the path built from them. The page is not a parameter: digitizers and notes take it from
// FCurrentPage.
void TqvOLTArchive::OpenXMLNode(const pugi::xml_node& ANode, const QStringList& AFolderNames,
                                const QString& AParentPath)
{
    if (nameIs(ANode, "folder")) {
        QString name = OLTAttr::Text(ANode, "name", QString()).trimmed();
        if (name.isEmpty())
            name = QStringLiteral("Unnamed");
        // The cut to 96 comes before the cleaning, so the path segment is bounded too. The row
        // keeps the name as written while the path uses the cleaned one: folder "Level 1" inside
        // "Site/B" gives the temporary folder plus "Site-B/Level 1/".
        name = name.left(96);
        const QStringList names = AFolderNames + QStringList{OLTSafeFileName(name)};
        TOLTFolderRow row;
        row.GUID = newGUID();
        row.FOLDER_NAME = name;
        row.FOLDER_PATH = FTmpFolder + names.join(QLatin1Char('/')) + QLatin1Char('/');
        mem_Folders << row;
        const QString path = row.FOLDER_PATH;
        for (pugi::xml_node c = ANode.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                OpenXMLNode(c, names, path);
    } else if (nameIs(ANode, "page")) {
        TOLTPageRow row;
        row.GUID = newGUID();
        row.PAGE_NAME = OLTAttr::Text(ANode, "name", QStringLiteral("Unnamed")).left(96);
        row.CRYPT_URL = OLTAttr::Text(ANode, "cryptedurl", QStringLiteral("n/a")).left(255);
        // An absent width or height is no failure: it stays 0, and ExtractPageGUIDS later leaves
        // the factor of that axis at 1.0.
        bool sizeOk = true;
        row.WIDTH = OLTAttr::Coordinate(ANode, "width", 0, sizeOk);
        row.HEIGHT = OLTAttr::Coordinate(ANode, "height", 0, sizeOk);
        if (!sizeOk) {
            Problems << QStringLiteral("    Page : %1 = Page skipped: its size is no number within %2 (FAILED)...")
                            .arg(row.PAGE_NAME)
                            .arg(qint64(OLTAttr::cMaxCoordinate));
            // Returning before the children are visited drops the page's digitizers and notes with
            // it; otherwise they would be filed under the page read before.
            return;
        }
        // A page outside any folder has no parent path and lies directly in the temporary folder.
        // ExtractPageGUIDS looks the job page up by this path, so it has to name the same file as
        // the one the job was built from.
        row.PAGE_FILESPEC =
            (AParentPath.isEmpty() ? FTmpFolder : AParentPath) + OLTSafeFileName(row.PAGE_NAME) + QStringLiteral(".pdf");
        // Read for completeness; none of them affects the job.
        for (const char* n : {"description"})
            (void)OLTAttr::Text(ANode, n, QString());
        for (const char* n : {"legend_x", "legend_y", "legend_anchor_x", "legend_anchor_y", "legend_width",
                              "legend_height", "scale_x", "scale_y"})
            (void)OLTAttr::Number(ANode, n, 0);
        for (const char* n : {"show_notes", "show_digitizers"})
            (void)OLTAttr::Boolean(ANode, n, false);
        mem_Pages << row;
        // Has to be set before the children are read, as they copy it into their rows. It is not
        // reset afterwards and holds until the next page is accepted.
        FCurrentPage = row.GUID;
        FCurrentPageName = row.PAGE_NAME;
        for (pugi::xml_node c = ANode.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                OpenXMLNode(c, QStringList(), QString());
    } else if (nameIs(ANode, "digitizer")) {
        TOLTDigitizerRow row;
        row.GUID = newGUID();
        row.PAGE_GUID = FCurrentPage;
        row.DIGITIZER_NAME = OLTAttr::Text(ANode, "name", QStringLiteral("Unnamed")).left(96);
        row.DIGITIZER_DESCR = OLTAttr::Text(ANode, "description", QStringLiteral("unsupplied")).left(128);
        row.DIGITIZER_TYPE = OLTAttr::Integer(ANode, "digitizer_item", -1);
        row.DIGITIZER_COLOR = OLTAttr::Integer(ANode, "color", 0);
        row.DIGITIZER_TRANSPARENCY = OLTAttr::Number(ANode, "transparency", 1);
        row.DIGITIZER_VISIBLE = OLTAttr::Boolean(ANode, "visible", true);
        row.DIGITIZER_USERINPUT = OLTAttr::Number(ANode, "userinput", 0);
        const pugi::xml_node points = OLTChildNoCase(ANode, "takeoff_points");
        // Points are gathered here first and join mem_TakeOffPoints only with their digitizer row,
        // so a rejected digitizer leaves no points without an owner.
        QList<TOLTPointRow> read;
        bool pointsOk = true;
        for (pugi::xml_node g = points.first_child(); g; g = g.next_sibling()) {
            if (g.type() != pugi::node_element)
                continue;
            const int32_t groupType = OLTAttr::Integer(g, "type", 0);
            bool first = true;
            for (pugi::xml_node p = g.first_child(); p; p = p.next_sibling()) {
                if (p.type() != pugi::node_element)
                    continue;
                TOLTPointRow point;
                point.GUID = row.GUID;
                // The first point of a group carries a start mark and the others the group's type.
                // Three points in a group of type -1 get -10, -1, -1; in a group of type 0 they
                // get 10, 0, 0. This is how the group borders survive in the flat list, so the
                // order of the points must be kept.
                point.POINT_STATE = first ? (groupType == -1 ? cOLTCutOutStart : cOLTGroupStart) : groupType;
                point.TYPE = OLTAttr::Integer(p, "type", 0);
                point.POINT_X = OLTAttr::Coordinate(p, "x", 0, pointsOk);
                point.POINT_Y = OLTAttr::Coordinate(p, "y", 0, pointsOk);
                read << point;
                first = false;
            }
        }
        // A point that is no number on the page fails its whole takeoff row.
        if (!pointsOk) {
            Problems << QStringLiteral("    Page : %1 = %2 skipped: a point is no number within %3 (FAILED)...")
                            .arg(FCurrentPageName, row.DIGITIZER_NAME)
                            .arg(qint64(OLTAttr::cMaxCoordinate));
            return;
        }
        mem_Digitizers << row;
        mem_TakeOffPoints << read;
    } else if (nameIs(ANode, "note")) {
        TOLTNoteRow row;
        row.GUID = newGUID();
        row.PAGE_GUID = FCurrentPage;
        row.NOTE_TEXT = OLTAttr::Text(ANode, "text", QStringLiteral("unsupplied"));
        row.NOTE_FONT = OLTAttr::Text(ANode, "fontName", QStringLiteral("Arial")).left(48);
        row.NOTE_SIZE = OLTAttr::Integer(ANode, "fontSize", 8);
        row.NOTE_COLOR = OLTAttr::Integer(ANode, "fontColor", 255);
        // Going through Integer first turns unreadable text into "255", so the field always holds
        // a decimal number.
        row.NOTE_BORDER = QString::number(OLTAttr::Integer(ANode, "borderColor", 255)).left(24);
        row.NOTE_BGROUND = OLTAttr::Integer(ANode, "background", 255);
        row.NOTE_ALIGN = OLTAttr::Integer(ANode, "align", 0);
        // Two flags, because BooleanWord resets the one it is given and because the message below
        // has to name the attribute that failed.
        bool sizeOk = true, centerOk = true;
        row.NOTE_AUTOSIZE = OLTAttr::BooleanWord(ANode, "autoSize", false, sizeOk);
        row.NOTE_AUTOCEN = OLTAttr::BooleanWord(ANode, "autoCenter", false, centerOk);
        row.NOTE_BORALPHA = OLTAttr::Number(ANode, "borderAlpha", 0.5);
        row.NOTE_VISIBLE = OLTAttr::Boolean(ANode, "visible", true);
        row.NOTE_TRANSPARENCY = OLTAttr::Number(ANode, "transparency", 0.5);
        bool boundsOk = true;
        // Coordinate keeps the value within one million either way, so the cast to int32_t cannot
        // overflow. In the default rounding mode halves go to the even neighbour: 10.5 becomes 10
        // and 11.5 becomes 12.
        row.LEFT = int32_t(std::nearbyint(OLTAttr::Coordinate(ANode, "left", 0, boundsOk)));
        row.TOP = int32_t(std::nearbyint(OLTAttr::Coordinate(ANode, "top", 0, boundsOk)));
        row.RIGHT = int32_t(std::nearbyint(OLTAttr::Coordinate(ANode, "right", 0, boundsOk)));
        row.BOTTOM = int32_t(std::nearbyint(OLTAttr::Coordinate(ANode, "bottom", 0, boundsOk)));
        if (!boundsOk) {
            Problems << QStringLiteral("    Page : %1 = Note skipped: its bounds are no numbers within %2 (FAILED)...")
                            .arg(FCurrentPageName)
                            .arg(qint64(OLTAttr::cMaxCoordinate));
            return;
        }
        if (!sizeOk || !centerOk) {
            Problems << QStringLiteral("    Page : %1 = Note skipped: \"%2\" is not true or false (FAILED)...")
                            .arg(FCurrentPageName,
                                 OLTAttr::Text(ANode, sizeOk ? "autoCenter" : "autoSize", QString()));
            return;
        }
        mem_Notes << row;
    }
}

// Scans the whole point list on each call and compares exactly, including case, so pass the GUID
// as it stands in the digitizer row. An unknown GUID gives an empty list.
QList<TOLTPointRow> TqvOLTArchive::PointsOf(const QString& ADigitizerGUID) const
{
    QList<TOLTPointRow> r;
    for (const TOLTPointRow& p : mem_TakeOffPoints)
        if (p.GUID == ADigitizerGUID)
            r << p;
    return r;
}

// The pointer leads into mem_Pages itself, so changes reach the row. It must not be kept across
// ReadRows or any other change to the list.
TOLTPageRow* TqvOLTArchive::PageByGUID(const QString& AGUID)
{
    for (TOLTPageRow& p : mem_Pages)
        if (p.GUID.compare(AGUID, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}
