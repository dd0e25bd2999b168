// The tree list as a real widget on the offscreen platform: hit spots, node
// drags with QTest-style mouse events, the moves they make, desktop file
// drops, the update lock, the column layout streams and the painted colours.
#include "qvTreeListSupport.h"

#include "model/qvCopyMove.h"
#include "shell/qvcxTreeList.h"

#include <QApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

// ---- Hit spots -----------------------------------------------------------------------------

TEST(TreeListHitSpot, HalvesAndThirdsOfTheRow)
{
    // T = 10, B = 40 (exclusive): third 10, half 15.
    const QRect row(0, 10, 100, 30);
    // Each spot is one bit of a mask, and hsNone has a bit of its own. The table therefore tries
    // both an empty mask and a mask holding just the hsNone bit, and expects hsNone from each.
    const THitSpots top = HitSpotBit(hsTop), middle = HitSpotBit(hsMiddle), bottom = HitSpotBit(hsBottom);
    struct Case
    {
        // The mask passed to CalcHitSpot. The expected field below is a single spot, never a mask.
        THitSpots allowed;
        int y;
        THitSpot expected;
    };
    // With one allowed spot the whole row gives that spot. Top with bottom splits at the half, 10
    // + 15 = 25. Top with middle splits at 10 + 10 = 20, middle with bottom at 40 - 10 = 30. With
    // all three allowed, y 30 still counts as middle and bottom starts at 31, so that edge differs
    // by one from the two-spot case.
    const Case cases[] = {
        {0, 20, hsNone},
        {HitSpotBit(hsNone), 20, hsNone},
        {top, 39, hsTop},
        {middle, 10, hsMiddle},
        {bottom, 10, hsBottom},
        {top | bottom, 24, hsTop},
        {top | bottom, 25, hsBottom},
        {top | middle, 19, hsTop},
        {top | middle, 20, hsMiddle},
        {top | middle, 39, hsMiddle},
        {middle | bottom, 29, hsMiddle},
        {middle | bottom, 30, hsBottom},
        {top | middle | bottom, 19, hsTop},
        {top | middle | bottom, 20, hsMiddle},
        {top | middle | bottom, 30, hsMiddle},
        {top | middle | bottom, 31, hsBottom},
        {HitSpotBit(hsNone) | top | bottom, 12, hsTop},
        {HitSpotBit(hsWhiteSpace), 20, hsNone},
        {top | HitSpotBit(hsWhiteSpace), 20, hsNone},
        {top | middle | bottom, 40, hsNone}, // below the row
        {top | middle | bottom, 9, hsNone},  // above the row
    };
    // The x of 50 lies well inside the row, so y and the mask alone decide each result.
    for (const Case& c : cases)
        EXPECT_EQ(CalcHitSpot(row, QPoint(50, c.y), c.allowed), c.expected)
            << "allowed " << int(c.allowed) << " y " << c.y;
    // A width of 100 from x 0 covers 0 to 99, so 100 is the first x outside the row, even though y
    // 20 would fit.
    EXPECT_EQ(CalcHitSpot(row, QPoint(100, 20), top), hsNone); // right of the row
}

// ---- The widget ------------------------------------------------------------------------------

namespace {

// Stands in for a list whose owner takes desktop files. It answers the spot question from
// FileSpots and notes what FilesDropped receives, so a test can compare both afterwards.
class RecordingList : public TqvcxTreeList
{
public:
    // 0 allows no spot, so files are refused until a test sets a bit here.
    THitSpots FileSpots = 0;
    QStringList DroppedFiles;
    TqvTreeObject* DroppedOn = nullptr;
    THitSpot DroppedAt = hsNone;
    // Counts the calls, which tells a drop that never came from one that came with empty values.
    int Drops = 0;
    void ValidateDragFilesHitSpot(TqvcxTreeListNode*, THitSpots& AllowedSpots) override { AllowedSpots = FileSpots; }
    void FilesDropped(const QStringList& AList, TqvTreeObject* AParent, THitSpot AHitSpot) override
    {
        ++Drops;
        DroppedFiles = AList;
        DroppedOn = AParent;
        DroppedAt = AHitSpot;
    }
};

// Shows the tree Jobs with the children A, B, C, F, T, E, where F holds F1, in a real exposed
// window. The tests send mouse events to the viewport, move the clock by hand through Tick, and
// then compare the child names with that starting order.
class TreeListWidgetTest : public TreeListFixture
{
protected:
    void SetUp() override
    {
        TreeListFixture::SetUp();
        // The additions are made inside a change group that is posted below, so the group counts
        // taken by the tests start from a finished state.
        NewChangeGroup(QStringLiteral("More"));
        Folder = TqvTreeObject::New<TqvStoreItem>(Jobs, false, QStringLiteral("Folder"), QStringLiteral("F"));
        // The indexes 4, 5 and 6 put F, T and E in that order behind the three items A, B and C.
        Folder->ForceOrderIndex(4);
        Inner = NewItem(Folder, QStringLiteral("F1"));
        Target = NewItem(Jobs, QStringLiteral("T"));
        Target->ForceOrderIndex(5);
        Last = NewItem(Jobs, QStringLiteral("E"));
        Last->ForceOrderIndex(6);
        PostChanges();
        List = std::make_unique<RecordingList>();
        // The list reads its time from Tick, so a test passes the drag delay by adding to a number
        // instead of sleeping.
        List->TickCount = [this] { return Tick; };
        List->AddColumn(QStringLiteral("Name"));
        List->AddColumn(QStringLiteral("Total"));
        List->resize(400, 400);
        List->AddObjectNode(nullptr, Jobs);
        // Without this the rows below Jobs would have no rectangle to press on, F1 included.
        List->expandAll();
        List->show();
        // Row rectangles and grabbed pixels depend on a window that is really laid out, so the
        // test stops here if it is not exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(List.get()));
    }
    void TearDown() override
    {
        // The list shows objects that belong to the fixture's tree, so it goes before that tree is
        // torn down.
        List.reset();
        TreeListFixture::TearDown();
    }
    TqvcxTreeListNode* NodeOf(TqvTreeObject* AObject) const { return List->Model()->FindTreeObject(AObject); }
    // The rectangle is in viewport coordinates, the same ones that Mouse and Pixel use. It is
    // asked for afresh on each call because a move or an expand shifts the rows.
    QRect Row(TqvTreeObject* AObject) const { return List->NodeRowRect(NodeOf(AObject)); }
    void Mouse(QEvent::Type AType, const QPoint& APos, Qt::MouseButtons AButtons,
               Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        QWidget* v = List->viewport();
        // A move event carries no causing button, while presses and releases name the left one.
        // AButtons is the state after the event, which is why Release passes NoButton and a drag
        // move passes LeftButton.
        QMouseEvent e(AType, QPointF(APos), QPointF(v->mapToGlobal(APos)),
                      AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, AButtons, AModifiers);
        // sendEvent delivers at once, so the list has handled the event when this returns and a
        // test can check the result on its next line.
        QApplication::sendEvent(v, &e);
    }
    void Press(const QPoint& APos, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, APos, Qt::LeftButton, AModifiers);
    }
    void Release(const QPoint& APos, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonRelease, APos, Qt::NoButton, AModifiers);
    }
    void Click(TqvTreeObject* AObject, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        Press(Row(AObject).center(), AModifiers);
        Release(Row(AObject).center(), AModifiers);
    }
    void DragTo(const QPoint& APos) { Mouse(QEvent::MouseMove, APos, Qt::LeftButton); }
    // Presses on the object's row, waits past 500 ms and drags to APos.
    void StartDrag(TqvTreeObject* AObject, const QPoint& APos)
    {
        // The press has no modifier and lands on the row's centre. APos must be further from there
        // than the drag threshold, or no drag starts.
        Press(Row(AObject).center());
        // One millisecond more than the 500 the list waits for.
        Tick += 501;
        DragTo(APos);
    }
    // Renders the viewport anew on each call, so the colour reflects the current state. Image
    // pixels and widget coordinates agree at a device pixel ratio of 1.
    QColor Pixel(const QPoint& APos) { return List->viewport()->grab().toImage().pixelColor(APos); }

    std::unique_ptr<RecordingList> List;
    // Starts well above 0 and is moved forward by the tests themselves, so elapsed times are
    // exact.
    uint32_t Tick = 10000;
    // These four point into the tree below Jobs. The tests never delete them.
    TqvTreeObject* Folder = nullptr;
    TqvTreeObject* Inner = nullptr;
    TqvTreeObject* Target = nullptr;
    TqvTreeObject* Last = nullptr;
};

// A drag needs both conditions, time and distance. The first half gives distance without time, the
// second gives time without distance and then adds the distance to the same press.
TEST_F(TreeListWidgetTest, AQuickLongMoveStartsNoDragAWaitedOneDoes)
{
    // One pixel above the row's last line, so it lies in the lower half of the plain item E and
    // gives hsBottom.
    const QPoint far(Row(Last).center().x(), Row(Last).bottom() - 1);
    Press(Row(A).center());
    // 300 ms is short of 500, so even the long way to the last row starts nothing.
    Tick += 300;
    DragTo(far);
    EXPECT_FALSE(List->Dragging());
    Release(far);
    EXPECT_EQ(ItemNames(Jobs), (QStringList{"A", "B", "C", "F", "T", "E"}));

    // Past 500 ms but not past the drag threshold: still no drag.
    Press(Row(A).center());
    Tick += 600;
    // One pixel is below the platform's start distance, although the 600 ms have passed.
    DragTo(Row(A).center() + QPoint(1, 0));
    EXPECT_FALSE(List->Dragging());
    // The button is still down from the same press, so this move meets both conditions.
    DragTo(far);
    EXPECT_TRUE(List->Dragging());
    EXPECT_EQ(List->HitSpot(), hsBottom);
    Release(QPoint(-50, -50)); // outside: nothing happens
    EXPECT_FALSE(List->Dragging());
    EXPECT_EQ(ItemNames(Jobs), (QStringList{"A", "B", "C", "F", "T", "E"}));
}

// The selected objects are taken out and put back behind T one after another: A B C F T E becomes
// F T E, then F T A B C E. Putting each one directly behind T without moving on would give C, B, A
// instead.
TEST_F(TreeListWidgetTest, SiblingsDroppedBelowATargetKeepTheirOrderInOneUndoStep)
{
    Click(A);
    Click(B, Qt::ControlModifier);
    Click(C, Qt::ControlModifier);
    // The caller owns the returned list, hence the unique_ptr.
    std::unique_ptr<TqvSimpleTreeObjectList> selected(List->GetSelectedObjects());
    ASSERT_EQ(selected->Count(), 3);
    const int groups = ChangeGroupList()->Count();

    // Pressing on a selected node keeps the selection for the drag.
    const QRect t = Row(Target);
    // StartDrag presses on B without Ctrl. If that press reduced the selection to B, the order
    // checked below would show a single item moved.
    StartDrag(B, QPoint(t.center().x(), t.bottom() - 1));
    ASSERT_TRUE(List->Dragging());
    EXPECT_EQ(List->HitSpot(), hsBottom);
    EXPECT_EQ(List->DragHitNode(), NodeOf(Target));
    Release(QPoint(t.center().x(), t.bottom() - 1));

    EXPECT_EQ(ItemNames(Jobs), (QStringList{"F", "T", "A", "B", "C", "E"}));
    // Three objects moved but one group was added, so one cancel takes the whole move back.
    ASSERT_EQ(ChangeGroupList()->Count(), groups + 1);
    EXPECT_EQ(ChangeGroupList()->Last()->Name, QStringLiteral("Items Move"));
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
    // The group is already posted, so this undoes it: the old order returns and the group count
    // drops to its earlier value.
    CancelChanges();
    EXPECT_EQ(ItemNames(Jobs), (QStringList{"A", "B", "C", "F", "T", "E"}));
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
}

// Dropping above E leaves C F T E and then puts A and B in front of E, giving C F T A B E.
TEST_F(TreeListWidgetTest, SiblingsDroppedAboveATargetKeepTheirOrderToo)
{
    Click(A);
    Click(B, Qt::ControlModifier);
    const QRect e = Row(Last);
    // One pixel below the row's top edge, well inside its upper half.
    StartDrag(A, QPoint(e.center().x(), e.top() + 1));
    EXPECT_EQ(List->HitSpot(), hsTop);
    Release(QPoint(e.center().x(), e.top() + 1));
    EXPECT_EQ(ItemNames(Jobs), (QStringList{"C", "F", "T", "A", "B", "E"}));
}

// F1 is selected together with its parent F. The child travels inside the folder, so moving it as
// well would pull it out and make it a sibling of F.
TEST_F(TreeListWidgetTest, AFolderDraggedWithItsChildMovesOnlyTheFolder)
{
    Click(Inner);
    Click(Folder, Qt::ControlModifier);
    // The Ctrl click on F must have given it the focus before the drag starts from it.
    ASSERT_EQ(List->FocusedNode(), NodeOf(Folder));
    const QRect t = Row(Target);
    StartDrag(Folder, QPoint(t.center().x(), t.bottom() - 1));
    Release(QPoint(t.center().x(), t.bottom() - 1));
    EXPECT_EQ(ItemNames(Jobs), (QStringList{"A", "B", "C", "T", "F", "E"}));
    EXPECT_EQ(ItemNames(Folder), QStringList{"F1"});
}

// A folder row offers a middle spot, and dropping there makes the object its child. A plain row
// splits into an upper and a lower half.
TEST_F(TreeListWidgetTest, IntoAFolderOnlyThroughItsMiddle)
{
    Click(A);
    const QRect f = Row(Folder);
    StartDrag(A, f.center());
    EXPECT_EQ(List->HitSpot(), hsMiddle);
    Release(f.center());
    // The dropped item comes ahead of the child that was already there.
    EXPECT_EQ(ItemNames(Folder), (QStringList{"A", "F1"}));

    // A plain item has no middle: its upper half is above.
    Click(B);
    const QRect c = Row(C);
    // The last line of the upper half. In a row 20 pixels high this is offset 9, which would be in
    // the middle third if a plain item had one.
    StartDrag(B, QPoint(c.center().x(), c.top() + c.height() / 2 - 1));
    EXPECT_EQ(List->HitSpot(), hsTop);
    // Releasing outside the list ends the drag without a drop.
    Release(QPoint(-5, -5));
}

TEST_F(TreeListWidgetTest, OverItselfOrADescendantThereIsNoMarkerAndNothingMoves)
{
    Click(Folder);
    const int groups = ChangeGroupList()->Count();
    const QRect inner = Row(Inner);
    // The first point is over the folder's own child. The second is on the folder's own row, 40
    // pixels beside the press point, because dragging to the centre itself would not pass the
    // start distance.
    for (const QPoint& at : {QPoint(inner.center().x(), inner.top() + 1), Row(Folder).center() + QPoint(40, 0)}) {
        StartDrag(Folder, at);
        // The drag itself does run, so the missing marker comes from the target and not from a
        // drag that never started.
        ASSERT_TRUE(List->Dragging());
        EXPECT_EQ(List->DragHitNode(), nullptr);
        EXPECT_EQ(List->HitSpot(), hsNone);
        EXPECT_NE(Pixel(QPoint(inner.center().x(), inner.top())), QColor(0, 0, 255));
        // This release is inside the list, so nothing but the refused target keeps the objects in
        // place.
        Release(at);
    }
    EXPECT_EQ(ItemNames(Jobs), (QStringList{"A", "B", "C", "F", "T", "E"}));
    EXPECT_EQ(ItemNames(Folder), QStringList{"F1"});
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
}

TEST_F(TreeListWidgetTest, TheOwnersDragHandlerComesFirst)
{
    int drops = 0;
    // Accepting here replaces the list's own judgement of the target.
    List->OnDragOver = [](TqvcxTreeList*, QObject*, const QPoint&, bool& Accept) { Accept = true; };
    // The handler captures local variables by reference. It runs inside the Release below, while
    // they still exist.
    List->OnDragDrop = [&](TqvcxTreeList* ASender, QObject* ASource, const QPoint&) {
        EXPECT_EQ(ASender, List.get());
        // The drag began in this same list, so sender and source are one widget.
        EXPECT_EQ(ASource, List.get());
        ++drops;
    };
    Click(A);
    const QRect t = Row(Target);
    StartDrag(A, QPoint(t.center().x(), t.bottom() - 1));
    EXPECT_TRUE(List->DragDropAccepted());
    // The pointer is near the bottom of a plain row, where the list itself would say hsBottom. An
    // accepted owner drag reports hsMiddle instead.
    EXPECT_EQ(List->HitSpot(), hsMiddle);
    Release(QPoint(t.center().x(), t.bottom() - 1));
    EXPECT_EQ(drops, 1);
    // The owner took the drop: the list moved nothing.
    EXPECT_EQ(ItemNames(Jobs), (QStringList{"A", "B", "C", "F", "T", "E"}));
}

// ---- Files from the desktop --------------------------------------------------------------------

TEST_F(TreeListWidgetTest, TheBaseListRefusesFilesAnOverrideTakesThem)
{
    // The list has to be switched on as a drop target before file events can get anywhere.
    List->SetDropTarget(true);
    const QString file = LogFolder.writeFile(QStringLiteral("plan.pdf"), QByteArray("%PDF"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    QWidget* v = List->viewport();
    const QPoint at = Row(B).center();
    // Sends the enter, move and drop of one file drag and returns whether the move was accepted.
    // The drop is sent whatever the move answered, so the first run also shows that a refused
    // position delivers no files.
    const auto drag = [&] {
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v, &enter);
        EXPECT_TRUE(enter.isAccepted()); // the files themselves are allowed
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v, &drop);
        return move.isAccepted();
    };
    // FileSpots is still 0 here, so no spot on the row is allowed.
    EXPECT_FALSE(drag());
    EXPECT_EQ(List->Drops, 0);

    // B is a plain item that offers no middle to node drags. For files the override decides alone,
    // so the centre of its row now counts.
    List->FileSpots = HitSpotBit(hsMiddle);
    EXPECT_TRUE(drag());
    EXPECT_EQ(List->Drops, 1);
    EXPECT_EQ(List->DroppedFiles, QStringList{file});
    EXPECT_EQ(List->DroppedOn, B);
    EXPECT_EQ(List->DroppedAt, hsMiddle);
}

// ---- Update lock ----------------------------------------------------------------------------------

TEST_F(TreeListWidgetTest, ABulkFillTellsTheViewOnceAndKeepsTheSelection)
{
    // Cleared before the spies are attached, so the signals of the clearing itself are not
    // counted.
    List->Model()->Clear();
    QSignalSpy inserted(List->Model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(List->Model(), &QAbstractItemModel::modelReset);
    int layoutEvents = 0;
    List->OnLayoutChanged = [&](TqvcxTreeList*) { ++layoutEvents; };
    // The object is marked while the list has no node for it. The node made later has to pick the
    // selection up from the object.
    B->SetSelected(true);
    List->MyBeginUpdate();
    // The lock nests: two begins need two ends before the view hears of the change.
    List->MyBeginUpdate();
    List->AddObjectNode(nullptr, Jobs);
    EXPECT_FALSE(List->updatesEnabled());
    List->MyEndUpdate();
    // One lock is still held, so the reset has not been sent yet.
    EXPECT_EQ(List->MyUpdateCount, 1);
    EXPECT_EQ(resets.count(), 0);
    List->MyEndUpdate();
    List->MyEndUpdate(); // unpaired: stays at 0
    EXPECT_EQ(List->MyUpdateCount, 0);
    EXPECT_TRUE(List->updatesEnabled());
    // The rows added under the lock are announced by a single reset and not by insert signals.
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(layoutEvents, 1);
    EXPECT_EQ(List->GetSelectedList(), QList<TqvcxTreeListNode*>{NodeOf(B)});
    EXPECT_EQ(List->GetRealVisibleCount(), 1); // Jobs, collapsed after the reset
    List->expand(List->IndexOfNode(NodeOf(Jobs)));
    // Jobs and its six children. F1 does not count, because its folder F is collapsed too.
    EXPECT_EQ(List->GetRealVisibleCount(), 7);
    // The mark sits on the object, not on the list, so it is taken off again here.
    B->SetSelected(false);
}

// ---- Layout streams -----------------------------------------------------------------------------

TEST_F(TreeListWidgetTest, ASavedLayoutLoadsIntoAFreshList)
{
    QHeaderView* h = List->header();
    TqvcxTreeListColumn* label = List->AddColumn(QStringLiteral("Label"));
    label->Tag = 1;
    List->Model()->Column(1)->ValueType = QMetaType::Double;
    List->AddColumn(QStringLiteral("Hidden"));
    // A stretched last section takes whatever width is left over, which would hide whether the
    // saved widths came back.
    h->setStretchLastSection(false);
    h->resizeSection(0, 150);
    h->resizeSection(1, 70);
    h->resizeSection(2, 90);
    List->setColumnHidden(3, true);
    // This changes the visual order to Label, Name, Total, Hidden. The logical indexes stay, so
    // Label is still column 2 in the checks below.
    h->moveSection(2, 0); // Label first
    h->setSortIndicator(1, Qt::DescendingOrder);
    const int groups = ChangeGroupList()->Count();
    List->SaveGridLayout(Jobs);
    // Saving opens and posts a change group of its own, so the caller needs none around it.
    ASSERT_EQ(ChangeGroupList()->Count(), groups + 1);
    EXPECT_EQ(ChangeGroupList()->Last()->Name, QStringLiteral("Grid Layout Change"));
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
    EXPECT_FALSE(ReadStreamProperty(Jobs, QStringLiteral("Columns")).isEmpty());
    EXPECT_FALSE(ReadStreamProperty(Jobs, QStringLiteral("GridLayout")).isEmpty());

    TqvcxTreeList fresh;
    fresh.header()->setStretchLastSection(false);
    // A column that the loaded layout does not contain. It has to be gone afterwards, leaving 4
    // columns and not 5.
    fresh.AddColumn(QStringLiteral("Old"));
    fresh.LoadGridLayout(Jobs);
    TqvTreeListModel* m = fresh.Model();
    ASSERT_EQ(m->ColumnCount(), 4);
    QStringList captions;
    for (int i = 0; i < 4; ++i)
        captions << m->Column(i)->Caption;
    // The captions come in logical order, unaffected by the moved section.
    EXPECT_EQ(captions, (QStringList{"Name", "Total", "Label", "Hidden"}));
    EXPECT_EQ(m->Column(2)->Tag, 1);
    EXPECT_EQ(m->Column(1)->ValueType, QMetaType::Double);
    // Sizes and positions are compared for the three visible columns. The hidden fourth is checked
    // by its flag below.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fresh.header()->sectionSize(i), h->sectionSize(i)) << i;
        EXPECT_EQ(fresh.header()->visualIndex(i), h->visualIndex(i)) << i;
    }
    EXPECT_TRUE(fresh.isColumnHidden(3));
    EXPECT_FALSE(fresh.isColumnHidden(0));
    EXPECT_EQ(fresh.header()->sortIndicatorSection(), 1);
    EXPECT_EQ(fresh.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_FALSE(fresh.LoadingGridLayout());
    EXPECT_TRUE(Dialogs.Calls.isEmpty());

    // An object without layout streams leaves the list without columns.
    fresh.LoadGridLayout(A);
    // Loading cleared the four columns read before, and m still points to the same model.
    EXPECT_EQ(m->ColumnCount(), 0);
}

TEST_F(TreeListWidgetTest, ADamagedLayoutIsReportedAndTheColumnsStay)
{
    // A width that can be recognised after the failed load.
    List->header()->resizeSection(0, 140);
    List->SaveGridLayout(Jobs);
    NewChangeGroup(QStringLiteral("Damage"));
    // Damages one of the two streams. Columns keeps what was saved above.
    WriteStreamProperty(Jobs, QStringLiteral("GridLayout"), QByteArray("not a layout at all"));
    PostChanges();

    TqvcxTreeList fresh;
    fresh.LoadGridLayout(Jobs);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Error loading grid layout."));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
    EXPECT_EQ(Dialogs.Calls[0].Buttons, mbOK);
    EXPECT_TRUE(LogText().contains(QStringLiteral("**Error loading grid layout: Jobs - ")));
    ASSERT_EQ(fresh.Model()->ColumnCount(), 2);
    EXPECT_EQ(fresh.Model()->Column(0)->Caption, QStringLiteral("Name"));
    // The width is restored although GridLayout cannot be read, so it comes from the Columns
    // stream.
    EXPECT_EQ(fresh.header()->sectionSize(0), 140);
    // The loading flag has to be cleared on failure as well, since a list that stayed in that
    // state would ignore later saves.
    EXPECT_FALSE(fresh.LoadingGridLayout());
}

TEST_F(TreeListWidgetTest, SavingWhileALayoutLoadsDoesNothing)
{
    // A width of its own makes the load resize the section in the fresh list, which fires the
    // signal used below.
    List->header()->resizeSection(0, 133);
    List->SaveGridLayout(Jobs);
    TqvcxTreeList fresh;
    int saves = 0;
    // Saves from inside the load, as an owner that stores each column change would do.
    QObject::connect(fresh.header(), &QHeaderView::sectionResized, [&] {
        ++saves;
        fresh.SaveGridLayout(A);
    });
    const int groups = ChangeGroupList()->Count();
    fresh.LoadGridLayout(Jobs);
    // Proves that the handler really ran during the load. Without it the two checks below would
    // pass on an unused path.
    EXPECT_GT(saves, 0);
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
    EXPECT_EQ(A->Properties()->ByName(QStringLiteral("Columns")), nullptr);
    // A stream property replaces a property of another kind of that name.
    NewChangeGroup(QStringLiteral("Text"));
    A->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("GridLayout"), QStringLiteral("x"));
    PostChanges();
    // The load is over, so this save does write, and it meets the text property made just above.
    fresh.SaveGridLayout(A);
    TqvProperty* p = A->Properties()->ByName(QStringLiteral("GridLayout"));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->InheritsFrom(TqvStreamProperty::StaticClass()));
}

TEST_F(TreeListWidgetTest, UserColumnChangesRaiseOneLayoutEvent)
{
    // No deferred stretch of the last column after the changes.
    List->header()->setStretchLastSection(false);
    // Runs what the setup left in the event queue, so those layout events cannot reach the handler
    // set below.
    QCoreApplication::processEvents();
    QList<bool> didChange;
    List->OnLayoutChanged = [&](TqvcxTreeList* AList) { didChange << AList->LayoutDidChange(); };
    List->header()->resizeSection(0, 120);
    List->header()->resizeSection(0, 130);
    List->setColumnHidden(1, true);
    // The flag is set at once, while the event itself waits for the event loop.
    EXPECT_TRUE(List->LayoutDidChange());
    QCoreApplication::processEvents();
    // Two resizes and one hiding arrive as one event, and the flag is still true while the handler
    // runs.
    EXPECT_EQ(didChange, QList<bool>{true});
    EXPECT_FALSE(List->LayoutDidChange());
}

// ---- Painting ---------------------------------------------------------------------------------------

TEST_F(TreeListWidgetTest, TheHeaderShowsCaptionsTipsAndPicturesCentredInNarrowColumns)
{
    QHeaderView* h = List->header();
    QPixmap red(16, 16);
    red.fill(Qt::red);
    List->AddColumn(QString());
    h->setStretchLastSection(false);
    // The section is 20 pixels wide, just enough for the picture of 16.
    h->resizeSection(2, 20);
    List->SetColumnHeader(0, QStringLiteral("Item"));
    List->SetColumnHeader(1, QStringLiteral("Qty"), QIcon(), QStringLiteral("Quantity"), Qt::AlignRight | Qt::AlignVCenter);
    List->SetColumnHeader(2, QString(), QIcon(red), QStringLiteral("Colour"));
    const QAbstractItemModel* m = List->model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Item"));
    // SetColumnHeader changes the text the header displays. Caption keeps its value, because it
    // names the property the column shows.
    EXPECT_EQ(List->Model()->Column(0)->Caption, QStringLiteral("Name")) << "the property shown stays";
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("Quantity"));
    EXPECT_EQ(m->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    // No alignment given: the header's own.
    EXPECT_FALSE(m->headerData(0, Qt::Horizontal, Qt::TextAlignmentRole).isValid());
    // The picture is drawn in the middle of its narrow section.
    QApplication::processEvents();
    const QImage shot = h->grab().toImage();
    const QPoint middle(h->sectionViewportPosition(2) + h->sectionSize(2) / 2, shot.height() / 2);
    EXPECT_EQ(shot.pixelColor(middle), QColor(Qt::red));
    // The neighbouring text column stays free of red, so the first check did not just find a
    // header painted red throughout.
    EXPECT_NE(shot.pixelColor(h->sectionViewportPosition(1) + 10, shot.height() / 2), QColor(Qt::red));
}

TEST_F(TreeListWidgetTest, TheHotRowIsSkyBlue)
{
    const QRect b = Row(B);
    // No button is held, so this is plain hovering and not a drag.
    Mouse(QEvent::MouseMove, b.center(), Qt::NoButton);
    ASSERT_EQ(List->HotTrackNode(), NodeOf(B));
    // Three pixels from the right edge, away from the text, so the colour read is the row's
    // background.
    const QPoint inRow(b.right() - 3, b.center().y());
    EXPECT_EQ(Pixel(inRow), QColor(0xA6, 0xCA, 0xF0));
    EXPECT_NE(Pixel(QPoint(inRow.x(), Row(C).center().y())), QColor(0xA6, 0xCA, 0xF0));
    // Leaving the list clears it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(List->viewport(), &leave);
    EXPECT_EQ(List->HotTrackNode(), nullptr);
    EXPECT_NE(Pixel(inRow), QColor(0xA6, 0xCA, 0xF0));
    // A removed hot node is no longer hot.
    Mouse(QEvent::MouseMove, b.center(), Qt::NoButton);
    // Tells the list alone that B has gone. The object itself is still in the tree, so this checks
    // that the list drops its own reference to the node.
    List->TreeObjectRemoved(B);
    EXPECT_EQ(List->HotTrackNode(), nullptr);
}

TEST_F(TreeListWidgetTest, ATopDropMarkerColoursTheRowsTopEdgeBlue)
{
    Click(A);
    const QRect c = Row(C);
    // The rectangle of the cell in the first column. The marker is measured from its top edge, not
    // from the full row.
    const QRect text = List->visualRect(List->IndexOfNode(NodeOf(C)));
    StartDrag(A, QPoint(c.center().x(), c.top() + 1));
    ASSERT_EQ(List->HitSpot(), hsTop);
    const QImage image = List->viewport()->grab().toImage();
    for (int y : {text.top() - 2, text.top() - 1, text.top()})
        EXPECT_EQ(image.pixelColor(text.left() + 4, y), QColor(0, 0, 255)) << y;
    EXPECT_NE(image.pixelColor(text.left() + 4, text.top() + 2), QColor(0, 0, 255));
    EXPECT_NE(image.pixelColor(text.left() + 4, text.bottom()), QColor(0, 0, 255));
    Release(QPoint(-5, -5));
    // Ending the drag outside has to remove the marker as well.
    EXPECT_NE(Pixel(QPoint(text.left() + 4, text.top())), QColor(0, 0, 255));
}

// ---- Selection and filter ------------------------------------------------------------------------

TEST_F(TreeListWidgetTest, FocusSelectionAndTypeFilter)
{
    List->SetFocusedTreeObject(C);
    EXPECT_EQ(List->GetFocusedTreeObject(), C);
    TqvSimpleTreeObjectList list;
    // Fills the given list and also returns an object. With one node selected both give C.
    EXPECT_EQ(List->GetSelectedTreeObjects(&list), C);
    EXPECT_EQ(list.Count(), 1);
    List->SetFocusedTreeObject(nullptr);
    EXPECT_EQ(List->GetFocusedTreeObject(), nullptr);

    List->SetNodeSelected(NodeOf(Folder), true);
    EXPECT_TRUE(List->ParentSelected(NodeOf(Inner)));
    // A selected node does not count as its own parent.
    EXPECT_FALSE(List->ParentSelected(NodeOf(Folder)));

    EXPECT_FALSE(List->ObjectFiltered(Folder)); // an empty filter filters nothing
    // The filter is changed in place through the returned reference. The entry matches the folder
    // although its type was written as Folder, so case does not matter.
    List->ViewTypeFilter() << QStringLiteral("FOLDER");
    EXPECT_TRUE(List->ObjectFiltered(Folder));
    EXPECT_FALSE(List->ObjectFiltered(A));
}

} // namespace
