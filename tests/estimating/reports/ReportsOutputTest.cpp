// The Reports tab's output over a real job: the grid as shown written to
// CSV, XML, HTML and a workbook through the save dialog, a workbook
// template filled between its markers, and the printout read back from a
// PDF file.
#include "ReportsTestSupport.h"
#include "FileDialogAnswer.h"
#include "WhenModal.h"
#include "../../workspace/qvJobStateSupport.h"
#include "base/qvNumberFormat.h"
#include "base/qvWorkbookPackage.h"
#include "estimating/reports/ReportPageSetupForm.h"
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include "estimating/reports/ReportSettingsForm.h"
#include "estimating/reports/qvReportExport.h"
#include "estimating/reports/qvReportPrinting.h"
#include "estimating/reports/qvReportTemplateExport.h"
#include "model/qvTextProperty.h"
#include "workspace/qvSpreadsheetFiles.h"

#include <QDesktopServices>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardPaths>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <xlsxwriter.h>
#include <zip.h>

namespace {

// Drives the report exports and the printout through the form's actions or the writers directly,
// then reads the files back with small parsers and compares them with what the grid shows. The
// fixture builds rows, arms an answer for the modal dialog and triggers an action. An opener
// registered for "file" links records what would go to the desktop, so tests can tell which
// exports open their result. Readers for CSV text, workbook cells and PDF pages turn files into
// plain values. Template tests skip the form and fill workbooks made here from hand-built
// snapshots.
class ReportFileOpener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    void open(const QUrl& AUrl) { Opened.append(AUrl); }
};

// RFC 4180 fields of a CSV text: quoted fields may hold commas, doubled
// quotes and line breaks.
QList<QStringList> ParseCsv(const QString& AText)
{
    // A record ends only at CR LF outside quotes; a lone line feed is kept as part of its field.
    // The text "a""b",x followed by CR LF gives one row with the fields a"b and x.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (quoted) {
            // A doubled quote must be tested before the single one: it stands for one quote inside
            // the field, and the extra step of i keeps its second half from closing the field.
            if (c == u'"' && i + 1 < AText.size() && AText[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
            any = true;
        }
    }
    // Takes in a last record that has no CR LF after it. After a closing CR LF both row and field
    // are empty, so no blank row is added and the row count stays exact.
    if (any && (!field.isEmpty() || !row.isEmpty())) {
        row << field;
        rows << row;
    }
    return rows;
}

QString ReadText(const QString& AFile)
{
    // Opened without text mode, so CR LF reaches ParseCsv unchanged. A file that can't be opened
    // gives an empty string, which then shows up as failed content checks in the caller.
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The texts of a sheet's cells by reference (shared and inline strings
// resolved); ASheet counts from 0.
QMap<QString, QString> SheetTexts(const QString& AFile, int ASheet)
{
    // Cells with no text are left out of the map, so contains() tells a cleared cell from a filled
    // one. A sheet index past the last sheet gives an empty map.
    QMap<QString, QString> r;
    TqvWorkbookPackage p(AFile);
    const QList<TqvWorkbookSheet> sheets = p.Sheets();
    if (ASheet >= sheets.size())
        return r;
    // Shared strings are listed in file order, because a cell of type "s" holds only an index into
    // this list. A workbook without that part leaves the list empty.
    QStringList shared;
    const QString sst = PackageTargetOfType(p.Relationships(p.WorkbookPart()), "/sharedStrings");
    if (!sst.isEmpty()) {
        pugi::xml_document d;
        p.Load(d, sst);
        for (pugi::xml_node si : d.document_element().children())
            shared << QString::fromUtf8(si.child_value("t"));
    }
    pugi::xml_document doc;
    p.Load(doc, sheets[ASheet].Part);
    for (pugi::xml_node row : doc.document_element().child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c")) {
            // The cell's type decides where its text is: "s" means an index into the shared list,
            // "inlineStr" a text within the cell itself, and anything else the raw value.
            const QString t = QString::fromUtf8(c.attribute("t").value());
            QString text;
            if (t == QLatin1String("s"))
                text = shared.value(c.child("v").text().as_int());
            else if (t == QLatin1String("inlineStr"))
                text = QString::fromUtf8(c.child("is").child_value("t"));
            else
                text = QString::fromUtf8(c.child_value("v"));
            if (!text.isEmpty())
                r.insert(QString::fromUtf8(c.attribute("r").value()), text);
        }
    return r;
}

// A template: sheets whose column A holds the texts at the rows given,
// written with shared strings and marked as a template in its content types.
QString MakeTemplate(const QString& AFolder, const QList<QMap<int, QString>>& ASheets, const QString& AName)
{
    // Written under a working name first, since the content type is patched inside the finished
    // package before the file gets its final name. The checks here are EXPECT, because ASSERT
    // can't be used in a function that returns a value.
    const QString xlsx = AFolder + QStringLiteral("/made.xlsx");
    lxw_workbook* book = workbook_new(QFile::encodeName(xlsx).constData());
    for (const QMap<int, QString>& sheet : ASheets) {
        lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
        for (auto i = sheet.begin(); i != sheet.end(); ++i)
            worksheet_write_string(ws, lxw_row_t(i.key() - 1), 0, i.value().toUtf8().constData(), nullptr);
        // Row 0, column 5 is F1, outside the marker column, so tests can see that filling leaves
        // other cells alone. Map keys are sheet rows counted from 1 while the library counts from
        // 0, so key 5 goes to row index 4, cell A5.
        worksheet_write_string(ws, 0, 5, "keep", nullptr);
    }
    EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
    // The content type of a template's workbook part.
    int error = 0;
    // A workbook file is a zip package, so its content types can be edited in place: find the
    // entry, read it whole, change it and put it back under the same index.
    zip_t* z = zip_open(QFile::encodeName(xlsx).constData(), 0, &error);
    EXPECT_TRUE(z);
    const zip_int64_t index = zip_name_locate(z, "[Content_Types].xml", 0);
    zip_stat_t st;
    zip_stat_index(z, zip_uint64_t(index), 0, &st);
    QByteArray types(qsizetype(st.size), '\0');
    zip_file_t* f = zip_fopen_index(z, zip_uint64_t(index), 0);
    zip_fread(f, types.data(), st.size);
    zip_fclose(f);
    // Turns the workbook part's content type from a plain workbook into a template, which the
    // library's writer has no part in here. The rest of the package stays as written.
    types.replace(".sheet.main+xml", ".template.main+xml");
    // The zip source is given the buffer without taking ownership (last argument 0), and its bytes
    // are read only when zip_close writes the archive. They must therefore stay alive and
    // unchanged until then.
    static QByteArray keep;
    keep = types;
    zip_source_t* src = zip_source_buffer(z, keep.constData(), zip_uint64_t(keep.size()), 0);
    zip_file_replace(z, zip_uint64_t(index), src, 0);
    EXPECT_EQ(zip_close(z), 0);
    const QString target = AFolder + QLatin1Char('/') + AName;
    // QFile::rename refuses to replace an existing file, so a template left by an earlier call
    // with the same name has to go first. ReportTemplateTest calls this several times with one
    // name.
    QFile::remove(target);
    EXPECT_TRUE(QFile::rename(xlsx, target));
    return target;
}

// Adds to the reports fixture a temporary folder for the output, a recorder for opened files and
// the rows most tests share. A test usually calls BuildRows, then Choose, then triggers an action,
// and reads the file back from Dir.
class ReportsOutputTest : public ReportsFixture
{
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        // Sends openUrl calls for file links to Opener instead of the desktop. Qt calls the
        // handler by its name, so open has to stay a slot of a class with Q_OBJECT.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &Opener, "open");
    }
    void TearDown() override
    {
        // The handler goes while Opener still exists: the fixture's members are destroyed only
        // after TearDown, so Qt isn't left holding a pointer to a dead object.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        ReportsFixture::TearDown();
    }
    TqvcxGridColumn* AddColumn(const QString& ACaption, const QString& AType)
    {
        // The new column gets its cell texts only when the grid is loaded again, so callers follow
        // their additions with ReloadData.
        TqvcxGridColumn* c = Form->NewGridColumn(QStringLiteral("GridColumn"), ACaption);
        c->SetValueTypeName(AType);
        return c;
    }
    // Items with awkward texts and a negative quantity, shown with a "Note"
    // column.
    void BuildRows()
    {
        // Two items are of type Wall (a"b and Sum) and two of type Door (Door and Window). Many
        // tests count on this order and on the count of four, for example records[1] being Door.
        NewChangeGroup(QStringLiteral("Rows"));
        const struct
        {
            const char* Name;
            const char* Qty;
            const char* Note;
            const char* Type;
        } rows[] = {{"a\"b", "1", "x,y", "Wall"},
                    {"Door", "-12.5", "line one\nline two", "Door"},
                    {"Sum", "2", "=SUM(A1)", "Wall"},
                    {"Window", "3", "<b>bold</b>", "Door"}};
        for (const auto& r : rows) {
            TqvTreeObject* i = NewItem(QString::fromUtf8(r.Name), QString::fromLatin1(r.Type), QString::fromLatin1(r.Qty));
            i->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QString());
            i->Properties()->SetValue(QStringLiteral("Note"), Value(QString::fromUtf8(r.Note)));
            // Kind repeats the item's type as a plain text property, which gives the grouping
            // tests a column with exactly two values, two rows each.
            i->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Kind"), QString());
            i->Properties()->SetValue(QStringLiteral("Kind"), Value(QString::fromLatin1(r.Type)));
        }
        PostChanges();
        // The form has to be shown before AddColumn, which works on it. Items are posted first,
        // and the reload at the end fills the two new columns.
        ShowForm();
        AddColumn(QStringLiteral("Note"), QStringLiteral("String"));
        AddColumn(QStringLiteral("Kind"), QStringLiteral("String"));
        Form->ReloadData();
    }
    // Answers the next save or open dialog with the file.
    void Choose(const QString& AFile)
    {
        // Must be called before the action is triggered, because trigger doesn't return until the
        // modal dialog is closed. The file name is captured by value since the lambda runs after
        // Choose has returned.
        whenModal([AFile](QWidget* w) { AnswerFileDialog(qobject_cast<QFileDialog*>(w), {AFile}); });
    }
    QTemporaryDir Dir;
    ReportFileOpener Opener;
};

TEST_F(ReportsOutputTest, CsvQuotesEveryValueDoublesQuotesAndDisarmsFormulas)
{
    BuildRows();
    Choose(Dir.filePath(QStringLiteral("report.txt")));
    Form->btnExportToCSV->trigger();
    // Handles pending events before looking at Opener, so an open that was merely queued would
    // still be noticed.
    QApplication::processEvents();
    // The extension becomes ".csv"; the file is not opened.
    ASSERT_TRUE(QFileInfo::exists(Dir.filePath(QStringLiteral("report.csv"))));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("report.txt"))));
    EXPECT_TRUE(Opener.Opened.isEmpty());
    EXPECT_TRUE(LogText().contains(QStringLiteral("Reports Window: Export to CSV button clicked")));

    const QString text = ReadText(Dir.filePath(QStringLiteral("report.csv")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("\"Name\",\"Qty\"")));
    const QList<QStringList> rows = ParseCsv(text);
    // One caption row and the four items. The line break inside Door's note sits in quotes, so it
    // doesn't count as a further row.
    ASSERT_EQ(rows.size(), 5);
    // Columns are found by caption, so the checks don't depend on how many other columns the grid
    // shows or on where Note was added.
    const int name = int(rows[0].indexOf(QStringLiteral("Name")));
    const int qty = int(rows[0].indexOf(QStringLiteral("Qty")));
    const int note = int(rows[0].indexOf(QStringLiteral("Note")));
    ASSERT_GE(note, 0);
    const struct
    {
        int Row, Column;
        QString Text;
    } cells[] = {
        {1, name, QStringLiteral("a\"b")},
        {1, note, QStringLiteral("x,y")},
        {2, note, QStringLiteral("line one\nline two")},
        {2, qty, QStringLiteral("-12.5")}, // a number keeps its sign
        {3, note, QStringLiteral("'=SUM(A1)")},
        {4, note, QStringLiteral("<b>bold</b>")},
    };
    for (const auto& c : cells)
        EXPECT_EQ(rows[c.Row].value(c.Column), c.Text) << c.Row << "/" << c.Column;
    // A comma or quote that escaped its field would change the field count of that row: an
    // unquoted "x,y" would give one field more than the header.
    for (const QStringList& r : rows)
        EXPECT_EQ(r.size(), rows[0].size());

    // Cancelled: nothing is written, the log line is.
    whenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    // Removes the file of the first export, so that finding none afterwards proves the cancelled
    // run wrote nothing.
    QFile::remove(Dir.filePath(QStringLiteral("report.csv")));
    Form->btnExportToCSV->trigger();
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath(QStringLiteral("report.csv"))));
}

TEST_F(ReportsOutputTest, FormulaTextsAreDisarmedButNumbersAreNot)
{
    // A text starting with =, +, -, @, tab or carriage return gets an apostrophe in front, unless
    // the whole text reads as a number. So "-abc" changes, while "-12.5", "+3" and the grouped
    // "-1,234.50" stay, and an empty text stays empty.
    const struct
    {
        const char* In;
        const char* Out;
    } cases[] = {{"=SUM(A1)", "'=SUM(A1)"}, {"+cmd", "'+cmd"},   {"-abc", "'-abc"}, {"@x", "'@x"},
                 {"\tx", "'\tx"},           {"\rx", "'\rx"},     {"-12.5", "-12.5"}, {"+3", "+3"},
                 {"-1,234.50", "-1,234.50"}, {"plain", "plain"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(NeutralizeFormulaText(QString::fromLatin1(c.In)), QString::fromLatin1(c.Out)) << c.In;
    // Each inner quote is doubled and the field is wrapped in quotes, so three characters become
    // six.
    EXPECT_EQ(CsvField(QStringLiteral("a\"b")), QStringLiteral("\"a\"\"b\""));
}

TEST_F(ReportsOutputTest, XmlHoldsTheSelectedRecordsAndHtmlEscapesEverything)
{
    BuildRows();
    // Two records selected.
    QList<TqvcxTreeListNode*> records = Grid()->Model()->Records();
    ASSERT_EQ(records.size(), 4);
    // Any selection the grid already has would be exported too, so it is cleared before the two
    // records are picked.
    Grid()->selectionModel()->clearSelection();
    Grid()->SetNodeSelected(records[1], true);
    Grid()->SetNodeSelected(records[3], true);
    Choose(Dir.filePath(QStringLiteral("sel.dat")));
    Form->btnExportToXML->trigger();
    QApplication::processEvents();
    const QString xml = ReadText(Dir.filePath(QStringLiteral("sel.xml")));
    // Reads the file as XML rather than searching its text, so malformed output is caught as well.
    // Only Field elements whose Column attribute is "Name" are collected.
    QXmlStreamReader reader(xml);
    QStringList names;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("Field")
            && reader.attributes().value(QStringLiteral("Column")) == QLatin1String("Name"))
            names << reader.readElementText();
    // The loop also stops at a parse error, since atEnd is true then, so the error state has to be
    // checked apart from the names.
    EXPECT_FALSE(reader.hasError());
    EXPECT_EQ(names, QStringList({"Door", "Window"}));
    // The XML file is handed to the desktop exactly once, under its final name: the chosen ".dat"
    // has been replaced by ".xml".
    ASSERT_EQ(Opener.Opened.size(), 1);
    EXPECT_EQ(Opener.Opened[0].toLocalFile(), Dir.filePath(QStringLiteral("sel.xml")));
    // The overwrite question, switched on by this export, stays on.
    EXPECT_FALSE(Form->SaveDialog->testOption(QFileDialog::DontConfirmOverwrite));

    // HTML: every record whatever the selection, texts escaped; ".htm" kept,
    // no extension gets ".html".
    for (const auto& [chosen, written] : {std::pair{"r.htm", "r.htm"}, std::pair{"r", "r.html"}}) {
        // Rearmed in each pass, since an answer serves one dialog only. The selection made for the
        // XML export is still in place, yet the unselected rows a"b and Sum must appear here.
        Choose(Dir.filePath(QString::fromLatin1(chosen)));
        Form->btnExportToHTML->trigger();
        QApplication::processEvents();
        const QString html = ReadText(Dir.filePath(QString::fromLatin1(written)));
        EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;"))) << written;
        EXPECT_FALSE(html.contains(QStringLiteral("<b>bold"))) << written;
        EXPECT_TRUE(html.contains(QStringLiteral("a&quot;b"))) << written;
        // The apostrophe put before a formula text may be written as a character reference or as
        // it is; both are valid in HTML.
        EXPECT_TRUE(html.contains(QStringLiteral("&#x27;=SUM(A1)")) || html.contains(QStringLiteral("'=SUM(A1)")));
    }
    // A name that already has an extension is kept, even one that has nothing to do with HTML.
    EXPECT_EQ(HtmlExportFileName(QStringLiteral("/x/r.txt")), QStringLiteral("/x/r.txt"));
    // Only a dot in the file name counts as an extension. The dot in the folder "x.y" must not be
    // cut at, or the file would land in another place.
    EXPECT_EQ(ReplaceExportExtension(QStringLiteral("/x.y/report"), QStringLiteral(".csv")), QStringLiteral("/x.y/report.csv"));
    // Still the one entry from the XML export: neither HTML export opened its file.
    EXPECT_EQ(Opener.Opened.size(), 1);
}

TEST_F(ReportsOutputTest, WorkbookHoldsCaptionsAndTextsWithGroupRowsExpanded)
{
    BuildRows();
    // Both groups are closed before exporting, so the records below them are out of sight in the
    // grid when the workbook is written.
    Grid()->GroupByColumn(ColumnOf(QStringLiteral("Kind")));
    Grid()->collapseAll();
    Choose(Dir.filePath(QStringLiteral("book.xls")));
    Form->btnExportToXL->trigger();
    QApplication::processEvents();
    // The chosen ".xls" is replaced, because the file written is in the newer workbook format.
    const QString file = Dir.filePath(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(QFileInfo::exists(file));
    ASSERT_EQ(Opener.Opened.size(), 1);
    EXPECT_EQ(Opener.Opened[0].toLocalFile(), file);
    const QMap<QString, QString> cells = SheetTexts(file, 0);
    // Group rows and records are looked for anywhere on the sheet, so the checks hold whatever
    // columns the group levels put them in.
    QStringList all = cells.values();
    EXPECT_EQ(cells.value(QStringLiteral("A1")), QStringLiteral("Name"));
    EXPECT_TRUE(all.contains(QStringLiteral("Kind: Door")));
    EXPECT_TRUE(all.contains(QStringLiteral("Kind: Wall")));
    // Records of collapsed groups are there, numbers as the grid shows them.
    for (const char* t : {"a\"b", "Door", "Sum", "Window", "-12.5", "x,y"})
        EXPECT_TRUE(all.contains(QString::fromLatin1(t))) << t;
}

// A sheet's cells read back by reference: type, value and the number format
// of their style ("" for the general format).
struct ReportWorkbookCell
{
    // Type is the cell's own type mark: "s" for a shared string, empty where the file gives none,
    // as for a number. Value is the resolved text or the raw number.
    QString Type, Value, Format;
};
QMap<QString, ReportWorkbookCell> ReportWorkbookCells(const QString& AFile)
{
    // Follows a cell's style to its number format in three steps: the cell's style index picks an
    // entry of cellXfs, that entry gives a format id, and numFmts gives the code for the id. Ids
    // not declared in numFmts come out as "".
    QMap<QString, ReportWorkbookCell> r;
    TqvWorkbookPackage p(AFile);
    QStringList shared;
    const QString sst = PackageTargetOfType(p.Relationships(p.WorkbookPart()), "/sharedStrings");
    if (!sst.isEmpty()) {
        pugi::xml_document d;
        p.Load(d, sst);
        for (pugi::xml_node si : d.document_element().children())
            shared << QString::fromUtf8(si.child_value("t"));
    }
    pugi::xml_document styles;
    p.Load(styles, PackageTargetOfType(p.Relationships(p.WorkbookPart()), "/styles"));
    QMap<int, QString> codes;
    for (pugi::xml_node f : styles.document_element().child("numFmts").children("numFmt"))
        codes.insert(f.attribute("numFmtId").as_int(), QString::fromUtf8(f.attribute("formatCode").value()));
    QList<int> xfs;
    for (pugi::xml_node xf : styles.document_element().child("cellXfs").children("xf"))
        xfs << xf.attribute("numFmtId").as_int();
    pugi::xml_document doc;
    p.Load(doc, p.Sheets().value(0).Part);
    for (pugi::xml_node row : doc.document_element().child("sheetData").children("row"))
        for (pugi::xml_node c : row.children("c")) {
            ReportWorkbookCell cell;
            cell.Type = QString::fromUtf8(c.attribute("t").value());
            cell.Value = cell.Type == QLatin1String("s") ? shared.value(c.child("v").text().as_int())
                                                         : QString::fromUtf8(c.child_value("v"));
            // A cell without a style attribute reads as index 0, the first entry of cellXfs. An id
            // missing from the codes gives an empty string, which the tests take as the general
            // format.
            cell.Format = codes.value(xfs.value(c.attribute("s").as_int()));
            r.insert(QString::fromUtf8(c.attribute("r").value()), cell);
        }
    return r;
}

TEST_F(ReportsOutputTest, WorkbookNumbersAreNumbersShownWithTheColumnsFormat)
{
    BuildRows();
    // A pattern with a leading text needs its own section for negatives: otherwise a spreadsheet
    // puts the minus before "Total: $", while the grid puts it after. The patterns without such a
    // text pass through unchanged.
    const struct
    {
        const char* Format;
        const char* SheetFormat;
    } cases[] = {
        {"", ""},
        {"#,##0.00", "#,##0.00"},
        {"Total: $#,##0.00", "\"Total: $\"#,##0.00;\"Total: $\"-#,##0.00"},
        {"0.0E+00", "0.0E+00"},
    };
    const QString file = Dir.filePath(QStringLiteral("numbers.xlsx"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Format);
        // The column's FooterFormat also shapes its cells, not just the footer, so setting it and
        // reloading changes both the grid's text and the workbook's format.
        Col(QStringLiteral("Qty"))->FooterFormat = QString::fromUtf8(c.Format);
        Form->ReloadData();
        TqvTreeObject* door = Takeoff->Items()->ByName(QStringLiteral("Door"));
        const QString shown = CellText(door, QStringLiteral("Qty"));
        WriteReportXlsx(TakeReportSnapshot(Grid()), file);
        const QMap<QString, ReportWorkbookCell> cells = ReportWorkbookCells(file);
        // The columns by caption, the Door row by its name.
        QString qty, name;
        // Finds the cell where the Qty column and the Door row meet. With Qty in column B and Door
        // in row 3 the reference is "B3". Door is looked up in column A only, because the Kind
        // column holds the same word.
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            if (it->Value == QLatin1String("Qty") && it.key().endsWith(QLatin1Char('1')))
                qty = it.key().left(it.key().size() - 1);
            if (it->Value == QLatin1String("Door") && it.key().startsWith(QLatin1Char('A')))
                name = it.key().mid(1);
        }
        ASSERT_FALSE(qty.isEmpty());
        ASSERT_FALSE(name.isEmpty());
        const ReportWorkbookCell cell = cells.value(qty + name);
        EXPECT_EQ(cell.Type, QString()) << "a number, not " << cell.Type.toStdString();
        EXPECT_EQ(cell.Value, QStringLiteral("-12.5"));
        EXPECT_EQ(cell.Format, QString::fromUtf8(c.SheetFormat));
        // The number format is the pattern the grid shows the cell with.
        if (*c.Format) {
            // The empty pattern is left out, since it names no format to compare the shown text
            // with.
            EXPECT_EQ(shown, FormatFloat(QString::fromUtf8(c.Format), -12.5));
        }
        // Texts stay texts, whatever they look like.
        EXPECT_EQ(cells.value(QStringLiteral("A") + name).Type, QStringLiteral("s"));
        // The formula-like note must be stored once, as a string and without the apostrophe that
        // CSV adds: a workbook marks the cell as text, so nothing has to be put in front.
        int strings = 0;
        for (const ReportWorkbookCell& x : cells)
            strings += x.Value == QLatin1String("=SUM(A1)") && x.Type == QLatin1String("s");
        EXPECT_EQ(strings, 1);
    }
}

// A picture shows one text in the grid and in the workbook: where a
// spreadsheet reads a picture otherwise (a trailing comma scales by a
// thousand, an empty section leaves negatives blank, its minus sign goes
// before a leading text, zero with "#" alone shows nothing), the workbook
// gets the format that shows the grid's text ("0.00;" becomes "0.00", whose
// negatives a spreadsheet signs as the grid does). Each row's text is what a
// spreadsheet shows for the number with the format read back from the file.
TEST_F(ReportsOutputTest, AWorkbookShowsTheGridsTextForEveryPicture)
{
    // The four quantities cover a large number with more decimals than most pictures show, a
    // negative that ends on a half, zero, and one, so each section of a picture is used.
    const struct
    {
        const char* Name;
        const char* Qty;
    } rows[] = {{"Up", "1234567.891"}, {"Down", "-2.5"}, {"Nil", "0"}, {"One", "1"}};
    NewChangeGroup(QStringLiteral("Rows"));
    for (const auto& r : rows)
        NewItem(QString::fromLatin1(r.Name), QStringLiteral("Wall"), QString::fromLatin1(r.Qty));
    PostChanges();
    ShowForm();
    // For example, "#,##0," shows 1234567.89 as 1,234,568, so the scaling comma is dropped from
    // the workbook's format. "000-000" fills digits from the right around the hyphen: -2.5 rounds
    // to 3 and shows -000-003. "#,###" needs a third section with a quoted 0, because the grid
    // shows zero as 0.
    const struct
    {
        const char* Picture;
        const char* SheetFormat;
        const char* Texts[4]; // Up, Down, Nil, One
    } cases[] = {
        {"#,##0,", "#,##0", {"1,234,568", "-3", "0", "1"}},
        {"0.00;", "0.00", {"1234567.89", "-2.50", "0.00", "1.00"}},
        {"000-000", "000\"-\"000", {"1234-568", "-000-003", "000-000", "000-001"}},
        {"$#,##0.00", "\"$\"#,##0.00;\"$\"-#,##0.00", {"$1,234,567.89", "$-2.50", "$0.00", "$1.00"}},
        {"#,###", "#,###;-#,###;\"0\"", {"1,234,568", "-3", "0", "1"}},
        {"0.0E+00", "0.0E+00", {"1.2E+06", "-2.5E+00", "0.0E+00", "1.0E+00"}},
        {"0.00;(0.00);'nil'", "0.00;\"(\"0.00\")\";\"nil\"", {"1234567.89", "(2.50)", "nil", "1.00"}},
    };
    const QString file = Dir.filePath(QStringLiteral("pictures.xlsx"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Picture);
        Col(QStringLiteral("Qty"))->FooterFormat = QString::fromUtf8(c.Picture);
        Form->ReloadData();
        WriteReportXlsx(TakeReportSnapshot(Grid()), file);
        const QMap<QString, ReportWorkbookCell> cells = ReportWorkbookCells(file);
        QString qtyColumn;
        QMap<QString, QString> rowOf;
        // The key size of 2 limits the caption to a one-letter column in row 1, so a value in row
        // 11 or 21 can't pass for it. Column A gives the row number of each name.
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            if (it->Value == QLatin1String("Qty") && it.key().size() == 2 && it.key().endsWith(QLatin1Char('1')))
                qtyColumn = it.key().left(1);
            if (it.key().startsWith(QLatin1Char('A')))
                rowOf.insert(it->Value, it.key().mid(1));
        }
        ASSERT_FALSE(qtyColumn.isEmpty());
        for (int i = 0; i < 4; ++i) {
            const QString name = QString::fromLatin1(rows[i].Name);
            SCOPED_TRACE(rows[i].Name);
            // The grid's own text is checked first, so a mismatch tells whether the grid or the
            // workbook's format has moved.
            EXPECT_EQ(CellText(Takeoff->Items()->ByName(name), QStringLiteral("Qty")), QString::fromUtf8(c.Texts[i]));
            const ReportWorkbookCell cell = cells.value(qtyColumn + rowOf.value(name));
            EXPECT_NE(cell.Type, QStringLiteral("s")) << "a number, not a text";
            // The item holds its quantity to two decimals.
            EXPECT_NEAR(cell.Value.toDouble(), QString::fromLatin1(rows[i].Qty).toDouble(), 0.005);
            EXPECT_EQ(cell.Format, QString::fromUtf8(c.SheetFormat));
        }
    }
}

TEST(SpreadsheetNumberFormatTest, LiteralsAreQuotedAndPlaceholdersKept)
{
    // Texts outside the placeholders go into quotes, and a leading one brings a second section
    // with the minus after it. A trailing text such as " %" needs no such section, and being
    // quoted it doesn't multiply by a hundred. An unclosed quote runs to the end of the pattern.
    const struct
    {
        const char* Pattern;
        const char* Format;
    } cases[] = {
        {"", ""},
        {"#,##0.00", "#,##0.00"},
        {"0.00;(0.00);'zero'", "0.00;\"(\"0.00\")\";\"zero\""},
        {"\"m\" 0.0", "\"m \"0.0;\"m \"-0.0"},
        {"0 %", "0\" %\""},
        {"0.00e-0", "0.00E-0"},
        {"Sum: 0 sq", "\"Sum: \"0\" sq\";\"Sum: \"-0\" sq\""},
        {"'unclosed", "\"unclosed\";\"unclosed\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpreadsheetNumberFormat(QString::fromUtf8(c.Pattern)), QString::fromUtf8(c.Format)) << c.Pattern;
}

TEST_F(ReportsOutputTest, ExportsAndPrintLeaveTheJobAsItWasAndAFailedOpenNamesTheFile)
{
    BuildRows();
    QApplication::processEvents();
    // Saves first, so the digests taken next describe a job with nothing pending. Any difference
    // found later then comes from the exports or the printout.
    Root()->SaveTree();
    const QString tree = TreeText(House);
    const QMap<QString, QByteArray> files = StoredFileDigests(Scope.Data.path());
    const int groups = ChangeGroupList()->Count();
    // Pointers to the form's actions let one loop run all four exports the same way.
    const struct
    {
        QAction* TReportsForm::*Button;
        const char* File;
    } exports[] = {
        {&TReportsForm::btnExportToXL, "out.xlsx"},
        {&TReportsForm::btnExportToXML, "out.xml"},
        {&TReportsForm::btnExportToCSV, "out.csv"},
        {&TReportsForm::btnExportToHTML, "out.html"},
    };
    for (const auto& e : exports) {
        SCOPED_TRACE(e.File);
        Choose(Dir.filePath(QString::fromLatin1(e.File)));
        (Form->*e.Button)->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(QFileInfo::exists(Dir.filePath(QString::fromLatin1(e.File))));
    }
    // And the printout.
    QPrinter printer(QPrinter::HighResolution);
    // A file name ending in ".pdf" makes QPrinter write a PDF, so no real printer is needed.
    printer.setOutputFileName(Dir.filePath(QStringLiteral("report.pdf")));
    EXPECT_EQ(Form->PrintReport(printer), 1);
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
    ExpectSameTree(tree, TreeText(House));
    // Saving again would write out any change the exports had made to the job, which the digests
    // would then show. Without it a change still in memory could go unseen.
    Root()->SaveTree();
    ExpectSameFiles(files, StoredFileDigests(Scope.Data.path()));

    // The desktop opens nothing: the message names the file and its folder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    Choose(Dir.filePath(QStringLiteral("again.xlsx")));
    Form->btnExportToXL->trigger();
    // Waits in steps of 10 ms, up to about half a second, and stops as soon as a message has been
    // recorded.
    for (int i = 0; i < 50 && Dialogs.Calls.isEmpty(); ++i)
        QTest::qWait(10);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("\"again.xlsx\""))) << Dialogs.Calls[0].Msg.toStdString();
    EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QDir::toNativeSeparators(Dir.path())));
}


// The figures of a priced takeoff through every writer: the texts the grid
// shows, each rounded half away from zero as a spreadsheet rounds it (1234.5
// x 2.35 is 2901.0749999999998 as a double and shows 2901.08).
TEST_F(ReportsOutputTest, EveryWriterHoldsTheFiguresASpreadsheetShows)
{
    // The products and decimals end on or near a half cent, where plain rounding of the double
    // could go down. Credit shows that a negative rounds away from zero too (-0.285 to -0.29), and
    // Tiny that a value rounded to zero loses its minus.
    const struct
    {
        const char* Name;
        const char* Qty;
        const char* Point;
        const char* Comma;
    } rows[] = {{"Drywall", "1234.5*2.35", "2,901.08", "2.901,08"},
                {"Trim", "310.25*1.1", "341.28", "341,28"},
                {"Doors", "12*15.5", "186.00", "186,00"},
                {"Half", "0.285", "0.29", "0,29"},
                {"Credit", "-0.285", "-0.29", "-0,29"},
                {"Large", "98765432.105", "98,765,432.11", "98.765.432,11"},
                {"Tiny", "-0.001", "0.00", "0,00"}};
    NewChangeGroup(QStringLiteral("Rows"));
    for (const auto& r : rows)
        NewItem(QString::fromLatin1(r.Name), QStringLiteral("Wall"), QString::fromLatin1(r.Qty))
            ->Properties()
            ->ByName(QStringLiteral("Qty"))
            ->SetDecimalPlaces(QStringLiteral("2"));
    PostChanges();
    ShowForm();
    Col(QStringLiteral("Qty"))->FooterFormat = QStringLiteral("#,##0.00");
    // The footer adds the rounded figures, not the raw products: 2,901.08 + 341.28 + 186.00 + 0.29
    // - 0.29 + 98,765,432.11 + 0.00 is 98,768,860.47, while the unrounded values would come to
    // 98,768,860.45.
    Col(QStringLiteral("Qty"))->FooterKind = fsSum;
    struct Locale
    {
        const char* Name;
        TqvNumberFormat Format;
        const char* Footer;
    };
    // The same rows are shown under two number formats, the second with decimal comma, grouping
    // point and semicolon as list separator.
    const Locale locales[] = {{"point", TqvNumberFormat(), "98,768,860.47"},
                              {"comma", {QLatin1Char(','), QLatin1Char('.'), QLatin1Char(';')}, "98.768.860,47"}};
    for (const Locale& l : locales) {
        SCOPED_TRACE(l.Name);
        SetNumberFormat(l.Format);
        // The cell and footer texts depend on the number format, so the grid is loaded again after
        // the change and before the snapshot is taken.
        Form->ReloadData();
        const bool point = l.Format.DecimalSeparator == QLatin1Char('.');
        EXPECT_EQ(Grid()->Model()->FooterText(ColumnOf(QStringLiteral("Qty"))), QString::fromLatin1(l.Footer));
        // One snapshot feeds all three writers, so differences between the files can only come
        // from the writers.
        const TqvReportSnapshot snapshot = TakeReportSnapshot(Grid());
        WriteReportCsv(snapshot, Dir.filePath(QStringLiteral("prices.csv")));
        WriteReportXlsx(snapshot, Dir.filePath(QStringLiteral("prices.xlsx")));
        WriteReportHtml(snapshot, Dir.filePath(QStringLiteral("prices.html")), QStringLiteral("Prices"));
        const QList<QStringList> csv = ParseCsv(ReadText(Dir.filePath(QStringLiteral("prices.csv"))));
        ASSERT_FALSE(csv.isEmpty());
        const int name = int(csv[0].indexOf(QStringLiteral("Name")));
        const int qty = int(csv[0].indexOf(QStringLiteral("Qty")));
        // Quantities by item name. A decimal comma doesn't split the field, since the writer
        // quotes it. The caption row is inserted as well and does no harm.
        QMap<QString, QString> csvQty;
        for (const QStringList& r : csv)
            csvQty.insert(r.value(name), r.value(qty));
        // The workbook holds numbers with the column's format: each shows, as
        // a spreadsheet rounds it, the figure the grid shows.
        const QMap<QString, ReportWorkbookCell> cells = ReportWorkbookCells(Dir.filePath(QStringLiteral("prices.xlsx")));
        QString qtyColumn;
        QMap<QString, QString> rowOf;
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            if (it->Value == QLatin1String("Qty") && it.key().endsWith(QLatin1Char('1')) && it.key().size() == 2)
                qtyColumn = it.key().left(1);
            if (it.key().startsWith(QLatin1Char('A')))
                rowOf.insert(it->Value, it.key().mid(1));
        }
        ASSERT_FALSE(qtyColumn.isEmpty());
        const QString html = ReadText(Dir.filePath(QStringLiteral("prices.html")));
        for (const auto& r : rows) {
            SCOPED_TRACE(r.Name);
            // The grid, the CSV and the HTML follow the current number format; the workbook checks
            // further down don't.
            const QString shown = QString::fromLatin1(point ? r.Point : r.Comma);
            EXPECT_EQ(CellText(Takeoff->Items()->ByName(QString::fromLatin1(r.Name)), QStringLiteral("Qty")), shown);
            EXPECT_EQ(csvQty.value(QString::fromLatin1(r.Name)), shown);
            const ReportWorkbookCell cell = cells.value(qtyColumn + rowOf.value(QString::fromLatin1(r.Name)));
            EXPECT_NE(cell.Type, QStringLiteral("s")) << "a number, not a text";
            // The format code is the same under both settings: a workbook stores numbers and codes
            // with point and comma in fixed roles, and the spreadsheet applies its own locale when
            // showing them.
            EXPECT_EQ(cell.Format, QStringLiteral("#,##0.00"));
            // Rounds the stored number to two decimals and compares it with the point form less
            // its grouping commas, so "2,901.08" is checked as 2901.08 in both passes.
            EXPECT_EQ(FloatToFixedDot(cell.Value.toDouble(), 2), QString::fromLatin1(r.Point).remove(QLatin1Char(',')));
            // The figure between > and < has to be the whole content of an element, so 0.29 isn't
            // found inside -0.29.
            EXPECT_TRUE(html.contains(QStringLiteral(">") + shown + QStringLiteral("<")));
        }
    }
}

TEST_F(ReportsOutputTest, TheSnapshotFollowsTheGridAsShown)
{
    BuildRows();
    // A hidden column is left out; the header's order counts.
    Grid()->setColumnHidden(ColumnOf(QStringLiteral("Qty")), true);
    // moveSection takes visual positions while ColumnOf gives the column's logical index, so the
    // index is converted first. Position 0 makes Note the first caption.
    Grid()->header()->moveSection(Grid()->header()->visualIndex(ColumnOf(QStringLiteral("Note"))), 0);
    Grid()->GroupByColumn(ColumnOf(QStringLiteral("Kind")));
    // Closes the first group, Door, and leaves Wall open, so the snapshot has both a hidden and a
    // visible record to check.
    Grid()->collapse(Grid()->IndexOfNode(Grid()->Root()->Item(0)));
    const TqvReportSnapshot s = Form->Snapshot();
    EXPECT_EQ(s.Captions().value(0), QStringLiteral("Note"));
    EXPECT_FALSE(s.Captions().contains(QStringLiteral("Qty")));
    // Two group rows and four records: Door at 0 with its records at 1 and 2, then Wall at 3 with
    // 4 and 5. Records of a closed group are in the list too, with Shown false.
    ASSERT_EQ(s.Rows.size(), 6);
    EXPECT_TRUE(s.Rows[0].Group);
    EXPECT_EQ(s.Rows[0].GroupText, QStringLiteral("Door"));
    EXPECT_EQ(s.Rows[0].Level, 0);
    EXPECT_FALSE(s.Rows[1].Group);
    EXPECT_EQ(s.Rows[1].Level, 1);
    EXPECT_FALSE(s.Rows[1].Shown); // below the collapsed group
    EXPECT_TRUE(s.Rows[4].Shown);
    // Records leaves out the two group rows, so a writer that wants plain data, such as the XML
    // one, can work from it.
    EXPECT_EQ(s.Records().size(), 4);
}

// ---- The template --------------------------------------------------------------------------------

TqvReportSnapshot Rows(int ACount, int AColumns = 2)
{
    // Builds a snapshot without a grid. Rows count from 1 and columns from 0, so the first row
    // holds "r1c0" and "r1c1", and each text found on a sheet tells where it came from.
    TqvReportSnapshot s;
    for (int c = 0; c < AColumns; ++c)
        s.Columns << TqvReportColumn{QStringLiteral("C%1").arg(c), c};
    for (int i = 1; i <= ACount; ++i) {
        TqvReportRow r;
        for (int c = 0; c < AColumns; ++c)
            r.Cells << QStringLiteral("r%1c%2").arg(i).arg(c);
        s.Rows << r;
    }
    return s;
}

// Works on files alone, with no form or job. Each call of Workbook gives a freshly marked
// workbook, because filling one uses up its markers.
class ReportTemplateTest : public ::testing::Test
{
protected:
    QString Workbook(const QList<QMap<int, QString>>& ASheets)
    {
        // The template is made first, then copied as an ordinary workbook under the name chosen
        // for it. Filling works on that copy.
        const QString t = MakeTemplate(Dir.path(), ASheets, QStringLiteral("t.xltx"));
        const QString w = TemplateWorkbookName(t, Dir.path());
        ConvertSpreadsheetTemplate(t, w);
        return w;
    }
    QTemporaryDir Dir;
};

// The markers' own rows count as part of the range, so A5 to A9 is room for five rows.
const QMap<int, QString> cA5A9{{5, "<begin data>"}, {9, "<end data>"}};

TEST_F(ReportTemplateTest, RowsFillFromBeginToEndAndGoOnToTheNextSheets)
{
    // Five rows fit the first sheet exactly; both marker cells take data.
    QString w = Workbook({cA5A9});
    // An empty result means the fill went through; a missing marker comes back as a message
    // instead of an exception.
    EXPECT_EQ(FillReportTemplate(Rows(5), w, QStringLiteral("not found")), QString());
    QMap<QString, QString> s1 = SheetTexts(w, 0);
    EXPECT_EQ(s1.value(QStringLiteral("A5")), QStringLiteral("r1c0"));
    EXPECT_EQ(s1.value(QStringLiteral("B5")), QStringLiteral("r1c1"));
    EXPECT_EQ(s1.value(QStringLiteral("A9")), QStringLiteral("r5c0"));
    EXPECT_EQ(s1.value(QStringLiteral("F1")), QStringLiteral("keep"));
    EXPECT_FALSE(s1.contains(QStringLiteral("A10")));

    // Twelve rows over three sheets marked alike.
    w = Workbook({cA5A9, cA5A9, cA5A9});
    // Twelve rows split as five, five and two: rows 1 to 5 on the first sheet, 6 to 10 on the
    // second, 11 and 12 on the third.
    EXPECT_EQ(FillReportTemplate(Rows(12), w, QStringLiteral("not found")), QString());
    EXPECT_EQ(SheetTexts(w, 1).value(QStringLiteral("A5")), QStringLiteral("r6c0"));
    EXPECT_EQ(SheetTexts(w, 1).value(QStringLiteral("A9")), QStringLiteral("r10c0"));
    const QMap<QString, QString> s3 = SheetTexts(w, 2);
    EXPECT_EQ(s3.value(QStringLiteral("A5")), QStringLiteral("r11c0"));
    EXPECT_EQ(s3.value(QStringLiteral("A6")), QStringLiteral("r12c0"));
    // The third sheet's end marker is cleared although no row reached it.
    EXPECT_FALSE(s3.contains(QStringLiteral("A9")));

    // No sheet left for the rows still to write.
    w = Workbook({cA5A9});
    // Running out of sheets is an exception, unlike a missing marker, which is returned as text.
    // Six rows for a five-row range are just one too many.
    EXPECT_THROW(FillReportTemplate(Rows(6), w, QStringLiteral("not found")), EqvException);
}

TEST_F(ReportTemplateTest, MarkersAreFoundOnlyAsTheWholeCellWithinTheirRange)
{
    // The begin marker is looked for down to row 1001, and the end marker down to 1000 rows below
    // it: with a begin in row 3, row 1003 is found and 1004 isn't. Upper and lower case don't
    // matter, but any other character in the cell does.
    const struct
    {
        QMap<int, QString> Sheet;
        const char* Message;
    } cases[] = {
        {{{1002, "<begin data>"}, {1003, "<end data>"}}, "<begin data> not found 1"},
        {{{1001, "<BEGIN DATA>"}, {1005, "<End Data>"}}, ""},
        {{{3, "<begin data> here"}, {5, "<end data>"}}, "<begin data> not found 1"},
        {{{3, "<begin data>"}, {5, "<end data>."}}, "<end data> not found 1"},
        {{{3, "<begin data>"}, {1003, "<end data>"}}, ""},
        {{{3, "<begin data>"}, {1004, "<end data>"}}, "<end data> not found 1"},
    };
    for (const auto& c : cases) {
        const QString w = Workbook({c.Sheet});
        // The message is made of the marker, the wording passed in and the sheet's number counted
        // from 1.
        EXPECT_EQ(FillReportTemplate(Rows(1), w, QStringLiteral("not found")), QString::fromLatin1(c.Message))
            << c.Sheet.firstKey() << " " << c.Message;
    }
    // A missing second sheet's marker names that sheet; the first stays filled.
    const QString w = Workbook({cA5A9, {{2, "nothing"}}});
    // Sheets are handled one after the other, so the first five of seven rows are already written
    // when the second sheet turns out to have no marker.
    EXPECT_EQ(FillReportTemplate(Rows(7), w, QStringLiteral("not found")), QStringLiteral("<begin data> not found 2"));
    EXPECT_EQ(SheetTexts(w, 0).value(QStringLiteral("A9")), QStringLiteral("r5c0"));
}

TEST_F(ReportTemplateTest, GroupRowsTakeTheirLevelsColumnAndAnEmptyGridClearsTheMarkers)
{
    // Starts from two columns and no rows, then adds a group row at level 0 and a record at level
    // 1 by hand.
    TqvReportSnapshot s = Rows(0);
    TqvReportRow g;
    g.Group = true;
    g.GroupText = QStringLiteral("Door");
    s.Rows << g;
    TqvReportRow d;
    d.Level = 1;
    d.Cells = QStringList({"D1", "3"});
    s.Rows << d;
    QString w = Workbook({cA5A9});
    EXPECT_EQ(FillReportTemplate(s, w, QStringLiteral("not found")), QString());
    const QMap<QString, QString> cells = SheetTexts(w, 0);
    EXPECT_EQ(cells.value(QStringLiteral("A5")), QStringLiteral("Door"));
    // A record's cells are moved right by its level, so at level 1 the first cell goes to column B
    // and the second to C, and column A stays free below the group's text.
    EXPECT_EQ(cells.value(QStringLiteral("B6")), QStringLiteral("D1"));
    EXPECT_EQ(cells.value(QStringLiteral("C6")), QStringLiteral("3"));
    EXPECT_FALSE(cells.contains(QStringLiteral("A6")));

    w = Workbook({cA5A9});
    // With no rows the markers are still removed, so an empty report doesn't print them.
    EXPECT_EQ(FillReportTemplate(Rows(0), w, QStringLiteral("not found")), QString());
    const QMap<QString, QString> empty = SheetTexts(w, 0);
    EXPECT_FALSE(empty.contains(QStringLiteral("A5")));
    EXPECT_FALSE(empty.contains(QStringLiteral("A9")));
    EXPECT_EQ(empty.size(), 1); // "keep"
}

TEST_F(ReportsOutputTest, TemplateExportFillsACopyInTheCacheAndOpensIt)
{
    BuildRows();
    // Rows 2 to 20 give room for nineteen rows, so the four items fit on the one sheet.
    const QString t = MakeTemplate(Dir.path(), {{{2, "<begin data>"}, {20, "<end data>"}}}, QStringLiteral("rep.xltx"));
    Choose(t);
    Form->btnExportToExcelTemplate->trigger();
    QApplication::processEvents();
    ASSERT_EQ(Opener.Opened.size(), 1);
    // The opened file is the filled copy: it keeps the template's base name with the workbook
    // extension and lies in the cache folder, not beside the template.
    const QString w = Opener.Opened[0].toLocalFile();
    EXPECT_TRUE(w.endsWith(QStringLiteral("/rep.xlsx")));
    EXPECT_TRUE(w.startsWith(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
    const QStringList texts = SheetTexts(w, 0).values();
    EXPECT_TRUE(texts.contains(QStringLiteral("Window")));
    EXPECT_TRUE(texts.contains(QStringLiteral("x,y")));
    EXPECT_FALSE(texts.contains(QStringLiteral("<begin data>")));
    EXPECT_TRUE(LogText().contains(QStringLiteral("Reports Window: Export to Excel Template button clicked")));

    // A legacy template is named in a message and nothing opens.
    const QString legacy = Dir.filePath(QStringLiteral("old.xlt"));
    {
        // The inner block closes the file before the export reads it. The eight leading bytes and
        // the padding make 512 in all.
        QFile f(legacy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
    }
    Choose(legacy);
    Form->btnExportToExcelTemplate->trigger();
    QApplication::processEvents();
    // The count is unchanged from the first export, so the refused template opened nothing.
    EXPECT_EQ(Opener.Opened.size(), 1);
    ASSERT_FALSE(Dialogs.Calls.isEmpty());
    EXPECT_TRUE(Dialogs.Calls.last().Msg.contains(QStringLiteral("old.xlt")));
    EXPECT_EQ(Dialogs.Calls.last().Type, mtError);
}

// ---- Printing ----------------------------------------------------------------------------------------

TEST_F(ReportsOutputTest, TheTitleFormulaPrintsTheViewsNameAndSettingsRoundTrip)
{
    BuildRows();
    // Saving the view gives it the name that the default title prints; the settings changed below
    // are then stored with this view.
    TqvTreeObject* view = SaveViewAs(QStringLiteral("Walls"));
    ASSERT_TRUE(view);
    EXPECT_EQ(Form->PrintTitle(), QStringLiteral("Walls"));
    // The part in brackets is filled in at printing, so the stored title keeps "[Name]" while the
    // page shows "Total for Walls".
    Form->PrintSettings.ReportTitle = QStringLiteral("Total for [Name]");
    Form->PrintSettings.Footnotes = QStringLiteral("Printed by the estimator");
    Form->PrintSettings.TitleTransparent = false;
    Form->PrintSettings.TitleColor = QColor(0x20, 0x40, 0x60);
    // Stores the changed settings with the view. Without it the restart below would bring back the
    // old ones.
    Form->btnSaveReportClick();

    const QString pdf = Dir.filePath(QStringLiteral("report.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFileName(pdf);
    EXPECT_EQ(Form->PrintReport(printer), 1);
    // The document's name is the view's, not the longer title set above.
    EXPECT_EQ(printer.docName(), QStringLiteral("Walls"));
    // Letter paper with half-inch margins.
    EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::Letter);
    EXPECT_NEAR(printer.pageLayout().margins(QPageLayout::Inch).left(), 0.5, 0.01);
    QPdfDocument doc;
    ASSERT_EQ(doc.load(pdf), QPdfDocument::Error::None);
    ASSERT_EQ(doc.pageCount(), 1);
    const QString text = doc.getAllText(0).text();
    EXPECT_TRUE(text.contains(QStringLiteral("Total for Walls"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Printed by the estimator")));
    EXPECT_TRUE(text.contains(QStringLiteral("Window")));
    EXPECT_FALSE(text.contains(QStringLiteral("[Name]")));

    // The settings come back with the view after a restart.
    const TReportPrintSettings saved = Form->PrintSettings;
    Restart();
    ShowForm();
    // Focusing the view in the tree is what loads its settings into the form; showing the form
    // alone wouldn't be enough.
    Form->tlReport->SetFocusedTreeObject(ReportsFolder(false)->Items()->ByName(QStringLiteral("Walls")));
    EXPECT_EQ(Form->PrintSettings, saved);
    // A damaged stream leaves the settings alone; an older one reads with
    // the new fields' defaults.
    TReportPrintSettings s;
    // The return value reports the failure, and the comparison with a fresh object shows that
    // nothing was half read.
    EXPECT_FALSE(ReadReportSettings(QByteArray("junk"), s));
    EXPECT_EQ(s, TReportPrintSettings());
}

TEST_F(ReportsOutputTest, ManyRowsRunOverSeveralPagesWithTheHeaderOnEach)
{
    NewChangeGroup(QStringLiteral("Rows"));
    // Names are padded to three digits, "Item 000" to "Item 119", so each is unique as a text and
    // "Item 119" marks the last row.
    for (int i = 0; i < 120; ++i)
        NewItem(QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0')), QString(), QString::number(i));
    PostChanges();
    ShowForm();
    const QString pdf = Dir.filePath(QStringLiteral("long.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFileName(pdf);
    // The returned page count is compared with the pages in the PDF, so it has to count what was
    // really printed.
    const int pages = Form->PrintReport(printer);
    EXPECT_GT(pages, 1);
    QPdfDocument doc;
    ASSERT_EQ(doc.load(pdf), QPdfDocument::Error::None);
    EXPECT_EQ(doc.pageCount(), pages);
    // "Price Each" is a column caption, so finding it on a page shows the header was repeated
    // there.
    for (int p = 0; p < doc.pageCount(); ++p)
        EXPECT_TRUE(doc.getAllText(p).text().contains(QStringLiteral("Price Each"))) << p;
    EXPECT_TRUE(doc.getAllText(doc.pageCount() - 1).text().contains(QStringLiteral("Item 119")));
}

// The printout's cells keep their frames whatever draws their content: a
// property's text, a number, a colour drawn by its property, and the empty
// cells of a folder row. Each cell is found by its text on a page rendered
// at two pixels a point, and its four edges are looked for around it.
TEST_F(ReportsOutputTest, EveryPrintedCellIsFramed)
{
    NewChangeGroup(QStringLiteral("Rows"));
    TqvTreeObject* upstairs = TqvTreeObject::New<TqvFolder>(Takeoff, false, QStringLiteral("Folder"),
                                                             QStringLiteral("Upstairs"));
    // The item lies inside the folder, which gives the printout a folder row as well as an item
    // row.
    TqvTreeObject* door = NewItem(QStringLiteral("Doorframe"), QStringLiteral("Door"), QStringLiteral("41"), upstairs);
    door->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QString());
    door->Properties()->SetValue(QStringLiteral("Note"), Value(QStringLiteral("Oakwood")));
    PostChanges();
    ShowForm();
    AddColumn(QStringLiteral("Note"), QStringLiteral("String"));
    Form->ReloadData();

    const QString pdf = Dir.filePath(QStringLiteral("frames.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFileName(pdf);
    ASSERT_EQ(Form->PrintReport(printer), 1);
    QPdfDocument doc;
    ASSERT_EQ(doc.load(pdf), QPdfDocument::Error::None);
    const double pixelsPerPoint = 2;
    // At two pixels a point a Letter page of 612 by 792 points becomes 1224 by 1584 pixels, enough
    // for thin frame lines to show.
    const QImage page =
        doc.render(0, (doc.pagePointSize(0) * pixelsPerPoint).toSize()).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(page.isNull());
    const QString text = doc.getAllText(0).text();
    // Anything darker than a light grey counts as drawn, which takes in pale or smoothed lines. A
    // point off the page is not dark, so a search may run past the border.
    const auto dark = [&](int AX, int AY) {
        return page.rect().contains(AX, AY) && qGray(page.pixel(AX, AY)) < 220;
    };
    // How far from the text's box the first frame pixel lies along a step,
    // or -1 within the limit.
    const auto edge = [&](QPoint AFrom, QPoint AStep, int ALimit) {
        for (int i = 1; i <= ALimit; ++i)
            if (dark(AFrom.x() + AStep.x() * i, AFrom.y() + AStep.y() * i))
                return i;
        return -1;
    };
    // One text for each way a cell's content is drawn. The item's quantity 41 stands for the
    // numbers.
    const struct
    {
        const char* Text;
        const char* What;
    } cells[] = {{"Doorframe", "name of an item"},
                 {"Oakwood", "text property"},
                 {"41", "number property"},
                 {"Upstairs", "name of a folder"}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.What);
        const QString wanted = QString::fromLatin1(c.Text);
        // The whole word on its own: "41" must not be found inside another text.
        qsizetype at = -1;
        for (qsizetype from = 0; (at = text.indexOf(wanted, from)) >= 0; from = at + 1) {
            const bool before = at == 0 || !text[at - 1].isLetterOrNumber();
            const bool after = at + wanted.size() >= text.size() || !text[at + wanted.size()].isLetterOrNumber();
            if (before && after)
                break;
        }
        ASSERT_GE(at, 0) << text.toStdString();
        // The index into the page's text also addresses the selection, whose box is in points and
        // is then scaled to the rendered pixels.
        const QRectF box = doc.getSelectionAtIndex(0, int(at), int(wanted.size())).boundingRectangle();
        const QRect t((box.topLeft() * pixelsPerPoint).toPoint(), (box.bottomRight() * pixelsPerPoint).toPoint());
        ASSERT_FALSE(t.isEmpty());
        const QPoint mid = t.center();
        // A cell is at most a row high around its text; the row is about
        // two text lines high, and a column is narrower than the page.
        const int rowLimit = t.height() * 2;
        // Each search starts one pixel outside the text's box at its middle, so the text's own
        // strokes aren't taken for a frame.
        const int left = edge(QPoint(t.left() - 1, mid.y()), QPoint(-1, 0), page.width() / 2);
        const int right = edge(QPoint(t.right() + 1, mid.y()), QPoint(1, 0), page.width() / 2);
        const int top = edge(QPoint(mid.x(), t.top() - 1), QPoint(0, -1), rowLimit);
        const int bottom = edge(QPoint(mid.x(), t.bottom() + 1), QPoint(0, 1), rowLimit);
        EXPECT_GT(left, 0);
        EXPECT_GT(right, 0);
        EXPECT_GT(top, 0);
        EXPECT_GT(bottom, 0);
        // Without all four edges the cell's corners can't be worked out. The failures are already
        // recorded, so the loop just goes on with the next text.
        if (left <= 0 || right <= 0 || top <= 0 || bottom <= 0)
            continue;
        // The edges are lines along the whole cell, not a glyph in the way:
        // the pixels of each edge that are not drawn, counted.
        const int x0 = t.left() - left, x1 = t.right() + right, y0 = t.top() - top, y1 = t.bottom() + bottom;
        // Looks one pixel to each side across the line, so a line smoothed over two pixels or
        // slightly shifted isn't counted as broken.
        const auto near = [&](int AX, int AY, bool AVertical) {
            return AVertical ? dark(AX - 1, AY) || dark(AX, AY) || dark(AX + 1, AY)
                             : dark(AX, AY - 1) || dark(AX, AY) || dark(AX, AY + 1);
        };
        int gapsLeft = 0, gapsRight = 0, gapsTop = 0, gapsBottom = 0;
        // Stops two pixels short of each corner, where the crossing lines would otherwise blur the
        // count.
        for (int y = y0 + 2; y <= y1 - 2; ++y) {
            gapsLeft += near(x0, y, true) ? 0 : 1;
            gapsRight += near(x1, y, true) ? 0 : 1;
        }
        for (int x = x0 + 2; x <= x1 - 2; ++x) {
            gapsTop += near(x, y0, false) ? 0 : 1;
            gapsBottom += near(x, y1, false) ? 0 : 1;
        }
        EXPECT_EQ(gapsLeft, 0);
        EXPECT_EQ(gapsRight, 0);
        EXPECT_EQ(gapsTop, 0);
        EXPECT_EQ(gapsBottom, 0);
    }
}

TEST_F(ReportsOutputTest, ReportSettingsAndPageSetupEnableSave)
{
    BuildRows();
    SaveViewAs(QStringLiteral("V"));
    // A view just saved has nothing to store, so the button starts disabled and its change below
    // can be put down to the settings dialog.
    EXPECT_FALSE(Form->btnSaveReport->isEnabled());
    // Armed before the trigger, as the dialog is modal. A failed ASSERT only leaves the lambda,
    // and the test itself goes on.
    whenModal([](QWidget* w) {
        auto* form = qobject_cast<TReportSettingsForm*>(w);
        ASSERT_NE(form, nullptr);
        form->Title.Text->setPlainText(QStringLiteral("T [Name]"));
        // Entry 2 of the alignment list is right alignment, as the check of TitleAlignment further
        // down confirms.
        form->Title.Alignment->setCurrentIndex(2);
        form->accept();
    });
    Form->btnSettings->trigger();
    EXPECT_TRUE(Form->btnSaveReport->isEnabled());
    // Saves pictures of the tab and the dialog when the variable names a folder. The checks don't
    // depend on it.
    if (qEnvironmentVariableIsSet("QV_GRAB_DIR")) {
        Main->grab().save(qEnvironmentVariable("QV_GRAB_DIR") + QStringLiteral("/ReportsTab.png"));
        TReportSettingsForm settings(Form);
        settings.SetSettings(Form->PrintSettings);
        settings.show();
        QApplication::processEvents();
        settings.grab().save(qEnvironmentVariable("QV_GRAB_DIR") + QStringLiteral("/ReportSettings.png"));
    }
    EXPECT_EQ(Form->PrintSettings.ReportTitle, QStringLiteral("T [Name]"));
    // The mask leaves the vertical part of the alignment out of the comparison.
    EXPECT_EQ(Form->PrintSettings.TitleAlignment & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
    // Cancelled: nothing changes.
    Form->btnSaveReportClick();
    whenModal([](QWidget* w) {
        auto* form = qobject_cast<TReportSettingsForm*>(w);
        ASSERT_NE(form, nullptr);
        form->Title.Text->setPlainText(QStringLiteral("other"));
        form->reject();
    });
    Form->btnSettings->trigger();
    EXPECT_FALSE(Form->btnSaveReport->isEnabled());
    EXPECT_EQ(Form->PrintSettings.ReportTitle, QStringLiteral("T [Name]"));
}

TEST_F(ReportsOutputTest, PageSetupChangesPaperOrientationAndMarginsAndEnablesSave)
{
    BuildRows();
    SaveViewAs(QStringLiteral("V"));
    // A copy to compare with, used both for the cancelled dialog and for the values the accepted
    // one leaves untouched.
    const TReportPrintSettings before = Form->PrintSettings;
    // Cancelled: nothing changes.
    whenModal([](QWidget* w) {
        auto* form = qobject_cast<TReportPageSetupForm*>(w);
        ASSERT_NE(form, nullptr);
        // A real change is made before rejecting; otherwise unchanged settings would prove
        // nothing.
        form->rbLandscape->setChecked(true);
        form->reject();
    });
    Form->btnPrintSetup->trigger();
    EXPECT_FALSE(Form->btnSaveReport->isEnabled());
    EXPECT_TRUE(Form->PrintSettings == before);
    whenModal([](QWidget* w) {
        auto* form = qobject_cast<TReportPageSetupForm*>(w);
        ASSERT_NE(form, nullptr);
        // The view's defaults: Letter, portrait, half an inch all round,
        // header and footer a quarter inch.
        EXPECT_EQ(form->cbPaper->currentData().toString(), QStringLiteral("Letter"));
        EXPECT_TRUE(form->rbPortrait->isChecked());
        // The form shows inches while the settings hold millimetres, so 0.5 here stands for 12.7
        // there. Index 0 is the left margin, as the printer's layout shows at the end.
        EXPECT_DOUBLE_EQ(form->Margins[0]->value(), 0.5);
        EXPECT_DOUBLE_EQ(form->edHeader->value(), 0.25);
        if (qEnvironmentVariableIsSet("QV_GRAB_DIR"))
            form->grab().save(qEnvironmentVariable("QV_GRAB_DIR") + QStringLiteral("/ReportPageSetup.png"));
        form->cbPaper->setCurrentText(QStringLiteral("A4"));
        form->rbLandscape->setChecked(true);
        form->Margins[0]->setValue(1);
        form->edFooter->setValue(0.4);
        form->accept();
    });
    Form->btnPrintSetup->trigger();
    EXPECT_TRUE(Form->btnSaveReport->isEnabled());
    EXPECT_EQ(Form->PrintSettings.PaperName, QStringLiteral("A4"));
    EXPECT_TRUE(Form->PrintSettings.Landscape);
    // One inch entered in the form is stored as 25.4 mm, and the footer's 0.4 inch as 10.16 mm.
    EXPECT_DOUBLE_EQ(Form->PrintSettings.Margins[0], 25.4);
    // Untouched margins keep their exact value.
    EXPECT_DOUBLE_EQ(Form->PrintSettings.Margins[1], before.Margins[1]);
    EXPECT_DOUBLE_EQ(Form->PrintSettings.FooterMargin, 0.4 * 25.4);
    EXPECT_DOUBLE_EQ(Form->PrintSettings.HeaderMargin, before.HeaderMargin);
    // The printer follows.
    const QPageLayout layout = Form->Printer1()->pageLayout();
    EXPECT_EQ(layout.pageSize().id(), QPageSize::A4);
    EXPECT_EQ(layout.orientation(), QPageLayout::Landscape);
    EXPECT_NEAR(layout.margins(QPageLayout::Millimeter).left(), 25.4, 0.1);
}

} // namespace

#include "ReportsOutputTest.moc"
