// The documentation editor over a real root in a temporary folder storage:
// \Developers made or corrected, the popup by type, adding and deleting
// items, saving, the preview and the stored page, and closing with edits.
#include "ScriptWindowsSupport.h"
#include "ScriptedDialogService.h"
#include "WhenModal.h"
#include "../shell/ShellTestScope.h"
#include "base/qvNumberFormat.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "model/qvProperties.h"
#include "model/qvScriptProperty.h"
#include "model/qvTextProperty.h"
#include "scripting/developer/gui/DevDocEditorForm.h"
#include "shell/qvcxTreeList.h"
#include "storage/qvRoot.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Drives the documentation editor through its widgets and menu actions, then checks the objects'
// formulas, the undo groups and the state of the controls. A test normally calls Build for the
// sample tree, Open for the form and Focus to choose a node, in that order, since Help, Topic and
// Obj are null until Build has run. Number format and change groups are reset before each test, so
// undo names and counts start from a known state.
class DevDocEditorFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNumberFormat(TqvNumberFormat());
        ResetChangeGroups();
    }
    void TearDown() override
    {
        // The form goes before the change groups are reset and before Scope is destroyed. Form may
        // be null here, when a test never opened one or deleted it itself, and deleting null does
        // nothing.
        delete Form;
        Form = nullptr;
        ResetChangeGroups();
    }
    // Looked up on every call and not kept in a member, because tests undo, delete and remake the
    // folder.
    TqvTreeObject* Developers() const { return RootObject()->Items()->ByName(QStringLiteral("Developers")); }
    // \Developers (typed AType) with the help section "Help1", its topic
    // "Topic1" and that topic's object "Obj1".
    void Build(const QString& AType = QStringLiteral("Development"))
    {
        // The sample tree gets a posted group of its own, so its name cannot be mistaken for a
        // group the editor makes.
        NewChangeGroup(QStringLiteral("Fixture"));
        TqvTreeObject* dev = TqvTreeObject::New<TqvFolder>(RootObject(), false, AType, QStringLiteral("Developers"));
        Help = TqvTreeObject::New<TqvItem>(dev, false, QStringLiteral("Help"), QStringLiteral("Help1"));
        Topic = TqvTreeObject::New<TqvItem>(Help, false, QStringLiteral("Topic"), QStringLiteral("Topic1"));
        Obj = TqvTreeObject::New<TqvItem>(Topic, false, QStringLiteral("Object"), QStringLiteral("Obj1"));
        PostChanges();
    }
    void Open()
    {
        Form = TqvForm::Create<TDevDocEditorForm>();
        Form->show();
        // Handles the events that showing the form has queued before a test touches the tree.
        QApplication::processEvents();
    }
    TqvcxTreeList* Tree() const { return Form->tlDeveloper; }
    void Focus(TqvTreeObject* AObject)
    {
        TqvcxTreeListNode* n = Tree()->Model()->FindTreeObject(AObject);
        // A failed ASSERT leaves only this helper, and the calling test carries on with the old
        // focus.
        ASSERT_TRUE(n);
        // The branch is opened first, so the node is not inside a collapsed parent when it takes
        // the focus.
        Tree()->ExpandTo(n);
        Tree()->SetFocusedNode(n);
        QApplication::processEvents();
    }
    QString Formula(TqvTreeObject* AObject, const QString& AName) const
    {
        // Gives the stored formula text, not a calculated result.
        return AObject->Properties()->GetFormula(AName);
    }
    // Types the text into the help memo as the user would.
    void TypeHelp(const QString& AText)
    {
        Form->devHelpStringedit->setFocus();
        Form->devHelpStringedit->selectAll();
        // Typing would replace the selection by itself, but an empty AText sends no keys, and then
        // this key is what clears the memo.
        QTest::keyClick(Form->devHelpStringedit, Qt::Key_Delete);
        QTest::keyClicks(Form->devHelpStringedit, AText);
    }

    ScriptedDialogService Dialogs;
    TqvTreeObject* Help = nullptr;
    TqvTreeObject* Topic = nullptr;
    TqvTreeObject* Obj = nullptr;
    TDevDocEditorForm* Form = nullptr;
    // Declared last, so it is constructed after Dialogs and destroyed before it.
    ShellTestScope Scope;
};

TEST_F(DevDocEditorFormTest, AMissingDevelopersFolderIsMadeAndAWronglyTypedOneCorrected)
{
    // The root must start without the folder, or finding it after Open would not show that the
    // form made it.
    ASSERT_FALSE(Developers());
    Open();
    TqvTreeObject* dev = Developers();
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->ClassType(), TqvFolder::StaticClass());
    EXPECT_EQ(Formula(dev, QStringLiteral("Type")), QStringLiteral("Development"));
    EXPECT_EQ(Tree()->GetFocusedTreeObject(), dev);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Documentation Edit"));
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
    // The form is closed before the undo takes away the objects its tree shows. Clearing the
    // pointer keeps TearDown from deleting it twice.
    delete Form;
    Form = nullptr;
    // Undoes as many groups as it takes, since opening the form may post more than one. The loop
    // ends only because making the folder is itself undoable.
    while (Developers())
        ChangeGroupList()->UndoButtonClick();

    Build(QStringLiteral("Folder"));
    Open();
    EXPECT_EQ(Formula(Developers(), QStringLiteral("Type")), QStringLiteral("Development"));
    // Levels count from 0 at Developers: Help1 is 1, Topic1 is 2 and Obj1 is 3.
    EXPECT_EQ(Tree()->Model()->FindTreeObject(Obj)->Level(), 3);
}

TEST_F(DevDocEditorFormTest, ThePopupOffersTheKindsTheFocusedTypeAllows)
{
    Build();
    NewChangeGroup(QStringLiteral("Fixture"));
    // Build makes no function and no untyped item, so both are added here, before Open loads the
    // tree.
    TqvTreeObject* fn = TqvTreeObject::New<TqvItem>(Obj, false, QStringLiteral("Function"), QStringLiteral("F"));
    TqvTreeObject* untyped = TqvTreeObject::New<TqvItem>(Obj, false, QString(), QStringLiteral("U"));
    PostChanges();
    Open();
    // The adding entries shown, in menu order: Help, Help Topic, Object,
    // Function, Procedure, Event, Property.
    const std::pair<TqvTreeObject*, QString> cases[] = {{Developers(), "1000000"}, {Help, "0100000"},
                                                        {Topic, "0011100"},        {Obj, "0011111"},
                                                        {fn, "0000000"},           {untyped, "0000000"}};
    // Each digit stands for one entry. Topic's "0011100" means that Object, Function and Procedure
    // are shown, while Help, Help Topic, Event and Property are hidden.
    for (const auto& [object, expected] : cases) {
        Focus(object);
        // Called directly because no popup is opened here. It works from the focused node, so
        // Focus has to come first.
        Form->UpdatePopupMenu();
        QString shown;
        for (QAction* a : {Form->miAddHelp, Form->miAddHelpTopic, Form->miAddObject, Form->miAddFunction,
                           Form->miAddProcedure, Form->miAddEvent, Form->miAddProperty})
            shown += a->isVisible() ? QLatin1Char('1') : QLatin1Char('0');
        EXPECT_EQ(shown, expected) << object->GetName().toStdString();
        // Deleting and refreshing are offered for every type in the table, even where nothing can
        // be added.
        EXPECT_TRUE(Form->miDelete->isVisible());
        EXPECT_TRUE(Form->miRefresh->isVisible());
    }
}

TEST_F(DevDocEditorFormTest, AFunctionAddedUnderATopicHasItsPropertiesAndLayoutAndItsNameSelected)
{
    Build();
    Open();
    Focus(Topic);
    Form->miAddFunction->trigger();
    // Topic already holds Obj1, so the new function is the second child, at index 1.
    ASSERT_EQ(Topic->Items()->Count(), 2);
    TqvTreeObject* fn = Topic->Items()->GetItem(1);
    EXPECT_EQ(fn->ClassType(), TqvItem::StaticClass());
    EXPECT_EQ(fn->ItemType(), QStringLiteral("Function"));
    EXPECT_EQ(fn->GetName(), QStringLiteral("New Function"));
    TqvPropertyList* props = fn->Properties();
    ASSERT_TRUE(props->ByName(QStringLiteral("HTMLSource")));
    EXPECT_EQ(props->ByName(QStringLiteral("HTMLSource"))->ClassType(), TqvMemoProperty::StaticClass());
    // Cast to the script class because ScriptType is read below; the assertion guards the pointer
    // first.
    auto* source = dynamic_cast<TqvScriptProperty*>(props->ByName(QStringLiteral("Source Code")));
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->IsInput());
    EXPECT_EQ(source->ScriptType(), sptMethod);
    ASSERT_TRUE(props->ByName(QStringLiteral("Help String")));
    EXPECT_EQ(props->ByName(QStringLiteral("Help String"))->ClassType(), TqvMemoProperty::StaticClass());
    EXPECT_TRUE(props->ByName(QStringLiteral("Help String"))->IsInput());
    ASSERT_TRUE(props->ByName(QStringLiteral("Declaration")));
    EXPECT_EQ(props->ByName(QStringLiteral("Declaration"))->ClassType(), TqvTextProperty::StaticClass());
    EXPECT_TRUE(props->ByName(QStringLiteral("Declaration"))->IsInput());
    // The layout lists the four inputs in order 0 to 3. HTMLSource exists as a property but has no
    // place in it.
    EXPECT_EQ(Formula(fn, QStringLiteral("Form Layout")),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><Items><Item Name=\"Name\" Order=\"0\"/>"
                             "<Item Name=\"Declaration\" Order=\"1\"/><Item Name=\"Help String\" Order=\"2\"/>"
                             "<Item Name=\"Source Code\" Order=\"3\"/></Items>"));
    EXPECT_EQ(Tree()->GetFocusedTreeObject(), fn);
    // With the whole default name selected, the first key typed replaces it.
    EXPECT_EQ(Form->devNameEdit->selectedText(), QStringLiteral("New Function"));
    // The new item counts as an edit although its group is already posted. The disabled tree keeps
    // the focus on it meanwhile; saving or cancelling is the way out.
    EXPECT_TRUE(Form->Modified());
    EXPECT_FALSE(Tree()->isEnabled());
    EXPECT_TRUE(Form->btnSave->isEnabled());
    // One step, posted.
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Settings.Developer.NewFunction"));
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
    ChangeGroupList()->UndoButtonClick();
    // A single undo removes the function with all its properties and leaves only Obj1.
    EXPECT_EQ(Topic->Items()->Count(), 1);
}

TEST_F(DevDocEditorFormTest, ThePreviewShowsTheHelpTextAndStoresThePageWithItsTagsAndNoClipboardUse)
{
    Build();
    Open();
    Focus(Obj);
    // A marker text, compared after the saves below: building the page by way of the clipboard
    // would overwrite it.
    QApplication::clipboard()->setText(QStringLiteral("keep me"));
    TypeHelp(QStringLiteral("Some <b>x</b> text"));
    EXPECT_TRUE(Form->Modified());
    Form->btnSave->click();
    EXPECT_FALSE(Form->Modified());
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Documentation Edit"));
    EXPECT_EQ(Formula(Obj, QStringLiteral("Help String")), QStringLiteral("Some <b>x</b> text"));
    const QString page = Formula(Obj, QStringLiteral("HTMLSource"));
    // The match is exact, including the mixed case of the bold tags. Title and heading come from
    // the object's name, the help text goes in with its tags unescaped, and an empty declaration
    // or source adds no part.
    EXPECT_EQ(page, QStringLiteral("<HTML><HEAD><TITLE>Obj1</TITLE></HEAD><BODY><P><FONT SIZE=4 COLOR=BLUE><b>Obj1"
                                   "</B></FONT></P><P>Some <b>x</b> text</P></BODY></HTML>"));
    // The preview shows "x" bold and "Some" not.
    const QString shown = Form->devhtml->toPlainText();
    ASSERT_TRUE(shown.contains(QStringLiteral("Some x text"))) << shown.toStdString();
    // The search finds the first "x" in the preview. Neither "Obj1" nor "Some" contains one, so
    // the hit is the bold letter and not the one in "text". The cursor ends behind the match, and
    // charFormat reads the character before it.
    QTextCursor c = Form->devhtml->document()->find(QStringLiteral("x"));
    ASSERT_FALSE(c.isNull());
    EXPECT_GE(c.charFormat().fontWeight(), QFont::Bold);
    QTextCursor some = Form->devhtml->document()->find(QStringLiteral("Some"));
    EXPECT_LT(some.charFormat().fontWeight(), QFont::Bold);

    // With a declaration and source, both parts are there; the source in the
    // editor's colours.
    Form->devDeclarationEdit->setFocus();
    QTest::keyClicks(Form->devDeclarationEdit, QStringLiteral("function F: Integer;"));
    // The quotes and the less-than sign are there to test escaping: the stored page must hold
    // a&lt;b, while the preview shows a<b again.
    Form->devSourcememo->setText(QStringLiteral("begin\n  x := 'a<b';\nend;"));
    Form->btnSave->click();
    const QString full = Formula(Obj, QStringLiteral("HTMLSource"));
    EXPECT_TRUE(full.contains(QStringLiteral("<B>Declaration:</B>&nbsp;&nbsp;<I>function F: Integer;</I><BR>")));
    EXPECT_TRUE(full.contains(QStringLiteral("</P><P><B>Source Code:</B><PRE>"))) << full.toStdString();
    // Only the tail of the style is matched, so whatever precedes the colour in the span may vary.
    EXPECT_TRUE(full.contains(QStringLiteral("#008000;font-weight:bold\">begin</span>"))) << full.toStdString();
    // The apostrophe may be stored as an entity or as it is, but the less-than sign must be
    // escaped either way.
    EXPECT_TRUE(full.contains(QStringLiteral("&#x27;a&lt;b&#x27;")) || full.contains(QStringLiteral("'a&lt;b'")))
        << full.toStdString();
    EXPECT_TRUE(full.endsWith(QStringLiteral("</PRE></P></BODY></HTML>")));
    EXPECT_TRUE(Form->devhtml->toPlainText().contains(QStringLiteral("x := 'a<b';")));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("keep me"));
    // Leaves a picture of the form in the temporary folder for viewing; no check depends on it.
    Form->grab().save(QDir::temp().filePath(QStringLiteral("devdoceditor.png")));

    // A script in a help text runs nowhere: the page title stays.
    TypeHelp(QStringLiteral("<script>document.title='hacked';</script>safe"));
    Form->btnSave->click();
    // The title still comes from the page's TITLE element, which holds the object's name.
    EXPECT_EQ(Form->devhtml->documentTitle(), QStringLiteral("Obj1"));
    // With openLinks off, clicking a link does not make the preview load another page.
    EXPECT_FALSE(Form->devhtml->openLinks());
}

TEST_F(DevDocEditorFormTest, ViewingAnItemMakesItsMissingInputsInOneGroupAndCancelRestoresTheEdits)
{
    Build();
    Open();
    Focus(Help);
    // Build sets none of these, so focusing the item is what adds them.
    for (const char* name : {"Declaration", "Help String", "Source Code", "HTMLSource"})
        EXPECT_TRUE(Help->Properties()->ByName(QLatin1String(name))) << name;
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Documentation Edit"));
    const int groups = ChangeGroupList()->Count();
    // Viewing it again changes nothing.
    Focus(Topic);
    // Counted again after Topic, because its first viewing may add a group for its own inputs.
    // Only the second visit to Help must leave the count unchanged.
    const int afterTopic = ChangeGroupList()->Count();
    Focus(Help);
    EXPECT_EQ(ChangeGroupList()->Count(), afterTopic);
    EXPECT_GE(afterTopic, groups);

    Form->devNameEdit->setFocus();
    QTest::keyClicks(Form->devNameEdit, QStringLiteral("zz"));
    EXPECT_TRUE(Form->Modified());
    Form->btnCancel->click();
    EXPECT_FALSE(Form->Modified());
    EXPECT_EQ(Form->devNameEdit->text(), QStringLiteral("Help1"));
    // The typed letters were only in the edit box; the object's name changes on saving.
    EXPECT_EQ(Help->GetName(), QStringLiteral("Help1"));
    EXPECT_TRUE(Tree()->isEnabled());
}

TEST_F(DevDocEditorFormTest, ClosingWithEditsAsksAndCancelKeepsTheDialogWithItsEdits)
{
    Build();
    Open();
    Focus(Obj);
    Form->devNameEdit->setFocus();
    Form->devNameEdit->selectAll();
    QTest::keyClicks(Form->devNameEdit, QStringLiteral("Renamed"));
    // The answer is queued before the click, because the question is asked while the click is
    // being handled.
    Dialogs.answer(mrCancel);
    Form->btnClose->click();
    // Fatal, since the first call is read right after it.
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("Save Changes?"));
    EXPECT_EQ(Dialogs.Calls[0].Buttons, mbYes | mbNo | mbCancel);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->devNameEdit->text(), QStringLiteral("Renamed"));

    // The edits survived the cancelled close, so closing asks again. Yes saves them first and then
    // closes the form.
    Dialogs.answer(mrYes);
    Form->btnClose->click();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Obj->GetName(), QStringLiteral("Renamed"));
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Documentation Edit"));
    // The rename was saved as one group, so one undo brings the old name back.
    ChangeGroupList()->UndoButtonClick();
    EXPECT_EQ(Obj->GetName(), QStringLiteral("Obj1"));
}

TEST_F(DevDocEditorFormTest, DeletingTheTopNodeDeletesDevelopersAndTheNextLoadMakesItEmpty)
{
    Build();
    Open();
    Focus(Developers());
    Form->miDelete->trigger();
    EXPECT_FALSE(Developers());
    // Deleting does not remake the folder at once; the tree stays empty until the next load.
    EXPECT_EQ(Tree()->Root()->Count(), 0);
    EXPECT_EQ(UndoGroupName(), QStringLiteral("Delete Items"));
    EXPECT_TRUE(ChangeGroupList()->Last()->Posted);
    Form->miRefresh->trigger();
    ASSERT_TRUE(Developers());
    // Refreshing makes a new folder and does not bring back the deleted one, so Help1 and
    // everything below it are gone.
    EXPECT_EQ(Developers()->Items()->Count(), 0);
    EXPECT_EQ(Tree()->Root()->Count(), 1);
}

TEST_F(DevDocEditorFormTest, ExecuteShowsTheDialogModallyUntilClosed)
{
    Build();
    bool seen = false;
    // Registered before Execute, which does not return until the dialog is closed.
    whenModal([&](QWidget* AWidget) {
        auto* form = qobject_cast<TDevDocEditorForm*>(AWidget);
        // The result is kept in a flag and checked after Execute, so a wrong window fails the test
        // once the modal loop has ended.
        seen = form && form->windowTitle() == QStringLiteral("Documentation Editor");
        if (form) {
            form->btnClose->click();
        } else {
            // An unexpected window is closed too, so that it does not keep the test waiting.
            AWidget->close();
        }
    });
    // Execute makes its own form, so the Form member stays null in this test.
    TDevDocEditorForm::Execute();
    EXPECT_TRUE(seen);
}

} // namespace
