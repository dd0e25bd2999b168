// The Estimating tab beside the Takeoff tab and its plan view: Go To Page
// shows a page where the focused item has sections and selects them with
// their labels, the plan view's "Go To Item in Estimating" finds the row,
// and the record hot key starts recording the focused item on the plan.
#include "../workspace/qvTakeoffTestSupport.h"
#include "estimating/EstimatingForm.h"
#include "estimating/qvEstimatingServices.h"
#include "platform/qvKeys.h"
#include "pages/qvArea.h"
#include "pages/qvSections.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvTabButtons.h"

#include <QMenu>

namespace {

// The Estimating form is put beside the Takeoff tab that the base fixture provides, so both work
// on the same job and main window. Here Form is the Takeoff tab and Estimating the tab under test.
// The helpers build pages, areas and sections outside the undo list; the tests then move between
// the tabs by menu, service call or key and check which tab is in front and what is selected. A
// row has to be loaded by showing the Estimating tab before it can be focused.
class EstimatingPlanTest : public TakeoffFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because it provides Main, which the form is created on. The job
        // must be open before House can be used below.
        TakeoffFixture::SetUp();
        InstallEstimatingServices();
        Estimating = TqvDockForm::Create<TEstimatingForm>(Main);
        EstimatingForm = Estimating;
        OpenJob();
        WithoutUndo([this] {
            Takeoff = House->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
        });
    }
    void TearDown() override
    {
        // The base takes its own things down first. The two global hooks are then cleared, so that
        // the next test does not find pointers left by this one.
        TakeoffFixture::TearDown();
        SetEstimatingWindow(nullptr);
        SetPlanViewCommands(nullptr);
    }
    TqvPage* NewPage(const QString& AName)
    {
        TqvPage* page = nullptr;
        WithoutUndo([&] {
            TqvRasterGraphic graphic(TdxPNGImageClass(), Filled(200, 200));
            page = AddPage(House, maIntoBottom, AName, &graphic);
            page->SetScaleX(10);
            page->SetScaleUnits(QStringLiteral("FT"));
        });
        return page;
    }
    // A section of the area on the page with a label below it.
    TqvSection* SectionOn(TqvTreeObject* AArea, TqvPage* APage, TqvDrawObject** ALabel = nullptr)
    {
        TqvSection* section = nullptr;
        WithoutUndo([&] {
            // The area is the section's parent, while the page is where it is drawn. One area can
            // therefore have sections on several pages.
            section = TqvDrawObject::NewOnPage<TqvAreaSection>(AArea, APage, QStringLiteral("Section"));
            for (const TFloatPoint& p : {TFloatPoint{10, 10}, TFloatPoint{60, 10}, TFloatPoint{60, 60}})
                section->GetPoints()->New()->SetPoint(p);
            // The label is a child of the section, not of the area. This is how selecting a
            // section can bring its label along.
            TqvDrawObject* label = TqvDrawObject::NewOnPage(FindQvClass(QStringLiteral("Note")), section, APage,
                                                            QStringLiteral("Label"), QStringLiteral("Label"));
            if (ALabel)
                *ALabel = label;
        });
        return section;
    }
    TqvTreeObject* NewArea(TqvTreeObject* AParent, const QString& AName)
    {
        TqvTreeObject* o = nullptr;
        WithoutUndo([&] { o = TqvTreeObject::New<TqvArea>(AParent, false, QStringLiteral("Area"), AName); });
        return o;
    }
    void ShowEstimating()
    {
        Estimating->SetFocus();
        QApplication::processEvents();
    }
    TqvcxEstimatingTreeList* Grid() const { return Estimating->tlEstimating; }
    TqvcxTreeListNode* RowOf(TqvTreeObject* AObject) const { return Grid()->Model()->FindTreeObject(AObject); }
    void FocusRow(TqvTreeObject* AObject)
    {
        Main->activateWindow();
        // Key presses and focus need an active window, and activation comes from the window system
        // some time after the request.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
        Grid()->setFocus();
        // The parents are expanded first, so that the focus does not go to a row hidden in a
        // collapsed branch.
        Grid()->ExpandTo(RowOf(AObject));
        Grid()->SetFocusedNode(RowOf(AObject));
        QApplication::processEvents();
    }
    QStringList GotoPageEntries()
    {
        // The menu is filled on request for the focused row, so it is refreshed here instead of
        // being opened on screen.
        Estimating->UpdateGotoPageMenu();
        // A hidden menu is returned as an entry of its own, so the tests can tell it from a
        // visible menu without entries.
        if (!Estimating->miGotoPage->menuAction()->isVisible())
            return {QStringLiteral("(hidden)")};
        QStringList r;
        for (QAction* a : Estimating->miGotoPage->actions())
            r << a->text();
        return r;
    }
    QList<TqvObject*> Selection() const
    {
        // AsList hands over a list that the caller must free; the entries are copied out before it
        // goes.
        std::unique_ptr<TqvSimpleObjectList> l(SelectedObjects()->AsList());
        return l->List();
    }

    ScriptedDialogService Dialogs;
    TEstimatingForm* Estimating = nullptr;
    TqvTreeObject* Takeoff = nullptr;
};

TEST_F(EstimatingPlanTest, GoToPageListsThePagesWithSectionsAndSelectsThemThere)
{
    TqvPage* first = NewPage(QStringLiteral("First Floor"));
    TqvPage* second = NewPage(QStringLiteral("Second Floor"));
    NewPage(QStringLiteral("Roof"));
    TqvTreeObject* floor = NewArea(Takeoff, QStringLiteral("Floor"));
    TqvDrawObject* label = nullptr;
    // The section on the second page is made first, yet the menu is expected to name First Floor
    // first, so the entries do not follow the order in which sections were made. Roof has no
    // section and must not be listed.
    TqvSection* onSecond = SectionOn(floor, second, &label);
    TqvSection* onFirst = SectionOn(floor, first);
    TqvTreeObject* empty = NewArea(Takeoff, QStringLiteral("Ceiling"));
    TqvTreeObject* folder = nullptr;
    WithoutUndo([&] { folder = TqvTreeObject::New<TqvFolder>(Takeoff, false, QStringLiteral("Folder"), "Walls"); });
    ShowEstimating();

    const struct
    {
        const char* Name;
        TqvTreeObject* Row;
        QStringList Want;
    } cases[] = {
        {"item", floor, {"First Floor", "Second Floor"}},
        {"item without sections", empty, {"<No takeoff data>"}},
        {"other row", folder, {"(hidden)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FocusRow(c.Row);
        EXPECT_EQ(GotoPageEntries(), c.Want);
    }

    // The last case left the folder focused with its menu hidden, so the focus and the entries are
    // set up again. Entry 1 is then Second Floor.
    FocusRow(floor);
    GotoPageEntries();
    Estimating->miGotoPage->actions().at(1)->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(Form->isVisible()) << "the Takeoff tab comes forward";
    EXPECT_EQ(View->Page(), second);
    const QList<TqvObject*> selected = Selection();
    // The two are the section on that page and its label. The same area's section on the first
    // page stays unselected.
    EXPECT_EQ(selected.size(), 2);
    EXPECT_TRUE(selected.contains(onSecond));
    EXPECT_TRUE(selected.contains(label));
    EXPECT_FALSE(selected.contains(onFirst));
}

TEST_F(EstimatingPlanTest, GoToItemInEstimatingSelectsTheSectionsItemRow)
{
    TqvPage* page = ShowPage(300, 300, 10);
    TqvTreeObject* walls = nullptr;
    WithoutUndo([&] { walls = TqvTreeObject::New<TqvFolder>(Takeoff, false, QStringLiteral("Folder"), "Walls"); });
    // The area lies inside a folder, so its row can only be reached by expanding Walls, which is
    // checked below.
    TqvTreeObject* north = NewArea(walls, QStringLiteral("North"));
    TqvSection* section = SectionOn(north, page);
    TqvTreeObject* other = NewArea(Takeoff, QStringLiteral("Other"));

    // The tab loads its rows when it first comes forward, so the first call
    // already finds the row.
    ASSERT_FALSE(Estimating->isVisible());
    // The call goes through the service that the plan view uses, with the item that owns the
    // section and not the section itself.
    PlanViewCommands()->GoToItemInEstimating(section->ParentTakeoffItem());
    QApplication::processEvents();
    EXPECT_TRUE(Estimating->isVisible());
    ASSERT_TRUE(RowOf(north));
    EXPECT_TRUE(Grid()->isExpanded(Grid()->IndexOfNode(RowOf(walls))));
    EXPECT_EQ(Grid()->GetFocusedTreeObject(), north);
    EXPECT_TRUE(Grid()->NodeSelected(RowOf(north)));
    EXPECT_FALSE(Grid()->NodeSelected(RowOf(other)));

    // An object without a row: false, the tab still in front.
    Form->SetFocus();
    QApplication::processEvents();
    // A page is no part of the takeoff, so it has no row in the grid.
    EXPECT_FALSE(Estimating->GoToItem(page));
    EXPECT_TRUE(Estimating->isVisible());
}

TEST_F(EstimatingPlanTest, TheRecordKeyStartsRecordingTheFocusedItemOnTheTakeoffTab)
{
    ShowPage(300, 300, 10);
    TqvTreeObject* floor = NewArea(Takeoff, QStringLiteral("Floor"));
    ShowEstimating();
    FocusRow(floor);
    // The Takeoff tab must be hidden at first, or its being visible after the key would prove
    // nothing.
    ASSERT_FALSE(Form->isVisible());

    QTest::keyClick(Grid(), Qt::Key_R);
    QApplication::processEvents();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Main->TabButtons()->SelectedButton(), Main->TabButtons()->GetItem(0));
    ASSERT_TRUE(Recording());
    // The area had no children before, so the one counted here came from starting to record.
    EXPECT_EQ(floor->Items()->Count(), 1);
}

TEST_F(EstimatingPlanTest, TheTakeoffTabsHotKeyBringsTheEstimatingTabForward)
{
    WithoutUndo([] {
        // The hot key is stored as one integer, the Ctrl flag combined with the letter's code. The
        // form must match it against the key event sent below.
        Settings()->SetSetting(QStringLiteral("ToggleImageEstimatingHotKey"), Value(int(qvKeys::scCtrl | 'E')), false);
    });
    ASSERT_FALSE(Estimating->isVisible());
    // The way to the Estimating tab is taken by calling the window directly; only the way back is
    // made with the key.
    EstimatingWindow()->SetFocus();
    QApplication::processEvents();
    EXPECT_TRUE(Estimating->isVisible());
    EXPECT_EQ(Main->TabButtons()->SelectedButton(), Main->TabButtons()->GetTabWithForm(Estimating));

    // The same key from the Estimating tab goes back to the plan.
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
    Grid()->setFocus();
    QTest::keyClick(Grid(), Qt::Key_E, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_TRUE(Form->isVisible());
}

} // namespace
