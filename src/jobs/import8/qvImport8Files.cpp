/*
 * Turns version-8 XML files into plain records. The readers load through Load8XmlFile, which
 * checks file kind, size, syntax and nesting depth and throws EImport8Error on a refusal, and then
 * convert attribute text through TXmlNodeHelper, where unusable text gives the caller's default. A
 * missing file yields empty or default data without a message. On a load failure the job and page
 * readers show a dialog and return normally, while the note, dimension and overlay readers let the
 * exception reach their caller.
 */
#include "jobs/import8/qvImport8Files.h"

#include "base/qvOutsideXML.h"

#include "base/qvBaseServices.h"
#include "base/qvNumberFormat.h"
#include "base/qvWholeFile.h"
#include "jobs/import8/qvImport8Locations.h"
#include "model/qvObjectXML.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <cstring>
#include <limits>

// ---- Loading ---------------------------------------------------------------------------------

void Load8XmlFile(pugi::xml_document& ADocument, const QString& AFileName)
{
    const QString shown = QDir::toNativeSeparators(AFileName);
    const QFileInfo info(AFileName);
    // A link with a missing target fails exists() but is still a link; it goes on to the kind
    // check instead of being reported as absent.
    if (!info.exists() && !info.isSymLink())
        throw EImport8Error(shown + QStringLiteral(": the file does not exist."));
    // Checked before size and content, because a folder or device has no meaningful file size and
    // reading a device might not end.
    if (FileKindOf(AFileName) != fkRegular)
        throw EImport8Error(shown + QStringLiteral(": not a regular file (a link, a folder or a device)."));
    // Refused before reading, so an oversized file is not brought into memory; a file of exactly
    // cMax8DataFileSize bytes passes.
    if (info.size() > cMax8DataFileSize)
        throw EImport8Error(shown + QStringLiteral(": the file is too large (%1 bytes) for a data file.")
                                        .arg(info.size()));
    QByteArray bytes;
    try {
        bytes = ReadRegularFile(AFileName);
    } catch (const EqvException& e) {
        // Rethrown as EImport8Error, the type the other refusals here use.
        throw EImport8Error(e.Message());
    }
    // Grown since the size check: refused the same way.
    if (bytes.size() > cMax8DataFileSize)
        throw EImport8Error(shown + QStringLiteral(": the file is too large for a data file."));
    // load_buffer parses its own copy, so the nodes stay valid after bytes is released on return.
    const pugi::xml_parse_result r =
        ADocument.load_buffer(bytes.constData(), size_t(bytes.size()), cqvXMLParseOptions, pugi::encoding_auto);
    if (!r)
        throw EImport8Error(shown + QStringLiteral(": not a valid XML file (") + QString::fromUtf8(r.description()) +
                            QStringLiteral(" at offset ") + QString::number(r.offset) + QStringLiteral(")."));
    // Depth can be measured once the tree exists; testing it here stops a reader from walking a
    // tree that is too deep.
    if (OutsideXMLDepth(ADocument) > cOutsideXMLMaxDepth)
        throw EImport8Error(shown + QStringLiteral(": the XML nests more than %1 levels deep.").arg(cOutsideXMLMaxDepth));
}

// ---- Attribute conversions -----------------------------------------------------------------------

QString TXmlNodeHelper::AttributeByName(const char* AName) const
{
    // A missing attribute is a null pugi attribute whose value is "", so missing and empty look
    // alike here; callers that must tell them apart ask HasAttribute.
    return QString::fromUtf8(FNode.attribute(AName).value());
}

bool TXmlNodeHelper::TextToBool(const QString& AText, bool ADefault)
{
    const QString t = AText.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    // An integer whatever its value: two different defaults agree.
    const int32_t v = TextToInt(t, 0);
    // "-1" is nonzero and gives true. "0" reads as 0 under both defaults and gives false. "abc"
    // reads as 0 and then as 1, so it is no integer and ADefault is returned.
    if (v != 0 || TextToInt(t, 1) == 0)
        return v != 0;
    return ADefault;
}

// Accepts an optional sign, then decimal digits, or hex digits after "$" or "0x": "-$10" gives
// -16. One stray character makes the whole text give ADefault, not a partial value.
int32_t TXmlNodeHelper::TextToInt(const QString& AText, int32_t ADefault)
{
    QStringView t = QStringView(AText).trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+')) {
        negative = t.front() == u'-';
        t = t.sliced(1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t = t.sliced(1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.sliced(2);
    }
    // The length limit keeps v far below the uint64_t range: ten decimal digits reach 9999999999
    // and eight hex digits fill 32 bits. Leading zeros count too, so an eleven-digit "00000000001"
    // gives ADefault.
    if (t.isEmpty() || t.size() > (base == 16 ? 8 : 10))
        return ADefault;
    uint64_t v = 0;
    for (QChar c : t) {
        const int d = c.isDigit() ? c.digitValue()
                      : (base == 16 && c.toLower() >= u'a' && c.toLower() <= u'f') ? c.toLower().unicode() - 'a' + 10
                                                                                      : -1;
        if (d < 0 || d >= base)
            return ADefault;
        v = v * uint64_t(base) + uint64_t(d);
    }
    if (base == 16) {
        // Eight hex digits are the value's 32 bits, as colours are written.
        const int32_t bits = int32_t(uint32_t(v));
        // Negated as unsigned because the int32_t minimum has no positive counterpart:
        // "-$80000000" stays -2147483648. Without a sign, "$FFFFFFFF" is -1.
        return negative ? int32_t(0u - uint32_t(bits)) : bits;
    }
    // With ten digits at most, v fits int64_t and the range test is exact: "-2147483648" is
    // accepted, "2147483648" gives ADefault.
    const int64_t s = negative ? -int64_t(v) : int64_t(v);
    if (s < std::numeric_limits<int32_t>::min() || s > std::numeric_limits<int32_t>::max())
        return ADefault;
    return int32_t(s);
}

double TXmlNodeHelper::TextToFloat(const QString& AText, double ADefault)
{
    QString t = AText.trimmed();
    if (t.isEmpty())
        return ADefault;
    const QChar decimal = NumberFormat().DecimalSeparator;
    // Both marks are counted together: "1,5" and "1.5" give 1.5, "1,234" reads as 1.234, and
    // "1,234.5" holds two marks and gives ADefault. The configured separator matters just when the
    // text has neither mark.
    const int commas = int(t.count(u',')), points = int(t.count(u'.'));
    if (commas + points == 1)
        t.replace(u',', u'.'); // the only separator is the decimal one, whichever was written
    else if (commas + points > 1)
        return ADefault;
    else if (decimal != u'.' && t.count(decimal) == 1)
        t.replace(decimal, u'.');
    // Digits, one point, an exponent: nothing else (no "inf", "nan", hex).
    for (QChar c : std::as_const(t))
        if (!(c.isDigit() || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-'))
            return ADefault;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok && std::isfinite(v) ? v : ADefault;
}

bool TXmlNodeHelper::AttributeByNameBool(const char* AName, bool ADefault) const
{
    // A missing attribute arrives as empty text, which is neither a word nor an integer, so it
    // gives ADefault; the integer and float versions behave alike.
    return TextToBool(AttributeByName(AName), ADefault);
}

int32_t TXmlNodeHelper::AttributeByNameInt(const char* AName, int32_t ADefault) const
{
    return TextToInt(AttributeByName(AName), ADefault);
}

double TXmlNodeHelper::AttributeByNameFloat(const char* AName, double ADefault) const
{
    return TextToFloat(AttributeByName(AName), ADefault);
}

// ---- Readers ------------------------------------------------------------------------------------

namespace {
// A single-precision coordinate: a value beyond the float range reads as 0.
double Single(const TXmlNodeHelper& ANode, const char* AName)
{
    // Unlike a plain range test, this also rounds to single precision: 0.1 comes back as about
    // 0.1000000015.
    const float f = float(ANode.AttributeByNameFloat(AName, 0));
    return std::isfinite(f) ? double(f) : 0.0;
}
} // namespace

void GetQuarvelle8JobData(const QString& AJobFolder, QString& AJobName, QString& AJobNumber,
                          QString& AMeasurementType)
{
    // Cleared first, so a missing job file, a failed load or an absent attribute leaves empty
    // strings and not the caller's old values.
    AJobName.clear();
    AJobNumber.clear();
    AMeasurementType.clear();
    const QString file = Find8JobDataFile(AJobFolder);
    if (file.isEmpty())
        return;
    try {
        pugi::xml_document doc;
        Load8XmlFile(doc, file);
        const pugi::xml_node root = doc.document_element();
        // A root without child nodes counts as no job data, even when it carries the attributes.
        if (root && root.first_child() && std::strcmp(root.name(), "plandata") == 0) {
            const TXmlNodeHelper n(root);
            if (n.HasAttribute("JobName"))
                AJobName = n.AttributeByName("JobName");
            if (n.HasAttribute("JobNumber"))
                AJobNumber = n.AttributeByName("JobNumber");
            if (n.HasAttribute("MeasurementType"))
                AMeasurementType = n.AttributeByName("MeasurementType");
        }
    } catch (const EqvException& e) {
        // The message the user knows, then which file and why.
        DialogService()->MessageDlg(QStringLiteral("Error loading job data file.") + QLatin1Char('\n') + e.Message(),
                                    mtError, mbOK);
    }
}

bool IsQuarvelle8Metric(const QString& AMeasurementType)
{
    // Any other text, the empty one included, counts as not metric.
    return AMeasurementType.compare(QLatin1String("DEC3"), Qt::CaseInsensitive) == 0;
}

Tqv8PageData GetPageData8(const QString& AFileName)
{
    Tqv8PageData r;
    if (!QFileInfo::exists(AFileName))
        return r;
    try {
        pugi::xml_document doc;
        Load8XmlFile(doc, AFileName);
        const pugi::xml_node root = doc.document_element();
        if (std::strcmp(root.name(), "pagedata") != 0)
            return r;
        const TXmlNodeHelper n(root);
        // These three helpers leave a field at the record's own default when its attribute is
        // absent. For numbers and flags the current value is also passed as the default, so
        // unreadable text keeps it too; a text attribute that is present but empty does replace
        // the field.
        auto text = [&](const char* AName, QString& AField) {
            if (n.HasAttribute(AName))
                AField = n.AttributeByName(AName);
        };
        auto number = [&](const char* AName, double& AField) {
            if (n.HasAttribute(AName))
                AField = n.AttributeByNameFloat(AName, AField);
        };
        auto flag = [&](const char* AName, bool& AField) {
            if (n.HasAttribute(AName))
                AField = n.AttributeByNameBool(AName, AField);
        };
        text("GUID", r.GUID);
        number("ScaleX", r.ScaleX);
        number("ScaleY", r.ScaleY);
        flag("XScaled", r.XScaled);
        flag("YScaled", r.YScaled);
        number("Zoom", r.Zoom);
        number("OriginX", r.OriginX);
        number("OriginY", r.OriginY);
        flag("OriginSet", r.OriginSet);
        if (n.HasAttribute("Title")) {
            // Brackets are formula tags here.
            r.Title = n.AttributeByName("Title");
            // A title "Plan [2]" becomes "Plan (2)".
            r.Title.replace(u']', u')').replace(u'[', u'(');
        }
        if (n.HasAttribute("PageOrder"))
            r.PageOrder = n.AttributeByNameInt("PageOrder", r.PageOrder);
        number("Rotate", r.Rotate);
        text("ImageFilePassword", r.ImageFilePassword);
        text("Tag", r.Tag);
        flag("FlagDeleted", r.FlagDeleted);
        text("Version", r.Version);
    } catch (const EqvException&) {
        // A refused file has not reached the assignments above, so the record returned after the
        // message still holds its defaults.
        DialogService()->MessageDlg(QStringLiteral("Invalid data file: ") + AFileName, mtError, mbOK);
    }
    return r;
}

namespace {
// The fields the three page-object records share.
template <class TRecord>
TXmlNodeHelper ReadCommon8(const QString& AFileName, pugi::xml_document& ADocument, TRecord& ARecord)
{
    // The document belongs to the caller because the returned helper refers to a node inside it;
    // it must outlive that helper.
    Load8XmlFile(ADocument, AFileName);
    const TXmlNodeHelper n(ADocument.document_element());
    ARecord.GUID = n.AttributeByName("GUID");
    ARecord.Visible = n.AttributeByNameBool("Visible", false);
    ARecord.Color = n.AttributeByNameInt("Color", 0);
    ARecord.Name = n.AttributeByName("Title");
    ARecord.SortOrder = n.AttributeByNameInt("SortOrder", 0);
    ARecord.ParentGUID = n.AttributeByName("ParentGUID");
    return n;
}
} // namespace

Tqv8NoteData GetNoteData8(const QString& AFileName)
{
    Tqv8NoteData r;
    if (!QFileInfo::exists(AFileName))
        return r;
    // Declared before n, so it is destroyed after it. A load failure is not caught here and leaves
    // the function.
    pugi::xml_document doc;
    const TXmlNodeHelper n = ReadCommon8(AFileName, doc, r);
    r.Text = n.AttributeByName("Text");
    r.Transparency = n.AttributeByNameInt("Transparency", 0);
    r.FontName = n.AttributeByName("FontName");
    r.FontColor = n.AttributeByNameInt("FontColor", 0);
    r.BorderColor = n.AttributeByNameInt("BorderColor", 0);
    // The 90 applies when the attribute is missing or unreadable; a written 0 is kept.
    r.TextHeight = n.AttributeByNameFloat("TextHeight", 90);
    r.Alignment = int8_t(n.AttributeByNameInt("Alignment", 0));
    r.AutoSize = n.AttributeByNameBool("AutoSize", false);
    r.AutoCenter = n.AttributeByNameBool("AutoCenter", false);
    // Filled by position, so the order left, top, right, bottom must match the members of
    // Location.
    r.Location = {Single(n, "LocationLeft"), Single(n, "LocationTop"), Single(n, "LocationRight"),
                  Single(n, "LocationBottom")};
    return r;
}

Tqv8DimensionData GetDimensionData8(const QString& AFileName)
{
    Tqv8DimensionData r;
    if (!QFileInfo::exists(AFileName))
        return r;
    pugi::xml_document doc;
    const TXmlNodeHelper n = ReadCommon8(AFileName, doc, r);
    // Each coordinate falls back to 0 on its own, so one bad value does not discard the other
    // three.
    r.Point1 = {Single(n, "Point1X"), Single(n, "Point1Y")};
    r.Point2 = {Single(n, "Point2X"), Single(n, "Point2Y")};
    r.TextColor = n.AttributeByNameInt("TextColor", 0);
    r.TextHeight = n.AttributeByNameFloat("TextHeight", 90);
    return r;
}

Tqv8OverlayData GetOverlayData8(const QString& AFileName)
{
    Tqv8OverlayData r;
    if (!QFileInfo::exists(AFileName))
        return r;
    pugi::xml_document doc;
    const TXmlNodeHelper n = ReadCommon8(AFileName, doc, r);
    // This is a separate identifier from the record's own GUID, which ReadCommon8 has already
    // filled.
    r.OverlayGUID = n.AttributeByName("OverlayGUID");
    r.Position = {Single(n, "PositionLeft"), Single(n, "PositionTop"), Single(n, "PositionRight"),
                  Single(n, "PositionBottom")};
    r.Compare = n.AttributeByNameBool("Compare", false);
    return r;
}
