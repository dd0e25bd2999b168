// The tree list as a flat grid of records: grouping by a column's display
// text with group-row and group-footer summaries, the filter box, header
// sorting, several footer summaries per column, the header's menu and the
// stored arrangement of a view.
#include "base/qvExceptions.h"
#include "base/qvNumberFormat.h"
#include "shell/qvcxTreeList.h"

#include <QApplication>
#include <QBuffer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// Gives each test a flat grid of five records bound to no object, in the columns Name, Type and
// Qty (0, 1 and 2), with no grouping, filter or sorting set. The tests address columns by these
// indexes and count on the values: Qty sums to 10 + 2 + 5 + 1.5 = 18.5, so a changed row changes
// the expected sums and orders below.
class TreeListGroupingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The number format is shared by the whole program, and expected texts such as "18.5" and
        // "15.00" need the decimal point.
        SetNumberFormat(TqvNumberFormat());
        Grid.SetFlatGrid(true);
        Grid.SetShowFooter(true);
        // The first text is the caption the user sees; Name is the key by which the header menu's
        // actions and a stored arrangement find the column.
        Grid.AddColumn(QStringLiteral("Name"))->Name = QStringLiteral("colName");
        Grid.AddColumn(QStringLiteral("Type"))->Name = QStringLiteral("colType");
        TqvcxTreeListColumn* qty = Grid.AddColumn(QStringLiteral("Qty"));
        qty->Name = QStringLiteral("colQty");
        qty->ValueType = QMetaType::Double;
        // A record with a text in the numeric column counts in no sum.
        const struct
        {
            const char* Name;
            const char* Type;
            QVariant Qty;
        } rows[] = {{"North wall", "Wall", 10.0},  {"Front door", "Door", 2.0}, {"South wall", "Wall", 5.0},
                    {"Bay window", "Window", 1.5}, {"Back door", "Door", QStringLiteral("n/a")}};
        for (const auto& r : rows) {
            TqvcxTreeListNode* n = Grid.Model()->AddNode(nullptr, nullptr);
            n->SetValues(0, QString::fromLatin1(r.Name));
            n->SetValues(1, QString::fromLatin1(r.Type));
            n->SetValues(2, r.Qty);
        }
        // The records went straight into the model, so the grid has to arrange them once before
        // its rows are read.
        Grid.ArrangeRecords();
    }
    TqvTreeListModel* M() const { return Grid.Model(); }
    // The names of the root's rows: group rows by their text, records by name.
    static QStringList Rows(const TqvcxTreeListNode* AParent)
    {
        QStringList r;
        for (int i = 0; i < AParent->Count(); ++i) {
            const TqvcxTreeListNode* n = AParent->Item(i);
            // Only direct children are listed: to see the records inside a group, pass the group
            // row as the parent.
            r << (n->Kind() == nkGroup ? QStringLiteral("[") + n->GroupText() + QLatin1Char(']')
                  : n->Kind() == nkGroupFooter ? QStringLiteral("<footer>")
                                              : n->Values(0).toString());
        }
        return r;
    }
    TqvcxTreeList Grid;
};

TEST_F(TreeListGroupingTest, GroupingPlacesRecordsBelowGroupRowsWithTheirSums)
{
    M()->Column(2)->GroupSummary = {fsSum, QStringLiteral("0.00")};
    M()->Column(2)->FooterKind = fsSum;
    // Grouping takes effect without a further call. The groups come in the order of their text, so
    // Door leads although a Wall record was added first.
    Grid.GroupByColumn(1);
    EXPECT_EQ(Rows(Grid.Root()), QStringList({"[Door]", "[Wall]", "[Window]"}));
    const TqvcxTreeListNode* walls = Grid.Root()->Item(1);
    // Records keep the order they were added in inside their group.
    EXPECT_EQ(Rows(walls), QStringList({"North wall", "South wall"}));
    EXPECT_EQ(M()->GroupRowText(walls), QStringLiteral("Type: Wall  (Qty: 15.00)"));
    // The Door group holds 2.0 and the text "n/a"; the text adds nothing, hence 2.00.
    EXPECT_EQ(M()->GroupRowText(Grid.Root()->Item(0)), QStringLiteral("Type: Door  (Qty: 2.00)"));
    // A group row gives its whole text for a value column as well, not a value of that column.
    EXPECT_EQ(M()->data(Grid.IndexOfNode(walls, 2)).toString(), M()->GroupRowText(walls));
    // Group rows are no records: the footer sums the records alone.
    EXPECT_EQ(M()->FooterText(2), QStringLiteral("18.5"));
    EXPECT_EQ(M()->SummaryValue(2, fsCount, walls).toInt(), 2);
    EXPECT_TRUE(Grid.isExpanded(Grid.IndexOfNode(walls)));

    // A group footer summary closes every group with a footer row.
    M()->Column(2)->GroupFooterSummary = {fsSum, QStringLiteral("Sub Total: 0.00")};
    // Setting a summary on a column does not by itself add rows to groups; arranging does. The
    // group row is then fetched again instead of relying on the pointer from before.
    Grid.ArrangeRecords();
    walls = Grid.Root()->Item(1);
    EXPECT_EQ(Rows(walls), QStringList({"North wall", "South wall", "<footer>"}));
    EXPECT_EQ(M()->data(Grid.IndexOfNode(walls->Item(2), 2)).toString(), QStringLiteral("Sub Total: 15.00"));
    EXPECT_FALSE(M()->flags(Grid.IndexOfNode(walls->Item(2), 2)) & Qt::ItemIsEditable);

    // Two levels: by type, then by name.
    Grid.GroupByColumn(0);
    // The second grouping nests below the first: inside Wall the records give way to one group per
    // name, and the Wall group's own footer still comes last.
    EXPECT_EQ(Rows(Grid.Root()->Item(1)), QStringList({"[North wall]", "[South wall]", "<footer>"}));
    Grid.UngroupColumn(1);
    EXPECT_EQ(M()->GroupByColumns(), QList<int>({0}));
    // With only Name left as the grouping, the five different names make five groups, with no
    // footer row at the root.
    EXPECT_EQ(Rows(Grid.Root()).size(), 5);
    Grid.ClearGrouping();
    // The order of adding returns, not the order the groups had left the records in.
    EXPECT_EQ(Rows(Grid.Root()),
              QStringList({"North wall", "Front door", "South wall", "Bay window", "Back door"}));
}

TEST_F(TreeListGroupingTest, FilterAndSortArrangeTheRecordsAndTheFooterFollows)
{
    M()->Column(2)->FooterKind = fsSum;
    // A sort column of -1 means unsorted. The filter ignores case and finds its text inside a
    // value: "WALL" keeps the two walls, 10 + 5 = 15. Sorted downwards the text "n/a" comes first,
    // since it ranks after the numbers when sorted upwards. When no record passes, the sum shows
    // "0" and not an empty text.
    const struct
    {
        QString Filter;
        int SortColumn;
        Qt::SortOrder Order;
        QStringList Rows;
        QString Sum;
    } cases[] = {
        {QString(), -1, Qt::AscendingOrder, {"North wall", "Front door", "South wall", "Bay window", "Back door"},
         "18.5"},
        {"WALL", -1, Qt::AscendingOrder, {"North wall", "South wall"}, "15"},
        {"door", 2, Qt::AscendingOrder, {"Front door", "Back door"}, "2"}, // numbers before a text
        {QString(), 2, Qt::DescendingOrder, {"Back door", "North wall", "South wall", "Front door", "Bay window"},
         "18.5"},
        {QString(), 0, Qt::AscendingOrder, {"Back door", "Bay window", "Front door", "North wall", "South wall"},
         "18.5"},
        {"nothing", -1, Qt::AscendingOrder, {}, "0"},
    };
    // The cases run on one grid in turn, so each sets both the filter and the sorting, leaving
    // nothing of the case before. The last filter matches no record, which is why it must be
    // cleared before the grouping below has anything to show.
    for (const auto& c : cases) {
        Grid.FilterBox()->setText(c.Filter);
        Grid.SortRecords(c.SortColumn, c.Order);
        EXPECT_EQ(Rows(Grid.Root()), c.Rows) << c.Filter.toStdString() << " " << c.SortColumn;
        EXPECT_EQ(M()->FooterText(2), c.Sum) << c.Filter.toStdString();
        EXPECT_EQ(Grid.FilterText(), c.Filter);
        // Filtered-out records are kept.
        EXPECT_EQ(M()->Records().size(), 5);
    }
    // Sorting the group column down turns the groups round.
    Grid.SetFilterText(QString());
    Grid.GroupByColumn(1);
    Grid.SortRecords(1, Qt::DescendingOrder);
    EXPECT_EQ(Rows(Grid.Root()), QStringList({"[Window]", "[Wall]", "[Door]"}));
    EXPECT_EQ(Grid.header()->sortIndicatorSection(), 1);
}

TEST_F(TreeListGroupingTest, AColumnShowsSeveralFooterSummaries)
{
    TqvcxTreeListColumn* qty = M()->Column(2);
    qty->FooterKind = fsSum;
    qty->FooterFormat = QStringLiteral("0.00");
    qty->MoreFooterSummaries = {{fsCount, QString()}, {fsMax, QStringLiteral("Max: 0.0")}};
    Grid.UpdateFooter();
    EXPECT_EQ(M()->FooterLineCount(), 3);
    EXPECT_EQ(M()->FooterText(2, 0), QStringLiteral("18.50"));
    // The count takes in all five records, including the one whose Qty is a text and which the sum
    // passes over.
    EXPECT_EQ(M()->FooterText(2, 1), QStringLiteral("5"));
    EXPECT_EQ(M()->FooterText(2, 2), QStringLiteral("Max: 10.0"));
    // A line beyond a column's summaries reads as empty, as does any line of a column that has
    // none; columns with fewer summaries than the tallest need this.
    EXPECT_EQ(M()->FooterText(2, 3), QString());
    EXPECT_EQ(M()->FooterText(1, 1), QString());
    // The footer grows with the line count: each line takes the font height plus 8 pixels.
    EXPECT_EQ(Grid.Footer()->height(), (Grid.Footer()->fontMetrics().height() + 8) * 3);
}

TEST_F(TreeListGroupingTest, TheHeaderMenuSortsGroupsAndHidesColumns)
{
    int layoutEvents = 0;
    // Counts only the calls during which LayoutDidChange reports a change, so a call for another
    // reason does not raise the number.
    Grid.OnLayoutChanged = [&](TqvcxTreeList* AList) { layoutEvents += AList->LayoutDidChange() ? 1 : 0; };
    // Opens the menu on a column, triggers an action by its object name and lets pending events
    // run before the caller checks the grid. A missing action fails the test but is not triggered
    // through a null pointer.
    const auto run = [this](int AColumn, const QString& AAction) {
        Grid.ShowHeaderMenu(AColumn, QPoint(0, 0));
        QAction* a = Grid.HeaderMenu()->findChild<QAction*>(AAction);
        EXPECT_TRUE(a) << AAction.toStdString();
        if (a)
            a->trigger();
        Grid.HeaderMenu()->hide();
        QApplication::processEvents();
    };
    run(1, QStringLiteral("GroupByThisField"));
    EXPECT_EQ(M()->GroupByColumns(), QList<int>({1}));
    run(1, QStringLiteral("RemoveFromGrouping"));
    EXPECT_TRUE(M()->GroupByColumns().isEmpty());
    run(2, QStringLiteral("SortDescending"));
    EXPECT_EQ(Grid.SortColumn(), 2);
    EXPECT_EQ(Grid.SortOrder(), Qt::DescendingOrder);
    // The action's name carries the column's Name, so the menu opened on one column can hide
    // another.
    run(2, QStringLiteral("Column_colType"));
    EXPECT_TRUE(Grid.isColumnHidden(1));
    // Grouping, ungrouping, sorting and hiding each count once.
    EXPECT_EQ(layoutEvents, 4);

    // A column that is not customizable is neither listed nor sorted by a click.
    M()->Column(0)->Customizable = false;
    Grid.ShowHeaderMenu(0, QPoint(0, 0));
    EXPECT_FALSE(Grid.HeaderMenu()->findChild<QAction*>(QStringLiteral("Column_colName")));
    EXPECT_FALSE(Grid.HeaderMenu()->findChild<QAction*>(QStringLiteral("GroupByThisField")));
    Grid.HeaderMenu()->hide();
    // The signal is emitted by hand in place of a mouse click. Column 0 leaves the sorting on
    // column 2; column 1 then takes it over and starts ascending, although the previous column was
    // sorted downwards.
    emit Grid.header()->sectionClicked(0);
    EXPECT_EQ(Grid.SortColumn(), 2);
    emit Grid.header()->sectionClicked(1);
    EXPECT_EQ(Grid.SortColumn(), 1);
    EXPECT_EQ(Grid.SortOrder(), Qt::AscendingOrder);
}

TEST_F(TreeListGroupingTest, TheArrangementRoundTripsOntoAnotherGrid)
{
    TqvcxTreeListColumn* qty = M()->Column(2);
    qty->FooterKind = fsSum;
    qty->FooterFormat = QStringLiteral("#,##0.00");
    qty->MoreFooterSummaries = {{fsAverage, QStringLiteral("0.0")}};
    qty->GroupSummary = {fsMax, QStringLiteral("0")};
    qty->GroupFooterSummary = {fsSum, QStringLiteral("Sub Total: 0.00")};
    Grid.GroupByColumn(1);
    Grid.SortRecords(2, Qt::DescendingOrder);
    Grid.SetFilterText(QStringLiteral("o"));
    Grid.header()->resizeSection(0, 140);
    // Puts Qty first on screen while its column index stays 2, so the order shown and the order of
    // the columns differ in what is written.
    Grid.header()->moveSection(2, 0);
    Grid.setColumnHidden(0, true);
    QByteArray bytes;
    {
        QDataStream s(&bytes, QIODevice::WriteOnly);
        Grid.WriteViewData(s);
    }

    // The other grid has the columns in another order, one more and one less.
    TqvcxTreeList other;
    other.SetFlatGrid(true);
    other.AddColumn(QStringLiteral("Qty"))->Name = QStringLiteral("colQty");
    other.AddColumn(QStringLiteral("Extra"))->Name = QStringLiteral("colExtra");
    other.AddColumn(QStringLiteral("Name"))->Name = QStringLiteral("colName");
    TqvcxTreeListColumn* key = other.AddColumn(QStringLiteral("Key"));
    key->Customizable = false;
    QDataStream s(bytes);
    other.ReadViewData(s);
    QStringList captions;
    for (int i = 0; i < other.ColumnCount(); ++i)
        captions << other.Column(i)->Caption;
    // Columns are matched by Name. Extra goes, being unknown to the stored arrangement; Key is
    // unknown too but stays because it is not customizable; Type is missing here and is made at
    // the end.
    EXPECT_EQ(captions, QStringList({"Qty", "Name", "Key", "Type"}));
    EXPECT_EQ(other.Column(3)->Name, QStringLiteral("colType"));
    const TqvcxTreeListColumn* q = other.Column(0);
    EXPECT_EQ(q->FooterKind, fsSum);
    EXPECT_EQ(q->FooterFormat, QStringLiteral("#,##0.00"));
    EXPECT_EQ(q->MoreFooterSummaries, qty->MoreFooterSummaries);
    EXPECT_EQ(q->GroupSummary, qty->GroupSummary);
    EXPECT_EQ(q->GroupFooterSummary, qty->GroupFooterSummary);
    // Indexes are translated to the reading grid: grouping by Type was column 1 and is now 3, and
    // sorting by Qty was column 2 and is now 0.
    EXPECT_EQ(other.Model()->GroupByColumns(), QList<int>({3}));
    EXPECT_EQ(other.Column(3)->Caption, QStringLiteral("Type"));
    EXPECT_EQ(other.SortColumn(), 0);
    EXPECT_EQ(other.SortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(other.FilterText(), QStringLiteral("o"));
    EXPECT_EQ(other.FilterBox()->text(), QStringLiteral("o"));
    EXPECT_TRUE(other.isColumnHidden(1));
    // The width set before the column was hidden is still reported while it is hidden.
    EXPECT_EQ(other.ColumnWidth(1), 140);
    EXPECT_EQ(other.header()->visualIndex(0), 0);
    EXPECT_EQ(other.header()->visualIndex(1), 1);

    // Damage raises and names no column.
    for (int cut : {2, 10, int(bytes.size()) - 3}) {
        QDataStream d(bytes.left(cut));
        EXPECT_THROW(other.ReadViewData(d), EqvException) << cut;
    }
}

} // namespace
