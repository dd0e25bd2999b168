// The takeoff summary over a real job in a temporary folder storage: the
// search and the sections filter, the chosen quantity, the record button in
// the row indicator, rebuilds held during an update, and the commands that
// change the model in their own undoable, posted groups.
#include "SidePanelTestSupport.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvNumberProperty.h"
#include "pages/qvSections.h"
#include "workspace/sidebars/SummaryForm.h"
#include "editing/qvInsertIntoFormulaForm.h"
#include "workspace/tools/qvRecordTool.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>

namespace {

// Checks the takeoff summary against a model tree with two branches: Structure with Framing, which
// holds Deep Beam and Joist, and Walls with Wall. A test types into the search box, clicks cells
// of the tree or calls a menu handler, then looks at both the rows and the model. Search text set
// in the box rebuilds the rows at once, while a changed object leads to a posted rebuild that
// needs RunPosted. Cell clicks need rows that are expanded, since a row under a closed parent has
// no rectangle to click. Commands are also checked by the name of their undo group.
class SummaryPanelTest : public SidePanelFixture
{
protected:
    void SetUp() override
    {
        SidePanelFixture::SetUp();
        Structure = TqvTreeObject::New<TqvFolder>(Takeoff, false, QStringLiteral("Folder"), QStringLiteral("Structure"));
        Framing = TqvTreeObject::New<TqvFolder>(Structure, false, QStringLiteral("Folder"), QStringLiteral("Framing"));
        Beam = NewArea(Framing, QStringLiteral("Deep Beam"));
        BeamSection = Beam->NewSection(Sheet, QStringLiteral("Beam Part A"), false);
        Bolt = TqvTreeObject::New<TqvItem>(Beam, false, QString(), QStringLiteral("Bolt"));
        TqvTreeObject::New<TqvItem>(Bolt, false, QString(), QStringLiteral("Nut"));
        Joist = NewArea(Framing, QStringLiteral("Joist"));
        Walls = TqvTreeObject::New<TqvFolder>(Takeoff, false, QStringLiteral("Folder"), QStringLiteral("Walls"));
        Wall = NewArea(Walls, QStringLiteral("Wall"));
        PostChanges();
        Panel = NewPanel<TSummaryForm>();
        // Called by hand to fill the tree for an empty search text, so a test starts with all
        // eight rows.
        Panel->Edit1Change();
    }
    QStringList RowNames() const
    {
        QStringList r;
        for (TqvcxTreeListNode* n = Panel->cxTreeList1->Root()->GetNext(); n; n = n->GetNext())
            r << QString(n->Level(), QLatin1Char('.')) + n->Values(0).toString();
        return r;
    }
    bool Expanded(TqvTreeObject* AObject) const
    {
        TqvcxTreeListNode* n = Panel->cxTreeList1->Model()->FindTreeObject(AObject);
        // An object without a row counts as not expanded.
        return n && Panel->cxTreeList1->isExpanded(Panel->cxTreeList1->IndexOfNode(n));
    }
    QPoint IndicatorOf(TqvTreeObject* AObject) const
    {
        TqvcxTreeListNode* n = Panel->cxTreeList1->Model()->FindTreeObject(AObject);
        // The rectangle is in viewport coordinates, which is what the simulated click expects.
        return Panel->cxTreeList1->visualRect(Panel->cxTreeList1->IndexOfNode(n, TSummaryTreeList::colIndicator)).center();
    }
    void ClickIndicator(TqvTreeObject* AObject)
    {
        QTest::mouseClick(Panel->cxTreeList1->viewport(), Qt::LeftButton, Qt::NoModifier, IndicatorOf(AObject));
        QApplication::processEvents();
    }
    int SectionCount(TqvTakeoffItem* AItem) const
    {
        // The list returned belongs to the caller, so it is held in a unique_ptr and freed after
        // counting.
        std::unique_ptr<TqvSimpleObjectList> all(AItem->GetAllSections());
        return all->Count();
    }

    TqvTreeObject* Structure = nullptr;
    TqvTreeObject* Framing = nullptr;
    TqvArea* Beam = nullptr;
    TqvSection* BeamSection = nullptr;
    TqvTreeObject* Bolt = nullptr;
    TqvArea* Joist = nullptr;
    TqvTreeObject* Walls = nullptr;
    TqvArea* Wall = nullptr;
    TSummaryForm* Panel = nullptr;
};

TEST_F(SummaryPanelTest, SearchShowsTheDeepMatchItsExpandedAncestorsAndItsDirectChildren)
{
    // The branch starts closed, so the expansion seen further down comes from the search.
    EXPECT_FALSE(Expanded(Structure));
    Panel->Edit1->setText(QStringLiteral("deep"));
    // Case is ignored, so "deep" finds Deep Beam. Bolt shows as its direct child, Nut one level
    // deeper does not, and Joist is left out as a sibling that does not match.
    EXPECT_EQ(RowNames(), QStringList({QStringLiteral("Structure"), QStringLiteral(".Framing"),
                                       QStringLiteral("..Deep Beam"), QStringLiteral("...Bolt")}));
    EXPECT_TRUE(Expanded(Structure));
    EXPECT_TRUE(Expanded(Framing));
    // The ancestors stay open: their state is stored with them.
    EXPECT_TRUE(Structure->Properties()->GetValueBoolFlat(QStringLiteral("TAKEOFFSUMMARY_EXPANDED"), false));
    // Clearing the search shows the whole folder again, without sections.
    Panel->Edit1->clear();
    EXPECT_EQ(RowNames(), QStringList({QStringLiteral("Structure"), QStringLiteral(".Framing"),
                                       QStringLiteral("..Deep Beam"), QStringLiteral("...Bolt"),
                                       QStringLiteral("....Nut"), QStringLiteral("..Joist"), QStringLiteral("Walls"),
                                       QStringLiteral(".Wall")}));
}

// The panel keeps its marks for itself: a search in the formula reference
// picker over the same job once overwrote them, so that the panel's next
// rebuild from its marks showed the picker's rows.
TEST_F(SummaryPanelTest, APickerSearchOverTheSameJobLeavesThePanelsMarks)
{
    Panel->Edit1->setText(QStringLiteral("deep"));
    const QStringList rows = RowNames();
    auto marks = [this] {
        QList<int> r;
        // The casts give all the entries one pointer type; a braced list of mixed pointer types
        // would not compile in this loop.
        for (TqvTreeObject* o : {Structure, Framing, static_cast<TqvTreeObject*>(Beam), Bolt,
                                 static_cast<TqvTreeObject*>(Joist), Walls, static_cast<TqvTreeObject*>(Wall)})
            r << Panel->SearchMarks().Mark(o);
        return r;
    };
    const QList<int> before = marks();
    // In the order of the list above: the two ancestors are added, Beam is the match, its child
    // Bolt is added, and Joist, Walls and Wall are skipped.
    EXPECT_EQ(before, (QList<int>{sfAdd, sfAdd, sfMatched, sfAdd, sfSkip, sfSkip, sfSkip}));

    std::unique_ptr<TInsertIntoFormulaForm> picker(TqvForm::Create<TInsertIntoFormulaForm>());
    picker->show();
    // "Wall" is the opposite of the panel's search: it matches what the panel skips and skips what
    // the panel matched, so shared marks could not go unnoticed.
    picker->cxTextEdit1->setText(QStringLiteral("Wall"));
    QApplication::processEvents();
    // Proves that the picker really searched; without this the comparison of the panel's marks
    // would pass for nothing.
    ASSERT_EQ(picker->SearchMarks().Mark(Wall), sfMatched);
    EXPECT_EQ(picker->SearchMarks().Mark(Beam), sfSkip);

    EXPECT_EQ(marks(), before);
    // A changed object makes the panel rebuild from its stored marks once the posted events run,
    // with no new search typed. The rows must still be those for "deep".
    Panel->ObjectChanged(Bolt);
    RunPosted();
    EXPECT_EQ(RowNames(), rows);
}

TEST_F(SummaryPanelTest, SectionsShowOnlyWhenSectionsIsChecked)
{
    Panel->Edit1->setText(QStringLiteral("Part A"));
    // The text occurs only in the name of a section, and hidden sections yield neither a row nor
    // their ancestors' rows.
    EXPECT_TRUE(RowNames().isEmpty()) << RowNames().join(QLatin1Char(',')).toStdString();
    Panel->miSections->trigger();
    ASSERT_TRUE(Panel->miSections->isChecked());
    // Toggling the menu item repeats the search without new typing. Deep Beam is here only as an
    // ancestor of the match, so its child Bolt stays out.
    EXPECT_EQ(RowNames(), QStringList({QStringLiteral("Structure"), QStringLiteral(".Framing"),
                                       QStringLiteral("..Deep Beam"), QStringLiteral("...Beam Part A")}));
    Panel->miSections->trigger();
    EXPECT_TRUE(RowNames().isEmpty());
}

TEST_F(SummaryPanelTest, ChosenColumnShowsThatValueAndObjectsWithoutItOnlyTheirName)
{
    // Created outside the undo history, so the group name read below can only come from the column
    // choice.
    WithoutUndo([&] { Beam->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Price Total"), QStringLiteral("250")); });
    Panel->ColumnSelected(QStringLiteral("Price Total"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Column Select in Summary Window"));
    EXPECT_EQ(TSummaryForm::ColumnSetting(), QStringLiteral("Price Total"));
    EXPECT_FALSE(TSummaryForm::QuantityText(Beam).trimmed().isEmpty());
    // Compares just the start, because units or blanks may follow the value.
    EXPECT_TRUE(TSummaryForm::QuantityText(Beam).startsWith(QStringLiteral("250")));
    EXPECT_TRUE(TSummaryForm::QuantityText(Joist).trimmed().isEmpty());
    EXPECT_TRUE(TSummaryForm::QuantityText(Framing).trimmed().isEmpty());
    // The menu checks the stored choice when it opens.
    emit Panel->pmColumns->aboutToShow();
    for (QAction* a : Panel->pmColumns->actions())
        EXPECT_EQ(a->isChecked(), a->text() == QStringLiteral("Price Total")) << a->text().toStdString();
}

TEST_F(SummaryPanelTest, IndicatorFinishesTheRecordingItemAndThenStartsANewSection)
{
    // Joist lies two levels down, and its indicator cell can be clicked only while its parents are
    // open.
    Panel->cxTreeList1->expandAll();
    QApplication::processEvents();
    const int before = SectionCount(Joist);
    ClickIndicator(Joist);
    EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("Record button clicked on Takeoff Item.")));
    // The first click both adds a section and starts recording into it, so the count rises by
    // exactly one.
    ASSERT_EQ(SectionCount(Joist), before + 1);
    ASSERT_TRUE(TSummaryForm::RecordingInto(Joist));
    EXPECT_FALSE(TSummaryForm::RecordingInto(Beam));
    // Pressed again while it records: the recording ends.
    ClickIndicator(Joist);
    EXPECT_FALSE(TSummaryForm::RecordingInto(Joist));
    // And once more: a new section on the active page.
    ClickIndicator(Joist);
    EXPECT_TRUE(TSummaryForm::RecordingInto(Joist));
    std::unique_ptr<TqvSimpleObjectList> onPage(Joist->GetSectionsOnPage(Sheet));
    EXPECT_GE(onPage->Count(), 1);
    // The last click left a recording running. It is ended here, while the panel's host still
    // exists, because the tear-down destroys the host before it resets the mouse actions.
    ResetMouseActions();
}

TEST_F(SummaryPanelTest, ClickingARowSelectsTheItemsSectionsOnTheActivePage)
{
    TqvSection* elsewhere = nullptr;
    // A section without a page can never be on the active one, so the click must leave it
    // unselected.
    WithoutUndo([&] { elsewhere = Beam->NewSection(nullptr, QStringLiteral("Off page"), false); });
    Panel->cxTreeList1->expandAll();
    QApplication::processEvents();
    TqvcxTreeListNode* row = Panel->cxTreeList1->Model()->FindTreeObject(Beam);
    ASSERT_NE(row, nullptr);
    const QPoint at = Panel->cxTreeList1->visualRect(Panel->cxTreeList1->IndexOfNode(row, TSummaryTreeList::colName)).center();
    QTest::mouseClick(Panel->cxTreeList1->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(Beam->GetSelected());
    EXPECT_TRUE(BeamSection->GetSelected());
    EXPECT_FALSE(elsewhere->GetSelected());
    // The model's selection shows in the tree the other way round.
    SelectedObjects()->UnselectAll();
    EXPECT_FALSE(Panel->cxTreeList1->NodeSelected(row));
    // Sections are not shown here, so this one has no row of its own and the selection falls to
    // the row of Beam.
    BeamSection->SetSelected(true);
    EXPECT_TRUE(Panel->cxTreeList1->NodeSelected(row)) << "a hidden section selects its item's row";
}

TEST_F(SummaryPanelTest, LightBulbHidesAllSectionsWhenAnyIsVisible)
{
    WithoutUndo([&] { Beam->NewSection(Sheet, QStringLiteral("Beam Part B"), false); });
    Panel->cxTreeList1->expandAll();
    QApplication::processEvents();
    ASSERT_EQ(Beam->SectionsVisibleCount(), 2);
    // Gives a mixed state: of two visible sections one is hidden. The first click on the bulb
    // hides the remaining one, 1 to 0, instead of inverting each; the second finds none visible
    // and shows both, 0 to 2.
    BeamSection->SetVisible(false);
    TqvcxTreeListNode* row = Panel->cxTreeList1->Model()->FindTreeObject(Beam);
    const QPoint bulb = Panel->cxTreeList1->visualRect(Panel->cxTreeList1->IndexOfNode(row, TSummaryTreeList::col3)).center();
    QTest::mouseClick(Panel->cxTreeList1->viewport(), Qt::LeftButton, Qt::NoModifier, bulb);
    EXPECT_EQ(Beam->SectionsVisibleCount(), 0);
    QTest::mouseClick(Panel->cxTreeList1->viewport(), Qt::LeftButton, Qt::NoModifier, bulb);
    EXPECT_EQ(Beam->SectionsVisibleCount(), 2);
}

TEST_F(SummaryPanelTest, RebuildAskedForDuringAnUpdateRunsOnceWhenItEnds)
{
    Panel->BeginUpdate();
    Panel->Edit1->setText(QStringLiteral("Wall"));
    EXPECT_TRUE(Panel->EditChangedWhileUpdating);
    // The new text is already in the box, but the tree still holds the eight rows from before. The
    // flag only remembers that a rebuild is due, and EndUpdate carries it out and clears it.
    EXPECT_EQ(RowNames().size(), 8);
    Panel->EndUpdate();
    EXPECT_FALSE(Panel->EditChangedWhileUpdating);
    EXPECT_EQ(RowNames(), QStringList({QStringLiteral("Walls"), QStringLiteral(".Wall")}));
}

TEST_F(SummaryPanelTest, LockAndUnlockAreUndoableStepsStoredAtOnce)
{
    // Sections must be shown first, or the section would have no row to take the focus.
    Panel->miSections->trigger();
    Panel->cxTreeList1->SetFocusedTreeObject(BeamSection);
    ASSERT_EQ(Panel->cxTreeList1->GetFocusedTreeObject(), BeamSection);
    // The menu text is worked out from the focused object when the menu is prepared, so it has to
    // be prepared again after each change of the lock.
    Panel->PrepareTreeMenu();
    EXPECT_EQ(Panel->miLock->text(), QStringLiteral("Lock"));
    Panel->LockClick();
    EXPECT_TRUE(BeamSection->Properties()->GetValueBoolFlat(QStringLiteral("LOCKED"), false));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Lock"));
    // The test posts nothing itself, so finding the section's GUID in the stored files shows that
    // the command wrote its change.
    EXPECT_FALSE(StoredFilesContaining(BeamSection->GetGUID()).isEmpty());
    bool storedLocked = false;
    for (const QString& f : StoredFilesContaining(BeamSection->GetGUID())) {
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        // The GUID may occur in several files; one of them with the quoted property name is
        // enough.
        storedLocked |= QString::fromUtf8(file.readAll()).contains(QStringLiteral("\"Locked\""));
    }
    EXPECT_TRUE(storedLocked);
    Panel->PrepareTreeMenu();
    EXPECT_EQ(Panel->miLock->text(), QStringLiteral("Unlock"));
    Panel->LockClick();
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Unlock"));
    // Undo takes back the latest group, the unlock, so the section is locked again.
    ChangeGroupList()->UndoButtonClick();
    EXPECT_TRUE(BeamSection->Properties()->GetValueBoolFlat(QStringLiteral("LOCKED"), false));
}

TEST_F(SummaryPanelTest, NewFolderGoesIntoTheFocusedFolderInItsOwnGroup)
{
    // Joist is no folder, so the new one goes into Framing, the folder that holds it.
    Panel->cxTreeList1->SetFocusedTreeObject(Joist);
    // Answers the name prompt; with an empty queue the prompt would count as cancelled.
    Dialogs.Inputs.push_back(QStringLiteral("Trusses"));
    Panel->NewFolderClick();
    TqvTreeObject* folder = Framing->Items()->ByName(QStringLiteral("Trusses"));
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->IsType(QStringLiteral("Folder")));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Bookmark Folder"));
    EXPECT_FALSE(StoredFilesContaining(folder->GetGUID()).isEmpty());
    // Two dots put the new row at the same depth as Joist, and it appears without a new search.
    EXPECT_TRUE(RowNames().contains(QStringLiteral("..Trusses")));
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(Framing->Items()->ByName(QStringLiteral("Trusses")), nullptr);
}

TEST_F(SummaryPanelTest, DeleteAsksAndDeletesTheSelectedRowsInOneGroup)
{
    // A folder and an item inside it are both selected, so the deletion meets Wall as a selected
    // row and also as content of Walls.
    Panel->cxTreeList1->SetNodeSelected(Panel->cxTreeList1->Model()->FindTreeObject(Walls), true);
    Panel->cxTreeList1->SetNodeSelected(Panel->cxTreeList1->Model()->FindTreeObject(Wall), true);
    // The first answer is no and must leave the model unchanged; the second call asks again and
    // gets yes.
    Dialogs.answer(mrNo);
    Panel->DeleteClick();
    EXPECT_NE(Takeoff->Items()->ByName(QStringLiteral("Walls")), nullptr);
    Dialogs.answer(mrYes);
    Panel->DeleteClick();
    EXPECT_EQ(Takeoff->Items()->ByName(QStringLiteral("Walls")), nullptr);
    EXPECT_FALSE(RowNames().contains(QStringLiteral("Walls")));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Delete Items"));
}

TEST_F(SummaryPanelTest, GoToItemShowsAndSelectsItsRow)
{
    // Bolt's row starts under closed parents, so going to it has to open them as well as select
    // the row.
    EXPECT_TRUE(Panel->GoToItem(Bolt));
    EXPECT_TRUE(Expanded(Beam));
    EXPECT_TRUE(Panel->cxTreeList1->NodeSelected(Panel->cxTreeList1->Model()->FindTreeObject(Bolt)));
    // With sections hidden there is no row to go to, and the result says so.
    EXPECT_FALSE(Panel->GoToItem(BeamSection));
}

} // namespace
