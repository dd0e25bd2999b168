// The estimating grid written to a workbook and linked template workbooks
// read into the job: workbooks are written by the test with libxlsxwriter
// and read back as archives of XML parts with libzip and pugixml.
#include "EstimatingTestSupport.h"
#include "../workspace/qvJobStateSupport.h"
#include "estimating/qvExcelExport.h"
#include "estimating/qvExcelImport.h"
#include "base/qvExceptions.h"
#include "base/qvProgramHome.h"
#include "model/qvNumberKinds.h"
#include "model/qvScriptProperty.h"
#include "pages/qvArea.h"
#include "pages/qvCount.h"
#include "pages/qvLinear.h"
#include "pages/qvSegment.h"
#include "pages/qvColors.h"

#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <pugixml.hpp>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

// Reads one member of the archive whole. An archive that cannot be opened, or one without that
// member, gives an empty array; the callers then parse an empty document and find no cells or text
// in it.
QByteArray Part(const QString& AFile, const char* AName)
{
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(AFile).constData(), ZIP_RDONLY, &error);
    if (!z)
        return QByteArray();
    QByteArray r;
    zip_stat_t st;
    if (zip_stat(z, AName, 0, &st) == 0)
        if (zip_file_t* f = zip_fopen(z, AName, 0)) {
            // The buffer gets the uncompressed size from the stat call before the read, because
            // zip_fread writes straight into the caller's memory and does not grow it.
            r.resize(qsizetype(st.size));
            zip_fread(f, r.data(), st.size);
            zip_fclose(f);
        }
    zip_close(z);
    return r;
}

QByteArray FileBytes(const QString& AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A worksheet read back: the cells by reference with their type, value and
// style, the shared strings resolved, and the column widths.
struct Sheet
{
    // Type is the cell's t attribute and is empty when the attribute is absent, which is how a
    // plain number is stored. Style is an index into the cellXfs list of the styles part, 0 when
    // the cell names none.
    struct Cell
    {
        QString Type, Value;
        int Style = 0;
    };
    QMap<QString, Cell> Cells;
    // Counts col elements, not columns: the format lets one element span several columns, so the 3
    // expected by the export test means three separate elements, each with a width above zero.
    int Widths = 0;
    QStringList Fills; // the fill colours of the styles, by style index ("" none)

    // The shared strings must be loaded before the cells, because a cell of type "s" holds only an
    // index into them. The styles can come last, since Fill looks a colour up on demand.
    explicit Sheet(const QString& AFile)
    {
        pugi::xml_document strings, sheet, styles;
        const QByteArray s = Part(AFile, "xl/sharedStrings.xml");
        strings.load_buffer(s.constData(), size_t(s.size()));
        QStringList shared;
        // Reads only the direct t child of an entry. An entry without one still adds an empty
        // string, so the indexes of the entries after it stay right.
        for (pugi::xml_node si : strings.document_element().children("si"))
            shared << QString::fromUtf8(si.child("t").text().get());
        const QByteArray w = Part(AFile, "xl/worksheets/sheet1.xml");
        sheet.load_buffer(w.constData(), size_t(w.size()));
        for (pugi::xml_node row : sheet.document_element().child("sheetData").children("row"))
            for (pugi::xml_node c : row.children("c")) {
                Cell cell;
                cell.Type = QString::fromUtf8(c.attribute("t").value());
                cell.Style = c.attribute("s").as_int();
                cell.Value = QString::fromUtf8(c.child("v").text().get());
                if (cell.Type == QLatin1String("s"))
                    cell.Value = shared.value(cell.Value.toInt());
                else if (cell.Type == QLatin1String("inlineStr"))
                    cell.Value = QString::fromUtf8(c.child("is").child("t").text().get());
                // Runs for each cell of each workbook read through this type, so a text that was
                // exported as a formula fails in whichever test reads it.
                EXPECT_FALSE(c.child("f")) << "no formulas";
                Cells.insert(QString::fromUtf8(c.attribute("r").value()), cell);
            }
        for (pugi::xml_node col : sheet.document_element().child("cols").children("col")) {
            EXPECT_GT(col.attribute("width").as_double(), 0);
            ++Widths;
        }
        const QByteArray st = Part(AFile, "xl/styles.xml");
        styles.load_buffer(st.constData(), size_t(st.size()));
        QStringList fills;
        // A fill without a foreground colour adds an empty string instead of being left out,
        // because fillId counts positions in this list.
        for (pugi::xml_node f : styles.document_element().child("fills").children("fill"))
            fills << QString::fromUtf8(f.child("patternFill").child("fgColor").attribute("rgb").value());
        // Resolves the two steps once: a cell with style 2 uses the third xf, whose fillId picks
        // the fill, whose colour lands in Fills[2]. An unknown fillId gives an empty colour.
        for (pugi::xml_node xf : styles.document_element().child("cellXfs").children("xf"))
            Fills << fills.value(xf.attribute("fillId").as_int());
    }
    // An absent cell and an empty one both give an empty text, so a test that cares about the
    // difference asks Cells.contains as well.
    QString Text(const QString& ARef) const { return Cells.value(ARef).Value; }
    QString Fill(const QString& ARef) const { return Fills.value(Cells.value(ARef).Style); }
};

// Receives the URLs that would otherwise go to a desktop program. Qt calls the slot by its name,
// so the class needs Q_OBJECT and the name must match the "open" given to setUrlHandler; the moc
// include at the end of the file belongs to this class.
class FileOpener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    void open(const QUrl& AUrl) { Opened.append(AUrl); }
};

class ExcelExportTest : public EstimatingFixture
{
protected:
    void SetUp() override
    {
        EstimatingFixture::SetUp();
        // From here until TearDown a file URL opened through QDesktopServices lands in
        // Opener.Opened, and no program is started by a test.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &Opener, "open");
    }
    void TearDown() override
    {
        // Qt keeps a plain pointer to the handler object, so it is taken out here, before Opener
        // is destroyed together with the fixture.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        EstimatingFixture::TearDown();
    }
    QTemporaryDir Dir;
    FileOpener Opener;
};

TEST_F(ExcelExportTest, TheGridAsShownGoesToTheWorkbookWithStoredValues)
{
    TqvTreeObject* walls = NewItem(QStringLiteral("Walls"), QStringLiteral("1234.5"));
    walls->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Description"), QStringLiteral("=1+1"));
    // Colours are stored as BGR numbers: 255 is 0x0000FF, with the low byte as red, so the
    // workbook must show FFFF0000. The folder's 0xFF0000 has its high byte as blue and must show
    // FF0000FF.
    walls->Properties()->New(TqvColorProperty::StaticClass(), QStringLiteral("color"), QStringLiteral("255"));
    TqvTreeObject* folder = NewItem(QStringLiteral("Roof"), QStringLiteral("2"));
    folder->Properties()->New(TqvColorProperty::StaticClass(), QStringLiteral("color"),
                              QString::number(0xFF0000)); // blue as BGR
    TqvTreeObject* hidden = TqvTreeObject::New<TqvItem>(folder, false, QString(), QStringLiteral("Rafter"));
    hidden->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QStringLiteral("7"));
    PostChanges();
    ShowForm();
    Grid()->AddColumn(QStringLiteral("color"));
    Form->AttachColumnEvents();
    Grid()->Model()->UpdateValues();
    // Three visible columns: Name, Description, Qty, color with Description
    // and the prices hidden, color moved first.
    for (const char* c : {"Description", "Price Each", "Price Total"})
        Grid()->header()->setSectionHidden(ColumnOf(QLatin1String(c)), true);
    // moveSection takes visual positions while ColumnOf gives the logical one, hence the
    // conversion. The columns shown are then color, Name and Qty, which become A, B and C in the
    // workbook.
    Grid()->header()->moveSection(Grid()->header()->visualIndex(ColumnOf(QStringLiteral("color"))), 0);
    Grid()->collapse(Grid()->IndexOfNode(RowOf(folder)));
    // The child still has its row in the grid, so its absence from the workbook below comes from
    // the collapsed folder and not from a missing row.
    ASSERT_TRUE(RowOf(hidden));

    // The test never makes the folder "out" itself, so the export has to create it.
    const QString file = Dir.filePath(QStringLiteral("out/Estimate.xlsx"));
    ExportTreeListToXlsx(Grid(), file);
    Sheet s(file);
    EXPECT_EQ(s.Widths, 3);
    EXPECT_EQ(s.Text("A1"), QStringLiteral("color"));
    EXPECT_EQ(s.Text("B1"), QStringLiteral("Name"));
    EXPECT_EQ(s.Text("C1"), QStringLiteral("Qty"));
    EXPECT_EQ(s.Text("B2"), QStringLiteral("Walls"));
    EXPECT_EQ(s.Cells.value("C2").Type, QString()) << "a number";
    // The stored value is expected, without any grouping or currency formatting the grid may show.
    EXPECT_EQ(s.Text("C2"), QStringLiteral("1234.5"));
    // The colour cells are empty and filled.
    EXPECT_TRUE(s.Cells.contains("A2"));
    EXPECT_EQ(s.Text("A2"), QString());
    EXPECT_EQ(s.Fill("A2"), QStringLiteral("FFFF0000"));
    EXPECT_EQ(s.Fill("A3"), QStringLiteral("FF0000FF"));
    EXPECT_EQ(s.Text("B3"), QStringLiteral("Roof"));
    // The collapsed folder's child is absent.
    EXPECT_FALSE(s.Cells.contains("B4"));
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("out/.export"))));
    // Hidden files are listed too, so a count of 1 means that the workbook is alone in the folder
    // and no working file was left beside it.
    EXPECT_EQ(QDir(Dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // A formula-like text stays a string.
    Grid()->header()->setSectionHidden(ColumnOf(QStringLiteral("Description")), false);
    // Writes to the same path again, so this also checks that an existing workbook is replaced.
    ExportTreeListToXlsx(Grid(), file);
    Sheet t(file);
    const int desc = Grid()->header()->visualIndex(ColumnOf(QStringLiteral("Description")));
    // Turns the visual position into a column letter, for instance 2 into "C2". This holds only
    // while no hidden column stands to the left of Description, because hidden columns take no
    // place in the workbook.
    const QString ref = QString(QChar('A' + desc)) + QStringLiteral("2");
    EXPECT_EQ(t.Text(ref), QStringLiteral("=1+1"));
    EXPECT_TRUE(t.Cells.value(ref).Type == QLatin1String("s") || t.Cells.value(ref).Type == QLatin1String("inlineStr"));
}

TEST_F(ExcelExportTest, TheCommandOpensTheJobsWorkbookAndAFailureNamesTheFile)
{
    NewItem(QStringLiteral("Walls"), QStringLiteral("3"));
    PostChanges();
    ShowForm();
    const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", Dir.path().toUtf8());
    // Puts the variable back in its destructor, so it is also restored when an ASSERT leaves the
    // test early. An empty old value is treated as unset.
    struct Restore
    {
        QByteArray Old;
        ~Restore()
        {
            if (Old.isEmpty())
                qunsetenv("XDG_CACHE_HOME");
            else
                qputenv("XDG_CACHE_HOME", Old);
        }
    } restore{oldCache};
    // Asked for only after the cache variable is set, so that this call and the command below work
    // under the same environment.
    const QString expected = EstimateExportFileName(QStringLiteral("House"));
    EXPECT_TRUE(expected.endsWith(QStringLiteral("/House - Estimate.xlsx")));
    QFile::remove(expected);
    Form->btnExportToExcel->trigger();
    // The open may come after trigger has returned, so events are processed for up to 50 times 10
    // ms; the loop ends as soon as a URL has arrived.
    for (int i = 0; i < 50 && Opener.Opened.isEmpty(); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(QFile::exists(expected)) << expected.toStdString();
    ASSERT_EQ(Opener.Opened.size(), 1);
    EXPECT_EQ(Opener.Opened[0].toLocalFile(), expected);
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(Sheet(expected).Text("A2"), QStringLiteral("Walls"));

    // A folder in the file's place: the message names the file.
    const QString blocked = Dir.filePath(QStringLiteral("blocked.xlsx"));
    // The folder is given something inside it, so it cannot simply be replaced by a file of the
    // same name.
    QDir().mkpath(blocked + QStringLiteral("/inside"));
    EXPECT_THROW(ExportTreeListToXlsx(Grid(), blocked), EqvException);
    // EXPECT_THROW checks the type but does not hand over the exception, so the call is repeated
    // here to read its message.
    try {
        ExportTreeListToXlsx(Grid(), blocked);
    } catch (const EqvException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("blocked.xlsx"))) << e.Message().toStdString();
    }
    EXPECT_EQ(QDir(Dir.path()).entryList({QStringLiteral(".export*")}, QDir::Files | QDir::Hidden).size(), 0);
}

TEST_F(ExcelExportTest, UnderTheProgramHomeTheWorkbookIsWrittenThereAndAFailedOpenNamesIt)
{
    TqvTreeObject* wall = NewItem(QStringLiteral("Walls"), QStringLiteral("3"));
    wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Description"), QStringLiteral("Brick"));
    PostChanges();
    ShowForm();
    QApplication::processEvents();
    // Saves before the tree text, file digests and group count are taken, so that changes still
    // pending from the setup are not mistaken for changes made by the export.
    Root()->SaveTree();
    const QString tree = TreeText(House);
    const QMap<QString, QByteArray> files = StoredFileDigests(Scope.Data.path());
    const int groups = ChangeGroupList()->Count();
    qputenv(cProgramHomeVariable, QFile::encodeName(Dir.path()));
    struct Restore
    {
        ~Restore() { qunsetenv(cProgramHomeVariable); }
    } restore;
    // No program opens it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    Form->btnExportToExcel->trigger();
    for (int i = 0; i < 50 && Dialogs.Calls.isEmpty(); ++i)
        QTest::qWait(10);
    const QString expected = Dir.filePath(QStringLiteral("Exports/House - Estimate.xlsx"));
    // The failed open must not cost the user the workbook: it stays on disk, and the message below
    // gives its name and folder so it can be found by hand.
    EXPECT_TRUE(QFile::exists(expected));
    EXPECT_TRUE(Opener.Opened.isEmpty());
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    const QString msg = Dialogs.Calls[0].Msg;
    EXPECT_TRUE(msg.contains(QStringLiteral("\"House - Estimate.xlsx\""))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(QDir::toNativeSeparators(Dir.filePath(QStringLiteral("Exports"))))) << msg.toStdString();

    // The export changed nothing of the job.
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
    ExpectSameTree(tree, TreeText(House));
    // Saves once more before comparing, so that a change the export had made only in memory would
    // reach the files and show in their digests.
    Root()->SaveTree();
    ExpectSameFiles(files, StoredFileDigests(Scope.Data.path()));
}

// ---- Linked import ------------------------------------------------------------------------------------

class ExcelImportTest : public EstimatingFixture
{
protected:
    // A workbook with a sheet "Sheet1" and one comment per text, in A1, A2, ...
    QString Book(const QStringList& AComments, const QString& AName = QStringLiteral("book.xlsx"))
    {
        const QString file = Dir.filePath(AName);
        lxw_workbook* wb = workbook_new(QFile::encodeName(file).constData());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
        for (int i = 0; i < AComments.size(); ++i) {
            // The 42 is a marker for the later checks: a cell that still reads 42 was left alone
            // by the import. Rows count from zero here, so the second comment sits in A2.
            worksheet_write_number(ws, lxw_row_t(i), 0, 42, nullptr);
            worksheet_write_comment(ws, lxw_row_t(i), 0, AComments[i].toUtf8().constData());
        }
        // libxlsxwriter puts the file together when the workbook is closed, so nothing can be read
        // from the path before this call.
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return file;
    }
    // Finds the folder an import makes for the sheet: Takeoff, then a folder named as the workbook
    // file, then one named as the sheet. Gives null when either is missing, which the tests use to
    // see that nothing was imported.
    TqvTreeObject* SheetFolder(const QString& ABook = QStringLiteral("book.xlsx"))
    {
        TqvTreeObject* b = Takeoff->Items()->ByName(ABook);
        return b ? b->Items()->ByName(QStringLiteral("Sheet1")) : nullptr;
    }
    static QString CommentsXml(const QString& AFile) { return QString::fromUtf8(Part(AFile, "xl/comments1.xml")); }
    static QString CellA(const QString& AFile, int ARow)
    {
        pugi::xml_document d;
        const QByteArray w = Part(AFile, "xl/worksheets/sheet1.xml");
        d.load_buffer(w.constData(), size_t(w.size()));
        for (pugi::xml_node row : d.document_element().child("sheetData").children("row"))
            for (pugi::xml_node c : row.children("c"))
                if (QString::fromUtf8(c.attribute("r").value()) == QStringLiteral("A%1").arg(ARow))
                    return QString::fromUtf8(c.child("v").text().get());
        return QStringLiteral("<none>");
    }
    QTemporaryDir Dir;
};

TEST_F(ExcelImportTest, AMarkedCommentBecomesALinkedItemAndASecondImportUpdatesIt)
{
    // The two comments differ in the case of the marker: only the exact "QVData=True" is taken, so
    // the second one yields no item and its cell keeps the 42.
    const QString file = Book({QStringLiteral("QVData=True\nDigitizerType=0\nName=Walls"),
                               QStringLiteral("QVData=true\nDigitizerType=0\nName=Lower")});
    ShowForm();
    const QString before = TreeText(House);
    ASSERT_TRUE(ImportExcelTemplate(file));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    TqvTreeObject* sheet = SheetFolder();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(dynamic_cast<TqvFolder*>(sheet));
    ASSERT_EQ(sheet->Items()->Count(), 1) << "QVData=true is skipped";
    TqvTreeObject* walls = sheet->Items()->ByName(QStringLiteral("Walls"));
    ASSERT_TRUE(walls);
    EXPECT_TRUE(dynamic_cast<TqvArea*>(walls));
    TqvProperty* qty = walls->Properties()->ByName(QStringLiteral("Qty"));
    ASSERT_TRUE(qty);
    EXPECT_TRUE(dynamic_cast<TqvNumberProperty*>(qty));
    EXPECT_EQ(qty->Group(), QStringLiteral("Item"));
    EXPECT_EQ(qty->GetFormula(), QStringLiteral("[Takeoff]"));
    // The workbook: Path, the cell 0, disconnected.
    const QString comments = CommentsXml(file);
    // The item's GUID is written back into the comment, which records in the workbook which item
    // the cell belongs to.
    EXPECT_TRUE(comments.contains(QStringLiteral("Path=") + walls->GetGUID())) << comments.toStdString();
    EXPECT_EQ(CellA(file, 1), QStringLiteral("0"));
    EXPECT_EQ(CellA(file, 2), QStringLiteral("42"));
    const QString custom = QString::fromUtf8(Part(file, "docProps/custom.xml"));
    EXPECT_TRUE(custom.contains(QStringLiteral("QV9Connected")));
    EXPECT_TRUE(custom.contains(QStringLiteral(">false<")));
    // Undone, the job is as it was; the grid's own layout saves may follow
    // the import in the history.
    for (int i = 0; i < 5 && UndoGroupName() != QStringLiteral("Import Excel Templates"); ++i)
        ChangeGroupList()->UndoButtonClick();
    ASSERT_EQ(UndoGroupName(), QStringLiteral("Import Excel Templates"));
    ChangeGroupList()->UndoButtonClick();
    EXPECT_FALSE(Takeoff->Items()->ByName(QStringLiteral("book.xlsx")));
    ExpectSameTree(before, TreeText(House));

    // Imported again, then once more: the same item, its formula set again,
    // the same Path.
    ASSERT_TRUE(ImportExcelTemplate(file));
    // The undo took the imported folder out of the job, so the sheet, the item and the property
    // are all looked up again; the earlier pointers must not be used after it.
    sheet = SheetFolder();
    ASSERT_TRUE(sheet);
    walls = sheet->Items()->ByName(QStringLiteral("Walls"));
    ASSERT_TRUE(walls);
    qty = walls->Properties()->ByName(QStringLiteral("Qty"));
    ASSERT_TRUE(qty);
    EXPECT_TRUE(CommentsXml(file).contains(QStringLiteral("Path=") + walls->GetGUID()));

    // Again: the same item, its formula set again, the same Path.
    NewChangeGroup(QStringLiteral("Test Formula"));
    // Changes the formula first, so that finding "[Takeoff]" again afterwards proves that the
    // import wrote it and did not merely find the item unchanged.
    qty->SetFormula(QStringLiteral("5"));
    PostChanges();
    ASSERT_TRUE(ImportExcelTemplate(file));
    EXPECT_EQ(sheet->Items()->Count(), 1);
    EXPECT_EQ(sheet->Items()->ByName(QStringLiteral("Walls")), walls);
    EXPECT_EQ(qty->GetFormula(), QStringLiteral("[Takeoff]"));
    // A repeated import replaces the Path entry; if it were appended each time, the count would
    // grow.
    EXPECT_EQ(CommentsXml(file).count(QStringLiteral("Path=")), 1);

}

TEST_F(ExcelImportTest, FoldersTypesAndNamesFollowTheKeys)
{
    // The first comment names two folders, and the item must land in Walls, so TargetFolder wins
    // over Folder. The types checked below are 1 for a linear, 7 for a folder, 3 for a count and 2
    // for a segment; the other import tests use 0 for an area.
    const QString file = Book({QStringLiteral("QVData=True\nDigitizerType=1\nTargetFolder=Walls\nFolder=Roof\nName=Top"),
                               QStringLiteral("QVData=True\nDigitizerType=7\nName=Group\nPropertyName=Total\n"
                                              "PropertyFormula=[Length]*2"),
                               QStringLiteral("QVData=True\nDigitizerType=3\nFolder=Roof\nName=..\\..\\x"),
                               QStringLiteral("QVData=True\nDigitizerType=2")});
    ShowForm();
    ASSERT_TRUE(ImportExcelTemplate(file));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    TqvTreeObject* sheet = SheetFolder();
    ASSERT_TRUE(sheet);
    TqvTreeObject* walls = sheet->Items()->ByName(QStringLiteral("Walls"));
    ASSERT_TRUE(walls);
    EXPECT_TRUE(walls->Items()->ByName(QStringLiteral("Top")));
    EXPECT_TRUE(dynamic_cast<TqvLinear*>(walls->Items()->ByName(QStringLiteral("Top"))));
    TqvTreeObject* group = sheet->Items()->ByName(QStringLiteral("Group"));
    ASSERT_TRUE(group);
    EXPECT_TRUE(dynamic_cast<TqvFolder*>(group));
    ASSERT_TRUE(group->Properties()->ByName(QStringLiteral("Total")));
    EXPECT_EQ(group->Properties()->ByName(QStringLiteral("Total"))->GetFormula(), QStringLiteral("[Length]*2"));
    // The foreign name is one object in its folder.
    TqvTreeObject* roof = sheet->Items()->ByName(QStringLiteral("Roof"));
    ASSERT_TRUE(roof);
    // One object proves two things: the backslashes in the name made no nested folders, and Top
    // did not go to Roof although its comment named it.
    ASSERT_EQ(roof->Items()->Count(), 1);
    EXPECT_EQ(roof->Items()->GetItem(0)->GetName(), QStringLiteral(".._.._x"));
    EXPECT_TRUE(dynamic_cast<TqvCount*>(roof->Items()->GetItem(0)));
    // No Name: a Segment in the sheet folder (named as every new object
    // without a name is).
    bool segment = false;
    // The name given to an unnamed object is not fixed by this test, so the segment is searched
    // for by its type.
    for (int i = 0; i < sheet->Items()->Count(); ++i)
        segment = segment || dynamic_cast<TqvSegment*>(sheet->Items()->GetItem(i));
    EXPECT_TRUE(segment);
}

TEST_F(ExcelImportTest, ABadCommentRefusesTheWholeImport)
{
    // Each case pairs a faulty comment in A2 with a good one in A1. Shown is the text the message
    // must hold: the quoted value when the type is not a number, or "no value" when the key is
    // missing.
    struct Case
    {
        const char* Comment;
        const char* Shown;
    } cases[] = {
        {"QVData=True\nName=NoType", "no value"},
        {"QVData=True\nDigitizerType=two\nName=Bad", "\"two\""},
    };
    ShowForm();
    for (const Case& c : cases) {
        Dialogs.Calls.clear();
        const QString file =
            Book({QStringLiteral("QVData=True\nDigitizerType=0\nName=Good"), QString::fromUtf8(c.Comment)});
        // Taken after the workbook is written and before the import, so that the comparison below
        // catches even a partial write, such as a Path added to the good comment.
        const QByteArray bytes = FileBytes(file);
        const QString before = TreeText(House);
        EXPECT_FALSE(ImportExcelTemplate(file));
        ASSERT_EQ(Dialogs.Calls.size(), 1);
        const QString msg = Dialogs.Calls[0].Msg;
        EXPECT_TRUE(msg.startsWith(QStringLiteral("Error Importing from Excel\r\n"))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QStringLiteral("A2"))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QStringLiteral("Sheet1"))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QLatin1String(c.Shown))) << msg.toStdString();
        EXPECT_EQ(FileBytes(file), bytes) << "the file is unchanged";
        ExpectSameTree(before, TreeText(House));
        EXPECT_FALSE(Takeoff->Items()->ByName(QStringLiteral("book.xlsx")));
    }
}

TEST_F(ExcelImportTest, APropertyNameMayNameOnlyANumberPropertyOfTheItem)
{
    // An item the workbook links to already, with a script and a text of
    // its own.
    NewChangeGroup(QStringLiteral("Fixture"));
    TqvTreeObject* book = TqvTreeObject::New<TqvFolder>(Takeoff, false, QStringLiteral("Folder"),
                                                        QStringLiteral("book.xlsx"));
    TqvTreeObject* sheet = TqvTreeObject::New<TqvFolder>(book, false, QStringLiteral("Folder"), QStringLiteral("Sheet1"));
    TqvTreeObject* linked = TqvTreeObject::New<TqvArea>(sheet, false, QStringLiteral("Area"), QStringLiteral("Linked"));
    linked->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Macro"), QStringLiteral("begin end."));
    linked->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Notes"), QStringLiteral("keep"));
    PostChanges();
    ShowForm();
    // Walls is a new item each time, while Linked already has the script Macro and the text Notes.
    // The spellings with blanks inside or around the name must be refused just like the plain
    // ones.
    const struct
    {
        const char* Property;
        const char* Item;
    } cases[] = {
        {"Name", "Walls"},      {"guid", "Walls"},      {"Type", "Walls"},    {" OrderIndex ", "Walls"},
        {"Order Index", "Walls"}, {"G U I D", "Walls"}, {"on New", "Walls"},
        {"OnNew", "Walls"},     {"Macro", "Linked"},    {"Notes", "Linked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Property);
        Dialogs.Calls.clear();
        // A good comment first: what it made is undone with the refusal.
        const QString file = Book({QStringLiteral("QVData=True\nDigitizerType=0\nName=Good"),
                                   QStringLiteral("QVData=True\nDigitizerType=0\nName=%1\nPropertyName=%2\n"
                                                  "PropertyFormula=..\\..\\Evil")
                                       .arg(QLatin1String(c.Item), QLatin1String(c.Property))});
        const QByteArray bytes = FileBytes(file);
        const QString before = TreeText(House);
        EXPECT_FALSE(ImportExcelTemplate(file));
        ASSERT_EQ(Dialogs.Calls.size(), 1);
        const QString msg = Dialogs.Calls[0].Msg;
        EXPECT_TRUE(msg.startsWith(QStringLiteral("Error Importing from Excel\r\n"))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QStringLiteral("cell A2"))) << msg.toStdString();
        EXPECT_TRUE(msg.contains(QStringLiteral("\"Sheet1\""))) << msg.toStdString();
        // The message is searched for the trimmed name, so " OrderIndex " only has to appear as
        // "OrderIndex".
        EXPECT_TRUE(msg.contains(QString::fromLatin1(c.Property).trimmed())) << msg.toStdString();
        EXPECT_EQ(FileBytes(file), bytes) << "the file is unchanged";
        ExpectSameTree(before, TreeText(House));
        // The sheet folder was there before the import, so it survives the undo and can be asked
        // whether the good item is gone again.
        EXPECT_FALSE(sheet->Items()->ByName(QStringLiteral("Good")));
    }
    // After all the refused cases the linked item must still have its own name and script.
    EXPECT_EQ(linked->GetName(), QStringLiteral("Linked"));
    EXPECT_EQ(linked->Properties()->ByName(QStringLiteral("Macro"))->GetFormula(), QStringLiteral("begin end."));

    // A number property the item has, or one it lacks, takes the formula.
    const QString file = Book({QStringLiteral("QVData=True\nDigitizerType=0\nName=Linked\nPropertyName=Area Total\n"
                                              "PropertyFormula=[Takeoff]*2")});
    // The last refused case left a dialog on record, which would make the empty check below fail.
    Dialogs.Calls.clear();
    ASSERT_TRUE(ImportExcelTemplate(file));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    ASSERT_TRUE(linked->Properties()->ByName(QStringLiteral("Area Total")));
    EXPECT_EQ(linked->Properties()->ByName(QStringLiteral("Area Total"))->GetFormula(), QStringLiteral("[Takeoff]*2"));
}

TEST_F(ExcelImportTest, LegacyAndDamagedWorkbooksAreRefusedWithTheirNames)
{
    ShowForm();
    const QString legacy = Dir.filePath(QStringLiteral("old.xls"));
    {
        // The inner block closes the file before the import opens it, so all 8 + 504 = 512 bytes
        // are on disk by then.
        QFile f(legacy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    }
    EXPECT_FALSE(ImportExcelTemplate(legacy));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg,
              QStringLiteral("Error Importing from Excel\r\nold.xls is a legacy workbook and cannot be read here; "
                             "save it as .xlsx."));
    const QString junk = Dir.filePath(QStringLiteral("junk.xlsx"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
    }
    EXPECT_FALSE(ImportExcelTemplate(junk));
    // The calls are not cleared in between, so the second refusal is the second entry, at index 1.
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_TRUE(Dialogs.Calls[1].Msg.contains(QStringLiteral("junk.xlsx")));
    EXPECT_FALSE(Takeoff->Items()->ByName(QStringLiteral("junk.xlsx")));
}

TEST_F(ExcelImportTest, TheButtonReadsTheSendersFile)
{
    const QString file = Book({QStringLiteral("QVData=True\nDigitizerType=0\nName=Walls")});
    NewChangeGroup(QStringLiteral("Attachment"));
    TqvTreeObject* attachment = TqvTreeObject::New<TqvItem>(House, false, QStringLiteral("Attachment"),
                                                             QStringLiteral("book"));
    attachment->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("File"), file);
    PostChanges();
    ShowForm();
    EXPECT_TRUE(Form->btnImportExcel->isEnabled());
    // Calls the click handler directly with the attachment as sender: the path comes from that
    // object's File property and no file dialog has to be answered.
    Form->btnImportExcelClick(attachment);
    ASSERT_TRUE(SheetFolder());
    EXPECT_TRUE(SheetFolder()->Items()->ByName(QStringLiteral("Walls")));
}

// The table fixes these rules: outer blanks are cut off, and backslashes, tabs and line breaks
// become underscores. Dots stay inside a longer name, as in "a.b", but a name of nothing but dots
// has each one replaced, so ".." gives "__". An empty name stays empty.
TEST(ImportedObjectNameTest, NamesFromAWorkbookAreOneName)
{
    const struct
    {
        const char* In;
        const char* Out;
    } cases[] = {
        {"Walls", "Walls"},      {"  Walls ", "Walls"}, {"..\\..\\x", ".._.._x"}, {"a\tb\nc", "a_b_c"},
        {"..", "__"},            {".", "_"},            {"", ""},                {"a.b", "a.b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImportedObjectName(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

} // namespace

#include "qvExcelExchangeTest.moc"
