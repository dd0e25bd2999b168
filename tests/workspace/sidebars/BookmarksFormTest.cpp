// The bookmarks panel offscreen over a real job in a temporary folder
// storage: where new bookmarks and folders go, the search, clicks that show a
// bookmark's page or its snapshot, deleting, moving, keys and drawing.
#include "../gui/BookmarkTestSupport.h"
#include "model/qvChangeGroupSteps.h"

#include "base/qvLocalize.h"
#include "platform/qvKeys.h"
#include "workspace/sidebars/BookmarksForm.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

namespace {

// Builds a small tree of folders and bookmarks outside the undo history, opens the bookmarks panel
// on it and drives the panel through its actions, key handler and synthetic mouse events. Results
// are read back from four sides: the list's rows, the object tree, the page the plan view shows,
// and what the fixture recorded of dialogs and snapshot windows. Answers to dialogs are queued
// before the step that asks for them. Objects are looked up again through NodeOf or by name after
// a change, because rows and objects may have been replaced. The last test runs on the plain
// fixture and loads the panel through its registration instead.
class BookmarksPanelTest : public BookmarkFixture
{
protected:
    void SetUp() override
    {
        // Has to come first: Bookmarks, Sheet and Annex, which the tree below is built on, are the
        // base fixture's.
        BookmarkFixture::SetUp();
        // Bookmarks
        //   Level 1            (folder)
        //     Stair            (Sheet, with a rectangle and a snapshot)
        //     Deep             (folder)
        //       Grand          (Annex)
        //   Lobby              (Sheet, no rectangle)
        // The set-up is no user's command: it stays outside the undo history.
        WithoutUndo([&] {
            Level1 = TqvTreeObject::New<TqvFolder>(Bookmarks, false, QStringLiteral("Folder"), QStringLiteral("Level 1"));
            // A square, 400 by 400, so that a square view can show exactly this rectangle with no
            // margin; the zoom test relies on that.
            const TFloatRect stairRect = FloatRect(100, 200, 500, 600);
            QImage picture(60, 40, QImage::Format_RGB32);
            // A QImage made from a size alone has undefined pixels, so it is filled before use.
            picture.fill(Qt::darkGreen);
            Stair = NewBookmark(Level1, QStringLiteral("Stair"), Sheet, &stairRect, picture);
            Deep = TqvTreeObject::New<TqvFolder>(Level1, false, QStringLiteral("Folder"), QStringLiteral("Deep"));
            Grand = NewBookmark(Deep, QStringLiteral("Grand"), Annex);
            Lobby = NewBookmark(Bookmarks, QStringLiteral("Lobby"), Sheet);
        });
        Panel = NewPanel<TBookmarksSidebarForm>();
        // A fixed size, with the events run after it, gives the rows and columns settled
        // rectangles before a test measures or clicks them.
        Panel->resize(260, 500);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The middle button test installs a hook that captures a local list by reference. Clearing
        // it here keeps it from being called after that test has ended, even when an assertion
        // left the test early.
        SetNewImageTabHook(nullptr);
        BookmarkFixture::TearDown();
    }

    // The list's rows as indented names in tree order, joined by "|".
    std::string Rows() const
    {
        // Starts at the node after the root, so the root gives no row. Each level adds two blanks:
        // Grand, two levels below the top, is written as four blanks and its name.
        QStringList r;
        for (TqvcxTreeListNode* n = Panel->TreeList()->Root()->GetNext(); n; n = n->GetNext())
            r << QString(2 * n->Level(), QLatin1Char(' '))
                     + (n->GetTreeObject() ? n->GetTreeObject()->GetName() : QStringLiteral("?"));
        return r.join(QLatin1Char('|')).toStdString();
    }
    // Compares the whole name, case included: a row "Roof deck" does not count as "Roof".
    bool HasRow(const char* AName) const
    {
        for (TqvcxTreeListNode* n = Panel->TreeList()->Root()->GetNext(); n; n = n->GetNext())
            if (n->GetTreeObject() && n->GetTreeObject()->GetName() == QLatin1String(AName))
                return true;
        return false;
    }
    TqvcxTreeListNode* NodeOf(TqvTreeObject* AObject) const
    {
        // Asks the model anew at each call, so a test never holds a node across a change that
        // could rebuild the rows.
        return Panel->TreeList()->Model()->FindTreeObject(AObject);
    }
    // Clicks the object's cell of the column with the button.
    void Click(TqvTreeObject* AObject, int AColumn, Qt::MouseButton AButton = Qt::LeftButton)
    {
        TqvcxTreeListNode* n = NodeOf(AObject);
        ASSERT_NE(n, nullptr) << AObject->GetName().toStdString();
        auto* list = Panel->TreeList();
        // A row below a collapsed folder has no visible rectangle, so its ancestors are expanded
        // and the events run before the cell is measured.
        list->ExpandTo(n);
        QApplication::processEvents();
        QRect cell = list->SnapshotCellRect(n);
        // The name of a bookmark without snapshot may reach over the snapshot column. Cutting the
        // rectangle at the left edge of that column keeps the centre, and so the click, in the
        // name column itself.
        if (AColumn == TBookmarksSidebarForm::cxColumnName)
            cell = list->visualRect(list->IndexOfNode(n)).intersected(
                QRect(0, cell.top(), list->columnViewportPosition(TBookmarksSidebarForm::cxColumn2), cell.height()));
        // An assertion that fails here leaves this helper but not the calling test, whose own
        // expectations then fail as well.
        ASSERT_FALSE(cell.isEmpty());
        QTest::mouseClick(list->viewport(), AButton, Qt::NoModifier, cell.center());
        QApplication::processEvents();
    }
    void Focus(TqvTreeObject* AObject)
    {
        // Null clears the focus, which the tests use for "no focused node".
        Panel->TreeList()->SetFocusedNode(AObject ? NodeOf(AObject) : nullptr);
    }
    void Select(const QList<TqvTreeObject*>& AObjects)
    {
        auto* list = Panel->TreeList();
        // Replaces the selection instead of adding to it. The order of the list passed in is just
        // the order of selecting, not the order of the rows.
        list->clearSelection();
        for (TqvTreeObject* o : AObjects)
            list->SetNodeSelected(NodeOf(o), true);
    }
    // The view's visible page rectangle after it has painted.
    TFloatRect VisibleRect()
    {
        // The mapping is read last because it belongs to the painted image: the old image is
        // dropped, the refresh requested and the events run before it holds the new page and zoom.
        View->InvalidateImage();
        View->MyRefresh();
        QApplication::processEvents();
        return View->Image()->Mapping().BitmapViewingRect();
    }

    TBookmarksSidebarForm* Panel = nullptr;
    // These point into the job's tree and are not cleared when a test deletes the objects. After a
    // deletion and its undo, look the object up by name, as the delete test does.
    TqvTreeObject* Level1 = nullptr;
    TqvBookmark* Stair = nullptr;
    TqvTreeObject* Deep = nullptr;
    TqvBookmark* Grand = nullptr;
    TqvBookmark* Lobby = nullptr;
};

TEST_F(BookmarksPanelTest, ListsTheBookmarksFolderAndSearchesIt)
{
    EXPECT_EQ(Rows(), "Level 1|  Stair|  Deep|    Grand|Lobby");
    // The cases share one panel, each text replacing the one before. They also show that part of a
    // name is enough ("lob") and that case does not matter ("GRAND"); the empty text at the end
    // has to bring all five rows back.
    const struct
    {
        const char* Search;
        const char* Rows;
    } cases[] = {
        // A folder: the folder and its direct children, not its grandchildren.
        {"level", "Level 1|  Stair|  Deep"},
        // A deep bookmark: its ancestors down to it.
        {"GRAND", "Level 1|  Deep|    Grand"},
        {"lob", "Lobby"},
        {"nothing like it", ""},
        {"", "Level 1|  Stair|  Deep|    Grand|Lobby"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Search);
        // No events are run between setting the text and reading the rows, so the filter must take
        // effect within this call.
        Panel->SearchEdit()->setText(QString::fromLatin1(c.Search));
        EXPECT_EQ(Rows(), c.Rows);
    }
    // A match is shown expanded to.
    Panel->SearchEdit()->setText(QStringLiteral("grand"));
    EXPECT_TRUE(Panel->TreeList()->isExpanded(Panel->TreeList()->IndexOfNode(NodeOf(Deep))));

    // Objects added, renamed and removed by others follow.
    Panel->SearchEdit()->clear();
    TqvBookmark* added = nullptr;
    WithoutUndo([&] { added = NewBookmark(Bookmarks, QStringLiteral("Roof"), Sheet); });
    PostChanges();
    EXPECT_TRUE(HasRow("Roof"));
    // The new name is expected in the row at once, whereas the added and the deleted object are
    // looked for after PostChanges.
    WithoutUndo([&] { added->SetName(QStringLiteral("Roof deck")); });
    EXPECT_TRUE(HasRow("Roof deck"));
    WithoutUndo([&] { added->Delete(); });
    PostChanges();
    EXPECT_FALSE(HasRow("Roof deck"));
}

TEST_F(BookmarksPanelTest, ANewBookmarkGoesIntoTheNearestFolderOfTheFocusedNode)
{
    // The expected parent is the focused node itself when it is a folder, else the folder holding
    // it, and the Bookmarks folder when nothing is focused.
    const struct
    {
        const char* Case;
        TqvTreeObject* Focused;
        TqvTreeObject* Parent;
    } cases[] = {
        {"nothing focused", nullptr, Bookmarks},
        {"a bookmark in a folder", Stair, Level1},
        {"a folder", Deep, Deep},
        {"a bookmark at the top", Lobby, Bookmarks},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Panel->SearchEdit()->clear();
        Focus(c.Focused);
        // A new name for each case, so a bookmark of an earlier case cannot be found by mistake:
        // the first and the last case both add to Bookmarks, as "New 1" and "New 4".
        const QString name = QStringLiteral("New %1").arg(++n);
        AnswerBookmarkDialog(name, false);
        Panel->tbNewBookmark->trigger();
        TqvTreeObject* made = c.Parent->FindChild(name);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->Parent(), c.Parent);
        // The new bookmark is the last child of its folder, not placed next to the focused one.
        EXPECT_EQ(made->Parent()->Items()->GetItem(made->Parent()->Items()->Count() - 1), made);
        EXPECT_NE(NodeOf(made), nullptr);
    }
    EXPECT_TRUE(GetActionLogText().contains(
        QStringLiteral("New Bookmark button clicked in Bookmarks Sidebar Window")));
    // All four bookmarks were made without a snapshot, so no snapshot window may have opened up to
    // here.
    EXPECT_EQ(Windows.Opened, 0);

    // With a snapshot its window opens at once.
    Focus(nullptr);
    AnswerBookmarkDialog(QStringLiteral("Pictured"), true);
    Panel->tbNewBookmark->trigger();
    EXPECT_EQ(Windows.Opened, 1);
    ASSERT_EQ(SnapshotWindows().size(), 1);
    EXPECT_EQ(SnapshotWindows().first()->Bookmark(), Bookmarks->FindChild(QStringLiteral("Pictured")));
}

TEST_F(BookmarksPanelTest, NewBookmarkMakesTheBookmarksFolderWhenMissing)
{
    // Bookmarks must not be used after this; the folder made in its place is looked up through
    // House.
    WithoutUndo([&] { Bookmarks->Delete(); });
    PostChanges();
    EXPECT_EQ(Rows(), "");
    AnswerBookmarkDialog(QStringLiteral("First"), false);
    Panel->tbNewBookmarkClick();
    TqvTreeObject* folder = House->FindChild(QStringLiteral("Bookmarks"));
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->IsType(QStringLiteral("Folder")));
    ASSERT_NE(folder->FindChild(QStringLiteral("First")), nullptr);
    // The folder itself is no row: its bookmark stands at the top level without indent.
    EXPECT_EQ(Rows(), "First");
}

TEST_F(BookmarksPanelTest, NewFolderAsksForANameAndGoesWhereBookmarksGo)
{
    Focus(Stair);
    // The answer has to be queued before the action runs, since the name is asked for in the
    // course of the trigger.
    Dialogs.Inputs = {QStringLiteral("Risers")};
    Panel->tbNewFolder->trigger();
    ASSERT_EQ(Dialogs.Prompts.size(), 1);
    EXPECT_TRUE(Dialogs.Prompts[0].startsWith(QStringLiteral("New Bookmark Folder|Enter a name for the new folder:")));
    TqvTreeObject* risers = Level1->FindChild(QStringLiteral("Risers"));
    ASSERT_NE(risers, nullptr);
    EXPECT_TRUE(risers->IsType(QStringLiteral("Folder")));
    EXPECT_EQ(Level1->Items()->GetItem(Level1->Items()->Count() - 1), risers);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Bookmark Folder"));
    // The test posts nothing itself, so finding the name in the files shows that the command has
    // stored its change.
    EXPECT_FALSE(StoredFilesContaining(QStringLiteral("Risers")).isEmpty());

    // Cancelled or empty: nothing.
    const int before = Level1->Items()->Count();
    // The one queued answer is used up, so this prompt counts as cancelled. The next one gets two
    // blanks, which count as empty. Level 1 stays at three children: Stair, Deep and Risers.
    Panel->tbNewFolder->trigger();
    Dialogs.Inputs = {QStringLiteral("  ")};
    Panel->tbNewFolder->trigger();
    EXPECT_EQ(Level1->Items()->Count(), before);
}

TEST_F(BookmarksPanelTest, WithoutAJobNothingIsMadeAndTheListEmpties)
{
    // The view closes with the job's pages: let it go first.
    View->Free();
    // Both the member and the global active form would still point to the freed view, so they are
    // cleared before closing the job sets off notifications.
    View = nullptr;
    SetFActiveImageForm(nullptr);
    Job()->Close();
    QApplication::processEvents();
    EXPECT_EQ(Rows(), "");
    Panel->tbNewBookmarkClick();
    // Queued although it should stay unused: were the name asked for before the job is checked, a
    // prompt would be recorded and the last expectation would fail.
    Dialogs.Inputs = {QStringLiteral("Never")};
    Panel->tbNewFolderClick();
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("No job is currently open."));
    EXPECT_EQ(Dialogs.Calls[1].Msg, QStringLiteral("No job is currently open."));
    EXPECT_TRUE(Dialogs.Prompts.isEmpty());
}

TEST_F(BookmarksPanelTest, ClickingABookmarkShowsItsPageZoomedToItsRectangle)
{
    MakeViewSquare();
    // Starting on the other page makes the click's effect visible, as Stair belongs to Sheet.
    View->SetPage(Annex);
    ASSERT_EQ(View->Page(), Annex);

    Click(Stair, TBookmarksSidebarForm::cxColumnName);
    ASSERT_EQ(View->Page(), Sheet);
    EXPECT_EQ(ActivePage(), Sheet);
    // Fitted and centred: the square rectangle fills the square view.
    const TFloatRect visible = VisibleRect();
    EXPECT_TRUE(Near(visible, FloatRect(100, 200, 500, 600), 1)) << visible;
    EXPECT_EQ(Windows.Opened, 0);

    // One without rectangle shows its page fitted.
    View->SetPage(Annex);
    Click(Lobby, TBookmarksSidebarForm::cxColumnName);
    ASSERT_EQ(View->Page(), Sheet);
    const TFloatRect fitted = VisibleRect();
    const double scale = View->Image()->Mapping().Scale;
    // The scale equals the one the image computes for fitting the page, and the two bounds below
    // require the shown part to reach at least from 0.5 to 399.5 across.
    EXPECT_NEAR(scale, View->Image()->ZoomToFitScale(0), 1e-9);
    EXPECT_LE(fitted.Left, 0.5);
    EXPECT_GE(fitted.Right, 399.5);

    // The column of a bookmark without snapshot shows its page too.
    View->SetPage(Sheet);
    Click(Grand, TBookmarksSidebarForm::cxColumn2);
    EXPECT_EQ(View->Page(), Annex);

    // A bookmark whose page is gone does nothing; a folder does nothing.
    TqvBookmark* lost = NewBookmark(Bookmarks, QStringLiteral("Lost"), nullptr);
    lost->Properties()->SetValue(QStringLiteral("Page"), Value(QStringLiteral("{00000000-0000-0000-0000-000000000000}")),
                                 TqvTextProperty::StaticClass());
    PostChanges();
    // The view is on Annex before this click and the folder's, so an unchanged page means that
    // neither has navigated.
    Click(lost, TBookmarksSidebarForm::cxColumnName);
    EXPECT_EQ(View->Page(), Annex);
    Click(Level1, TBookmarksSidebarForm::cxColumnName);
    EXPECT_EQ(View->Page(), Annex);
}

TEST_F(BookmarksPanelTest, TheSnapshotColumnOpensTheSnapshotWindowOnly)
{
    View->SetPage(Annex);
    Click(Stair, TBookmarksSidebarForm::cxColumn2);
    EXPECT_EQ(Windows.Opened, 1);
    ASSERT_EQ(SnapshotWindows().size(), 1);
    EXPECT_EQ(SnapshotWindows().first()->Bookmark(), Stair);
    // Stair's page is Sheet, so staying on Annex shows that the snapshot click does not navigate
    // as well.
    EXPECT_EQ(View->Page(), Annex);
    // Again: the open window comes forward.
    Click(Stair, TBookmarksSidebarForm::cxColumn2);
    EXPECT_EQ(Windows.Opened, 1);
    // Opened counts new windows and Shown the ones brought forward again: after two clicks each
    // stands at one.
    EXPECT_EQ(Windows.Shown, 1);
    EXPECT_EQ(SnapshotWindows().size(), 1);
}

TEST_F(BookmarksPanelTest, TheMiddleButtonShowsTheBookmarkInANewTab)
{
    QList<TImageForm*> made;
    // Stands in for the program's way of making a tab. The form is created directly, so
    // AfterConstruction has to be called by hand before it is shown.
    SetNewImageTabHook([&]() -> IqvToolView* {
        auto* v = new TImageForm(Pages.get());
        v->AfterConstruction();
        v->show();
        made << v;
        return v;
    });
    View->SetPage(Annex);
    Click(Lobby, TBookmarksSidebarForm::cxColumnName, Qt::MiddleButton);
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0]->Page(), Sheet);
    // The active form is held as the interface pointer, so the new form is converted to the same
    // type before comparing.
    EXPECT_EQ(ActiveImageFormIfAny(), static_cast<IqvToolView*>(made[0]));
    EXPECT_EQ(View->Page(), Annex);
    EXPECT_EQ(Panel->TreeList()->FocusedNode(), NodeOf(Lobby));
    // The right button shows nothing.
    Click(Grand, TBookmarksSidebarForm::cxColumnName, Qt::RightButton);
    // Grand lies on Annex, so a right click that navigated would have changed the new tab's page.
    EXPECT_EQ(made[0]->Page(), Sheet);
    EXPECT_EQ(made.size(), 1);
    // The active form must point back to the fixture's view before the tab is freed, or it would
    // be left pointing to a destroyed form.
    SetFActiveImageForm(View);
    made[0]->Free();
}

TEST_F(BookmarksPanelTest, DeletingAFolderWithOneOfItsBookmarksDeletesOnceAndUndoes)
{
    // Stair lies inside Level 1 and goes with it, so the command must cope with a selected object
    // whose folder is selected too: one question, one deletion, one undo group.
    Select({Level1, Stair});
    Dialogs.answer(mrYes);
    Panel->tbDeleteBookmark->trigger();
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg,
              QStringLiteral("Are you sure you want to delete all of the selected objects?\r\n"
                             "The contents of all selected folders will be deleted also."));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtConfirmation);
    EXPECT_EQ(Bookmarks->FindChild(QStringLiteral("Level 1")), nullptr);
    EXPECT_EQ(Rows(), "Lobby");
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Delete Items"));
    // Grand was not selected itself; its absence from the files shows that the deletion reached
    // the store down to the folder's grandchildren.
    EXPECT_TRUE(StoredFilesContaining(QStringLiteral("Grand")).isEmpty());
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Delete button clicked in Bookmarks Sidebar Toolbar")));
    EXPECT_EQ(ScreenCursor(), crDefault);

    // Undone: the folder comes back with everything in it.
    CancelChanges();
    QApplication::processEvents();
    // Found by name because the object that comes back need not be the one Level1 points to.
    TqvTreeObject* back = Bookmarks->FindChild(QStringLiteral("Level 1"));
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->FindObject(QStringLiteral("Deep\\Grand")), nullptr);
    EXPECT_NE(back->FindChild(QStringLiteral("Stair")), nullptr);
}

TEST_F(BookmarksPanelTest, DeletingBookmarksOnlyAsksWithoutTheFolderLineAndNoKeepsThem)
{
    Select({Stair, Lobby});
    Dialogs.answer(mrNo);
    Panel->tbDeleteBookmark->trigger();
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Are you sure you want to delete all of the selected objects?"));
    EXPECT_NE(Level1->FindChild(QStringLiteral("Stair")), nullptr);
    EXPECT_NE(Bookmarks->FindChild(QStringLiteral("Lobby")), nullptr);

    // Selected once more, so the second pass does not depend on what the refused question left
    // selected.
    Select({Stair, Lobby});
    Dialogs.answer(mrYes);
    Panel->tbDeleteBookmark->trigger();
    EXPECT_EQ(Level1->FindChild(QStringLiteral("Stair")), nullptr);
    EXPECT_EQ(Bookmarks->FindChild(QStringLiteral("Lobby")), nullptr);
    EXPECT_EQ(Rows(), "Level 1|  Deep|    Grand");
}

TEST_F(BookmarksPanelTest, TheHiddenMoveButtonsMoveWithinTheFolders)
{
    // The actions are hidden but stay connected, so the test triggers them directly.
    for (QAction* a : {Panel->tbMoveUp, Panel->tbMoveDown, Panel->tbMoveLeft, Panel->tbMoveRight})
        EXPECT_FALSE(a->isVisible());
    // Lobby into the folder above it (Level 1), at its bottom.
    Select({Lobby});
    Panel->tbMoveRight->trigger();
    EXPECT_EQ(Lobby->Parent(), Level1);
    // Level 1 now holds Stair, Deep, Lobby. Moving up swaps the last two, which puts Lobby at
    // index 1, and moving left then returns it to Bookmarks right after Level 1, again at index 1.
    EXPECT_EQ(Level1->Items()->GetItem(Level1->Items()->Count() - 1), Lobby);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Move Item Right"));
    // Up above Deep.
    Select({Lobby});
    Panel->tbMoveUp->trigger();
    EXPECT_EQ(Level1->Items()->GetItem(1), Lobby);
    // Out of Level 1, below it.
    Select({Lobby});
    Panel->tbMoveLeft->trigger();
    EXPECT_EQ(Lobby->Parent(), Bookmarks);
    EXPECT_EQ(Bookmarks->Items()->GetItem(1), Lobby);
    // Down is at the end already; Up puts it first.
    Select({Lobby});
    Panel->tbMoveUp->trigger();
    EXPECT_EQ(Bookmarks->Items()->GetItem(0), Lobby);
    // Six characters are "Lobby" and the separator. No blanks in front means that it is a top row,
    // not one inside a folder.
    EXPECT_EQ(Rows().substr(0, 6), "Lobby|");
}

TEST_F(BookmarksPanelTest, KeysActOnlyWhileThePanelIsActive)
{
    Select({Lobby});
    // The plan view's window is active: the panel leaves the key alone.
    View->activateWindow();
    // Activation arrives from the window system some time after the request, so the test waits for
    // it before relying on the active form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(View->window()));
    View->setFocus();
    ASSERT_NE(TqvFormList::ActiveForm(), Panel);
    bool handled = false;
    Panel->ProcessKeyDown(qvKeys::VK_DELETE, 0, handled);
    // Lobby is selected, so there was something to delete: the key was left alone because the
    // panel is inactive, not for want of a selection.
    EXPECT_FALSE(handled);
    EXPECT_TRUE(Dialogs.Calls.isEmpty());

    Panel->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Panel->window()));
    Panel->TreeList()->setFocus();
    ASSERT_EQ(TqvFormList::ActiveForm(), Panel);
    const QString toolbarLine = QStringLiteral("Delete button clicked in Bookmarks Sidebar Toolbar");
    // Counted before the key and compared afterwards, so the check holds whatever the log
    // contained already.
    const qsizetype logged = GetActionLogText().count(toolbarLine);
    Dialogs.answer(mrYes);
    Panel->ProcessKeyDown(qvKeys::VK_DELETE, 0, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Bookmarks->FindChild(QStringLiteral("Lobby")), nullptr);
    // The key logs nothing of the toolbar's.
    EXPECT_EQ(GetActionLogText().count(toolbarLine), logged);
    // With Ctrl the key is not the panel's.
    handled = false;
    Panel->ProcessKeyDown(qvKeys::VK_INSERT, ssCtrl, handled);
    EXPECT_FALSE(handled);
}

// Records what the properties dialog is opened on.
class EditRecorder : public IqvPropertyEditing
{
public:
    // Reports success without changing the object, so a test sees exactly which object and page
    // were asked for.
    bool EditProperties(TqvObject* AItem, const QString& ADefaultPageSetting) override
    {
        Edited << AItem;
        Pages << ADefaultPageSetting;
        return true;
    }
    QList<TqvObject*> Edited;
    QStringList Pages;
};

TEST_F(BookmarksPanelTest, PropertiesEditTheFocusedObjectElseTheFirstSelected)
{
    EditRecorder editing;
    SetPropertyEditing(&editing);
    Focus(Stair);
    Panel->tbBookmarkProperties->trigger();
    // Nothing focused: the first selected row.
    Panel->TreeList()->SetFocusedNode(nullptr);
    Select({Lobby, Deep});
    Panel->tbBookmarkProperties->trigger();
    // The registered pointer is to a local object. It is taken back before the assertions, since a
    // failing one returns from the test at once.
    SetPropertyEditing(nullptr);
    ASSERT_EQ(editing.Edited.size(), 2);
    EXPECT_EQ(editing.Edited[0], Stair);
    // First means first in the list, not first selected: Lobby was selected before Deep, but
    // Deep's row is higher.
    EXPECT_EQ(editing.Edited[1], Deep);
    EXPECT_EQ(editing.Pages, QStringList({QStringLiteral("Bookmarks"), QStringLiteral("Bookmarks")}));
}

TEST_F(BookmarksPanelTest, TheContextMenuNeedsAFocusedNode)
{
    Focus(nullptr);
    // Emitting the signal runs the code that updates the menu items without opening a popup, which
    // would wait for the user.
    emit Panel->PopupMenu()->aboutToShow();
    EXPECT_FALSE(Panel->mnuProperties->isEnabled());
    EXPECT_FALSE(Panel->mnuDelete->isEnabled());
    Focus(Lobby);
    emit Panel->PopupMenu()->aboutToShow();
    EXPECT_TRUE(Panel->mnuProperties->isEnabled());
    EXPECT_TRUE(Panel->mnuDelete->isEnabled());
}

TEST_F(BookmarksPanelTest, DrawsTheCameraOfBookmarksWithSnapshotAndHighlightsItUnderThePointer)
{
    auto* list = Panel->TreeList();
    // Stair is inside Level 1, so its cell has a rectangle to grab once the folder is open.
    list->expandAll();
    Panel->resize(300, 500);
    QApplication::processEvents();
    // Grabs the object's snapshot cell as painted and counts either nearly pure yellow or dark
    // pixels. The two do not mix: yellow (255, 255, 0) has a lightness of 127, above the limit of
    // 120 for dark.
    const auto cameraPixels = [&](TqvTreeObject* AObject, bool AYellowOnly) {
        const QRect cell = list->SnapshotCellRect(NodeOf(AObject));
        const QImage shot = list->viewport()->grab(cell).toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (AYellowOnly ? (c.red() > 240 && c.green() > 240 && c.blue() < 20) : c.lightness() < 120)
                    ++n;
            }
        return n;
    };
    // Asking for more than ten pixels, not an exact number, leaves room for differences in scaling
    // and smoothing.
    EXPECT_GT(cameraPixels(Stair, false), 10);
    EXPECT_EQ(cameraPixels(Lobby, false), 0);
    EXPECT_EQ(cameraPixels(Stair, true), 0);

    // The pointer over the camera: a yellow plate behind it; leaving clears it.
    const QPoint over = list->SnapshotCellRect(NodeOf(Stair)).center();
    QMouseEvent move(QEvent::MouseMove, QPointF(over), list->viewport()->mapToGlobal(QPointF(over)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // Sent straight to the viewport, so the result does not depend on where the real pointer is.
    QApplication::sendEvent(list->viewport(), &move);
    QApplication::processEvents();
    EXPECT_EQ(list->HitPoint(), over);
    EXPECT_GT(cameraPixels(Stair, true), 10);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(list->viewport(), &leave);
    QApplication::processEvents();
    // After the leave event the list may still report a point inside the viewport; the plate is
    // expected to be gone when it does not.
    if (!list->viewport()->rect().contains(list->HitPoint())) {
        EXPECT_EQ(cameraPixels(Stair, true), 0);
    }

    // Without a snapshot the name reaches over the snapshot cell.
    WithoutUndo([&] { Lobby->SetName(QString(80, QLatin1Char('W'))); });
    QApplication::processEvents();
    EXPECT_GT(cameraPixels(Lobby, false), 10);

}

} // namespace

namespace {

TEST_F(BookmarkFixture, TheProgramPutsThePanelIntoTheHomeSideBar)
{
    // The order matters: the form is registered, the registrars run, and then the forms registered
    // for the home side bar are loaded into Bar, which is expected to set the global form pointer.
    RegisterBookmarksSidebarForm();
    RunDockFormRegistrars();
    LoadRegisteredDockForms(dlHomeSidebar, Bar);
    ASSERT_NE(BookmarksSidebarForm, nullptr);
    // A panel without a parent gives null here, which differs from Bar and fails the test instead
    // of asking an unplaced form for its bar.
    EXPECT_EQ(BookmarksSidebarForm->parentWidget() ? BookmarksSidebarForm->NavBar() : nullptr, Bar);
    EXPECT_EQ(BookmarksSidebarForm->windowTitle(), QStringLiteral("Bookmarks"));
    // The pages panel's and the plan view's bookmark keys reach it there.
    AnswerBookmarkDialog(QStringLiteral("From a key"), false);
    BookmarksSidebarForm->tbNewBookmarkClick();
    EXPECT_NE(Bookmarks->FindChild(QStringLiteral("From a key")), nullptr);
}

} // namespace
