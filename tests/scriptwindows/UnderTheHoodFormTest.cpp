// "Under The Hood" over a real root in a temporary folder storage, in the
// main window: shown and freed by its setting, the tree with its loading
// state, the focused object's state, and the commands (copy, paste, delete,
// moves, add, unload, rebuild), each change undone with the window's Undo.
#include "ScriptWindowsSupport.h"
#include "ScriptedDialogService.h"
#include "../shell/ShellTestScope.h"
#include "base/qvNumberFormat.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvCopyMove.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "pages/qvPage.h"
#include "platform/qvKeys.h"
#include "scripting/developer/gui/UnderTheHoodForm.h"
#include "shell/MainUnit.h"
#include "shell/forms/qvRibbon.h"
#include "shell/forms/qvTabButtons.h"
#include "shell/qvKeyRouting.h"
#include "shell/qvcxTreeList.h"
#include "storage/qvObjectClipboard.h"
#include "storage/qvRoot.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {


// Drives the developer window through its own actions and compares the model's child order, the
// tree control's nodes and the undo groups. SetUp builds and posts a small tree without any
// window; a test then calls ShowForm, which creates the main window on first use and turns on the
// setting that creates the form. Expand and Focus bring the tree control into the state a command
// needs, the command runs through its QAction, and Undo takes the change back. Questions are
// answered by Dialogs, whose answer has to be queued before the command is triggered.
class UnderTheHoodFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Number format and change groups are shared by the whole process, so they start from
        // defaults here rather than from what an earlier test left.
        SetNumberFormat(TqvNumberFormat());
        ResetChangeGroups();
        InstallKeyRouting();
        // Registered before a main window exists, because ShowForm relies on the setting alone to
        // create the form.
        RegisterUnderTheHoodForm();
        Build();
    }
    void TearDown() override
    {
        // The windows go first, while the tree objects their nodes refer to still exist.
        CloseWindows();
        ResetChangeGroups();
    }
    // \Dev with the folders A (holding A1 and A2) and B, and the page P.
    void Build()
    {
        // All six objects go into one posted group, so a test's own command starts a group of its
        // own and its Undo leaves this tree standing.
        NewChangeGroup(QStringLiteral("Fixture"));
        // Creation order is also child order: under Dev, A gets index 0, B index 1 and P index 2,
        // which the tests on moves and on the focused page count on.
        Dev = TqvTreeObject::New<TqvFolder>(RootObject(), false, QStringLiteral("Folder"), QStringLiteral("Dev"));
        A = TqvTreeObject::New<TqvFolder>(Dev, false, QStringLiteral("Folder"), QStringLiteral("A"));
        A1 = TqvTreeObject::New<TqvItem>(A, false, QString(), QStringLiteral("A1"));
        A2 = TqvTreeObject::New<TqvItem>(A, false, QString(), QStringLiteral("A2"));
        B = TqvTreeObject::New<TqvFolder>(Dev, false, QStringLiteral("Folder"), QStringLiteral("B"));
        P = TqvTreeObject::New<TqvPage>(Dev, false, QString(), QStringLiteral("P"));
        PostChanges();
    }
    void SetShowSetting(bool AShow)
    {
        // A setting is changed inside a command group like other model changes, so tests that
        // compare the number of groups take their first count after ShowForm.
        InCommandGroup(QStringLiteral("Setting"), [&] {
            Settings()->SetSetting(QStringLiteral("Show Under The Hood Screen"), Value(AShow));
        });
    }
    void ShowForm()
    {
        // The main window is built once per test; CloseWindows sets Main to null, so a call after
        // Reopen builds a fresh one.
        if (!Main) {
            Main = TMainForm::CreateMainForm();
            // A maximized window would not take the size set next, so the state is reset first.
            Main->setWindowState(Qt::WindowNoState);
            Main->resize(1300, 800);
            Main->show();
            SetShowSetting(true);
        }
        // A fatal gtest assertion returns from the function it stands in and needs that function
        // to be void, which is why this helper gives its result through Form.
        ASSERT_TRUE(UnderTheHoodForm);
        // Form is only a copy of the global pointer. Once the setting is turned off the form is
        // freed, and Form must not be used until it is read again.
        Form = UnderTheHoodForm;
        Form->show();
        QApplication::processEvents();
    }
    void CloseWindows()
    {
        // Deleting null is harmless, so this also serves tests that opened no window. Form is only
        // forgotten here, not deleted on its own.
        delete Main;
        Main = nullptr;
        MainForm = nullptr;
        Form = nullptr;
    }
    // Frees the tree and reads it again from the folder: every object then
    // waits to be loaded, as after a start.
    void Reopen()
    {
        // The nodes point at tree objects that FinalizeRoot is about to free, so the windows have
        // to be gone before it runs.
        CloseWindows();
        FinalizeRoot();
        InitializeRoot(Scope.Data.path());
        // Only Dev is looked up again. A, A1, A2, B and P still hold addresses from the freed
        // tree, so a test that reopens finds those objects by name.
        Dev = RootObject()->Items()->ByName(QStringLiteral("Dev"));
        ShowForm();
    }
    TqvcxTreeList* Tree() const { return Form->cxTreeList1; }
    // Null means the tree has no node for the object: Expand asserts against it, and NodeNames
    // turns it into an empty list.
    TqvcxTreeListNode* NodeOf(TqvTreeObject* AObject) const { return Tree()->Model()->FindTreeObject(AObject); }
    // Gives the text the view would draw. Column 0 is the name, column 1 goes False when the
    // object is unloaded, and column 2 follows GetChildListLoaded.
    QString Cell(TqvTreeObject* AObject, int AColumn) const
    {
        return Tree()->Model()->data(Tree()->IndexOfNode(NodeOf(AObject), AColumn)).toString();
    }
    void Expand(TqvTreeObject* AObject)
    {
        ASSERT_TRUE(NodeOf(AObject)) << AObject->GetName().toStdString();
        // Opening the branch through the view is what makes an unloaded folder read its children,
        // so this can change the model as well as the display.
        Tree()->expand(Tree()->IndexOfNode(NodeOf(AObject)));
        QApplication::processEvents();
    }
    // Selects all the given objects and focuses the first: Focus({A1, A2, B}) leaves three nodes
    // selected with the focus on A1. The list must not be empty, since its first element is read
    // without a check.
    void Focus(std::initializer_list<TqvTreeObject*> AObjects)
    {
        Tree()->clearSelection();
        for (TqvTreeObject* o : AObjects) {
            Tree()->ExpandTo(NodeOf(o));
            Tree()->SetNodeSelected(NodeOf(o), true);
        }
        // Moving the focus can change the selection, so the loop after it selects the nodes a
        // second time.
        Tree()->SetFocusedNode(NodeOf(*AObjects.begin()));
        for (TqvTreeObject* o : AObjects)
            Tree()->SetNodeSelected(NodeOf(o), true);
    }
    static QStringList ChildNames(TqvTreeObject* AParent)
    {
        QStringList r;
        // The ordered list is made for the caller, who has to free it; the objects in it stay with
        // the tree.
        std::unique_ptr<TqvSimpleTreeObjectList> ordered(AParent->GetChildrenOrdered());
        for (int i = 0; i < ordered->Count(); ++i)
            r << ordered->GetItem(i)->GetName();
        return r;
    }
    // Reads the names from the tree control, not the model, so comparing it with ChildNames shows
    // whether the two agree. A node without an object gives "?".
    QStringList NodeNames(TqvTreeObject* AParent) const
    {
        QStringList r;
        TqvcxTreeListNode* n = NodeOf(AParent);
        for (int i = 0; n && i < n->Count(); ++i)
            r << (n->Item(i)->GetTreeObject() ? n->Item(i)->GetTreeObject()->GetName() : QStringLiteral("?"));
        return r;
    }
    void Undo()
    {
        // Takes back the latest change group; pending events then run so that the nodes are up to
        // date before a test reads them.
        ChangeGroupList()->UndoButtonClick();
        QApplication::processEvents();
    }

    // Stands in for the message dialogs: it replies with the queued answers and records the
    // questions in Calls and the plain messages in Messages.
    ScriptedDialogService Dialogs;
    TqvTreeObject* Dev = nullptr;
    TqvTreeObject* A = nullptr;
    TqvTreeObject* A1 = nullptr;
    TqvTreeObject* A2 = nullptr;
    TqvTreeObject* B = nullptr;
    TqvTreeObject* P = nullptr;
    TMainForm* Main = nullptr;
    TUnderTheHoodForm* Form = nullptr;
    // Members are destroyed in reverse order, so as the last one this goes first, after TearDown
    // has already deleted the windows and while Dialogs still exists.
    ShellTestScope Scope;
};

TEST_F(UnderTheHoodFormTest, TheSettingCreatesTheTabAndFreesIt)
{
    ShowForm();
    ASSERT_TRUE(Main->TabButtons()->ByCaption(QStringLiteral("Under The Hood")));
    EXPECT_EQ(Form->GetDefaultIndex(), 100);
    EXPECT_EQ(Form->dxRibbon1->TabCount(), 1);
    EXPECT_EQ(Form->barDisclaimer->Caption(), QStringLiteral("Warning / Disclaimer"));
    EXPECT_EQ(Form->lblDisclaimer->palette().color(QPalette::WindowText), QColor(Qt::red));
    // The root node shows first, open, with the program's name.
    ASSERT_EQ(Tree()->Root()->Count(), 1);
    EXPECT_EQ(Tree()->Root()->Item(0)->GetTreeObject(), RootObject());
    EXPECT_EQ(Cell(RootObject(), 0), QStringLiteral("Quarvelle"));
    EXPECT_TRUE(Tree()->isExpanded(Tree()->IndexOfNode(NodeOf(RootObject()))));
    EXPECT_TRUE(NodeOf(Dev));

    // The form is freed here, so from this point the test reads the global pointer and leaves Form
    // alone. Turning the setting on again has to work within the same main window.
    SetShowSetting(false);
    EXPECT_EQ(UnderTheHoodForm, nullptr);
    EXPECT_EQ(Main->TabButtons()->ByCaption(QStringLiteral("Under The Hood")), nullptr);
    SetShowSetting(true);
    EXPECT_TRUE(UnderTheHoodForm);
}

TEST_F(UnderTheHoodFormTest, ExpandingANeverLoadedFolderLoadsItAndUnloadRemovesItsNodes)
{
    // The objects made by SetUp are already loaded; only a tree read again from the folder has
    // child lists that are still waiting.
    Reopen();
    ASSERT_TRUE(Dev);
    ASSERT_TRUE(NodeOf(Dev));
    EXPECT_FALSE(Dev->GetChildListLoaded());
    EXPECT_EQ(Cell(Dev, 2), QStringLiteral("False"));
    // The button has to show before the children are known, otherwise the user could not open the
    // folder and so load it.
    EXPECT_TRUE(NodeOf(Dev)->HasButton());
    Expand(Dev);
    EXPECT_TRUE(Dev->GetChildListLoaded());
    EXPECT_EQ(Cell(Dev, 2), QStringLiteral("True"));
    EXPECT_EQ(NodeNames(Dev), QStringList({"A", "B", "P"}));
    // Looked up by name because the member A belongs to the tree that Reopen freed.
    TqvTreeObject* a = Dev->Items()->ByName(QStringLiteral("A"));
    Expand(a);
    EXPECT_EQ(NodeNames(a), QStringList({"A1", "A2"}));

    // Unload: the child nodes go, the node keeps its button and its mark, so
    // a rebuild opens (and loads) it again.
    Focus({Dev});
    // The question is asked and answered inside trigger, so the reply must be waiting beforehand.
    Dialogs.answer(mrYes);
    Form->miUnload->trigger();
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Are you sure?"));
    EXPECT_FALSE(Dev->Loaded());
    EXPECT_EQ(NodeOf(Dev)->Count(), 0);
    EXPECT_TRUE(NodeOf(Dev)->HasButton());
    EXPECT_EQ(Cell(Dev, 1), QStringLiteral("False"));
    EXPECT_EQ(Cell(Dev, 2), QStringLiteral("False"));
    Form->btnRefresh->trigger();
    EXPECT_EQ(NodeNames(Dev), QStringList({"A", "B", "P"}));
    EXPECT_TRUE(Tree()->isExpanded(Tree()->IndexOfNode(NodeOf(Dev))));

    // No keeps everything.
    Focus({Dev});
    Dialogs.answer(mrNo);
    Form->miUnload->trigger();
    EXPECT_EQ(NodeNames(Dev), QStringList({"A", "B", "P"}));
}

TEST_F(UnderTheHoodFormTest, CopyPutsOneGUIDLinePerSelectedNodeAndPasteFocusesTheFirstCopy)
{
    ShowForm();
    Expand(Dev);
    Expand(A);
    // A known text goes in first, so a copy that did nothing would be noticed.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    Focus({A1, A2, B});
    Form->btnCopy->trigger();
    // Carriage returns and empty parts are dropped, so either style of line end and a closing one
    // are accepted; the order of the GUIDs still counts.
    EXPECT_EQ(ClipboardService()->Text().remove(QLatin1Char('\r')).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              QStringList({A1->GetGUID(), A2->GetGUID(), B->GetGUID()}));

    Focus({A1});
    // Two GUIDs pasted at A1 turn A's two children into four. The first line names A2, so the copy
    // of A2 is the one that must get the focus.
    QApplication::clipboard()->setText(A2->GetGUID() + QStringLiteral("\n") + B->GetGUID());
    Form->btnPaste->trigger();
    ASSERT_EQ(ChildNames(A).size(), 4);
    TqvTreeObject* firstCopy = Tree()->GetFocusedTreeObject();
    ASSERT_TRUE(firstCopy);
    // The copy has the same name and parent as A2, so only the pointer tells them apart.
    EXPECT_NE(firstCopy, A2);
    EXPECT_EQ(firstCopy->GetName(), QStringLiteral("A2"));
    EXPECT_EQ(firstCopy->Parent(), A);
    // The copies follow the node they were pasted at.
    EXPECT_GT(firstCopy->GetOrderIndex(), A1->GetOrderIndex());
    EXPECT_TRUE(Tree()->NodeSelected(NodeOf(firstCopy)) || Tree()->FocusedNode() == NodeOf(firstCopy));
    EXPECT_EQ(NodeNames(A), ChildNames(A));
    // A single undo removes both copies, which shows that the whole paste is one group.
    Undo();
    EXPECT_EQ(ChildNames(A), QStringList({"A1", "A2"}));
    EXPECT_EQ(NodeNames(A), QStringList({"A1", "A2"}));
}

TEST_F(UnderTheHoodFormTest, DeleteAsksFirstAndDeletesAParentWithItsSelectedChildOnce)
{
    ShowForm();
    Expand(Dev);
    Expand(A);
    const int groups = ChangeGroupList()->Count();
    // Deleting A already takes A1 with it, so the command has to cope with a selected object whose
    // parent is selected too.
    Focus({A, A1});
    Dialogs.answer(mrNo);
    Form->btnDelete->trigger();
    EXPECT_EQ(ChildNames(Dev), QStringList({"A", "B", "P"}));
    // No group was opened for a No: nothing later joins one.
    EXPECT_EQ(ChangeGroupList()->Count(), groups);

    Dialogs.answer(mrYes);
    Form->miDelete->trigger();
    // Calls keeps the question answered No as well, so the second one is at index 1.
    EXPECT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls[1].Msg, QStringLiteral("Are you sure you want to delete all of the selected objects?"));
    EXPECT_EQ(ChildNames(Dev), QStringList({"B", "P"}));
    EXPECT_EQ(NodeNames(Dev), QStringList({"B", "P"}));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Delete Items"));
    // A posted group is closed: a later change cannot slip into it and be undone together with the
    // delete.
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
    Undo();
    EXPECT_EQ(ChildNames(Dev), QStringList({"A", "B", "P"}));
    // The pointer from before the delete is not relied on after the undo; the folder is found by
    // name and its children are loaded before they are read.
    TqvTreeObject* a = Dev->Items()->ByName(QStringLiteral("A"));
    ASSERT_TRUE(a);
    a->ChildListNeeded();
    EXPECT_EQ(ChildNames(a), QStringList({"A1", "A2"}));
}

TEST_F(UnderTheHoodFormTest, TheDeleteKeyWorksOnlyWhileTheFormIsActive)
{
    ShowForm();
    Expand(Dev);
    Focus({B});
    Tree()->setFocus();
    QApplication::processEvents();
    // Hands the key straight to the form list's routing and returns whether a form took it, so the
    // result depends on which form is active and not on how events are delivered.
    const auto press = [&] {
        bool handled = false;
        FormList()->ProcessKeyDown(qvKeys::VK_DELETE, 0, handled);
        return handled;
    };
    // Another form holds the focus: the key is left alone.
    QLineEdit other;
    other.show();
    QApplication::setActiveWindow(&other);
    other.setFocus();
    QApplication::processEvents();
    // Makes sure the setup really took the focus away; otherwise an ignored key would prove
    // nothing.
    ASSERT_NE(FormList()->ActiveForm(), Form);
    EXPECT_FALSE(press());
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    EXPECT_EQ(ChildNames(Dev), QStringList({"A", "B", "P"}));
    other.hide();
    QApplication::setActiveWindow(Main);
    Tree()->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(FormList()->ActiveForm(), Form);
    // Queued only now, so the first key press had no answer it could have used up.
    Dialogs.answer(mrYes);
    EXPECT_TRUE(press());
    EXPECT_EQ(ChildNames(Dev), QStringList({"A", "P"}));
}

TEST_F(UnderTheHoodFormTest, MovesAtTheEdgesDoNothingAndTheOthersFollowTheObject)
{
    ShowForm();
    Expand(Dev);
    Expand(A);
    // Taken after ShowForm, whose setting change would otherwise count as a group made by the
    // moves.
    const int groups = ChangeGroupList()->Count();
    Focus({A1});
    // A1 is already first in A; below, Dev already sits directly under the root and the root has
    // no parent, so none of these commands has anywhere to go.
    Form->btnMoveUp->trigger();
    EXPECT_EQ(ChildNames(A), QStringList({"A1", "A2"}));
    Focus({Dev});
    Form->btnMoveOut->trigger();
    Focus({RootObject()});
    Form->btnMoveOut->trigger();
    Form->btnMoveUp->trigger();
    EXPECT_EQ(Dev->Parent(), RootObject());
    // A move that does nothing must not leave an empty group, or the user's next undo would seem
    // to have no effect.
    EXPECT_EQ(ChangeGroupList()->Count(), groups);

    struct Case
    {
        QAction* Button;
        TqvTreeObject* Moved;
        QString Group;
        TqvTreeObject* Parent;
        QStringList Names;
    };
    // Each row starts from A holding A1, A2 and Dev holding A, B, P. Moving A2 out puts it right
    // after its old parent, giving A, A2, B, P; moving B in makes it the last child of the sibling
    // above it, giving A1, A2, B.
    const Case cases[] = {
        {Form->btnMoveDown, A1, "Item Move Down", A, {"A2", "A1"}},
        {Form->btnMoveOut, A2, "Item Move", Dev, {"A", "A2", "B", "P"}},
        {Form->btnMoveIn, B, "Item Move", A, {"A1", "A2", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Group.toStdString());
        Focus({c.Moved});
        c.Button->trigger();
        EXPECT_EQ(ChildNames(c.Parent), c.Names);
        EXPECT_EQ(NodeNames(c.Parent), c.Names);
        EXPECT_EQ(Tree()->GetFocusedTreeObject(), c.Moved);
        EXPECT_EQ(UndoGroupName(), c.Group);
        // Puts the tree back so that the next row starts from the same order.
        Undo();
        EXPECT_EQ(ChildNames(A), QStringList({"A1", "A2"}));
        EXPECT_EQ(ChildNames(Dev), QStringList({"A", "B", "P"}));
    }
}

TEST_F(UnderTheHoodFormTest, AddFolderUnderRootMakesNewFolderLastAndRebuildGivesTheTypesClass)
{
    ShowForm();
    Focus({RootObject()});
    QAction* folder = nullptr;
    // The entries of the Add menu have no members of their own here, so the wanted one is found by
    // its caption.
    for (QAction* a : Form->miAdd->actions())
        if (a->text() == QStringLiteral("Folder"))
            folder = a;
    ASSERT_TRUE(folder);
    folder->trigger();
    std::unique_ptr<TqvSimpleTreeObjectList> ordered(RootObject()->GetChildrenOrdered());
    TqvTreeObject* made = ordered->Last();
    EXPECT_EQ(made->GetName(), QStringLiteral("New Folder"));
    EXPECT_EQ(made->ClassType(), TqvFolder::StaticClass());
    EXPECT_EQ(NodeOf(RootObject())->LastChild()->GetTreeObject(), made);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("New Item"));
    Undo();
    EXPECT_FALSE(RootObject()->Items()->ByName(QStringLiteral("New Folder")));

    // An item typed "Folder" becomes the class the type asks for.
    NewChangeGroup(QStringLiteral("Fixture"));
    // Class and type disagree on purpose: a TqvItem object carrying the type "Folder".
    TqvTreeObject* typed = TqvTreeObject::New<TqvItem>(Dev, false, QStringLiteral("Folder"), QStringLiteral("T"));
    PostChanges();
    Expand(Dev);
    Focus({typed});
    Form->miRebuild->trigger();
    // A C++ object cannot change its class, so the rebuild has to put a new object in the old
    // one's place. It is found by name, and typed must not be used any more.
    TqvTreeObject* rebuilt = Dev->Items()->ByName(QStringLiteral("T"));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->ClassType(), TqvFolder::StaticClass());
    EXPECT_EQ(Tree()->GetFocusedTreeObject(), rebuilt);
}

TEST_F(UnderTheHoodFormTest, FocusingAPageListsItsStateInOrderAndTheLocks)
{
    ShowForm();
    Expand(Dev);
    Focus({P});
    const QStringList lines = Form->Memo1->toPlainText().split(QLatin1Char('\n'));
    const QStringList heads = {"Class: ",   "Name: ",           "GUID: ",     "Parent GUID: ",
                               "Loaded: ",  "Loading: ",        "Updating: ", "Modified: ",
                               "ChildListLoaded: ", "Tree Node Child Count: ", "Address: $", "OrderIndex: ",
                               "Index: ",   "Storage: "};
    // Fatal, because the loop below indexes lines by the positions in heads.
    ASSERT_EQ(lines.size(), heads.size()) << Form->Memo1->toPlainText().toStdString();
    for (int i = 0; i < heads.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(heads[i])) << lines[i].toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Class: TqvPage"));
    EXPECT_EQ(lines[3], QStringLiteral("Parent GUID: ") + Dev->GetGUID());
    EXPECT_TRUE(lines[6].contains(QStringLiteral("  Items Updating: False  Properties Updating: False")));
    // The address has a fixed width of 16 digits after the dollar sign, enough for a 64-bit
    // pointer in hex.
    EXPECT_EQ(lines[10].size(), QStringLiteral("Address: $").size() + 16);
    // Counted from zero among Dev's children: A is 0, B is 1, P is 2.
    EXPECT_EQ(lines[12], QStringLiteral("Index: 2"));
    EXPECT_EQ(Form->Memo3->toPlainText(), QStringLiteral("ChangeLocked: False\nMessagesLocked: False"));
    // Focusing in this tree also feeds the program's shared selection, which other parts read.
    EXPECT_TRUE(SelectedObjects()->Contains(P));
    // Root has no parent line and no storage holding it.
    Focus({RootObject()});
    EXPECT_FALSE(Form->Memo1->toPlainText().contains(QStringLiteral("Parent GUID: ")));
    EXPECT_FALSE(Form->Memo1->toPlainText().contains(QStringLiteral("Storage: ")));
}

// The properties dialog as the commands call it: records the page setting
// and changes a property the way the dialog's OK would.
class PropertiesRecorder : public IqvPropertyEditing
{
public:
    // Returning true stands for OK. The property is set without opening a group, so the change
    // lands in whichever group the calling command has open.
    bool EditProperties(TqvObject* AObject, const QString& APageSetting) override
    {
        Pages << APageSetting;
        if (auto* o = AsTreeObject(AObject))
            o->Properties()->SetValue(QStringLiteral("Note"), Value(QStringLiteral("edited")));
        return true;
    }
    QStringList Pages;
};

TEST_F(UnderTheHoodFormTest, PropertiesOpenTheDialogOnTheirPageAndTheAdvancedEditIsOneUndoStep)
{
    PropertiesRecorder editing;
    // The program now holds a pointer to a local object, so it is taken out again at the end of
    // the test.
    SetPropertyEditing(&editing);
    ShowForm();
    Expand(Dev);
    Focus({B});
    Form->miPropertiesAdvanced->trigger();
    EXPECT_EQ(editing.Pages, QStringList({"Under The Hood"}));
    EXPECT_EQ(B->Properties()->GetFormula(QStringLiteral("Note")), QStringLiteral("edited"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Properties Edit"));
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
    Undo();
    // B had no such property before, so the undo has to remove it and not just empty its value.
    EXPECT_FALSE(B->Properties()->ByName(QStringLiteral("Note")));
    SetPropertyEditing(nullptr);
}

TEST_F(UnderTheHoodFormTest, TheDialogCommandsOpenTheirDialogs)
{
    ShowForm();
    Expand(Dev);
    Focus({B});
    struct Case
    {
        QAction* Command;
        const char* DialogClass;
    };
    const Case cases[] = {
        {Form->btnDocEditor, "TDevDocEditorForm"},
        {Form->btnBulkUpdate, "TBulkUpdatePropertiesForm"},
        {Form->miStorageWizard, "TNewStorageForm"},
    };
    for (const Case& c : cases) {
        QString shown;
        // Set up before the command because a modal dialog keeps trigger from returning until it
        // is closed. If no dialog appears, shown stays empty and the comparison fails.
        whenModal([&](QWidget* AWidget) {
            shown = QString::fromLatin1(AWidget->metaObject()->className());
            AWidget->close();
        });
        c.Command->trigger();
        EXPECT_EQ(shown, QLatin1String(c.DialogClass));
    }
    // Nothing focused: the wizard still opens, for no parent.
    Tree()->selectionModel()->clear();
    Tree()->SetFocusedNode(nullptr);
    QString shown;
    whenModal([&](QWidget* AWidget) {
        shown = QString::fromLatin1(AWidget->metaObject()->className());
        AWidget->close();
    });
    Form->miStorageWizard->trigger();
    EXPECT_EQ(shown, QStringLiteral("TNewStorageForm"));
}

TEST_F(UnderTheHoodFormTest, TheTreeFollowsTheModelAndARefreshKeepsTheFocusAndTheOpenBranches)
{
    ShowForm();
    Expand(Dev);
    Expand(A);
    InCommandGroup(QStringLiteral("Rename"), [&] { B->SetName(QStringLiteral("Bee")); });
    EXPECT_EQ(Cell(B, 0), QStringLiteral("Bee"));
    TqvTreeObject* c = nullptr;
    InCommandGroup(QStringLiteral("Add"), [&] { c = TqvTreeObject::New<TqvItem>(A, false, QString(), QStringLiteral("A3")); });
    EXPECT_EQ(NodeNames(A), QStringList({"A1", "A2", "A3"}));
    InCommandGroup(QStringLiteral("Move"), [&] {
        TqvTreeObject* moved = c;
        // Placing A3 above A1 turns A1, A2, A3 into A3, A1, A2, and the nodes must follow without
        // a refresh.
        MoveObject(moved, A1, maAbove);
    });
    EXPECT_EQ(NodeNames(A), QStringList({"A3", "A1", "A2"}));
    InCommandGroup(QStringLiteral("Delete"), [&] { A2->Delete(); });
    EXPECT_EQ(NodeNames(A), QStringList({"A3", "A1"}));

    Focus({A1});
    // The refresh rebuilds the nodes, so focus and open branches have to be carried over by object
    // and not by node.
    Form->btnRefresh->trigger();
    EXPECT_EQ(Tree()->GetFocusedTreeObject(), A1);
    EXPECT_TRUE(Tree()->isExpanded(Tree()->IndexOfNode(NodeOf(A))));
    EXPECT_EQ(NodeNames(A), QStringList({"A3", "A1"}));
    // A collapsed branch is not reopened by the next rebuild.
    Tree()->collapse(Tree()->IndexOfNode(NodeOf(A)));
    Form->btnRefresh->trigger();
    EXPECT_FALSE(Tree()->isExpanded(Tree()->IndexOfNode(NodeOf(A))));
    // The rebuild makes child nodes only for open branches, so the collapsed A has none although
    // the model still holds two children.
    EXPECT_EQ(NodeOf(A)->Count(), 0);
}

// Receives file URLs in place of the desktop, so no file manager opens during the test. Qt calls
// the handler's slot by its name, which needs Q_OBJECT and the moc include at the end.
class FileOpener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    void open(const QUrl& AUrl) { Opened.append(AUrl); }
};

TEST_F(UnderTheHoodFormTest, BrowseOpensTheDataFolderAndTestShowsAnObjectsFolder)
{
    FileOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    ShowForm();
    Form->btnBrowseFolder->trigger();
    // Waits in steps of 10 ms, 50 at most, so about half a second before giving up on a request
    // that arrives late.
    for (int i = 0; i < 50 && opener.Opened.isEmpty(); ++i)
        QTest::qWait(10);
    // Removed before the fatal check below, which could otherwise leave the handler pointing at a
    // destroyed local object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(opener.Opened.size(), 1);
    // Canonical paths resolve symbolic links, so a temporary folder reached through a link still
    // compares equal.
    EXPECT_EQ(QDir(opener.Opened[0].toLocalFile()).canonicalPath(), QDir(Scope.Data.path()).canonicalPath());

    Expand(Dev);
    Expand(A);
    Focus({A1});
    Form->miTest->trigger();
    ASSERT_EQ(Dialogs.Messages.size(), 1);
    EXPECT_TRUE(QFileInfo(Dialogs.Messages[0]).isDir()) << Dialogs.Messages[0].toStdString();
    // Storage folders nest like the tree: A1 inside A inside Dev ends in /Dev/A/A1.
    EXPECT_TRUE(Dialogs.Messages[0].endsWith(QStringLiteral("/Dev/A/A1"))) << Dialogs.Messages[0].toStdString();
}

TEST_F(UnderTheHoodFormTest, TheWindowDrawsTheTreeAndTheRibbon)
{
    ShowForm();
    Expand(Dev);
    Focus({A});
    QApplication::processEvents();
    const QImage shot = Main->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The name is fixed, so each run replaces the picture of the run before.
    const QString out = QDir::temp().filePath(QStringLiteral("underthehood.png"));
    EXPECT_TRUE(shot.save(out));
}

} // namespace

#include "UnderTheHoodFormTest.moc"
