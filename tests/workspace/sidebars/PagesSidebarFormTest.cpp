// The pages side panel over a job in a temporary folder storage, offscreen:
// the rows it fills from the virtual tree, deleting, moving, pasting, page
// navigation, the context menu, the plan-room strip and the add-pages seam.
#include "PagesPanelTestSupport.h"
#include "PdfFixtures.h"
#include "base/qvLocalize.h"
#include "model/qvProgress.h"
#include "platform/qvKeys.h"
#include "storage/qvObjectClipboard.h"
#include "workspace/gui/ConfirmCopySectionForm.h"
#include "workspace/sidebars/PagesSidebarForm.h"
#include "workspace/sidebars/qvPagesTreeList.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "WhenModal.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace PagesSidebarFormTestFile {

namespace {

// Runs AAct on the next modal window once it shows.
template <class TForm>
void WhenModal(std::function<void(TForm*)> AAct)
{
    // Call this before the action that opens the dialog, since a modal dialog holds up the calling
    // code until it is closed.
    whenModalExpecting<TForm>(std::move(AAct));
}

// Takes the place of the application's services: AskForPlanFiles returns the Files a test has put
// in, and the other calls are only counted. Nothing is opened or connected.
class CountingPanelServices : public IqvPagesPanelServices
{
public:
    QStringList AskForPlanFiles() override { return Files; }
    void ConnectToPlanroom() override { ++Connects; }
    void GetMorePages() override { ++MorePages; }
    void NewBookmark() override { ++Bookmarks; }
    QStringList Files;
    int Connects = 0;
    int MorePages = 0;
    int Bookmarks = 0;
};

// Records what the progress window was told; presses Cancel when a first
// status line starts with CancelAt.
class RecordingProgress : public IqvProgress
{
public:
    class Window : public IqvProgressWindow
    {
    public:
        // Both pointers are borrowed. The cancel flag belongs to the code that started the
        // progress and must outlive the window.
        Window(RecordingProgress* AOwner, bool* ACancel) : FOwner(AOwner), FCancel(ACancel) {}
        // Counting in the destructor means that Closed shows the window was really released, not
        // just that the work ended.
        ~Window() override { ++FOwner->Closed; }
        void SetCaption(const QString& ACaption) override { FOwner->Captions << ACaption; }
        void SetModal(bool AModal) override { FOwner->Modal = AModal; }
        void UpdateStatus(const QString& AFirst, const QString& ASecond, int APosition) override
        {
            // Joins the three values into one line, such as "Reading East.pdf|File 1 of 3|0", so a
            // test can compare texts, positions and order in one list.
            FOwner->Lines << AFirst + QLatin1Char('|') + ASecond + QLatin1Char('|') + QString::number(APosition);
            // The isEmpty check is needed because every string starts with an empty one; without
            // it, an unset CancelAt would cancel at the first status line.
            if (!FOwner->CancelAt.isEmpty() && AFirst.startsWith(FOwner->CancelAt))
                *FCancel = true;
        }

    private:
        RecordingProgress* FOwner;
        bool* FCancel;
    };
    // Notes the maximum of each start and hands the window to the caller, who owns it. The window
    // reports back to this object, which therefore has to outlive it.
    std::unique_ptr<IqvProgressWindow> Start(QObject*, bool* ACancel, int AMaximum) override
    {
        Maximums << AMaximum;
        return std::make_unique<Window>(this, ACancel);
    }
    QList<int> Maximums;
    QStringList Captions;
    QStringList Lines;
    QString CancelAt;
    bool Modal = false;
    int Closed = 0;
};

// Puts a live panel over the job of PagesPanelFixture, with the counting services in place of the
// real ones. Tests name a row by its object and, where the object appears under several pages, by
// the page above it. They then call the panel's commands and compare rows, keys, sections and undo
// groups.
class PagesPanelTest : public PagesPanelFixture
{
protected:
    void SetUp() override
    {
        PagesPanelFixture::SetUp();
        // Set before the panel is created, so that the panel finds the counting services from the
        // start.
        SetPagesPanelServices(&Services);
        Panel = NewPanel<TPagesSidebarForm>();
        Panel->ReloadVirtualTree();
        Panel->tlPages->expandAll();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Services is a member of this fixture, so the global pointer to it is cleared before the
        // fixture goes away.
        SetPagesPanelServices(nullptr);
        PagesPanelFixture::TearDown();
    }
    // Gives the rows in tree order with one dot per level, so "Wall 2" under a page reads ".Wall
    // 2". A row without an object shows only its dots.
    QStringList RowNames() const
    {
        QStringList r;
        for (TqvcxTreeListNode* n = Panel->tlPages->Root()->GetNext(); n; n = n->GetNext())
            r << QString(n->Level(), QLatin1Char('.')) + (n->GetTreeObject() ? n->GetTreeObject()->GetName() : QString());
        return r;
    }
    // The node of the object under the node of AUnder (nil: anywhere).
    TqvcxTreeListNode* NodeOf(TqvTreeObject* AObject, TqvTreeObject* AUnder = nullptr) const
    {
        // An item has a node under each page that holds its sections, so AUnder picks one:
        // NodeOf(Wall, Level2) is not the node under Level 1. If AUnder itself has no node, the
        // search covers the whole tree, so a null result says something about AUnder only while
        // that page is listed.
        TqvcxTreeListNode* start = AUnder ? Panel->tlPages->Model()->FindTreeObject(AUnder) : nullptr;
        return start ? start->FindChildWithTreeObject(AObject, true) : Panel->tlPages->Model()->FindTreeObject(AObject);
    }
    void Focus(TqvTreeObject* AObject, TqvTreeObject* AUnder = nullptr)
    {
        TqvcxTreeListNode* n = NodeOf(AObject, AUnder);
        // A failed ASSERT leaves only this helper, not the test that called it; the focus then
        // stays where it was.
        ASSERT_NE(n, nullptr) << AObject->GetName().toStdString();
        Panel->tlPages->SetFocusedNode(n);
    }
    // Counts the groups by name. Callers compare the count before and after a command, so groups
    // made earlier do not matter.
    static int AddPageGroups()
    {
        int n = 0;
        for (int i = 0; i < ChangeGroupList()->Count(); ++i)
            n += ChangeGroupList()->Item(i)->Name == cgsAddPage ? 1 : 0;
        return n;
    }
    // Lists only the direct children of the Pages folder, so "Roof" shows up only when it has left
    // "Annex".
    QStringList PageNames() const
    {
        QStringList r;
        for (int i = 0; i < PagesFolder->Items()->Count(); ++i)
            r << PagesFolder->Items()->GetItem(i)->GetName();
        return r;
    }

    CountingPanelServices Services;
    TPagesSidebarForm* Panel = nullptr;
};

TEST_F(PagesPanelTest, RowsFollowTheVirtualTreeAndTheSearchNarrowsThemAndTheCount)
{
    EXPECT_EQ(RowNames(), QStringList({QStringLiteral("Level 1"), QStringLiteral(".Wall 2"), QStringLiteral(".Slab"),
                                       QStringLiteral(".Footing"), QStringLiteral("Level 2"), QStringLiteral(".Wall 2"),
                                       QStringLiteral(".Slab"), QStringLiteral("Annex"), QStringLiteral(".Roof")}));
    // Counts "Level 1", "Level 2" and "Roof"; the folder "Annex" and the item rows do not count.
    EXPECT_EQ(Panel->lblPagesCount->text(), QStringLiteral("3 Total Pages"));
    // The search ignores case. Pages stay listed as the parents of matching items, while "Slab",
    // "Footing" and the whole "Annex" branch drop out, leaving two pages in the count.
    Panel->edtSearch->setText(QStringLiteral("WALL"));
    EXPECT_EQ(RowNames(), QStringList({QStringLiteral("Level 1"), QStringLiteral(".Wall 2"), QStringLiteral("Level 2"),
                                       QStringLiteral(".Wall 2")}));
    EXPECT_EQ(Panel->lblPagesCount->text(), QStringLiteral("2 Total Pages"));
    // The matches' pages open, and stay open.
    EXPECT_TRUE(Panel->tlPages->isExpanded(Panel->tlPages->IndexOfNode(NodeOf(Level2))));
    Panel->edtSearch->clear();
    EXPECT_EQ(RowNames().size(), 9);
    EXPECT_EQ(Panel->lblPagesCount->text(), QStringLiteral("3 Total Pages"));
}

TEST_F(PagesPanelTest, ExpandingARowIsStoredWithItsObjectAndComesBack)
{
    Panel->tlPages->collapseAll();
    Panel->tlPages->expand(Panel->tlPages->IndexOfNode(NodeOf(Annex)));
    // The default passed is the opposite of the expected value, here and for Level 1 below, so a
    // property that was never stored fails the check.
    EXPECT_TRUE(Annex->Properties()->GetValueBoolFlat(QStringLiteral("PAGESWINDOW_EXPANDED"), false));
    Panel->tlPages->collapse(Panel->tlPages->IndexOfNode(NodeOf(Level1)));
    EXPECT_FALSE(Level1->Properties()->GetValueBoolFlat(QStringLiteral("PAGESWINDOW_EXPANDED"), true));
    // Rebuilds the rows, so the expanded state afterwards has to come from the stored properties
    // and not from the old view.
    Panel->ReloadListView();
    EXPECT_TRUE(Panel->tlPages->isExpanded(Panel->tlPages->IndexOfNode(NodeOf(Annex))));
    EXPECT_FALSE(Panel->tlPages->isExpanded(Panel->tlPages->IndexOfNode(NodeOf(Level1))));
}

TEST_F(PagesPanelTest, DeletingAnItemNodeDeletesOnlyItsSectionsOnThatPage)
{
    // "Wall 2" has three sections on Level 1 and one on Level 2; the node chosen here decides
    // which of them are at stake.
    Focus(Wall, Level1);
    Dialogs.answer(mrNo);
    Panel->DeleteSelected();
    EXPECT_EQ(SectionsOn(Wall, Level1), 3);
    Focus(Wall, Level1);
    Dialogs.answer(mrYes);
    Panel->DeleteSelected();
    EXPECT_EQ(Dialogs.Calls.last().Msg, gsDeleteSelectedObject);
    EXPECT_EQ(SectionsOn(Wall, Level1), 0);
    EXPECT_EQ(SectionsOn(Wall, Level2), 1);
    // The item outlives the deletion because its section on Level 2 remains.
    EXPECT_TRUE(ObjectIndexListContains(Wall));
    EXPECT_EQ(UndoGroupName(), cgsDeleteItems);
    // The item is gone from the first page only.
    EXPECT_EQ(NodeOf(Wall, Level1), nullptr);
    EXPECT_NE(NodeOf(Wall, Level2), nullptr);
    // One undo brings the sections back, and the panel shows them again.
    CancelChanges();
    EXPECT_EQ(SectionsOn(Wall, Level1), 3);
    // CancelChanges restores the sections in the job; the refresh then rebuilds the rows from
    // them.
    Panel->RefreshForm();
    EXPECT_NE(NodeOf(Wall, Level1), nullptr);
}

TEST_F(PagesPanelTest, SortByNameAfterADeclinedDeleteIsAnUndoStepOfItsOwn)
{
    auto names = [this] {
        QStringList r;
        for (int i = 0; i < PagesFolder->Items()->Count(); ++i)
            r << PagesFolder->Items()->GetItem(i)->GetName();
        return r;
    };
    const QStringList before = names();
    ASSERT_EQ(before, QStringList({QStringLiteral("Level 1"), QStringLiteral("Level 2"), QStringLiteral("Annex")}));
    Focus(Level2);
    Dialogs.answer(mrNo);
    Panel->DeleteSelected();
    // Runs straight after the declined delete. The undo entry must bear the name of the sort, and
    // undoing it must restore only the order, with Level2 still in the job.
    Panel->SortByNameClick();
    EXPECT_EQ(names(), QStringList({QStringLiteral("Annex"), QStringLiteral("Level 1"), QStringLiteral("Level 2")}));
    EXPECT_EQ(UndoTargetName(), QStringLiteral("Sort by Name"));
    CancelChanges();
    EXPECT_EQ(names(), before);
    EXPECT_TRUE(ObjectIndexListContains(Level2));
}

TEST_F(PagesPanelTest, MovingAnItemSwapsKeysOnlyUnderItsOwnPage)
{
    Focus(Slab, Level1);
    // Each page keeps its own order keys. On Level 1 they start as Wall 0, Slab 1, Footing 2, and
    // the move swaps the first two. On Level 2 Wall keeps 0 and Slab keeps 1, although the same
    // items are involved.
    Panel->MoveUpClick();
    EXPECT_EQ(UndoGroupName(), cgsMoveItemsUp);
    EXPECT_EQ(Key(Slab, Level1), 0);
    EXPECT_EQ(Key(Wall, Level1), 1);
    EXPECT_EQ(Key(Wall, Level2), 0);
    EXPECT_EQ(Key(Slab, Level2), 1);
    EXPECT_EQ(RowNames().mid(0, 7), QStringList({QStringLiteral("Level 1"), QStringLiteral(".Slab"),
                                                 QStringLiteral(".Wall 2"), QStringLiteral(".Footing"),
                                                 QStringLiteral("Level 2"), QStringLiteral(".Wall 2"),
                                                 QStringLiteral(".Slab")}));
    // Down past the last item: nothing to swap with.
    Focus(Footing, Level1);
    Panel->MoveDownClick();
    EXPECT_EQ(Key(Footing, Level1), 2);
    Focus(Slab, Level1);
    // Swaps back with the item below: Slab returns to 1 and Wall to 0 on Level 1.
    Panel->MoveDownClick();
    EXPECT_EQ(Key(Slab, Level1), 1);
    EXPECT_EQ(Key(Wall, Level1), 0);
}

TEST_F(PagesPanelTest, MoveLeftAndRightOnlyWhereThereIsAFolderToLeaveOrEnter)
{
    const QStringList start = PageNames();
    // A top-level page has nowhere to go left; nothing above Level 2 is a folder.
    Focus(Level1);
    Panel->MoveLeftClick();
    EXPECT_EQ(PageNames(), start);
    Focus(Level2);
    Panel->MoveRightClick();
    EXPECT_EQ(PageNames(), start);
    // Takeoff items stay where they are.
    Focus(Slab, Level2);
    Panel->MoveLeftClick();
    // The parent is checked instead of the rows, because an item's place under a page comes from
    // its sections, not from its parent.
    EXPECT_EQ(Slab->Parent(), Takeoff);
    // Roof leaves Annex and follows it; then goes back in at the bottom.
    Focus(Roof);
    Panel->MoveLeftClick();
    EXPECT_EQ(UndoGroupName(), cgsMovePageItemsLeft);
    // Roof lands directly after the folder it left.
    EXPECT_EQ(PageNames(), QStringList({QStringLiteral("Level 1"), QStringLiteral("Level 2"), QStringLiteral("Annex"),
                                        QStringLiteral("Roof")}));
    Focus(Roof);
    // Now the row above Roof is the folder "Annex", so there is something to enter, unlike for
    // Level 2 earlier.
    Panel->MoveRightClick();
    EXPECT_EQ(Roof->Parent(), Annex);
    // PageNames does not look into folders, so with Roof back inside "Annex" the list equals the
    // one from the start.
    EXPECT_EQ(PageNames(), start);
}

TEST_F(PagesPanelTest, TwoSectionsPastedInNewItemModeMakeOneItemOnTheFocusedPage)
{
    TqvSimpleTreeObjectList copied;
    // The caller owns the returned list, so the unique_ptr releases it.
    std::unique_ptr<TqvSimpleObjectList> sections(Slab->GetAllSections());
    ASSERT_EQ(sections->Count(), 2);
    for (TqvObject* s : *sections)
        copied.Add(s);
    CopyObjects(&copied);
    Focus(Roof);
    // The answer is prepared before PasteClick, which waits for the dialog.
    WhenModal<TConfirmCopySectionForm>([](TConfirmCopySectionForm* f) {
        f->rbNewItem->click();
        f->btnOk->click();
    });
    Panel->PasteClick();
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Paste button clicked in Right-click menu of Pages Sidebar")));
    QList<TqvArea*> slabs;
    for (int i = 0; i < Takeoff->Items()->Count(); ++i)
        if (auto* a = dynamic_cast<TqvArea*>(Takeoff->Items()->GetItem(i)); a && a->GetName() == QStringLiteral("Slab"))
            slabs << a;
    ASSERT_EQ(slabs.size(), 2);
    // The new item bears the same name as the copied one, so only the pointer tells them apart.
    TqvArea* made = slabs[0] == Slab ? slabs[1] : slabs[0];
    // The two sections came from different pages, yet both land on the focused page, while the
    // source item keeps its own.
    EXPECT_EQ(SectionsOn(made, Roof), 2);
    EXPECT_EQ(SectionsOn(Slab, Level1), 1);
    EXPECT_EQ(SectionsOn(Slab, Roof), 0);
    // The panel shows the new item under the page.
    EXPECT_NE(NodeOf(made, Roof), nullptr);
}

TEST_F(PagesPanelTest, PasteIntoTheSameItemPlacesCopiesOnTheFocusedPageAndCancelChangesNothing)
{
    TqvSimpleTreeObjectList copied;
    // Copies the item itself this time, not a list of its sections.
    copied.Add(Footing);
    CopyObjects(&copied);
    Focus(Level2);
    WhenModal<TConfirmCopySectionForm>([](TConfirmCopySectionForm* f) { f->btnCancel->click(); });
    Panel->PasteClick();
    EXPECT_EQ(SectionsOn(Footing, Level2), 0);
    // The second paste uses the same clipboard content, so cancelling the first must not have
    // emptied it.
    WhenModal<TConfirmCopySectionForm>([](TConfirmCopySectionForm* f) {
        f->rbSameItem->click();
        f->btnOk->click();
    });
    Panel->PasteClick();
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Items Paste"));
    EXPECT_EQ(SectionsOn(Footing, Level2), 1);
    EXPECT_EQ(SectionsOn(Footing, Level1), 1);
}

TEST_F(PagesPanelTest, PageNavigationWalksPagesWhateverIsExpanded)
{
    // With everything collapsed, "Roof" is hidden inside "Annex"; navigation has to reach it all
    // the same.
    Panel->tlPages->collapseAll();
    Panel->TopPage();
    EXPECT_EQ(Panel->tlPages->GetFocusedTreeObject(), Level1);
    EXPECT_EQ(View->Page(), Level1);
    EXPECT_EQ(UndoGroupName(), cgsPageSelect);
    Panel->NextPage();
    // The rows of items between the two pages are passed over.
    EXPECT_EQ(Panel->tlPages->GetFocusedTreeObject(), Level2);
    Panel->NextPage();
    // The folder "Annex" is passed over too, and the page inside it is taken.
    EXPECT_EQ(Panel->tlPages->GetFocusedTreeObject(), Roof);
    EXPECT_EQ(View->Page(), Roof);
    // The last page stays.
    Panel->NextPage();
    EXPECT_EQ(Panel->tlPages->GetFocusedTreeObject(), Roof);
    // Up from an item goes to the page above it: its own.
    Focus(Slab, Level2);
    Panel->PreviousPage();
    EXPECT_EQ(Panel->tlPages->GetFocusedTreeObject(), Level2);
    Panel->PreviousPage();
    EXPECT_EQ(Panel->tlPages->GetFocusedTreeObject(), Level1);
    Panel->PreviousPage();
    EXPECT_EQ(Panel->tlPages->GetFocusedTreeObject(), Level1);
    // The job alias's "first page" call goes through the pointer tools.
    View->SetPage(Roof);
    PointerTools()->ShowFirstPageInPagesPanel();
    EXPECT_EQ(View->Page(), Level1);
}

TEST_F(PagesPanelTest, ContextMenuFollowsTheFocusedNode)
{
    Panel->tlPages->SetFocusedNode(nullptr);
    // Emitting the signal runs the menu's update without opening the menu, so no popup has to be
    // closed.
    emit Panel->PopupMenu->aboutToShow();
    for (QAction* a : Panel->PopupMenu->actions()) {
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
    }
    const int views = ToolViewCount();
    // Without a focused node there is nothing to open, so the number of views must stay the same.
    Panel->OpenInNewTabClick();
    EXPECT_EQ(ToolViewCount(), views);

    Focus(Slab, Level2);
    emit Panel->PopupMenu->aboutToShow();
    EXPECT_TRUE(Panel->miDelete->isEnabled());
    EXPECT_TRUE(Panel->miOpenInNewTab->isEnabled());
    ASSERT_TRUE(Panel->miGoToPage->menuAction()->isVisible());
    QStringList entries;
    for (QAction* a : Panel->miGoToPage->actions())
        entries << a->text();
    // One entry for each page that holds sections of the focused item.
    EXPECT_EQ(entries, QStringList({QStringLiteral("Level 1"), QStringLiteral("Level 2")}));
    // Going to a page selects the item's sections there.
    Panel->miGoToPage->actions().last()->trigger();
    EXPECT_EQ(View->Page(), Level2);
    EXPECT_TRUE(Slab->GetSelected());
    EXPECT_EQ(Slab->SectionsSelectedOnPageCount(Level2), 1);
    EXPECT_EQ(Slab->SectionsSelectedOnPageCount(Level1), 0);

    Focus(Footing, Level1);
    emit Panel->PopupMenu->aboutToShow();
    ASSERT_EQ(Panel->miGoToPage->actions().size(), 1);
    EXPECT_EQ(Panel->miGoToPage->actions().first()->text(), QStringLiteral("Level 1"));
    Focus(Level1);
    emit Panel->PopupMenu->aboutToShow();
    // A page row is not an item with sections, so the submenu is hidden altogether.
    EXPECT_FALSE(Panel->miGoToPage->menuAction()->isVisible());
}

TEST_F(PagesPanelTest, NewFolderGoesBelowTheFocusedPageOrIntoPages)
{
    // No input is queued yet, so the name prompt counts as cancelled and the three entries remain.
    Panel->NewFolderClick();
    EXPECT_EQ(PageNames().size(), 3) << "cancelled";
    Dialogs.Inputs.push_back(QStringLiteral("Stairs"));
    // The focus is on an item, not a page. The folder goes below the page that the item's row
    // belongs to, so "Stairs" ends up right after "Level 1".
    Focus(Slab, Level1);
    Panel->NewFolderClick();
    EXPECT_TRUE(Dialogs.Prompts.last().startsWith(QStringLiteral("New Page Folder|Enter a name for the new folder:")));
    EXPECT_EQ(PageNames(), QStringList({QStringLiteral("Level 1"), QStringLiteral("Stairs"), QStringLiteral("Level 2"),
                                        QStringLiteral("Annex")}));
    EXPECT_EQ(UndoGroupName(), cgsNewFolder);
    EXPECT_EQ(Panel->tlPages->GetFocusedTreeObject()->GetName(), QStringLiteral("Stairs"));
}

TEST_F(PagesPanelTest, PlanRoomStripShowsTheConnectionState)
{
    // isVisibleTo asks whether the strip would show if the panel did, so the result does not
    // depend on the window being on screen.
    EXPECT_FALSE(Panel->pnlPlanRoom->isVisibleTo(Panel));
    House->Properties()->SetValue(QStringLiteral("PlanRoom Link"), Value(QStringLiteral("https://plans.example/p/1")));
    Panel->AliasLinked(Job());
    EXPECT_TRUE(Panel->pnlPlanRoom->isVisibleTo(Panel));
    // AliasLinked starts the connection by itself, without a click on the button.
    EXPECT_EQ(Services.Connects, 1);
    struct Case
    {
        int Status;
        QString Text;
        bool Connected;
    };
    for (const Case& c : {Case{qvConnecting, QStringLiteral("Connecting") + QChar(0x2026), false},
                          Case{qvConnected, QStringLiteral("Connected"), true},
                          Case{qvUnableToConnect, QStringLiteral("Unable to connect"), false}}) {
        // The message is only posted; the label and buttons change once processEvents has
        // delivered it.
        FormList()->PostMessage(QVFM_PLANROOMSTATUS, c.Status, 0);
        QApplication::processEvents();
        EXPECT_EQ(Panel->lblPlanRoomStatus->text(), c.Text);
        EXPECT_EQ(Panel->btnSync->isVisibleTo(Panel), c.Connected);
        EXPECT_EQ(Panel->btnGetMorePages->isVisibleTo(Panel), c.Connected);
        EXPECT_EQ(Panel->btnConnect->isVisibleTo(Panel), !c.Connected);
    }
    // The last case ended in "Unable to connect", which leaves this button visible.
    Panel->btnConnect->click();
    EXPECT_EQ(Services.Connects, 2);
    // The state has to be connected again before the next clicks, as the sync and more-pages
    // buttons are shown only then.
    FormList()->PostMessage(QVFM_PLANROOMSTATUS, qvConnected, 0);
    QApplication::processEvents();
    Panel->btnSync->click();
    Panel->btnGetMorePages->click();
    // Three connects: the link, the connect button and the sync button, which calls the same
    // service.
    EXPECT_EQ(Services.Connects, 3);
    EXPECT_EQ(Services.MorePages, 1);
}

TEST_F(PagesPanelTest, AddPagesMakesPagesOfThePickedPlanFilesAtTheBottomOfPages)
{
    // Writes a one-page PDF with its name as text. The painter is ended before the path is
    // returned, so the file is complete when the panel reads it.
    const auto pdf = [this](const QString& AName) {
        const QString file = Data.filePath(AName);
        QPdfWriter writer(file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&writer);
        p.drawText(100, 100, AName);
        p.end();
        return file;
    };
    Services.Files = {pdf(QStringLiteral("East.pdf")), Data.writeFile(QStringLiteral("notes.txt"), "x"),
                      pdf(QStringLiteral("West.pdf"))};
    Panel->tbAdd->trigger();
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Add Pages button clicked in Pages Sidebar Window")));
    const QStringList names = PageNames();
    // Three entries were there and two PDFs were added; the text file between them adds nothing
    // and does not stop the one after it.
    ASSERT_EQ(names.size(), 5) << names.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(names[3].startsWith(QStringLiteral("East")));
    EXPECT_TRUE(names[4].startsWith(QStringLiteral("West")));
    // The panel follows.
    EXPECT_EQ(Panel->lblPagesCount->text(), QStringLiteral("5 Total Pages"));
}

TEST_F(PagesPanelTest, AManyPageFileShowsEveryPageInOrderOnceItsPagesAreMade)
{
    // The panel waits for the whole file and then shows its pages at once,
    // in their order, under the file's item.
    const QString file = Data.filePath(QStringLiteral("Set.pdf"));
    {
        // Painter and writer live in this inner block, so they are destroyed and the file is
        // finished before it is added.
        QPdfWriter writer(file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&writer);
        for (int i = 0; i < 30; ++i) {
            // The writer begins with a page already open, so a new one is needed only from the
            // second round on; otherwise the file would have 31 pages.
            if (i > 0)
                writer.newPage();
            p.drawText(100, 100, QString::number(i + 1));
        }
    }
    Services.Files = {file};
    Panel->tbAdd->trigger();
    // Runs the posted work before the rows are read.
    RunPosted();
    Panel->tlPages->expandAll();
    QStringList expected{QStringLiteral("Set")};
    for (int i = 1; i <= 30; ++i)
        expected << QStringLiteral(".Set - %1").arg(i);
    const QStringList rows = RowNames();
    ASSERT_GE(rows.size(), 31);
    // Takes 31 rows from the file's item on: the item and its 30 pages. The order is by number, so
    // "Set - 2" comes before "Set - 10".
    EXPECT_EQ(rows.mid(rows.indexOf(QStringLiteral("Set")), 31), expected);
    // The 3 pages of the job plus 30 new ones; the file's own item is not counted as a page.
    EXPECT_EQ(Panel->lblPagesCount->text(), QStringLiteral("33 Total Pages"));
}

TEST_F(PagesPanelTest, AddPagesShowsProgressAndCancelKeepsTheFilesAddedBeforeIt)
{
    RecordingProgress progress;
    SetProgressService(&progress);
    // Resets the service even when an ASSERT leaves the test early. It is declared after progress,
    // so it is destroyed first and the global pointer never outlives the object.
    struct Restore
    {
        ~Restore() { SetProgressService(nullptr); }
    } restore;
    QStringList files;
    for (const char* name : {"East.pdf", "West.pdf", "North.pdf"}) {
        files << Data.filePath(QLatin1String(name));
        ASSERT_TRUE(MakePdfFixture(files.last(), {PdfFixturePage{}, PdfFixturePage{}}));
    }
    // Cancel while the second file is read: the first stays whole, the
    // second and third are not added.
    const int groupsBefore = AddPageGroups();
    // Matches the line shown when the second of the three files starts, after the first has been
    // added.
    progress.CancelAt = QStringLiteral("Reading West.pdf");
    Services.Files = files;
    Panel->tbAdd->trigger();
    EXPECT_EQ(PageNames(), QStringList({QStringLiteral("Level 1"), QStringLiteral("Level 2"), QStringLiteral("Annex"),
                                        QStringLiteral("East")}));
    TqvTreeObject* east = PagesFolder->Items()->ByName(QStringLiteral("East"));
    ASSERT_NE(east, nullptr);
    EXPECT_EQ(east->Items()->Count(), 2);
    // A hundred steps a file, the adding after the reading.
    EXPECT_EQ(progress.Maximums, QList<int>({300}));
    EXPECT_EQ(progress.Captions, QStringList({QStringLiteral("Add Pages")}));
    EXPECT_TRUE(progress.Modal);
    // With 100 steps a file, East starts at 0, adds its pages at 90, and West starts at 100.
    // Nothing follows that line: West gets no "Adding" line and North is not begun.
    EXPECT_EQ(progress.Lines, QStringList({QStringLiteral("Reading East.pdf|File 1 of 3|0"),
                                           QStringLiteral("Adding the pages of East.pdf|File 1 of 3|90"),
                                           QStringLiteral("Reading West.pdf|File 2 of 3|100")}));
    EXPECT_EQ(progress.Closed, 1);
    // One undo step: the one file added, whole.
    EXPECT_EQ(AddPageGroups() - groupsBefore, 1);
}

TEST_F(PagesPanelTest, AProtectedPlanFileAsksForItsPasswordOnceAndBecomesPages)
{
    // Read on a worker, which cannot ask: asked here, once, and added.
    const QString plain = Data.filePath(QStringLiteral("plain.pdf"));
    // Makes an open three-page file first, from which the locked copy is encrypted.
    ASSERT_TRUE(MakePdfFixture(plain, {PdfFixturePage{}, PdfFixturePage{}, PdfFixturePage{}}));
    const QString locked = Data.filePath(QStringLiteral("Locked.pdf"));
    const QString error = EncryptPdfFixture(plain, locked, QStringLiteral("site"));
    // Where the locked copy cannot be made, the test is skipped with the reason instead of
    // failing.
    if (!error.isEmpty())
        GTEST_SKIP() << error.toStdString();
    Dialogs.answerPassword(QStringLiteral("site"));
    Services.Files = {locked};
    Panel->tbAdd->trigger();
    // One prompt must serve for the whole file, all three pages included.
    EXPECT_EQ(Dialogs.PasswordPromptsCreated, 1);
    TqvTreeObject* item = PagesFolder->Items()->ByName(QStringLiteral("Locked"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Items()->Count(), 3);
}

TEST_F(PagesPanelTest, TheListFollowsSectionsAddedAndObjectsRemovedElsewhere)
{
    Panel->tlPages->collapseAll();
    // Adds the section directly to the item, without a panel command or a refresh. The panel must
    // list the row, open the page that was collapsed above, and focus the new row.
    Footing->NewSection(Level2, QStringLiteral("Footing B"), false);
    TqvcxTreeListNode* item = NodeOf(Footing, Level2);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(Panel->tlPages->isExpanded(Panel->tlPages->IndexOfNode(NodeOf(Level2))));
    EXPECT_EQ(Panel->tlPages->FocusedNode(), item);
    // A page deleted elsewhere leaves the list at once, its items with it.
    NewChangeGroup(cgsDeleteItems);
    Level2->Delete();
    PostChanges();
    EXPECT_EQ(NodeOf(Level2), nullptr);
    // "Slab" had a row under each level; only the one under Level 1 is left.
    EXPECT_EQ(RowNames().filter(QStringLiteral("Slab")).size(), 1);
    EXPECT_EQ(Panel->lblPagesCount->text(), QStringLiteral("2 Total Pages"));
}

TEST_F(PagesPanelTest, KeysActOnlyWhileThePanelIsTheActiveForm)
{
    Focus(Level1);
    bool handled = false;
    // Tests the inactive case only where the panel is not already the active form. Page Down must
    // then leave the focus on Level 1.
    if (TqvFormList::ActiveForm() != Panel) {
        FormList()->ProcessKeyDown(qvKeys::VK_NEXT, 0, handled);
        EXPECT_EQ(Panel->tlPages->GetFocusedTreeObject(), Level1);
    }
    Host->activateWindow();
    QApplication::setActiveWindow(Host.get());
    QApplication::processEvents();
    Panel->tlPages->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    // Whether a window can become active depends on the platform, so the rest is skipped where it
    // cannot.
    if (TqvFormList::ActiveForm() != Panel)
        GTEST_SKIP() << "the platform gives no keyboard focus";
    Focus(Level1);
    handled = false;
    FormList()->ProcessKeyDown(qvKeys::VK_NEXT, 0, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Panel->tlPages->GetFocusedTreeObject(), Level2);
    // The setting holds the key code plus 0x4000 for Ctrl: 'B' is 0x42, giving 0x4042, which the
    // key press with ssCtrl below has to match.
    Settings()->SetSetting(QStringLiteral("CreateBookmarkHotkey2"), Value(int32_t(0x4000 + 'B')));
    handled = false;
    FormList()->ProcessKeyDown('B', ssCtrl, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(Services.Bookmarks, 1);
    handled = false;
    // A key the panel has no use for must stay unhandled. The flag is reset before each call, so
    // an earlier true cannot be mistaken for this result.
    FormList()->ProcessKeyDown('Q', 0, handled);
    EXPECT_FALSE(handled);
}

} // namespace

} // namespace PagesSidebarFormTestFile
