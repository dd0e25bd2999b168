#include "model/qvExcelGUIDs.h"

#include "base/qvActionLog.h"
#include "model/qvCopyMove.h"
#include "base/qvExceptions.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvValue.h"
#include "base/qvWindows.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <pugixml.hpp>
#include <zip.h>

#include <climits>
#include <list>
#include <map>
#include <memory>
#include <sstream>

namespace {

const char* const cCustomPropsNS = "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
const char* const cVTypesNS = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
const char* const cCustomPropsRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
const char* const cCustomPropsType = "application/vnd.openxmlformats-officedocument.custom-properties+xml";
const char* const cPropertyFmtId = "{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";
const char* const cPackageRelsNS = "http://schemas.openxmlformats.org/package/2006/relationships";

class EExcelRewrite : public EqvException
{
public:
    using EqvException::EqvException;
};

// The package itself is unsound or hostile (a part name outside the package,
// a part larger than the archive can hold): the whole file is refused.
class EBadWorkbook : public EExcelRewrite
{
public:
    using EExcelRewrite::EExcelRewrite;
};

// Deflate expands at most about 1032 to 1, so no part of an archive inflates
// beyond that many times the archive's size; the absolute caps keep a large
// but hostile archive from taking gigabytes.
constexpr zip_uint64_t cMaxInflateRatio = 1032;
constexpr zip_uint64_t cMaxPartSize = zip_uint64_t(128) * 1024 * 1024;
constexpr zip_uint64_t cMaxTotalRead = zip_uint64_t(512) * 1024 * 1024;

QString Text(const char* AText) { return QString::fromUtf8(AText); }
std::string Std(const QString& AText) { return AText.toUtf8().toStdString(); }

// The element name without its namespace prefix.
QString LocalName(const pugi::xml_node& ANode)
{
    const QString name = Text(ANode.name());
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

pugi::xml_node ChildLocal(const pugi::xml_node& ANode, const char* ALocal)
{
    for (pugi::xml_node c = ANode.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && LocalName(c) == QLatin1String(ALocal))
            return c;
    return pugi::xml_node();
}

// The archive and the parts changed so far; the changed parts are written
// when the workbook is saved.
class TWorkbookArchive
{
public:
    explicit TWorkbookArchive(const QString& AFileName)
    {
        int error = 0;
        FZip = zip_open(QFile::encodeName(AFileName).constData(), 0, &error);
        if (!FZip)
            throw EExcelRewrite(QStringLiteral("Not a workbook archive"));
        const zip_uint64_t archiveSize = zip_uint64_t(std::max<qint64>(QFileInfo(AFileName).size(), 0));
        FPartLimit = std::min(cMaxPartSize, archiveSize * cMaxInflateRatio);
    }
    ~TWorkbookArchive()
    {
        if (FZip)
            zip_discard(FZip);
    }
    bool Has(const QString& AName) const { return zip_name_locate(FZip, Std(AName).c_str(), 0) >= 0; }
    QByteArray Read(const QString& AName)
    {
        if (FChanged.contains(AName))
            return FChanged.value(AName);
        zip_stat_t st;
        if (zip_stat(FZip, Std(AName).c_str(), 0, &st) != 0)
            throw EExcelRewrite(QStringLiteral("Missing part ") + AName);
        // The declared size is the file's word only: checked before anything
        // is allocated for it.
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > FPartLimit)
            throw EBadWorkbook(QStringLiteral("The part %1 declares %2 bytes, more than the archive can hold")
                                   .arg(AName)
                                   .arg(st.size));
        if (st.size > cMaxTotalRead - FTotalRead)
            throw EBadWorkbook(QStringLiteral("The workbook's parts hold more than %1 MB in all")
                                   .arg(cMaxTotalRead / (1024 * 1024)));
        FTotalRead += st.size;
        zip_file_t* f = zip_fopen(FZip, Std(AName).c_str(), 0);
        if (!f)
            throw EExcelRewrite(QStringLiteral("Cannot read part ") + AName);
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t n = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (n < 0 || zip_uint64_t(n) != st.size)
            throw EExcelRewrite(QStringLiteral("Cannot read part ") + AName);
        return data;
    }
    void Load(pugi::xml_document& ADocument, const QString& AName)
    {
        const QByteArray data = Read(AName);
        if (!ADocument.load_buffer(data.constData(), size_t(data.size()), pugi::parse_full))
            throw EExcelRewrite(QStringLiteral("Malformed part ") + AName);
    }
    void Write(const QString& AName, const pugi::xml_document& ADocument)
    {
        std::ostringstream out;
        ADocument.save(out, "", pugi::format_raw, pugi::encoding_utf8);
        FChanged.insert(AName, QByteArray::fromStdString(out.str()));
    }
    void Remove(const QString& AName)
    {
        FChanged.remove(AName);
        FRemoved << AName;
    }
    // Writes the archive (libzip writes a temporary file and renames it over
    // the original only when it is complete).
    void Save()
    {
        for (const QString& name : FRemoved) {
            const zip_int64_t i = zip_name_locate(FZip, Std(name).c_str(), 0);
            if (i >= 0)
                zip_delete(FZip, zip_uint64_t(i));
        }
        std::list<QByteArray> keep;
        for (auto it = FChanged.cbegin(); it != FChanged.cend(); ++it) {
            keep.push_back(it.value());
            zip_source_t* src = zip_source_buffer(FZip, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
            if (!src)
                throw EExcelRewrite(QStringLiteral("Cannot write part ") + it.key());
            if (zip_file_add(FZip, Std(it.key()).c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
                zip_source_free(src);
                throw EExcelRewrite(QStringLiteral("Cannot write part ") + it.key());
            }
        }
        if (zip_close(FZip) != 0)
            throw EExcelRewrite(QString::fromUtf8(zip_strerror(FZip)));
        FZip = nullptr;
    }

private:
    zip_t* FZip = nullptr;
    zip_uint64_t FPartLimit = 0;
    zip_uint64_t FTotalRead = 0;
    QMap<QString, QByteArray> FChanged;
    QStringList FRemoved;
};

// A part name relative to the folder of the part that refers to it (from the
// package root when it begins with "/"). A target that climbs above the root
// names no part of this package: the file is refused.
QString ResolvePart(const QString& ABaseFolder, const QString& ATarget)
{
    const bool absolute = ATarget.startsWith(QLatin1Char('/'));
    QStringList parts =
        ABaseFolder.isEmpty() || absolute ? QStringList() : ABaseFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& seg : ATarget.split(QLatin1Char('/'))) {
        if (seg == QLatin1String("..")) {
            if (parts.isEmpty())
                throw EBadWorkbook(QStringLiteral("The relationship target \"%1\" lies outside the package").arg(ATarget));
            parts.removeLast();
        } else if (!seg.isEmpty() && seg != QLatin1String("."))
            parts << seg;
    }
    return parts.join(QLatin1Char('/'));
}

QString FolderOf(const QString& APart)
{
    const qsizetype slash = APart.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : APart.left(slash);
}

QString RelsOf(const QString& APart)
{
    const QString folder = FolderOf(APart);
    const QString file = APart.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + QStringLiteral("_rels/") + file +
           QStringLiteral(".rels");
}

struct TRelationship
{
    QString Id, Type, Target;
    // A target outside the package (a hyperlink, a linked file): not a part,
    // never resolved or read.
    bool External = false;
};

QList<TRelationship> Relationships(TWorkbookArchive& AArchive, const QString& APart)
{
    QList<TRelationship> r;
    const QString rels = RelsOf(APart);
    if (!AArchive.Has(rels))
        return r;
    pugi::xml_document doc;
    AArchive.Load(doc, rels);
    for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling()) {
        if (LocalName(n) != QLatin1String("Relationship"))
            continue;
        TRelationship rel{Text(n.attribute("Id").value()), Text(n.attribute("Type").value()),
                          Text(n.attribute("Target").value())};
        rel.External = QString::fromUtf8(n.attribute("TargetMode").value())
                           .compare(QLatin1String("External"), Qt::CaseInsensitive) == 0;
        if (!rel.External)
            rel.Target = ResolvePart(FolderOf(APart), rel.Target);
        r << rel;
    }
    return r;
}

QString TargetOfType(const QList<TRelationship>& ARels, const char* ATypeSuffix)
{
    for (const TRelationship& r : ARels)
        if (!r.External && r.Type.endsWith(QLatin1String(ATypeSuffix)))
            return r.Target;
    return QString();
}

// ---- Custom document property -------------------------------------------------------------------

void SetConnectedFalse(TWorkbookArchive& AArchive)
{
    AddToActionLog(QStringLiteral("Setting Connected to false"));
    const QString part = QStringLiteral("docProps/custom.xml");
    pugi::xml_document doc;
    pugi::xml_node props;
    if (AArchive.Has(part)) {
        AArchive.Load(doc, part);
        props = doc.document_element();
    }
    pugi::xml_node found;
    long long maxPid = 1;
    for (pugi::xml_node p = props.first_child(); p; p = p.next_sibling()) {
        if (LocalName(p) != QLatin1String("property"))
            continue;
        // A hostile pid must not overflow the next one.
        maxPid = std::max(maxPid, std::min(p.attribute("pid").as_llong(), (long long)INT_MAX));
        if (QString::fromUtf8(p.attribute("name").value()).compare(QLatin1String("QV9Connected"), Qt::CaseInsensitive) == 0)
            found = p;
    }
    if (found) {
        while (found.first_child())
            found.remove_child(found.first_child());
        found.append_child("vt:bool").text().set("false");
        AArchive.Write(part, doc);
        return;
    }
    AddToActionLog(QStringLiteral("Setting Connected to false in exception handler"));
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
        AArchive.Load(types, QStringLiteral("[Content_Types].xml"));
        pugi::xml_node o = types.document_element().append_child("Override");
        o.append_attribute("PartName") = "/docProps/custom.xml";
        o.append_attribute("ContentType") = cCustomPropsType;
        AArchive.Write(QStringLiteral("[Content_Types].xml"), types);
        pugi::xml_document rels;
        const QString relsPart = QStringLiteral("_rels/.rels");
        if (AArchive.Has(relsPart)) {
            AArchive.Load(rels, relsPart);
        } else {
            rels.append_child("Relationships").append_attribute("xmlns") = cPackageRelsNS;
        }
        QSet<QString> ids;
        for (pugi::xml_node n = rels.document_element().first_child(); n; n = n.next_sibling())
            ids << Text(n.attribute("Id").value());
        int k = 1;
        while (ids.contains(QStringLiteral("rId") + QString::number(k)))
            ++k;
        pugi::xml_node r = rels.document_element().append_child("Relationship");
        r.append_attribute("Id") = Std(QStringLiteral("rId") + QString::number(k)).c_str();
        r.append_attribute("Type") = cCustomPropsRel;
        r.append_attribute("Target") = "docProps/custom.xml";
        AArchive.Write(relsPart, rels);
    }
    pugi::xml_node p = props.append_child("property");
    p.append_attribute("fmtid") = cPropertyFmtId;
    p.append_attribute("pid") = maxPid + 1;
    p.append_attribute("name") = "QV9Connected";
    // The prefix the part binds to the value types namespace.
    QString prefix = QStringLiteral("vt");
    for (pugi::xml_attribute a = props.first_attribute(); a; a = a.next_attribute())
        if (QLatin1String(a.value()) == QLatin1String(cVTypesNS) && QLatin1String(a.name()).startsWith(QLatin1String("xmlns:")))
            prefix = Text(a.name()).mid(6);
    p.append_child(Std(prefix + QStringLiteral(":bool")).c_str()).text().set("false");
    AArchive.Write(QStringLiteral("docProps/custom.xml"), doc);
    AddToActionLog(QStringLiteral("Connected set to false"));
}

// ---- Cells -----------------------------------------------------------------------------------------

// "B12" -> column 2, row 12 (1-based); false for anything else.
bool ParseCellRef(const QString& ARef, int& ACol, int& ARow)
{
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,7})$"));
    const QRegularExpressionMatch m = re.match(ARef.trimmed());
    if (!m.hasMatch())
        return false;
    ACol = 0;
    for (QChar c : m.captured(1).toUpper())
        ACol = ACol * 26 + (c.unicode() - 'A' + 1);
    ARow = m.captured(2).toInt();
    return ARow > 0;
}

// The rows of a worksheet by number, gathered once per sheet: looking each
// comment's row up by walking the sheet would be quadratic in a large one.
struct TSheetRows
{
    bool Built = false;
    std::map<int, pugi::xml_node> Rows;
};

// Writes the value into the cell (creating row and cell in their order);
// true when a formula was replaced.
bool SetCellValue(pugi::xml_document& ASheet, TSheetRows& ARows, const QString& ARef, const Value& AValue)
{
    int col = 0, row = 0;
    if (!ParseCellRef(ARef, col, row))
        throw EExcelRewrite(QStringLiteral("Bad cell reference ") + ARef);
    pugi::xml_node data = ChildLocal(ASheet.document_element(), "sheetData");
    if (!data)
        throw EExcelRewrite(QStringLiteral("Worksheet without sheetData"));
    if (!ARows.Built) {
        for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling())
            if (LocalName(r) == QLatin1String("row"))
                ARows.Rows.emplace(r.attribute("r").as_int(), r); // the first of equal numbers
        ARows.Built = true;
    }
    pugi::xml_node rowNode;
    const auto found = ARows.Rows.lower_bound(row);
    if (found != ARows.Rows.end() && found->first == row) {
        rowNode = found->second;
    } else {
        rowNode = found != ARows.Rows.end() ? data.insert_child_before("row", found->second) : data.append_child("row");
        rowNode.append_attribute("r") = row;
        ARows.Rows.emplace(row, rowNode);
    }
    pugi::xml_node cell;
    pugi::xml_node cellAfter;
    for (pugi::xml_node c = rowNode.first_child(); c; c = c.next_sibling()) {
        if (LocalName(c) != QLatin1String("c"))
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
        cell.append_attribute("r") = Std(ARef.trimmed().toUpper().remove(QLatin1Char('$'))).c_str();
    }
    bool hadFormula = false;
    for (pugi::xml_node c = cell.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        const QString n = LocalName(c);
        hadFormula = hadFormula || n == QLatin1String("f");
        if (n == QLatin1String("f") || n == QLatin1String("v") || n == QLatin1String("is"))
            cell.remove_child(c);
        c = next;
    }
    cell.remove_attribute("t");
    double d = 0;
    if (AValue.IsEmptyOrNull())
        return hadFormula;
    if (AValue.IsBoolean()) {
        cell.append_attribute("t") = "b";
        cell.append_child("v").text().set(VarToBoolDef(AValue, false) ? "1" : "0");
    } else if (AValue.IsNumeric() && TryVarAsFloat(AValue, d)) {
        cell.append_child("v").text().set(Std(QString::number(d, 'g', 17)).c_str());
    } else {
        cell.append_attribute("t") = "inlineStr";
        pugi::xml_node t = cell.append_child("is").append_child("t");
        t.append_attribute("xml:space") = "preserve";
        t.text().set(Std(VarToStringDef(AValue, QString())).c_str());
    }
    return hadFormula;
}

// Drops the calculation chain, which must not name a cell whose formula was
// replaced by a value; the spreadsheet program rebuilds it.
void DropCalcChain(TWorkbookArchive& AArchive, const QString& AWorkbook)
{
    const QString chain = TargetOfType(Relationships(AArchive, AWorkbook), "/calcChain");
    if (chain.isEmpty())
        return;
    AArchive.Remove(chain);
    pugi::xml_document rels;
    AArchive.Load(rels, RelsOf(AWorkbook));
    for (pugi::xml_node n = rels.document_element().first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (QString::fromUtf8(n.attribute("Type").value()).endsWith(QLatin1String("/calcChain")))
            rels.document_element().remove_child(n);
        n = next;
    }
    AArchive.Write(RelsOf(AWorkbook), rels);
    pugi::xml_document types;
    AArchive.Load(types, QStringLiteral("[Content_Types].xml"));
    for (pugi::xml_node n = types.document_element().first_child(); n;) {
        pugi::xml_node next = n.next_sibling();
        if (QLatin1String(n.attribute("PartName").value()) == QString(QLatin1Char('/') + chain))
            types.document_element().remove_child(n);
        n = next;
    }
    AArchive.Write(QStringLiteral("[Content_Types].xml"), types);
}

// ---- Comments ----------------------------------------------------------------------------------------

QStringList SplitLines(const QString& AText)
{
    static const QRegularExpression re(QStringLiteral("\r\n|\r|\n"));
    return AText.split(re);
}

QString CommentText(const pugi::xml_node& AComment)
{
    QString r;
    pugi::xml_node text = ChildLocal(AComment, "text");
    for (pugi::xml_node n : text.children()) {
        if (LocalName(n) == QLatin1String("t"))
            r += Text(n.text().get());
        else if (LocalName(n) == QLatin1String("r"))
            r += Text(ChildLocal(n, "t").text().get());
    }
    return r;
}

void SetCommentText(pugi::xml_node AComment, const QString& AText)
{
    pugi::xml_node text = ChildLocal(AComment, "text");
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
    for (pugi::xpath_node xn : AVml.select_nodes("//*")) {
        pugi::xml_node shape = xn.node();
        if (LocalName(shape) != QLatin1String("shape"))
            continue;
        pugi::xml_node data = ChildLocal(shape, "ClientData");
        if (!data || QLatin1String(data.attribute("ObjectType").value()) != QLatin1String("Note"))
            continue;
        pugi::xml_node row = ChildLocal(data, "Row");
        pugi::xml_node col = ChildLocal(data, "Column");
        if (row && col)
            r.insert(qMakePair(row.text().as_int(), col.text().as_int()), shape);
    }
    return r;
}

QString JoinLike(const QStringList& ALines, const QString& AOriginal)
{
    const QString sep = AOriginal.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n")
                        : AOriginal.contains(QLatin1Char('\r')) ? QStringLiteral("\r")
                                                                 : QStringLiteral("\n");
    return ALines.join(sep);
}

// Rewrites the comments of one worksheet; true when a formula was replaced.
bool RewriteSheet(TWorkbookArchive& AArchive, const QString& ASheet, const TqvGUIDMap* AMap, bool& AChanged)
{
    const QList<TRelationship> rels = Relationships(AArchive, ASheet);
    const QString commentsPart = TargetOfType(rels, "/comments");
    if (commentsPart.isEmpty() || !AArchive.Has(commentsPart))
        return false;
    pugi::xml_document comments;
    AArchive.Load(comments, commentsPart);
    pugi::xml_document vml;
    QMap<QPair<int, int>, pugi::xml_node> shapes;
    const QString vmlPart = TargetOfType(rels, "/vmlDrawing");
    // A drawing that is not well-formed XML still leaves the comment texts.
    if (!vmlPart.isEmpty() && AArchive.Has(vmlPart)) {
        const QByteArray data = AArchive.Read(vmlPart);
        // Line breaks in the alternative text are kept, not turned into blanks.
        if (vml.load_buffer(data.constData(), size_t(data.size()), pugi::parse_full & ~pugi::parse_wconv_attribute))
            shapes = NoteShapes(vml);
    }
    pugi::xml_document sheet;
    AArchive.Load(sheet, ASheet);
    TSheetRows rows;
    bool sheetChanged = false, commentsChanged = false, vmlChanged = false, formulaReplaced = false;
    pugi::xml_node list = ChildLocal(comments.document_element(), "commentList");
    for (pugi::xml_node c = list.first_child(); c; c = c.next_sibling()) {
        if (LocalName(c) != QLatin1String("comment"))
            continue;
        const QString ref = Text(c.attribute("ref").value());
        int col = 0, row = 0;
        if (!ParseCellRef(ref, col, row))
            continue;
        pugi::xml_node shape = shapes.value(qMakePair(row - 1, col - 1));
        const bool fromAlt = shape && !QString::fromUtf8(shape.attribute("alt").value()).trimmed().isEmpty();
        const QString original = fromAlt ? Text(shape.attribute("alt").value()) : CommentText(c);
        QStringList lines = SplitLines(original);
        try {
            if (ExcelLineValue(lines, QStringLiteral("QVData")).compare(QLatin1String("true"), Qt::CaseInsensitive) != 0)
                continue;
            TqvTreeObject* copy = AMap ? AMap->Copy(ExcelLineValue(lines, QStringLiteral("Path"))) : nullptr;
            if (!copy)
                continue;
            QString name = ExcelLineValue(lines, QStringLiteral("PropertyName"));
            if (name.isEmpty())
                name = QStringLiteral("Qty");
            formulaReplaced = SetCellValue(sheet, rows, ref, copy->Properties()->GetValue(name)) || formulaReplaced;
            sheetChanged = true;
            SetExcelLineValue(lines, QStringLiteral("Path"), copy->GetGUID());
            SetExcelLineValue(lines, QStringLiteral("PropertyName"), name);
            const QString text = JoinLike(lines, original);
            if (fromAlt) {
                shape.attribute("alt").set_value(Std(text).c_str());
                vmlChanged = true;
            } else {
                SetCommentText(c, text);
                commentsChanged = true;
            }
        } catch (const std::exception& e) {
            AddToActionLog(QStringLiteral("Error in Excel: ") + QString::fromUtf8(e.what()) + QStringLiteral("\r\n") +
                           lines.join(QStringLiteral("\r\n")));
            throw;
        }
    }
    if (sheetChanged)
        AArchive.Write(ASheet, sheet);
    if (commentsChanged)
        AArchive.Write(commentsPart, comments);
    if (vmlChanged)
        AArchive.Write(vmlPart, vml);
    AChanged = AChanged || sheetChanged;
    return formulaReplaced;
}

// A hostile or unsound package is refused as a whole, wherever the fault
// shows: the user is told that the workbook could not be opened, the log
// names the file and the fault.
TExcelRewrite RefuseWorkbook(const QString& AFileName, const EBadWorkbook& AError)
{
    AddToActionLog(QStringLiteral("Workbook refused: ") + AFileName + QStringLiteral(": ") + AError.Message());
    DialogService()->MessageDlg(QStringLiteral("Unable to open file in excel."), mtError, mbOK);
    return erFailed;
}

bool IsLegacyWorkbook(const QString& AFileName)
{
    QFile f(AFileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The compound document signature of binary workbooks.
    static const QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    return f.read(8) == ole;
}
}

QStringList& LegacyExcelFiles()
{
    static QStringList list;
    return list;
}

QString ExcelLineValue(const QStringList& ALines, const QString& AKey)
{
    for (const QString& line : ALines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed().compare(AKey, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

void SetExcelLineValue(QStringList& ALines, const QString& AKey, const QString& AValue)
{
    for (QString& line : ALines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq).trimmed().compare(AKey, Qt::CaseInsensitive) == 0) {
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

TExcelRewrite ReplaceGUIDsInExcel(const QString& AFileName, const TqvGUIDMap* OriginalGUIDList)
{
    if (IsLegacyWorkbook(AFileName)) {
        if (!LegacyExcelFiles().contains(AFileName))
            LegacyExcelFiles() << AFileName;
        return erLegacyFormat;
    }
    std::unique_ptr<TWorkbookArchive> archive;
    QString workbook;
    try {
        archive = std::make_unique<TWorkbookArchive>(AFileName);
        workbook = TargetOfType(Relationships(*archive, QString()), "/officeDocument");
        if (workbook.isEmpty())
            workbook = QStringLiteral("xl/workbook.xml");
        if (!archive->Has(workbook))
            throw EExcelRewrite(QStringLiteral("No workbook part"));
    } catch (const EBadWorkbook& e) {
        return RefuseWorkbook(AFileName, e);
    } catch (const std::exception&) {
        DialogService()->MessageDlg(QStringLiteral("Unable to open file in excel."), mtError, mbOK);
        return erFailed;
    }
    try {
        SetConnectedFalse(*archive);
        pugi::xml_document book;
        archive->Load(book, workbook);
        QHash<QString, QString> targets;
        for (const TRelationship& r : Relationships(*archive, workbook))
            if (!r.External)
                targets.insert(r.Id, r.Target);
        bool changed = false, formulaReplaced = false;
        pugi::xml_node sheets = ChildLocal(book.document_element(), "sheets");
        // A part named by several sheets is rewritten once.
        QSet<QString> done;
        for (pugi::xml_node s = sheets.first_child(); s; s = s.next_sibling()) {
            if (LocalName(s) != QLatin1String("sheet"))
                continue;
            QString id;
            for (pugi::xml_attribute a = s.first_attribute(); a; a = a.next_attribute())
                if (QLatin1String(a.name()).endsWith(QLatin1String(":id")))
                    id = Text(a.value());
            const QString part = targets.value(id);
            if (!part.isEmpty() && !done.contains(part) && archive->Has(part)) {
                done.insert(part);
                formulaReplaced = RewriteSheet(*archive, part, OriginalGUIDList, changed) || formulaReplaced;
            }
        }
        if (formulaReplaced)
            DropCalcChain(*archive, workbook);
        archive->Save();
    } catch (const EBadWorkbook& e) {
        return RefuseWorkbook(AFileName, e);
    } catch (const std::exception& e) {
        DebugMessage(QStringLiteral("Error updating Excel file data in ReplaceGUIDsInExcel.\r\n") +
                     QString::fromUtf8(e.what()));
        return erFailed;
    }
    return erRewritten;
}
