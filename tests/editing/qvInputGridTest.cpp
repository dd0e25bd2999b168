// The input grid over real items: category rows per item and the
// descendants' inputs, locked rows, the idle reload after a change that
// changes the set of inputs, "Name" inputs, column widths and Enter.
#include "editing/qvInputGrid.h"

#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvPropertyKinds.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "pages/qvNote.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvTreeListModel.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Checks the input grid against live items built under one owner. The helpers create items and
// inputs, Grid.Load turns them into rows, and Rows and Row read the tree back so tests can compare
// names or find a node to edit. Edits go through the column handlers or real key presses, and the
// results are read from the properties. Tests that concern stored widths put their own settings
// object in place and take it out again before it is freed.
class InputGrid : public ::testing::Test
{
protected:
    // The edits belong to a group the host holds open, as in the program;
    // it closes after the items are freed.
    struct GroupOpen
    {
        // Members are built in declaration order and destroyed in reverse. Group stands before
        // Owner, so the change group is open before the first item exists and is posted only after
        // the last one has gone; moving it down would break that.
        GroupOpen() { NewChangeGroup(QStringLiteral("Input grid test")); }
        ~GroupOpen() { PostChanges(); }
    } Group;
    TqvProperty* Input(TqvTreeObject* AItem, const QString& AName, const QString& AFormula = QStringLiteral("1"))
    {
        TqvProperty* p = AItem->Properties()->New(TqvNumberProperty::StaticClass(), AName, AFormula);
        // New has already added the property, so Count includes it and every further input on the
        // item gets a higher order. Rows therefore appear in the order in which a test creates its
        // inputs.
        p->SetIsInput(true);
        // Placed after the inputs made before it.
        p->FormLayoutData.InputOrder = int(AItem->Properties()->Count());
        return p;
    }
    // The item's name as one of its inputs.
    static void NameInput(TqvTreeObject* AItem)
    {
        // Stores the item's current name as a text property called "Name" and marks it as an
        // input, the one kind of input the grid is expected to leave out.
        TqvProperty* p = AItem->Properties()->SetValue(QStringLiteral("Name"), Value(AItem->GetName()),
                                                       TqvTextProperty::StaticClass());
        p->SetIsInput(true);
        p->FormLayoutData.InputOrder = int(AItem->Properties()->Count());
    }
    TqvTreeObject* NewItem(TqvTreeObject* AParent, const QString& AName, const QString& AType = QString())
    {
        return TqvTreeObject::New<TqvItem>(AParent, false, AType, AName);
    }
    // Each row as "[Item]" for a category row or "Property" for a property row.
    QStringList Rows() const
    {
        QStringList r;
        // GetNext runs through category and property rows as one flat sequence, so the list also
        // records which item each property row stands under.
        for (TqvcxTreeListNode* n = Grid.TreeList()->Root()->GetNodeItem(0); n; n = n->GetNext())
            r << (TqvInputGrid::IsCategoryNode(n) ? QLatin1Char('[') + n->Values(TqvInputGrid::ciItem).toString() + QLatin1Char(']')
                                                  : n->Values(TqvInputGrid::ciName).toString());
        return r;
    }
    // Finds the first property row with this name, or null. Category rows are passed over, so an
    // item's caption is not mistaken for a property. Look the node up again after a reload instead
    // of keeping the pointer.
    TqvcxTreeListNode* Row(const QString& AName) const
    {
        for (TqvcxTreeListNode* n = Grid.TreeList()->Root()->GetNodeItem(0); n; n = n->GetNext())
            if (!TqvInputGrid::IsCategoryNode(n) && n->Values(TqvInputGrid::ciName).toString() == AName)
                return n;
        return nullptr;
    }
    // Counts grid loads, but only in a test that connects OnItemLoaded to it.
    int Loads = 0;

    // Only the root is held by a smart pointer; the other items are created under a parent and
    // kept as plain pointers.
    std::unique_ptr<TqvTreeObject> Owner{TqvTreeObject::New<TqvItem>(nullptr, false, QStringLiteral("Job"), QStringLiteral("J"))};
    TqvTreeObject* Item = NewItem(Owner.get(), QStringLiteral("Wall"));
    QWidget Host;
    // Declared after Host so that it is destroyed before the widget it was given.
    TqvInputGrid Grid{&Host};
};

TEST_F(InputGrid, CategoryRowsForTheItemAndItsDescendants)
{
    Input(Item, QStringLiteral("Height"));
    NameInput(Item);
    TqvTreeObject* door = NewItem(Item, QStringLiteral("Door"));
    Input(door, QStringLiteral("Width"));
    // The note sits between Wall and Frame, which shows that skipping a note's inputs does not
    // stop the walk into its children.
    TqvTreeObject* note = TqvTreeObject::New<TqvNote>(Item, false, QString(), QStringLiteral("Remark"));
    Input(note, QStringLiteral("Text"));
    TqvTreeObject* under = NewItem(note, QStringLiteral("Frame"));
    Input(under, QStringLiteral("Depth"));
    // An item without inputs still gets a category row once child inputs are shown.
    NewItem(Item, QStringLiteral("Empty"));

    Grid.Load(Item);
    EXPECT_EQ(Rows(), (QStringList{"[Wall]", "Height"}));

    // Showing child inputs is controlled by a property on the loaded item itself. The first load
    // ran without it and listed only Wall's own input; the second lists descendants depth first.
    Item->Properties()->SetValue(QStringLiteral("ShowChildInputs"), Value("True"), TqvCheckBoxProperty::StaticClass());
    Grid.Load(Item);
    // The note's own inputs are left out, its child's are not; "name" never
    // gets a row.
    EXPECT_EQ(Rows(), (QStringList{"[Wall]", "Height", "[Door]", "Width", "[Frame]", "Depth", "[Empty]"}));
}

TEST_F(InputGrid, EditsWriteTheFormulaAndLockedRowsRefuse)
{
    TqvProperty* height = Input(Item, QStringLiteral("Height"), QStringLiteral("2+3"));
    TqvProperty* locked = Input(Item, QStringLiteral("Fixed"));
    locked->SetUserLocked(true);
    QList<TqvProperty*> reported;
    Grid.OnValueChanged = [&reported](TqvProperty* p) { reported << p; };
    Grid.Load(Item);

    TqvTreeListModel* m = Grid.TreeList()->Model();
    // One cell serves two texts: the display role gives the result, starting with 5 for 2+3, and
    // the edit role gives the formula 2+3. Mixing them up would replace a formula with its value
    // on the first edit.
    const QModelIndex value = m->IndexOfNode(Row(QStringLiteral("Height")), TqvInputGrid::ciFormula);
    EXPECT_EQ(m->data(value, Qt::DisplayRole).toString(), height->GetResultText());
    EXPECT_TRUE(height->GetResultText().startsWith(QLatin1Char('5')));
    EXPECT_EQ(m->data(value, Qt::EditRole).toString(), QStringLiteral("2+3"));
    EXPECT_NE(m->Column(TqvInputGrid::ciFormula)->GetPropertiesForEdit(Row(QStringLiteral("Height"))), nullptr);
    // A null answer is how a column refuses editing; a locked row must refuse in the units column
    // as well as the value column.
    EXPECT_EQ(m->Column(TqvInputGrid::ciFormula)->GetPropertiesForEdit(Row(QStringLiteral("Fixed"))), nullptr);
    EXPECT_EQ(m->Column(TqvInputGrid::ciUnits)->GetPropertiesForEdit(Row(QStringLiteral("Fixed"))), nullptr);

    // Calls the column's handler directly, so this test needs no visible window or editor widget.
    m->Column(TqvInputGrid::ciFormula)->OnEdited(Row(QStringLiteral("Height")), QStringLiteral("7"));
    EXPECT_EQ(height->GetFormula(), QStringLiteral("7"));
    m->Column(TqvInputGrid::ciUnits)->OnEdited(Row(QStringLiteral("Height")), QStringLiteral("ft"));
    EXPECT_EQ(height->GetInputUnits(), QStringLiteral("ft"));
    // Height is listed twice because the value edit and the units edit are each reported; the
    // changed list does not merge repeats.
    EXPECT_EQ(reported, (QList<TqvProperty*>{height, height}));
    EXPECT_EQ(Grid.ChangedPropertyList(), (QList<TqvProperty*>{height, height}));
}

TEST_F(InputGrid, TheValueCellsEditorEditsTheFormulaAndPostsIt)
{
    TqvProperty* height = Input(Item, QStringLiteral("Height"), QStringLiteral("2+3"));
    Grid.Load(Item);
    Host.resize(400, 300);
    Grid.TreeList()->resize(400, 300);
    Host.show();
    QApplication::setActiveWindow(&Host);
    // Without an active window there is no application focus widget, and the search for the cell
    // editor below would find nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));
    TqvInputGridTree* tree = Grid.TreeList();
    const QModelIndex value = tree->Model()->IndexOfNode(Row(QStringLiteral("Height")), TqvInputGrid::ciFormula);
    tree->setFocus();
    tree->setCurrentIndex(value);
    tree->edit(value);
    // Lets the pending events run so that the editor has the focus before it is fetched.
    QApplication::processEvents();
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("2+3"));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("9"));
    // Return commits the editor's text; the single entry in the changed list shows that one commit
    // is reported once.
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(height->GetFormula(), QStringLiteral("9"));
    EXPECT_EQ(Grid.ChangedPropertyList(), QList<TqvProperty*>{height});
}

TEST_F(InputGrid, AChangeThatAddsAnInputReloadsOnceAtIdleKeepingTheFocus)
{
    TqvProperty* kind = Input(Item, QStringLiteral("Kind"), QStringLiteral("0"));
    TqvProperty* extra = Input(Item, QStringLiteral("Extra"));
    // Kind starts at 0, so the condition is false and Extra has no row at first. Setting Kind to 1
    // is what changes the set of inputs.
    extra->SetInputCondition(QStringLiteral("[Kind] = 1"));
    NameInput(Item);
    Grid.OnItemLoaded = [this](TqvInputGrid*) { ++Loads; };
    Grid.Load(Item);
    ASSERT_EQ(Rows(), (QStringList{"[Wall]", "Kind"}));
    // The explicit Load above has already been counted, so the counter starts again from zero.
    Loads = 0;

    // An edit that leaves the set of inputs as it is reloads nothing, even
    // with an input named "Name" left out of the rows.
    TqvTreeListModel* m = Grid.TreeList()->Model();
    // Puts the focus on Kind's row, so the reload later in the test has a focus to keep.
    Grid.TreeList()->setCurrentIndex(m->IndexOfNode(Row(QStringLiteral("Kind")), TqvInputGrid::ciFormula));
    // With Kind at 2 the condition is still false, the set of inputs is the same and the idle
    // moment must bring no load.
    m->Column(TqvInputGrid::ciFormula)->OnEdited(Row(QStringLiteral("Kind")), QStringLiteral("2"));
    ExecuteIdleEvents();
    EXPECT_EQ(Loads, 0);

    // Two changes before the idle moment: one reload.
    m->Column(TqvInputGrid::ciFormula)->OnEdited(Row(QStringLiteral("Kind")), QStringLiteral("3"));
    m->Column(TqvInputGrid::ciFormula)->OnEdited(Row(QStringLiteral("Kind")), QStringLiteral("1"));
    // The reload must wait for the idle moment, since an edit handler is still working on rows
    // that a reload would replace.
    EXPECT_EQ(Loads, 0);
    ExecuteIdleEvents();
    EXPECT_EQ(Loads, 1);
    EXPECT_EQ(Rows(), (QStringList{"[Wall]", "Kind", "Extra"}));
    // Compared by property and not by node, because a reload may build new nodes.
    EXPECT_EQ(Grid.TreeList()->FocusedNode()->GetDataAsProperty(), kind);
}

TEST_F(InputGrid, ColumnWidthsAreStoredAndApplied)
{
    // The test owns the settings and SetSettings only receives the raw pointer, so it is cleared
    // at the end, before this object is destroyed.
    std::unique_ptr<TqvSettings> settings(TqvTreeObject::New<TqvSettings>(nullptr));
    SetSettings(settings.get());
    Input(Item, QStringLiteral("Height"));
    Grid.Load(Item);
    // Resizing the header section is enough to store the width; no separate save is called.
    Grid.TreeList()->header()->resizeSection(TqvInputGrid::ciName, 123);
    EXPECT_EQ(Settings()->GetSettingAsInteger(QStringLiteral("Properties Dialog\\InputGrid_Name_Width"), 0), 123);
    TqvProperty* formula = Settings()->FindProperty(QStringLiteral("Properties Dialog\\InputGrid_Formula_Width"));
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(formula->Group(), QStringLiteral("Input Grid"));

    QWidget otherHost;
    // A second grid shares nothing with the first but the settings, so a width of 123 here must
    // have been read from them.
    TqvInputGrid other(&otherHost);
    other.Load(Item);
    EXPECT_EQ(other.TreeList()->columnWidth(TqvInputGrid::ciName), 123);
    SetSettings(nullptr);
}

// Without stored widths the Name column shows the longest name, the Units
// column its header, and the Value column takes the rest of the grid; a
// width the user sets is kept over the fitted one.
TEST_F(InputGrid, ColumnsShowTheirNamesAndTheValueColumnTakesTheRoom)
{
    std::unique_ptr<TqvSettings> settings(TqvTreeObject::New<TqvSettings>(nullptr));
    SetSettings(settings.get());
    const QString longName = QStringLiteral("Height Above The Finished Floor");
    Input(Item, longName);
    Input(Item, QStringLiteral("Width"));
    Host.resize(700, 300);
    Grid.TreeList()->resize(700, 300);
    Host.show();
    Grid.Load(Item);
    // The fitted widths depend on the size of the shown grid, so pending layout events are handled
    // before measuring.
    QApplication::processEvents();
    QTreeView* tree = Grid.TreeList();
    QHeaderView* h = tree->header();
    const int nameText = tree->fontMetrics().horizontalAdvance(longName);
    EXPECT_GE(h->sectionSize(TqvInputGrid::ciName), nameText) << "the longest name is not cut";
    for (int c : {int(TqvInputGrid::ciName), int(TqvInputGrid::ciFormula), int(TqvInputGrid::ciUnits)})
        EXPECT_GE(h->sectionSize(c), h->sectionSizeHint(c)) << "header of column " << c;
    EXPECT_GT(h->sectionSize(TqvInputGrid::ciFormula), h->sectionSize(TqvInputGrid::ciUnits));

    // The loaded names are unchanged, so a reload that fitted the column again would widen it past
    // 90.
    h->resizeSection(TqvInputGrid::ciName, 90);
    Grid.Load(Item);
    EXPECT_EQ(h->sectionSize(TqvInputGrid::ciName), 90) << "the user's width is kept";
    Host.hide();
    SetSettings(nullptr);
}

TEST_F(InputGrid, EnterSkipsCategoryRowsToTheNextValueCell)
{
    Item->Properties()->SetValue(QStringLiteral("ShowChildInputs"), Value("True"), TqvCheckBoxProperty::StaticClass());
    Input(Item, QStringLiteral("Height"));
    TqvTreeObject* door = NewItem(Item, QStringLiteral("Door"));
    Input(door, QStringLiteral("Width"));
    Grid.Load(Item);
    Host.resize(400, 300);
    Grid.TreeList()->resize(400, 300);
    Host.show();
    QApplication::setActiveWindow(&Host);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Host));
    TqvInputGridTree* tree = Grid.TreeList();
    tree->setFocus();
    // Starts in the Name column on purpose: Enter must pass the [Door] row and also move across to
    // the value column of Width.
    tree->setCurrentIndex(tree->Model()->IndexOfNode(Row(QStringLiteral("Height")), TqvInputGrid::ciName));
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(tree->FocusedNode(), Row(QStringLiteral("Width")));
    EXPECT_EQ(tree->currentIndex().column(), int(TqvInputGrid::ciFormula));
}

} // namespace
