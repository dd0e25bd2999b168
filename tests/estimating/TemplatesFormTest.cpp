// The Templates tab over a real root in a temporary folder: template tabs of
// two storages under \Storages, their order, hiding and the Types tab, the
// tree and its columns, cell editing, the commands and templates dropped
// from the templates panel. Commands that change templates are undone with
// the window's Undo button.
#include "EstimatingTestSupport.h"
#include "WhenModal.h"
#include "estimating/templates/TemplatesForm.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvServices.h"
#include "model/qvTypes.h"
#include "pages/qvArea.h"
#include "platform/qvKeys.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvTabButtons.h"
#include "shell/qvKeyRouting.h"
#include "storage/qvObjectClipboard.h"
#include "workspace/sidebars/TemplatesSidebarForm.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace TemplatesFormTestFile {

namespace {

// Takes the place of the property dialog: a call notes the page setting and the object and returns
// true without showing anything. Pages and Objects grow together, one entry per call, so an empty
// Pages list proves that a command asked for no editing.
class PropertiesRecorder : public IqvPropertyEditing
{
public:
    bool EditProperties(TqvObject* AObject, const QString& APageSetting) override
    {
        Pages << APageSetting;
        Objects << AObject;
        return true;
    }
    QStringList Pages;
    QList<TqvObject*> Objects;
};

// The data tree is built before a window exists. Tests add their own objects and settings first
// and then call ShowForm, so the form meets them while loading; what a test changes after ShowForm
// has to reach the open form through its change handling instead.
class TemplatesFormTest : public ::testing::Test
{
protected:
    // Number format and undo list are put into a known state first, because tests compare number
    // cells and undo captions. The recorder is installed before a form can ask for property
    // editing.
    void SetUp() override
    {
        SetNumberFormat(TqvNumberFormat());
        ResetChangeGroups();
        SetPropertyEditing(&Editing);
        InstallKeyRouting();
        Build();
    }
    // The windows go first, while the recorder they may call is still installed. The recorder is a
    // member of the fixture, so its pointer has to be withdrawn here, before the fixture is
    // destroyed.
    void TearDown() override
    {
        CloseWindows();
        SetPropertyEditing(nullptr);
        ResetChangeGroups();
    }
    // \Storages\Local with the tabs Walls (2), Doors (0) and Same (1);
    // \Storages\Company with Floors (1) and Misc (no order); \Storages\Empty
    // without templates. Walls holds Framing (a folder with Stud) and
    // Drywall.
    void Build()
    {
        NewChangeGroup(QStringLiteral("Fixture"));
        TqvTreeObject* storages = RootObject()->Items()->FindOrNew(QStringLiteral("Storages"), TqvFolder::StaticClass());
        Local = Folder(storages, QStringLiteral("Local"));
        Company = Folder(storages, QStringLiteral("Company"));
        Folder(storages, QStringLiteral("Empty"));
        LocalTemplates = Folder(Local, QStringLiteral("Templates"));
        CompanyTemplates = Folder(Company, QStringLiteral("Templates"));
        // The order of these five calls matters as much as the indexes: Same and Floors share
        // index 1, and the tests expect the one added first to stand first.
        Walls = Tab(LocalTemplates, QStringLiteral("Walls"), 2);
        Doors = Tab(LocalTemplates, QStringLiteral("Doors"), 0);
        Same = Tab(LocalTemplates, QStringLiteral("Same"), 1);
        Floors = Tab(CompanyTemplates, QStringLiteral("Floors"), 1);
        Misc = Tab(CompanyTemplates, QStringLiteral("Misc"), -1);
        Framing = Folder(Walls, QStringLiteral("Framing"));
        Stud = Template(Framing, QStringLiteral("Stud"));
        Drywall = Template(Walls, QStringLiteral("Drywall"));
        PostChanges();
    }
    // The new object belongs to the tree under AParent; callers keep a plain pointer that must not
    // be deleted. Calls are made inside a change group, between NewChangeGroup and PostChanges.
    static TqvTreeObject* Folder(TqvTreeObject* AParent, const QString& AName)
    {
        return TqvTreeObject::New<TqvFolder>(AParent, false, QStringLiteral("Folder"), AName);
    }
    static TqvTreeObject* Template(TqvTreeObject* AParent, const QString& AName, const QString& AType = QString())
    {
        return TqvTreeObject::New<TqvItem>(AParent, false, AType, AName);
    }
    // A negative AOrder leaves the TabOrderIndex property out, which is not the same as storing
    // -1: it gives the form a tab without an index, to which it has to assign one. Misc is made
    // this way and holds 4 once the form has been shown.
    static TqvTreeObject* Tab(TqvTreeObject* ATemplates, const QString& AName, int AOrder)
    {
        TqvTreeObject* t = TqvTreeObject::New<TqvItem>(ATemplates, false, QString(), AName);
        if (AOrder >= 0)
            t->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("TabOrderIndex"),
                                 QString::number(AOrder));
        return t;
    }
    // Builds the main window and the form on the first call; later calls just show the existing
    // form again. The events are processed at the end so that posted show and layout work is done
    // before a test reads tabs, cells or rectangles.
    void ShowForm()
    {
        if (!Main) {
            // The templates panel of the right bar, as the program registers it.
            RegisterDockForm(&TemplatesSidebarForm3, dlTemplatesSidebar, 2);
            Main = TMainForm::CreateMainForm();
            // The fixed size is meant for a normal window, so a maximized or full-screen state is
            // cleared before the resize.
            Main->setWindowState(Qt::WindowNoState);
            Main->resize(1200, 800);
            Form = TqvDockForm::Create<TTemplatesForm>(Main);
            Main->show();
        }
        Form->show();
        QApplication::processEvents();
    }
    // Form is created with Main and goes with it, so its pointer is cleared and not deleted. The
    // global MainForm is cleared too, or it would point at the destroyed window. With Main null
    // the next ShowForm builds a new window, and a second call here is harmless because deleting
    // null does nothing.
    void CloseWindows()
    {
        delete Main;
        Main = nullptr;
        MainForm = nullptr;
        Form = nullptr;
    }
    // Reopens the data folder: the tree comes back from the disk.
    void Reopen()
    {
        // The windows must close before the root is finalized, since their nodes refer to its
        // objects. Afterwards Walls, Framing and the other fixture pointers still name objects of
        // the former root, so a test has to look its objects up again by path or name.
        CloseWindows();
        FinalizeRoot();
        InitializeRoot(Scope.Data.path());
        ShowForm();
    }
    // Hidden tabs stay in the list at their own position, marked like "Same(hidden)", so an index
    // into the result is also a tab index. Spaces around the tab text are trimmed off before
    // comparing.
    QStringList TabNames() const
    {
        QStringList r;
        for (int i = 0; i < Form->Tabs->count(); ++i)
            r << Form->Tabs->tabText(i).trimmed() + (Form->Tabs->isTabVisible(i) ? "" : "(hidden)");
        return r;
    }
    // Goes through the tab bar as a user's choice would. An unknown name leaves the current tab as
    // it is, and because the loop runs on after a match, the last of several tabs with the same
    // name ends up selected.
    void SelectTab(const QString& AName)
    {
        for (int i = 0; i < Form->Tabs->count(); ++i)
            if (Form->Tabs->tabText(i).trimmed() == AName)
                Form->Tabs->setCurrentIndex(i);
        QApplication::processEvents();
    }
    TqvcxEstimatingTreeList* Tree() const { return Form->cxTreeList1; }
    QStringList Captions() const
    {
        QStringList r;
        for (int i = 0; i < Tree()->ColumnCount(); ++i)
            r << Tree()->Column(i)->Caption;
        return r;
    }
    // The names of the nodes shown, in tree order, "+" after an expanded one.
    QStringList Nodes(TqvcxTreeListNode* AParent = nullptr) const
    {
        QStringList r;
        TqvcxTreeListNode* parent = AParent ? AParent : Tree()->Root();
        for (int i = 0; i < parent->Count(); ++i) {
            TqvcxTreeListNode* n = parent->Item(i);
            // An expanded node without children counts as closed, so "+" means that child rows
            // follow. With Framing open the result is Framing+, Stud, Drywall; with it closed Stud
            // is left out, and the list is Framing, Drywall.
            const bool open = n->Count() > 0 && Tree()->isExpanded(Tree()->IndexOfNode(n));
            r << n->GetTreeObject()->GetName() + (open ? "+" : "");
            if (open)
                r << Nodes(n);
        }
        return r;
    }
    // Gives null for an object that has no node in the tree, such as a template of a tab that is
    // not selected. Tests use this to check that an object is not shown.
    TqvcxTreeListNode* NodeOf(TqvTreeObject* AObject) const { return Tree()->Model()->FindTreeObject(AObject); }
    int ColumnOf(const QString& ACaption) const
    {
        for (int i = 0; i < Tree()->ColumnCount(); ++i)
            if (Tree()->Column(i)->Caption == ACaption)
                return i;
        return -1;
    }
    // Reads the value held by the node, not the property behind it, so a test can tell a stale
    // cell from a stale formula. The object must have a node and the caption must exist, as
    // neither is checked here.
    QVariant Cell(TqvTreeObject* AObject, const QString& ACaption) const
    {
        return NodeOf(AObject)->Values(ColumnOf(ACaption));
    }
    // Makes AObject both the focused node and the whole selection, since commands may look at
    // either. Null clears both, for commands run with nothing focused.
    void Focus(TqvTreeObject* AObject)
    {
        Tree()->clearSelection();
        if (!AObject) {
            Tree()->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
            return;
        }
        // Opens the parents first, so that an object in a closed folder, such as Stud in Framing,
        // has a visible row before it gets the focus.
        Tree()->ExpandTo(NodeOf(AObject));
        Tree()->SetFocusedNode(NodeOf(AObject));
        Tree()->SetNodeSelected(NodeOf(AObject), true);
    }
    // Lets the program's own setup fill a temporary action and reads its text, so captions are
    // compared in their final form, "Undo " followed by the group's name. Comparing it before and
    // after a command also shows whether the command left an undo step.
    static QString UndoCaption()
    {
        QAction undo;
        SetupUndoButton(&undo);
        return undo.text();
    }
    // Clicks the window's button rather than calling the undo code, so ShowForm must have run. The
    // events are processed afterwards so that the form has caught up before the next check.
    void Undo()
    {
        Main->TabButtons()->UndoButton()->click();
        QApplication::processEvents();
    }
    // Reads the stored children in their order, independent of what the tree shows or has
    // expanded; Nodes is the counterpart for the display. The caller owns the ordered list, hence
    // the unique_ptr, while the objects in it stay with their parent.
    static QStringList ChildNames(TqvTreeObject* AParent)
    {
        QStringList r;
        std::unique_ptr<TqvSimpleObjectList> ordered(AParent->Items()->AsListOrdered());
        for (TqvObject* o : *ordered)
            r << AsTreeObject(o)->GetName();
        return r;
    }
    // Gives -1 when the tab has no index, which cannot be confused with the valid first index 0.
    // The flat lookup takes the name in upper case, although the property is created as
    // TabOrderIndex.
    static int OrderOf(TqvTreeObject* ATab)
    {
        return ATab->Properties()->GetValueIntFlat(QStringLiteral("TABORDERINDEX"), -1);
    }

    EstimatingDialogs Dialogs;
    PropertiesRecorder Editing;
    // Plain pointers into the root's tree, set by Build. They hold until the object is deleted or
    // Reopen replaces the root.
    TqvTreeObject *Local, *Company, *LocalTemplates, *CompanyTemplates;
    TqvTreeObject *Walls, *Doors, *Same, *Floors, *Misc, *Framing, *Stud, *Drywall;
    TMainForm* Main = nullptr;
    TTemplatesForm* Form = nullptr;
    // As the last member it is constructed after Dialogs and Editing and destroyed before them.
    // TearDown runs earlier still, so the windows are gone by the time the scope ends.
    ShellTestScope Scope;
};

// ---- Tabs ------------------------------------------------------------------------------------------

TEST_F(TemplatesFormTest, EveryRibbonCommandShowsAPicture)
{
    ShowForm();
    QStringList bare;
    int buttons = 0;
    for (int t = 0; t < Form->dxRibbon1->TabCount(); ++t)
        for (TqvRibbonGroup* g : Form->dxRibbon1->Tab(t)->Groups())
            for (QToolButton* b : g->findChildren<QToolButton*>()) {
                ++buttons;
                // An icon that is not null can still have no picture to draw, for example when its
                // file is not found, so a pixmap is requested as well. The names of failing
                // buttons are collected, and one run reports them together.
                if (b->icon().isNull() || b->icon().pixmap(QSize(32, 32)).isNull())
                    bare << (b->defaultAction() ? b->defaultAction()->objectName() : b->objectName());
            }
    // Guards against an empty search: if the loops found no buttons, the list of bare ones would
    // be empty too and the test would pass without checking anything.
    EXPECT_GT(buttons, 10);
    EXPECT_EQ(bare, QStringList()) << qPrintable(bare.join(','));
}

// The default columns show a typical name whole, below its tab's folder.
TEST_F(TemplatesFormTest, TheDefaultNameColumnShowsATemplatesNameBelowAFolderWhole)
{
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    Tree()->expandAll();
    // Stud supplies the position, one level below a folder, where the indent takes width from the
    // name column. The measured text is a longer sample name, not Stud's own. The tree is expanded
    // first because a row in a closed branch has no rectangle.
    TqvcxTreeListNode* stud = NodeOf(Stud);
    ASSERT_NE(stud, nullptr);
    const QRect cell = Tree()->visualRect(Tree()->IndexOfNode(stud, 0));
    const int text = Tree()->fontMetrics().horizontalAdvance(QStringLiteral("Segment Wall"));
    // The cell beside the indent holds an icon and the text.
    EXPECT_GE(cell.width(), text + Tree()->iconSize().width() + 16) << cell.width();
}

// Sorting the stored indexes 2, 0, 1 and 1 gives Doors, Same, Floors, Walls. Misc has none, so it
// goes behind them and is given 4, the number of tabs before it, which is then found stored on the
// object.
TEST_F(TemplatesFormTest, TabsComeInOrderIndexOrderEqualOnesInAddingOrderAndANewOneGetsTheTabCount)
{
    ShowForm();
    // Added Walls, Doors, Same, Floors, Misc; Misc had no index: 4 tabs were there.
    EXPECT_EQ(TabNames(), QStringList({"Doors", "Same", "Floors", "Walls", "Misc"}));
    EXPECT_EQ(OrderOf(Misc), 4);
    // The storage without templates adds no tab; the first tab is selected
    // and shows its templates.
    EXPECT_EQ(Form->SelectedTabObject(), Doors);
    SelectTab(QStringLiteral("Walls"));
    EXPECT_EQ(Nodes(), QStringList({"Framing", "Drywall"}));
}

TEST_F(TemplatesFormTest, ADraggedTabOrderIsOneUndoStepAndSurvivesReopeningTheDataFolder)
{
    ShowForm();
    const int from = Form->TabOfObject(Misc);
    // moveTab sends the same tabMoved signal as a drag with the mouse, so the form's storing code
    // runs without simulated mouse events.
    Form->Tabs->moveTab(from, 0);
    EXPECT_EQ(TabNames(), QStringList({"Misc", "Doors", "Same", "Floors", "Walls"}));
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Tab Order Change"));
    // A single move leaves an index on all five tab objects, not just on the one that moved. These
    // are internal values, so they have to be hidden from the user and locked against editing.
    for (TqvTreeObject* t : {Misc, Doors, Same, Floors, Walls}) {
        TqvProperty* p = t->Properties()->ByName(QStringLiteral("TabOrderIndex"));
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->SystemHidden());
        EXPECT_TRUE(p->SystemLocked());
    }
    Reopen();
    EXPECT_EQ(TabNames(), QStringList({"Misc", "Doors", "Same", "Floors", "Walls"}));

    // Undone (in a fresh run the step is on the list again after a move).
    Form->Tabs->moveTab(Form->TabOfObject(RootObject()->FindObject(QStringLiteral("\\Storages\\Local\\Templates\\Walls"))), 0);
    EXPECT_EQ(TabNames(), QStringList({"Walls", "Misc", "Doors", "Same", "Floors"}));
    Undo();
    // The tabs are refreshed after the undo, so the order compared next comes from the restored
    // indexes and not from positions the tab bar still had.
    Form->btnRefresh->trigger();
    EXPECT_EQ(TabNames(), QStringList({"Misc", "Doors", "Same", "Floors", "Walls"}));
}

// The setting is a list of GUIDs separated by line breaks, written here as Floors, Same, Floors.
// The menu shows two entries in tab order, Same then Floors, so neither the order in the setting
// nor the repeated GUID comes through.
TEST_F(TemplatesFormTest, HiddenTabsAreListedByGUIDAndShowingOneDropsEveryCopy)
{
    const QString guid = Floors->GetGUID();
    Settings()->SetSetting(QStringLiteral("Templates\\Hidden Tabs"),
                           Value(guid + QStringLiteral("\r\n") + Same->GetGUID() + QStringLiteral("\r\n") + guid), false);
    ShowForm();
    EXPECT_EQ(TabNames(), QStringList({"Doors", "Same(hidden)", "Floors(hidden)", "Walls", "Misc"}));
    Form->UpdateHiddenTabsMenu();
    QStringList hidden;
    for (QAction* a : Form->miHiddenTabs->actions())
        hidden << a->text();
    EXPECT_EQ(hidden, QStringList({"Same", "Floors"}));

    // Chosen in the menu: shown, selected, and gone from the setting.
    Form->miHiddenTabs->actions().at(1)->trigger();
    EXPECT_EQ(Form->SelectedTabObject(), Floors);
    // Both copies of the Floors GUID must be gone, leaving exactly the one of Same. If a copy
    // stayed behind, the tab would be hidden again the next time the setting is read.
    EXPECT_EQ(Settings()->GetSettingAsString(QStringLiteral("Templates\\Hidden Tabs"), QString()), Same->GetGUID());
    Form->HideShowTab(Form->TabOfObject(Same), true);
    Form->UpdateHiddenTabsMenu();
    // With nothing hidden the menu keeps one disabled entry as a placeholder, so it does not open
    // empty.
    ASSERT_EQ(Form->miHiddenTabs->actions().size(), 1);
    EXPECT_EQ(Form->miHiddenTabs->actions().at(0)->text(), QStringLiteral("<none>"));
    EXPECT_FALSE(Form->miHiddenTabs->actions().at(0)->isEnabled());

    // Hide Tab on the selected tab, and the tab list shows it again.
    SelectTab(QStringLiteral("Walls"));
    Form->miHideTab->trigger();
    EXPECT_EQ(TabNames().at(3), QStringLiteral("Walls(hidden)"));
    Form->UpdateTabListMenu();
    // The tab list has an entry for hidden tabs too, in tab order: Doors 0, Same 1, Floors 2,
    // Walls 3. An unchecked entry stands for a hidden tab, and triggering it both shows and
    // selects the tab.
    QAction* walls = Form->TabListMenu->actions().at(3);
    EXPECT_FALSE(walls->isChecked());
    walls->trigger();
    EXPECT_EQ(TabNames().at(3), QStringLiteral("Walls"));
    EXPECT_EQ(Form->SelectedTabObject(), Walls);
    EXPECT_TRUE(Settings()->GetSettingAsString(QStringLiteral("Templates\\Hidden Tabs"), QString()).isEmpty());
}

TEST_F(TemplatesFormTest, TheTypesTabFollowsItsSettingAndCannotBeDeleted)
{
    NewChangeGroup(QStringLiteral("Fixture"));
    TqvTreeObject* types = RootObject()->Items()->FindOrNew(QStringLiteral("Types"), TqvFolder::StaticClass());
    Template(types, QStringLiteral("Area"));
    PostChanges();
    ShowForm();
    EXPECT_EQ(Form->TypesTab(), -1);
    // Changing the setting must reach the open form by itself: the tab is expected right away,
    // with no refresh in between. The same holds below when the setting is turned on again.
    Settings()->SetSetting(QStringLiteral("Hide Types Tab"), Value(false), false);
    ASSERT_GE(Form->TypesTab(), 0);
    EXPECT_EQ(Form->Tabs->tabText(Form->TypesTab()).trimmed(), QStringLiteral("Types"));
    Form->Tabs->setCurrentIndex(Form->TypesTab());
    EXPECT_EQ(Nodes(), QStringList({"Area"}));
    Form->UpdateHiddenTabsMenu();
    EXPECT_FALSE(Form->miDeleteTab->isEnabled());
    // A Yes stands ready, so a question wrongly asked would lead to a real deletion. That no
    // dialog was recorded and the folder is still there shows that DeleteTab stops before asking.
    Dialogs.answer(mrYes);
    Form->DeleteTab();
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_TRUE(RootObject()->Items()->ByName(QStringLiteral("Types")));

    // On again: the tab goes and the tree shows the tab now selected.
    Settings()->SetSetting(QStringLiteral("Hide Types Tab"), Value(true), false);
    EXPECT_EQ(Form->TypesTab(), -1);
    EXPECT_FALSE(TabNames().contains(QStringLiteral("Types")));
    EXPECT_NE(Form->SelectedTabObject(), types);
    EXPECT_FALSE(Nodes().contains(QStringLiteral("Area")));
}

TEST_F(TemplatesFormTest, ANewChildOfATemplatesFolderIsATabAtOnceAndDeeperObjectsShowUnderTheSelectedTabOnly)
{
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    NewChangeGroup(QStringLiteral("Fixture"));
    TqvTreeObject* roofs = Tab(CompanyTemplates, QStringLiteral("Roofs"), -1);
    TqvTreeObject* handle = Template(Doors, QStringLiteral("Handle"));
    TqvTreeObject* board = Template(Walls, QStringLiteral("Board"));
    PostChanges();
    EXPECT_EQ(TabNames().last(), QStringLiteral("Roofs"));
    // Five tabs with the indexes 0 to 4 were there, so the new one without an index gets 5.
    EXPECT_EQ(OrderOf(roofs), 5);
    // Handle belongs to Doors while Walls is selected, so it must not appear, whereas Board, added
    // to Walls in the same change group, must. This keeps changes in other tabs out of the visible
    // tree.
    EXPECT_FALSE(NodeOf(handle));
    EXPECT_TRUE(NodeOf(board));
    EXPECT_EQ(Form->SelectedTabObject(), Walls);
}

TEST_F(TemplatesFormTest, DeletingTheSelectedTabsObjectClearsTheTreeAndItsColumns)
{
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    ASSERT_FALSE(Nodes().isEmpty());
    Dialogs.answer(mrYes);
    Form->DeleteTab();
    EXPECT_FALSE(TabNames().contains(QStringLiteral("Walls")));
    // The columns belong to the selected tab's object, so they have to go with its nodes; columns
    // left over would still describe the deleted tab.
    EXPECT_EQ(Tree()->ColumnCount(), 0);
    EXPECT_TRUE(Nodes().isEmpty());
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Delete Item"));
}

TEST_F(TemplatesFormTest, TabsPaintTheirStoragesColourAndATabShowsItsObjectsIcon)
{
    NewChangeGroup(QStringLiteral("Fixture"));
    Local->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("COLOR"), QStringLiteral("255"));
    PostChanges();
    ShowForm();
    // The stored number 255 comes out as pure red, so its lowest byte is the red part. Floors lies
    // in a storage without a COLOR property and gets an invalid colour, which means none set,
    // rather than black.
    EXPECT_EQ(Form->TabColor(Form->TabOfObject(Walls)), QColor(255, 0, 0));
    EXPECT_FALSE(Form->TabColor(Form->TabOfObject(Floors)).isValid());
    const QImage strip = Form->Tabs->grab().toImage();
    const QRect walls = Form->Tabs->tabRect(Form->TabOfObject(Walls));
    // The pixel is taken from the painted tab bar, close to the tab's top edge, so this checks the
    // drawing and not just the value TabColor returns.
    EXPECT_EQ(strip.pixelColor(walls.center().x(), walls.top() + 3), QColor(255, 0, 0));
}

TEST_F(TemplatesFormTest, TheRightBarsCollapsedStateIsAnUndoableLayoutSettingReadOnShow)
{
    ShowForm();
    Form->NavBarRight->SetCollapsed(true);
    TqvPropertyList* layout = Settings()->DockingLayoutProperties();
    EXPECT_TRUE(layout->GetValueBoolFlat(QStringLiteral("TEMPLATESRIGHTSIDEBARCOLLAPSED"), false));
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Templates Right Sidebar Collapse"));
    Form->NavBarRight->SetCollapsed(false);
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Templates Right Sidebar Expand"));
    Undo();
    // Collapsing stored true and expanding stored false; undoing the expand brings true back. The
    // setting is checked here, and the bar itself after the form is shown again, because that is
    // when the form reads it.
    EXPECT_TRUE(layout->GetValueBoolFlat(QStringLiteral("TEMPLATESRIGHTSIDEBARCOLLAPSED"), false));
    // The next show takes the stored state.
    Form->hide();
    Form->show();
    QApplication::processEvents();
    EXPECT_TRUE(Form->NavBarRight->Collapsed());
}

TEST_F(TemplatesFormTest, TheColumnMenuListsTheColumnsAndSwitchesOneOff)
{
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    Form->UpdateColumnsPopup();
    // The second call checks that the menu is rebuilt and not appended to: six entries are
    // expected, where adding to the first result would give twelve.
    Form->UpdateColumnsPopup();
    QStringList entries;
    for (QAction* a : Form->ColumnsPopup->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isChecked() ? "*" : ""));
    EXPECT_EQ(entries, QStringList({"Name*", "Description*", "Price Each*", "Color*", "-", "Best Fit All"}));
    // Entry 1 is Description and stands for tree column 1, as the column entries come first and in
    // column order. Toggling it off hides the column.
    Form->ColumnsPopup->actions().at(1)->toggle();
    QApplication::processEvents();
    EXPECT_TRUE(Tree()->isColumnHidden(1));
    // Stored with the tab as the user's layout change.
    EXPECT_TRUE(Walls->Properties()->ByName(QStringLiteral("Columns")));
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Grid Layout Change"));
}

// ---- The tree and its cells ------------------------------------------------------------------------------

TEST_F(TemplatesFormTest, WithoutStoredColumnsOrADefaultLayoutTheTreeShowsFourColumns)
{
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    EXPECT_EQ(Captions(), QStringList({"Name", "Description", "Price Each", "Color"}));
    // Whether a column is numeric matters beyond its display: an edit in such a column creates a
    // missing property as a number.
    EXPECT_TRUE(Tree()->Column(2)->IsNumeric());
    EXPECT_FALSE(Tree()->Column(1)->IsNumeric());
    // Nothing was stored for them.
    EXPECT_FALSE(Walls->Properties()->ByName(QStringLiteral("Columns")));
}

TEST_F(TemplatesFormTest, ACollapsedBranchIsReadOnlyWhenOpenedAndItsStateIsRemembered)
{
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    EXPECT_EQ(Nodes(), QStringList({"Framing", "Drywall"}));
    Tree()->expand(Tree()->IndexOfNode(NodeOf(Framing)));
    EXPECT_EQ(Nodes(), QStringList({"Framing+", "Stud", "Drywall"}));
    // The open state is kept for this tree on the object itself, which is why it survives the
    // nodes being rebuilt when the tabs are switched. After Reopen the branch starts closed again.
    EXPECT_TRUE(Framing->GetExpandedInTemplatesTree(Tree()));
    SelectTab(QStringLiteral("Doors"));
    SelectTab(QStringLiteral("Walls"));
    EXPECT_EQ(Nodes(), QStringList({"Framing+", "Stud", "Drywall"}));

    // Read from the disk: showing the tab reads no collapsed branch.
    Reopen();
    SelectTab(QStringLiteral("Walls"));
    TqvTreeObject* walls = RootObject()->FindObject(QStringLiteral("\\Storages\\Local\\Templates\\Walls"));
    ASSERT_TRUE(walls);
    TqvTreeObject* framing = walls->Items()->ByName(QStringLiteral("Framing"));
    EXPECT_EQ(Nodes(), QStringList({"Framing", "Drywall"}));
    // This is the point of reading late: a node for the folder exists, but its children have not
    // been read. GetChildListLoaded turns true when the branch is expanded.
    EXPECT_FALSE(framing->GetChildListLoaded());
    // The closed folder must still offer a way to open it although its children are unread;
    // without that, a user could not reach Stud.
    EXPECT_TRUE(NodeOf(framing)->HasButton() || Tree()->model()->hasChildren(Tree()->IndexOfNode(NodeOf(framing))));
    Tree()->expand(Tree()->IndexOfNode(NodeOf(framing)));
    EXPECT_TRUE(framing->GetChildListLoaded());
    EXPECT_EQ(Nodes(), QStringList({"Framing+", "Stud", "Drywall"}));
}

// An edit has two stages, called here directly: GetPropertiesForEdit may ask or refuse, and after
// it returns true CellEdited writes the formula. A false result has to leave property and undo
// list as they were, so CellEdited is not called then.
TEST_F(TemplatesFormTest, CellEditsAskForInheritedPropertiesRefuseLockedOnesAndEmptyAFailedNumber)
{
    NewChangeGroup(QStringLiteral("Fixture"));
    TqvProperty* inherited = Drywall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Description"),
                                                        QStringLiteral("board"));
    inherited->SetIsInherited(true);
    TqvProperty* locked = Stud->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Description"),
                                                  QStringLiteral("fixed"));
    locked->SetUserLocked(true);
    Drywall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Price Each"), QStringLiteral("4"));
    PostChanges();
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    Tree()->expand(Tree()->IndexOfNode(NodeOf(Framing)));
    TqvcxTreeListColumn* description = Tree()->Column(ColumnOf(QStringLiteral("Description")));
    TqvcxTreeListColumn* price = Tree()->Column(ColumnOf(QStringLiteral("Price Each")));

    // Inherited, answered No: left as it is.
    Dialogs.answer(mrNo);
    EXPECT_FALSE(Form->GetPropertiesForEdit(description, NodeOf(Drywall)));
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_TRUE(Dialogs.Calls[0].Msg.startsWith(QStringLiteral("Editing this property will cause")));
    EXPECT_TRUE(inherited->IsInherited());
    EXPECT_EQ(inherited->GetFormula(), QStringLiteral("board"));

    // Locked: refused without a question.
    EXPECT_FALSE(Form->GetPropertiesForEdit(description, NodeOf(Stud)));
    // The count is still 1, from the inherited property before, so the locked one was refused
    // without a dialog of its own.
    EXPECT_EQ(Dialogs.Calls.size(), 1);

    // Text into a number column: the formula is stored, the cell empties
    // (no stale 4, no made-up 0), and one undo step takes it back.
    EXPECT_EQ(Cell(Drywall, QStringLiteral("Price Each")).toDouble(), 4.0);
    ASSERT_TRUE(Form->GetPropertiesForEdit(price, NodeOf(Drywall)));
    Form->CellEdited(price, NodeOf(Drywall), QStringLiteral("abc"));
    EXPECT_EQ(Drywall->Properties()->ByName(QStringLiteral("Price Each"))->GetFormula(), QStringLiteral("abc"));
    EXPECT_FALSE(Cell(Drywall, QStringLiteral("Price Each")).isValid());
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Property Change"));
    Undo();
    EXPECT_EQ(Drywall->Properties()->ByName(QStringLiteral("Price Each"))->GetFormula(), QStringLiteral("4"));

    // A missing property is made on the edit, as a number in a number column
    // (the undo reloaded the grid's columns: the column is looked up again).
    price = Tree()->Column(ColumnOf(QStringLiteral("Price Each")));
    ASSERT_TRUE(Form->GetPropertiesForEdit(price, NodeOf(Stud)));
    Form->CellEdited(price, NodeOf(Stud), QStringLiteral("2.5"));
    TqvProperty* made = Stud->Properties()->ByName(QStringLiteral("Price Each"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->InheritsFrom(TqvNumberProperty::StaticClass()));
    EXPECT_EQ(Cell(Stud, QStringLiteral("Price Each")).toDouble(), 2.5);
    // One undo has to remove the property itself and not just its value, so creating it and
    // setting its formula belong to the same step.
    Undo();
    EXPECT_FALSE(Stud->Properties()->ByName(QStringLiteral("Price Each")));
}

// ---- Commands ----------------------------------------------------------------------------------------------

TEST_F(TemplatesFormTest, NewAreaWithoutAFocusedNodeIsTheTabsLastChildInItsOwnUndoStep)
{
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    // With a focused node the new object's place could depend on that node; with none it has to
    // fall back to the end of the tab.
    Focus(nullptr);
    Form->btnNewArea->trigger();
    const QStringList names = ChildNames(Walls);
    ASSERT_EQ(names.size(), 3);
    TqvTreeObject* made = Walls->Items()->ByName(names.last());
    EXPECT_EQ(made->ItemType(), QStringLiteral("Area"));
    EXPECT_EQ(made->GetName(), QStringLiteral("New Item"));
    // The recorder shows that the new object was offered for editing once, under this page
    // setting. As the recorder changes nothing, the object keeps its initial name.
    EXPECT_EQ(Editing.Pages, QStringList({"New Template"}));
    EXPECT_EQ(Tree()->GetFocusedTreeObject(), made);
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo New Area"));
    Undo();
    EXPECT_EQ(ChildNames(Walls), QStringList({"Framing", "Drywall"}));
}

TEST_F(TemplatesFormTest, NewWithoutATabShowsAnErrorAndMakesNothing)
{
    NewChangeGroup(QStringLiteral("Fixture"));
    for (TqvTreeObject* t : {Walls, Doors, Same, Floors, Misc})
        t->Delete();
    PostChanges();
    ShowForm();
    // The tab objects were deleted before the form was created, so the form starts without a
    // selected tab and a new item has no parent to go to.
    ASSERT_EQ(Form->Tabs->count(), 0);
    Form->btnNewItem->trigger();
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("No Tabs Selected."));
    EXPECT_TRUE(Editing.Pages.isEmpty());
}

TEST_F(TemplatesFormTest, MovesAtTheEdgeDoNothingAndOthersAreUndone)
{
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    const QString before = UndoCaption();
    // Framing is the first child at the top level, so it can move neither left nor up. The
    // unchanged caption shows that the refused moves left no empty undo step behind.
    Focus(Framing);
    Form->btnMoveLeft->trigger(); // top level
    Form->btnMoveUp->trigger();   // first child
    EXPECT_EQ(ChildNames(Walls), QStringList({"Framing", "Drywall"}));
    EXPECT_EQ(UndoCaption(), before);

    // One row holds the button, the object focused before it, the expected undo group and the
    // names then left directly under Walls. Since the loop undoes a move before the next, the rows
    // all start from Framing, Drywall and do not depend on one another.
    const struct
    {
        QAction* Button;
        TqvTreeObject* Focused;
        const char* Group;
        QStringList Walls;
    } moves[] = {
        {Form->btnMoveDown, Framing, "Item Move Down", {"Drywall", "Framing"}},
        {Form->btnMoveUp, Drywall, "Item Move Up", {"Drywall", "Framing"}},
        {Form->btnMoveRight, Drywall, "Item Move", {"Framing"}},
    };
    for (const auto& m : moves) {
        Focus(m.Focused);
        m.Button->trigger();
        EXPECT_EQ(ChildNames(Walls), m.Walls) << m.Group;
        EXPECT_EQ(UndoCaption(), QStringLiteral("Undo ") + QString::fromLatin1(m.Group));
        // The moved object keeps the focus, so the same command can be repeated on it without
        // selecting it again.
        EXPECT_EQ(Tree()->GetFocusedTreeObject(), m.Focused);
        Undo();
        EXPECT_EQ(ChildNames(Walls), QStringList({"Framing", "Drywall"})) << m.Group;
    }
    // Stud leaves its folder to the right after it.
    Focus(Stud);
    Form->btnMoveLeft->trigger();
    EXPECT_EQ(ChildNames(Walls), QStringList({"Framing", "Stud", "Drywall"}));
    Undo();
    EXPECT_EQ(ChildNames(Framing), QStringList({"Stud"}));
}

TEST_F(TemplatesFormTest, CopiedTemplatesPasteRightAfterTheFocusedOneInCopyOrder)
{
    NewChangeGroup(QStringLiteral("Fixture"));
    Template(Walls, QStringLiteral("Tape"));
    PostChanges();
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    Tree()->clearSelection();
    // The focus is on the second of the two copied templates, yet the copies are expected in tree
    // order, Framing before Drywall. Tape, added behind them, shows that the paste goes right
    // after the focused node and not to the end.
    Tree()->SetFocusedNode(NodeOf(Drywall));
    Tree()->SetNodeSelected(NodeOf(Framing), true);
    Tree()->SetNodeSelected(NodeOf(Drywall), true);
    Form->btnCopy->trigger();
    Focus(Framing);
    Form->btnPaste->trigger();
    // The copies are the second and third names: the original Framing, then the copied Framing and
    // Drywall, then the original Drywall and Tape.
    EXPECT_EQ(ChildNames(Walls), QStringList({"Framing", "Framing", "Drywall", "Drywall", "Tape"}));
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Paste"));
    Undo();
    EXPECT_EQ(ChildNames(Walls), QStringList({"Framing", "Drywall", "Tape"}));
}

// Inside an open cell editor Ctrl+C and Ctrl+V copy and paste the editor's
// text: no template is copied or pasted.
TEST_F(TemplatesFormTest, ClipboardKeysInsideACellEditorActOnItsText)
{
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
    Form->SetFocus();
    Tree()->setFocus();
    Focus(Drywall);
    // Drywall on the clipboard: an item paste would copy it.
    Form->btnCopy->trigger();
    QApplication::processEvents();
    // Keys are routed to the active form. Without the focus the key presses below would not test
    // that routing, so the test is skipped instead of failing on a desktop that withholds the
    // focus.
    if (FormList()->ActiveForm() != Form)
        GTEST_SKIP() << "the window manager gave the form no focus";
    QLineEdit* line =
        OpenCellEditor(Tree(), Tree()->IndexOfNode(NodeOf(Drywall), ColumnOf(QStringLiteral("Description"))));
    ASSERT_TRUE(line) << "the cell editor has the focus";
    CopyAndPasteWithKeys(line, QStringLiteral("board"));
    // The copied text is pasted behind itself, so the doubled word shows that both keys reached
    // the editor. Had the paste gone to the tree, Walls would have a second Drywall.
    EXPECT_EQ(line->text(), QStringLiteral("boardboard"));
    EXPECT_EQ(ChildNames(Walls), QStringList({"Framing", "Drywall"}));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    QTest::keyClick(line, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(ChildNames(Walls), QStringList({"Framing", "Drywall"}));
}

TEST_F(TemplatesFormTest, DeleteAsksOnceAndDeletesAFolderWithItsSelectedChildOnce)
{
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    Tree()->expand(Tree()->IndexOfNode(NodeOf(Framing)));
    Tree()->clearSelection();
    // Folder and child are selected together. Stud goes when Framing is deleted, so it must not be
    // deleted a second time; one question and one undo step cover both.
    Tree()->SetNodeSelected(NodeOf(Framing), true);
    Tree()->SetNodeSelected(NodeOf(Stud), true);
    Dialogs.answer(mrYes);
    Form->btnDelete->trigger();
    EXPECT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(ChildNames(Walls), QStringList({"Drywall"}));
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Delete Items"));
    Undo();
    EXPECT_EQ(ChildNames(Walls), QStringList({"Framing", "Drywall"}));
}

TEST_F(TemplatesFormTest, DroppedSidebarTemplatesApplyEachOnesActionAndInputSetting)
{
    NewChangeGroup(QStringLiteral("Fixture"));
    TqvTreeObject* source = Tab(CompanyTemplates, QStringLiteral("Source"), 9);
    // A merge (its Name and Type stay out), a sub-item asking for input and
    // one that suppresses it.
    TqvTreeObject* merge = Template(source, QStringLiteral("Merge Me"), QStringLiteral("Paint"));
    merge->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Finish"), QStringLiteral("matte"));
    merge->Properties()->SetValue(QStringLiteral("DragDropAction"), Value(QStringLiteral("Merge")));
    TqvTreeObject* asks = Template(source, QStringLiteral("Asks"));
    asks->Properties()->SetValue(QStringLiteral("DragDropAction"), Value(QStringLiteral("SubItem")));
    TqvTreeObject* quiet = Template(source, QStringLiteral("Quiet"));
    quiet->Properties()->SetValue(QStringLiteral("DragDropAction"), Value(QStringLiteral("SubItem")));
    quiet->Properties()->SetValue(QStringLiteral("SuppressInputOnDragDrop"), Value(true));
    PostChanges();
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    ASSERT_TRUE(TemplatesSidebarForm3);
    TTemplatesSidebarForm* panel = TemplatesSidebarForm3;
    panel->LoadComboBox();
    panel->ComboBox1->setCurrentIndex(panel->EntryOfTab(source));
    panel->LoadSelectedList();
    // Extended selection lets three templates be selected at once, as a drag of several needs.
    // Setting the focus can select a row too, so the selection is cleared before the three are
    // added.
    panel->cxTreeList1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    panel->cxTreeList1->SetFocusedTreeObject(merge);
    panel->cxTreeList1->clearSelection();
    for (TqvTreeObject* t : {merge, asks, quiet})
        panel->cxTreeList1->SetNodeSelected(panel->cxTreeList1->Model()->FindTreeObject(t), true);

    bool accept = false;
    Form->TemplateDragOver(panel->cxTreeList1, QPoint(), accept);
    EXPECT_TRUE(accept);
    const QRect row = Tree()->visualRect(Tree()->IndexOfNode(NodeOf(Drywall)));
    // The drop position decides the target, so the centre of Drywall's row is used. The drop
    // handler takes the dragged templates from the source tree's selection.
    Form->TemplateDragDrop(panel->cxTreeList1, row.center());
    // Merging brings over Finish, but Drywall keeps its name and its empty type, although the
    // merged template is called Merge Me and has the type Paint.
    EXPECT_EQ(Drywall->GetName(), QStringLiteral("Drywall"));
    EXPECT_TRUE(Drywall->ItemType().isEmpty());
    EXPECT_EQ(Drywall->Properties()->GetValueString(QStringLiteral("Finish"), QString()), QStringLiteral("matte"));
    EXPECT_EQ(ChildNames(Drywall), QStringList({"Asks", "Quiet"}));
    // Only the one that asks opened the properties dialog.
    EXPECT_EQ(Editing.Pages, QStringList({"Apply Template"}));
    EXPECT_EQ(Tree()->GetFocusedTreeObject(), Drywall);
    // One step per template.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(UndoCaption(), QStringLiteral("Undo Template Drop"));
        Undo();
    }
    EXPECT_TRUE(ChildNames(Drywall).isEmpty());
    EXPECT_FALSE(Drywall->Properties()->ByName(QStringLiteral("Finish")));

    // A template without a drop action is refused.
    NewChangeGroup(QStringLiteral("Fixture"));
    merge->Properties()->SetValue(QStringLiteral("DragDropAction"), Value(QStringLiteral("None")));
    PostChanges();
    panel->cxTreeList1->SetFocusedTreeObject(merge);
    Form->TemplateDragOver(panel->cxTreeList1, QPoint(), accept);
    // The flag still held true from the earlier drag, so false shows that the handler sets it for
    // a refusal and does not just leave it alone.
    EXPECT_FALSE(accept);
}

TEST_F(TemplatesFormTest, TheRecordKeyOnAFolderIsLeftUnhandled)
{
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    Main->activateWindow();
    Form->SetFocus();
    Tree()->setFocus();
    QApplication::processEvents();
    Focus(Framing);
    if (FormList()->ActiveForm() != Form)
        GTEST_SKIP() << "the window manager gave the form no focus";
    bool handled = false;
    // The flag starts out false and must stay so: a key reported as handled would stop there,
    // while an unhandled one can go on to whatever else takes it.
    Form->ProcessKeyDown('R', 0, handled);
    EXPECT_FALSE(handled);
    // A key the window knows is handled: Ctrl+Down moves Framing down.
    Form->ProcessKeyDown(qvKeys::VK_DOWN, ssCtrl, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(ChildNames(Walls), QStringList({"Drywall", "Framing"}));
}

TEST_F(TemplatesFormTest, NewTabMakesATabInItsOwnStepAndSelectsIt)
{
    ShowForm();
    // The callback has to be set up before the command is triggered, because the trigger call does
    // not return while the modal dialog is open. It fills in the dialog by the object names of its
    // fields, so renaming those breaks this test.
    whenModal([](QWidget* AModal) {
        auto* combo = AModal->findChild<QComboBox*>(QStringLiteral("cboStorage"));
        combo->setCurrentIndex(1); // Company
        AModal->findChild<QLineEdit*>(QStringLiteral("edtName"))->setText(QStringLiteral("Doors"));
        AModal->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
    });
    Form->btnNewTab->trigger();
    TqvTreeObject* made = Form->SelectedTabObject();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Parent(), CompanyTemplates);
    EXPECT_EQ(made->GetName(), QStringLiteral("Doors"));
    // Local already has a tab called Doors, so two tabs now share the name: names may repeat
    // across storages. That is why the new tab is checked by its parent and not by name alone.
    EXPECT_EQ(TabNames().count(QStringLiteral("Doors")), 2);
    EXPECT_EQ(UndoCaption(), QStringLiteral("Undo New Template Tab"));
    Undo();
    EXPECT_EQ(TabNames().count(QStringLiteral("Doors")), 1);
}

TEST_F(TemplatesFormTest, TheWindowLooksRight)
{
    NewChangeGroup(QStringLiteral("Fixture"));
    Local->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("COLOR"), QStringLiteral("16766903"));
    Drywall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Description"), QStringLiteral("Gypsum"));
    Drywall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Price Each"), QStringLiteral("12.5"));
    PostChanges();
    ShowForm();
    SelectTab(QStringLiteral("Walls"));
    Tree()->expand(Tree()->IndexOfNode(NodeOf(Framing)));
    QApplication::processEvents();
    // The test itself checks that a picture could be taken and saved; the look is for a person to
    // judge. The file name is fixed, so a later run replaces the picture in the temporary folder.
    const QString file = QDir::temp().filePath(QStringLiteral("quarvelle-templates-form.png"));
    EXPECT_TRUE(Form->grab().save(file));
}

} // namespace

} // namespace TemplatesFormTestFile
