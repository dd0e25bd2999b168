// Control helpers: searching controls, popup menus carrying a tree object,
// tab paging and object tabs, and the status bar's panel rectangles.
#include "TempDataDir.h"
#include "app/qvStartup.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "shell/forms/ControlHelpers.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvStatusBar.h"
#include "storage/qvRoot.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

// Checks small helpers on bare widgets, most of which are never shown, so the tests rely on names,
// geometry and stored state rather than on painting. The searches and page steps are tried with
// hidden, missing and single entries. Menus and tabs that refer to a tree object need a root,
// which their fixture sets up in a temporary folder; they must give null once the object is
// deleted. The status bar and ribbon tests build their content first and then compare what the
// widgets report with it.
TEST(ControlHelpers, FindControlLooksAtDirectChildrenFirstThenDeeper)
{
    QWidget form;
    auto* panel = new QWidget(&form);
    auto* deep = new QPushButton(panel);
    deep->setObjectName(QStringLiteral("BtnOK"));
    // Names are compared without regard to case: 'btnOk' finds 'BtnOK', and the search goes down
    // into the panel.
    EXPECT_EQ(FindControl(&form, QStringLiteral("btnOk")), deep);
    // A direct child of that name wins over the deeper one.
    auto* direct = new QPushButton(&form);
    direct->setObjectName(QStringLiteral("btnok"));
    EXPECT_EQ(FindControl(&form, QStringLiteral("btnOk")), direct);
    EXPECT_EQ(FindControl(&form, QStringLiteral("missing")), nullptr);

    QList<QWidget*> buttons;
    // This search goes by class name, not object name, again ignoring case, and it appends all
    // matches instead of stopping at the first.
    FindControls(&form, QStringLiteral("qpushbutton"), buttons);
    EXPECT_EQ(buttons, (QList<QWidget*>{deep, direct})) << "pre-order: the panel's subtree comes first";

    SetCaption(direct, QStringLiteral("Ok"));
    EXPECT_EQ(Caption(direct), QStringLiteral("Ok"));
    // A plain QWidget has no text property of its own, yet its caption must be read back like a
    // button's.
    SetCaption(panel, QStringLiteral("Panel"));
    EXPECT_EQ(Caption(panel), QStringLiteral("Panel"));
}

TEST(ControlHelpers, PopupCornersAreTheControlsCornersOnScreen)
{
    QWidget form;
    form.setGeometry(100, 80, 300, 200);
    auto* button = new QPushButton(&form);
    button->setGeometry(10, 20, 60, 30);
    const QPoint origin = button->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(PopupPoint(button, plTopLeft), origin);
    // The offset is the full width of 60, one pixel past QRect::right(), which would give 59; the
    // height of 30 is used the same way.
    EXPECT_EQ(PopupPoint(button, plTopRight), origin + QPoint(60, 0));
    EXPECT_EQ(PopupPoint(button, plBottomLeft), origin + QPoint(0, 30));
    EXPECT_EQ(PopupPoint(button, plBottomRight), origin + QPoint(60, 30));
}

namespace {
class ObjectTagTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tree objects in these tests are created under Root(), so it has to exist before the
        // test body runs and last until TearDown.
        InitializeRoot(Data.path());
        EndProgramStartup();
    }
    void TearDown() override { FinalizeRoot(); }
    TempDataDir Data;
};
}

TEST_F(ObjectTagTest, AMenuTagGivesNilOnceTheObjectIsGone)
{
    QMenu menu;
    // A menu that was never tagged gives null, like one whose object is gone.
    EXPECT_EQ(GetTagAsObject(&menu), nullptr);
    TqvTreeObject* item = nullptr;
    WithoutUndo([&] { item = TqvTreeObject::New<TqvItem>(Root(), false, QString(), QStringLiteral("Wall")); });
    SetTagAsObject(&menu, item);
    EXPECT_EQ(GetTagAsObject(&menu), item);
    // After this, item is a dangling pointer and may not be used; only the tag can be asked.
    WithoutUndo([&] { item->Delete(); });
    EXPECT_EQ(GetTagAsObject(&menu), nullptr);
    SetTagAsObject(&menu, nullptr);
    EXPECT_EQ(GetTagAsObject(&menu), nullptr);
}

TEST_F(ObjectTagTest, ObjectTabsDoubleAmpersandsAndForgetFreedObjects)
{
    // Qt reads a single ampersand in a tab text as a shortcut mark, so it is doubled to be shown;
    // a space is added on each side.
    EXPECT_EQ(TabCaptionForName(QStringLiteral("R&D")), QStringLiteral(" R&&D "));
    QTabBar tabs;
    tabs.addTab(QStringLiteral("x"));
    tabs.addTab(QStringLiteral("y"));
    TqvTreeObject* item = nullptr;
    WithoutUndo([&] { item = TqvTreeObject::New<TqvItem>(Root(), false, QString(), QStringLiteral("R&D")); });
    // Attaching the object also replaces the tab's text 'y' with the caption made from the
    // object's name.
    SetDataAsTreeObject(&tabs, 1, item);
    EXPECT_EQ(tabs.tabText(1), QStringLiteral(" R&&D "));
    EXPECT_EQ(GetDataAsTreeObject(&tabs, 1), item);
    EXPECT_EQ(GetDataAsTreeObject(&tabs, 0), nullptr);
    // There are two tabs, so index 5 is out of range and must give null as well.
    EXPECT_EQ(GetDataAsTreeObject(&tabs, 5), nullptr);
    EXPECT_EQ(IndexOfData(&tabs, item), 1);
    WithoutUndo([&] { item->Delete(); });
    EXPECT_EQ(GetDataAsTreeObject(&tabs, 1), nullptr);
}

TEST(ControlHelpers, NextAndPreviousPagesHonourWrapAndVisibility)
{
    QTabWidget pages;
    QList<QWidget*> sheet;
    for (int i = 0; i < 4; ++i) {
        sheet << new QWidget;
        pages.addTab(sheet.last(), QString::number(i));
    }
    // Leaves sheets 1 and 2 visible. In the calls below the first flag allows wrapping round, and
    // the second skips hidden pages.
    pages.setTabVisible(0, false);
    pages.setTabVisible(3, false);
    // Sheet 2 is the last visible one.
    EXPECT_EQ(GetNextPage(&pages, sheet[2], false, true), nullptr);
    EXPECT_EQ(GetNextPage(&pages, sheet[2], true, true), sheet[1]) << "wraps to the first visible";
    EXPECT_EQ(GetNextPage(&pages, sheet[2], false, false), sheet[3]);
    // Wrapping makes no difference here: with hidden pages counted, sheet 3 still follows sheet 2.
    EXPECT_EQ(GetNextPage(&pages, sheet[2], true, false), sheet[3]);
    EXPECT_EQ(GetPrevPage(&pages, sheet[1], false, true), nullptr);
    EXPECT_EQ(GetPrevPage(&pages, sheet[1], true, true), sheet[2]);
    EXPECT_EQ(GetPrevPage(&pages, sheet[1], false, false), sheet[0]);
    // The only visible page comes round to itself.
    pages.setTabVisible(2, false);
    EXPECT_EQ(GetNextPage(&pages, sheet[1], true, true), sheet[1]);

    QTabWidget one;
    auto* only = new QWidget;
    one.addTab(only, QStringLiteral("only"));
    one.setTabVisible(0, false);
    // A lone page is its own next page even though it is hidden and wrapping is off.
    EXPECT_EQ(GetNextPage(&one, only, false, true), only);
    QTabWidget none;
    EXPECT_EQ(GetNextPage(&none, nullptr, true, true), nullptr);
}

TEST(StatusBar, PanelRectanglesAddPanelsAndSeparators)
{
    TqvStatusBar bar;
    bar.resize(600, 24);
    // Holds odd values so that a failed call which wrote to the rectangle would be noticed.
    QRect r(1, 2, 3, 4);
    EXPECT_FALSE(bar.GetPanelRect(0, r));
    EXPECT_EQ(r, QRect(1, 2, 3, 4)) << "no panels: the caller's value stays";
    bar.AddPanel(100, QStringLiteral("Scale"));
    bar.AddPanel(50);
    bar.AddPanel(80);
    ASSERT_TRUE(bar.GetPanelRect(2, r));
    const QRect client = bar.contentsRect();
    // Panel 2 starts after the panels of 100 and 50 and one separator behind each, so 150 plus two
    // separator widths from the client edge.
    EXPECT_EQ(r.left(), client.left() + 100 + 50 + 2 * TqvStatusBar::SeparatorWidth);
    EXPECT_EQ(r.width(), 80);
    EXPECT_EQ(r.top(), client.top());
    EXPECT_EQ(r.bottom(), client.bottom());
    for (int i = 0; i < bar.PanelCount(); ++i) {
        ASSERT_TRUE(bar.GetPanelRect(i, r));
        // The computed rectangle must agree with where the layout really placed the panel.
        EXPECT_EQ(bar.Panel(i)->geometry(), r) << "panel " << i;
    }
}

TEST(Ribbon, TabsGroupsAndActions)
{
    TqvRibbon ribbon;
    TqvRibbonTab* takeoff = ribbon.AddTab(QStringLiteral("Takeoff"));
    TqvRibbonGroup* group = takeoff->AddGroup(QStringLiteral("Pages"));
    QAction add(QStringLiteral("Add Pages"));
    QAction remove(QStringLiteral("Remove"));
    group->AddAction(&add);
    ribbon.AddTab(QStringLiteral("Estimating"))->AddGroup(QStringLiteral("Export"))->AddAction(&remove);
    EXPECT_EQ(ribbon.TabCount(), 2);
    // The actions come in the order of their tabs, not in the order in which the QAction objects
    // were made.
    EXPECT_EQ(ribbon.AllActions(), (QList<QAction*>{&add, &remove}));
    EXPECT_EQ(takeoff->Groups().first()->Caption(), QStringLiteral("Pages"));
    ribbon.SetActiveTab(1);
    EXPECT_EQ(ribbon.ActiveTab(), ribbon.Tab(1));
    ribbon.SetShowTabs(false);
    EXPECT_FALSE(ribbon.ShowTabs());
    // isHidden() is asked because the ribbon is never shown: isVisible() would be false either
    // way.
    EXPECT_TRUE(ribbon.TabBar()->isHidden());
    ribbon.SetColorSchemeName(QStringLiteral("Blue"));
    EXPECT_EQ(ribbon.palette().color(QPalette::Window), TqvRibbon::SchemeBackground(QStringLiteral("Blue")));
}
