// The input form over real items and properties: tabs from the form layout,
// rows and cell widths, the units box, design mode, reloads, Enter and the
// written values.
#include "editing/qvInputPanel.h"

#include "editing/editors/qvPropertyEditors.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeObjects.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Fixture for the form tests. Members are built in the order Group, Owner, Item, Panel and
// destroyed in reverse, so the panel goes before the items its cells show, and the change group is
// posted last. A test adds properties with Input, calls Panel.Load(Item) to build the cells and
// finds them by caption with Cell. Moving Group below Owner would post the group before the items
// are freed.
class InputPanel : public ::testing::Test
{
protected:
    // The panel's edits belong to a group its host holds open; it closes
    // after the items are freed.
    struct GroupOpen
    {
        GroupOpen() { NewChangeGroup(QStringLiteral("Input panel test")); }
        ~GroupOpen() { PostChanges(); }
    } Group;
    void SetUp() override
    {
        // Fixes the width at 600, which the centring check in the tabs test computes with.
        Panel.resize(600, 400);
    }
    // Makes a property on Item that the form takes as an input. It only changes the property, so a
    // test has to call Panel.Load afterwards to see a cell for it.
    TqvProperty* Input(TqvClass AClass, const QString& AName, const QString& ATab = QString(),
                       bool ASameLine = false)
    {
        // The starting formula is "1", which the memo check relies on when it expects "1" followed
        // by a line break.
        TqvProperty* p = Item->Properties()->New(AClass, AName, QStringLiteral("1"));
        p->SetIsInput(true);
        // Placed after the inputs made before it.
        p->FormLayoutData.InputOrder = int(Item->Properties()->Count());
        // An empty tab name puts the input on the tab captioned "General".
        p->FormLayoutData.Tab = ATab;
        p->FormLayoutData.SameLine = ASameLine;
        return p;
    }
    // Shorthand for a number property, the kind that is edited in a one-line formula editor.
    TqvProperty* Input(const QString& AName, const QString& ATab = QString(), bool ASameLine = false)
    {
        return Input(TqvNumberProperty::StaticClass(), AName, ATab, ASameLine);
    }
    // Reads the captions from the tab widget itself, in tab order, so the tests check what was
    // built and not what the layout data asked for.
    QStringList TabCaptions() const
    {
        QStringList r;
        for (int i = 0; i < Panel.PageControl()->count(); ++i)
            r << Panel.PageControl()->tabText(i);
        return r;
    }
    // Finds a cell by its label text, which is the property name here. The comparison is
    // case-sensitive, unlike the lookups of SetActiveTab and FocusEditorWithName, and the result
    // is null when no cell has that label.
    TqvItemPanel* Cell(const QString& AName) const
    {
        for (TqvItemPanel* c : Panel.Cells())
            if (c->Label()->text() == AName)
                return c;
        return nullptr;
    }
    // Tests that move the focus, send keys or read laid-out geometry call this after Load. Qt
    // delivers focus changes only within an active window, so it waits until the panel's window is
    // active.
    void ShowPanel()
    {
        Panel.show();
        QApplication::setActiveWindow(&Panel);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Panel));
    }

    // The parent item. Item is created beneath it and is held only as a plain pointer, so Owner
    // has to outlive each use of Item.
    std::unique_ptr<TqvTreeObject> Owner{TqvTreeObject::New<TqvItem>(nullptr, false, QStringLiteral("Job"), QStringLiteral("J"))};
    TqvTreeObject* Item = TqvTreeObject::New<TqvItem>(Owner.get(), false, QString(), QStringLiteral("Wall"));
    TqvInputPanel Panel;
};

// One unnamed tab needs no tab bar. A second caption brings the bar up, and captions that differ
// only in case share one tab, which keeps the spelling met first.
TEST_F(InputPanel, TabsFollowTheLayoutAndMergeIgnoringCase)
{
    Input(QStringLiteral("A"));
    Input(QStringLiteral("B"));
    Panel.Load(Item);
    EXPECT_EQ(TabCaptions(), QStringList{QStringLiteral("General")});
    // isVisibleTo tells whether the bar would show if the panel did, so the check works although
    // the panel is never shown here.
    EXPECT_FALSE(Panel.PageControl()->tabBar()->isVisibleTo(&Panel));
    // The active tab is reported as an empty text although its caption reads "General".
    EXPECT_EQ(Panel.ActiveTab(), QString());

    Input(QStringLiteral("C"), QStringLiteral("Walls"));
    Input(QStringLiteral("D"), QStringLiteral("walls"));
    Panel.Load(Item);
    EXPECT_EQ(TabCaptions(), (QStringList{QStringLiteral("General"), QStringLiteral("Walls")}));
    EXPECT_TRUE(Panel.PageControl()->tabBar()->isVisibleTo(&Panel));
    // Hides the bar while there are still two tabs, so SetHideTabs takes precedence over the tab
    // count.
    Panel.SetHideTabs(true);
    EXPECT_FALSE(Panel.PageControl()->tabBar()->isVisibleTo(&Panel));
    // The names run across the tabs in the order in which the inputs were made.
    EXPECT_EQ(Panel.LoadedPropertyNames(), (QStringList{"A", "B", "C", "D"}));
    // The page control is 500 wide and centred in the 600 of the fixture: 600 / 2 - 250 puts its
    // left edge at 50.
    EXPECT_EQ(Panel.PageControl()->width(), 500);
    EXPECT_EQ(Panel.PageControl()->x(), 600 / 2 - 250);
}

// A, B and C form one row and D starts the next, because only D lacks SameLine.
TEST_F(InputPanel, SameLineCellsShareTheRowWidth)
{
    // SameLine on the first property of a tab still starts a row.
    Input(QStringLiteral("A"), QString(), true);
    Input(QStringLiteral("B"), QString(), true);
    Input(QStringLiteral("C"), QString(), true);
    Input(QStringLiteral("D"));
    Panel.Load(Item);
    ShowPanel();
    auto* row = qobject_cast<TqvLayoutPanel*>(Cell(QStringLiteral("A"))->parentWidget());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Cell(QStringLiteral("C"))->parentWidget(), row);
    EXPECT_NE(Cell(QStringLiteral("D"))->parentWidget(), row);
    // QRect::bottom is the last row of pixels inside the rectangle, so the first free y below the
    // row is bottom() + 1.
    EXPECT_GE(Cell(QStringLiteral("D"))->parentWidget()->y(), row->geometry().bottom() + 1);
    EXPECT_EQ(Panel.MaxBottom(), Cell(QStringLiteral("D"))->parentWidget()->geometry().bottom() + 1);

    // Sets the row's width by hand so that the cell widths can be checked as plain numbers. The
    // expected ones fit 40 pixels kept free at each side: 580 - 80 leaves 500, and a third of
    // that, rounded down, is 166.
    row->resize(580, row->height());
    // The expected left edges are 40 for A, 206 for B and 372 for C, with no gap between the
    // cells.
    int x = 40;
    for (const char* n : {"A", "B", "C"}) {
        const QRect g = Cell(QString::fromLatin1(n))->geometry();
        EXPECT_EQ(g.width(), 166) << n;
        EXPECT_EQ(g.x(), x) << n;
        x += 166;
    }
}

// The box offers the units found under the "_Units" item of the root object, first plain, then
// squared, then cubed. Two units therefore give six entries.
TEST_F(InputPanel, UnitsBoxListsUnitsSquaredAndCubed)
{
    // Makes the fixture's parent item the root, so that the "_Units" item created beneath it is
    // the one the panel finds.
    SetRootObject(Owner.get());
    TqvTreeObject* units = TqvTreeObject::New<TqvItem>(Owner.get(), false, QString(), QStringLiteral("_Units"));
    TqvTreeObject::New<TqvItem>(units, false, QString(), QStringLiteral("ft"));
    TqvTreeObject::New<TqvItem>(units, false, QString(), QStringLiteral("m"));
    Input(QStringLiteral("Length"))->FormLayoutData.ShowUnits = true;
    // A check box asks for units as well but gets no units box.
    Input(TqvCheckBoxProperty::StaticClass(), QStringLiteral("Flag"))->FormLayoutData.ShowUnits = true;
    Panel.Load(Item);
    ShowPanel();

    EXPECT_EQ(Cell(QStringLiteral("Flag"))->UnitsControl(), nullptr);
    TqvItemPanel* length = Cell(QStringLiteral("Length"));
    ASSERT_NE(length->UnitsControl(), nullptr);
    EXPECT_EQ(length->UnitsControl()->width(), 70);
    // The editor gives up the 70 pixels of the units box and 10 more, so the two fit side by side
    // in the cell.
    EXPECT_EQ(length->Control()->width(), length->width() - 10 - 70);
    length->UnitsControl()->showPopup();
    QStringList items;
    for (int i = 0; i < length->UnitsControl()->count(); ++i)
        items << length->UnitsControl()->itemText(i);
    length->UnitsControl()->hidePopup();
    EXPECT_EQ(items, (QStringList{"ft", "m", "SQ ft", "SQ m", "CU ft", "CU m"}));

    // Picking a unit writes the input units and reports the property.
    TqvProperty* reported = nullptr;
    Panel.OnValueChanged = [&reported](QObject*, TqvProperty* p) { reported = p; };
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the signal is emitted by hand. Index 2 is "SQ ft", after "ft" and "m".
    length->UnitsControl()->setCurrentIndex(2);
    emit length->UnitsControl()->activated(2);
    EXPECT_EQ(Item->Properties()->ByName(QStringLiteral("Length"))->GetInputUnits(), QStringLiteral("SQ ft"));
    EXPECT_EQ(reported, Item->Properties()->ByName(QStringLiteral("Length")));
    // The root is an item of this fixture that is about to be freed, so the global pointer is
    // cleared before that.
    SetRootObject(nullptr);
}

// A reload builds the tabs again, so the active one is found by its caption and not by its index.
TEST_F(InputPanel, ReloadKeepsTheActiveTabByCaption)
{
    Input(QStringLiteral("A"), QStringLiteral("One"));
    TqvProperty* b = Input(QStringLiteral("B"), QStringLiteral("Two"));
    Panel.Load(Item);
    // The lower-case name selects the tab "Two", and ActiveTab gives back the caption's own
    // spelling.
    Panel.SetActiveTab(QStringLiteral("two"));
    Panel.Load(Item);
    EXPECT_EQ(Panel.ActiveTab(), QStringLiteral("Two"));
    // NextTab and PrevTab do not wrap around. At the last or first tab they return false and the
    // active tab stays.
    EXPECT_FALSE(Panel.NextTab());
    EXPECT_EQ(Panel.ActiveTab(), QStringLiteral("Two"));
    EXPECT_TRUE(Panel.PrevTab());
    EXPECT_EQ(Panel.ActiveTab(), QStringLiteral("One"));
    EXPECT_FALSE(Panel.PrevTab());

    // When the tab is gone the first tab stays active.
    Panel.SetActiveTab(QStringLiteral("Two"));
    // Moves the only input of "Two" away, so the next load has no such tab.
    b->FormLayoutData.Tab = QStringLiteral("One");
    Panel.Load(Item);
    EXPECT_EQ(Panel.ActiveTab(), QStringLiteral("One"));
}

// Outside design mode an input whose condition is false gets no cell. Design mode shows it anyway,
// with its editor and units box disabled like the others.
TEST_F(InputPanel, DesignModeShowsEveryInputDisabled)
{
    Input(QStringLiteral("A"));
    TqvProperty* hidden = Input(QStringLiteral("B"));
    hidden->SetInputCondition(QStringLiteral("False"));
    hidden->FormLayoutData.ShowUnits = true;
    Panel.Load(Item);
    EXPECT_EQ(Panel.LoadedPropertyNames(), QStringList{QStringLiteral("A")});

    // Switching the mode loads the form again by itself, so no Load call follows.
    Panel.SetDesignMode(true);
    EXPECT_EQ(Panel.LoadedPropertyNames(), (QStringList{"A", "B"}));
    for (TqvItemPanel* c : Panel.Cells())
        EXPECT_FALSE(c->Control()->isEnabled()) << c->Label()->text().toStdString();
    EXPECT_FALSE(Cell(QStringLiteral("B"))->UnitsControl()->isEnabled());
}

// Follows one cell through the panel's contract with its host: the panel raises
// NeedsFocusNextControl and NeedsReload and calls OnValueChanged, and the host acts on the flags
// and clears them. The test plays the host.
TEST_F(InputPanel, TypingWritesTheFormulaAndEnterAsksForTheNextControl)
{
    TqvProperty* width = Input(QStringLiteral("Width"));
    // Marked as inherited so that the test can see typing make the value the item's own.
    width->SetIsInherited(true);
    Input(QStringLiteral("Height"));
    TqvProperty* notes = Input(TqvMemoProperty::StaticClass(), QStringLiteral("Notes"));
    TqvProperty* done = Input(TqvCheckBoxProperty::StaticClass(), QStringLiteral("Done"));
    done->SetFormula(QStringLiteral("False"));
    Panel.Load(Item);
    ShowPanel();
    QList<TqvProperty*> reported;
    Panel.OnValueChanged = [&reported](QObject*, TqvProperty* p) { reported << p; };

    // Enter in an unchanged cell: no value change, only the request.
    auto* edit = qobject_cast<QLineEdit*>(Cell(QStringLiteral("Width"))->Control());
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(Panel.NeedsFocusNextControl);
    EXPECT_FALSE(Panel.NeedsReload);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(Panel.GetFocusedEditorName(), QStringLiteral("Width"));
    EXPECT_EQ(Panel.GetFocusedProperty(), width);

    // Typed and Enter: formula written, inheritance broken, both flags.
    Panel.NeedsFocusNextControl = false;
    // Selecting all first makes the typed "12" replace the "1"; otherwise the digits would be
    // added to it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("12"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(width->GetFormula(), QStringLiteral("12"));
    EXPECT_FALSE(width->IsInherited());
    EXPECT_TRUE(Panel.NeedsFocusNextControl);
    EXPECT_TRUE(Panel.NeedsReload);
    // One report for one edit. The count is checked again once the focus has left, because leaving
    // an editor is another moment at which it could post.
    EXPECT_EQ(reported, QList<TqvProperty*>{width});
    EXPECT_TRUE(Panel.ChangedPropertyList()->Contains(width));
    // Leaving the editor afterwards posts nothing again.
    Cell(QStringLiteral("Height"))->Control()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(reported.size(), 1);

    // A memo takes Enter as a line break.
    Panel.NeedsFocusNextControl = false;
    auto* memo = qobject_cast<QPlainTextEdit*>(Cell(QStringLiteral("Notes"))->Control());
    ASSERT_NE(memo, nullptr);
    memo->setFocus();
    // Puts the caret behind the "1", so the line break lands at the end of the text.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_FALSE(Panel.NeedsFocusNextControl);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("1\n"));
    // The break is only in the editor so far; the property keeps its formula while the memo is
    // still being edited.
    EXPECT_EQ(notes->GetFormula(), QStringLiteral("1"));

    // The host's refresh shows formulas changed elsewhere, in the one-line
    // formula editors too.
    done->SetFormula(QStringLiteral("True"));
    // Changes the property directly, past its editor, which therefore shows the old value until
    // the refresh.
    Item->Properties()->ByName(QStringLiteral("Height"))->SetFormula(QStringLiteral("7"));
    Panel.RefreshEditValues();
    EXPECT_EQ(EditorValue(Cell(QStringLiteral("Done"))->Control()), QStringLiteral("True"));
    EXPECT_EQ(EditorValue(Cell(QStringLiteral("Height"))->Control()), QStringLiteral("7"));

    Panel.FocusEditorWithName(QStringLiteral("height"));
    EXPECT_EQ(Panel.GetFocusedEditorName(), QStringLiteral("Height"));
}

// A formula field shows the new result of its expression after the host's
// refresh; while it has the focus it keeps its formula and shows the new
// result when it is left.
TEST_F(InputPanel, RefreshShowsTheNewResultOfEveryFormulaField)
{
    // W feeds Twice. With W at 4, 5 and 6 the two decimal places make the results "8.00", "10.00"
    // and "12.00", so each refresh can be told from the one before.
    TqvProperty* w = Input(QStringLiteral("W"));
    w->SetFormula(QStringLiteral("4"));
    TqvProperty* twice = Input(QStringLiteral("Twice"));
    twice->SetFormula(QStringLiteral("[W]*2"));
    twice->SetDecimalPlaces(QStringLiteral("2"));
    Input(QStringLiteral("Other"));
    Panel.Load(Item);
    ShowPanel();
    auto* edit = qobject_cast<QLineEdit*>(Cell(QStringLiteral("Twice"))->Control());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("8.00"));

    w->SetFormula(QStringLiteral("5"));
    Panel.RefreshEditValues();
    EXPECT_EQ(edit->text(), QStringLiteral("10.00"));

    // Entering the field swaps the result for the formula, which is what the user edits.
    edit->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), QStringLiteral("[W]*2"));
    w->SetFormula(QStringLiteral("6"));
    // A refresh during editing must not replace the formula in the field, or leaving it would risk
    // storing the result as the property's formula.
    Panel.RefreshEditValues();
    EXPECT_EQ(edit->text(), QStringLiteral("[W]*2"));
    Cell(QStringLiteral("Other"))->Control()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), QStringLiteral("12.00"));
    // Showing results and moving the focus in and out left the stored formula as it was.
    EXPECT_EQ(twice->GetFormula(), QStringLiteral("[W]*2"));
}

} // namespace
