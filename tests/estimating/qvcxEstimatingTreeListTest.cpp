// The estimating grid without its form: cell values by the column's type
// (a value that does not convert is emptied, never left stale), the footer
// summaries, units columns and the stored column records, old and new.
#include "EstimatingTestSupport.h"
#include "base/qvFormatFloat.h"
#include "shell/qvcxTreeList.h"

#include <QApplication>
#include <QBuffer>
#include <QDataStream>

namespace {

// Fills an estimating tree list by hand and reads it back without any form around it. A test makes
// items under the takeoff, gives each a node, then compares the node's Values and the model's
// FooterText with figures worked out beforehand. SetUp adds Qty as column 0, so the first column a
// test adds has index 1. The two layout tests instead load stored columns into a second, empty
// grid, where each setting found must have come from the stored record.
class EstimatingGridTest : public EstimatingFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the objects behind the nodes
        // outlive the grid.
        EstimatingFixture::SetUp();
        Grid = std::make_unique<TqvcxEstimatingTreeList>();
        Grid->resize(600, 300);
        // The caption is also the name of the property the cells read. Qty is a plain pointer into
        // the grid, not to be used once Grid is reset.
        Qty = Grid->AddColumn(QStringLiteral("Qty"));
        Qty->ValueType = QMetaType::Double;
    }
    void TearDown() override
    {
        Grid.reset();
        EstimatingFixture::TearDown();
    }
    // A null parent makes a top-level node; rows inside a folder pass the folder's node instead.
    TqvcxTreeListNode* Add(TqvTreeObject* AObject) { return Grid->Model()->AddNode(nullptr, AObject); }

    std::unique_ptr<TqvcxEstimatingTreeList> Grid;
    TqvcxTreeListColumn* Qty = nullptr;
};

TEST_F(EstimatingGridTest, FooterLeavesOutCellsThatAreNoNumberAndCountsEveryRow)
{
    TqvTreeObject* a = NewItem(QStringLiteral("A"), QStringLiteral("2"));
    // B has a Qty, but as a text that is no number, so its cell stays empty while its row still
    // exists.
    TqvTreeObject* b = TqvTreeObject::New<TqvItem>(Takeoff, false, QString(), QStringLiteral("B"));
    b->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Qty"), QStringLiteral("error"));
    NewItem(QStringLiteral("C"), QStringLiteral("4"));
    PostChanges();
    for (int i = 0; i < Takeoff->Items()->Count(); ++i)
        Add(Takeoff->Items()->GetItem(i));
    // With cells 2, empty and 4, the average is 6 / 2 = 3.00 and not 6 / 3, and the minimum is
    // 2.00 and not 0. The count takes B's row too and ignores the decimals of the format: "3", not
    // "3.00".
    const struct
    {
        TqvFooterKind Kind;
        QString Text;
    } cases[] = {{fsSum, QStringLiteral("6.00")},   {fsMin, QStringLiteral("2.00")},
                 {fsMax, QStringLiteral("4.00")},   {fsAverage, QStringLiteral("3.00")},
                 {fsCount, QStringLiteral("3")},    {fsNone, QString()}};
    Qty->FooterFormat = QStringLiteral("0.00");
    for (const auto& c : cases) {
        Qty->FooterKind = c.Kind;
        // No UpdateFooter comes between the change of kind and this read, so the text has to
        // follow the kind by itself.
        EXPECT_EQ(Grid->Model()->FooterText(0), c.Text) << c.Kind;
    }

    // A cell whose text no longer converts is emptied and drops out of the sum.
    Qty->FooterKind = fsSum;
    a->Properties()->SetValue(QStringLiteral("Qty"), Value(QStringLiteral("x")), nullptr, QString(), false);
    // The node still holds the 2 it read before; the property is invalidated and the node's values
    // read again so that the new text reaches the cell.
    a->Properties()->ByName(QStringLiteral("Qty"))->Invalidate();
    Grid->UpdateNodeValues(Grid->Model()->FindTreeObject(a));
    // The cell must be an invalid variant. A 0 would leave the sum right but spoil the minimum and
    // the average.
    EXPECT_FALSE(Grid->Model()->FindTreeObject(a)->Values(0).isValid());
    EXPECT_EQ(Grid->Model()->FooterText(0), QStringLiteral("4.00"));
}

// Rows in collapsed folders read at once only the columns a summary reads:
// a formula of another column is calculated when its row is shown or its
// cell is read, and a summary set later reads what it needs.
TEST_F(EstimatingGridTest, RowsCalculateWhatIsShownAndWhatTheFooterSums)
{
    // Total gets a footer format but no kind yet, so at first no summary needs its formula.
    TqvcxTreeListColumn* total = Grid->AddColumn(QStringLiteral("Total"));
    total->ValueType = QMetaType::Double;
    Qty->FooterKind = fsSum;
    Qty->FooterFormat = QStringLiteral("0");
    total->FooterFormat = QStringLiteral("0");
    QList<TqvProperty*> totals;
    double sum = 0;
    // Item i of folder f has Qty f + i, which adds up to 10 * 190 + 20 * 45 = 2800. The totals
    // list keeps the same order: 0 to 9 are the first folder's, 10 is the first item of the
    // second, the last is item 9 of folder 19.
    for (int f = 0; f < 20; ++f) {
        auto* folder = TqvTreeObject::New<TqvFolder>(Takeoff, false, QStringLiteral("Folder"), QStringLiteral("F%1").arg(f));
        for (int i = 0; i < 10; ++i) {
            auto* o = TqvTreeObject::New<TqvItem>(folder, false, QString(), QStringLiteral("I%1").arg(i));
            o->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QString::number(f + i));
            totals << o->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Total"),
                                           QStringLiteral("[Qty]*2"));
            sum += f + i;
        }
    }
    PostChanges();
    // Were the formulas calculated already, the later checks on Valid would prove nothing.
    ASSERT_FALSE(totals.front()->Valid());
    // The 220 nodes go in between one begin and end pair, which must stay matched.
    Grid->MyBeginUpdate();
    for (int f = 0; f < Takeoff->Items()->Count(); ++f) {
        TqvTreeObject* folder = Takeoff->Items()->GetItem(f);
        TqvcxTreeListNode* n = Add(folder);
        for (int i = 0; i < folder->Items()->Count(); ++i)
            Grid->Model()->AddNode(n, folder->Items()->GetItem(i));
    }
    Grid->MyEndUpdate();
    Grid->UpdateFooter();
    // The grid is really painted before the check, so a formula that painting sets off would be
    // caught.
    Grid->show();
    Grid->repaint();
    QApplication::processEvents();
    EXPECT_EQ(Grid->Model()->FooterText(0), QString::number(sum));
    for (TqvProperty* p : totals)
        ASSERT_FALSE(p->Valid()) << p->FullPath().toStdString() << " was calculated though no row shows it";

    // The first folder opened: its rows are shown and calculated.
    Grid->expand(Grid->IndexOfNode(Grid->Model()->FindTreeObject(Takeoff->Items()->GetItem(0))));
    Grid->repaint();
    QApplication::processEvents();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(totals[i]->Valid()) << i;
    // Opening one folder must not calculate the rows of the others, which are still collapsed.
    EXPECT_FALSE(totals.back()->Valid());
    // A hidden row's cell read gives its value.
    TqvcxTreeListNode* last = Grid->Model()->FindTreeObject(totals.back()->Owner());
    ASSERT_NE(last, nullptr);
    // Folder 19, item 9: Qty is 28, so the formula gives 56.
    EXPECT_DOUBLE_EQ(last->Values(1).toDouble(), 2 * (19 + 9));
    // A sum set on the other column reads every row.
    total->FooterKind = fsSum;
    // Setting the kind is enough to bring in the rows of collapsed folders: 2 * 2800 = 5600.
    EXPECT_EQ(Grid->Model()->FooterText(1), QString::number(2 * sum));
    // A value the grid's owner set stays over the object's.
    TqvcxTreeListNode* first = Grid->Model()->FindTreeObject(totals[10]->Owner());
    // This row's own total is 2, from a Qty of 1. The object's values are read first and the 99
    // laid over them, so the last read shows which of the two wins.
    first->UpdateValues();
    first->SetValues(1, 99.0);
    EXPECT_DOUBLE_EQ(first->Values(1).toDouble(), 99);
}

TEST_F(EstimatingGridTest, NumbersWithThousandsSeparatorsReadAsNumbers)
{
    struct Case
    {
        TqvNumberFormat Format;
        QString Shown;
    };
    // The second case swaps the roles: the comma marks the decimals and the point the thousands.
    const Case cases[] = {{TqvNumberFormat(), QStringLiteral("1,234.50")},
                          {{QLatin1Char(','), QLatin1Char('.'), QLatin1Char(';')}, QStringLiteral("1.234,50")}};
    for (const Case& c : cases) {
        SetNumberFormat(c.Format);
        TqvTreeObject* i = NewItem(QStringLiteral("Slab"), QStringLiteral("1234.5"));
        ASSERT_EQ(i->Properties()->ByName(QStringLiteral("Qty"))->GetResultText(), c.Shown);
        TqvcxTreeListNode* n = Add(i);
        EXPECT_DOUBLE_EQ(n->Values(0).toDouble(), 1234.5);
        // The pattern is the same in both rounds; its comma and point stand for roles, and the
        // format in force picks the characters written.
        EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.00"), n->Values(0).toDouble()), c.Shown);
        // The node goes before the next round sets another format.
        Grid->Model()->Clear();
    }
}

TEST_F(EstimatingGridTest, UnitsColumnShowsTheServedPropertysUnitsAndFollowsAChange)
{
    TqvTreeObject* wall = NewItem(QStringLiteral("Wall"), QStringLiteral("12"), QStringLiteral("SF"));
    TqvTreeObject* bare = TqvTreeObject::New<TqvItem>(Takeoff, false, QString(), QStringLiteral("Bare"));
    auto* units = AsEstimatingColumn(Grid->AddColumn(QStringLiteral("Units")));
    ASSERT_TRUE(units);
    units->IsUnitsColumn = true;
    // Written in lower case although the property is "Qty": the name is matched without regard to
    // case.
    units->UnitForColumn = QStringLiteral("qty");
    TqvcxTreeListNode* w = Add(wall);
    TqvcxTreeListNode* b = Add(bare);
    EXPECT_EQ(w->Values(1).toString(), QStringLiteral("SF"));
    // An item without the served property has an empty units cell, not an empty text.
    EXPECT_FALSE(b->Values(1).isValid());
    wall->Properties()->ByName(QStringLiteral("Qty"))->SetUnits(QStringLiteral("LF"));
    // The node is told to read its values again after the units change.
    Grid->UpdateNodeValues(w);
    EXPECT_EQ(w->Values(1).toString(), QStringLiteral("LF"));
}

TEST_F(EstimatingGridTest, ColumnsRoundTripWithEveryEstimatingSetting)
{
    Qty->FooterKind = fsAverage;
    Qty->FooterFormat = QStringLiteral("$#,##0.00");
    Qty->Alignment = Qt::AlignRight;
    Qty->EditClassName = QStringLiteral("TcxLabelProperties");
    AsEstimatingColumn(Qty)->ShowUnits = true;
    auto* units = AsEstimatingColumn(Grid->AddColumn(QStringLiteral("Units")));
    units->IsUnitsColumn = true;
    units->UnitForColumn = QStringLiteral("Qty");
    Grid->AddColumn(QStringLiteral("Flag"))->ValueType = QMetaType::Bool;
    // Width and hidden state belong to the header and the view, not to the column objects, so
    // saving has to gather them from there. The sections exist only once the columns are added.
    Grid->header()->resizeSection(1, 50);
    Grid->setColumnHidden(2, true);
    TqvTreeObject* layout = TqvTreeObject::New<TqvItem>(RootObject(), false, QStringLiteral("Estimating Layout"),
                                                         QStringLiteral("L"));
    Grid->SaveGridLayout(layout);

    TqvcxEstimatingTreeList other;
    other.LoadGridLayout(layout);
    ASSERT_EQ(other.ColumnCount(), 3);
    auto* q = other.EstimatingColumn(0);
    EXPECT_EQ(q->ValueType, QMetaType::Double);
    EXPECT_EQ(q->FooterKind, fsAverage);
    EXPECT_EQ(q->FooterFormat, QStringLiteral("$#,##0.00"));
    EXPECT_EQ(q->Alignment, Qt::AlignRight);
    EXPECT_EQ(q->EditClassName, QStringLiteral("TcxLabelProperties"));
    EXPECT_TRUE(q->ShowUnits);
    // The units settings of column 1 must not spill over into its neighbour's record.
    EXPECT_FALSE(q->IsUnitsColumn);
    auto* u = other.EstimatingColumn(1);
    EXPECT_TRUE(u->IsUnitsColumn);
    EXPECT_EQ(u->UnitForColumn, QStringLiteral("Qty"));
    EXPECT_EQ(other.header()->sectionSize(1), 50);
    EXPECT_TRUE(other.isColumnHidden(2));
    EXPECT_EQ(other.Column(2)->ValueType, QMetaType::Bool);
}

TEST_F(EstimatingGridTest, ColumnsStoredByTheOlderRecordStillLoad)
{
    // The first record form: mark, caption, tag, type, width, visible, visual
    // position and sort.
    QByteArray bytes;
    {
        QDataStream s(&bytes, QIODevice::WriteOnly);
        // The version is fixed so that the bytes stay the same whatever Qt the test is built with.
        s.setVersion(QDataStream::Qt_6_4);
        // The casts set the size of each field in the stream. Records follow one another without a
        // count, each opening with the same mark.
        s << quint32(0x51564331) << QStringLiteral("Name") << qint32(0) << qint32(QMetaType::QString) << qint32(120)
          << true << qint32(0) << qint32(-1);
        s << quint32(0x51564331) << QStringLiteral("Qty") << qint32(0) << qint32(QMetaType::Double) << qint32(80)
          << true << qint32(1) << qint32(-1);
    }
    TqvTreeObject* layout = TqvTreeObject::New<TqvItem>(RootObject(), false, QStringLiteral("Estimating Layout"),
                                                         QStringLiteral("Old"));
    WriteStreamProperty(layout, QStringLiteral("Columns"), bytes);
    TqvcxEstimatingTreeList other;
    other.LoadGridLayout(layout);
    ASSERT_EQ(other.ColumnCount(), 2);
    EXPECT_EQ(other.Column(1)->Caption, QStringLiteral("Qty"));
    EXPECT_EQ(other.Column(1)->ValueType, QMetaType::Double);
    EXPECT_EQ(other.header()->sectionSize(0), 120);
    // What the old record does not hold comes out as for a new column: no footer summary and no
    // units.
    EXPECT_EQ(other.EstimatingColumn(1)->FooterKind, fsNone);
    EXPECT_FALSE(other.EstimatingColumn(1)->ShowUnits);
    EXPECT_FALSE(other.EstimatingColumn(1)->IsUnitsColumn);
}

} // namespace
