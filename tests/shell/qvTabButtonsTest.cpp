// The main window's tab strip: order and layout of the work areas' buttons,
// ribbon tabs as buttons, selection when a work area floats, window moves
// from a tab, the Undo button and what a grab of the strip shows.
#include "ShellTestScope.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvTreeObjects.h"
#include "shell/MainUnit.h"
#include "shell/forms/qvDockForm.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvTabButtons.h"
#include "shell/qvShellServices.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// A work area whose order index and ribbon tabs the test sets before
// creating it.
class TTestWorkArea : public TqvFormDockForm
{
    Q_OBJECT
public:
    // TqvDockForm::Create is given just the main form, so the index and the tabs come in through
    // the static fields. FIndex keeps its own copy, and a later change of NextIndex doesn't touch
    // this area.
    explicit TTestWorkArea(QWidget* AMainForm) : TqvFormDockForm(AMainForm), FIndex(NextIndex)
    {
        setObjectName(QStringLiteral("Area%1").arg(FIndex));
        setWindowTitle(QStringLiteral("Area %1").arg(FIndex));
        // Without tabs there is no ribbon, and the area gets a single button with its window
        // title.
        if (!NextTabs.isEmpty()) {
            auto* ribbon = new TqvRibbon(this);
            for (const QString& t : NextTabs)
                ribbon->AddTab(t);
            // Tabs are hidden after all have been added, because the numbers count positions in
            // the full list.
            for (int i : NextHiddenTabs)
                ribbon->SetTabVisible(i, false);
        }
    }
    // The tests read this number back through the form's OrderIndex().
    int32_t GetDefaultIndex() const override { return FIndex; }
    static inline int NextIndex = 0;
    static inline QStringList NextTabs;
    static inline QList<int> NextHiddenTabs;

private:
    int FIndex;
};

class TabButtonsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TTestWorkArea::NextTabs.clear();
        TTestWorkArea::NextHiddenTabs.clear();
        Main = TMainForm::CreateMainForm();
        // The layout and window move tests start from a restored window, whatever state the form
        // was created in.
        Main->setWindowState(Qt::WindowNoState);
        Main->resize(900, 600);
        Main->show();
        Buttons = Main->TabButtons();
    }
    void TearDown() override
    {
        // The hook is static, and the window move test replaces it with a lambda that refers to
        // that test's local variables. It must be back in place before a later press calls it.
        TqvTabButton::StartWindowMove = SavedMove;
        delete Main;
    }
    // The statics are set before Create because the constructor reads them. All three are set each
    // time, so nothing carries over from the area made before.
    TTestWorkArea* area(int AIndex, QStringList ATabs = {}, QList<int> AHidden = {})
    {
        TTestWorkArea::NextIndex = AIndex;
        TTestWorkArea::NextTabs = ATabs;
        TTestWorkArea::NextHiddenTabs = AHidden;
        return TqvDockForm::Create<TTestWorkArea>(Main);
    }
    QList<int> visibleOrder()
    {
        QList<int> r;
        // The button of a floating form stays in the list but is hidden, so it has to be skipped.
        // A form with several buttons would appear once for each visible one.
        for (int i = 0; i < Buttons->Count(); ++i)
            if (!Buttons->GetItem(i)->isHidden())
                r << Buttons->GetItem(i)->Form()->OrderIndex();
        return r;
    }

    TMainForm* Main = nullptr;
    TqvTabButtonList* Buttons = nullptr;
    // Copied when the fixture is constructed, before a test can replace the hook.
    std::function<bool(QWindow*)> SavedMove = TqvTabButton::StartWindowMove;
    // Constructed before SetUp makes the main form and destroyed after TearDown has deleted it.
    ShellTestScope Shell;
};

TEST_F(TabButtonsTest, ButtonsFollowTheOrderIndexFromX35ThenTheSearchBoxAndUndo)
{
    // Created in the order 60, 10, 30, so that creation order can't pass for sorting.
    area(60);
    area(10);
    area(30);
    EXPECT_EQ(visibleOrder(), (QList<int>{10, 30, 60}));
    int x = 35;
    for (int i = 0; i < Buttons->Count(); ++i) {
        TqvTabButton* b = Buttons->GetItem(i);
        EXPECT_EQ(b->Caption(), QStringLiteral("Area %1").arg(b->Form()->OrderIndex()));
        // Each button is its caption's width plus 16 and starts where the one before ends. A first
        // caption 60 wide gives a button 76 wide, and the second starts at 35 + 76 = 111.
        EXPECT_EQ(b->Position(), QRect(x, 5, b->fontMetrics().horizontalAdvance(b->Caption()) + 16, 30)) << i;
        EXPECT_EQ(b->font().pointSize(), 10);
        EXPECT_TRUE(b->font().bold());
        x += b->Position().width();
    }
    // After the loop x is the right end of the last button. With x = 300 the search box starts at
    // 305 and the Undo button at 305 + 70 + 5 = 380.
    EXPECT_EQ(Main->SearchBox()->geometry().topLeft(), QPoint(x + 5, 7));
    EXPECT_EQ(Main->SearchBox()->width(), 70);
    QPushButton* undo = Buttons->UndoButton();
    EXPECT_EQ(undo->geometry(),
              QRect(x + 5 + 70 + 5, 7, Main->fontMetrics().horizontalAdvance(QStringLiteral("Undo")) + 40, 21));
    EXPECT_EQ(undo->text(), QStringLiteral("Undo"));

    // The lookup ignores case but wants the whole caption: "Area 3" is merely the start of "Area
    // 30" and finds nothing.
    EXPECT_EQ(Buttons->ByCaption(QStringLiteral("AREA 30")), Buttons->GetItem(1));
    EXPECT_EQ(Buttons->ByCaption(QStringLiteral("Area 3")), nullptr);

    // A caption change moves the buttons after it.
    Buttons->GetItem(0)->Form()->setWindowTitle(QStringLiteral("A much longer caption"));
    // No events are processed between the new title and these checks, so the caption and the
    // layout have to follow at once.
    EXPECT_EQ(Buttons->GetItem(0)->Caption(), QStringLiteral("A much longer caption"));
    EXPECT_EQ(Buttons->GetItem(1)->Position().left(), 35 + Buttons->GetItem(0)->CalculateWidth());
}

TEST_F(TabButtonsTest, AFormWithSeveralRibbonTabsGetsAButtonPerVisibleTab)
{
    // Position 2, "Secret", is hidden, so four tabs make three buttons.
    TTestWorkArea* f = area(20, {QStringLiteral("Home"), QStringLiteral("Draw"), QStringLiteral("Secret"),
                                 QStringLiteral("View")},
                            {2});
    ASSERT_EQ(Buttons->Count(), 3);
    QStringList captions;
    for (int i = 0; i < 3; ++i)
        captions << Buttons->GetItem(i)->Caption();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Home"), QStringLiteral("Draw"), QStringLiteral("View")}));
    EXPECT_FALSE(f->GetRibbon()->ShowTabs()) << "docked, the buttons stand for the tab headers";

    // Two buttons of one form: moving between them keeps the form shown.
    Buttons->SetSelectedButton(Buttons->GetItem(0));
    EXPECT_FALSE(f->isHidden());
    Buttons->SetSelectedButton(Buttons->GetItem(2));
    EXPECT_FALSE(f->isHidden());
    // Selection belongs to the button, not the form: button 0 loses it although its form stays in
    // view.
    EXPECT_FALSE(Buttons->GetItem(0)->Selected());
    // Button 2 stands for ribbon tab 3, since the hidden tab has no button. Using the button's
    // number as the tab's would activate "Secret".
    EXPECT_EQ(f->GetRibbon()->TabCaption(f->GetRibbon()->ActiveTabIndex()), QStringLiteral("View"));
    // Where several buttons share a form, the lookup gives the selected one and not the first.
    EXPECT_EQ(Buttons->GetTabWithForm(f), Buttons->GetItem(2));

    // A renamed ribbon tab renames its button.
    f->GetRibbon()->SetTabCaption(1, QStringLiteral("Sketch"));
    EXPECT_EQ(Buttons->GetItem(1)->Caption(), QStringLiteral("Sketch"));

    // Floating, the form shows its own tab headers again.
    f->Undock(false);
    EXPECT_TRUE(f->GetRibbon()->ShowTabs());
    EXPECT_EQ(Buttons->CountVisible(), 0);
}

TEST_F(TabButtonsTest, UndockingTheSelectedFormSelectsTheNextVisibleButtonWrapping)
{
    TTestWorkArea* a = area(10);
    TTestWorkArea* b = area(20);
    TTestWorkArea* c = area(30);
    // The last button is selected, so the next visible one can be reached only by wrapping round.
    Buttons->SetSelectedButton(Buttons->GetTabWithForm(c));
    EXPECT_FALSE(c->isHidden());
    EXPECT_TRUE(a->isHidden()) << "only the selected work area shows";

    c->SetDocked(false);
    EXPECT_TRUE(Buttons->GetTabWithForm(c)->isHidden());
    EXPECT_EQ(Buttons->SelectedButton(), Buttons->GetTabWithForm(a)) << "wraps round to the first";
    EXPECT_FALSE(a->isHidden());
    EXPECT_EQ(visibleOrder(), (QList<int>{10, 20}));

    b->Undock(false);
    EXPECT_EQ(Buttons->SelectedButton(), Buttons->GetTabWithForm(a)) << "not the selected one";
    a->Undock(false);
    EXPECT_EQ(Buttons->SelectedButton(), nullptr) << "it was the only visible one";

    // Closing a floating work area docks it and selects its button.
    c->close();
    // Closing doesn't destroy the form; it docks again, and c stays a valid pointer.
    EXPECT_TRUE(c->Docked());
    EXPECT_EQ(Buttons->SelectedButton(), Buttons->GetTabWithForm(c));
    EXPECT_FALSE(c->isHidden());
    // Areas 10 and 20 are still floating, so their buttons stay hidden.
    EXPECT_EQ(visibleOrder(), (QList<int>{30}));

    // Freed, its button goes.
    delete b;
    // Count includes hidden buttons: the one of a, which still floats, and the one of c.
    EXPECT_EQ(Buttons->Count(), 2);
}

TEST_F(TabButtonsTest, APressStartsAWindowMoveOnlyWhileRestored)
{
    area(10);
    area(20);
    int moves = 0;
    // Counts the requests instead of moving a window, and checks that the main window is the one
    // to be moved.
    TqvTabButton::StartWindowMove = [&](QWindow* W) {
        EXPECT_EQ(W, Main->windowHandle());
        ++moves;
        return true;
    };
    TqvTabButton* second = Buttons->GetItem(1);
    QTest::mousePress(second, Qt::LeftButton, {}, QPoint(5, 10));
    QTest::mouseRelease(second, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_EQ(moves, 1);
    // The same press that starts the move also selects the button.
    EXPECT_EQ(Buttons->SelectedButton(), second);

    Main->setWindowState(Qt::WindowMaximized);
    ASSERT_TRUE(Main->isMaximized());
    QTest::mousePress(Buttons->GetItem(0), Qt::LeftButton, {}, QPoint(5, 10));
    // Still 1: on a maximised window a press selects the button and starts no move.
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(Buttons->SelectedButton(), Buttons->GetItem(0));

    // A double click restores the window.
    QTest::mouseDClick(Buttons->GetItem(0), Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_FALSE(Main->isMaximized());
}

TEST_F(TabButtonsTest, TheUndoButtonUndoesTheLastChangeGroupAndFocusesTheSearchBox)
{
    area(10);
    TqvTreeObject* jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
    auto* item = TqvTreeObject::New<TqvItem>(jobs, false, QString(), QStringLiteral("Wall"));
    // Posted before the rename, so the creation is not part of the group that the button undoes.
    // The item survives, and its name can be read afterwards.
    PostChanges();
    NewChangeGroup(QStringLiteral("Rename"));
    item->SetName(QStringLiteral("Renamed"));
    PostChanges();
    // The click should put the focus in the search box, and hasFocus is true only inside the
    // active window.
    QApplication::setActiveWindow(Main);
    QTest::mouseClick(Buttons->UndoButton(), Qt::LeftButton);
    EXPECT_EQ(item->GetName(), QStringLiteral("Wall"));
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Undo Button clicked.")));
    EXPECT_TRUE(Main->SearchBox()->hasFocus());
    // No message lock may be left behind once the click has been handled.
    EXPECT_FALSE(FormList()->MessagesLocked());
}

TEST_F(TabButtonsTest, AGrabShowsTheSelectedTabAroundItsStoredCornerAndItsCaptionColour)
{
    area(10);
    area(20);
    TqvTabButton* b = Buttons->GetItem(1);
    Buttons->SetSelectedButton(b);
    // Position() keeps the laid out rectangle, and geometry() alone grows: by 2 px left, above and
    // right, but not below. A position of (100, 5) sized 76 x 30 is shown at (98, 3) sized 80 x
    // 32.
    EXPECT_EQ(b->geometry(), b->Position().adjusted(-2, -2, 2, 0)) << "2 px larger on its free sides";
    // In this format pixel() returns opaque values, which can be compared directly with
    // QColor::rgb().
    const QImage shot = Main->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect p = b->Position();
    const QRgb selected = TqvTabButton::cSelectedColor.rgb();
    EXPECT_EQ(shot.pixel(p.left() - 1, p.top() + 8), selected) << "1 px left of the stored corner";
    EXPECT_EQ(shot.pixel(p.left() + 8, p.top() - 1), selected) << "1 px above the stored corner";
    EXPECT_NE(shot.pixel(p.left() - 2, p.top() - 2), selected) << "the rounded corner";
    // The unselected button is transparent over the strip.
    TqvTabButton* idle = Buttons->GetItem(0);
    EXPECT_NE(shot.pixel(idle->Position().center()), selected);
    int caption = 0;
    for (int y = p.top(); y < p.bottom(); ++y)
        for (int x = p.left(); x < p.right(); ++x)
            caption += shot.pixel(x, y) == TqvTabButton::cTextColor.rgb();
    // Smoothed glyph edges have mixed colours, so just the pure text colour is counted. More than
    // 10 such pixels show that a caption was drawn, whatever the font.
    EXPECT_GT(caption, 10);

    // Under the pointer the caption takes the hot colour.
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), idle->mapToGlobal(QPointF(3, 3)));
    // Sent directly, so the result doesn't depend on where the real pointer is.
    QApplication::sendEvent(idle, &enter);
    ASSERT_TRUE(idle->MouseIn());
    const QImage hot = Main->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int hotCaption = 0;
    const QRect i = idle->Position();
    for (int y = i.top(); y < i.bottom(); ++y)
        for (int x = i.left(); x < i.right(); ++x)
            hotCaption += hot.pixel(x, y) == TqvTabButton::cHotTextColor.rgb();
    EXPECT_GT(hotCaption, 10);
}

} // namespace

#include "qvTabButtonsTest.moc"
