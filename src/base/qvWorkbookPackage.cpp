/*
 * Edits parts of an Open XML workbook in place, working on the zip archive and its XML parts
 * instead of rebuilding the workbook. The package object reads parts through size limits, keeps
 * written and removed parts in memory, and touches the file only in Save. Relationships lead from
 * the package to the workbook part, and from there to the sheets and their comments. The cell and
 * comment editors each load their own XML copy and change that, so their Store has to run before
 * the package's Save. Elements are matched by local name, whatever prefix the file uses.
 */
#include "base/qvWorkbookPackage.h"

#include "base/qvActionLog.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <zip.h>

#include <algorithm>
#include <climits>
#include <list>
#include <sstream>

namespace {

const char* const cCustomPropsNS = "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
const char* const cVTypesNS = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
const char* const cCustomPropsRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
const char* const cCustomPropsType = "application/vnd.openxmlformats-officedocument.custom-properties+xml";
const char* const cPropertyFmtId = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";
const char* const cPackageRelsNS = "http://schemas.openxmlformats.org/package/2006/relationships";

// Deflate expands at most about 1032 to 1, so no part of an archive inflates
// beyond that many times the archive's size; the absolute caps keep a large
// but hostile archive from taking gigabytes.
constexpr quint64 cMaxInflateRatio = 1032;
constexpr quint64 cMaxPartSize = quint64(128) * 1024 * 1024;
// Counted over the whole life of a package object, so many parts that each stay under the part
// limit still cannot add up without bound.
constexpr quint64 cMaxTotalRead = quint64(512) * 1024 * 1024;

QString Text(const char* AText) { return QString::fromUtf8(AText); }
std::string Std(const QString& AText) { return AText.toUtf8().toStdString(); }

// The folder without its trailing slash: "xl/workbook.xml" gives "xl", and a part in the package
// root gives an empty string.
QString FolderOf(const QString& APart)
{
    const qsizetype slash = APart.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : APart.left(slash);
}

// Joins the plain text elements and the text of the formatted runs in document order. Other
// children, such as phonetic runs, add nothing.
QString CommentText(const pugi::xml_node& AComment)
{
    QString r;
    pugi::xml_node text = PackageChild(AComment, "text");
    for (pugi::xml_node n : text.children()) {
        if (PackageLocalName(n) == QLatin1String("t"))
            r += Text(n.text().get());
        else if (PackageLocalName(n) == QLatin1String("r"))
            r += Text(PackageChild(n, "t").text().get());
    }
    return r;
}

// Replaces all runs by a single plain text element, so formatting inside the comment is lost. The
// xml:space attribute keeps leading and trailing blanks and line breaks significant for readers.
void SetCommentText(pugi::xml_node AComment, const QString& AText)
{
    pugi::xml_node text = PackageChild(AComment, "text");
    if (!text)
        text = AComment.append_child("text");
    while (text.first_child())
        text.remove_child(text.first_child());
    pugi::xml_node t = text.append_child("t");
    t.append_attribute("xml:space") = "preserve";
    t.text().set(Std(AText).c_str());
}

// The comment shapes of a drawing by cell (0-based row and column).
QMap<QPair<int, int>, pugi::xml_node> NoteShapes(pugi::xml_document& AVml)
{
    QMap<QPair<int, int>, pugi::xml_node> r;
    // Visits every element, because shapes may sit at different depths and under different
    // prefixes.
    for (pugi::xpath_node xn : AVml.select_nodes("//*")) {
        pugi::xml_node shape = xn.node();
        if (PackageLocalName(shape) != QLatin1String("shape"))
            continue;
        pugi::xml_node data = PackageChild(shape, "ClientData");
        if (!data || QLatin1String(data.attribute("ObjectType").value()) != QLatin1String("Note"))
            continue;
        pugi::xml_node row = PackageChild(data, "Row");
        pugi::xml_node col = PackageChild(data, "Column");
        // A shape without both anchors cannot be matched to a cell and is left out. If two shapes
        // name the same cell, the later one replaces the earlier.
        if (row && col)
            r.insert(qMakePair(row.text().as_int(), col.text().as_int()), shape);
    }
    return r;
}

// Joins the lines with the line break style of the original text. CR LF is tested first because it
// also contains a CR; a text without breaks gets LF, and mixed breaks become uniform.
QString JoinLike(const QStringList& ALines, const QString& AOriginal)
{
    const QString sep = AOriginal.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n")
                        : AOriginal.contains(QLatin1Char('\r')) ? QStringLiteral("\r")
                                                                 : QStringLiteral("\n");
    return ALines.join(sep);
}
}

// ---- The package -----------------------------------------------------------------------------------------

TqvWorkbookPackage::TqvWorkbookPackage(const QString& AFileName) : FFileName(AFileName)
{
    int error = 0;
    // Flags of 0 open an existing archive only; a missing file is an error and is not created.
    FZip = zip_open(QFile::encodeName(AFileName).constData(), 0, &error);
    if (!FZip)
        throw EWorkbookPackage(QStringLiteral("Not a workbook archive"));
    const quint64 archiveSize = quint64(std::max<qint64>(QFileInfo(AFileName).size(), 0));
    // A 10,000 byte archive allows parts of up to 10,320,000 bytes; from 130,056 bytes on, the
    // fixed 128 MB cap is the smaller limit.
    FPartLimit = std::min(cMaxPartSize, archiveSize * cMaxInflateRatio);
}

TqvWorkbookPackage::~TqvWorkbookPackage()
{
    // Discarding closes the archive without writing, so whatever was not saved is dropped. After a
    // successful Save the handle is null and there is nothing left to do.
    if (FZip)
        zip_discard(FZip);
}

bool TqvWorkbookPackage::Has(const QString& AName) const
{
    // A part that so far exists only as a pending write counts as present.
    return FChanged.contains(AName) || zip_name_locate(FZip, Std(AName).c_str(), 0) >= 0;
}

QByteArray TqvWorkbookPackage::Read(const QString& AName)
{
    // Pending content wins over the archive. Callers that edit the same part one after the other,
    // as SetConnectedFalse and DropCalcChain do with the content types, build on each other's
    // changes because of this.
    if (FChanged.contains(AName))
        return FChanged.value(AName);
    zip_stat_t st;
    if (zip_stat(FZip, Std(AName).c_str(), 0, &st) != 0)
        throw EWorkbookPackage(QStringLiteral("Missing part ") + AName);
    // The declared size is the file's word only: checked before anything is
    // allocated for it.
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > FPartLimit)
        throw EBadWorkbookPackage(
            QStringLiteral("The part %1 declares %2 bytes, more than the archive can hold").arg(AName).arg(st.size));
    // Written as a subtraction so that a huge declared size cannot wrap the sum around. The
    // running total stays within the cap because it grows only after this test.
    if (st.size > cMaxTotalRead - FTotalRead)
        throw EBadWorkbookPackage(
            QStringLiteral("The workbook's parts hold more than %1 MB in all").arg(cMaxTotalRead / (1024 * 1024)));
    // Each read from the archive counts, also a repeated read of the same part; parts served from
    // the pending changes do not.
    FTotalRead += st.size;
    zip_file_t* f = zip_fopen(FZip, Std(AName).c_str(), 0);
    if (!f)
        throw EWorkbookPackage(QStringLiteral("Cannot read part ") + AName);
    // The buffer starts uninitialized, so the length test below must reject a short read before
    // the data is handed out.
    QByteArray data(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t n = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    if (n < 0 || zip_uint64_t(n) != st.size)
        throw EWorkbookPackage(QStringLiteral("Cannot read part ") + AName);
    return data;
}

void TqvWorkbookPackage::Load(pugi::xml_document& ADocument, const QString& AName, unsigned AOptions)
{
    const QByteArray data = Read(AName);
    // The parser works on its own copy of the buffer, so the local data may go away when this
    // returns.
    if (!ADocument.load_buffer(data.constData(), size_t(data.size()), AOptions))
        throw EWorkbookPackage(QStringLiteral("Malformed part ") + AName);
}

void TqvWorkbookPackage::Write(const QString& AName, const pugi::xml_document& ADocument)
{
    std::ostringstream out;
    // Raw format adds no indentation, which could otherwise become part of the content. An XML
    // declaration is written even when the document holds none.
    ADocument.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    FChanged.insert(AName, QByteArray::fromStdString(out.str()));
    // Write and Remove each undo the other's entry for the name, so the last call decides and no
    // part is both written and deleted in Save.
    FRemoved.removeAll(AName);
}

void TqvWorkbookPackage::Remove(const QString& AName)
{
    FChanged.remove(AName);
    FRemoved << AName;
}

void TqvWorkbookPackage::Save()
{
    for (const QString& name : FRemoved) {
        const zip_int64_t i = zip_name_locate(FZip, Std(name).c_str(), 0);
        // A removed part that was never in the archive, for example one only written earlier and
        // then removed, is passed over.
        if (i >= 0)
            zip_delete(FZip, zip_uint64_t(i));
    }
    // The zip library does not copy these buffers and reads them only in zip_close, so they have
    // to live until after that call.
    std::list<QByteArray> keep;
    for (auto it = FChanged.cbegin(); it != FChanged.cend(); ++it) {
        keep.push_back(it.value());
        zip_source_t* src = zip_source_buffer(FZip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        if (!src)
            throw EWorkbookPackage(QStringLiteral("Cannot write part ") + it.key());
        // Replaces an entry of the same name or adds a new one. On success the archive owns the
        // source; on failure it still belongs to this code and must be freed.
        if (zip_file_add(FZip, Std(it.key()).c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            throw EWorkbookPackage(QStringLiteral("Cannot write part ") + it.key());
        }
    }
    // This is where the file is really written. If it fails the handle stays valid, which lets the
    // error text be read here and the destructor discard the archive.
    if (zip_close(FZip) != 0)
        throw EWorkbookPackage(QString::fromUtf8(zip_strerror(FZip)));
    FZip = nullptr;
}

QList<TqvPackageRelationship> TqvWorkbookPackage::Relationships(const QString& APart)
{
    QList<TqvPackageRelationship> r;
    const QString rels = PackageRelsOf(APart);
    // Having no relationships part is normal and gives an empty list. An empty part name asks for
    // the relationships of the package itself.
    if (!Has(rels))
        return r;
    pugi::xml_document doc;
    Load(doc, rels);
    for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling()) {
        if (PackageLocalName(n) != QLatin1String("Relationship"))
            continue;
        TqvPackageRelationship rel{Text(n.attribute("Id").value()), Text(n.attribute("Type").value()),
                                   Text(n.attribute("Target").value())};
        rel.External = QString::fromUtf8(n.attribute("TargetMode").value())
                           .compare(QLatin1String("External"), Qt::CaseInsensitive) == 0;
        // Targets are relative to the folder of the owning part: "../comments1.xml" from
        // "xl/worksheets/sheet1.xml" becomes "xl/comments1.xml". External targets are not part
        // names and stay as written.
        if (!rel.External)
            rel.Target = ResolvePackagePart(FolderOf(APart), rel.Target);
        r << rel;
    }
    return r;
}

QString TqvWorkbookPackage::WorkbookPart()
{
    // The package relationship decides where the workbook is; the usual path is only the fallback
    // when that relationship is absent.
    QString workbook = PackageTargetOfType(Relationships(QString()), "/officeDocument");
    if (workbook.isEmpty())
        workbook = QStringLiteral("xl/workbook.xml");
    if (!Has(workbook))
        throw EWorkbookPackage(QStringLiteral("No workbook part"));
    return workbook;
}

QList<TqvWorkbookSheet> TqvWorkbookPackage::Sheets()
{
    const QString workbook = WorkbookPart();
    pugi::xml_document book;
    Load(book, workbook);
    // Internal relationship targets by id, since the workbook lists its sheets by relationship id
    // and not by part name.
    QHash<QString, QString> targets;
    for (const TqvPackageRelationship& r : Relationships(workbook))
        if (!r.External)
            targets.insert(r.Id, r.Target);
    QList<TqvWorkbookSheet> result;
    pugi::xml_node sheets = PackageChild(book.document_element(), "sheets");
    for (pugi::xml_node s = sheets.first_child(); s; s = s.next_sibling()) {
        if (PackageLocalName(s) != QLatin1String("sheet"))
            continue;
        QString id;
        for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute())
            if (QLatin1String(a.name()).endsWith(QLatin1String(":id")))
                id = Text(a.value());
        const QString part = targets.value(id);
        // Sheets without an existing part are left out, so a position in the result need not equal
        // the sheet's position in the workbook.
        if (!part.isEmpty() && Has(part))
            result << TqvWorkbookSheet{Text(s.attribute("name").value()), part};
    }
    return result;
}

// ---- Helpers -----------------------------------------------------------------------------------------------

QString PackageLocalName(const pugi::xml_node& ANode)
{
    // Gives "row" for both "row" and "x:row". Nodes without a name, such as text, give an empty
    // string.
    const QString name = Text(ANode.name());
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

pugi::xml_node PackageChild(const pugi::xml_node& ANode, const char* ALocal)
{
    for (pugi::xml_node c = ANode.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && PackageLocalName(c) == QLatin1String(ALocal))
            return c;
    // The null node can be used like an empty one: its children, text and attributes are empty, so
    // callers may chain calls without testing each step.
    return pugi::xml_node();
}

QString ResolvePackagePart(const QString& ABaseFolder, const QString& ATarget)
{
    // A leading slash makes the target relative to the package root, so the base folder is
    // ignored.
    const bool absolute = ATarget.startsWith(QLatin1Char('/'));
    QStringList parts =
        ABaseFolder.isEmpty() || absolute ? QStringList() : ABaseFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& seg : ATarget.split(QLatin1Char('/'))) {
        if (seg == QLatin1String("..")) {
            // Climbing above the root is an error instead of being cut off, so a result always
            // names something inside the package.
            if (parts.isEmpty())
                throw EBadWorkbookPackage(
                    QStringLiteral("The relationship target \"%1\" lies outside the package").arg(ATarget));
            parts.removeLast();
        } else if (!seg.isEmpty() && seg != QLatin1String("."))
            parts << seg;
    }
    return parts.join(QLatin1Char('/'));
}

QString PackageRelsOf(const QString& APart)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and the empty name of the package
    // gives "_rels/.rels".
    const QString folder = FolderOf(APart);
    const QString file = APart.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") + file +
           QStringLiteral(".rels");
}

QString PackageTargetOfType(const QList<TqvPackageRelationship>& ARels, const char* ATypeSuffix)
{
    // Only the end of the type is compared, because the transitional and strict forms of the
    // format use different namespace addresses before it. The first internal match wins; none
    // gives an empty string.
    for (const TqvPackageRelationship& r : ARels)
        if (!r.External && r.Type.endsWith(QLatin1String(ATypeSuffix)))
            return r.Target;
    return QString();
}

bool IsLegacyWorkbook(const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The compound document signature of binary workbooks.
    static const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // A file shorter than the signature compares unequal and so counts as not legacy, like one
    // that cannot be opened.
    return f.read(8) == ole;
}

// ---- Custom document property -------------------------------------------------------------------

void SetConnectedFalse(TqvWorkbookPackage& APackage)
{
    // Sets the existing property to false, or adds it, creating the properties part first if the
    // workbook has none. The changes stay pending in the package until its Save.
    AddToActionLog(QStringLiteral("Setting Connected to false"));
    const QString part = QStringLiteral("docProps/custom.xml");
    pugi::xml_document doc;
    pugi::xml_node props;
    if (APackage.Has(part)) {
        APackage.Load(doc, part);
        props = doc.document_element();
    }
    pugi::xml_node found;
    // Property ids start at 2 in this format, so starting from 1 gives the first property of an
    // empty part the id 2.
    long long maxPid = 1;
    for (pugi::xml_node p = props.first_child(); p; p = p.next_sibling()) {
        if (PackageLocalName(p) != QLatin1String("property"))
            continue;
        // A hostile pid must not overflow the next one.
        maxPid = std::max(maxPid, std::min(p.attribute("pid").as_llong(), (long long)INT_MAX));
        // The name is compared without regard to case, and the last match is the one changed.
        if (QString::fromUtf8(p.attribute("name").value()).compare(QLatin1String("QV9Connected"), Qt::CaseInsensitive) ==
            0)
            found = p;
    }
    if (found) {
        while (found.first_child())
            found.remove_child(found.first_child());
        found.append_child("vt:bool").text().set("false");
        APackage.Write(part, doc);
        // The part already existed here, so its content type and relationship need no change.
        return;
    }
    AddToActionLog(QStringLiteral("Setting Connected to false in exception handler"));
    // No root element means that the part did not exist; an existing part without the property
    // skips this block and only gains the property.
    if (!props) {
        doc.reset();
        pugi::xml_node decl = doc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "UTF-8";
        decl.append_attribute("standalone") = "yes";
        props = doc.append_child("Properties");
        props.append_attribute("xmlns") = cCustomPropsNS;
        props.append_attribute("xmlns:vt") = cVTypesNS;
        // The new part needs its content type and the package relationship.
        pugi::xml_document types;
        APackage.Load(types, QStringLiteral("[Content_Types].xml"));
        pugi::xml_node o = types.document_element().append_child("Override");
        o.append_attribute("PartName") = "/docProps/custom.xml";
        o.append_attribute("ContentType") = cCustomPropsType;
        APackage.Write(QStringLiteral("[Content_Types].xml"), types);
        pugi::xml_document rels;
        const QString relsPart = QStringLiteral("_rels/.rels");
        // The package relationships may already be pending from an earlier edit; Load then returns
        // that state.
        if (APackage.Has(relsPart)) {
            APackage.Load(rels, relsPart);
        } else {
            rels.append_child("Relationships").append_attribute("xmlns") = cPackageRelsNS;
        }
        QSet<QString> ids;
        for (pugi::xml_node n = rels.document_element().first_child(); n; n = n.next_sibling())
            ids << Text(n.attribute("Id").value());
        // Takes the lowest free id: with rId1, rId2 and rId4 in use, the new one is rId3.
        int k = 1;
        while (ids.contains(QStringLiteral("rId") + QString::number(k)))
            ++k;
        pugi::xml_node r = rels.document_element().append_child("Relationship");
        r.append_attribute("Id") = Std(QStringLiteral("rId") + QString::number(k)).c_str();
        r.append_attribute("Type") = cCustomPropsRel;
        r.append_attribute("Target") = "docProps/custom.xml";
        APackage.Write(relsPart, rels);
    }
    pugi::xml_node p = props.append_child("property");
    p.append_attribute("fmtid") = cPropertyFmtId;
    // One above the highest id found, so ids 2 and 5 lead to 6 and no existing property is
    // renumbered.
    p.append_attribute("pid") = maxPid + 1;
    p.append_attribute("name") = "QV9Connected";
    // The prefix the part binds to the value types namespace.
    QString prefix = QStringLiteral("vt");
    // A root with xmlns:q bound to that namespace gives "q:bool"; skipping 6 characters removes
    // "xmlns:". A part created above declares vt itself.
    for (pugi::xml_attribute a = props.first_attribute(); a; a = a.next_attribute())
        if (QLatin1String(a.value()) == QLatin1String(cVTypesNS) &&
            QLatin1String(a.name()).startsWith(QLatin1String("xmlns:")))
            prefix = Text(a.name()).mid(6);
    p.append_child(Std(prefix + QStringLiteral(":bool")).c_str()).text().set("false");
    APackage.Write(QStringLiteral("docProps/custom.xml"), doc);
    AddToActionLog(QStringLiteral("Connected set to false"));
}

// ---- Cells -----------------------------------------------------------------------------------------

bool ParseCellRef(const QString& ARef, int& ACol, int& ARow)
{
    // Accepts one to three letters and one to seven digits, each with an optional dollar sign, so
    // the number always fits an int. Without a match the output arguments stay unchanged.
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,7})$"));
    const QRegularExpressionMatch m = re.match(ARef.trimmed());
    if (!m.hasMatch())
        return false;
    ACol = 0;
    for (QChar c : m.captured(1).toUpper())
        ACol = ACol * 26 + (c.unicode() - 'A' + 1);
    ARow = m.captured(2).toInt();
    // Row 0 is refused, but by then both outputs have been set, so callers must go by the result.
    return ARow > 0;
}

TqvWorksheetCells::TqvWorksheetCells(TqvWorkbookPackage& APackage, const QString& APart)
    : FPackage(APackage), FPart(APart)
{
    // The sheet is parsed once and edited as a private copy. Store writes it back whole, replacing
    // whatever else was written to the part in between.
    FPackage.Load(FSheet, FPart);
}

// Replaces the content of one cell, creating its row and the cell if needed, and returns whether a
// formula was removed. An invalid or null value empties the cell.
bool TqvWorksheetCells::SetValue(const QString& ARef, const QVariant& AValue)
{
    int col = 0, row = 0;
    if (!ParseCellRef(ARef, col, row))
        throw EWorkbookPackage(QStringLiteral("Bad cell reference ") + ARef);
    pugi::xml_node data = PackageChild(FSheet.document_element(), "sheetData");
    if (!data)
        throw EWorkbookPackage(QStringLiteral("Worksheet without sheetData"));
    // The row index is built on the first call only, which spares later calls a walk over all
    // rows. New rows must therefore also be entered in it.
    if (!FRowsBuilt) {
        for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling())
            if (PackageLocalName(r) == QLatin1String("row"))
                FRows.emplace(r.attribute("r").as_int(), r); // the first of equal numbers
        FRowsBuilt = true;
    }
    FChanged = true;
    pugi::xml_node rowNode;
    // Finds the row itself or the next higher one. With rows 1 and 5 present, row 3 is inserted
    // before 5, which keeps the rows ascending as the format requires.
    const auto found = FRows.lower_bound(row);
    if (found != FRows.end() && found->first == row) {
        rowNode = found->second;
    } else {
        rowNode = found != FRows.end() ? data.insert_child_before("row", found->second) : data.append_child("row");
        rowNode.append_attribute("r") = row;
        FRows.emplace(row, rowNode);
    }
    pugi::xml_node cell;
    pugi::xml_node cellAfter;
    // Looks for the cell or the first one to its right. Setting C3 in a row holding A3 and D3
    // stops at D3, and the new cell goes in front of it.
    for (pugi::xml_node c = rowNode.first_child(); c; c = c.next_sibling()) {
        if (PackageLocalName(c) != QLatin1String("c"))
            continue;
        int cc = 0, cr = 0;
        if (!ParseCellRef(Text(c.attribute("r").value()), cc, cr))
            continue;
        if (cc == col) {
            cell = c;
            break;
        }
        if (cc > col) {
            cellAfter = c;
            break;
        }
    }
    if (!cell) {
        cell = cellAfter ? rowNode.insert_child_before("c", cellAfter) : rowNode.append_child("c");
        // References are stored in capitals without dollar signs, so "$b$3" is written as "B3".
        cell.append_attribute("r") = Std(ARef.trimmed().toUpper().remove(QLatin1Char('$'))).c_str();
    }
    bool hadFormula = false;
    for (pugi::xml_node c = cell.first_child(); c;) {
        // The successor is fetched before the removal, since a removed node no longer leads on.
        pugi::xml_node next = c.next_sibling();
        const QString n = PackageLocalName(c);
        hadFormula = hadFormula || n == QLatin1String("f");
        // Only formula, value and inline text go. The style is an attribute of the cell and
        // survives, so the cell keeps its formatting.
        if (n == QLatin1String("f") || n == QLatin1String("v") || n == QLatin1String("is"))
            cell.remove_child(c);
        c = next;
    }
    // Without a type attribute the value is read as a number, so a type left over from earlier
    // text would make a new number wrong.
    cell.remove_attribute("t");
    if (!AValue.isValid() || AValue.isNull())
        return hadFormula;
    const int type = AValue.typeId();
    if (type == QMetaType::Bool) {
        cell.append_attribute("t") = "b";
        cell.append_child("v").text().set(AValue.toBool() ? "1" : "0");
    } else if (type == QMetaType::Double || type == QMetaType::Float || type == QMetaType::Int ||
               type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong) {
        // 17 significant digits bring back exactly the same double. Integers pass through double
        // as well, so they are exact only up to 2 to the power of 53.
        cell.append_child("v").text().set(Std(QString::number(AValue.toDouble(), 'g', 17)).c_str());
    } else {
        const QString text = AValue.toString();
        // Text goes into the cell itself, which leaves the workbook's shared string table
        // untouched. Other types, such as dates, also arrive here in their string form.
        cell.append_attribute("t") = "inlineStr";
        pugi::xml_node t = cell.append_child("is").append_child("t");
        t.append_attribute("xml:space") = "preserve";
        t.text().set(Std(text).c_str());
    }
    return hadFormula;
}

void TqvWorksheetCells::Store()
{
    // Without a SetValue call the part is not rewritten and stays byte for byte as it was.
    if (FChanged)
        FPackage.Write(FPart, FSheet);
}

// Removes the list of formula cells, which must not name a cell whose formula is gone; Excel
// rebuilds it. The part, its relationship and its content type entry have to go together, or the
// package refers to something it does not hold.
void DropCalcChain(TqvWorkbookPackage& APackage, const QString& AWorkbook)
{
    const QString chain = PackageTargetOfType(APackage.Relationships(AWorkbook), "/calcChain");
    if (chain.isEmpty())
        return;
    APackage.Remove(chain);
    pugi::xml_document rels;
    APackage.Load(rels, PackageRelsOf(AWorkbook));
    for (pugi::xml_node n = rels.document_element().first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (QString::fromUtf8(n.attribute("Type").value()).endsWith(QLatin1String("/calcChain")))
            rels.document_element().remove_child(n);
        n = next;
    }
    APackage.Write(PackageRelsOf(AWorkbook), rels);
    pugi::xml_document types;
    APackage.Load(types, QStringLiteral("[Content_Types].xml"));
    for (pugi::xml_node n = types.document_element().first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        // Content types name parts with a leading slash, as in "/xl/calcChain.xml", while part
        // names here have none.
        if (QLatin1String(n.attribute("PartName").value()) == QString(QLatin1Char('/') + chain))
            types.document_element().remove_child(n);
        n = next;
    }
    APackage.Write(QStringLiteral("[Content_Types].xml"), types);
}

// ---- Comments ----------------------------------------------------------------------------------------

TqvSheetComments::TqvSheetComments(TqvWorkbookPackage& APackage, const QString& ASheetPart) : FPackage(APackage)
{
    const QList<TqvPackageRelationship> rels = FPackage.Relationships(ASheetPart);
    FCommentsPart = PackageTargetOfType(rels, "/comments");
    // A sheet without comments is no error and gives an empty list.
    if (FCommentsPart.isEmpty() || !FPackage.Has(FCommentsPart))
        return;
    FPackage.Load(FComments, FCommentsPart);
    QMap<QPair<int, int>, pugi::xml_node> shapes;
    FVmlPart = PackageTargetOfType(rels, "/vmlDrawing");
    if (!FVmlPart.isEmpty() && FPackage.Has(FVmlPart)) {
        const QByteArray data = FPackage.Read(FVmlPart);
        // Line breaks in the alternative text are kept, not turned into blanks.
        if (FVml.load_buffer(data.constData(), size_t(data.size()), pugi::parse_full & ~pugi::parse_wconv_attribute))
            shapes = NoteShapes(FVml);
    }
    pugi::xml_node list = PackageChild(FComments.document_element(), "commentList");
    for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling()) {
        if (PackageLocalName(c) != QLatin1String("comment"))
            continue;
        TqvSheetComment item;
        item.Ref = Text(c.attribute("ref").value());
        if (!ParseCellRef(item.Ref, item.Column, item.Row))
            continue;
        item.Node = c;
        // Drawings count rows and columns from 0 and cell references from 1, so the comment of B3
        // looks for the pair 2, 1.
        item.Shape = shapes.value(qMakePair(item.Row - 1, item.Column - 1));
        // Alternative text that is not blank takes precedence over the comment's own text. The
        // choice is remembered so that SetText writes to the same place.
        item.FromAlt = item.Shape && !QString::fromUtf8(item.Shape.attribute("alt").value()).trimmed().isEmpty();
        item.Text = item.FromAlt ? Text(item.Shape.attribute("alt").value()) : CommentText(c);
        // The items hold node handles into the two documents of this object, so they must not be
        // used after it is gone.
        FItems << item;
    }
}

void TqvSheetComments::SetText(TqvSheetComment& AComment, const QStringList& ALines)
{
    // Uses the old text for the line break style, so this has to come before the new text is
    // stored in the item.
    const QString text = JoinLike(ALines, AComment.Text);
    // Only the source the text was read from is changed; the other one keeps its old content.
    if (AComment.FromAlt) {
        AComment.Shape.attribute("alt").set_value(Std(text).c_str());
        FVmlChanged = true;
    } else {
        SetCommentText(AComment.Node, text);
        FCommentsChanged = true;
    }
    AComment.Text = text;
}

void TqvSheetComments::Store()
{
    // Each part is written only if a comment in it changed, so the other keeps its original bytes.
    if (FCommentsChanged)
        FPackage.Write(FCommentsPart, FComments);
    if (FVmlChanged)
        FPackage.Write(FVmlPart, FVml);
}

QStringList SplitCommentLines(const QString& AText)
{
    // CR LF stands first so that it counts as one break and not two. A final break yields an empty
    // last line, which SetExcelLineValue takes into account.
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n"));
    return AText.split(re);
}

QString ExcelLineValue(const QStringList& ALines, const QString& AKey)
{
    for (const QString& line : ALines) {
        // Only the first equals sign separates key and value, so "Filter = a=b" gives "a=b" for
        // the key Filter.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed().compare(AKey, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    // A missing key and a key with an empty value both give an empty string.
    return QString();
}

void SetExcelLineValue(QStringList& ALines, const QString& AKey, const QString& AValue)
{
    for (QString& line : ALines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed().compare(AKey, Qt::CaseInsensitive) == 0) {
            // Keeps the key as the user spelled it, with the blanks before the equals sign: "Key =
            // old" becomes "Key =new". Only the first matching line changes, the same one that
            // ExcelLineValue reads.
            line = line.left(eq) + QLatin1Char('=') + AValue;
            return;
        }
    }
    // An empty last line (a text ending with a line break) stays last.
    if (!ALines.isEmpty() && ALines.last().isEmpty())
        ALines.insert(ALines.size() - 1, AKey + QLatin1Char('=') + AValue);
    else
        ALines << AKey + QLatin1Char('=') + AValue;
}
