// The parts panel over a real job in a temporary folder storage: the parts
// of the focused section's item, fully expanded, values with their units,
// one posted reload per burst of selection changes, inserts by order index
// and the undoable drop onto the tool bar.
#include "SidePanelTestSupport.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvNumberProperty.h"
#include "pages/qvNote.h"
#include "pages/qvSections.h"
#include "workspace/sidebars/PartsSidebarForm.h"

#include <QMouseEvent>
#include <QToolBar>

namespace {

// Checks the parts panel against a small model tree: an area with one section on the sheet, nested
// parts and a note. A test puts the focus on the section, then either loads the panel directly or
// lets the posted reload run, and compares the rows with the model. The rows are read as text in
// tree order, so one comparison covers names, nesting and sequence. Model changes that are not the
// command under test run outside the undo history, which leaves the undo group name to that
// command.
class PartsPanelTest : public SidePanelFixture
{
protected:
    void SetUp() override
    {
        SidePanelFixture::SetUp();
        Beam = NewArea(Takeoff, QStringLiteral("Beam"));
        Section = Beam->NewSection(Sheet, QString(), false);
        Bolt = TqvTreeObject::New<TqvItem>(Beam, false, QString(), QStringLiteral("Bolt"));
        Nut = TqvTreeObject::New<TqvItem>(Bolt, false, QString(), QStringLiteral("Nut"));
        Plate = TqvTreeObject::New<TqvItem>(Beam, false, QString(), QStringLiteral("Plate"));
        TqvTreeObject::New<TqvNote>(Beam, false, QString(), QStringLiteral("Remark"));
        PostChanges();
        Panel = NewPanel<TPartsSidebarForm>();
    }
    QStringList RowNames() const
    {
        QStringList r;
        // Walks the nodes in display order and puts one dot before the name per level: Bolt at
        // level 0 gives "Bolt", its child gives ".Nut". A node without a tree object gives its
        // dots alone.
        for (TqvcxTreeListNode* n = Panel->cxTreeList1->Root()->GetNext(); n; n = n->GetNext())
            r << QString(n->Level(), QLatin1Char('.')) + (n->GetTreeObject() ? n->GetTreeObject()->GetName() : QString());
        return r;
    }
    void FocusSection() { SetFocusedObject(Section); }

    TqvArea* Beam = nullptr;
    TqvSection* Section = nullptr;
    TqvTreeObject* Bolt = nullptr;
    TqvTreeObject* Nut = nullptr;
    TqvTreeObject* Plate = nullptr;
    TPartsSidebarForm* Panel = nullptr;
};

TEST(PartsValueTextTest, ValueUnitsAndBlanks)
{
    TqvItem part;
    TqvProperty* price = part.Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Price Each"),
                                                QStringLiteral("12.5"));
    price->SetUnits(QStringLiteral("$"));
    part.Properties()->New(TqvProperty::StaticClass(), QStringLiteral("Description"), QStringLiteral("Hex bolt"));
    // The text is the value, a space, the units and a space. With "12.5" and "$" that is "12.5 $
    // "; without units both spaces remain, as in "Hex bolt  ". The column name is matched without
    // regard to case, and a missing property leaves just the two spaces.
    const struct
    {
        const char* Column;
        const char* Expected;
    } cases[] = {
        {"Price Each", "12.5 $ "},
        {"price each", "12.5 $ "},
        {"Description", "Hex bolt  "},
        {"Cost Total", "  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PartsValueText(&part, QString::fromLatin1(c.Column)), QString::fromLatin1(c.Expected)) << c.Column;
    // A null object reads like a missing property, so the caller needs no check of its own.
    EXPECT_EQ(PartsValueText(nullptr, QStringLiteral("Qty")), QStringLiteral("  "));
}

TEST_F(PartsPanelTest, FocusedSectionShowsItsPartsExpandedWithoutNotesOrSections)
{
    FocusSection();
    Panel->LoadPartsWindow();
    // The focus is on the section, but the panel shows the item that holds it.
    EXPECT_EQ(Panel->PartsWindowObject(), Beam);
    EXPECT_EQ(RowNames(), QStringList({QStringLiteral("Bolt"), QStringLiteral(".Nut"), QStringLiteral("Plate")}));
    TqvcxTreeListNode* bolt = Panel->cxTreeList1->Model()->FindTreeObject(Bolt);
    ASSERT_NE(bolt, nullptr);
    EXPECT_TRUE(Panel->cxTreeList1->isExpanded(Panel->cxTreeList1->IndexOfNode(bolt)));
}

TEST_F(PartsPanelTest, APartWithASmallerOrderIndexIsInsertedFirstWithoutAReload)
{
    FocusSection();
    Panel->LoadPartsWindow();
    // Fixed indices 5 and 6 leave room below them, so the washer's index 1 must sort before both.
    WithoutUndo([&] { Bolt->SetOrderIndex(5); });
    WithoutUndo([&] { Plate->SetOrderIndex(6); });
    // Taken before the washer exists; an equal count at the end proves that neither the insert nor
    // the note posted a reload.
    const int queued = QueuedEventCount();
    TqvItem* washer = nullptr;
    WithoutUndo([&] { washer = TqvTreeObject::New<TqvItem>(Beam, false, QString(), QStringLiteral("Washer")); });
    WithoutUndo([&] { washer->SetOrderIndex(1); });
    // SetOrderIndex after the add: the panel places by the index it has now.
    Panel->ObjectAdded(washer);
    EXPECT_EQ(RowNames().first(), QStringLiteral("Washer"));
    // Creating the washer and the direct ObjectAdded call may both reach the panel, yet one row is
    // allowed.
    EXPECT_EQ(RowNames().count(QStringLiteral("Washer")), 1);
    // A section or a note added below the item is no part.
    WithoutUndo([&] { TqvTreeObject::New<TqvNote>(Beam, false, QString(), QStringLiteral("Remark 2")); });
    EXPECT_FALSE(RowNames().contains(QStringLiteral("Remark 2")));
    EXPECT_EQ(QueuedEventCount(), queued);
    // A part removed leaves at once.
    WithoutUndo([&] { Plate->Delete(); });
    EXPECT_FALSE(RowNames().contains(QStringLiteral("Plate")));
}

TEST_F(PartsPanelTest, FiveQuickSelectionChangesPostOneReload)
{
    FocusSection();
    Section->SetSelected(true);
    const TqvEventHandle posted = Panel->IdleEventHandle();
    ASSERT_NE(posted, 0u);
    // The loop sets false, true, false, true. With the selection above that makes five changes,
    // and the section ends up selected.
    for (int i = 1; i < 5; ++i)
        Section->SetSelected(i % 2 == 0);
    // The same pending reload: no second one was posted.
    EXPECT_EQ(Panel->IdleEventHandle(), posted);
    FocusSection();
    RunPosted();
    // Zero means that no reload is pending any more.
    EXPECT_EQ(Panel->IdleEventHandle(), 0u);
    EXPECT_EQ(Panel->PartsWindowObject(), Beam);
    EXPECT_EQ(RowNames().size(), 3);
}

TEST_F(PartsPanelTest, AnEmptiedPanelStopsFollowingItsLastItem)
{
    FocusSection();
    Panel->LoadPartsWindow();
    SetFocusedObject(nullptr);
    // The focus is held in more than one place, so the page's draw list and the selection are
    // cleared too; otherwise the panel could still find an item to show.
    Sheet->GetDrawList()->SetFocusedObject(nullptr);
    SelectedObjects()->UnselectAll();
    if (ActivePageFocusedObject() != nullptr)
        GTEST_SKIP() << "the page keeps a focused object";
    Panel->LoadPartsWindow();
    EXPECT_TRUE(RowNames().isEmpty());
    EXPECT_EQ(Panel->PartsWindowObject(), nullptr);
    // Beam was the item last shown. A part added to it now must not bring rows back into the empty
    // panel.
    WithoutUndo([&] { TqvTreeObject::New<TqvItem>(Beam, false, QString(), QStringLiteral("Late")); });
    EXPECT_TRUE(RowNames().isEmpty());
}

TEST_F(PartsPanelTest, DroppingARowOnTheToolbarDeletesUndoably)
{
    FocusSection();
    Panel->LoadPartsWindow();
    // The drop acts on the focused row, so the focus decides what is deleted.
    Panel->cxTreeList1->SetFocusedTreeObject(Plate);
    const int asked = Dialogs.Calls.size();
    Panel->DropOnToolbar();
    EXPECT_EQ(Dialogs.Calls.size(), asked) << "the drop deletes without asking";
    EXPECT_EQ(Beam->Items()->ByName(QStringLiteral("Plate")), nullptr);
    EXPECT_FALSE(RowNames().contains(QStringLiteral("Plate")));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Delete Items"));
    ChangeGroupList()->UndoButtonClick();
    EXPECT_NE(Beam->Items()->ByName(QStringLiteral("Plate")), nullptr);
}

TEST_F(PartsPanelTest, ARowDraggedOntoTheToolbarIsDeleted)
{
    FocusSection();
    Panel->LoadPartsWindow();
    TqvcxTreeList* tree = Panel->cxTreeList1;
    uint32_t tick = 1000;
    // The tree reads its time from this counter, so the test sets the time between press and move
    // without waiting.
    tree->TickCount = [&tick] { return tick; };
    QWidget* viewport = tree->viewport();
    const QPoint start = tree->NodeRowRect(tree->Model()->FindTreeObject(Plate)).center();
    const QPoint toolbar = Panel->Toolbar->mapToGlobal(Panel->Toolbar->rect().center());
    // The tool bar's centre goes through global coordinates into the viewport's, because the
    // events are sent to the viewport even when the pointer is outside it.
    const QPoint over = viewport->mapFromGlobal(toolbar);
    const auto send = [viewport](QEvent::Type AType, const QPoint& ALocal, Qt::MouseButton AButton,
                                 Qt::MouseButtons AHeld) {
        QMouseEvent e(AType, QPointF(ALocal), QPointF(viewport->mapToGlobal(ALocal)), AButton, AHeld, Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(tree->GetFocusedTreeObject(), Plate);
    // A full second passes on the test's clock before the move, so the move counts as a drag.
    tick += 1000;
    // A move names no button of its own; the left button appears among the held ones. In the
    // release below it is the other way round.
    send(QEvent::MouseMove, over, Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(tree->Dragging());
    send(QEvent::MouseButtonRelease, over, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(tree->Dragging());
    EXPECT_EQ(Beam->Items()->ByName(QStringLiteral("Plate")), nullptr);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Delete Items"));
}

TEST_F(PartsPanelTest, ColumnChoiceIsStoredAndAPendingReloadDiesWithThePanel)
{
    Panel->ColumnSelected(QStringLiteral("Price Each"));
    EXPECT_EQ(TPartsSidebarForm::ColumnSetting(), QStringLiteral("Price Each"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Column Select in Parts Window"));
    FocusSection();
    Section->SetSelected(true);
    ASSERT_NE(Panel->IdleEventHandle(), 0u);
    // The reload is still queued here. If it outlived the panel, RunPosted would call into a
    // destroyed object; reaching the end is the check.
    delete Panel;
    RunPosted();
    SUCCEED();
}

} // namespace
