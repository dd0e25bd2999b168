/*
 * Writes the visible part of a tree list to a one-sheet xlsx workbook, and builds the file name
 * for it. The export takes a temporary name from TqvFileBeside and lets TWorkbook own the
 * libxlsxwriter book on that name. One pass over the rows fills the cells while it gathers the
 * column widths and one fill format per colour. The book must be closed before the rename is
 * committed, and a failed creation or close throws through Fail before that point.
 */
#include "estimating/qvExcelExport.h"

#include "base/qvFileBeside.h"
#include "base/qvExceptions.h"
#include "base/qvProgramHome.h"
#include "estimating/qvTreeListRows.h"
#include "pages/qvColors.h"
#include "shell/qvcxTreeList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The widest text a column is fitted to, in characters (the sheet's limit).
constexpr double cMaxColumnWidth = 255;

std::string Utf8(const QString& AText) { return AText.toUtf8().toStdString(); }

// The value types written as numeric cells. Bool is absent because the export tests it first and
// gives it a cell kind of its own; an unlisted type, such as a date, goes out as its text.
bool IsNumberType(int AType)
{
    switch (AType) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

class TWorkbook
{
public:
    explicit TWorkbook(const QString& AFileName) : FFileName(AFileName)
    {
        // If the book cannot be created, FSheet stays null as well, so the caller needs to test
        // Sheet() only.
        FBook = workbook_new(QFile::encodeName(AFileName).constData());
        if (FBook)
            FSheet = workbook_add_worksheet(FBook, nullptr);
    }
    ~TWorkbook()
    {
        // An unclosed workbook is closed to free it; the file is dropped.
        if (FBook) {
            workbook_close(FBook);
            QFile::remove(FFileName);
        }
    }
    lxw_workbook* Book() const { return FBook; }
    lxw_worksheet* Sheet() const { return FSheet; }
    lxw_error Close()
    {
        // workbook_close writes the file and frees the book even when it returns an error. FBook
        // is cleared so that the destructor does not close it again; the sheet and format pointers
        // are dead from here on.
        const lxw_error e = workbook_close(FBook);
        FBook = nullptr;
        return e;
    }

private:
    QString FFileName;
    lxw_workbook* FBook = nullptr;
    lxw_worksheet* FSheet = nullptr;
};

[[noreturn]] void Fail(const QString& AFileName, const QString& AReason)
{
    throw EqvException(QStringLiteral("Unable to write \"%1\": %2").arg(QDir::toNativeSeparators(AFileName), AReason));
}
}

void ExportTreeListToXlsx(TqvcxTreeList* AList, const QString& AFileName)
{
    // The workbook is written beside its target and renamed over it when
    // whole, so a failure never leaves half a file in place of a good one.
    TqvFileBeside file(AFileName, QStringLiteral(".xlsx"));
    const QString& temp = file.Temp();

    // Declared after the temporary file, so that on an exception the book is closed before the
    // file object is destroyed.
    TWorkbook book(temp);
    if (!book.Sheet())
        Fail(AFileName, QStringLiteral("the workbook cannot be created"));
    lxw_worksheet* sheet = book.Sheet();

    const std::vector<int> columns = TreeListVisibleColumns(AList);
    const std::vector<TqvcxTreeListNode*> rows = TreeListVisibleRows(AList);

    std::vector<bool> isColor(columns.size());
    // Longest text so far per column, in characters. A longest text of 20 later gives a width of
    // 20 * 1.1 + 2 = 24; above 230 characters the limit of 255 applies.
    std::vector<int> widths(columns.size(), 0);
    QHash<QRgb, lxw_format*> fills;
    for (size_t c = 0; c < columns.size(); ++c) {
        const QString caption = AList->Column(columns[c])->Caption;
        // The test uses the column's own caption, not the header text the model shows, so a
        // differing header does not switch the fills off.
        isColor[c] = caption.compare(QLatin1String("Color"), Qt::CaseInsensitive) == 0;
        const QString header = AList->model()->headerData(columns[c], Qt::Horizontal).toString();
        const QString shown = header.isEmpty() ? caption : header;
        worksheet_write_string(sheet, 0, lxw_col_t(c), Utf8(shown).c_str(), nullptr);
        widths[c] = int(shown.size());
    }
    lxw_row_t r = 0;
    for (TqvcxTreeListNode* node : rows) {
        // Sheet row 0 holds the captions, so the first node goes to row 1. The row advances even
        // when all its cells are empty, which keeps sheet and grid in step.
        ++r;
        for (size_t c = 0; c < columns.size(); ++c) {
            const QVariant v = node->Values(columns[c]);
            if (!v.isValid() || v.isNull())
                continue;
            const lxw_col_t col = lxw_col_t(c);
            if (isColor[c]) {
                // A colour number; a text is read in the program's number format.
                QVariant number;
                if (!TryTextAsType(v.toString(), QMetaType::Double, number))
                    continue;
                const double n = std::trunc(number.toDouble());
                // Written as a negated comparison so that NaN is rejected too. The bound of 2^32
                // keeps the cast to qint64 defined; clNone stands for no colour and leaves the
                // cell unfilled.
                if (!(std::fabs(n) < 4294967296.0) || TColor(qint64(n)) == clNone)
                    continue;
                const QColor colour = ColorToQColor(TColor(qint64(n)));
                // Drops the alpha byte: opaque red 0xFFFF0000 becomes 0xFF0000, the RGB form
                // libxlsxwriter expects.
                const QRgb rgb = colour.rgb() & 0xFFFFFF;
                // A reference into the hash: a new colour starts as a null pointer, and the
                // assignment below stores its format for later cells. The workbook owns the
                // formats.
                lxw_format*& fill = fills[rgb];
                if (!fill) {
                    fill = workbook_add_format(book.Book());
                    format_set_pattern(fill, LXW_PATTERN_SOLID);
                    format_set_bg_color(fill, lxw_color_t(rgb));
                }
                worksheet_write_blank(sheet, r, col, fill);
                continue;
            }
            const int type = v.typeId();
            QString text;
            if (type == QMetaType::Bool) {
                worksheet_write_boolean(sheet, r, col, v.toBool(), nullptr);
                text = v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else if (IsNumberType(type)) {
                const double d = v.toDouble();
                worksheet_write_number(sheet, r, col, d, nullptr);
                // Only the length of its shortest text counts for the width.
                char buffer[64];
                // For example, 1234.5 counts as 6 characters. The buffer is ample for the shortest
                // form of any double, so the error code is not needed.
                const auto end = std::to_chars(buffer, buffer + sizeof(buffer), d).ptr;
                widths[c] = std::max(widths[c], int(end - buffer));
                continue;
            } else {
                text = v.toString();
                if (text.isEmpty())
                    continue;
                const QByteArray utf8 = text.toUtf8();
                worksheet_write_string(sheet, r, col, utf8.constData(), nullptr);
            }
            widths[c] = std::max(widths[c], int(text.size()));
        }
    }
    // Widths in characters of the default font, with a little room.
    for (size_t c = 0; c < columns.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), std::min(cMaxColumnWidth, widths[c] * 1.1 + 2),
                             nullptr);
    const lxw_error e = book.Close();
    if (e != LXW_NO_ERROR)
        Fail(AFileName, QString::fromUtf8(lxw_strerror(e)));
    // Reached only after a successful close, when the temporary file is complete.
    file.Commit();
}

QString EstimateExportFileName(const QString& AJobName)
{
    QString name = AJobName.trimmed();
    for (QChar& ch : name)
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch.category() == QChar::Other_Control)
            ch = QLatin1Char('_');
    // A blank name or a dot name cannot serve as a job name here, so "Job" stands in; "A/B" gives
    // "A_B - Estimate.xlsx".
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Job");
    return ProgramExportFolder() + QLatin1Char('/') + name + QStringLiteral(" - Estimate.xlsx");
}
