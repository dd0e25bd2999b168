// The tree-list editor over a job's takeoff folder: the path a pick yields,
// the type filter with and without a search text, one level, a root taken
// from another property, the properties a pick copies with their units in
// one undoable group, clicks on expand buttons, and the hyperlink dialog's
// bookmark picker.
#include "ListPickersTestSupport.h"

#include "editing/editors/qvEditorPopup.h"
#include "editing/editors/qvcxTreeListEdit.h"
#include "shell/qvcxTreeList.h"
#include "workspace/gui/HyperlinkForm.h"

#include <QLineEdit>
#include <QRadioButton>

namespace {

// House
//   Takeoff
//     A (Folder)
//       B (Area)
//         C (Area; Height 3 m)
//     Roof (Area)
//     Misc (Folder)
//       Roof Deck (Area)
class TreeListEditTest : public ListPickersFixture
{
protected:
    // Parents are made before their children. The "Job" step of the path below stands for House,
    // so the root of Room's tree is Takeoff, and picked paths are counted from there.
    void SetUp() override
    {
        ListPickersFixture::SetUp();
        NewChangeGroup(QStringLiteral("Build"));
        Takeoff = NewItem(House, "Takeoff");
        A = NewItem(Takeoff, "A", "Folder");
        B = NewItem(A, "B", "Area");
        C = NewItem(B, "C", "Area");
        Roof = NewItem(Takeoff, "Roof", "Area");
        Misc = NewItem(Takeoff, "Misc", "Folder");
        RoofDeck = NewItem(Misc, "Roof Deck", "Area");
        // C is the one item here that gets a Height, with a group and both kinds of unit, so that
        // the copying test can check that they travel along with the number.
        TqvProperty* height = Number(C, "Height", 3);
        height->SetGroup(QStringLiteral("Size"));
        height->SetUnits(QStringLiteral("m"));
        height->SetInputUnits(QStringLiteral("m"));
        Room = Wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Room"), QString());
        Room->SetListType(ltTreeList);
        Room->SetTreeList(QStringLiteral("\\Job\\Takeoff"));
        Room->SetListShowSearch(true);
        PostChanges();
    }
    // Takes the property as an argument because one test hosts an editor for a second property.
    // The handler keeps the plain pointer, so the property must outlive the editor.
    TqvcxTreeListEdit* HostedEditor(TqvProperty* AProperty)
    {
        auto* e = Editor<TqvcxTreeListEdit>(AProperty);
        if (e)
            ConnectImmediatePost(e, e, [e, AProperty] {
                NewChangeGroup(QStringLiteral("Edit Value"));
                AProperty->SetFormula(EditorValue(e));
                PostChanges();
            });
        return e;
    }
    // Keeps the order of the list, so comparing names also checks the order of the nodes.
    static QStringList Names(const QList<TqvTreeObject*>& AObjects)
    {
        QStringList out;
        for (TqvTreeObject* o : AObjects)
            out << o->GetName();
        return out;
    }

    TqvTreeObject* Takeoff = nullptr;
    TqvTreeObject* A = nullptr;
    TqvTreeObject* B = nullptr;
    TqvTreeObject* C = nullptr;
    TqvTreeObject* Roof = nullptr;
    TqvTreeObject* Misc = nullptr;
    TqvTreeObject* RoofDeck = nullptr;
    TqvProperty* Room = nullptr;
};

// Runs once for a path below the root and once for a full path. Each turn first clicks the expand
// button, which must change nothing but the tree, and then the node itself.
TEST_F(TreeListEditTest, AClickOnANodePicksItsPathAndAClickOnItsButtonDoesNot)
{
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full path" : "below the root");
        WithoutUndo([&] { Room->SetListReturnFullPath(full); });
        // Clears the path picked in the turn before. Without this, the check that the expand
        // button posts nothing would fail in the second turn.
        WithoutUndo([&] { Room->SetFormula(QString()); });
        auto* e = HostedEditor(Room);
        ASSERT_NE(e, nullptr);
        e->DropDown();
        ASSERT_TRUE(e->Popup()->isVisible());
        EXPECT_EQ(e->TreeRoot(), Takeoff);
        TqvcxTreeList* tree = e->TreeList();
        TqvcxTreeListNode* a = tree->Model()->FindTreeObject(A);
        ASSERT_NE(a, nullptr);
        // The expand button left of A's name only opens A.
        const QRect rect = tree->visualRect(tree->IndexOfNode(a));
        // visualRect() starts where the item's content starts, and the button sits in the
        // indentation to its left. With a left edge of 40 and an indentation of 20, the click
        // lands at 30. The coordinates belong to the viewport, so the click is sent there and not
        // to the tree widget.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(rect.left() - tree->indentation() / 2, rect.center().y()));
        EXPECT_TRUE(e->Popup()->isVisible());
        EXPECT_EQ(Room->GetFormula(), QString());

        TqvcxTreeListNode* c = tree->Model()->FindTreeObject(C);
        ASSERT_NE(c, nullptr);
        // C lies two levels below A, and a node under a collapsed parent has no rectangle to
        // click.
        tree->ExpandTo(c);
        ClickIndex(tree, tree->IndexOfNode(c));
        EXPECT_FALSE(e->Popup()->isVisible());
        // C stands at Takeoff\A\B\C. Below the root Takeoff that leaves A\B\C, without the root's
        // own name.
        EXPECT_EQ(Room->GetFormula(), full ? C->FullPath() : QStringLiteral("A\\B\\C"));
        delete e;
    }
}

// Checks how the type filter, the one-level setting and the search text combine, with a new editor
// for each case, and then looks at the marks that a search puts on the objects.
TEST_F(TreeListEditTest, TypeFilterOneLevelAndSearchDecideWhatIsShown)
{
    // Type names stand one to a line and ignore case. In the last case C matches "c" but lies too
    // deep to be shown; it still brings up its ancestor A, while Misc contains the letter itself.
    // B stays hidden for its depth.
    const struct
    {
        const char* Types;
        bool OneLevel;
        const char* Search;
        QStringList Shown; // tree order
    } cases[] = {
        {"", false, "", {"A", "B", "C", "Roof", "Misc", "Roof Deck"}},
        // A Folder is hidden with everything below it.
        {"Area", false, "", {"Roof"}},
        // A matching Area is shown with its folder; a matching Folder is no match.
        {"Area", false, "roof", {"Roof", "Misc", "Roof Deck"}},
        {"Area", false, "misc", {}},
        {"area\r\nfolder", false, "", {"A", "B", "C", "Roof", "Misc", "Roof Deck"}},
        // A match shows its direct children.
        {"", false, "b", {"A", "B", "C"}},
        // One level, also while searching.
        {"", true, "", {"A", "Roof", "Misc"}},
        {"", true, "c", {"A", "Misc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2 / %3").arg(QString::fromUtf8(c.Types)).arg(c.OneLevel).arg(
            QString::fromUtf8(c.Search)).toStdString());
        WithoutUndo([&] { Room->SetListShowOnlyTypes(QString::fromUtf8(c.Types)); });
        WithoutUndo([&] { Room->SetListShow1Level(c.OneLevel); });
        // The editor is made after the settings are written, so each case starts from its own
        // filter and an empty search.
        std::unique_ptr<TqvcxTreeListEdit> e(
            qobject_cast<TqvcxTreeListEdit*>(CreatePropertyEditor(Room->GetFormulaEditProperties(), nullptr)));
        ASSERT_NE(e, nullptr);
        e->SearchEdit()->setText(QString::fromUtf8(c.Search));
        EXPECT_EQ(Names(e->ShownObjects()), c.Shown);
    }
    // The marks of a search: matches 2, their ancestors and direct children 1.
    WithoutUndo([&] { Room->SetListShowOnlyTypes(QStringLiteral("Area")); });
    // The last case left the one-level setting on, and Roof Deck lies on the second level.
    WithoutUndo([&] { Room->SetListShow1Level(false); });
    std::unique_ptr<TqvcxTreeListEdit> e(
        qobject_cast<TqvcxTreeListEdit*>(CreatePropertyEditor(Room->GetFormulaEditProperties(), nullptr)));
    e->SearchEdit()->setText(QStringLiteral("roof"));
    // Both names contain "roof" and both are of type Area. Misc is marked as the folder above Roof
    // Deck, and A is skipped because nothing in its branch matches.
    EXPECT_EQ(e->Marks().Mark(Roof), sfMatched);
    EXPECT_EQ(e->Marks().Mark(RoofDeck), sfMatched);
    EXPECT_EQ(e->Marks().Mark(Misc), sfAdd);
    EXPECT_EQ(e->Marks().Mark(A), sfSkip);
}

// The pick must bring over the whole property and not just its number, and a single undo must
// remove it again.
TEST_F(TreeListEditTest, APickCopiesThePickedPropertiesWithTheirUnitsInOneUndoableGroup)
{
    // C has a Height but no Nope, so one name is copied and the other must leave no trace on Wall.
    WithoutUndo([&] { Room->SetListPropertiesToSet(QStringLiteral("Height\nNope")); });
    WithoutUndo([&] { Room->SetListVisibleColumnsInDropdown(QStringLiteral("Height")); });
    auto* e = HostedEditor(Room);
    ASSERT_NE(e, nullptr);
    e->DropDown();
    TqvcxTreeList* tree = e->TreeList();
    // The tree's name column comes first and the one chosen property follows it, so Height is
    // column 1.
    ASSERT_EQ(tree->Model()->ColumnCount(), 2);
    TqvcxTreeListNode* c = tree->Model()->FindTreeObject(C);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Values(1).toString(), C->Properties()->ByName(QStringLiteral("Height"))->GetResultText());
    // A property column starts at this width.
    EXPECT_EQ(tree->header()->sectionSize(1), 150);
    // Enter on the focused node picks as a click does.
    tree->ExpandTo(c);
    tree->SetFocusedNode(c);
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_FALSE(e->Popup()->isVisible());
    EXPECT_EQ(Room->GetFormula(), QStringLiteral("A\\B\\C"));
    TqvProperty* height = Wall->Properties()->ByName(QStringLiteral("Height"));
    ASSERT_NE(height, nullptr);
    // The new property takes the kind of its source. A text property holding "3" would pass a
    // check on the value but not this one.
    EXPECT_TRUE(height->InheritsFrom(TqvNumberProperty::StaticClass()));
    EXPECT_DOUBLE_EQ(height->ResultAsFloat(), 3);
    EXPECT_EQ(height->Group(), QStringLiteral("Size"));
    EXPECT_EQ(height->GetUnits(), QStringLiteral("m"));
    EXPECT_EQ(height->GetInputUnits(), QStringLiteral("m"));
    EXPECT_EQ(Wall->Properties()->ByName(QStringLiteral("Nope")), nullptr);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("List Pick"));
    // This takes back the copy alone. The path stays in Room because the value was posted in a
    // group of its own.
    CancelChanges();
    EXPECT_EQ(Wall->Properties()->ByName(QStringLiteral("Height")), nullptr);
    EXPECT_EQ(Room->GetFormula(), QStringLiteral("A\\B\\C"));
}

// Part takes its root from whatever Room holds at the time, so one editor must show another branch
// after Room changes.
TEST_F(TreeListEditTest, ARootFromAnotherPropertyFollowsItsValueOnReopening)
{
    NewChangeGroup(QStringLiteral("Build"));
    Room->SetFormula(QStringLiteral("A"));
    TqvProperty* part = Wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Part"), QString());
    part->SetListType(ltTreeList);
    // With this set, the tree list text below names a property and not a path. Room holds "A",
    // which is found below Room's own root Takeoff, and that object becomes the root for Part.
    part->SetListFromProperty(true);
    part->SetTreeList(QStringLiteral("Room"));
    PostChanges();
    auto* e = HostedEditor(part);
    ASSERT_NE(e, nullptr);
    e->DropDown();
    EXPECT_EQ(e->TreeRoot(), A);
    EXPECT_EQ(Names(e->ShownObjects()), (QStringList{"B", "C"}));
    // The drop-down must be closed here, because the root is looked up again when it opens.
    QTest::keyClick(e->Popup(), Qt::Key_Escape);

    NewChangeGroup(QStringLiteral("Edit"));
    Room->SetFormula(QStringLiteral("Misc"));
    PostChanges();
    // The same editor is opened again, so the new root cannot come from a newly made editor.
    e->DropDown();
    EXPECT_EQ(e->TreeRoot(), Misc);
    EXPECT_EQ(Names(e->ShownObjects()), QStringList{QStringLiteral("Roof Deck")});
    ClickIndex(e->TreeList(), e->TreeList()->IndexOfNode(e->TreeList()->Model()->FindTreeObject(RoofDeck)));
    // The path counts from the current root Misc, so it is "Roof Deck" and not "Misc\Roof Deck".
    EXPECT_EQ(part->GetFormula(), QStringLiteral("Roof Deck"));
}

// A path that leads nowhere is no error: the editor still opens, with a null root and no nodes.
TEST_F(TreeListEditTest, ARootThatResolvesToNothingGivesAnEmptyTree)
{
    WithoutUndo([&] { Room->SetTreeList(QStringLiteral("\\Job\\Nowhere")); });
    auto* e = HostedEditor(Room);
    ASSERT_NE(e, nullptr);
    e->DropDown();
    EXPECT_EQ(e->TreeRoot(), nullptr);
    EXPECT_TRUE(e->ShownObjects().isEmpty());
    // Enter finds no node to pick, so it must not post an empty or partial path.
    QTest::keyClick(e->SearchEdit(), Qt::Key_Return);
    EXPECT_EQ(Room->GetFormula(), QString());
}

// Here the editor belongs to a dialog and has no list property set by the test, so its root has to
// come from the job's Bookmarks item.
TEST_F(TreeListEditTest, TheHyperlinkDialogPicksABookmarkBelowTheJobsBookmarks)
{
    NewChangeGroup(QStringLiteral("Build"));
    // The bookmarks are made and posted before the form is created, so the dialog finds them when
    // it fills its picker.
    TqvTreeObject* bookmarks = NewItem(House, "Bookmarks");
    TqvTreeObject* level = NewItem(bookmarks, "Level 1");
    TqvTreeObject* door = NewItem(level, "Door");
    PostChanges();
    std::unique_ptr<THyperlinkForm> form(TqvForm::Create<THyperlinkForm>());
    form->show();
    TqvcxTreeListEdit* picker = form->FListEdit;
    picker->DropDown();
    ASSERT_TRUE(picker->Popup()->isVisible());
    EXPECT_EQ(picker->TreeRoot(), bookmarks);
    EXPECT_EQ(Names(picker->ShownObjects()), (QStringList{"Level 1", "Door"}));
    // Typing searches, also while the tree has the focus.
    picker->TreeList()->setFocus();
    // The first letter goes to the tree and must be passed on to the search box together with the
    // focus. The second can then be typed there, giving "do" and not just "o".
    QTest::keyClick(picker->TreeList(), Qt::Key_D, Qt::NoModifier);
    ASSERT_EQ(picker->Popup()->focusWidget(), picker->SearchEdit());
    QTest::keyClick(picker->SearchEdit(), Qt::Key_O, Qt::NoModifier);
    EXPECT_EQ(picker->SearchEdit()->text(), QStringLiteral("do"));
    // The search for "do" leaves Door as the match, with Level 1 above it as its ancestor.
    TqvcxTreeListNode* node = picker->TreeList()->Model()->FindTreeObject(door);
    ASSERT_NE(node, nullptr);
    ClickIndex(picker->TreeList(), picker->TreeList()->IndexOfNode(node));
    // The path leaves out the Bookmarks root, as the takeoff paths leave out Takeoff.
    EXPECT_EQ(picker->text(), QStringLiteral("Level 1\\Door"));
    // After a pick the dialog has to stand on its bookmark choice, so that the picked path goes
    // with the matching kind of link.
    EXPECT_TRUE(form->rbBookmark->isChecked());
}

} // namespace
