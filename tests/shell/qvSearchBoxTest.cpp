// The quick search: the three lists filled from a real job tree, the
// storages' templates and a form's ribbon, the generations of fast typing,
// the keys, the click actions, the stored popup size and the selection colours.
#include "RecordingServices.h"
#include "ShellTestScope.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "pages/qvArea.h"
#include "pages/qvPage.h"
#include "pages/qvSections.h"
#include "shell/forms/qvForm.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvSearchBox.h"
#include "storage/qvRoot.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvSearchBoxTestFile {

namespace {

// The tests send keys to a TqvSearchBox and read back its three list boxes. SetUp installs the
// recording pointer tools and property editor, builds a job, a storage with templates and a ribbon
// window, and creates the box last. Rows arrive in slices run by the event loop, so after typing a
// test calls finish() before it reads a list. Existing items and templates are found once
// Job()->Open(House) has been called; commands need no job. What a chosen row started is read from
// Tools, Edits and Ribbon->Triggered.
class RecordingTools : public IqvPointerTools
{
public:
    TqvObject* ActivePage() override { return Active; }
    bool AssureActivePageScaled() override { return true; }
    // Keeps just the last object given, which a test compares with the section it expects.
    void BeginRecord(TqvObject* ADrawObject) override { Recording = ADrawObject; }
    void NewSectionRecord(TqvObject* AItem) override { TemplateRecords << AItem; }
    TqvObject* Active = nullptr;
    TqvObject* Recording = nullptr;
    QList<TqvObject*> TemplateRecords;
};

class EditRecorder : public IqvPropertyEditing
{
public:
    // Reports success without showing a dialog; the count tells whether a launch asked for input.
    bool EditProperties(TqvObject*, const QString&) override
    {
        ++Edits;
        return true;
    }
    int Edits = 0;
};

// A window with a ribbon of commands, as the work areas have.
class RibbonForm : public TqvForm
{
public:
    RibbonForm()
    {
        auto* ribbon = new TqvRibbon(this);
        TqvRibbonGroup* group = ribbon->AddTab(QStringLiteral("Home"))->AddGroup(QStringLiteral("Draw"));
        // The ampersand is Qt's mnemonic mark. The search lists this command as "Draw Wall", while
        // Triggered receives the raw text "Draw &Wall".
        for (const char* caption : {"Draw &Wall", "Open Job", "Wallpaper Finish"}) {
            auto* a = new QAction(QString::fromLatin1(caption), this);
            connect(a, &QAction::triggered, this, [this, a] { Triggered << a->text(); });
            group->AddAction(a);
        }
    }
    QStringList Triggered;
};

class SearchBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPointerTools(&Tools);
        SetPropertyEditing(&Edits);
        WithoutUndo([this] {
            TqvTreeObject* jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
            House = TqvTreeObject::New<TqvItem>(jobs, false, QString(), QStringLiteral("House"));
            Takeoff = House->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
            Page = TqvTreeObject::New<TqvPage>(House, false, QString(), QStringLiteral("Page 1"));
            Page->SetScaleX(48);
            Tools.Active = Page;
            // Takeoff items at three depths; a folder and a page named like them
            // are no takeoff items.
            area(Takeoff, "Wall");
            // Floor 1 is a plain folder: it isn't listed itself, but the search has to walk
            // through it. "inner wall" lies two levels below Takeoff and "WALL paint" three.
            TqvTreeObject* floor = TqvTreeObject::New<TqvFolder>(Takeoff, false, QString(), QStringLiteral("Floor 1"));
            TqvTreeObject* inner = area(floor, "inner wall");
            area(inner, "WALL paint");
            // Matches "w" but not "wa", so in the fast typing test a row left over from the first
            // key would show by this name.
            area(floor, "Window");
            TqvTreeObject::New<TqvFolder>(Takeoff, false, QString(), QStringLiteral("Walls folder"));
            // Has "wall" at the end of the word, so it is found only if the text may match
            // anywhere in a name.
            area(Takeoff, "Drywall");
            // Templates of one storage.
            TqvTreeObject* storages = Root()->Items()->FindOrNew(QStringLiteral("Storages"), TqvFolder::StaticClass());
            TqvTreeObject* storage = TqvTreeObject::New<TqvFolder>(storages, false, QString(), QStringLiteral("Local"));
            TqvTreeObject* templates =
                TqvTreeObject::New<TqvFolder>(storage, false, QString(), QStringLiteral("Templates"));
            // Unlike a folder below Takeoff, this one is listed itself: "wall" gives "Walls" and
            // then "Block wall".
            TqvTreeObject* tab = TqvTreeObject::New<TqvFolder>(templates, false, QString(), QStringLiteral("Walls"));
            Template = TqvTreeObject::New<TqvItem>(tab, false, QString(), QStringLiteral("Block wall"));
            TqvTreeObject::New<TqvItem>(tab, false, QString(), QStringLiteral("Door"));
        });
        Ribbon = new RibbonForm;
        Box = new TqvSearchBox;
        Box->setGeometry(100, 100, 70, 21);
        Box->show();
        // Qt gives keyboard focus within the active window, so the window is activated before
        // setFocus.
        QApplication::setActiveWindow(Box);
        Box->setFocus();
    }
    void TearDown() override
    {
        // The budget is static and the fast typing test sets it to 0. Putting it back here also
        // covers a test that an assertion ended early.
        TqvSearchRun::SliceBudget = 8;
        delete Box;
        // Null after the popup size test, which deletes the ribbon itself; delete then does
        // nothing.
        delete Ribbon;
        if (Job() && Job()->LinkedObject())
            Job()->Close();
    }
    TqvTreeObject* area(TqvTreeObject* AParent, const char* AName)
    {
        return TqvTreeObject::New<TqvArea>(AParent, false, QString(), QString::fromLatin1(AName));
    }
    // Runs the slices until every search has ended.
    void finish()
    {
        // The limit of 10 seconds turns a search that doesn't end into a failed test instead of a
        // hang.
        QElapsedTimer t;
        t.start();
        do
            QCoreApplication::processEvents();
        while (Box->Searching() && t.elapsed() < 10000);
        // A failed ASSERT leaves this helper, not the test that called it, so the caller's own
        // checks still run.
        ASSERT_FALSE(Box->Searching());
    }
    // The keys go to the box, not to the popup's edit; the box opens the popup and the text lands
    // in Edit().
    void type(const char* AText)
    {
        QTest::keyClicks(Box, QString::fromLatin1(AText));
        finish();
    }

    RecordingTools Tools;
    EditRecorder Edits;
    TqvTreeObject* House = nullptr;
    TqvTreeObject* Takeoff = nullptr;
    TqvPage* Page = nullptr;
    TqvTreeObject* Template = nullptr;
    RibbonForm* Ribbon = nullptr;
    TqvSearchBox* Box = nullptr;
    // Constructed before SetUp and destroyed after TearDown, so both can use what it provides.
    ShellTestScope Shell{ShellTestScope::WithoutShellServices};
};

TEST_F(SearchBoxTest, WallListsEveryTakeoffItemAtAnyDepthInTreeOrderAndTheMatchingTemplatesAndCommands)
{
    Job()->Open(House);
    type("wall");
    EXPECT_TRUE(Box->DroppedDown());
    EXPECT_EQ(Box->Edit()->text(), "wall");
    // Depth first: "WALL paint" follows its parent "inner wall", and both come before "Drywall",
    // which was added to Takeoff after Floor 1. Case is ignored.
    EXPECT_EQ(Box->ExistingItemsListBox()->Texts(), (QStringList{"Wall", "inner wall", "WALL paint", "Drywall"}));
    EXPECT_EQ(Box->TemplatesListBox()->Texts(), (QStringList{"Walls", "Block wall"}));
    EXPECT_EQ(Box->CommandsListBox()->Texts(), (QStringList{"Draw Wall", "Wallpaper Finish"}));
    // The templates list has the keyboard and its first row.
    EXPECT_EQ(Box->FocusedListBox(), Box->TemplatesListBox());
    EXPECT_EQ(Box->TemplatesListBox()->FocusedIndex(), 0);

    // Another text lists afresh.
    QTest::keyClick(Box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Box, "k wall");
    finish();
    // The text may span a space: "k wall" lies inside "Block wall", while no takeoff item contains
    // it.
    EXPECT_EQ(Box->TemplatesListBox()->Texts(), QStringList{"Block wall"});
    EXPECT_TRUE(Box->ExistingItemsListBox()->Texts().isEmpty());
}

TEST_F(SearchBoxTest, WithoutAJobOnlyCommandsAreListed)
{
    type("wall");
    EXPECT_TRUE(Box->ExistingItemsListBox()->Texts().isEmpty());
    EXPECT_TRUE(Box->TemplatesListBox()->Texts().isEmpty());
    EXPECT_EQ(Box->CommandsListBox()->Texts(), (QStringList{"Draw Wall", "Wallpaper Finish"}));
}

TEST_F(SearchBoxTest, FastTypingLeavesOnlyTheLastGenerationsRows)
{
    // Enough items that each walk takes many of the smallest slices.
    WithoutUndo([this] {
        // Gives 150 "Wall bay" for the odd numbers and 150 "Wainscot" for the even ones.
        // "Wainscot" matches "w" and "wa" but not "wal", so such a row at the end can only come
        // from one of the first two searches.
        for (int i = 0; i < 300; ++i)
            area(Takeoff, i % 2 ? "Wall bay" : "Wainscot");
    });
    Job()->Open(House);
    TqvSearchRun::SliceBudget = 0;
    const uint64_t before = Box->ExistingItemsSearch()->Generation();
    // One slice of each generation runs before the next key.
    for (const char* key : {"w", "a", "l", "l"}) {
        QTest::keyClicks(Box, QString::fromLatin1(key));
        QCoreApplication::processEvents();
        // If the walk were already over, the next key would have no running search to replace and
        // the test would prove nothing.
        ASSERT_TRUE(Box->Searching());
    }
    finish();
    // One generation per key, though the first three searches were replaced before they ended.
    EXPECT_EQ(Box->ExistingItemsSearch()->Generation(), before + 4);
    const QStringList rows = Box->ExistingItemsListBox()->Texts();
    // SetUp's four matches plus the 150 "Wall bay" rows. The bays were added to Takeoff last, so
    // in tree order they follow "Drywall".
    EXPECT_EQ(rows.size(), 4 + 150);
    EXPECT_EQ(rows.count("Wainscot"), 0) << "rows of an older generation were added";
    EXPECT_EQ(rows.count("Window"), 0);
    EXPECT_EQ(rows.mid(0, 4), (QStringList{"Wall", "inner wall", "WALL paint", "Drywall"}));
}

TEST_F(SearchBoxTest, SpaceInTheEmptyBoxOpensThePopupAndIsNotTypedAfterTextItIs)
{
    QTest::keyClick(Box, Qt::Key_Space);
    EXPECT_TRUE(Box->DroppedDown());
    EXPECT_EQ(Box->Edit()->text(), "");
    EXPECT_EQ(Box->Edit()->placeholderText(), "Search");
    // Still empty: swallowed again.
    QTest::keyClick(Box, Qt::Key_Space);
    EXPECT_EQ(Box->Edit()->text(), "");
    QTest::keyClicks(Box, "a b");
    EXPECT_EQ(Box->Edit()->text(), "a b");
    QTest::keyClick(Box, Qt::Key_Escape);
    EXPECT_FALSE(Box->DroppedDown());
    EXPECT_EQ(Box->text(), "");
    // A letter in the closed box opens it with the letter typed.
    QTest::keyClick(Box, Qt::Key_D);
    EXPECT_TRUE(Box->DroppedDown());
    // Just "d", not "a bd": Escape dropped the earlier text together with the popup.
    EXPECT_EQ(Box->Edit()->text(), "d");
}

TEST_F(SearchBoxTest, EnterOnAnExistingItemRecordsANewSectionOnTheActivePage)
{
    Job()->Open(House);
    type("paint");
    // The existing items are one step right of the templates. "WALL paint" is the sole takeoff
    // item that contains "paint", so it is row 0.
    QTest::keyClick(Box, Qt::Key_Right);
    ASSERT_EQ(Box->FocusedListBox(), Box->ExistingItemsListBox());
    ASSERT_EQ(Box->ExistingItemsListBox()->FocusedIndex(), 0);
    QTest::keyClick(Box, Qt::Key_Return);
    EXPECT_FALSE(Box->DroppedDown());
    // Recording holds whatever BeginRecord was given. The cast shows that it is a section and not
    // the takeoff item itself, which must be its parent; its page must be Tools.Active.
    auto* section = dynamic_cast<TqvSection*>(Tools.Recording);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->Parent()->GetName(), "WALL paint");
    EXPECT_EQ(section->GetPage(), Page);
    EXPECT_EQ(UndoGroupName(), "Record Points");
}

TEST_F(SearchBoxTest, EnterOnACommandPerformsItAndOnATemplateLaunchesIt)
{
    Job()->Open(House);
    type("wall");
    // Left from the templates wraps round to the commands, where row 0 is "Draw Wall".
    QTest::keyClick(Box, Qt::Key_Left);
    ASSERT_EQ(Box->FocusedListBox(), Box->CommandsListBox());
    QTest::keyClick(Box, Qt::Key_Return);
    EXPECT_FALSE(Box->DroppedDown());
    EXPECT_EQ(Ribbon->Triggered, QStringList{"Draw &Wall"});

    // The template's launch action copies it into the job's takeoff folder;
    // its input dialog shows unless SUPPRESSINPUTONLAUNCH is set.
    WithoutUndo(
        [this] { Template->Properties()->SetValue(QStringLiteral("LaunchAction"), Value(QStringLiteral("Record"))); });
    // Counts over both passes: the first launch's copy stays in Takeoff, so the second pass has to
    // find 2.
    int copies = 0;
    for (bool suppress : {false, true}) {
        WithoutUndo([&] { Template->Properties()->SetValue(QStringLiteral("SuppressInputOnLaunch"), Value(suppress)); });
        Edits.Edits = 0;
        type("block");
        // The first pass follows an Enter in the commands list, so the list is set outright
        // instead of being left to the box.
        Box->SetFocusedListBox(Box->TemplatesListBox());
        ASSERT_EQ(Box->TemplatesListBox()->FocusedRow()->Object.Get(), Template);
        QTest::keyClick(Box, Qt::Key_Return);
        EXPECT_FALSE(Box->DroppedDown());
        int now = 0;
        // Looks at the direct children of Takeoff, which is where a launched copy belongs.
        for (int i = 0; i < Takeoff->Items()->Count(); ++i)
            now += Takeoff->Items()->GetItem(i)->GetName() == QLatin1String("Block wall");
        EXPECT_EQ(now, ++copies) << suppress;
        EXPECT_EQ(Edits.Edits, suppress ? 0 : 1) << suppress;
        EXPECT_EQ(UndoTargetName(), QStringLiteral("Launch")) << suppress;
    }
    // Undo takes back the last copy.
    CancelChanges();
    int left = 0;
    for (int i = 0; i < Takeoff->Items()->Count(); ++i)
        left += Takeoff->Items()->GetItem(i)->GetName() == QLatin1String("Block wall");
    // Of the 2 copies 1 is left: the undo covers a single launch, not both.
    EXPECT_EQ(left, copies - 1);
}

TEST_F(SearchBoxTest, RightAndLeftCycleTheListsAndUpAndDownMoveOverRows)
{
    Job()->Open(House);
    type("wall");
    TqvSearchBoxListBox* t = Box->TemplatesListBox();
    TqvSearchBoxListBox* e = Box->ExistingItemsListBox();
    TqvSearchBoxListBox* c = Box->CommandsListBox();
    // Each step starts in the list where the one before ended, the first in the templates. Right
    // goes from templates to existing items to commands, Left the other way. The third, fourth and
    // seventh steps wrap round an end.
    const struct
    {
        Qt::Key Key;
        TqvSearchBoxListBox* Focused;
    } steps[] = {{Qt::Key_Right, e}, {Qt::Key_Right, c}, {Qt::Key_Right, t}, {Qt::Key_Left, c},
                 {Qt::Key_Left, e},  {Qt::Key_Left, t},  {Qt::Key_Left, c}};
    for (const auto& s : steps) {
        QTest::keyClick(Box, s.Key);
        EXPECT_EQ(Box->FocusedListBox(), s.Focused);
        // Enter acts on the focused row, so a list that takes the keyboard must have one.
        EXPECT_GE(Box->FocusedListBox()->FocusedIndex(), 0);
    }
    // The row index carries over, limited to the new list's last row.
    Box->SetFocusedListBox(e);
    // Five presses are more than the list's four rows, so Down has to stop at index 3 and not wrap
    // to the top.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(Box, Qt::Key_Down);
    EXPECT_EQ(e->FocusedIndex(), 3);
    QTest::keyClick(Box, Qt::Key_Up);
    EXPECT_EQ(e->FocusedIndex(), 2);
    QTest::keyClick(Box, Qt::Key_Right);
    // Row 2 carried into a list of two rows becomes row 1.
    EXPECT_EQ(c->FocusedIndex(), 1);
    // The arrows also reach the edit.
    EXPECT_EQ(Box->Edit()->text(), "wall");
}

TEST_F(SearchBoxTest, AResizedPopupReopensAtThatSizeAfterTheSettingsAreReloaded)
{
    Box->DropDown();
    EXPECT_EQ(Box->PopupWindow()->size(), QSize(SEARCHWIDTH, SEARCHHEIGHT));
    // The popup's corner lies on the box's corner, so its edit covers the box.
    EXPECT_EQ(Box->PopupWindow()->pos(), Box->mapToGlobal(QPoint(0, 0)));
    Box->PopupWindow()->resize(600, 300);
    // The three lists share the width evenly: 600 / 3 = 200.
    EXPECT_EQ(Box->TemplatesListBox()->width(), 200);
    EXPECT_EQ(Box->CommandsHeader()->width(), 200);
    EXPECT_EQ(Box->CommandsHeader()->height(), 20);
    // The strip right of the edit is cut out of the popup's shape.
    EXPECT_FALSE(Box->PopupWindow()->mask().contains(QPoint(100, 10)));
    // The box is 70 wide and 21 high. (10, 10) lies in the edit and (100, 30) below its strip, so
    // both belong to the shape, while (100, 10) is beside the edit.
    EXPECT_TRUE(Box->PopupWindow()->mask().contains(QPoint(10, 10)));
    EXPECT_TRUE(Box->PopupWindow()->mask().contains(QPoint(100, 30)));
    // The popup is closed and the changes are posted before the root goes, so that the size can be
    // read when the root is loaded again.
    Box->ClosePopup();
    PostChanges();
    delete Box;
    // Cleared at once, because TearDown deletes this pointer again.
    Box = nullptr;
    delete Ribbon;
    Ribbon = nullptr;
    FinalizeRoot();
    // Loads the same data folder again. The new box shares no memory with the old one, so it can
    // know the size only from what was stored.
    InitializeRoot(Shell.Data.path());
    Box = new TqvSearchBox;
    Box->show();
    Box->DropDown();
    EXPECT_EQ(Box->PopupWindow()->size(), QSize(600, 300));
}

TEST_F(SearchBoxTest, TheFocusedListShowsTheHighlightAndTheOthersTheInactiveColour)
{
    Job()->Open(House);
    type("wall");
    // FocusRow picks a list's row without moving the keyboard: the commands list comes last here,
    // yet the templates list stays the focused one.
    for (TqvSearchBoxListBox* l : {Box->TemplatesListBox(), Box->ExistingItemsListBox(), Box->CommandsListBox()})
        l->FocusRow(0);
    // With equal colours the checks below could not tell the focused list from the others.
    ASSERT_NE(Box->StyleColor(), Box->InactiveStyleColor());
    auto probe = [](TqvSearchBoxListBox* AList) {
        const QRect row = AList->visualItemRect(AList->Row(0));
        const QImage image = AList->viewport()->grab().toImage();
        // Right of the text, inside the row.
        return image.pixelColor(row.right() - 3, row.center().y());
    };
    EXPECT_EQ(probe(Box->TemplatesListBox()), Box->StyleColor());
    EXPECT_EQ(probe(Box->ExistingItemsListBox()), Box->InactiveStyleColor());
    EXPECT_EQ(probe(Box->CommandsListBox()), Box->InactiveStyleColor());
    // Both lists have to repaint, the one that gains the keyboard and the one that loses it.
    QTest::keyClick(Box, Qt::Key_Right);
    EXPECT_EQ(probe(Box->TemplatesListBox()), Box->InactiveStyleColor());
    EXPECT_EQ(probe(Box->ExistingItemsListBox()), Box->StyleColor());
}

TEST_F(SearchBoxTest, TheBoxStaysTwentyOnePixelsHigh)
{
    // The box holds its own height, so the 40 asked for has no effect.
    Box->resize(70, 40);
    EXPECT_EQ(Box->height(), 21);
}
}

} // namespace qvSearchBoxTestFile
