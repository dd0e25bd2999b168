// The plugin manager over a real folder storage: one window opened through
// the settings' plugin tools service, the search with its marks, a search
// typed in update mode, where New and New Folder put their objects, a
// cancelled properties dialog taking the new plugin away, Delete asking
// before anything changes and deleting a folder with its plugin in one
// undoable group, and Execute running plugins only.
#include "PluginsTestSupport.h"
#include "ScreenGrab.h"
#include "ScriptedDialogService.h"
#include "WhenModal.h"

#include "base/qvActionLog.h"
#include "base/qvPluginPackages.h"
#include "editing/PropertiesForm.h"
#include "model/qvChangeGroupSteps.h"
#include "scripting/plugins/gui/PluginManagerForm.h"
#include "scripting/plugins/gui/qvPluginTools.h"
#include "shell/qvcxTreeList.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>

namespace {

// Runs the plugin manager window over a small tree of folders and plugins, and checks the window's
// list, the model and the change groups against each other. SetUp makes the objects first and then
// opens the window through the plugin tools service. Tests set focus and selection in List, call
// the form's click handlers directly and compare Shown, which reads the list's nodes, with Names,
// which reads the model. Commands that ask take their reply from Dialogs, so it is queued before
// the call.
class PluginManagerTest : public PluginFixture
{
public:
    void SetUp() override
    {
        // The base fixture comes first, since the objects below are created under its Plugins
        // folder.
        PluginFixture::SetUp();
        InstallPluginTools();
        // Plugins: Walls (folder) with "Wall Tool" and Sub (folder) with
        // "Deep"; Doors (folder) with "Door Tool"; "Top" at the top level.
        Walls = NewFolder(Plugins, QStringLiteral("Walls"));
        WallTool = NewPlugin(Walls, QStringLiteral("Wall Tool"), {});
        Sub = NewFolder(Walls, QStringLiteral("Sub"));
        Deep = NewPlugin(Sub, QStringLiteral("Deep"), {});
        Doors = NewFolder(Plugins, QStringLiteral("Doors"));
        DoorTool = NewPlugin(Doors, QStringLiteral("Door Tool"), {});
        Top = NewPlugin(Plugins, QStringLiteral("Top"), {});
        // Opened only after the tree is complete, so the first listing already holds all seven
        // objects.
        PluginPackages()->ExecuteManager();
        Form = TPluginManagerForm::Instance();
        ASSERT_NE(Form, nullptr);
        List = Form->cxTreeList1;
    }
    void TearDown() override
    {
        // Asked for afresh because a test may have closed the window already, which leaves Form
        // pointing at a deleted object.
        if (TPluginManagerForm* f = TPluginManagerForm::Instance())
            f->close();
        // Closing only schedules the window's deletion; this carries it out while the service and
        // the base fixture are still in place.
        FlushDeletes();
        SetPluginPackages(nullptr);
        PluginFixture::TearDown();
    }
    TqvcxTreeListNode* NodeOf(TqvTreeObject* AObject) { return List->Model()->FindTreeObject(AObject); }
    // The nodes in tree order as "name" with "+" when expanded, indented
    // by level.
    QStringList Shown()
    {
        QStringList r;
        // With no nodes the first item is null and the result is an empty list, as for a search
        // without matches. The walk also enters collapsed branches, so their children are listed
        // too.
        for (TqvcxTreeListNode* n = List->Root()->GetNodeItem(0); n; n = n->GetNext()) {
            TqvTreeObject* o = n->GetTreeObject();
            // Two spaces per level, and the plus only for an open node that has children: an open
            // Walls gives "Walls +" and its plugin gives "  Wall Tool".
            r << QString(2 * n->Level(), QLatin1Char(' ')) + (o ? o->GetName() : QStringLiteral("?")) +
                     (n->Count() > 0 && List->isExpanded(List->IndexOfNode(n)) ? QStringLiteral(" +") : QString());
        }
        return r;
    }
    // Reads the direct children from the model, whatever the search is hiding in the window.
    QStringList Names(TqvTreeObject* AParent)
    {
        QStringList r;
        for (int i = 0; i < AParent->Items()->Count(); ++i)
            r << AParent->Items()->GetItem(i)->GetName();
        return r;
    }

    TqvTreeObject* Walls = nullptr;
    TqvTreeObject* WallTool = nullptr;
    TqvTreeObject* Sub = nullptr;
    TqvTreeObject* Deep = nullptr;
    TqvTreeObject* Doors = nullptr;
    TqvTreeObject* DoorTool = nullptr;
    TqvTreeObject* Top = nullptr;
    TPluginManagerForm* Form = nullptr;
    TqvcxTreeList* List = nullptr;
    ScriptedDialogService Dialogs;
};

// What a freshly opened window lists: every object in tree order and no plus, because all folders
// start collapsed.
const QStringList cAll{QStringLiteral("Walls"), QStringLiteral("  Wall Tool"), QStringLiteral("  Sub"),
                       QStringLiteral("    Deep"), QStringLiteral("Doors"), QStringLiteral("  Door Tool"),
                       QStringLiteral("Top")};

TEST_F(PluginManagerTest, OneWindowListsThePluginsCentredOnTheMainWindow)
{
    EXPECT_TRUE(PluginPackages()->ManagerAvailable());
    PluginPackages()->ExecuteManager();
    EXPECT_EQ(TPluginManagerForm::Instance(), Form) << "a second call shows the same window";
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Tools Manager"));
    EXPECT_EQ(Form->parentWidget(), Main);
    // Horizontal and vertical distance added together may reach 8 pixels, which leaves room for
    // rounding and window frames.
    EXPECT_LE((Form->frameGeometry().center() - Main->frameGeometry().center()).manhattanLength(), 8);
    QStringList hints;
    // Going through the toolbar's actions checks their order as well as their names and hints.
    for (QAction* a : Form->Toolbar->actions())
        hints << a->objectName() + QLatin1Char('=') + a->toolTip();
    EXPECT_EQ(hints, (QStringList{QStringLiteral("btnAddFolder=New Folder"), QStringLiteral("btnNew=New"),
                                  QStringLiteral("btnProperties=Properties"), QStringLiteral("btnDelete=Delete"),
                                  QStringLiteral("btnExecute=Execute")}));
    EXPECT_EQ(Form->Label1->text(), QStringLiteral("Search: "));
    EXPECT_EQ(List->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(Shown(), cAll);

    // A plugin added, renamed and removed elsewhere is followed.
    TqvTreeObject* extra = NewPlugin(Doors, QStringLiteral("Extra"), {});
    EXPECT_TRUE(Shown().contains(QStringLiteral("  Extra")));
    InGroup(QStringLiteral("Rename"), [&] { extra->SetName(QStringLiteral("Renamed")); });
    EXPECT_TRUE(Shown().contains(QStringLiteral("  Renamed")));
    InGroup(QStringLiteral("Delete"), [&] { extra->Delete(); });
    EXPECT_EQ(Shown(), cAll);

    // Opens Walls and Sub so that the picture shows all levels.
    List->ExpandTo(NodeOf(Deep));
    List->SetFocusedTreeObject(WallTool);
    QApplication::processEvents();
    const QString png = QDir(Shell.Log.path()).filePath(QStringLiteral("plugin-manager.png"));
    ASSERT_TRUE(Form->grab().save(png));
    // The picture stays in the log folder unless the environment variable names a folder to keep
    // it in. QFile::copy does not overwrite, so a picture already there stays as it is.
    if (!qEnvironmentVariableIsEmpty("QV_KEEP_GRABS"))
        QFile::copy(png, QDir(qEnvironmentVariable("QV_KEEP_GRABS")).filePath(QStringLiteral("plugin-manager.png")));

    Form->close();
    FlushDeletes();
    EXPECT_EQ(TPluginManagerForm::Instance(), nullptr);
    // Read after the window is gone, because the closing entry is expected in the same log.
    const QString text = GetActionLogText();
    EXPECT_TRUE(text.contains(QStringLiteral("Plugin Manager Dialog Shown")));
    EXPECT_TRUE(text.contains(QStringLiteral("Plugin Manager Dialog Closed.")));
}

// The tool window has a close button in its title bar and closes on Esc
// from its list and from its search box.
TEST_F(PluginManagerTest, EscClosesTheToolWindow)
{
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowCloseButtonHint);
    for (const char* where : {"list", "search"}) {
        SCOPED_TRACE(where);
        // The first pass meets the window opened by SetUp; the second needs a new one, since Esc
        // closed the first.
        PluginPackages()->ExecuteManager();
        Form = TPluginManagerForm::Instance();
        ASSERT_NE(Form, nullptr);
        QApplication::setActiveWindow(Form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
        // Taken from Form, which was just read again, and not from List, which still points into
        // the first window. The cast gives both branches of the conditional a common type.
        QWidget* target = std::string(where) == "list" ? static_cast<QWidget*>(Form->cxTreeList1) : Form->Edit1;
        GrabScreenForReview(QStringLiteral("tools-manager"), Form);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        FlushDeletes();
        EXPECT_EQ(TPluginManagerForm::Instance(), nullptr) << "Esc left the window open";
    }
}

TEST_F(PluginManagerTest, SearchShowsMatchesWithDescendantsAndTheirFoldersExpanded)
{
    // A match brings its descendants and the folders above it: "wal" finds Walls, so Sub and Deep
    // show although neither contains the text, while "DEEP" shows only the path down to Deep. Case
    // does not matter, and an empty search brings back the full, collapsed list.
    const struct
    {
        const char* Text;
        QStringList Shown;
    } cases[] = {
        {"wal", {QStringLiteral("Walls +"), QStringLiteral("  Wall Tool"), QStringLiteral("  Sub +"),
                 QStringLiteral("    Deep")}},
        {"DEEP", {QStringLiteral("Walls +"), QStringLiteral("  Sub +"), QStringLiteral("    Deep")}},
        {"tool", {QStringLiteral("Walls +"), QStringLiteral("  Wall Tool"), QStringLiteral("Doors +"),
                  QStringLiteral("  Door Tool")}},
        {"nothing", {}},
        {"", cAll},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Setting the text runs the search at once. The rows share one window, so each also shows
        // that the previous filter is gone.
        Form->Edit1->setText(QString::fromLatin1(c.Text));
        EXPECT_EQ(Shown(), c.Shown);
    }
    // The last search was empty and counts every object as a match, which is mark 1. The default
    // of -1 keeps an unreadable mark apart from 0, the mark of a hidden object.
    EXPECT_EQ(VarToIntDef(Deep->Tag, -1), 1);
    Form->Edit1->setText(QStringLiteral("sub"));
    EXPECT_EQ(VarToIntDef(Deep->Tag, -1), 2) << "below a match";
    EXPECT_EQ(VarToIntDef(Walls->Tag, -1), 1) << "the folder of a match";
    EXPECT_EQ(VarToIntDef(Top->Tag, -1), 0);
}

TEST_F(PluginManagerTest, ASearchTypedInUpdateModeAppliesWhenTheUpdateEnds)
{
    // While an update runs the typed text is only noted in a flag; ending the update performs the
    // search and clears the flag.
    FormList()->BeginUpdate();
    Form->Edit1->setText(QStringLiteral("door"));
    EXPECT_TRUE(Form->EditChangedWhileUpdating);
    FormList()->EndUpdate();
    EXPECT_FALSE(Form->EditChangedWhileUpdating);
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("Doors +"), QStringLiteral("  Door Tool")}));
}

TEST_F(PluginManagerTest, NewAndNewFolderLandByTheFocusedObject)
{
    // A focused plugin puts the new object right after itself, so Wall Tool at index 0 gives index
    // 1 in Walls. A focused folder takes it inside, here at index 0 as the new plugin goes before
    // Deep. With nothing focused it becomes the first at the top level.
    const struct
    {
        TqvTreeObject* PluginManagerTest::*Focus;
        bool Folder;
        TqvTreeObject* PluginManagerTest::*Parent;
        int Index;
    } cases[] = {
        {&PluginManagerTest::WallTool, false, &PluginManagerTest::Walls, 1},
        {&PluginManagerTest::Sub, false, &PluginManagerTest::Sub, 0},
        {nullptr, false, &PluginManagerTest::Plugins, 0},
        {&PluginManagerTest::DoorTool, true, &PluginManagerTest::Doors, 1},
        {nullptr, true, &PluginManagerTest::Plugins, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Index) + (c.Folder ? " folder" : " plugin"));
        // A null member pointer in the table stands for the case where nothing is focused.
        if (c.Focus)
            List->SetFocusedTreeObject(this->*c.Focus);
        else
            List->SetFocusedNode(nullptr);
        // Without the properties dialog installed the new plugin counts as
        // accepted.
        const QStringList before = Names(this->*c.Parent);
        (Form->*(c.Folder ? &TPluginManagerForm::btnAddFolderClick : &TPluginManagerForm::btnNewClick))();
        // Read into a local once, as both the check of the new object and the one after the undo
        // need it.
        TqvTreeObject* parent = this->*c.Parent;
        TqvTreeObject* made = parent->Items()->GetItem(c.Index);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetName(), c.Folder ? QStringLiteral("New Folder") : QStringLiteral("New Plugin"));
        EXPECT_TRUE(made->IsType(c.Folder ? QStringLiteral("Folder") : QStringLiteral("Plugin")));
        // Type and class are separate properties of an object, so both are checked.
        EXPECT_EQ(made->ClassType(), c.Folder ? TqvFolder::StaticClass() : TqvPlugin::StaticClass());
        EXPECT_EQ(List->GetFocusedTreeObject(), made);
        EXPECT_EQ(ChangeGroupList()->Last()->Name, c.Folder ? QStringLiteral("New Plugin Folder") : QStringLiteral("New Plugin"));
        // Undone, the object goes again.
        ChangeGroupList()->UndoButtonClick();
        EXPECT_EQ(Names(parent), before);
    }
}

TEST_F(PluginManagerTest, ACancelledPropertiesDialogTakesTheNewPluginAway)
{
    // With the dialog installed, New waits for the user's decision and no longer counts the plugin
    // as accepted.
    InstallPropertyEditing();
    List->SetFocusedTreeObject(Top);
    bool shown = false;
    // Registered before the command, because the modal dialog blocks btnNewClick until Cancel is
    // clicked. The flag shows that a dialog of the expected class really came up.
    whenModal([&shown](QWidget* w) {
        if (auto* f = qobject_cast<TPropertiesForm*>(w)) {
            shown = true;
            QTest::mouseClick(f->btnCancel, Qt::LeftButton);
        }
    });
    Form->btnNewClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(Names(Plugins), (QStringList{QStringLiteral("Walls"), QStringLiteral("Doors"), QStringLiteral("Top")}));
    EXPECT_EQ(Shown(), cAll);
    // Uninstalled again because the test for New and New Folder depends on there being no dialog.
    SetPropertyEditing(nullptr);
}

TEST_F(PluginManagerTest, DeleteAsksFirstAndTakesAFolderWithItsPluginInOneUndoableGroup)
{
    List->SetFocusedTreeObject(Walls);
    // Walls and its own Wall Tool are both selected, so the plugin goes with its folder and must
    // not be deleted a second time; Top adds an object from outside that folder.
    List->SetNodeSelected(NodeOf(Walls), true);
    List->SetNodeSelected(NodeOf(WallTool), true);
    List->SetNodeSelected(NodeOf(Top), true);
    const int groups = ChangeGroupList()->Count();

    Dialogs.answer(mrNo);
    Form->btnDeleteClick();
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Are you sure you want to delete all of the selected objects?"));
    EXPECT_EQ(Dialogs.Calls[0].Buttons, mbYes | mbNo);
    EXPECT_EQ(ChangeGroupList()->Count(), groups) << "No opens no group";
    EXPECT_EQ(Shown(), cAll);

    Dialogs.answer(mrYes);
    Form->btnDeleteClick();
    EXPECT_EQ(Names(Plugins), QStringList{QStringLiteral("Doors")});
    EXPECT_EQ(Shown(), (QStringList{QStringLiteral("Doors"), QStringLiteral("  Door Tool")}));
    // Three selected objects make one group, so one undo brings them all back.
    ASSERT_EQ(ChangeGroupList()->Count(), groups + 1);
    EXPECT_EQ(ChangeGroupList()->Last()->Name, QStringLiteral("Delete Plugins"));
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);

    ChangeGroupList()->UndoButtonClick();
    // The undo restores positions too: Walls is first again and Top last.
    EXPECT_EQ(Names(Plugins), (QStringList{QStringLiteral("Walls"), QStringLiteral("Doors"), QStringLiteral("Top")}));
    TqvTreeObject* walls = Plugins->Items()->ByName(QStringLiteral("Walls"));
    ASSERT_NE(walls, nullptr);
    EXPECT_EQ(Names(walls), (QStringList{QStringLiteral("Wall Tool"), QStringLiteral("Sub")}));
    // Only the number of nodes is compared, seven as before, so it does not matter which folders
    // are open after the undo.
    EXPECT_EQ(Shown().size(), cAll.size());
}

TEST_F(PluginManagerTest, ExecuteRunsAFocusedPluginAndNothingElse)
{
    // The folder gets a Run script of its own, so its empty result shows that the command refuses
    // folders and not that there was nothing to run.
    InGroup(QStringLiteral("Script"), [&] {
        Walls->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Run"), cCountingRun);
    });
    List->SetFocusedTreeObject(Walls);
    Form->btnExecuteClick();
    EXPECT_EQ(Runs(Walls), QString());
    List->SetFocusedTreeObject(WallTool);
    Form->btnExecuteClick();
    EXPECT_EQ(Runs(WallTool), QStringLiteral("x"));
    // With no focus the command must not fall back on the plugin it ran last; the count staying at
    // one "x" shows that.
    List->SetFocusedNode(nullptr);
    Form->btnExecuteClick();
    EXPECT_EQ(Runs(WallTool), QStringLiteral("x"));
}

} // namespace
