// The node tree behind the tree list on a real object tree: nodes under a
// parent and its alias, insertion and re-ordering by order index, values from
// properties by column caption, and nodes whose objects died.
#include "qvTreeListSupport.h"

#include "model/qvAlias.h"
#include "model/qvCopyMove.h"
#include "model/qvNumberProperty.h"
#include "model/qvTextProperty.h"

namespace {

class TreeListModelTest : public TreeListFixture
{
protected:
    TqvTreeListModel Model;
};

TEST_F(TreeListModelTest, AnObjectUnderAParentShownTwiceGetsTwoNodesAndLosesBoth)
{
    NewChangeGroup(QStringLiteral("Alias"));
    auto* alias = TqvTreeObject::New<TqvAlias>(Root, false, QString(), QStringLiteral("Shortcut"));
    alias->Properties()->SetValue(QStringLiteral("Link"), Value(QStringLiteral("\\Jobs")));
    PostChanges();
    ASSERT_EQ(alias->LinkedObject(), Jobs);
    TqvcxTreeListNode* jobsNode = Model.AddObjectNode(nullptr, Jobs);
    TqvcxTreeListNode* aliasNode = Model.AddObjectNode(nullptr, alias);
    EXPECT_EQ(ChildNames(aliasNode), (QStringList{"A", "B", "C"}));

    NewChangeGroup(QStringLiteral("Add"));
    TqvTreeObject* x = NewItem(Jobs, QStringLiteral("X"));
    x->ForceOrderIndex(10);
    PostChanges();
    EXPECT_NE(Model.TreeObjectAdded(x, Root), nullptr);
    QList<TqvcxTreeListNode*> nodes;
    Model.GetAllWithTreeObject(x, nodes);
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[0]->Parent(), jobsNode);
    EXPECT_EQ(nodes[1]->Parent(), aliasNode);
    // Added again: still one node under each parent.
    Model.TreeObjectAdded(x, Root);
    nodes.clear();
    Model.GetAllWithTreeObject(x, nodes);
    EXPECT_EQ(nodes.size(), 2);

    Model.TreeObjectRemoved(x);
    nodes.clear();
    Model.GetAllWithTreeObject(x, nodes);
    EXPECT_TRUE(nodes.isEmpty());
    EXPECT_EQ(ChildNames(jobsNode), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(ChildNames(aliasNode), (QStringList{"A", "B", "C"}));

    // Outside the shown subtree, or without a parent: nothing.
    EXPECT_EQ(Model.TreeObjectAdded(x, A), nullptr);
    EXPECT_EQ(Model.TreeObjectAdded(Root, Root), nullptr);
}

TEST_F(TreeListModelTest, AddedNodesTakeTheirPlaceByOrderIndex)
{
    struct Case
    {
        const char* name;
        double order;
        QStringList expected;
    };
    // Siblings at 1 and 3 (B is left out of the list).
    const Case cases[] = {
        {"unset goes last", NOT_SET, {"A", "C", "N"}},
        {"2 goes between 1 and 3", 2, {"A", "N", "C"}},
        {"equal goes before", 1, {"N", "A", "C"}},
        {"above all goes last", 7, {"A", "C", "N"}},
    };
    NewChangeGroup(QStringLiteral("Add"));
    TqvTreeObject* n = NewItem(Jobs, QStringLiteral("N"));
    PostChanges();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model.Clear();
        TqvcxTreeListNode* jobsNode = Model.AddNode(nullptr, Jobs);
        Model.AddNode(jobsNode, A);
        Model.AddNode(jobsNode, C);
        n->ForceOrderIndex(c.order);
        TqvcxTreeListNode* node = Model.TreeObjectAdded(n, Root);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetTreeObject(), n);
        EXPECT_EQ(ChildNames(jobsNode), c.expected);
    }
}

TEST_F(TreeListModelTest, OrderChangesMoveEveryNodeOfTheObject)
{
    TqvcxTreeListNode* jobsNode = Model.AddObjectNode(nullptr, Jobs);
    struct Case
    {
        TqvTreeObject* moved;
        double order;
        QStringList expected;
    };
    const Case cases[] = {
        {A, 2.5, {"B", "A", "C"}},
        {C, 0, {"C", "B", "A"}},
        {C, 9, {"B", "A", "C"}},
        {B, 2.5, {"B", "A", "C"}}, // equal to A's: before it
    };
    for (const Case& c : cases) {
        c.moved->ForceOrderIndex(c.order);
        Model.TreeObjectOrderChanged(c.moved);
        EXPECT_EQ(ChildNames(jobsNode), c.expected) << c.moved->GetName().toStdString() << " to " << c.order;
    }
}

TEST_F(TreeListModelTest, ColumnsShowThePropertyTheirCaptionNames)
{
    struct Case
    {
        const char* name;
        TqvNumberFormat format;
        QString shown;
    };
    TqvNumberFormat comma;
    comma.DecimalSeparator = QLatin1Char(',');
    comma.ThousandSeparator = QLatin1Char('.');
    comma.ListSeparator = QLatin1Char(';');
    const Case cases[] = {
        {"point decimals", TqvNumberFormat(), QStringLiteral("1,234.50")},
        {"comma decimals", comma, QStringLiteral("1.234,50")},
    };
    NewChangeGroup(QStringLiteral("Properties"));
    TqvProperty* total = A->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Total"), QStringLiteral("1234.5"));
    A->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Label"), QStringLiteral("North wall"));
    // A text that only looks like a number keeps its separators and so
    // does not convert: the cell is emptied, no stale value stays.
    A->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Looks"), QStringLiteral("1,234.50"));
    PostChanges();
    TqvcxTreeListColumn* totalColumn = Model.AddColumn(QStringLiteral("Total"));
    totalColumn->ValueType = QMetaType::Double;
    Model.AddColumn(QStringLiteral("Label"));
    Model.AddColumn(QStringLiteral("No such property"));
    Model.AddColumn(QStringLiteral("Owner"))->Tag = 1;
    Model.AddColumn(QStringLiteral("Looks"))->ValueType = QMetaType::Double;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetNumberFormat(c.format);
        A->Properties()->InvalidateAll();
        ASSERT_EQ(total->GetResultText(), c.shown);
        Model.Clear();
        TqvcxTreeListNode* node = Model.AddNode(nullptr, A);
        node->SetValues(3, QStringLiteral("set by the owner"));
        node->SetValues(4, QStringLiteral("old"));
        node->UpdateValues();
        EXPECT_EQ(node->Values(0).typeId(), QMetaType::Double);
        EXPECT_DOUBLE_EQ(node->Values(0).toDouble(), 1234.5);
        EXPECT_EQ(node->Values(1), QVariant(QStringLiteral("North wall")));
        EXPECT_FALSE(node->Values(2).isValid());
        EXPECT_EQ(node->Values(3), QVariant(QStringLiteral("set by the owner")));
        EXPECT_FALSE(node->Values(4).isValid());
        // The item model shows the same.
        EXPECT_EQ(Model.data(Model.IndexOfNode(node, 1)), QVariant(QStringLiteral("North wall")));
        EXPECT_EQ(Model.headerData(0, Qt::Horizontal), QVariant(QStringLiteral("Total")));
    }
}

// A text converts to a Boolean by the words True and False or by a number
// (true when not zero); an empty text converts to nothing.
TEST_F(TreeListModelTest, TextsConvertToTheColumnsTypeAndAnEmptyTextToNothing)
{
    struct Case
    {
        const char* Text;
        QMetaType::Type Type;
        QVariant Expected; // invalid: no conversion
    };
    const Case cases[] = {
        {"True", QMetaType::Bool, true},
        {"false", QMetaType::Bool, false},
        {" TRUE ", QMetaType::Bool, true},
        {"2", QMetaType::Bool, true},
        {"-1", QMetaType::Bool, true},
        {"0.5", QMetaType::Bool, true},
        {"0", QMetaType::Bool, false},
        {"0.0", QMetaType::Bool, false},
        {"yes", QMetaType::Bool, QVariant()},
        {"", QMetaType::Bool, QVariant()},
        {"", QMetaType::QString, QVariant()},
        {"", QMetaType::Double, QVariant()},
        {"", QMetaType::Int, QVariant()},
        {" ", QMetaType::QString, QStringLiteral(" ")},
        {"North", QMetaType::QString, QStringLiteral("North")},
        {"2.5", QMetaType::Double, 2.5},
        {"12", QMetaType::Int, 12},
        {"x", QMetaType::Double, QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.Text << "\" as " << QMetaType(c.Type).name());
        QVariant v;
        const bool converted = TryTextAsType(QString::fromUtf8(c.Text), c.Type, v);
        EXPECT_EQ(converted, c.Expected.isValid());
        if (converted) {
            EXPECT_EQ(v, c.Expected);
        }
    }
    SetNumberFormat({QLatin1Char(','), QLatin1Char('.'), QLatin1Char(';')});
    QVariant v;
    EXPECT_TRUE(TryTextAsType(QStringLiteral("0,25"), QMetaType::Bool, v));
    EXPECT_EQ(v, QVariant(true));
    SetNumberFormat(TqvNumberFormat());
}

// A cleared value leaves its cell at once: a number property shows 0 (its
// empty formula's result), any other property the empty text, which no
// number column counts; a text that does not convert empties the cell.
TEST_F(TreeListModelTest, AClearedValueLeavesItsCell)
{
    struct Case
    {
        const char* Name;
        bool Number; // a number property, else a text property
        const char* Formula;
        QMetaType::Type Column;
        QVariant Before;
        QVariant Cleared; // invalid: an empty cell
    };
    const Case cases[] = {
        {"Qty", true, "7", QMetaType::Double, 7.0, 0.0},
        {"Size", true, "2.5", QMetaType::QString, QStringLiteral("2.50"), QStringLiteral("0.00")},
        {"Label", false, "North wall", QMetaType::QString, QStringLiteral("North wall"), QString()},
        {"Typed", false, "7", QMetaType::Double, 7.0, QVariant()},
        {"Flag", false, "2", QMetaType::Bool, true, QVariant()},
    };
    NewChangeGroup(QStringLiteral("Properties"));
    QList<TqvProperty*> properties;
    for (const Case& c : cases) {
        properties << A->Properties()->New(c.Number ? TqvNumberProperty::StaticClass() : TqvTextProperty::StaticClass(),
                                           QString::fromLatin1(c.Name), QString::fromLatin1(c.Formula));
        Model.AddColumn(QString::fromLatin1(c.Name))->ValueType = c.Column;
    }
    PostChanges();
    TqvcxTreeListNode* node = Model.AddNode(nullptr, A);
    NewChangeGroup(QStringLiteral("Properties"));
    for (TqvProperty* p : std::as_const(properties))
        p->SetFormula(QString());
    PostChanges();
    node->UpdateValues();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(node->Values(i), c.Cleared);
        EXPECT_EQ(node->Values(i).typeId(), c.Cleared.typeId());
    }
    // Undone, the values come back; a row made afresh reads the same.
    CancelChanges();
    node->UpdateValues();
    TqvcxTreeListNode* fresh = Model.AddNode(nullptr, A);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].Name);
        EXPECT_EQ(node->Values(i), cases[i].Before);
        EXPECT_EQ(fresh->Values(i), cases[i].Before);
    }

    // A text that does not convert empties the cell: no stale value stays.
    NewChangeGroup(QStringLiteral("Properties"));
    properties.last()->SetFormula(QStringLiteral("maybe"));
    PostChanges();
    fresh->UpdateValues();
    EXPECT_FALSE(fresh->Values(int(std::size(cases)) - 1).isValid());
}

TEST_F(TreeListModelTest, ExpandButtonFollowsTheObjectsChildrenLoadedOrNot)
{
    TqvcxTreeListNode* jobs = Model.AddNode(nullptr, Jobs);
    TqvcxTreeListNode* a = Model.AddNode(jobs, A);
    EXPECT_TRUE(jobs->HasButton()); // a child node
    EXPECT_FALSE(a->HasButton());
    TqvcxTreeListNode* alone = Model.AddNode(nullptr, Jobs);
    EXPECT_TRUE(alone->HasButton()); // children not shown as nodes
    EXPECT_TRUE(Model.hasChildren(Model.IndexOfNode(alone)));
    Model.ShowPlusIfTreeObjectHasChildren = false;
    alone->UpdateValues();
    EXPECT_FALSE(alone->HasButton());
}

TEST_F(TreeListModelTest, LookupsOverTheNodes)
{
    EXPECT_EQ(Model.GetExtremeLastChild(), nullptr);
    // Unbound nodes never match a nil object.
    Model.AddNode(nullptr, nullptr);
    TqvcxTreeListNode* jobs = Model.AddObjectNode(nullptr, Jobs);
    Model.AddNode(jobs, nullptr);
    EXPECT_EQ(Model.FindTreeObject(nullptr), nullptr);
    EXPECT_EQ(Model.FindData(nullptr), nullptr);
    EXPECT_EQ(Model.FindTreeObject(B), jobs->Item(1));
    EXPECT_EQ(Model.FindTreeObject(Jobs, jobs->Item(0)), nullptr); // from a later start
    EXPECT_EQ(jobs->FindChildWithTreeObject(C, false), jobs->Item(2));
    EXPECT_EQ(Model.Root()->FindChildWithTreeObject(C, false), nullptr);
    EXPECT_EQ(Model.Root()->FindChildWithTreeObject(C, true), jobs->Item(2));
    EXPECT_EQ(Model.GetExtremeLastChild(), jobs->Item(3)); // the unbound one, last under Jobs
    EXPECT_EQ(jobs->Item(3)->Level(), 1);

    // Nodes of a property grid.
    TqvProperty* name = A->Properties()->ByName(QStringLiteral("Name"));
    ASSERT_NE(name, nullptr);
    TqvcxTreeListNode* p = Model.AddNode(nullptr, nullptr);
    p->SetDataAsProperty(name);
    EXPECT_EQ(Model.FindData(name), p);
    EXPECT_EQ(p->DataClass(), name->ClassType());
    EXPECT_EQ(p->GetTreeObject(), nullptr);

    jobs->SortByTreeObjectName();
    EXPECT_EQ(ChildNames(jobs), (QStringList{"-", "A", "B", "C"}));
}

TEST_F(TreeListModelTest, ANodeWhoseObjectDiedReadsAsUnbound)
{
    TqvcxTreeListNode* jobs = Model.AddObjectNode(nullptr, Jobs);
    TqvcxTreeListNode* b = jobs->Item(1);
    ASSERT_EQ(b->GetTreeObject(), B);
    NewChangeGroup(QStringLiteral("Delete"));
    B->Delete();
    PostChanges();
    B = nullptr;
    // Nobody told the list; its node does not point at the dead object.
    EXPECT_EQ(b->GetTreeObject(), nullptr);
    EXPECT_EQ(b->Data(), nullptr);
    EXPECT_EQ(b->DataClass(), nullptr);
    b->UpdateValues();
    EXPECT_EQ(ChildNames(jobs), (QStringList{"A", "-", "C"}));
    QList<TqvcxTreeListNode*> nodes;
    Model.GetAllWithTreeObject(A, nodes);
    EXPECT_EQ(nodes.size(), 1);
}

} // namespace

namespace {
// Every value type a cell takes comes back as it went in; a node's values go
// with it and never show on a node made after it; deleting a column moves the
// values of the columns after it; clearing empties every cell.
TEST_F(TreeListModelTest, CellsKeepTheirTypesAndGoWithTheirNodeAndColumn)
{
    for (const char* c : {"A", "B", "C"})
        Model.AddColumn(QString::fromLatin1(c))->Tag = 1;
    const QList<QVariant> values{QVariant(),
                                 QVariant(2.5),
                                 QVariant(int(-7)),
                                 QVariant(qlonglong(1) << 40),
                                 QVariant(true),
                                 QVariant(false),
                                 QVariant(QStringLiteral("text")),
                                 QVariant(QString()),
                                 QVariant(QDate(2026, 12, 17)),
                                 QVariant(float(1.5f))};
    QList<TqvcxTreeListNode*> nodes;
    for (const QVariant& v : values) {
        TqvcxTreeListNode* n = Model.AddNode(nullptr, nullptr);
        n->SetValues(1, v);
        nodes << n;
    }
    for (int i = 0; i < values.size(); ++i) {
        const QVariant got = nodes[i]->Values(1);
        EXPECT_EQ(got.typeId(), values[i].typeId()) << i;
        EXPECT_EQ(got, values[i]) << i;
        EXPECT_FALSE(nodes[i]->Values(0).isValid()) << i;
    }
    // A value beyond the columns waits for its column.
    nodes[0]->SetValues(5, QStringLiteral("later"));
    EXPECT_EQ(nodes[0]->Values(5).toString(), QStringLiteral("later"));

    // A node made after one was deleted shows nothing of the old one's.
    Model.DeleteNode(nodes[6]);
    TqvcxTreeListNode* fresh = Model.AddNode(nullptr, nullptr);
    fresh->SetValues(0, 1);
    EXPECT_FALSE(fresh->Values(1).isValid());
    EXPECT_EQ(fresh->Values(0), QVariant(1));

    // A text replaced by a number and back.
    nodes[1]->SetValues(1, QStringLiteral("now text"));
    EXPECT_EQ(nodes[1]->Values(1), QVariant(QStringLiteral("now text")));
    nodes[1]->SetValues(1, 3.0);
    EXPECT_EQ(nodes[1]->Values(1), QVariant(3.0));

    // The column before goes: the values shift with their columns.
    nodes[2]->SetValues(2, QStringLiteral("third"));
    Model.DeleteColumn(Model.Column(0));
    EXPECT_EQ(nodes[2]->Values(0), QVariant(int(-7)));
    EXPECT_EQ(nodes[2]->Values(1), QVariant(QStringLiteral("third")));

    // The sum reads numbers and number texts, nothing else.
    Model.Column(0)->FooterKind = fsSum;
    EXPECT_DOUBLE_EQ(Model.FooterValue(0).toDouble(), 3.0 - 7 + double(qlonglong(1) << 40) + 1.5);

    Model.Clear();
    TqvcxTreeListNode* after = Model.AddNode(nullptr, nullptr);
    for (int c = 0; c < 5; ++c)
        EXPECT_FALSE(after->Values(c).isValid()) << c;
}
}
