/*
 * Turns a report snapshot into a workbook, XML, CSV or HTML file. The XML, CSV and HTML writers
 * build the whole content in memory and hand it to WriteWhole, while the workbook writer has
 * libxlsxwriter fill a temporary file that is committed at the end. CSV and HTML cell texts pass
 * through NeutralizeFormulaText before they are quoted or escaped; workbook cells stay typed and
 * take their number format from SpreadsheetNumberFormat, which parses a picture into sections and
 * rebuilds them with SheetSection. Write errors the code detects end in Fail, which throws.
 */
#include "estimating/reports/qvReportExport.h"

#include "base/qvFileBeside.h"
#include "base/qvFormatFloat.h"
#include "base/qvExceptions.h"
#include "base/qvNumberFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QXmlStreamWriter>

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

[[noreturn]] void Fail(const QString& AFileName, const QString& AReason)
{
    throw EqvException(QStringLiteral("Unable to write \"%1\": %2").arg(QDir::toNativeSeparators(AFileName), AReason));
}

// A text is a number when it reads as one in the program's number format or
// in the plain "." form, thousands separators and spaces left out.
bool IsNumberText(const QString& AText)
{
    QString t = AText.trimmed();
    if (t.isEmpty())
        return false;
    t.remove(NumberFormat().ThousandSeparator);
    t.remove(QLatin1Char(' '));
    double d = 0;
    // The parsed value is dropped, as just the verdict counts. The second attempt accepts the
    // plain "." form when the program's own format uses another decimal sign.
    if (TryStrToFloat(t, d))
        return true;
    bool ok = false;
    t.toDouble(&ok);
    return ok;
}

// Writes the bytes whole through a temporary file renamed over the target.
void WriteWhole(const QString& AFileName, const QByteArray& AData)
{
    const QFileInfo info(AFileName);
    if (!QDir().mkpath(info.absolutePath()))
        Fail(AFileName, QStringLiteral("the folder cannot be created"));
    QSaveFile f(AFileName);
    if (!f.open(QIODevice::WriteOnly))
        Fail(AFileName, f.errorString());
    // commit() does the rename. When Fail throws before it, the destructor of QSaveFile discards
    // the temporary file and an existing target keeps its old content. A short write counts as a
    // failure, so a truncated file does not replace a good one.
    if (f.write(AData) != AData.size() || !f.commit())
        Fail(AFileName, f.errorString());
}

std::string Utf8ForWorkbook(const QString& AText) { return AText.toUtf8().toStdString(); }
}

QString ReplaceExportExtension(const QString& AFileName, const QString& AExtension)
{
    const QFileInfo info(AFileName);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 belongs to the name and starts no extension. With ".xlsx", "jan.v2.csv"
    // becomes "jan.v2.xlsx" and ".jan" becomes ".jan.xlsx".
    const QString base = dot > 0 ? name.left(dot) : name;
    // The folder part is cut from the text as given rather than rebuilt from QFileInfo, so a
    // relative path stays relative.
    const QString folder = AFileName.left(AFileName.size() - name.size());
    return folder + base + AExtension;
}

QString HtmlExportFileName(const QString& AFileName)
{
    const QString name = QFileInfo(AFileName).fileName();
    return name.lastIndexOf(QLatin1Char('.')) > 0 ? AFileName : AFileName + QStringLiteral(".html");
}

QString NeutralizeFormulaText(const QString& AText)
{
    if (AText.isEmpty())
        return AText;
    static const QString starts = QStringLiteral("=+-@\t\r");
    // The number test keeps signed figures intact: "-5" is returned as it is, while "-A1" becomes
    // "'-A1". The first character is tested untrimmed, so a leading space is no match.
    if (!starts.contains(AText.at(0)) || IsNumberText(AText))
        return AText;
    return QLatin1Char('\'') + AText;
}

QString CsvField(const QString& AText)
{
    QString t = AText;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

namespace qvReportExport {

// A literal as a spreadsheet writes it: quoted, a quote escaped alone since
// it cannot stand inside a quoted run.
QString QuotedLiteral(const QString& AText)
{
    QString r;
    // The text 5" pipe splits into "5" and " pipe" and comes out as "5"\"" pipe". An empty text
    // gives one empty part and so an empty result, which lets callers append a missing prefix or
    // suffix without a check.
    const QStringList parts = AText.split(QLatin1Char('"'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            r += QStringLiteral("\\\"");
        if (!parts[i].isEmpty())
            r += QLatin1Char('"') + parts[i] + QLatin1Char('"');
    }
    return r;
}

// One section of the picture as a spreadsheet section that writes what
// FormatFloat writes for it, with a minus sign where the digits start when
// AMinus.
QString SheetSection(const TqvPictureSection& S, bool AMinus)
{
    if (!S.HasDigits)
        return QuotedLiteral(S.Prefix + S.Suffix);
    QString r = QuotedLiteral(S.Prefix);
    // The sign goes after the prefix and before the first digit, so a prefix "$" gives "$"-0.00
    // and not -"$"0.00.
    if (AMinus)
        r += QLatin1Char('-');
    // The scientific form returns early: the grouping and integer literals below play no part in
    // it. Two fraction placeholders and two exponent digits with a plus give 0.00E+00.
    if (S.Scientific) {
        // One mantissa digit before the point, every decimal written.
        r += QLatin1Char('0');
        if (S.FractionPlaceholders > 0)
            r += QLatin1Char('.') + QString(S.FractionPlaceholders, QLatin1Char('0'));
        r += QLatin1Char('E');
        r += QLatin1Char(S.ExponentPlus ? '+' : '-');
        r += QString(std::max(1, S.ExponentDigits), QLatin1Char('0'));
        return r + QuotedLiteral(S.Suffix);
    }
    // The integer placeholders, "#" before "0", the literals at their places
    // from the right; a grouping comma only between two placeholders, where
    // it cannot scale the number.
    QString digits;
    const int n = S.IntegerPlaceholders;
    for (int i = 0; i < n; ++i) {
        // The first member of a literal's pair counts the placeholders to its right. With three
        // placeholders, a literal "-" at 2 is written when i is 1, which gives 0"-"00 for three
        // zeros.
        for (const auto& l : S.IntegerLiterals)
            if (l.first == n - i)
                digits += QuotedLiteral(l.second);
        digits += QLatin1Char(i < n - S.IntegerZeros ? '#' : '0');
    }
    // One comma turns on grouping for the whole number, so its exact place does not matter as long
    // as a placeholder stands on both sides. "###0" becomes "#,##0"; a lone "0" has no second
    // placeholder and gets one in front, "#,0".
    if (S.Thousands)
        digits = n >= 2 ? digits.left(1) + QLatin1Char(',') + digits.mid(1) : QStringLiteral("#,") + digits;
    r += digits;
    // The written decimals come first, then the optional ones: three placeholders with one zero
    // give ".0##".
    if (S.FractionPlaceholders > 0)
        r += QLatin1Char('.') + QString(S.FractionZeros, QLatin1Char('0')) +
             QString(S.FractionPlaceholders - S.FractionZeros, QLatin1Char('#'));
    return r + QuotedLiteral(S.Suffix);
}

} // namespace qvReportExport

QString SpreadsheetNumberFormat(const QString& APattern)
{
    using namespace qvReportExport;
    if (APattern.isEmpty())
        return QString();
    const QList<TqvPictureSection> sections = ParseNumberPicture(APattern);
    // The sections come in the order positive, negative, zero. An empty second or third one counts
    // as absent, and the fallbacks below decide what is shown for it.
    const TqvPictureSection& positive = sections[0];
    const bool ownNegative = sections.size() > 1 && !sections[1].Empty;
    const bool ownZero = sections.size() > 2 && !sections[2].Empty;
    // An empty first section writes the general form.
    const QString first = positive.Empty ? QStringLiteral("General") : SheetSection(positive, false);
    // A spreadsheet puts the minus sign of a one-section format before its
    // leading text; the picture puts it where the digits start. A section
    // without digits shows no sign at all.
    const bool minusInside = !positive.Empty && (!positive.Prefix.isEmpty() || !positive.HasDigits);
    // Zero without a digit that must be written would show as nothing in a
    // spreadsheet; the picture writes "0".
    const bool zeroMayVanish = !positive.Empty && positive.HasDigits && !positive.Scientific &&
                               positive.IntegerZeros == 0 && positive.FractionZeros == 0 &&
                               positive.IntegerLiterals.isEmpty();
    QString zero;
    if (ownZero) {
        const TqvPictureSection& z = sections[2];
        const bool vanishes = z.HasDigits && !z.Scientific && z.IntegerZeros == 0 && z.FractionZeros == 0 &&
                              z.IntegerLiterals.isEmpty();
        // The whole pattern is passed, so FormatFloat picks the section itself; its result for 0
        // becomes fixed quoted text.
        zero = vanishes ? QuotedLiteral(FormatFloat(APattern, 0)) : SheetSection(z, false);
    } else if (zeroMayVanish) {
        zero = QuotedLiteral(FormatFloat(APattern, 0));
    }
    QString negative;
    if (ownNegative)
        negative = SheetSection(sections[1], false);
    else if (minusInside || !zero.isEmpty())
        negative = positive.Empty ? QStringLiteral("-General") : SheetSection(positive, positive.HasDigits);
    QString r = first;
    if (!negative.isEmpty() || !zero.isEmpty())
        r += QLatin1Char(';') + negative;
    if (!zero.isEmpty())
        r += QLatin1Char(';') + zero;
    return r;
}

void WriteReportXlsx(const TqvReportSnapshot& AReport, const QString& AFileName)
{
    TqvFileBeside file(AFileName, QStringLiteral(".xlsx"));
    const QString& temp = file.Temp();
    lxw_workbook* book = workbook_new(QFile::encodeName(temp).constData());
    if (!book)
        Fail(AFileName, QStringLiteral("the workbook cannot be created"));
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    const int n = int(AReport.Columns.size());
    // At least one entry is kept even without columns. The widths count characters and start at 8,
    // so narrow columns stay readable.
    std::vector<int> widths(size_t(std::max(n, 1)), 8);
    // Each numeric column's pattern as the number format of its cells.
    std::vector<lxw_format*> numberFormats(size_t(std::max(n, 1)), nullptr);
    for (int c = 0; c < n; ++c) {
        const QString format = SpreadsheetNumberFormat(AReport.Columns[c].Format);
        // A null entry means the default cell format, used for text columns and for numeric ones
        // without a pattern.
        if (!AReport.Columns[c].Numeric || format.isEmpty())
            continue;
        numberFormats[size_t(c)] = workbook_add_format(book);
        format_set_num_format(numberFormats[size_t(c)], Utf8ForWorkbook(format).c_str());
    }
    for (int c = 0; c < n; ++c) {
        worksheet_write_string(sheet, 0, lxw_col_t(c), Utf8ForWorkbook(AReport.Columns[c].Caption).c_str(), bold);
        widths[size_t(c)] = std::max(widths[size_t(c)], int(AReport.Columns[c].Caption.size()));
    }
    lxw_row_t r = 0;
    for (const TqvReportRow& row : AReport.Rows) {
        ++r;
        if (row.Group) {
            // A level deeper than the last column is held at that column: level 5 in a
            // three-column report goes to column 2. The row ends here, so a long group text does
            // not widen its column.
            const lxw_col_t col = lxw_col_t(std::min(row.Level, std::max(0, n - 1)));
            worksheet_write_string(sheet, r, col, Utf8ForWorkbook(row.GroupRowText).c_str(), bold);
            continue;
        }
        for (int c = 0; c < n && c < row.Cells.size(); ++c) {
            const QString& text = row.Cells[c];
            // An empty display text leaves the cell blank even when a value lies behind it, as in
            // the grid.
            if (text.isEmpty())
                continue;
            const QVariant value = row.Values.value(c);
            const bool number = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int ||
                                value.typeId() == QMetaType::LongLong;
            // NaN and infinity have no numeric cell form, so they are written as their display
            // text. String cells are not evaluated as formulas, which is why no apostrophe is
            // added here as it is in CSV.
            if (AReport.Columns[c].Numeric && number && std::isfinite(value.toDouble()))
                worksheet_write_number(sheet, r, lxw_col_t(c), value.toDouble(), numberFormats[size_t(c)]);
            else
                worksheet_write_string(sheet, r, lxw_col_t(c), Utf8ForWorkbook(text).c_str(), nullptr);
            widths[size_t(c)] = std::max(widths[size_t(c)], int(text.size()));
        }
    }
    // Some room is added to the longest text, 20 characters giving a width of 24; 255 is the
    // widest column a sheet allows.
    for (int c = 0; c < n; ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(255.0, widths[size_t(c)] * 1.1 + 2), nullptr);
    // libxlsxwriter assembles the file in this call, so a full disk shows up here, and Commit has
    // to wait until it has succeeded. The call also frees the workbook with its sheet and formats;
    // none of them may be used afterwards.
    const lxw_error e = workbook_close(book);
    if (e != LXW_NO_ERROR)
        Fail(AFileName, QString::fromUtf8(lxw_strerror(e)));
    file.Commit();
}

void WriteReportXml(const TqvReportSnapshot& AReport, const QString& AFileName)
{
    QByteArray data;
    QXmlStreamWriter w(&data);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Report"));
    w.writeStartElement(QStringLiteral("Columns"));
    for (const TqvReportColumn& c : AReport.Columns)
        w.writeTextElement(QStringLiteral("Column"), c.Caption);
    w.writeEndElement();
    for (const TqvReportRow* row : AReport.Records(true)) {
        w.writeStartElement(QStringLiteral("Record"));
        // An empty cell still gives a Field, but cells past the end of either list are left out.
        // Columns that share a caption can be told apart just by their order.
        for (int c = 0; c < AReport.Columns.size() && c < row->Cells.size(); ++c) {
            w.writeStartElement(QStringLiteral("Field"));
            w.writeAttribute(QStringLiteral("Column"), AReport.Columns[c].Caption);
            w.writeCharacters(row->Cells[c]);
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    WriteWhole(AFileName, data);
}

void WriteReportCsv(const TqvReportSnapshot& AReport, const QString& AFileName)
{
    QString text;
    const auto line = [&text](const QStringList& AValues) {
        QStringList fields;
        // The apostrophe must be added before the quoting: once quoted, a field begins with a
        // double quote and would no longer match. "=A1" is written as "'=A1" within its quotes.
        for (const QString& v : AValues)
            fields << CsvField(NeutralizeFormulaText(v));
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    line(AReport.Captions());
    for (const TqvReportRow* row : AReport.Records())
        line(row->Cells);
    WriteWhole(AFileName, text.toUtf8());
}

void WriteReportHtml(const TqvReportSnapshot& AReport, const QString& AFileName, const QString& ATitle)
{
    // A spreadsheet can open an HTML table too, so captions and cells get the same apostrophe as
    // in CSV.
    const auto cell = [](const QString& AText) { return NeutralizeFormulaText(AText).toHtmlEscaped(); };
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") + ATitle.toHtmlEscaped()
         + QStringLiteral("</title>\n<style>table{border-collapse:collapse}td,th{border:1px solid #999;padding:2px 6px}"
                          "th{background:#eee}td.g{font-weight:bold;background:#f4f4f4}td.n{text-align:right}</style>\n"
                          "</head>\n<body>\n<table>\n<tr>");
    for (const TqvReportColumn& c : AReport.Columns)
        h += QStringLiteral("<th>") + cell(c.Caption) + QStringLiteral("</th>");
    h += QStringLiteral("</tr>\n");
    const int span = std::max(1, int(AReport.Columns.size()));
    for (const TqvReportRow& row : AReport.Rows) {
        h += QStringLiteral("<tr>");
        if (row.Group) {
            // The text is appended after the arg() calls, so a "%1" inside it is not taken for a
            // placeholder. Level 2 is indented by 3em.
            h += QStringLiteral("<td class=\"g\" colspan=\"%1\" style=\"padding-left:%2em\">")
                     .arg(span)
                     .arg(row.Level * 1.5)
                 + cell(row.GroupRowText) + QStringLiteral("</td>");
        } else {
            // A record with fewer cells than columns is filled up with empty ones, so the table
            // keeps its shape.
            for (int c = 0; c < AReport.Columns.size(); ++c)
                h += (AReport.Columns[c].Numeric ? QStringLiteral("<td class=\"n\">") : QStringLiteral("<td>"))
                     + cell(row.Cells.value(c)) + QStringLiteral("</td>");
        }
        h += QStringLiteral("</tr>\n");
    }
    h += QStringLiteral("</table>\n</body>\n</html>\n");
    WriteWhole(AFileName, h.toUtf8());
}
