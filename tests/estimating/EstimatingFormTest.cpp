// The Estimating tab over a real job in a temporary folder storage: the
// Default layout and the choice of layout when the tab shows, the rows and
// cells of the takeoff, in-place edits as single posted groups, the layout
// commands and the stored sidebar states.
#include "EstimatingTestSupport.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvNumberKinds.h"
#include "shell/forms/qvNavBar.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>

namespace {

// Each test builds items under the job's Takeoff folder, posts them, shows the form and then
// compares what the grid displays with what the tree objects and the change group list hold. Rows,
// columns and the Default layout are looked up after ShowForm, because the first show creates the
// layout and loads the rows. Work that the form puts off, such as saving a changed layout, needs a
// run of the event loop before its result can be checked.
class EstimatingFormTest : public EstimatingFixture
{
protected:
    // Reopens the data folder, as a restart does.
    void Restart()
    {
        // The windows close while the objects they show still exist, and the tree is saved before
        // the root is finalized. Treat pointers to tree objects taken before this call as gone:
        // the tests fetch the layout again through DefaultLayout().
        CloseWindows();
        Root()->SaveTree();
        FinalizeRoot();
        ResetChangeGroups();
        // The same folder is opened again, so whatever a test finds afterwards has been through
        // storage.
        InitializeRoot(Scope.Data.path());
        OpenJob();
    }
    QString LastLoaded() const
    {
        // The setting holds the layout's GUID, not its name. With an empty fallback, a setting
        // that was never written and one that was cleared read the same.
        return Settings()->GetSettingAsString(QStringLiteral("Estimating\\LastLoadedLayout"), QString());
    }
    // Opens the cell's editor, types the text and commits it.
    void EditCell(TqvTreeObject* AObject, const QString& ACaption, const QString& AText)
    {
        const QModelIndex i = Grid()->IndexOfNode(RowOf(AObject), ColumnOf(ACaption));
        Grid()->setCurrentIndex(i);
        Grid()->edit(i);
        // The editor has to exist and have the focus before it can be looked up.
        QApplication::processEvents();
        QWidget* editor = Grid()->indexWidget(i);
        // When the grid has no widget for the index, the editor is taken to be whatever has the
        // focus. If no editor opened, the focus may still be on the grid itself, which the next
        // check rejects.
        if (!editor)
            editor = QApplication::focusWidget();
        // A failed ASSERT in a helper leaves only the helper. The calling test goes on and fails
        // at its own checks.
        ASSERT_TRUE(editor && editor != Grid());
        QLineEdit* line = editor->findChild<QLineEdit*>();
        // findChild looks only below the editor, so an editor that is itself a line edit is found
        // by the cast.
        if (!line)
            line = qobject_cast<QLineEdit*>(editor);
        ASSERT_TRUE(line);
        // The typed text has to replace the old content; without the selection it would be
        // inserted beside it.
        line->selectAll();
        QTest::keyClicks(line, AText);
        QTest::keyClick(line, Qt::Key_Return);
        QApplication::processEvents();
    }
};

// Nothing makes a layout before ShowForm, so all that is checked here comes from the first show.
TEST_F(EstimatingFormTest, FirstShowCreatesDefaultWithFiveColumnsAndNoSummaries)
{
    TqvTreeObject* wall = NewItem(QStringLiteral("Wall"), QStringLiteral("12"));
    PostChanges();
    ShowForm();
    TqvTreeObject* d = DefaultLayout();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->IsType(QStringLiteral("Estimating Layout")));
    // The fallback is the opposite of the expected answer, so a flag that was never written fails
    // the check just as a stored true does.
    EXPECT_FALSE(d->Properties()->GetValueBoolFlat(QStringLiteral("LEFTSIDEBARCOLLAPSED"), true));
    EXPECT_FALSE(d->Properties()->GetValueBoolFlat(QStringLiteral("RIGHTSIDEBARCOLLAPSED"), true));
    EXPECT_EQ(Form->LoadedLayoutItem(), d);
    EXPECT_EQ(Captions(), QStringList({"Name", "Description", "Qty", "Price Each", "Price Total"}));
    for (int i = 0; i < Grid()->ColumnCount(); ++i) {
        EXPECT_EQ(Grid()->Column(i)->FooterKind, fsNone);
        // Columns 0 and 1, Name and Description, hold text; 2 to 4 hold numbers. The index is
        // printed to tell which column failed.
        EXPECT_EQ(Grid()->Column(i)->IsNumeric(), i >= 2) << i;
    }
    // The new layout is written to its object at once and remembered by GUID, so a later start can
    // load it.
    EXPECT_FALSE(ReadStreamProperty(d, QStringLiteral("Columns")).isEmpty());
    EXPECT_EQ(LastLoaded(), d->GetGUID());
    EXPECT_EQ(CellText(wall, QStringLiteral("Name")), QStringLiteral("Wall"));
    EXPECT_EQ(CellText(wall, QStringLiteral("Qty")), QStringLiteral("12"));
}

// The default columns show their captions and a typical item name whole.
TEST_F(EstimatingFormTest, DefaultColumnsShowTheirCaptionsAndTypicalNames)
{
    const QString name = QStringLiteral("Drywall Partition Type A");
    NewItem(name, QStringLiteral("12"));
    PostChanges();
    ShowForm();
    QHeaderView* h = Grid()->header();
    // The size hint is the width the header asks for to show a section's caption, so a narrower
    // section would cut it off.
    for (int c = 0; c < h->count(); ++c)
        EXPECT_GE(h->sectionSize(c), h->sectionSizeHint(c)) << Captions().value(c).toStdString();
    const int name_column = int(Captions().indexOf(QStringLiteral("Name")));
    // indexOf gives -1 for a missing column, which must not reach sectionSize.
    ASSERT_GE(name_column, 0);
    // The 16 pixels on top of the text's own width ask for some room beside the name.
    EXPECT_GE(h->sectionSize(name_column), Grid()->fontMetrics().horizontalAdvance(name) + 16);
}

// Two layouts are in play: the remembered one has no columns and stays the loaded one, while the
// five default columns are stored in Default. The loaded layout is not filled in behind the user's
// back.
TEST_F(EstimatingFormTest, LayoutWithoutColumnsWritesTheDefaultsIntoDefaultAndStaysLoaded)
{
    TqvTreeObject* folder = EstimatingLayoutsFolder();
    TqvTreeObject* empty = TqvTreeObject::New<TqvItem>(folder, false, QStringLiteral("Estimating Layout"),
                                                        QStringLiteral("Empty"));
    // This must be set before the first show, which is when the form chooses its layout.
    Settings()->SetSetting(QStringLiteral("Estimating\\LastLoadedLayout"), Value(empty->GetGUID()), false);
    PostChanges();
    ShowForm();
    EXPECT_EQ(Form->LoadedLayoutItem(), empty);
    EXPECT_EQ(Captions().size(), 5);
    EXPECT_TRUE(ReadStreamProperty(empty, QStringLiteral("Columns")).isEmpty());
    EXPECT_FALSE(ReadStreamProperty(DefaultLayout(), QStringLiteral("Columns")).isEmpty());
    EXPECT_EQ(Form->Label1->text(), QStringLiteral("Empty"));
}

TEST_F(EstimatingFormTest, DeletingTheLoadedLayoutClearsItAndTheNextShowPicksDefault)
{
    ShowForm();
    Grid()->AddColumn(QStringLiteral("Extra"));
    // The click runs the name prompt before it returns, so the answer has to be queued first.
    Dialogs.Inputs = {QStringLiteral("Mine")};
    Form->btnAddLayoutClick();
    TqvTreeObject* mine = Layouts()->Items()->ByName(QStringLiteral("Mine"));
    ASSERT_TRUE(mine);
    ASSERT_EQ(Form->LoadedLayoutItem(), mine);
    EXPECT_EQ(LastLoaded(), mine->GetGUID());

    // The delete command takes no argument; the layout is pointed out by the focus and the
    // selection in the layout list.
    Form->tlLayout->SetFocusedNode(Form->tlLayout->Model()->FindTreeObject(mine));
    Form->tlLayout->SetNodeSelected(Form->tlLayout->FocusedNode(), true);
    Dialogs.answer(mrYes);
    Form->btnDeleteLayoutClick();
    EXPECT_FALSE(Layouts()->Items()->ByName(QStringLiteral("Mine")));
    // Deleting the loaded layout does not switch to another one. The form stays without a layout,
    // with the remembered GUID cleared, until it is shown again.
    EXPECT_EQ(Form->LoadedLayoutItem(), nullptr);
    EXPECT_EQ(Form->Label1->text(), QStringLiteral("<not saved>"));
    EXPECT_TRUE(LastLoaded().isEmpty());

    // Hiding and showing the form is enough for a new choice; no restart is needed.
    Form->hide();
    ShowForm();
    EXPECT_EQ(Form->LoadedLayoutItem(), DefaultLayout());
}

TEST_F(EstimatingFormTest, AddLayoutAsksAgainOnNoAndCancelChangesNothing)
{
    ShowForm();
    TqvTreeObject* d = DefaultLayout();
    // The stored columns and the group count are taken after the first show, because that show
    // writes Default itself.
    const QByteArray before = ReadStreamProperty(d, QStringLiteral("Columns"));
    const int groups = ChangeGroupList()->Count();
    Grid()->AddColumn(QStringLiteral("Extra"));
    // "Default" is taken: No asks for another name, then Cancel ends it.
    Form->tlLayout->SetFocusedNode(nullptr);
    // The lower case name still collides with "Default", so the comparison ignores case. Only one
    // input is queued: the first prompt gets "default", the No leads to a second prompt, and that
    // one finds no input left and counts as Cancel. That makes two prompts and one question.
    Dialogs.Inputs = {QStringLiteral("default")};
    Dialogs.answer(mrNo);
    Form->btnAddLayoutClick();
    EXPECT_EQ(Dialogs.Prompts.size(), 2);
    EXPECT_EQ(Dialogs.Prompts.value(0), QStringLiteral("New Estimating Layout|Enter a name for this layout:"));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("A layout with that name already exists.\nOverwrite?"));
    EXPECT_EQ(ReadStreamProperty(d, QStringLiteral("Columns")), before);
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
    // Default is still the only layout: it was neither overwritten nor joined by a second one.
    EXPECT_EQ(Layouts()->Items()->Count(), 1);
}

// The form is told that the layout went, but Default itself stays in the tree. Save then has no
// target and has to ask for a name, as Add does.
TEST_F(EstimatingFormTest, SaveWithNothingLoadedRunsAdd)
{
    ShowForm();
    Form->ObjectRemoved(DefaultLayout()); // as if the loaded layout went
    ASSERT_EQ(Form->LoadedLayoutItem(), nullptr);
    Form->tlLayout->SetFocusedNode(nullptr);
    Dialogs.Inputs = {QStringLiteral("Saved")};
    Form->btnSaveLayoutClick();
    TqvTreeObject* saved = Layouts()->Items()->ByName(QStringLiteral("Saved"));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->IsType(QStringLiteral("Estimating Layout")));
    EXPECT_EQ(Form->LoadedLayoutItem(), saved);
}

TEST_F(EstimatingFormTest, ResizingAColumnSavesTheLoadedLayoutAndAReopenRestoresIt)
{
    ShowForm();
    const int qty = ColumnOf(QStringLiteral("Qty"));
    // The footer and unit settings are made before the resize, so the save that follows it has to
    // carry them as well as the width.
    Grid()->Column(qty)->FooterKind = fsSum;
    Grid()->Column(qty)->FooterFormat = QStringLiteral("#,##0.00");
    AsEstimatingColumn(Grid()->Column(qty))->ShowUnits = true;
    Grid()->header()->resizeSection(qty, 133);
    // The layout is saved from the event loop, so reading it back any earlier could still find the
    // old width.
    QApplication::processEvents();
    TqvTreeObject* d = DefaultLayout();
    {
        // A separate grid loads the layout, which shows that the width of 133 reached the stored
        // object and is not just the state of the first grid.
        TqvcxEstimatingTreeList reread;
        reread.LoadGridLayout(d);
        EXPECT_EQ(reread.header()->sectionSize(qty), 133);
    }

    Restart();
    ShowForm();
    EXPECT_EQ(Form->LoadedLayoutItem(), DefaultLayout());
    // The column order is asserted first because the index in qty, taken before the restart, is
    // used again below.
    ASSERT_EQ(Captions(), QStringList({"Name", "Description", "Qty", "Price Each", "Price Total"}));
    auto* c = Grid()->EstimatingColumn(qty);
    EXPECT_EQ(c->ValueType, QMetaType::Double);
    EXPECT_EQ(c->FooterKind, fsSum);
    EXPECT_EQ(c->FooterFormat, QStringLiteral("#,##0.00"));
    EXPECT_TRUE(c->ShowUnits);
    EXPECT_EQ(Grid()->header()->sectionSize(qty), 133);
}

TEST_F(EstimatingFormTest, FooterSumFollowsACellThatStopsBeingANumber)
{
    TqvTreeObject* a = NewItem(QStringLiteral("A"), QStringLiteral("2"));
    TqvTreeObject* b = TqvTreeObject::New<TqvItem>(Takeoff, false, QString(), QStringLiteral("B"));
    // The Qty here is a text property whose text is no number. Its cell stays empty and the footer
    // skips it, so the sum is 2 + 4 = 6.
    b->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Qty"), QStringLiteral("error"));
    NewItem(QStringLiteral("C"), QStringLiteral("4"));
    PostChanges();
    ShowForm();
    const int qty = ColumnOf(QStringLiteral("Qty"));
    Form->SetFooterKind(qty, fsSum);
    EXPECT_EQ(Grid()->Model()->FooterText(qty), QStringLiteral("6"));
    EXPECT_EQ(CellText(b, QStringLiteral("Qty")), QString());

    // The change is made on the object, not in the grid, so the cell and the footer have to follow
    // the posted group. With A no longer a number, only C's 4 is left.
    NewChangeGroup(QStringLiteral("Test"));
    a->Properties()->SetValue(QStringLiteral("Qty"), Value(QStringLiteral("x")));
    PostChanges();
    QApplication::processEvents();
    EXPECT_EQ(CellText(a, QStringLiteral("Qty")), QString());
    EXPECT_EQ(Grid()->Model()->FooterText(qty), QStringLiteral("4"));
}

// A value cleared outside the grid (the inputs panel, a script, an undo)
// leaves its cell and the footer at once: a number shows 0, a text in a
// number column shows nothing and counts nothing, a text column the empty
// text. Undone, the values come back as they were.
TEST_F(EstimatingFormTest, AClearedValueLeavesItsCellAndTheFooterAtOnce)
{
    // A has a number property and B a text property under the same column, and the two look
    // different once cleared.
    TqvTreeObject* a = NewItem(QStringLiteral("A"), QStringLiteral("7"));
    TqvTreeObject* b = TqvTreeObject::New<TqvItem>(Takeoff, false, QString(), QStringLiteral("B"));
    b->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Qty"), QStringLiteral("5"));
    b->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Description"), QStringLiteral("Old text"));
    NewItem(QStringLiteral("C"), QStringLiteral("4"));
    PostChanges();
    ShowForm();
    const int qty = ColumnOf(QStringLiteral("Qty"));
    Form->SetFooterKind(qty, fsSum);
    // The layout change is saved in a step of its own first.
    QApplication::processEvents();
    // A text that reads as a number counts too: 7 + 5 + 4 = 16. After clearing, A gives 0, B gives
    // nothing and C's 4 remains.
    ASSERT_EQ(Grid()->Model()->FooterText(qty), QStringLiteral("16"));
    const struct
    {
        TqvTreeObject* Item;
        const char* Column;
        QString Shown;
        QString Cleared;
    } cases[] = {
        {a, "Qty", QStringLiteral("7"), QStringLiteral("0")},
        {b, "Qty", QStringLiteral("5"), QString()},
        {b, "Description", QStringLiteral("Old text"), QString()},
    };
    for (const auto& c : cases)
        ASSERT_EQ(CellText(c.Item, QString::fromLatin1(c.Column)), c.Shown) << c.Column;

    // All three values are cleared in one group, so a single undo has to bring them all back.
    NewChangeGroup(QStringLiteral("Clear"));
    for (const auto& c : cases)
        c.Item->Properties()->SetValue(QString::fromLatin1(c.Column), Value(QString()));
    PostChanges();
    QApplication::processEvents();
    for (const auto& c : cases)
        EXPECT_EQ(CellText(c.Item, QString::fromLatin1(c.Column)), c.Cleared)
            << c.Item->GetName().toStdString() << " " << c.Column;
    EXPECT_EQ(Grid()->Model()->FooterText(qty), QStringLiteral("4"));

    // The name is asserted before the click, so that the undo is sure to act on this group and not
    // on one the form has added.
    ASSERT_EQ(UndoGroupName(), QStringLiteral("Clear"));
    ChangeGroupList()->UndoButtonClick();
    QApplication::processEvents();
    for (const auto& c : cases)
        EXPECT_EQ(CellText(c.Item, QString::fromLatin1(c.Column)), c.Shown) << c.Column;
    EXPECT_EQ(Grid()->Model()->FooterText(qty), QStringLiteral("16"));
}

TEST_F(EstimatingFormTest, EditingCreatesAMissingNumberAndWritesOneUndoableGroup)
{
    TqvTreeObject* wall = TqvTreeObject::New<TqvItem>(Takeoff, false, QString(), QStringLiteral("Wall"));
    PostChanges();
    ShowForm();
    const int qty = ColumnOf(QStringLiteral("Qty"));
    // The format affects only the display: the formula stays "12" as typed, while the cell shows
    // "12.00".
    Grid()->Column(qty)->FooterFormat = QStringLiteral("0.00");
    // The format change may be saved as a layout change. It is let through before the groups are
    // counted, so that the edit alone accounts for the one group more.
    QApplication::processEvents();
    const int groups = ChangeGroupList()->Count();
    EditCell(wall, QStringLiteral("Qty"), QStringLiteral("12"));
    TqvProperty* p = wall->Properties()->ByName(QStringLiteral("Qty"));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->InheritsFrom(TqvNumberProperty::StaticClass()));
    EXPECT_EQ(p->GetFormula(), QStringLiteral("12"));
    EXPECT_EQ(CellText(wall, QStringLiteral("Qty")), QStringLiteral("12.00"));
    EXPECT_EQ(ChangeGroupList()->Count(), groups + 1);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Property Change"));

    ChangeGroupList()->UndoButtonClick();
    QApplication::processEvents();
    // Creating the property and setting its value belong to the same group, so one undo removes
    // the property altogether and does not leave an empty one behind.
    EXPECT_FALSE(wall->Properties()->ByName(QStringLiteral("Qty")));
}

// A colour cell shows its swatch, drawn by the property; other cells keep
// their text.
TEST_F(EstimatingFormTest, AColourCellShowsItsSwatch)
{
    TqvTreeObject* wall = NewItem(QStringLiteral("Wall"), QStringLiteral("12"));
    wall->Properties()->New(TqvColorProperty::StaticClass(), QStringLiteral("Color"), QStringLiteral("255"));
    PostChanges();
    ShowForm();
    Grid()->AddColumn(QStringLiteral("Color"));
    Grid()->header()->resizeSection(ColumnOf(QStringLiteral("Color")), 60);
    // The row was loaded before the Color column existed, so its values are read again.
    Grid()->UpdateNodeValues(RowOf(wall));
    // The new column comes after the default ones: brought into view.
    Grid()->scrollTo(Grid()->IndexOfNode(RowOf(wall), ColumnOf(QStringLiteral("Color"))));
    QApplication::processEvents();
    const QRect cell = Grid()->visualRect(Grid()->IndexOfNode(RowOf(wall), ColumnOf(QStringLiteral("Color"))));
    // An empty rectangle would mean the cell is out of view, and the pixels read below would
    // belong to something else.
    ASSERT_FALSE(cell.isEmpty());
    const QImage shot = Grid()->viewport()->grab().toImage();
    // The value 255 has only its lowest byte set, and that byte is the red part of the colour.
    EXPECT_EQ(QColor(shot.pixel(cell.center())), QColor(Qt::red));
    // Three pixels in from the corner the cell is light grey, so the red does not reach the cell's
    // edges.
    EXPECT_EQ(QColor(shot.pixel(cell.left() + 3, cell.top() + 3)), QColor(192, 192, 192));
    const QRect qty = Grid()->visualRect(Grid()->IndexOfNode(RowOf(wall), ColumnOf(QStringLiteral("Qty"))));
    EXPECT_NE(QColor(shot.pixel(qty.center())), QColor(Qt::red));
}

TEST_F(EstimatingFormTest, LockedAndDeclinedInheritedPropertiesAreNotEdited)
{
    TqvTreeObject* wall = NewItem(QStringLiteral("Wall"), QStringLiteral("3"));
    TqvTreeObject* door = NewItem(QStringLiteral("Door"), QStringLiteral("5"));
    // A locked property gives no editor and asks nothing: the single dialog counted below belongs
    // to the inherited one.
    wall->Properties()->ByName(QStringLiteral("Qty"))->SetUserLocked(true);
    TqvProperty* inherited = door->Properties()->ByName(QStringLiteral("Qty"));
    inherited->SetIsInherited(true);
    PostChanges();
    ShowForm();
    TqvcxTreeListColumn* qty = Grid()->Column(ColumnOf(QStringLiteral("Qty")));
    EXPECT_EQ(Form->GetPropertiesForEdit(qty, RowOf(wall)), nullptr);

    Dialogs.answer(mrNo);
    EXPECT_EQ(Form->GetPropertiesForEdit(qty, RowOf(door)), nullptr);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg,
              QStringLiteral("Editing this property will cause it to no longer be inherited.\nDo you want to continue?"));
    // The refusal must leave no trace: the property is still inherited and keeps its formula.
    EXPECT_TRUE(inherited->IsInherited());
    EXPECT_EQ(inherited->GetFormula(), QStringLiteral("5"));
}

TEST_F(EstimatingFormTest, ReloadingCancelsOnlyTheGroupItsEditorOpened)
{
    TqvTreeObject* wall = NewItem(QStringLiteral("Wall"), QStringLiteral("3"));
    PostChanges();
    ShowForm();
    TqvcxTreeListColumn* description = Grid()->Column(ColumnOf(QStringLiteral("Description")));
    ASSERT_TRUE(description);

    // An editor started on a cell the item lacks makes the property in a
    // group of its own; reloading before the edit ends undoes that group.
    ASSERT_TRUE(Form->GetPropertiesForEdit(description, RowOf(wall)));
    // The property exists as soon as the editor starts, before any text is typed. That is why an
    // edit that never ends has something to take back.
    ASSERT_TRUE(wall->Properties()->ByName(QStringLiteral("Description")));
    Form->LoadData();
    EXPECT_FALSE(wall->Properties()->ByName(QStringLiteral("Description")));

    // Another command after the editor's start: its group is not the
    // editor's, and reloading keeps it.
    ASSERT_TRUE(Form->GetPropertiesForEdit(description, RowOf(wall)));
    // This opens a newer group while the editor's edit is still unfinished. Cancelling simply the
    // latest group on reload would take the new area with it.
    NewChangeGroup(QStringLiteral("New Area"));
    TqvTreeObject* area = TqvTreeObject::New<TqvItem>(Takeoff, false, QStringLiteral("Area"), QStringLiteral("Slab"));
    const QString guid = area->GetGUID();
    PostChanges();
    Form->LoadData();
    EXPECT_TRUE(Takeoff->Items()->ByName(QStringLiteral("Slab")));
    EXPECT_TRUE(RowOf(Takeoff->Items()->ByName(QStringLiteral("Slab"))));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Area"));
    ASSERT_TRUE(Takeoff->Items()->ByName(QStringLiteral("Slab")));
    // The same GUID shows that the area was kept, not removed and made again under the same name.
    EXPECT_EQ(Takeoff->Items()->ByName(QStringLiteral("Slab"))->GetGUID(), guid);
}

TEST_F(EstimatingFormTest, CollapsingTheRightBarIsStoredOnDefaultAndRestored)
{
    ShowForm();
    Form->NavBarRight->SetCollapsed(true);
    TqvTreeObject* d = DefaultLayout();
    // With false as the fallback, only a stored true can pass.
    EXPECT_TRUE(d->Properties()->GetValueBoolFlat(QStringLiteral("RIGHTSIDEBARCOLLAPSED"), false));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Right Sidebar Collapsed"));

    Restart();
    ShowForm();
    EXPECT_TRUE(Form->NavBarRight->Collapsed());
    // Each bar has a state of its own, so collapsing the right one must not bring back the left
    // one collapsed.
    EXPECT_FALSE(Form->NavBarLeft->Collapsed());
}

TEST_F(EstimatingFormTest, ExpandingARowIsWrittenHiddenLockedAndNotUndoably)
{
    TqvTreeObject* wall = NewItem(QStringLiteral("Wall"), QStringLiteral("3"));
    TqvTreeObject::New<TqvItem>(wall, false, QString(), QStringLiteral("Stud"));
    PostChanges();
    ShowForm();
    // The name of the next undo is kept to show below that expanding a row, although it writes a
    // property, adds no step for the user to undo.
    const QString undo = UndoTargetName();
    Grid()->expand(Grid()->IndexOfNode(RowOf(wall)));
    TqvProperty* p = wall->Properties()->ByName(QStringLiteral("EstimatingWindow_Expanded"));
    ASSERT_TRUE(p);
    EXPECT_TRUE(wall->Properties()->GetValueBoolFlat(QStringLiteral("ESTIMATINGWINDOW_EXPANDED"), false));
    EXPECT_TRUE(p->SystemLocked());
    EXPECT_EQ(UndoTargetName(), undo) << "nothing new to undo";

    // Loading builds the rows again, so the expanded state can only come back from the property on
    // the item.
    Form->LoadData();
    EXPECT_TRUE(Grid()->isExpanded(Grid()->IndexOfNode(RowOf(wall))));
}

} // namespace

// A job reopened from Recent Jobs while the Estimating tab is shown: its
// rows load while the window can paint them, so they show at once (a
// window left with its painting off kept the other job's empty grid until
// the tab was switched).
TEST_F(EstimatingFormTest, AJobReopenedFromRecentJobsShowsItsRowsAtOnce)
{
    TqvTreeObject* drywall = NewItem(QStringLiteral("Drywall"), QStringLiteral("120"));
    NewItem(QStringLiteral("Paint"), QStringLiteral("45"));
    TqvTreeObject* barn = nullptr;
    // The second job is set up outside the undo list. Its Takeoff folder stays empty, which is why
    // the grid has no rows after the switch to it.
    WithoutUndo([&] {
        barn = TqvTreeObject::New<TqvItem>(House->Parent(), false, QStringLiteral("Job"), QStringLiteral("Barn"));
        TqvTreeObject::New<TqvFolder>(barn, false, QStringLiteral("Folder"), QStringLiteral("Takeoff"));
    });
    PostChanges();
    ShowForm();
    // The path is kept as text because switching jobs may unload the objects; House and Takeoff
    // are looked up again after the way back.
    const QString house = House->FullPath();
    Main->RecentJobClick(barn->FullPath());
    ASSERT_EQ(Job()->LinkedObject(), barn);
    EXPECT_EQ(Grid()->Model()->rowCount(), 0);

    // Whether the window could paint when the grid took its rows.
    bool painting = false;
    // Connected only after the switch to Barn, so just the way back is observed. The flag is taken
    // inside the reset itself, since painting could be turned on again by the time the click
    // returns. Without a reset it stays false and the test fails.
    QObject::connect(Grid()->Model(), &QAbstractItemModel::modelReset, Grid(),
                     [&] { painting = Main->updatesEnabled() && Grid()->viewport()->updatesEnabled(); });
    Main->RecentJobClick(house);
    ASSERT_EQ(Job()->LinkedObject()->FullPath(), house);
    House = Job()->LinkedObject();
    Takeoff = House->Items()->ByName(QStringLiteral("Takeoff"));
    EXPECT_TRUE(painting);
    EXPECT_EQ(Grid()->Model()->rowCount(), 2);
    drywall = Takeoff->Items()->ByName(QStringLiteral("Drywall"));
    ASSERT_TRUE(drywall);
    EXPECT_EQ(CellText(drywall, QStringLiteral("Qty")), QStringLiteral("120"));
    EXPECT_TRUE(Main->updatesEnabled());
    // Barn was made beside House, not inside it, so it is taken away separately.
    WithoutUndo([&] {
        if (TqvTreeObject* gone = House->Parent()->Items()->ByName(QStringLiteral("Barn")))
            gone->Delete();
    });
}
