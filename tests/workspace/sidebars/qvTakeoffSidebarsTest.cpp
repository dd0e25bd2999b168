// The Takeoff tab's side bars: panels built from the docking layout, groups
// shared with splitters and joined captions, the context menu, widths,
// heights, collapse, group order and a restart from the stored settings.
#include "TempDataDir.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTreeObjects.h"
#include "shell/forms/qvDockForm.h"
#include "shell/forms/qvNavBar.h"
#include "storage/qvRoot.h"
#include "workspace/sidebars/qvGradientSplitter.h"
#include "workspace/sidebars/qvGroupSplitter.h"
#include "workspace/sidebars/qvTakeoffSidebars.h"

#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Panels are created by the dock form list, which passes only the bar, so each takes its name from
// the static queue Names in order of creation. The name serves as object name and window title
// alike, and the tests find panels, captions and stored settings by it. Q_OBJECT in a .cpp file is
// why the .moc include stands at the end.
class TTestSidePanel : public TqvSidebarDockForm
{
    Q_OBJECT
public:
    explicit TTestSidePanel(QWidget* ANavBar) : TqvSidebarDockForm(ANavBar)
    {
        const QString name = Names.isEmpty() ? QStringLiteral("X") : Names.takeFirst();
        setObjectName(name);
        setWindowTitle(name);
    }
    static inline QStringList Names;
};

// Sends press, move and release to a widget (positions in its coordinates
// when the drag starts; the screen positions stay put while it moves).
void drag(QWidget* AWidget, const QPoint& AFrom, const QPoint& ATo)
{
    // The origin is read once, before the press, because a splitter moves under the pointer during
    // the drag. Local positions are worked out again for each event: dragging from (5, 2) to (5,
    // -28), a splitter that has followed by 30 pixels sees the release at (5, 2) again.
    const QPoint origin = AWidget->mapToGlobal(QPoint(0, 0));
    auto send = [AWidget, origin](QEvent::Type AType, const QPoint& APos, Qt::MouseButtons AButtons) {
        const QPoint global = origin + APos;
        QMouseEvent e(AType, QPointF(AWidget->mapFromGlobal(global)), QPointF(global), Qt::LeftButton, AButtons,
                      Qt::NoModifier);
        QApplication::sendEvent(AWidget, &e);
    };
    // sendEvent delivers at once, so the whole drag has been handled when this function returns.
    // The release carries no button state because the button is already up by then.
    send(QEvent::MouseButtonPress, AFrom, Qt::LeftButton);
    send(QEvent::MouseMove, ATo, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, ATo, Qt::NoButton);
}

// Looks at direct children only, so a tool button inside a docked panel is not taken for the
// caption.
QToolButton* header(TqvNavBarGroup* AGroup) { return AGroup->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly); }

// Follows the order of the bar and includes hidden groups, which still count in GroupCount.
QStringList captions(TqvNavBar* ABar)
{
    QStringList r;
    for (int i = 0; i < ABar->GroupCount(); ++i)
        r << ABar->Group(i)->Caption();
    return r;
}

// Each test has a data folder of its own. After SetUp the settings can be written with set(), so a
// test can prepare a stored layout before Build creates the widgets and applies it; menu() and
// drag() then act on the result, and text() and number() read what was stored.
class TakeoffSidebarsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallFormList();
        InitializeRoot(Data.path());
    }
    void TearDown() override
    {
        // The widgets go first, while the root and the form list they were built on still exist.
        // Deleting a null Owner does nothing.
        delete Owner;
        FinalizeRoot();
        FreeFormList();
    }
    // The work area as the Takeoff tab builds it: the side panels are
    // registered, loaded into the left bar and the layout is applied once
    // the area shows.
    void Build(const QStringList& ANames = {"A", "B", "C"})
    {
        Owner = new TqvForm;
        Owner->resize(900, 600);
        auto* center = new QWidget;
        Bars = new TqvTakeoffSidebars(Owner, center);
        auto* l = new QVBoxLayout(Owner);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(Bars->Splitter());
        // The names have to be queued before LoadRegisteredDockForms creates the panels that take
        // them. Panels gets its final size before the registration, since the addresses of its
        // elements are handed over and a later resize could move them.
        TTestSidePanel::Names = ANames;
        Panels.assign(ANames.size(), nullptr);
        for (int i = 0; i < ANames.size(); ++i)
            RegisterDockForm(&Panels[i], dlHomeSidebar, i);
        Bars->FLockNavbarUpdate = true;
        LoadRegisteredDockForms(dlHomeSidebar, Bars->NavBarLeft());
        Bars->FLockNavbarUpdate = false;
        Owner->show();
        // The layout is applied to a window that is already on screen. ASSERT_TRUE returns from
        // the enclosing function, which is why Build has to return void.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Owner));
        Bars->ApplyCurrentLayout();
        QApplication::processEvents();
    }
    // Posts what was written, ends the run and starts again from the
    // stored settings.
    void Restart(const QStringList& ANames = {"A", "B", "C"})
    {
        PostChanges();
        delete Owner;
        // Cleared at once, so that TearDown does not delete the old window again if a step before
        // Build fails.
        Owner = nullptr;
        FinalizeRoot();
        FreeFormList();
        InstallFormList();
        InitializeRoot(Data.path());
        Build(ANames);
    }
    // The stored layout, read and arranged by the test outside the undo
    // history as the program keeps it.
    TqvPropertyList* layout()
    {
        TqvPropertyList* r = nullptr;
        WithoutUndo([&] { r = Settings()->DockingLayoutProperties(); });
        return r;
    }
    void set(const QString& AName, const Value& AValue)
    {
        WithoutUndo([&] { layout()->SetValue(AName, AValue); });
    }
    QString text(const QString& AName) { return layout()->GetValueString(AName, QStringLiteral("-")); }
    // -100 means that nothing is stored. Neither 0 nor -1 would do, as both occur as stored
    // values: 0 as an index or order, -1 as the number of visible groups.
    int number(const QString& AName) { return layout()->GetValueInt(AName, -100); }
    TTestSidePanel* panel(const QString& AName)
    {
        for (TTestSidePanel* p : Panels)
            if (p->objectName() == AName)
                return p;
        return nullptr;
    }
    // Opens the bar menu for the group and triggers the entry at APath.
    void menu(TqvNavBarGroup* AGroup, const QStringList& APath)
    {
        // Each level of APath is looked up by its text in the menu of the level before, so {"Dock
        // With", "A"} opens one submenu and triggers the entry A in it.
        Bars->PopupSidebarMenu(AGroup, QPoint(10, 10));
        QMenu* m = Bars->SidebarMenu();
        QAction* found = nullptr;
        for (int i = 0; i < APath.size(); ++i) {
            // Cleared for each level, so that a missing entry fails instead of reusing the match
            // of the level above.
            found = nullptr;
            for (QAction* a : m->actions())
                if (a->text() == APath[i])
                    found = a;
            ASSERT_NE(found, nullptr) << APath.join(" > ").toStdString();
            if (i + 1 < APath.size()) {
                ASSERT_NE(found->menu(), nullptr);
                m = found->menu();
            }
        }
        Bars->SidebarMenu()->hide();
        found->trigger();
        QApplication::processEvents();
    }

    TempDataDir Data;
    TqvForm* Owner = nullptr;
    TqvTakeoffSidebars* Bars = nullptr;
    std::vector<TTestSidePanel*> Panels;
};

// ---- Groups and their splitters --------------------------------------------------------------

TEST_F(TakeoffSidebarsTest, ByDefaultEveryPanelHasAGroupOfItsOwnInTheLeftBar)
{
    Build();
    EXPECT_EQ(captions(Bars->NavBarLeft()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(Bars->NavBarRight()->GroupCount(), 0);
    EXPECT_EQ(Bars->NavBarLeft()->ActiveGroup(), Bars->NavBarLeft()->Group(0));
    for (TTestSidePanel* p : Panels) {
        EXPECT_TRUE(p->Docked());
        EXPECT_TRUE(Bars->GetSlidersList(p->NavBarGroup()).isEmpty());
    }
    EXPECT_EQ(Bars->NavBarLeft()->MaxVisibleGroups(), -1);
}

TEST_F(TakeoffSidebarsTest, DockingAThirdPanelWithAGroupOfTwoGivesTwoSplittersAndTheJoinedCaption)
{
    Build();
    TqvNavBar* left = Bars->NavBarLeft();
    menu(panel("B")->NavBarGroup(), {"Dock With", "A"});
    TqvNavBarGroup* group = panel("A")->NavBarGroup();
    EXPECT_EQ(panel("B")->NavBarGroup(), group);
    EXPECT_EQ(group->Caption(), QStringLiteral("A, B"));
    EXPECT_EQ(Bars->GetSlidersList(group).size(), 1);

    // With several panels the menu has one submenu per panel.
    menu(panel("C")->NavBarGroup(), {"Dock With", "A, B"});
    EXPECT_EQ(panel("C")->NavBarGroup(), group);
    EXPECT_EQ(group->Caption(), QStringLiteral("A, B, C"));
    EXPECT_EQ(Bars->GetSlidersList(group).size(), 2);
    EXPECT_EQ(captions(left), QStringList{"A, B, C"}) << "the emptied groups go";
    // The stored partner is the panel A, though the chosen entry read "A, B".
    EXPECT_EQ(text("C DockWith"), QStringLiteral("A"));
    EXPECT_EQ(number("A DockWithIndex"), 0);
    EXPECT_EQ(number("B DockWithIndex"), 1);
    EXPECT_EQ(number("C DockWithIndex"), 2);

    // Stacked top to bottom with a splitter between each two, no overlap,
    // sharing the group's height.
    QWidget* control = group->Control();
    const QList<QWidget*> sliders = Bars->GetSlidersList(group);
    EXPECT_EQ(panel("A")->y(), 0);
    // QRect's bottom() is the last row inside, so the next widget starts at bottom() + 1. A panel
    // from 0 with height 100 has bottom 99 and its splitter starts at 100.
    EXPECT_EQ(sliders[0]->y(), panel("A")->geometry().bottom() + 1);
    EXPECT_EQ(panel("B")->y(), sliders[0]->geometry().bottom() + 1);
    EXPECT_EQ(sliders[1]->y(), panel("B")->geometry().bottom() + 1);
    EXPECT_EQ(panel("C")->y(), sliders[1]->geometry().bottom() + 1);
    EXPECT_EQ(panel("C")->geometry().bottom(), control->height() - 1);
    // B gets an integer third of the whole height, so the space for the splitters comes out of A
    // and C.
    EXPECT_EQ(panel("B")->height(), control->height() / 3);

    // "<none>" takes a panel out again into a new group of its bar.
    menu(group, {"B", "Dock With", "<none>"});
    EXPECT_NE(panel("B")->NavBarGroup(), group);
    EXPECT_EQ(group->Caption(), QStringLiteral("A, C"));
    EXPECT_EQ(Bars->GetSlidersList(group).size(), 1);
    // Taken out, B names itself as its partner and its index starts from 0 again.
    EXPECT_EQ(number("B DockWithIndex"), 0);
    EXPECT_EQ(text("B DockWith"), QStringLiteral("B"));
}

TEST_F(TakeoffSidebarsTest, TheStoredLayoutGroupsPanelsInTheirOrderAndIgnoresMissingPanels)
{
    set("C DockWith", Value("A"));
    set("C DockWithIndex", Value(int32_t(0)));
    set("A DockWithIndex", Value(int32_t(1)));
    set("B DockWith", Value("Gone"));
    Build();
    // C is stored as docked with A, yet the caption starts with C because index 0 precedes 1. B
    // names a panel that does not exist and gets a group of its own.
    EXPECT_EQ(captions(Bars->NavBarLeft()), (QStringList{"C, A", "B"}));
    EXPECT_EQ(panel("B")->NavBarGroup()->Caption(), QStringLiteral("B"));
    EXPECT_EQ(panel("C")->y(), 0) << "the lower index goes first";
}

TEST_F(TakeoffSidebarsTest, UndockingOneOfTwoLeavesTheOtherFillingTheGroupWithoutSplitter)
{
    set("B DockWith", Value("A"));
    set("B DockWithIndex", Value(int32_t(1)));
    Build();
    TqvNavBarGroup* group = panel("A")->NavBarGroup();
    ASSERT_EQ(Bars->GetSlidersList(group).size(), 1);

    menu(group, {"B", "Undock"});
    EXPECT_FALSE(panel("B")->Docked());
    EXPECT_TRUE(Bars->GetSlidersList(group).isEmpty());
    EXPECT_EQ(group->Caption(), QStringLiteral("A"));
    EXPECT_EQ(panel("A")->geometry(), group->Control()->rect());
    EXPECT_EQ(text("BDockState"), QStringLiteral("Undocked"));

    // Docked again, it returns to the group, last.
    panel("B")->SetDocked(true);
    EXPECT_EQ(Bars->GetSlidersList(group).size(), 1);
    EXPECT_EQ(group->Caption(), QStringLiteral("A, B"));
}

TEST_F(TakeoffSidebarsTest, AGroupWhosePanelsAllFloatIsHiddenAndComesBackOnDocking)
{
    Build({"A", "B"});
    TqvNavBarGroup* group = panel("B")->NavBarGroup();
    panel("B")->SetDocked(false);
    EXPECT_TRUE(group->isHidden());
    // The empty group keeps its place in the bar, so docking brings back the same object.
    EXPECT_EQ(Bars->NavBarLeft()->GroupCount(), 2);
    panel("B")->SetDocked(true);
    EXPECT_FALSE(group->isHidden());
}

// ---- Bars ---------------------------------------------------------------------------------------------

TEST_F(TakeoffSidebarsTest, ABarIsShownWithItsSplitterOnlyWithGroupsAndShowsCaptionsOnlyForSeveral)
{
    set("C DockSide", Value("Right"));
    Build();
    TqvNavBar* left = Bars->NavBarLeft();
    TqvNavBar* right = Bars->NavBarRight();
    EXPECT_TRUE(left->isVisible());
    EXPECT_TRUE(right->isVisible());
    EXPECT_TRUE(Bars->SplitterRight()->isVisible());
    // A and B remain on the left, so captions are needed there to switch between the groups; the
    // right bar has C alone.
    EXPECT_TRUE(left->ShowGroupCaptions());
    EXPECT_TRUE(left->ShowOverflowPanel());
    EXPECT_FALSE(right->ShowGroupCaptions()) << "one group";
    EXPECT_FALSE(right->ShowOverflowPanel());
    EXPECT_FALSE(header(right->Group(0))->isVisible());

    menu(right->Group(0), {"Dock Left"});
    EXPECT_EQ(text("CDockSide"), QStringLiteral("Left"));
    EXPECT_EQ(right->GroupCount(), 0);
    EXPECT_FALSE(right->isVisible());
    EXPECT_FALSE(Bars->SplitterRight()->isVisible());
    EXPECT_TRUE(Bars->SplitterLeft()->isVisible());
    EXPECT_EQ(captions(left), (QStringList{"A", "B", "C"}));
}

TEST_F(TakeoffSidebarsTest, DockRightMovesThePanelAndWritesItsSide)
{
    Build();
    menu(panel("B")->NavBarGroup(), {"Dock Right"});
    EXPECT_EQ(panel("B")->NavBar(), Bars->NavBarRight());
    EXPECT_TRUE(panel("B")->Docked());
    EXPECT_EQ(text("BDockSide"), QStringLiteral("Right"));
    EXPECT_TRUE(Bars->NavBarRight()->isVisible());
    // B is missing here because its emptied group was removed and not merely hidden, as captions()
    // lists hidden groups too.
    EXPECT_EQ(captions(Bars->NavBarLeft()), (QStringList{"A", "C"}));
    EXPECT_EQ(captions(Bars->NavBarRight()), QStringList{"B"});
}

TEST_F(TakeoffSidebarsTest, ARightClickOnACaptionActivatesItsGroupAndOpensItsMenu)
{
    Build();
    TqvNavBarGroup* group = panel("C")->NavBarGroup();
    QTest::mouseClick(header(group), Qt::RightButton);
    EXPECT_EQ(Bars->NavBarLeft()->ActiveGroup(), group);
    EXPECT_EQ(Bars->MenuGroup(), group);
    QStringList entries;
    for (QAction* a : Bars->SidebarMenu()->actions())
        if (!a->isSeparator())
            entries << a->text();
    EXPECT_EQ(entries, (QStringList{"Undock", "Dock Left", "Dock Right", "Dock With", "Reset Layout"}));
    Bars->SidebarMenu()->hide();
}

TEST_F(TakeoffSidebarsTest, ResetLayoutWithoutADefaultGivesEveryPanelItsOwnGroupOnTheLeft)
{
    set("B DockSide", Value("Right"));
    set("C DockWith", Value("A"));
    set("A Sidebar Test", Value("gone after reset"));
    Build();
    ASSERT_EQ(captions(Bars->NavBarLeft()), QStringList{"A, C"});
    ASSERT_EQ(captions(Bars->NavBarRight()), QStringList{"B"});

    menu(Bars->NavBarRight()->Group(0), {"Reset Layout"});
    EXPECT_EQ(captions(Bars->NavBarLeft()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(Bars->NavBarRight()->GroupCount(), 0);
    EXPECT_FALSE(Bars->NavBarRight()->isVisible());
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Reset Sidebar Layout"));
    // The test made this entry up, so its loss shows that a reset is not limited to the docking
    // keys.
    EXPECT_EQ(text("A Sidebar Test"), QStringLiteral("-"));
    EXPECT_EQ(text("BDockSide"), QStringLiteral("-"));
    for (TTestSidePanel* p : Panels)
        EXPECT_TRUE(Bars->GetSlidersList(p->NavBarGroup()).isEmpty());
}

TEST_F(TakeoffSidebarsTest, ResetLayoutTakesTheDefaultLayoutWhenThereIsOne)
{
    Build();
    TqvTreeObject* docking = Settings()->Items()->ByName(QStringLiteral("Docking"));
    ASSERT_NE(docking, nullptr);
    // A default layout is an item named _Default below Docking. This one has no entry for B, which
    // therefore falls back to a group of its own on the left, while A follows C to the right.
    TqvTreeObject* def = TqvTreeObject::New<TqvItem>(docking, false, QString(), QStringLiteral("_Default"));
    def->Properties()->SetValue(QStringLiteral("A DockWith"), Value("C"));
    def->Properties()->SetValue(QStringLiteral("ADockSide"), Value("Right"));
    def->Properties()->SetValue(QStringLiteral("CDockSide"), Value("Right"));
    menu(Bars->NavBarLeft()->Group(0), {"Reset Layout"});
    EXPECT_EQ(captions(Bars->NavBarLeft()), QStringList{"B"});
    EXPECT_EQ(captions(Bars->NavBarRight()), QStringList{"A, C"});
    EXPECT_EQ(text("CDockSide"), QStringLiteral("Right")) << "the default became the current layout";
}

// ---- Sizes, order, collapse -----------------------------------------------------------------------

TEST_F(TakeoffSidebarsTest, ReleasingASplitterInAGroupStoresTheHeightsOfItsPanels)
{
    set("B DockWith", Value("A"));
    set("B DockWithIndex", Value(int32_t(1)));
    Build();
    TqvNavBarGroup* group = panel("A")->NavBarGroup();
    // value(0) gives a null pointer for an empty list, where operator[] would be out of range.
    QWidget* slider = Bars->GetSlidersList(group).value(0);
    ASSERT_NE(slider, nullptr);
    const int before = panel("B")->height();
    EXPECT_EQ(number("B DockedHeight"), -100) << "nothing stored before a release";
    // The pointer goes from y 2 to -28, 30 pixels up. B lies below the splitter and grows by 30
    // while A gives up the space.
    drag(slider, QPoint(5, 2), QPoint(5, -28));
    EXPECT_EQ(panel("B")->height(), before + 30);
    EXPECT_EQ(number("B DockedHeight"), before + 30);
    EXPECT_EQ(number("A DockedHeight"), panel("A")->height());
    EXPECT_EQ(slider->geometry().bottom() + 1, panel("B")->y());
}

TEST_F(TakeoffSidebarsTest, GroupsAreSortedByTheirStoredOrderAndDraggingStoresTheNewOrder)
{
    set("A NavButtonOrder", Value(int32_t(2)));
    set("B NavButtonOrder", Value(int32_t(0)));
    set("C NavButtonOrder", Value(int32_t(1)));
    Build();
    TqvNavBar* left = Bars->NavBarLeft();
    EXPECT_EQ(captions(left), (QStringList{"B", "C", "A"}));

    // Drag the caption of A onto the caption of B.
    QToolButton* from = header(left->Group(2));
    QToolButton* onto = header(left->Group(0));
    // drag() takes positions in the coordinates of the widget it drags, so the centre of the other
    // caption is converted by way of the screen.
    const QPoint target = from->mapFromGlobal(onto->mapToGlobal(onto->rect().center()));
    drag(from, from->rect().center(), target);
    EXPECT_EQ(captions(left), (QStringList{"A", "B", "C"}));
    // Dropping A in front renumbers all three groups: A from 2 to 0, B from 0 to 1, C from 1 to 2.
    EXPECT_EQ(number("A NavButtonOrder"), 0);
    EXPECT_EQ(number("B NavButtonOrder"), 1);
    EXPECT_EQ(number("C NavButtonOrder"), 2);
}

TEST_F(TakeoffSidebarsTest, CollapsingStoresTheStateTheRightPaneInItsOwnChangeGroup)
{
    set("A DockSide", Value("Right"));
    Build();
    TqvNavBar* left = Bars->NavBarLeft();
    TqvNavBar* right = Bars->NavBarRight();
    // Opened under a known name so that the checks can tell whether the left collapse starts a
    // group of its own. The name is still Before afterwards, whereas the right collapse brings its
    // own.
    NewChangeGroup("Before");
    QTest::mouseClick(left->CollapseButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(left->Collapsed());
    EXPECT_LE(left->width(), TqvNavBar::cCollapsedWidth);
    EXPECT_EQ(text("Left Sidebar Collapsed"), QStringLiteral("True"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Before"));
    PostChanges();

    QTest::mouseClick(right->CollapseButton(), Qt::LeftButton);
    EXPECT_TRUE(right->Collapsed());
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Right Sidebar Collapse"));
    // Read with false as the fallback here and with true after the expand below, so neither check
    // can pass on a missing value.
    EXPECT_TRUE(layout()->GetValueBool(QStringLiteral("Right Sidebar Collapsed"), false));

    // The collapsed right pane shows its group beside it, towards the page.
    right->ShowPopup();
    ASSERT_NE(right->Popup(), nullptr);
    EXPECT_TRUE(right->Popup()->isVisible());
    // While the popup is open it takes the panel in, so window() is the popup. Closing hands the
    // panel back to its group's control.
    EXPECT_EQ(panel("A")->window(), right->Popup());
    EXPECT_LE(right->Popup()->geometry().right(), right->mapToGlobal(QPoint(0, 0)).x());
    right->ClosePopup();
    EXPECT_EQ(panel("A")->parentWidget(), panel("A")->NavBarGroup()->Control());

    QTest::mouseClick(right->CollapseButton(), Qt::LeftButton);
    EXPECT_FALSE(right->Collapsed());
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Right Sidebar Expand"));
    EXPECT_FALSE(layout()->GetValueBool(QStringLiteral("Right Sidebar Collapsed"), true));
}

TEST_F(TakeoffSidebarsTest, TheColourSchemeSetsTheSplitterColours)
{
    Build();
    const QColor start = Bars->SplitterLeft()->StartColor();
    const QColor end = Bars->SplitterLeft()->EndColor();
    Bars->SetColorScheme(QStringLiteral("Silver"));
    EXPECT_EQ(Bars->SplitterLeft()->EndColor(), end) << "other schemes leave it";
    EXPECT_EQ(Bars->NavBarLeft()->ColorScheme(), QStringLiteral("Silver"));
    const struct {
        const char* Scheme;
        QColor End;
    } cases[] = {{"Black", QColor(0xC4, 0xC9, 0xCF)}, {"Blue", QColor(0xB7, 0xD7, 0xFF)}};
    for (const auto& c : cases) {
        Bars->SetColorScheme(QString::fromLatin1(c.Scheme));
        // The left start colour is unaffected by the schemes. The right splitter mirrors the left,
        // with the scheme colour at its start and the unchanged colour at its end.
        EXPECT_EQ(Bars->SplitterLeft()->StartColor(), start) << c.Scheme;
        EXPECT_EQ(Bars->SplitterLeft()->EndColor(), c.End) << c.Scheme;
        EXPECT_EQ(Bars->SplitterRight()->StartColor(), c.End) << c.Scheme;
        EXPECT_EQ(Bars->SplitterRight()->EndColor(), start) << c.Scheme;
    }
}

// ---- A restart -----------------------------------------------------------------------------------------

TEST_F(TakeoffSidebarsTest, TheArrangementSurvivesARestart)
{
    Build();
    menu(panel("B")->NavBarGroup(), {"Dock Right"});
    menu(panel("C")->NavBarGroup(), {"Dock With", "A"});
    TqvNavBarGroup* group = panel("A")->NavBarGroup();
    drag(Bars->GetSlidersList(group).value(0), QPoint(5, 2), QPoint(5, -38));
    const int heightC = panel("C")->height();
    const int leftBefore = Bars->Splitter()->sizes()[0];
    // Moves the splitter 40 pixels to the right, which widens the left bar. The check below only
    // asks for growth, so it does not depend on the exact number of pixels.
    drag(Bars->SplitterLeft(), QPoint(2, 100), QPoint(42, 100));
    const int width = Bars->Splitter()->sizes()[0];
    ASSERT_GT(width, leftBefore);
    EXPECT_EQ(number("Left Sidebar Width"), width);
    Bars->NavBarLeft()->SetMaxVisibleGroups(1);
    // AppClosing writes the number of visible groups for both bars, the untouched right one with
    // -1. The width was already stored when the splitter was released.
    Bars->AppClosing();
    EXPECT_EQ(number("Left Sidebar Visible Groups"), 1);
    EXPECT_EQ(number("Right Sidebar Visible Groups"), -1);

    // Restart deletes the window, so group and the earlier widget pointers are invalid from here
    // on and the panels are looked up again.
    Restart();
    EXPECT_EQ(captions(Bars->NavBarLeft()), QStringList{"A, C"});
    EXPECT_EQ(captions(Bars->NavBarRight()), QStringList{"B"});
    EXPECT_EQ(Bars->GetSlidersList(panel("A")->NavBarGroup()).size(), 1);
    EXPECT_EQ(panel("C")->height(), heightC);
    EXPECT_EQ(Bars->Splitter()->sizes()[0], width);
    EXPECT_EQ(Bars->NavBarLeft()->MaxVisibleGroups(), 1);
}

TEST_F(TakeoffSidebarsTest, AFloatingPanelAndACollapsedBarSurviveARestart)
{
    Build();
    panel("C")->SetDocked(false);
    QTest::mouseClick(Bars->NavBarLeft()->CollapseButton(), Qt::LeftButton);
    // There is no AppClosing call before this, so the floating state and the collapse must reach
    // the settings without it.
    Restart();
    EXPECT_FALSE(panel("C")->Docked());
    EXPECT_TRUE(panel("A")->Docked());
    EXPECT_TRUE(Bars->NavBarLeft()->Collapsed());
}

TEST_F(TakeoffSidebarsTest, GroupsPastTheMaximumGoToTheOverflowPanel)
{
    set("Left Sidebar Visible Groups", Value(int32_t(2)));
    Build();
    TqvNavBar* left = Bars->NavBarLeft();
    ASSERT_EQ(left->OverflowGroups().size(), 1);
    EXPECT_EQ(left->OverflowGroups()[0]->Caption(), QStringLiteral("C"));
    EXPECT_FALSE(header(left->Group(2))->isVisible());
    EXPECT_TRUE(left->OverflowPanel()->isVisible());
    // Finds the first tool button at any depth. With one group over the limit it stands for C, as
    // the click below activates that group.
    auto* button = left->OverflowPanel()->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(left->ActiveGroup(), left->Group(2));
}

}

#include "qvTakeoffSidebarsTest.moc"
