// The plan view's popup menu and keys over a real plan view and a page in a
// temporary folder storage: which items show for what was right-clicked,
// and the commands that delete, paste, break and add points.
#include "qvSelectToolsTestSupport.h"
#include "pages/qvNote.h"
#include "pages/qvPageLegend.h"
#include "storage/qvObjectClipboard.h"
#include "workspace/gui/ConfirmCopySectionForm.h"
#include "workspace/gui/DeleteItemsForm.h"
#include "workspace/gui/AddLineForm.h"
#include "workspace/tools/qvRecordTool.h"
#include "pages/gui/DimenFrame.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QTabWidget>

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvPlanViewMenuTestFile {

namespace {
using Pts = std::vector<TFloatPoint>;

// These tests set up sections on a real page, call the popup menu by right click, tag object,
// action or key, and compare points, visible items, undo group and action log with what is
// expected. A command that opens a modal form needs its callback armed first, as PasteChoosing
// does for the copy-section question. VisibleItems does more than return names: it also brings
// captions and check marks up to date, so it is called before those are read. Where a command may
// delete an object, a guarded reference is tested instead of the pointer.
class PlanViewMenuTest : public SelectToolsFixture
{
protected:
    // Every section of the item, in child order.
    static QList<TqvSection*> Sections(TqvTreeObject* AItem)
    {
        QList<TqvSection*> r;
        for (int i = 0; i < AItem->Items()->Count(); ++i)
            if (TqvSection* s = AsSection(AItem->Items()->GetItem(i)))
                r << s;
        return r;
    }
    // Takes a pointer to the form's radio button member, so a caller names the choice itself, as
    // in &TConfirmCopySectionForm::rbNewItem. The callback is armed before Paste, which asks the
    // question while it runs.
    void PasteChoosing(QRadioButton* TConfirmCopySectionForm::*AButton)
    {
        WhenModalShown<TConfirmCopySectionForm>([AButton](TConfirmCopySectionForm* f) {
            (f->*AButton)->click();
            f->btnOk->click();
        });
        Menu->Paste(true);
    }
};

TEST_F(PlanViewMenuTest, ItemsShowByWhatWasRightClicked)
{
    TqvAreaSection* area = NewSection(Floors, Square(20, 20, 50));
    auto* walls = NewItem(TqvLinear::StaticClass(), QStringLiteral("Walls"));
    auto* line = NewSection<TqvLinearSection>(walls, {{200, 50}, {300, 50}});
    // Nothing under the pointer and nothing selected.
    RightClickAt({350, 250});
    // The whole list is compared, so both the set of items and their order are fixed here; an item
    // added to the menu has to be added to this list too.
    EXPECT_EQ(VisibleItems(nullptr), QStringList({"NewTab", "ShowLegend", "Paste", "ContinueWith", "Undo"}));
    // An area section (clicked inside, away from its outline).
    RightClickAt({45, 45});
    EXPECT_EQ(VisibleItems(area),
              QStringList({"Properties", "Hide", "Move", "Locked", "ShowLabel", "AddMorePoints", "NewSection",
                           "SubtractFromSection", "Copy", "Paste", "Delete", "Order", "EditHyperlink",
                           "SendData", "GoToItemInEstimating", "GoToItemInTakeoffSummary", "ContinueWith", "Undo"}));
    // One of its points.
    RightClickAt({20, 20});
    // The click hits the first corner, and the point is passed in place of its section. That
    // brings in DeletePoint and ArcPoint and drops section items such as Hide and Move.
    EXPECT_EQ(VisibleItems(area->GetPoints()->Items(0)),
              QStringList({"Properties", "Locked", "Copy", "Paste", "DeletePoint", "Delete", "ArcPoint",
                           "ContinueWith", "Undo"}));
    // A linear section: "Closed" and no cut-out.
    RightClickAt({250, 50});
    // Checked by single names and not as a full list, so other items may change without failing
    // this part.
    const QStringList lineItems = VisibleItems(line);
    EXPECT_TRUE(lineItems.contains("Closed"));
    EXPECT_FALSE(lineItems.contains("SubtractFromSection"));
    EXPECT_TRUE(lineItems.contains("ShowLabel"));
    // A note and a legend: hidden, moved, but no section items.
    auto* note = TqvDrawObject::NewOnPage<TqvNote>(Sheet, Sheet, QStringLiteral("Note"));
    auto* legend = TqvDrawObject::NewOnPage<TqvPageLegend>(Sheet, Sheet, QStringLiteral("Legend"));
    // One click on an empty spot serves both objects; the object handed to VisibleItems decides
    // what is shown.
    RightClickAt({350, 250});
    for (TqvDrawObject* o : {static_cast<TqvDrawObject*>(note), static_cast<TqvDrawObject*>(legend)}) {
        const QStringList items = VisibleItems(o);
        EXPECT_TRUE(items.contains("Hide"));
        EXPECT_TRUE(items.contains("Move"));
        EXPECT_TRUE(items.contains("EditHyperlink"));
        EXPECT_FALSE(items.contains("ShowLabel"));
        EXPECT_FALSE(items.contains("NewTab"));
    }
}

TEST_F(PlanViewMenuTest, WhileRecordingOnlyStopAndNewSectionShow)
{
    Enter();
    MoveTo({5, 5});
    PointerTools()->NewSectionRecord(Floors);
    // Makes sure that recording has really begun, since the short menu below depends on it.
    ASSERT_NE(dynamic_cast<TmaRecord*>(CurrentMouseAction()), nullptr);
    EXPECT_EQ(VisibleItems(nullptr), QStringList({"NewSection", "Stop"}));
    Menu->Item(TqvPlanViewMenu::miStop)->trigger();
    // The cast gives null both when another action has taken over and when there is none; either
    // way recording has ended.
    EXPECT_EQ(dynamic_cast<TmaRecord*>(CurrentMouseAction()), nullptr);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Image Form: Right-Click menu: Stop clicked")));
}

TEST_F(PlanViewMenuTest, LockCaptionFollowsTheSelection)
{
    TqvAreaSection* area = NewSection(Floors, Square(20, 20, 50));
    area->SetSelected(true);
    // Called for its effect on the caption, not for its result. It has to be called again after
    // the trigger, because the text is read from the menu as last prepared.
    VisibleItems(area);
    EXPECT_EQ(Menu->Item(TqvPlanViewMenu::miLocked)->text(), QStringLiteral("Lock"));
    Menu->Item(TqvPlanViewMenu::miLocked)->trigger();
    EXPECT_TRUE(area->GetLocked());
    VisibleItems(area);
    EXPECT_EQ(Menu->Item(TqvPlanViewMenu::miLocked)->text(), QStringLiteral("Unlock"));
}

TEST_F(PlanViewMenuTest, PastingTwoSectionsMakesOneNewItemOrJoinsTheOriginal)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    TqvAreaSection* b = NewSection(Floors, Square(100, 20, 30));
    a->SetSelected(true);
    b->SetSelected(true);
    Menu->Copy(true);
    // The paste position is taken from the view's mouse position, so it is set directly and no
    // mouse event is needed.
    View->MousePosition = TFloatPoint{200, 150};
    PasteChoosing(&TConfirmCopySectionForm::rbNewItem);
    QList<TqvTreeObject*> items;
    for (int i = 0; i < Store->Items()->Count(); ++i)
        if (dynamic_cast<TqvArea*>(Store->Items()->GetItem(i)))
            items << Store->Items()->GetItem(i);
    // Floors and one new area: the two sections share a new item and do not get one each.
    ASSERT_EQ(items.size(), 2);
    TqvTreeObject* newItem = items[0] == Floors ? items[1] : items[0];
    const QList<TqvSection*> pasted = Sections(newItem);
    ASSERT_EQ(pasted.size(), 2);
    // The group keeps its shape with its top-left corner at the pointer.
    QList<QPointF> corners{QPointF(PointsOf(pasted[0])[0].X, PointsOf(pasted[0])[0].Y),
                           QPointF(PointsOf(pasted[1])[0].X, PointsOf(pasted[1])[0].Y)};
    // The order of the pasted sections is not relied on, so their first corners are sorted from
    // left to right before the comparison.
    std::sort(corners.begin(), corners.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    // The group's top-left corner is (20, 20) and goes to (200, 150), a shift of (180, 130). The
    // second section starts at (100, 20) and so lands at (280, 150), still 80 to the right of the
    // first.
    EXPECT_EQ(corners, QList<QPointF>({QPointF(200, 150), QPointF(280, 150)}));
    EXPECT_EQ(Sections(Floors).size(), 2);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Items Paste"));

    // Into the same item: two more sections of the original.
    PasteChoosing(&TConfirmCopySectionForm::rbSameItem);
    // The clipboard still holds both sections, so Floors goes from 2 to 4, and the item made by
    // the first paste keeps its 2.
    EXPECT_EQ(Sections(Floors).size(), 4);
    EXPECT_EQ(Sections(newItem).size(), 2);
}

TEST_F(PlanViewMenuTest, AParentIsPastedBeforeItsChild)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    TqvSubtractSection* cut = a->NewSubtractSection();
    for (const auto& p : Square(30, 30, 10))
        cut->GetPoints()->New()->SetPoint(p);
    // The child first on the clipboard.
    TqvSimpleTreeObjectList list;
    // The order is turned round on purpose: pasted as listed, the cut-out would come before the
    // section it belongs in.
    list.Add(cut);
    list.Add(a);
    CopyObjects(&list);
    View->MousePosition = TFloatPoint{200, 150};
    PasteChoosing(&TConfirmCopySectionForm::rbSameItem);
    const QList<TqvSection*> sections = Sections(Floors);
    ASSERT_EQ(sections.size(), 2);
    // Child order is not relied on; the pasted section is the one that is not the original.
    TqvSection* pasted = sections[0] == a ? sections[1] : sections[0];
    ASSERT_NE(pasted, a);
    QList<TqvSubtractSection*> cuts;
    for (int i = 0; i < pasted->Items()->Count(); ++i)
        if (auto* c = dynamic_cast<TqvSubtractSection*>(pasted->Items()->GetItem(i)))
            cuts << c;
    ASSERT_EQ(cuts.size(), 1);
    // The cut-out moves with its parent by (180, 130), so its corner at (30, 30) becomes (210,
    // 160). It is not placed at the pointer by itself.
    EXPECT_EQ(PointsOf(cuts[0])[0], TFloatPoint({210, 160}));
}

TEST_F(PlanViewMenuTest, BreakingAClosedLineAtItsThirdPointGivesTwoOpenLines)
{
    auto* walls = NewItem(TqvLinear::StaticClass(), QStringLiteral("Walls"));
    auto* line = NewSection<TqvLinearSection>(walls, Square(20, 20, 100));
    line->SetClosed(true);
    line->SetSelected(true);
    // The command needs the point selected and also set as the menu's tag object, as a right click
    // on it would leave things.
    line->GetPoints()->Items(2)->SetSelected(true);
    Menu->SetTagObject(line->GetPoints()->Items(2));
    Menu->Item(TqvPlanViewMenu::miBreak)->trigger();
    const QList<TqvSection*> lines = Sections(walls);
    ASSERT_EQ(lines.size(), 2);
    TqvSection* other = lines[0] == line ? lines[1] : lines[0];
    EXPECT_FALSE(line->GetClosed());
    EXPECT_FALSE(other->GetClosed());
    // The square's corners are (20, 20), (120, 20), (120, 120) and (20, 120). The break point ends
    // the first line and starts the second, and the second also takes over the closing edge, so it
    // ends with a copy of the start point. The four edges are kept, two in each line.
    EXPECT_EQ(PointsOf(line), Pts({{20, 20}, {120, 20}, {120, 120}}));
    EXPECT_EQ(PointsOf(other), Pts({{120, 120}, {20, 120}, {20, 20}}));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Break Point"));
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Image Form: Break clicked in Popup Menu")));
}

TEST_F(PlanViewMenuTest, DeletingAnItemsLastSectionOffersTheItemOrDeletesItSilently)
{
    // Turns off the question asked before deleting, so the form about the emptied item is the
    // first thing to appear.
    Set(QStringLiteral("CONFIRMDELETEOBJECTS"), Value(false));
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    // Floors itself may be deleted in this test, so the guard is checked before the pointer is
    // used again.
    TqvGuardedRef<TqvTreeObject> floors(Floors);
    a->SetSelected(true);
    QStringList listed;
    WhenModalShown<TDeleteItemsForm>([&listed](TDeleteItemsForm* f) {
        for (int i = 0; i < f->lstItems->count(); ++i)
            listed << f->lstItems->item(i)->text();
        f->btnNo->click();
    });
    Menu->DeleteObjects(true);
    EXPECT_EQ(listed, QStringList{"Floors"});
    ASSERT_TRUE(floors.Get());
    // Answering No keeps the item, but the section is already gone: the form decides about the
    // emptied item alone.
    EXPECT_EQ(Sections(Floors).size(), 0);

    // With this setting no form may appear, so no callback is armed for the second deletion. A new
    // section is needed first, so that there is again a last one to delete.
    Set(QStringLiteral("NoAskDeleteItemOnLastObject"), Value(true));
    TqvAreaSection* b = NewSection(Floors, Square(20, 20, 50));
    b->SetSelected(true);
    Menu->DeleteObjects(true);
    EXPECT_FALSE(floors.Get());
}

TEST_F(PlanViewMenuTest, DeleteAsksFirstAndNoKeepsEverything)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    // A second section keeps Floors from becoming empty, so the form that offers to delete the
    // item stays out of this test.
    NewSection(Floors, Square(100, 20, 50));
    TqvGuardedRef<TqvAreaSection> guard(a);
    a->SetSelected(true);
    // The second argument ticks the box in the question along with the answer No.
    Dialogs->answer(mrNo, true);
    Menu->DeleteObjects(true);
    ASSERT_EQ(Dialogs->Calls.size(), 1);
    EXPECT_EQ(Dialogs->Calls[0].Msg, QStringLiteral("Are you sure you want to delete all of the selected objects?"));
    EXPECT_TRUE(guard.Get());
    // The box ticked: the question is not asked again.
    EXPECT_FALSE(Config->GetSettingAsBoolean(QStringLiteral("ConfirmDeleteObjects"), true));
    // The section is still selected after the No, so the same command now deletes it at once, and
    // the count of questions stays at 1.
    Menu->DeleteObjects(true);
    EXPECT_FALSE(guard.Get());
    EXPECT_EQ(Dialogs->Calls.size(), 1);
}

TEST_F(PlanViewMenuTest, DeleteKeyDeletesButNotWithCtrl)
{
    Set(QStringLiteral("CONFIRMDELETEOBJECTS"), Value(false));
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    NewSection(Floors, Square(100, 20, 50));
    TqvGuardedRef<TqvAreaSection> guard(a);
    a->SetSelected(true);
    // Ctrl comes first, while the section still exists; the plain key then works on the same
    // selection and shows that the modifier was what held it back.
    QTest::keyClick(Viewport(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(guard.Get());
    QTest::keyClick(Viewport(), Qt::Key_Delete);
    EXPECT_FALSE(guard.Get());
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Image Form: Delete button pressed")));
}

TEST_F(PlanViewMenuTest, AddPointFromTheMenuIsOrderedBetweenTheEdgesEndsInOneGroup)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    // Closes off the setup in a group of its own, so that the undo at the end takes back the added
    // point and not the section.
    NewChangeGroup(QStringLiteral("Setup"));
    PostChanges();
    // The middle of the right edge, which runs from (70, 20) to (70, 70). The new point must
    // therefore go between these two, at index 2, and not at the end of the list.
    RightClickAt({70, 45});
    Menu->SetTagObject(a);
    Menu->Item(TqvPlanViewMenu::miAddPoint)->trigger();
    EXPECT_EQ(PointsOf(a), Pts({{20, 20}, {70, 20}, {70, 45}, {70, 70}, {20, 70}}));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Add Point"));
    ChangeGroupList()->UndoButtonClick();
    // A single undo brings the count from 5 back to 4, so adding the point and putting it in order
    // belong to one group.
    EXPECT_EQ(a->GetPoints()->Count(), 4);
}

TEST_F(PlanViewMenuTest, ArcPointTogglesTheSelectedPointsAsOneUndoStep)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 20, 50));
    NewChangeGroup(QStringLiteral("Setup"));
    PostChanges();
    a->SetSelected(true);
    TqvPoint* p = a->GetPoints()->Items(1);
    p->SetSelected(true);
    // Prepares the menu for this point so that the check mark read next belongs to it.
    VisibleItems(p);
    EXPECT_FALSE(Menu->Item(TqvPlanViewMenu::miArcPoint)->isChecked());
    Menu->Item(TqvPlanViewMenu::miArcPoint)->trigger();
    EXPECT_EQ(p->PointType(), ptArc);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Arc Point"));
}
}

namespace {
using Pts = std::vector<TFloatPoint>;

TEST_F(PlanViewMenuTest, ArrowKeyMovesTheSelectionByTheTypedLength)
{
    TqvAreaSection* a = NewSection(Floors, Square(20, 100, 50));
    a->SetSelected(true);
    // The section must also be the focused object, not merely selected, before the key is sent.
    ASSERT_EQ(TqvDrawObjectList::GetFocusedObject(List()), a);
    QString caption;
    // Starts true, so the later check for false also proves that the callback ran.
    bool offsetShown = true;
    // 5 ft up: 50 px at 10 px/ft.
    WhenModalShown<TAddLineForm>([&](TAddLineForm* f) {
        caption = f->windowTitle();
        offsetShown = f->chk1->isVisible();
        // Brings the page with the feet field to the front before the keys are typed into it.
        f->DimenFrame->PageControl->setCurrentWidget(f->DimenFrame->tsStandard);
        QTest::keyClicks(f->DimenFrame->txtFeet, QStringLiteral("5"));
        QTest::mouseClick(f->btn2, Qt::LeftButton);
    });
    // Returns after the dialog has closed, since the form is shown while the key is being handled;
    // the captured values and the new points can be read right away.
    QTest::keyClick(Viewport(), Qt::Key_Up);
    EXPECT_EQ(caption, QStringLiteral("Move Objects"));
    EXPECT_FALSE(offsetShown);
    // Page y grows downward, so moving up subtracts: the corners at y 100 and 150 go to 50 and
    // 100, and x stays as it was.
    EXPECT_EQ(PointsOf(a), Pts({{20, 50}, {70, 50}, {70, 100}, {20, 100}}));
}

TEST_F(PlanViewMenuTest, SendDataCaptionsAreTheFocusedItemsQuantities)
{
    TqvAreaSection* area = NewSection(Floors, Square(20, 20, 50));
    // The quantity is put on the item and not on the section, so finding it in the caption later
    // shows that the lookup went from the section to its item.
    Floors->Properties()->SetValue(QStringLiteral("Qty"), Value(QStringLiteral("17.5")), nullptr, QString(), false);
    QAction* qty = Menu->Item(TqvPlanViewMenu::miSendQty);
    // Nothing focused: every caption is empty.
    List()->SetFocusedObject(nullptr);
    // The focus and the selected object are both cleared, so neither can supply an item for the
    // captions.
    SelectedObjects()->SetSelectedObject(nullptr);
    Menu->PrepareSendData();
    for (auto i : {TqvPlanViewMenu::miSendArea, TqvPlanViewMenu::miSendLinear, TqvPlanViewMenu::miSendCount})
        EXPECT_TRUE(Menu->Item(i)->text().isEmpty());
    EXPECT_TRUE(qty->text().isEmpty());
    // The focused section stands for its takeoff item.
    List()->SetFocusedObject(area);
    Menu->PrepareSendData();
    EXPECT_EQ(qty->text(), QStringLiteral("17.5"));
    // Compared with the item's own value and not a fixed number, so the test does not depend on
    // how the area is worked out or formatted.
    EXPECT_EQ(Menu->Item(TqvPlanViewMenu::miSendArea)->text(),
              Floors->Properties()->GetValueStringFlat(QStringLiteral("AREA"), QString()));
    // Offscreen no other program can be typed into: the value is copied.
    QGuiApplication::clipboard()->clear();
    qty->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("17.5"));
}
}

} // namespace qvPlanViewMenuTestFile
