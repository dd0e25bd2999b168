// The Reports tab over a real job in a temporary folder storage: which
// objects become rows, how cells are computed and shown, edits as single
// posted groups, grouping, and the report views: their four streams
// through a restart, their damage, and the view commands.
#include "ReportsTestSupport.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvFileProperty.h"
#include "model/qvNumberKinds.h"
#include "model/qvProgress.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// Adds two helpers to ReportsFixture. The tests make items under Takeoff, post them, show the
// form, then compare what the grid, the change groups and the stored views hold.
class ReportsFormTest : public ReportsFixture
{
protected:
    // Opens the cell's editor, types the text and commits it.
    void EditCell(TqvTreeObject* AObject, const QString& ACaption, const QString& AText)
    {
        // The cell is found through its object and its column caption, not by position, so the
        // helper does not depend on the order of rows or columns.
        const QModelIndex i = Grid()->IndexOfNode(RowOf(AObject), ColumnOf(ACaption));
        Grid()->setCurrentIndex(i);
        Grid()->edit(i);
        QApplication::processEvents();
        QWidget* editor = Grid()->indexWidget(i);
        // When the grid has no widget for the index, the widget with the keyboard focus is taken
        // as the editor. That could be the grid itself if no editor opened, which the next check
        // refuses.
        if (!editor)
            editor = QApplication::focusWidget();
        // A failed ASSERT leaves only this helper, not the calling test, and it compiles only
        // because the helper returns void. The caller goes on and fails at its own checks.
        ASSERT_TRUE(editor && editor != Grid());
        QLineEdit* line = editor->findChild<QLineEdit*>();
        // The line edit may sit inside a compound editor or be the editor itself, so both are
        // tried.
        if (!line)
            line = qobject_cast<QLineEdit*>(editor);
        ASSERT_TRUE(line);
        // The typed text must replace the old value. Without the selection, typing 7.456 into a
        // cell that holds 12 would mix the two.
        line->selectAll();
        QTest::keyClicks(line, AText);
        QTest::keyClick(line, Qt::Key_Return);
        // The commit, then the refresh it queues.
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // A column of the grid, as the columns editor adds it.
    TqvcxGridColumn* AddColumn(const QString& ACaption, const QString& AType, const QString& AFormula = QString())
    {
        // With an empty formula the column shows the property its caption names; with a formula it
        // shows the result. Nothing is refilled here, so a test that reads the new cells reloads
        // or refreshes first.
        TqvcxGridColumn* c = Form->NewGridColumn(QStringLiteral("GridColumn"), ACaption);
        c->SetValueTypeName(AType);
        c->Formula = AFormula;
        return c;
    }
};

// The tree is Level 1 holding A (with A part) and Level 2 (with B), then C beside Level 1. Walking
// it depth first, each parent before its children, gives the six names in the order checked.
TEST_F(ReportsFormTest, EveryObjectBelowTheTakeoffIsOneRowParentsFirst)
{
    TqvTreeObject* level1 = TqvTreeObject::New<TqvFolder>(Takeoff, false, QStringLiteral("Folder"),
                                                           QStringLiteral("Level 1"));
    TqvTreeObject* a = NewItem(QStringLiteral("A"), QString(), QStringLiteral("1"), level1);
    NewItem(QStringLiteral("A part"), QString(), QString(), a);
    TqvTreeObject* level2 = TqvTreeObject::New<TqvFolder>(level1, false, QStringLiteral("Folder"),
                                                           QStringLiteral("Level 2"));
    NewItem(QStringLiteral("B"), QString(), QString(), level2);
    TqvTreeObject* c = NewItem(QStringLiteral("C"));
    PostChanges();
    ShowForm();
    EXPECT_EQ(RecordNames(), QStringList({"Level 1", "A", "A part", "Level 2", "B", "C"}));
    EXPECT_EQ(Form->GetObjectAtRecord(1), a);
    EXPECT_EQ(Form->GetObjectAtRecord(5), c);
    // Six records have the indexes 0 to 5, so 6 is one past the end and must give null.
    EXPECT_EQ(Form->GetObjectAtRecord(6), nullptr);
    // Column 0 carries the GUID of the row's object. It stays hidden from the user but ties each
    // record to its object.
    EXPECT_EQ(Grid()->Model()->data(Grid()->IndexOfNode(RowOf(a), 0)).toString(), a->GetGUID());
    EXPECT_TRUE(Grid()->isColumnHidden(0));

    // A job without a takeoff folder has no rows.
    NewChangeGroup(QStringLiteral("Rename"));
    // The rename alone is enough to empty the report, because the folder is recognised by its
    // name. Its items stay in place, so undoing the rename and loading again brings back all six
    // rows.
    Takeoff->SetName(QStringLiteral("Plans"));
    PostChanges();
    Form->btnLoadData->trigger();
    EXPECT_TRUE(RecordNames().isEmpty());
    ChangeGroupList()->UndoButtonClick();
    Form->btnLoadData->trigger();
    EXPECT_EQ(RecordNames().size(), 6);
}

// A progress window that records what it shows, and cancels at its first
// showing when told to.
class FillProgress : public IqvProgress
{
public:
    // ACancel points to a flag the fill owns and reads; the window only sets it. Opened rises here
    // and Closed in the window's destructor, so Opened above zero with Closed at zero means a
    // window is showing now.
    std::unique_ptr<IqvProgressWindow> Start(QObject*, bool* ACancel, int AMaximum) override
    {
        Maximum = AMaximum;
        ++Opened;
        struct TWindow : IqvProgressWindow
        {
            FillProgress* Owner;
            bool* Cancel;
            TWindow(FillProgress* AOwner, bool* ACancel) : Owner(AOwner), Cancel(ACancel) {}
            // Closing is counted on destruction, so a fill that kept the window beyond its end
            // would show as Closed still being 0.
            ~TWindow() override { ++Owner->Closed; }
            void SetModal(bool AModal) override { Owner->Modal = AModal; }
            void UpdateStatus(const QString&, const QString&, int APosition) override
            {
                // The position is recorded before the cancel flag is set, so a fill that stops at
                // once still leaves exactly one position.
                Owner->Positions << APosition;
                if (Owner->CancelAtOnce)
                    *Cancel = true;
            }
        };
        return std::make_unique<TWindow>(this, ACancel);
    }
    // Starts at -1, so a Start that was never called can be told from one called with a maximum of
    // zero.
    int Maximum = -1;
    int Opened = 0;
    int Closed = 0;
    bool Modal = false;
    bool CancelAtOnce = false;
    QList<int> Positions;
};

// A long fill lets the events in as it goes, with a modal progress window
// whose Cancel leaves the grid empty; the next fill is whole again.
TEST_F(ReportsFormTest, ALongFillLetsTheEventsInAndItsCancelLeavesTheGridEmpty)
{
    constexpr int cItems = 1500;
    for (int i = 0; i < cItems; ++i)
        NewItem(QStringLiteral("Item %1").arg(i), QString(), QString::number(i));
    PostChanges();
    ShowForm();
    FillProgress progress;
    SetProgressService(&progress);
    // Events at every step: the fill of this small takeoff may take less
    // than the program's first 50 ms.
    const int savedMs = std::exchange(ReportFillEventsMs, 0);
    // Restores the globals on every way out, a failed ASSERT included. It must be declared after
    // progress: locals are destroyed in reverse order, so the service pointer is cleared while
    // progress still exists.
    struct TRestore
    {
        int Ms;
        ~TRestore()
        {
            SetProgressService(nullptr);
            ReportFillEventsMs = Ms;
        }
    } restore{savedMs};

    // The whole fill after the cancelled one shows that a cancel leaves nothing behind that would
    // stop or shorten the next fill.
    for (const bool cancel : {false, true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "whole");
        // Assigning a fresh object resets the counts but keeps the address, so the pointer given
        // to SetProgressService stays valid.
        progress = FillProgress();
        progress.CancelAtOnce = cancel;
        bool turnedDuringFill = false;
        // A zero timer fires only when events are processed. It notes whether the window was open
        // at that moment, so the flag turns true only if the fill itself ran the events.
        QTimer::singleShot(0, Form, [&] { turnedDuringFill = progress.Opened > 0 && progress.Closed == 0; });
        Form->ReloadData();
        EXPECT_TRUE(turnedDuringFill) << "no event was taken during the fill";
        ASSERT_EQ(progress.Opened, 1);
        EXPECT_EQ(progress.Closed, 1);
        EXPECT_TRUE(progress.Modal);
        // The maximum is the number of objects, while the positions stay below it: at most 1499
        // for 1500 items.
        EXPECT_EQ(progress.Maximum, cItems);
        ASSERT_FALSE(progress.Positions.isEmpty());
        // Sorted still allows the same position twice in a row; only a step backwards fails.
        EXPECT_TRUE(std::is_sorted(progress.Positions.begin(), progress.Positions.end()));
        EXPECT_LT(progress.Positions.last(), cItems);
        if (cancel) {
            // The first status update sets the flag, and the fill has to read it before it makes a
            // second update. The rows already made must go too, so the grid is not left half
            // filled.
            EXPECT_EQ(progress.Positions.size(), 1) << "the fill went on after Cancel";
            EXPECT_TRUE(RecordNames().isEmpty());
        } else {
            const QStringList names = RecordNames();
            ASSERT_EQ(names.size(), cItems);
            EXPECT_EQ(names.last(), QStringLiteral("Item %1").arg(cItems - 1));
        }
    }
}

TEST_F(ReportsFormTest, CellsFollowDecimalPlacesFormatsAndSkipFormulaErrors)
{
    TqvTreeObject* wall = NewItem(QStringLiteral("Wall"), QString(), QStringLiteral("3.14159"));
    TqvTreeObject* door = NewItem(QStringLiteral("Door"), QString(), QStringLiteral("2"));
    // Only the wall's Qty gets decimal places. They belong to the property, not to the column, so
    // rows of one column can round differently.
    wall->Properties()->ByName(QStringLiteral("Qty"))->SetDecimalPlaces(QStringLiteral("2"));
    wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Cost"), QStringLiteral("1234.5"));
    door->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Cost"), QStringLiteral("100"));
    wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QStringLiteral("abc"));
    door->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QStringLiteral("5"));
    PostChanges();
    ShowForm();
    AddColumn(QStringLiteral("Cost"), QStringLiteral("Currency"))->FooterFormat = QStringLiteral("#,##0.00");
    TqvcxGridColumn* text = AddColumn(QStringLiteral("Note"), QStringLiteral("String"));
    // The text column gets a number format on purpose. The door's note must still read 5 and not
    // 5.00, which shows that the format is passed over for text.
    text->FooterFormat = QStringLiteral("#,##0.00");
    TqvcxGridColumn* fromNote = AddColumn(QStringLiteral("From Note"), QStringLiteral("Float"), QStringLiteral("[Note]"));
    // The wall's note abc gives no number, so its cell is empty and adds nothing; the sum is the
    // door's 5 alone.
    fromNote->FooterKind = fsSum;
    // The formula works on the property's full value: 3.14159 * 2 gives 6.28318. Had it used the
    // rounded cell, the result would be 6.28.
    AddColumn(QStringLiteral("Twice"), QStringLiteral("Float"), QStringLiteral("[Qty] * 2"));
    Form->ReloadData();

    const struct
    {
        TqvTreeObject* Row;
        const char* Column;
        const char* Text;
    } cells[] = {
        {wall, "Qty", "3.14"},      // rounded to its decimal places
        {wall, "Cost", "1,234.50"}, // the footer format
        {wall, "Note", "abc"},      // a text column keeps its text
        {door, "Note", "5"},
        {wall, "From Note", ""}, // a result that is no number stays empty
        {door, "From Note", "5"},
        {wall, "Twice", "6.28318"},
        {door, "Name", "Door"},
    };
    // Runs the same table after a load and after a refresh, since the two must agree; AWhen tells
    // in a failure message which of them went wrong.
    const auto check = [&](const char* AWhen) {
        for (const auto& c : cells)
            EXPECT_EQ(CellText(c.Row, QString::fromLatin1(c.Column)), QString::fromLatin1(c.Text))
                << AWhen << ": " << c.Column << " of " << c.Row->GetName().toStdString();
        EXPECT_EQ(Grid()->Model()->FooterText(ColumnOf(QStringLiteral("From Note"))), QStringLiteral("5"));
    };
    check("after a load");
    // An edit elsewhere recomputes every row by the same rule.
    Form->RefreshReportData();
    check("after a refresh");

    // A footer format with a text shows in the cells and the footer.
    TqvcxGridColumn* cost = Col(QStringLiteral("Cost"));
    // No reload follows: the shown text is made from the stored value when it is asked for, so a
    // new format shows at once. The footer adds 1234.5 and 100 to 1334.5.
    cost->FooterFormat = QStringLiteral("Grand Total: $#,##0.00");
    cost->FooterKind = fsSum;
    EXPECT_EQ(CellText(wall, QStringLiteral("Cost")), QStringLiteral("Grand Total: $1,234.50"));
    EXPECT_EQ(Grid()->Model()->FooterText(ColumnOf(QStringLiteral("Cost"))), QStringLiteral("Grand Total: $1,334.50"));

    // Comma decimals: the rounding reads back in the same format.
    TqvNumberFormat comma;
    // Both separators are swapped together, so the rounded text becomes 3,14. Read with a point as
    // the decimal sign, that text would not give 3.14 back.
    comma.DecimalSeparator = QLatin1Char(',');
    comma.ThousandSeparator = QLatin1Char('.');
    SetNumberFormat(comma);
    Form->RefreshReportData();
    // The stored value is checked here, not the text. Record 0 is the wall, the first item made.
    EXPECT_DOUBLE_EQ(Grid()->Model()->Records()[0]->Values(ColumnOf(QStringLiteral("Qty"))).toDouble(), 3.14);
}

// A number column holds each result rounded to its property's decimal
// places as a spreadsheet rounds it (half away from zero on the result's
// 15-digit form), read back from that text: ties, negatives, large numbers
// and every count of places.
TEST_F(ReportsFormTest, DecimalPlacesRoundHalfAwayFromZeroAsSpreadsheetsDo)
{
    // 1.005 is stored in binary slightly below 1.005, so rounding the raw double would give 1.00;
    // its 15-digit form is 1.005 and gives 1.01. The product 1234.5*2.35 is 2901.075 and goes to
    // 2901.08. 4503599627370497.5 has more than 15 digits, so that form alone already makes it
    // 4503599627370500.
    const struct
    {
        // Entered as the property's formula, which is why a case can be a product as well as a
        // plain number.
        const char* Qty;
        int Places;
        // The double nearest to the rounded decimal. For -0.004 a negative zero would pass as
        // well, since it compares equal to 0.
        double Cell;
    } cases[] = {{"1.005", 2, 1.01},
                 {"2.675", 2, 2.68},
                 {"0.125", 2, 0.13},
                 {"-3.145", 2, -3.15},
                 {"1234.5*2.35", 2, 2901.08},
                 {"310.25*1.1", 2, 341.28},
                 {"2.5", 0, 3},
                 {"3.5", 0, 4},
                 {"-2.5", 0, -3},
                 {"0.0000005", 6, 0.000001},
                 {"123456789.123456", 3, 123456789.123},
                 {"1e14", 2, 1e14},
                 {"4503599627370497.5", 1, 4503599627370500},
                 {"3.14159", 15, 3.14159},
                 {"-0.004", 2, 0},
                 {"1234.5678", 1, 1234.6}};
    QList<TqvTreeObject*> rows;
    for (const auto& c : cases) {
        TqvTreeObject* o = NewItem(QStringLiteral("Row %1").arg(rows.size()), QString(), QString::fromLatin1(c.Qty));
        // Each row sets its own number of places, so one column is rounded in many ways during a
        // single load.
        o->Properties()->ByName(QStringLiteral("Qty"))->SetDecimalPlaces(QString::number(c.Places));
        rows << o;
    }
    PostChanges();
    ShowForm();
    Form->ReloadData();
    const int qty = ColumnOf(QStringLiteral("Qty"));
    for (int i = 0; i < rows.size(); ++i) {
        // Read from the record and not as shown text, so that display formatting cannot hide a
        // value that was left unrounded.
        const QVariant cell = RowOf(rows[i])->Values(qty);
        ASSERT_EQ(cell.typeId(), QMetaType::Double) << cases[i].Qty;
        // Compared exactly, without a tolerance. The cell is read back from its rounded text, so
        // it must be the same double as the literal; a leftover in the last bits is a failure.
        EXPECT_EQ(cell.toDouble(), cases[i].Cell) << cases[i].Qty << " to " << cases[i].Places;
    }
}

// A colour property column shows the swatch its property draws; a formula
// column of the same caption keeps its text.
TEST_F(ReportsFormTest, APropertyThatDrawsItsResultDrawsItsCell)
{
    TqvTreeObject* wall = NewItem(QStringLiteral("Wall"), QString(), QStringLiteral("12"));
    // 255 fills the lowest byte, which is the red one in this colour value; read as a usual RGB
    // number it would be blue.
    wall->Properties()->New(TqvColorProperty::StaticClass(), QStringLiteral("Color"), QStringLiteral("255"));
    PostChanges();
    ShowForm();
    TqvcxGridColumn* color = AddColumn(QStringLiteral("Color"), QStringLiteral("String"));
    Form->ReloadData();
    // The width is set, and the events run, before any pixel is read, so that the layout is
    // settled and the cell has room for its swatch.
    Grid()->header()->resizeSection(Grid()->Model()->ColumnIndex(color), 60);
    QApplication::processEvents();
    // Paints the viewport into an image and reads the pixel at the cell's centre. visualRect
    // already answers in viewport coordinates, so they need no mapping.
    const auto centre = [this, wall](TqvcxTreeListColumn* AColumn) {
        const QRect cell = Grid()->visualRect(Grid()->IndexOfNode(RowOf(wall), Grid()->Model()->ColumnIndex(AColumn)));
        return QColor(Grid()->viewport()->grab().toImage().pixel(cell.center()));
    };
    EXPECT_EQ(centre(color), QColor(Qt::red));
    // Only the formula is set and the viewport repainted, with no reload: whether the property
    // draws the cell is decided from the column at paint time.
    color->Formula = QStringLiteral("[Qty]");
    Grid()->viewport()->update();
    EXPECT_NE(centre(color), QColor(Qt::red));
}

TEST_F(ReportsFormTest, AnEditIsOnePostedGroupAndAnInheritedCellAnsweredNoStays)
{
    TqvTreeObject* wall = NewItem(QStringLiteral("Wall"), QString(), QStringLiteral("12"));
    TqvTreeObject* door = NewItem(QStringLiteral("Door"), QString(), QStringLiteral("5"));
    TqvProperty* inherited = door->Properties()->ByName(QStringLiteral("Qty"));
    // The door's Qty is inherited and the wall's is not, so one column offers both a cell that is
    // edited straight away and one that asks first.
    inherited->SetIsInherited(true);
    PostChanges();
    ShowForm();
    Col(QStringLiteral("Qty"))->FooterKind = fsSum;
    // Counted before the edit, so that the check for one more group also fails if the commit or
    // the refresh after it posts a group of its own.
    const int groups = ChangeGroupList()->Count();
    EditCell(wall, QStringLiteral("Qty"), QStringLiteral("7.456"));
    // The property keeps the text as typed; rounding touches only the cell. The footer then shows
    // 7.46 + 5 = 12.46.
    EXPECT_EQ(wall->Properties()->ByName(QStringLiteral("Qty"))->GetFormula(), QStringLiteral("7.456"));
    // Rounded as at a load.
    EXPECT_EQ(CellText(wall, QStringLiteral("Qty")), QStringLiteral("7.46"));
    EXPECT_EQ(Grid()->Model()->FooterText(ColumnOf(QStringLiteral("Qty"))), QStringLiteral("12.46"));
    EXPECT_EQ(ChangeGroupList()->Count(), groups + 1);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Property Change"));
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(wall->Properties()->ByName(QStringLiteral("Qty"))->GetFormula(), QStringLiteral("12"));

    // Formula columns are never edited; an inherited cell asks first.
    TqvcxTreeListColumn* qty = Col(QStringLiteral("Qty"));
    TqvcxGridColumn* twice = AddColumn(QStringLiteral("Twice"), QStringLiteral("Float"), QStringLiteral("[Qty]*2"));
    // Null means the cell may not be edited. A formula column must answer so without a question,
    // and the check that only one dialog was shown in the whole test proves that it did.
    EXPECT_EQ(Form->GetPropertiesForEdit(twice, RowOf(wall)), nullptr);
    // The answer is queued before the call, because the question is put and answered inside
    // GetPropertiesForEdit.
    Dialogs.answer(mrNo);
    EXPECT_EQ(Form->GetPropertiesForEdit(qty, RowOf(door)), nullptr);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg,
              QStringLiteral("Editing this property will cause it to no longer be inherited.\nDo you want to continue?"));
    // After No the property must be untouched: the inherited mark may be cleared only once the
    // user agrees.
    EXPECT_TRUE(inherited->IsInherited());
}

TEST_F(ReportsFormTest, GroupingByAColumnShowsGroupRowsWithTheirSums)
{
    // The two walls are made with a door between them, so grouping has to gather rows that are not
    // neighbours. The groups come out sorted, Door before Wall, although a wall was made first.
    NewItem(QStringLiteral("North wall"), QStringLiteral("Wall"), QStringLiteral("10"));
    NewItem(QStringLiteral("Front door"), QStringLiteral("Door"), QStringLiteral("2"));
    NewItem(QStringLiteral("South wall"), QStringLiteral("Wall"), QStringLiteral("5"));
    PostChanges();
    ShowForm();
    TqvcxGridColumn* type = AddColumn(QStringLiteral("Type"), QStringLiteral("String"));
    Form->ReloadData();
    // Makes sure the column really holds the types before grouping by it; otherwise the group
    // texts below would fail for a reason that is hard to see.
    ASSERT_EQ(CellText(Takeoff->Items()->GetItem(0), QStringLiteral("Type")), QStringLiteral("Wall"));
    Form->ShowColumnInGroupSummary(Col(QStringLiteral("Qty")), fsSum);
    Grid()->GroupByColumn(Grid()->Model()->ColumnIndex(type));
    TqvcxTreeListNode* root = Grid()->Root();
    ASSERT_EQ(root->Count(), 2);
    EXPECT_EQ(Grid()->Model()->GroupRowText(root->Item(0)), QStringLiteral("Type: Door  (Qty: 2)"));
    // The two walls add up to 10 + 5 = 15. A group's text is its column caption and value, then
    // its summaries in brackets.
    EXPECT_EQ(Grid()->Model()->GroupRowText(root->Item(1)), QStringLiteral("Type: Wall  (Qty: 15)"));
    // A text column gives counts only.
    Form->ShowColumnInGroupSummary(type, fsSum);
    // The refused sum leaves the kind at fsNone instead of storing a summary that could never be
    // computed.
    EXPECT_EQ(type->GroupSummary.Kind, fsNone);
    Form->ShowColumnInGroupSummary(type, fsCount);
    // A second summary joins the first after a semicolon; the count of 2 is the number of walls.
    EXPECT_EQ(Grid()->Model()->GroupRowText(Grid()->Root()->Item(1)), QStringLiteral("Type: Wall  (Qty: 15; Type: 2)"));
    // "Collapse All" and "Expand All" act on the group rows.
    Form->btnCollapseAll->trigger();
    EXPECT_FALSE(Grid()->isExpanded(Grid()->IndexOfNode(Grid()->Root()->Item(0))));
    Form->btnExpandAll->trigger();
    EXPECT_TRUE(Grid()->isExpanded(Grid()->IndexOfNode(Grid()->Root()->Item(0))));
    // A refill, and a recompute after an edit, show the groups open again.
    Form->btnCollapseAll->trigger();
    Form->btnLoadData->trigger();
    // The group nodes are fetched from the grid again and not kept from before, since a refill
    // builds the rows anew.
    ASSERT_EQ(Grid()->Root()->Count(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(Grid()->isExpanded(Grid()->IndexOfNode(Grid()->Root()->Item(i)))) << i;
    Form->btnCollapseAll->trigger();
    Form->RefreshReportData();
    EXPECT_TRUE(Grid()->isExpanded(Grid()->IndexOfNode(Grid()->Root()->Item(1))));
    EXPECT_EQ(Grid()->Model()->GroupRowText(Grid()->Root()->Item(1)), QStringLiteral("Type: Wall  (Qty: 15; Type: 2)"));
}

TEST_F(ReportsFormTest, TheFourStreamsComeBackAfterARestart)
{
    TqvTreeObject* wall = NewItem(QStringLiteral("Wall"), QStringLiteral("Wall"), QStringLiteral("10"));
    wall->Properties()->ByName(QStringLiteral("Qty"))->SetUnits(QStringLiteral("SF"));
    PostChanges();
    ShowForm();
    // Every setting from here to the save is moved away from its plain state, so that a stream
    // that dropped one would show up as a difference after the restart.
    TqvcxGridColumn* twice = AddColumn(QStringLiteral("Twice"), QStringLiteral("Currency"), QStringLiteral("[Qty]*2"));
    twice->FooterKind = fsSum;
    twice->FooterFormat = QStringLiteral("$#,##0.00");
    twice->MoreFooterSummaries = {{fsCount, QString()}};
    twice->GroupSummary = {fsMax, QStringLiteral("0.0")};
    twice->GroupFooterSummary = {fsSum, QStringLiteral("Sub Total: 0.00")};
    AddColumn(QStringLiteral("Type"), QStringLiteral("String"));
    Col(QStringLiteral("Qty"))->ShowUnits = true;
    // Adds a Units column that shows the units of Qty. Its Formula holds the plain property name
    // and IsUnitsColumn marks it, so both must be stored for the column to work after a load.
    Form->ShowOrAddUnitsColumn(QStringLiteral("Qty"));
    Grid()->GroupByColumn(ColumnOf(QStringLiteral("Type")));
    Grid()->SortRecords(ColumnOf(QStringLiteral("Twice")), Qt::DescendingOrder);
    // The filter text matches Wall, so the row stays in view and can still be checked after the
    // restart.
    Grid()->SetFilterText(QStringLiteral("wa"));
    Grid()->header()->resizeSection(ColumnOf(QStringLiteral("Name")), 177);
    // moveSection takes visual positions, not column indexes, hence the conversion. Position 2
    // places Twice third, right after the hidden data column and the item path.
    Grid()->header()->moveSection(Grid()->header()->visualIndex(ColumnOf(QStringLiteral("Twice"))), 2);
    Grid()->setColumnHidden(ColumnOf(QStringLiteral("Price Each")), true);
    Form->PrintSettings.ReportTitle = QStringLiteral("Walls");
    Form->PrintSettings.Landscape = true;
    Form->PrintSettings.Margins[2] = 20;
    Form->Styles[TReportsForm::style_group].Color = QColor(200, 220, 240);
    Form->Styles[TReportsForm::style_header].Font.setBold(true);
    Grid()->SetRowHeight(37);
    // Lets the pending layout events run first, so the view is saved with the final widths, order
    // and heights.
    QApplication::processEvents();
    TqvTreeObject* view = SaveViewAs(QStringLiteral("Walls view"));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->IsType(QStringLiteral("Report")));
    for (const char* name : {"ViewData", "Columns", "ReportSettings", "Styles"}) {
        TqvProperty* p = view->Properties()->ByName(QString::fromLatin1(name));
        ASSERT_TRUE(p && p->InheritsFrom(TqvStreamProperty::StaticClass())) << name;
        // The streams are the form's own data, so they must be both locked against the user and
        // hidden from view.
        EXPECT_TRUE(p->SystemLocked() && p->SystemHidden()) << name;
    }
    // Captured before the restart for comparison after it. The lists, settings and styles are
    // copies, because the restart replaces the form they come from.
    const QStringList shown = Shown();
    const TReportPrintSettings print = Form->PrintSettings;
    std::vector<TReportStyle> styles(std::begin(Form->Styles), std::end(Form->Styles));
    // Kept as text because object pointers do not outlive the restart; the GUID is what identifies
    // the view afterwards, and the wall is looked up again by name for the same reason.
    const QString guid = view->GetGUID();

    Restart();
    ShowForm();
    // Nothing selects the view after the restart: showing the form has to load the last one by
    // itself.
    ASSERT_TRUE(Form->LoadedLayoutItem());
    EXPECT_EQ(Form->LoadedLayoutItem()->GetGUID(), guid);
    EXPECT_EQ(Form->Label1->text(), QStringLiteral("Walls view"));
    EXPECT_EQ(Shown(), shown);
    // The comparison above shows only that both lists agree. This literal also fixes what they
    // contain, with hidden columns in brackets, so two lists that are wrong in the same way do not
    // pass.
    EXPECT_EQ(Shown(), QStringList({"(Data)", "(ItemPath)", "Twice", "Name", "Qty", "Units", "(Price Each)",
                                    "Price Total", "Type"}));
    TqvcxGridColumn* t = Col(QStringLiteral("Twice"));
    EXPECT_EQ(t->Formula, QStringLiteral("[Qty]*2"));
    EXPECT_EQ(t->ValueTypeName(), QStringLiteral("Currency"));
    EXPECT_EQ(t->FooterKind, fsSum);
    EXPECT_EQ(t->FooterFormat, QStringLiteral("$#,##0.00"));
    EXPECT_EQ(t->MoreFooterSummaries, QList<TqvSummaryItem>({{fsCount, QString()}}));
    EXPECT_EQ(t->GroupSummary, (TqvSummaryItem{fsMax, QStringLiteral("0.0")}));
    EXPECT_EQ(t->GroupFooterSummary, (TqvSummaryItem{fsSum, QStringLiteral("Sub Total: 0.00")}));
    EXPECT_TRUE(Col(QStringLiteral("Qty"))->ShowUnits);
    TqvcxGridColumn* units = Col(QStringLiteral("Units"));
    EXPECT_TRUE(units->IsUnitsColumn);
    EXPECT_EQ(units->Formula, QStringLiteral("Qty"));
    EXPECT_EQ(Grid()->ColumnWidth(ColumnOf(QStringLiteral("Name"))), 177);
    EXPECT_EQ(Grid()->Model()->GroupByColumns(), QList<int>({ColumnOf(QStringLiteral("Type"))}));
    EXPECT_EQ(Grid()->SortColumn(), ColumnOf(QStringLiteral("Twice")));
    EXPECT_EQ(Grid()->SortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(Grid()->FilterText(), QStringLiteral("wa"));
    EXPECT_EQ(Grid()->RowHeight(), 37);
    EXPECT_TRUE(Form->PrintSettings == print);
    EXPECT_TRUE(std::equal(styles.begin(), styles.end(), std::begin(Form->Styles)));
    // The grid paints with the loaded styles.
    EXPECT_EQ(Grid()->GridStyles().Group.Color, QColor(200, 220, 240));
    // A style need not have a font, so its presence is asserted before it is used.
    ASSERT_TRUE(Grid()->GridStyles().Header.Font);
    EXPECT_TRUE(Grid()->GridStyles().Header.Font->bold());
    EXPECT_TRUE(Grid()->header()->font().bold());
    // And the rows are filled through the loaded columns.
    wall = Takeoff->Items()->ByName(QStringLiteral("Wall"));
    ASSERT_TRUE(RowOf(wall));
    // The formula gives 10 * 2 = 20, shown through the loaded footer format as $20.00, so the
    // formula, the value type and the format all came back.
    EXPECT_EQ(CellText(wall, QStringLiteral("Twice")), QStringLiteral("$20.00"));
    EXPECT_EQ(CellText(wall, QStringLiteral("Units")), QStringLiteral("SF"));
}

TEST_F(ReportsFormTest, TheGridPaintsItsPartsWithTheStyles)
{
    NewItem(QStringLiteral("North wall"), QStringLiteral("Wall"), QStringLiteral("10"));
    NewItem(QStringLiteral("South wall"), QStringLiteral("Wall"), QStringLiteral("5"));
    NewItem(QStringLiteral("Front door"), QStringLiteral("Door"), QStringLiteral("2"));
    PostChanges();
    ShowForm();
    TqvcxGridColumn* type = AddColumn(QStringLiteral("Type"), QStringLiteral("String"));
    Col(QStringLiteral("Qty"))->FooterKind = fsSum;
    Form->ReloadData();
    // The styles as a new window has them leave every part its own look.
    Form->ApplyStyles();
    // An unset style leaves the drawing to the grid itself. If one counted as set here, a plain
    // window would already look different.
    for (const TqvGridStyle* g : {&Grid()->GridStyles().Content, &Grid()->GridStyles().Selection,
                                  &Grid()->GridStyles().Group, &Grid()->GridStyles().Header,
                                  &Grid()->GridStyles().Footer, &Grid()->GridStyles().FilterBar})
        EXPECT_FALSE(g->IsSet());

    // All the colours differ, so a part painted with another part's style fails its check.
    const QColor content(250, 240, 200), odd(220, 250, 220), selection(90, 40, 140), group(200, 220, 240),
        header(240, 200, 200), footer(210, 210, 160), filter(230, 230, 255);
    Form->Styles[TReportsForm::style_content].Color = content;
    Form->Styles[TReportsForm::style_content].TextColor = QColor(0, 0, 128);
    Form->Styles[TReportsForm::style_contentodd].Color = odd;
    Form->Styles[TReportsForm::style_selection].Color = selection;
    Form->Styles[TReportsForm::style_group].Color = group;
    Form->Styles[TReportsForm::style_header].Color = header;
    Form->Styles[TReportsForm::style_footer].Color = footer;
    Form->Styles[TReportsForm::style_filterbar].Color = filter;
    Form->Styles[TReportsForm::style_footer].Font.setPointSize(Form->font().pointSize() + 6);
    // Changing Styles does not reach the grid on its own; ApplyStyles hands the values over.
    Form->ApplyStyles();
    // Wide enough for the names to end before the sampled spot near the right edge of the cell.
    Grid()->header()->resizeSection(ColumnOf(QStringLiteral("Name")), 120);
    QApplication::processEvents();
    const auto pixel = [](QWidget* AWidget, const QPoint& APoint) {
        return QColor(AWidget->grab().toImage().pixel(APoint));
    };
    const auto cellPixel = [&](TqvTreeObject* AObject) {
        const QRect r = Grid()->visualRect(Grid()->IndexOfNode(RowOf(AObject), ColumnOf(QStringLiteral("Name"))));
        // Reads 3 pixels inside the right edge at mid height, clear of the text and of the lines
        // between cells.
        return pixel(Grid()->viewport(), QPoint(r.right() - 3, r.center().y()));
    };
    TqvTreeObject* north = Takeoff->Items()->GetItem(0);
    TqvTreeObject* south = Takeoff->Items()->GetItem(1);
    // A selected row is painted in the selection colour, which would hide the content colours
    // checked next.
    Grid()->selectionModel()->clearSelection();
    QApplication::processEvents();
    // Rows 0 and 2 are even (the content's colour), row 1 odd.
    EXPECT_EQ(cellPixel(north), content);
    EXPECT_EQ(cellPixel(south), odd);
    // Focusing the row also selects it, so the same pixel must change from the content colour to
    // the selection colour.
    Grid()->SetFocusedNode(RowOf(north));
    QApplication::processEvents();
    EXPECT_EQ(cellPixel(north), selection);
    // The header, the footer (its font makes it taller) and the filter box.
    // The style draws the header as a slight gradient of its colour.
    const QColor h = pixel(Grid()->header(),
                           QPoint(Grid()->header()->sectionViewportPosition(ColumnOf(QStringLiteral("Name"))) + 10,
                                  Grid()->header()->height() / 2));
    // The differences of the three channels are added and may reach 48 in all, about 16 each. That
    // allows for the gradient but not for a header left in its own colour.
    EXPECT_LE(std::abs(h.red() - header.red()) + std::abs(h.green() - header.green()) + std::abs(h.blue() - header.blue()),
              48)
        << h.name().toStdString();
    EXPECT_EQ(pixel(Grid()->Footer(), QPoint(2, Grid()->Footer()->height() - 2)), footer);
    // The footer must grow with its own font, 6 points larger than the form's; the bound is the
    // height the form's font would need plus 8 pixels.
    EXPECT_GT(Grid()->Footer()->height(), QFontMetrics(Form->font()).height() + 8);
    EXPECT_EQ(Grid()->FilterBox()->palette().color(QPalette::Base), filter);
    // Group rows.
    Grid()->GroupByColumn(Grid()->Model()->ColumnIndex(type));
    QApplication::processEvents();
    const QRect g = Grid()->visualRect(Grid()->IndexOfNode(Grid()->Root()->Item(0), 0));
    Grid()->selectionModel()->clearSelection();
    // Only the vertical position comes from the group row. The sample is taken near the right edge
    // of the viewport, away from the row's text.
    EXPECT_EQ(pixel(Grid()->viewport(), QPoint(Grid()->viewport()->width() - 3, g.center().y())), group);
    // Saves a picture for viewing by eye when the variable names a folder; without it nothing is
    // written and the checks are the same.
    if (qEnvironmentVariableIsSet("QV_GRAB_DIR"))
        Form->grab().save(qEnvironmentVariable("QV_GRAB_DIR") + QStringLiteral("/ReportStyles.png"));
}

TEST_F(ReportsFormTest, DraggingARowsLowerEdgeSizesEveryRowAndSavesTheView)
{
    NewItem(QStringLiteral("North wall"), QStringLiteral("Wall"), QStringLiteral("10"));
    NewItem(QStringLiteral("South wall"), QStringLiteral("Wall"), QStringLiteral("5"));
    PostChanges();
    ShowForm();
    TqvTreeObject* view = SaveViewAs(QStringLiteral("Rows"));
    ASSERT_TRUE(view);
    // Taken right after the save, so that a later difference can come only from the drag.
    const QByteArray saved = ReadStreamProperty(view, QStringLiteral("ViewData"));
    TqvTreeObject* north = Takeoff->Items()->GetItem(0);
    TqvTreeObject* south = Takeoff->Items()->GetItem(1);
    const QRect first = Grid()->visualRect(Grid()->IndexOfNode(RowOf(north), ColumnOf(QStringLiteral("Name"))));
    const int before = first.height();
    QWidget* vp = Grid()->viewport();
    // QRect::bottom is the last pixel row inside the cell, so the press lands just within the edge
    // zone and still on this row. The row's centre must not count as an edge.
    const QPoint edge(first.center().x(), first.bottom());
    EXPECT_TRUE(Grid()->OnRowEdge(edge));
    EXPECT_FALSE(Grid()->OnRowEdge(first.center()));
    QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, edge);
    // Built by hand to look like a drag: no button changes during the move, but the left one is
    // reported as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(edge + QPoint(0, 15)), vp->mapToGlobal(QPointF(edge + QPoint(0, 15))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, edge + QPoint(0, 15));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(Grid()->RowHeight(), before + 15);
    // Every row takes the height; the press selected nothing.
    EXPECT_EQ(Grid()->visualRect(Grid()->IndexOfNode(RowOf(north), 2)).height(), before + 15);
    EXPECT_EQ(Grid()->visualRect(Grid()->IndexOfNode(RowOf(south), 2)).height(), before + 15);
    // The loaded view followed the change.
    EXPECT_NE(ReadStreamProperty(view, QStringLiteral("ViewData")), saved);
    Restart();
    ShowForm();
    // The height was never saved by a command; it comes back because the drag itself updated the
    // loaded view.
    EXPECT_EQ(Grid()->RowHeight(), before + 15);
}

TEST_F(ReportsFormTest, ALoadStopsQuietlyAtAMissingStreamAndADamagedOneIsLogged)
{
    NewItem(QStringLiteral("Wall"), QString(), QStringLiteral("10"));
    PostChanges();
    ShowForm();
    AddColumn(QStringLiteral("Extra"), QStringLiteral("String"));
    TqvTreeObject* full = SaveViewAs(QStringLiteral("Full"));
    ASSERT_TRUE(full);
    // Valid column bytes that serve as raw material for both broken views below.
    const QByteArray columns = ReadStreamProperty(full, QStringLiteral("Columns"));

    // A view with its columns only: they load, the rest is not read and the
    // rows are not filled again.
    NewChangeGroup(QStringLiteral("Test Views"));
    TqvTreeObject* partial = TqvTreeObject::New<TqvItem>(ReportsFolder(false), false, QStringLiteral("Report"),
                                                          QStringLiteral("Partial"));
    // Cutting at half the length ends the data in the middle of a column, so the reader runs out
    // of bytes part way through one.
    WriteStreamProperty(partial, QStringLiteral("Columns"), columns.left(columns.size() / 2));
    TqvTreeObject* damaged = TqvTreeObject::New<TqvItem>(ReportsFolder(false), false, QStringLiteral("Report"),
                                                          QStringLiteral("Damaged"));
    // The length 9 is given outright: two control bytes and the seven letters of garbage. The
    // complete columns in front stay readable, so the reader meets the damage only after the last
    // good one.
    WriteStreamProperty(damaged, QStringLiteral("Columns"), columns + QByteArray("\x01\x02garbage", 9));
    // The other streams are copied unharmed, so what the log reports comes from Columns alone.
    for (const char* name : {"ViewData", "ReportSettings", "Styles"})
        WriteStreamProperty(damaged, QString::fromLatin1(name), ReadStreamProperty(full, QString::fromLatin1(name)));
    // The view data as a text property: not a stream, the load stops there.
    damaged->Properties()->Delete(QStringLiteral("Styles"));
    // The name is now taken by a text property, which shows that a load looks at the kind of
    // property and not only at its name.
    damaged->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Styles"), QStringLiteral("x"));
    PostChanges();
    // The two views were made without the form's commands, so its tree has to be built again
    // before they can be focused.
    Form->ReloadViewTree();

    // A marker: red must still be there after both loads, since neither of them reaches a readable
    // Styles stream.
    Form->Styles[TReportsForm::style_content].Color = Qt::red;
    // Focusing a view in the tree is what loads it. Even with incomplete data it becomes the
    // loaded view and is remembered as the last one.
    Form->tlReport->SetFocusedTreeObject(partial);
    EXPECT_EQ(Form->LoadedLayoutItem(), partial);
    EXPECT_EQ(LastLoaded(), partial->GetGUID());
    EXPECT_FALSE(Form->btnSaveReport->isEnabled());
    // The first columns whole; the one cut in half is left out.
    EXPECT_EQ(Shown().first(), QStringLiteral("(Data)"));
    // The full view has seven columns, so fewer than seven shows that the cut was noticed.
    EXPECT_LT(Shown().size(), 7);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Partial (Columns)")));

    Form->tlReport->SetFocusedTreeObject(damaged);
    EXPECT_EQ(Form->LoadedLayoutItem(), damaged);
    // All seven columns arrive in spite of the bytes behind them: damage at the end costs nothing
    // that was read before it.
    EXPECT_EQ(Shown(), QStringList({"(Data)", "(ItemPath)", "Name", "Qty", "Price Each", "Price Total", "Extra"}));
    EXPECT_TRUE(LogText().contains(QStringLiteral("**Error loading report view Damaged (Columns): Invalid column data")));
    // Styles was no stream: the load stopped before it.
    EXPECT_EQ(Form->Styles[TReportsForm::style_content].Color, QColor(Qt::red));
}

TEST_F(ReportsFormTest, SavingAndAddingViews)
{
    ShowForm();
    // The first save with no view loaded stores the design columns.
    EXPECT_EQ(Form->Label1->text(), QStringLiteral("<not saved>"));
    // Names for the input dialog are queued ahead, because the click handler asks for them before
    // it returns.
    Dialogs.Inputs = {QStringLiteral("Basic")};
    Form->btnSaveReportClick();
    TqvTreeObject* basic = ReportsFolder(false)->Items()->ByName(QStringLiteral("Basic"));
    ASSERT_TRUE(basic);
    EXPECT_EQ(Dialogs.Prompts, QStringList({"New Report View|Enter a name for this view:"}));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Report Layout Create"));
    EXPECT_EQ(Form->LoadedLayoutItem(), basic);
    EXPECT_EQ(Form->tlReport->GetFocusedTreeObject(), basic);
    EXPECT_EQ(LastLoaded(), basic->GetGUID());
    // Right after a save the form and the view agree, so there is nothing left to save.
    EXPECT_FALSE(Form->btnSaveReport->isEnabled());

    // Adding with the view focused places the new one above it.
    Dialogs.Inputs = {QStringLiteral("Second")};
    Form->btnAddReportClick();
    TqvTreeObject* second = ReportsFolder(false)->Items()->ByName(QStringLiteral("Second"));
    ASSERT_TRUE(second);
    // A lower order index stands higher in the list.
    EXPECT_LT(second->GetOrderIndex(), basic->GetOrderIndex());
    EXPECT_EQ(Form->LoadedLayoutItem(), second);

    // A taken name answered No asks again; Yes overwrites and keeps the GUID.
    AddColumn(QStringLiteral("Extra"), QStringLiteral("String"));
    const QString guid = basic->GetGUID();
    const QByteArray before = ReadStreamProperty(basic, QStringLiteral("Columns"));
    Dialogs.Prompts.clear();
    // Both spellings differ from Basic only in case and still count as taken. The first is
    // answered No and leads to a second prompt, the second is answered Yes, hence two prompts.
    Dialogs.Inputs = {QStringLiteral("basic"), QStringLiteral("BASIC")};
    Dialogs.answer(mrNo);
    Dialogs.answer(mrYes);
    Form->btnAddReportClick();
    EXPECT_EQ(Dialogs.Prompts.size(), 2);
    ASSERT_GE(Dialogs.Calls.size(), 2u);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("A report view with the name already exists.\nOverwrite?"));
    // Still two views: overwriting writes into the existing object. Deleting it and making another
    // would also give two, which is why the GUID is compared as well.
    EXPECT_EQ(ReportsFolder(false)->Items()->Count(), 2);
    EXPECT_EQ(basic->GetGUID(), guid);
    EXPECT_NE(ReadStreamProperty(basic, QStringLiteral("Columns")), before);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Report Layout Change"));
    EXPECT_EQ(Form->LoadedLayoutItem(), basic);
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(ReadStreamProperty(basic, QStringLiteral("Columns")), before);

    // Cancel changes nothing.
    const int groups = ChangeGroupList()->Count();
    // An empty queue of inputs acts as Cancel, and a cancelled prompt must not leave even an empty
    // group behind.
    Dialogs.Inputs.clear();
    Form->btnAddReportClick();
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
}

TEST_F(ReportsFormTest, ALayoutChangeSavesTheLoadedViewAsOneUndoableGroup)
{
    NewItem(QStringLiteral("Wall"), QString(), QStringLiteral("10"));
    PostChanges();
    ShowForm();
    TqvTreeObject* view = SaveViewAs(QStringLiteral("Mine"));
    ASSERT_TRUE(view);
    // Events left over from the save run first, so they cannot be counted as part of the layout
    // change.
    QApplication::processEvents();
    const QByteArray before = ReadStreamProperty(view, QStringLiteral("ViewData"));
    const int groups = ChangeGroupList()->Count();
    Grid()->ShowHeaderMenu(ColumnOf(QStringLiteral("Name")), QPoint());
    // The menu action is found by its object name and triggered, so the change takes the same path
    // as a user's click.
    Grid()->HeaderMenu()->findChild<QAction*>(QStringLiteral("GroupByThisField"))->trigger();
    Grid()->HeaderMenu()->hide();
    QApplication::processEvents();
    // Grouping and the save it causes must end in a single group, so that one undo returns the
    // view to its former bytes.
    EXPECT_EQ(ChangeGroupList()->Count(), groups + 1);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Report Layout Change"));
    EXPECT_NE(ReadStreamProperty(view, QStringLiteral("ViewData")), before);
    // The change went into the view by itself, so the save button has nothing to offer.
    EXPECT_FALSE(Form->btnSaveReport->isEnabled());
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(ReadStreamProperty(view, QStringLiteral("ViewData")), before);

    // Loading a view saves nothing.
    const int afterUndo = ChangeGroupList()->Count();
    // The focus is taken away first, since focusing a view that already has the focus would be no
    // change and would load nothing.
    Form->tlReport->SetFocusedNode(nullptr);
    Form->tlReport->SetFocusedTreeObject(view);
    QApplication::processEvents();
    EXPECT_EQ(ChangeGroupList()->Count(), afterUndo);
}

TEST_F(ReportsFormTest, RemovingTheLoadedViewLeavesItUnsavedAndTheNextShowPicksBasic)
{
    ShowForm();
    TqvTreeObject* basic = SaveViewAs(QStringLiteral("Basic"));
    TqvTreeObject* mine = SaveViewAs(QStringLiteral("Mine"));
    ASSERT_TRUE(basic && mine);
    ASSERT_EQ(Form->LoadedLayoutItem(), mine);
    // Focus and selection are separate in this tree. The row is selected as well, because the
    // delete command works on the selected rows.
    Form->tlReport->SetFocusedTreeObject(mine);
    Form->tlReport->SetNodeSelected(Form->tlReport->FocusedNode(), true);
    Dialogs.answer(mrYes);
    Form->btnDeleteReportClick();
    EXPECT_FALSE(ReportsFolder(false)->Items()->ByName(QStringLiteral("Mine")));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Delete Items"));
    EXPECT_EQ(Form->LoadedLayoutItem(), nullptr);
    EXPECT_EQ(Form->Label1->text(), QStringLiteral("<not saved>"));
    // The remembered view must be forgotten with its object; otherwise the next show would look
    // for a GUID that is gone.
    EXPECT_TRUE(LastLoaded().isEmpty());
    // The layout on screen now belongs to no view, so saving is possible again.
    EXPECT_TRUE(Form->btnSaveReport->isEnabled());

    Form->hide();
    ShowForm();
    // With no last view remembered, showing the form falls back to the view named Basic.
    EXPECT_EQ(Form->LoadedLayoutItem(), basic);
    // The delete is undone whole.
    ChangeGroupList()->UndoButtonClick();
    EXPECT_TRUE(ReportsFolder(false)->Items()->ByName(QStringLiteral("Mine")));
}

TEST_F(ReportsFormTest, NewFolderAndDeletingAFolderWithItsViewAreUndoable)
{
    ShowForm();
    TqvTreeObject* basic = SaveViewAs(QStringLiteral("Basic"));
    ASSERT_TRUE(basic);
    const int groups = ChangeGroupList()->Count();
    Form->tbNewFolder->trigger();
    EXPECT_EQ(ChangeGroupList()->Count(), groups + 1);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Folder"));
    TqvTreeObject* folder = ReportsFolder(false)->Items()->ByName(QStringLiteral("Folder"));
    ASSERT_TRUE(folder);
    EXPECT_TRUE(Form->tlReport->Model()->FindTreeObject(folder));
    ChangeGroupList()->UndoButtonClick();
    EXPECT_FALSE(ReportsFolder(false)->Items()->ByName(QStringLiteral("Folder")));

    // A view inside a new folder, both selected: the folder goes once.
    Form->tbNewFolder->trigger();
    folder = ReportsFolder(false)->Items()->ByName(QStringLiteral("Folder"));
    // With a folder focused, a new view goes into the folder and not beside it.
    Form->tlReport->SetFocusedTreeObject(folder);
    Dialogs.Inputs = {QStringLiteral("Inner")};
    Form->btnAddReportClick();
    TqvTreeObject* inner = folder->Items()->ByName(QStringLiteral("Inner"));
    ASSERT_TRUE(inner);
    // The label shows the path below the reports folder, its parts joined by a backslash.
    EXPECT_EQ(Form->Label1->text(), QStringLiteral("Folder\\Inner"));
    // Its expanded state survives a refresh.
    EXPECT_TRUE(Form->tlReport->isExpanded(Form->tlReport->IndexOfNode(Form->tlReport->Model()->FindTreeObject(folder))));
    Form->btnRefreshLayout->trigger();
    EXPECT_TRUE(Form->tlReport->isExpanded(Form->tlReport->IndexOfNode(Form->tlReport->Model()->FindTreeObject(folder))));
    Form->tlReport->SetNodeSelected(Form->tlReport->Model()->FindTreeObject(folder), true);
    // The inner view is selected along with the folder that holds it. Deleting both one by one
    // would remove the view twice, so a selected child of a selected parent has to be left out.
    Form->tlReport->SetNodeSelected(Form->tlReport->Model()->FindTreeObject(inner), true);
    Dialogs.answer(mrYes);
    Form->btnDeleteReportClick();
    EXPECT_FALSE(ReportsFolder(false)->Items()->ByName(QStringLiteral("Folder")));
    // The loaded view was not deleted directly but went with its folder, and the form has to
    // notice that as well.
    EXPECT_EQ(Form->Label1->text(), QStringLiteral("<not saved>"));
    ChangeGroupList()->UndoButtonClick();
    folder = ReportsFolder(false)->Items()->ByName(QStringLiteral("Folder"));
    ASSERT_TRUE(folder);
    // One undo brings back the folder and its content together. The folder is looked up again by
    // name, so the check does not rely on the pointer from before the delete.
    EXPECT_TRUE(folder->Items()->ByName(QStringLiteral("Inner")));
}

} // namespace
