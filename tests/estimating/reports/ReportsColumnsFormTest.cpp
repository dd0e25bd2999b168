// The "Reports Columns" dialog over the reports grid: the data type
// mapping, the group summaries offered and chosen, the format lists, units
// columns, adding and deleting columns.
#include "ReportsTestSupport.h"
#include "ScreenGrab.h"

#include "WhenModal.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// Works the columns dialog against a live reports grid, in both directions: LoadColumns turns the
// grid's columns into rows, and an edit in a row goes at once to its column. The first four tests
// hold the dialog in Editor and work its cells directly; the last two open it through the form's
// own command and act on it while it is modal. Tests that add columns on the form behind the
// dialog call LoadColumns before they look for the new rows.
class ReportsColumnsFormTest : public ReportsFixture
{
protected:
    // The editor is a child of the tab: it goes first.
    void TearDown() override
    {
        Editor.reset();
        ReportsFixture::TearDown();
    }
    void OpenEditor()
    {
        ShowForm();
        Editor.reset(TqvForm::Create<TReportsColumnsForm>(Form));
        Editor->SetView(Form, Grid());
    }
    // Finds a row by its caption, the first one where captions repeat, and gives nullptr where
    // there is none.
    QTreeWidgetItem* RowNamed(const QString& AName) const
    {
        for (int i = 0; i < Editor->ColumnTree->topLevelItemCount(); ++i)
            if (Editor->Row(i)->text(TReportsColumnsForm::colName) == AName)
                return Editor->Row(i);
        return nullptr;
    }
    QString BoxText(const QString& ARow, int AColumn) const
    {
        QComboBox* b = Editor->Box(RowNamed(ARow), AColumn);
        return b ? b->currentText() : QStringLiteral("<none>");
    }
    std::unique_ptr<TReportsColumnsForm> Editor;
};

TEST_F(ReportsColumnsFormTest, RowsShowEachColumnButTheKeyAndUnitsColumns)
{
    OpenEditor();
    // The columns are added after the dialog has its view, so their rows are there only after the
    // LoadColumns below.
    TqvcxGridColumn* cost = Form->NewGridColumn(QStringLiteral("GridColumn"), QStringLiteral("Cost"));
    cost->SetValueTypeName(QStringLiteral("Currency"));
    cost->Formula = QStringLiteral("[Qty]*3");
    cost->GroupSummary = {fsSum, QStringLiteral("0.00")};
    TqvcxGridColumn* done = Form->NewGridColumn(QStringLiteral("GridColumn"), QStringLiteral("Done"));
    done->SetValueTypeName(QStringLiteral("Boolean"));
    // Puts a units column into the grid, so that its absence from the names below means something.
    Form->ShowOrAddUnitsColumn(QStringLiteral("Qty"));
    Editor->LoadColumns();
    QStringList names;
    for (int i = 0; i < Editor->ColumnTree->topLevelItemCount(); ++i)
        names << Editor->Row(i)->text(TReportsColumnsForm::colName);
    // The first five are there before the test adds Cost and Done. The order is checked as well.
    EXPECT_EQ(names, QStringList({"ItemPath", "Name", "Qty", "Price Each", "Price Total", "Cost", "Done"}));
    EXPECT_EQ(Editor->ColumnTree->headerItem()->text(TReportsColumnsForm::colGroupFooterFormat),
              QStringLiteral("Group Footer Format"));
    EXPECT_EQ(BoxText(QStringLiteral("Name"), TReportsColumnsForm::colDataType), QStringLiteral("Text"));
    EXPECT_EQ(BoxText(QStringLiteral("Cost"), TReportsColumnsForm::colDataType), QStringLiteral("Number"));
    EXPECT_EQ(BoxText(QStringLiteral("Done"), TReportsColumnsForm::colDataType), QStringLiteral("Check Box"));
    EXPECT_EQ(BoxText(QStringLiteral("Cost"), TReportsColumnsForm::colGroupSummary), QStringLiteral("Sum"));
    EXPECT_EQ(BoxText(QStringLiteral("Cost"), TReportsColumnsForm::colGroupFormat), QStringLiteral("0.00"));
    EXPECT_EQ(RowNamed(QStringLiteral("Cost"))->text(TReportsColumnsForm::colFormula), QStringLiteral("[Qty]*3"));
    // A hidden column still has its row; only its check box is clear, so it can be shown again
    // from here.
    EXPECT_EQ(RowNamed(QStringLiteral("ItemPath"))->checkState(TReportsColumnsForm::colVisible), Qt::Unchecked);
    // The format lists.
    QComboBox* format = Editor->Box(RowNamed(QStringLiteral("Cost")), TReportsColumnsForm::colFormat);
    // This and the footer check below go by position, so a new entry or another order in either
    // list breaks them.
    EXPECT_EQ(format->itemText(format->count() - 1), QStringLiteral("Grand Total: $#,##0.00"));
    QComboBox* footer = Editor->Box(RowNamed(QStringLiteral("Cost")), TReportsColumnsForm::colGroupFooterFormat);
    EXPECT_EQ(footer->itemText(4), QStringLiteral("Sub Total: 0.00"));

    // Currency shows "Number"; choosing it again makes a float.
    Editor->SetCellText(RowNamed(QStringLiteral("Cost")), TReportsColumnsForm::colDataType, QStringLiteral("Text"));
    // The change to Text also drops the Sum chosen above, since a text column is offered no kind
    // but Count.
    EXPECT_EQ(cost->ValueTypeName(), QStringLiteral("String"));
    EXPECT_EQ(cost->GroupSummary.Kind, fsNone);
    Editor->SetCellText(RowNamed(QStringLiteral("Cost")), TReportsColumnsForm::colDataType, QStringLiteral("Number"));
    EXPECT_EQ(cost->ValueTypeName(), QStringLiteral("Float"));
    EXPECT_TRUE(cost->IsNumeric());
}

TEST_F(ReportsColumnsFormTest, GroupSummariesFollowTheColumnType)
{
    OpenEditor();
    // The empty entry stands for no summary. Dates can be compared but not added, so they get Min
    // and Max without Sum or Average. Lists are compared whole, order included.
    const struct
    {
        const char* Type;
        QStringList Kinds;
    } cases[] = {
        {"String", {"", "Count"}},
        {"Boolean", {"", "Count"}},
        {"Float", {"", "Sum", "Min", "Max", "Count", "Average"}},
        {"Integer", {"", "Sum", "Min", "Max", "Count", "Average"}},
        {"DateTime", {"", "Min", "Max", "Count"}},
    };
    for (const auto& c : cases) {
        // The type name serves as the caption too, so the row is found by it and each round has
        // its own column.
        TqvcxGridColumn* col = Form->NewGridColumn(QStringLiteral("GridColumn"), QString::fromLatin1(c.Type));
        col->SetValueTypeName(QString::fromLatin1(c.Type));
        Editor->LoadColumns();
        EXPECT_EQ(Editor->GroupSummaryChoices(RowNamed(QString::fromLatin1(c.Type))), c.Kinds) << c.Type;
    }
    // A lookup editor offers counts only.
    TqvcxGridColumn* lookup = AsGridColumn(Grid()->Column(ColumnOf(QStringLiteral("Float"))));
    // The column still holds a Float, which was offered Sum in the loop above; the editor class
    // alone takes Sum away.
    lookup->EditClassName = QStringLiteral("TcxLookupComboBoxProperties");
    EXPECT_FALSE(TReportsColumnsForm::GetKindEnabled(lookup, fsSum));
    EXPECT_TRUE(TReportsColumnsForm::GetKindEnabled(lookup, fsCount));

    // A group format without a summary picks Sum on a number, Count on a text.
    QTreeWidgetItem* qty = RowNamed(QStringLiteral("Qty"));
    // One edit has three results: the column takes the format, its kind goes from none to Sum, and
    // the row's summary box follows.
    Editor->SetCellText(qty, TReportsColumnsForm::colGroupFormat, QStringLiteral("#,##0.00"));
    TqvcxTreeListColumn* q = Grid()->Column(ColumnOf(QStringLiteral("Qty")));
    EXPECT_EQ(q->GroupSummary.Kind, fsSum);
    EXPECT_EQ(q->GroupSummary.Format, QStringLiteral("#,##0.00"));
    EXPECT_EQ(BoxText(QStringLiteral("Qty"), TReportsColumnsForm::colGroupSummary), QStringLiteral("Sum"));
    Editor->SetCellText(RowNamed(QStringLiteral("Name")), TReportsColumnsForm::colGroupFormat, QStringLiteral("0.00"));
    EXPECT_EQ(Grid()->Column(ColumnOf(QStringLiteral("Name")))->GroupSummary.Kind, fsCount);
    // Choosing a kind takes the row's group format; the empty one empties it.
    Editor->SetCellText(qty, TReportsColumnsForm::colGroupSummary, QStringLiteral("Max"));
    // The format is the one set above under Sum: changing the kind keeps it.
    EXPECT_EQ(q->GroupSummary, (TqvSummaryItem{fsMax, QStringLiteral("#,##0.00")}));
    Editor->SetCellText(qty, TReportsColumnsForm::colGroupSummary, QString());
    EXPECT_EQ(q->GroupSummary.Kind, fsNone);
    EXPECT_EQ(BoxText(QStringLiteral("Qty"), TReportsColumnsForm::colGroupFormat), QString());
    // The footer formats go to the column.
    Editor->SetCellText(qty, TReportsColumnsForm::colFormat, QStringLiteral("Grand Total: 0.00"));
    Editor->SetCellText(qty, TReportsColumnsForm::colGroupFooterFormat, QStringLiteral("Sub Total: $0.00"));
    EXPECT_EQ(q->FooterFormat, QStringLiteral("Grand Total: 0.00"));
    EXPECT_EQ(q->GroupFooterSummary.Format, QStringLiteral("Sub Total: $0.00"));
}

TEST_F(ReportsColumnsFormTest, ShowUnitsAddsAUnitsColumnAfterItsColumnAndClearingRemovesIt)
{
    TqvTreeObject* floor = NewItem(QStringLiteral("Floor"));
    // The units sit on the item's property, not on the column; the units column has to fetch them
    // from there.
    floor->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Area"), QStringLiteral("40"))
        ->SetUnits(QStringLiteral("SF"));
    PostChanges();
    OpenEditor();
    Form->NewGridColumn(QStringLiteral("GridColumn"), QStringLiteral("Area"))->SetValueTypeName(QStringLiteral("Float"));
    // With a column after Area, a units column merely added at the end would fail the position
    // check.
    Form->NewGridColumn(QStringLiteral("GridColumn"), QStringLiteral("Last"));
    Editor->LoadColumns();
    QTreeWidgetItem* area = RowNamed(QStringLiteral("Area"));
    // Only the check state is set; the dialog has to notice the change of the item and add the
    // column itself.
    area->setCheckState(TReportsColumnsForm::cxColumnShowUnits, Qt::Checked);
    EXPECT_TRUE(Col(QStringLiteral("Area"))->ShowUnits);
    const QStringList shown = Shown();
    const qsizetype at = shown.indexOf(QStringLiteral("Area"));
    // A missing Area would give -1, and the next line would then look at the first column. At the
    // other end, value() gives an empty text past the last entry instead of failing.
    ASSERT_GE(at, 0);
    EXPECT_EQ(shown.value(at + 1), QStringLiteral("Units"));
    TqvcxGridColumn* units = Col(QStringLiteral("Units"));
    EXPECT_TRUE(units->IsUnitsColumn);
    EXPECT_TRUE(units->Name.startsWith(QStringLiteral("GridUntsColumn")));
    // Traces the units all the way: the floor's Area is in SF, so its cell in the new column reads
    // SF.
    EXPECT_EQ(CellText(floor, QStringLiteral("Units")), QStringLiteral("SF"));
    // Units rows are not listed.
    EXPECT_FALSE(RowNamed(QStringLiteral("Units")));
    // Clearing the box takes the column out of the grid and does not just hide it, so the units
    // pointer is not to be used from here on.
    area->setCheckState(TReportsColumnsForm::cxColumnShowUnits, Qt::Unchecked);
    EXPECT_EQ(ColumnOf(QStringLiteral("Units")), -1);
    EXPECT_FALSE(Col(QStringLiteral("Area"))->ShowUnits);
}

TEST_F(ReportsColumnsFormTest, AddAndDeleteColumns)
{
    OpenEditor();
    // New columns go to the end, so this count is the index of the first one added and before + 1
    // that of the second.
    const int before = Grid()->ColumnCount();
    Editor->btnAdd->trigger();
    Editor->btnAdd->trigger();
    ASSERT_EQ(Grid()->ColumnCount(), before + 2);
    TqvcxGridColumn* first = AsGridColumn(Grid()->Column(before));
    TqvcxGridColumn* second = AsGridColumn(Grid()->Column(before + 1));
    EXPECT_EQ(first->Caption, QStringLiteral("NewColumn"));
    EXPECT_EQ(first->ValueTypeName(), QStringLiteral("String"));
    EXPECT_EQ(first->Name, QStringLiteral("GridColumn"));
    // Names are kept apart by a number that starts at 2; the first column has the bare name.
    EXPECT_EQ(second->Name, QStringLiteral("GridColumn2"));
    EXPECT_FALSE(Grid()->isColumnHidden(before + 1));
    EXPECT_EQ(BoxText(QStringLiteral("NewColumn"), TReportsColumnsForm::colDataType), QStringLiteral("Text"));
    // Naming and a formula go to the column.
    QTreeWidgetItem* row = Editor->ColumnTree->currentItem();
    row->setText(TReportsColumnsForm::colName, QStringLiteral("Double"));
    row->setText(TReportsColumnsForm::colFormula, QStringLiteral("[Qty]*2"));
    EXPECT_EQ(second->Caption, QStringLiteral("Double"));
    EXPECT_EQ(second->Formula, QStringLiteral("[Qty]*2"));

    // Delete removes the focused row's column; the last row is focused.
    Editor->btnDelete->trigger();
    EXPECT_EQ(Grid()->ColumnCount(), before + 1);
    EXPECT_EQ(Grid()->Model()->ColumnIndex(first), before);
    const int rows = Editor->ColumnTree->topLevelItemCount();
    EXPECT_EQ(Editor->ColumnTree->currentItem(), Editor->Row(rows - 1));
    // Nothing focused: nothing deleted.
    Editor->ColumnTree->setCurrentItem(nullptr);
    Editor->btnDelete->trigger();
    EXPECT_EQ(Grid()->ColumnCount(), before + 1);
}

TEST_F(ReportsColumnsFormTest, TheColumnsCommandReloadsAndEnablesSave)
{
    NewItem(QStringLiteral("Wall"), QString(), QStringLiteral("3"));
    PostChanges();
    ShowForm();
    // Switched off beforehand, so that finding it enabled at the end can only be the work of the
    // command.
    Form->btnSaveReport->setEnabled(false);
    // The handler is set up before the trigger, as it has to act while the dialog is open. An
    // ASSERT in it leaves only the handler; the checks after the trigger still run.
    whenModal([](QWidget* AWindow) {
        auto* editor = qobject_cast<TReportsColumnsForm*>(AWindow);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->windowTitle(), QStringLiteral("Reports Columns"));
        editor->btnAdd->trigger();
        editor->RzBitBtn1->click();
    });
    Form->btnEditColumns->trigger();
    // The column added in the dialog stays in the grid after it closes, and the records are there
    // after the reload.
    EXPECT_NE(ColumnOf(QStringLiteral("NewColumn")), -1);
    EXPECT_TRUE(Form->btnSaveReport->isEnabled());
    EXPECT_EQ(RecordNames(), QStringList({"Wall"}));
}

// Opened by its command, the dialog closes with one Esc: the row its list
// makes current on opening opens no cell editor to take the first Esc.
TEST_F(ReportsColumnsFormTest, OneEscClosesTheDialog)
{
    ShowForm();
    // Judged after the dialog has closed, when a cell editor may be gone, so the pointer is only
    // compared with nullptr and never followed.
    QWidget* editorFocus = nullptr;
    // Starts as true, so the test fails if the handler never runs.
    bool open = true;
    whenModal([&](QWidget* AWindow) {
        auto* editor = qobject_cast<TReportsColumnsForm*>(AWindow);
        ASSERT_TRUE(editor);
        // The application's focus widget belongs to the active window, so the dialog is made
        // active before its focus is read.
        QApplication::setActiveWindow(editor);
        editor->ColumnTree->setFocus();
        editor->ColumnTree->setCurrentItem(editor->Row(1), TReportsColumnsForm::colName);
        // A cell editor for text is a QLineEdit. If the list itself has the focus, the cast gives
        // nullptr, which is the result wanted.
        editorFocus = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        GrabScreenForReview(QStringLiteral("reports-columns"), editor);
        // The key goes where a user's would, to the widget with the focus, so an open cell editor
        // would swallow it. The list gets it only if nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : editor->ColumnTree, Qt::Key_Escape);
        open = editor->isVisible();
        // If Esc did not close the dialog, the button does, so that the trigger below can return
        // and the test fails instead of hanging.
        if (open)
            editor->RzBitBtn1->click();
    });
    Form->btnEditColumns->trigger();
    EXPECT_EQ(editorFocus, nullptr) << "a cell editor took the focus";
    EXPECT_FALSE(open) << "the first Esc left the dialog open";
}

} // namespace
