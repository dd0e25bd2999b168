/*
 * Writes the shown rows of a report snapshot into the marked areas of a workbook package, sheet
 * after sheet. FillReportTemplate reads the texts of column A to find the two marker cells, clears
 * them and fills the rows from one to the other through TqvWorksheetCells. The index of the next
 * report row runs on across the sheets, so a sheet continues where the previous one was full. A
 * sheet's cells must be stored before the single save at the end, which an exception skips.
 */
#include "estimating/reports/qvReportTemplateExport.h"

#include "base/qvWorkbookPackage.h"

#include <QDir>
#include <QFileInfo>

namespace {

// How many rows one marker search covers, its starting row included. From row 1 it reaches row
// 1001; an end search from there reaches row 2001, still within the 2003 rows read for it.
constexpr int cMarkerScan = 1001;

QString Text(const char* AText) { return QString::fromUtf8(AText); }

// The text of an <si> or <is> element: its own <t> or the runs' <t> joined.
QString StringItemText(const pugi::xml_node& AItem)
{
    QString r;
    // Only direct t and r children count, so the phonetic rPh runs a string may carry stay out of
    // the text.
    for (pugi::xml_node n = AItem.first_child(); n; n = n.next_sibling()) {
        const QString name = PackageLocalName(n);
        if (name == QLatin1String("t"))
            r += Text(n.text().get());
        else if (name == QLatin1String("r"))
            if (pugi::xml_node t = PackageChild(n, "t"))
                r += Text(t.text().get());
    }
    return r;
}

QStringList SharedStrings(TqvWorkbookPackage& APackage)
{
    QStringList r;
    const QString part = PackageTargetOfType(APackage.Relationships(APackage.WorkbookPart()), "/sharedStrings");
    if (part.isEmpty() || !APackage.Has(part))
        return r;
    pugi::xml_document doc;
    APackage.Load(doc, part);
    // Every si adds an entry, even an empty one, because cells refer to these strings by position.
    for (pugi::xml_node si = doc.document_element().first_child(); si; si = si.next_sibling())
        if (PackageLocalName(si) == QLatin1String("si"))
            r << StringItemText(si);
    return r;
}

// The texts of column A by row number (rows up to ALastRow).
QMap<int, QString> ColumnATexts(TqvWorkbookPackage& APackage, const QString& ASheet, const QStringList& AShared,
                                int ALastRow)
{
    QMap<int, QString> r;
    pugi::xml_document doc;
    APackage.Load(doc, ASheet);
    pugi::xml_node data = PackageChild(doc.document_element(), "sheetData");
    int rowNumber = 0;
    for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
        if (PackageLocalName(row) != QLatin1String("row"))
            continue;
        rowNumber = row.attribute("r") ? row.attribute("r").as_int() : rowNumber + 1;
        if (rowNumber > ALastRow)
            break;
        int column = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (PackageLocalName(c) != QLatin1String("c"))
                continue;
            // A cell without a reference stands right of the previous cell. Of a parsed reference
            // only the column is used.
            int cc = column + 1, cr = rowNumber;
            if (c.attribute("r"))
                ParseCellRef(Text(c.attribute("r").value()), cc, cr);
            column = cc;
            if (cc != 1)
                continue;
            const QString type = Text(c.attribute("t").value());
            QString text;
            if (type == QLatin1String("s"))
                text = AShared.value(PackageChild(c, "v").text().as_int(-1));
            else if (type == QLatin1String("inlineStr"))
                text = StringItemText(PackageChild(c, "is"));
            else
                text = Text(PackageChild(c, "v").text().get());
            r.insert(rowNumber, text);
            break;
        }
    }
    return r;
}

QString CellRef(int AColumn, int ARow)
{
    QString letters;
    // Letters have no zero digit, hence the minus one at each step: 28 gives B, then 27 / 26 = 1
    // gives A, so AB; 26 gives Z alone.
    for (int c = AColumn; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(ARow);
}
}

QString FillReportTemplate(const TqvReportSnapshot& AReport, const QString& AWorkbook, const QString& ANotFoundWord)
{
    QList<const TqvReportRow*> rows;
    for (const TqvReportRow& r : AReport.Rows)
        if (r.Shown)
            rows << &r;
    TqvWorkbookPackage package(AWorkbook);
    const QList<TqvWorkbookSheet> sheets = package.Sheets();
    const QStringList shared = SharedStrings(package);
    QString message;
    int next = 0;
    // Sheet parts are filled one after another; each is stored before the
    // package is saved, also when a marker is missing.
    for (int sheet = 1;; ++sheet) {
        // Tested on the first pass too, so a workbook without sheets is refused even when there
        // are no rows. The throw comes before Save.
        if (sheet > sheets.size())
            throw EqvException(QStringLiteral("The workbook \"%1\" has no sheet %2 for the remaining %3 rows.")
                                   .arg(QDir::toNativeSeparators(AWorkbook))
                                   .arg(sheet)
                                   .arg(rows.size() - next));
        const QString part = sheets[sheet - 1].Part;
        const QMap<int, QString> texts = ColumnATexts(package, part, shared, 2 * cMarkerScan + 1);
        const auto find = [&texts](const QString& AMarker, int AFrom) {
            for (auto i = texts.lowerBound(AFrom); i != texts.end() && i.key() < AFrom + cMarkerScan; ++i)
                if (i.value().compare(AMarker, Qt::CaseInsensitive) == 0)
                    return i.key();
            return 0;
        };
        TqvWorksheetCells cells(package, part);
        const int begin = find(QStringLiteral("<begin data>"), 1);
        int end = 0;
        if (!begin) {
            message = QStringLiteral("<begin data> ") + ANotFoundWord + QLatin1Char(' ') + QString::number(sheet);
        } else {
            cells.SetValue(CellRef(1, begin), QVariant());
            // Starts at the begin row, whose text is the other marker, so a hit is always further
            // down.
            end = find(QStringLiteral("<end data>"), begin);
            if (!end)
                message = QStringLiteral("<end data> ") + ANotFoundWord + QLatin1Char(' ') + QString::number(sheet);
            else
                cells.SetValue(CellRef(1, end), QVariant());
        }
        if (message.isEmpty()) {
            // Both marker rows take data: markers in rows 5 and 14 give room for 10 rows, so 25
            // rows put 10 on this sheet and leave 15 for the next ones.
            for (int r = begin; r <= end && next < rows.size(); ++r, ++next) {
                const TqvReportRow* row = rows[next];
                if (row->Group) {
                    cells.SetValue(CellRef(row->Level + 1, r), row->GroupText);
                } else {
                    // A record's cells start at the column of its level: at level 2 the first cell
                    // goes to column C. Empty texts are skipped, so what the template holds there
                    // is not overwritten.
                    for (int c = 0; c < row->Cells.size(); ++c)
                        if (!row->Cells[c].isEmpty())
                            cells.SetValue(CellRef(row->Level + 1 + c, r), row->Cells[c]);
                }
            }
        }
        cells.Store();
        if (!message.isEmpty() || next >= rows.size())
            break;
    }
    package.Save();
    return message;
}

QString TemplateWorkbookName(const QString& ATemplate, const QString& AFolder)
{
    const QFileInfo info(ATemplate);
    // completeBaseName drops only the last suffix: Bid.v2.xltm becomes Bid.v2.xlsm.
    const QString ext = info.suffix().compare(QLatin1String("xltm"), Qt::CaseInsensitive) == 0 ? QStringLiteral(".xlsm")
                                                                                                 : QStringLiteral(".xlsx");
    return QDir(AFolder).filePath(info.completeBaseName() + ext);
}
