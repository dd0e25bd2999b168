// Editing support of properties: the editor settings of the value cell and
// their reuse, list drop-downs, list objects, row styles, and properties run
// as actions (scripts, programs started with their parameters).
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "model/qvEditProperties.h"
#include "model/qvEvents.h"
#include "model/qvItems.h"
#include "model/qvPropertyKinds.h"
#include "model/qvScriptProperty.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Gives each test a fresh job with one item below it. Owner holds the job and must be declared
// before Item, whose initialiser uses it as parent. Dialogs collects the messages that the code
// under test would show.
class PropertyEditing : public ::testing::Test
{
protected:
    // Adds to the item's property list. Adding a name that is already there replaces the earlier
    // property, so tests that need several at once give them different names.
    TqvProperty* Add(TqvClass AClass, const QString& AName, const QString& AFormula = QString())
    {
        return Item->Properties()->New(AClass, AName, AFormula);
    }
    std::unique_ptr<TqvTreeObject> Owner{TqvTreeObject::New<TqvItem>(nullptr, false, QStringLiteral("Job"), QStringLiteral("J"))};
    TqvTreeObject* Item = TqvTreeObject::New<TqvItem>(Owner.get(), false, QString(), QStringLiteral("Wall"));
    ScriptedDialogService Dialogs;
};

TEST_F(PropertyEditing, EditorKindFollowsListTypeThenTheKind)
{
    const struct
    {
        TqvClass Class;
        TListType ListType;
        const char* SimpleList;
        // Passed to ForceFormulaEdit, which overrides both the list type and the kind: the last
        // row would otherwise be a list or a check box.
        bool FormulaEdit;
        TqvEditorKind Kind;
    } cases[] = {
        {TqvNumberProperty::StaticClass(), ltSimpleList, "", false, ekFormulaEdit},
        {TqvCheckBoxProperty::StaticClass(), ltSimpleList, "", false, ekCheckBox},
        {TqvMemoProperty::StaticClass(), ltSimpleList, "", false, ekMemoFormulaEdit},
        {TqvColorProperty::StaticClass(), ltSimpleList, "", false, ekColorEdit},
        {TqvScriptProperty::StaticClass(), ltSimpleList, "", false, ekScriptEdit},
        {TqvStreamProperty::StaticClass(), ltSimpleList, "", false, ekPlain},
        // An empty simple list gets the kind's own editor, a filled one a combo box.
        {TqvTextProperty::StaticClass(), ltSimpleList, "", false, ekFormulaEdit},
        {TqvTextProperty::StaticClass(), ltSimpleList, "A", false, ekComboBox},
        {TqvTextProperty::StaticClass(), ltAutoList, "", false, ekComboBox},
        {TqvTextProperty::StaticClass(), ltList, "", false, ekListEdit},
        {TqvTextProperty::StaticClass(), ltTreeList, "", false, ekTreeListEdit},
        {TqvTextProperty::StaticClass(), ltExecutePlugin, "", false, ekExecutePluginEdit},
        // The formula-edit flag wins over the list type.
        {TqvCheckBoxProperty::StaticClass(), ltList, "A", true, ekFormulaEdit},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i);
        // The counter keeps the names apart, so each row gets a new property and does not replace
        // the one before.
        TqvProperty* p = Add(c.Class, QStringLiteral("P%1").arg(i++));
        p->SetListType(c.ListType);
        p->SetSimpleList(QString::fromUtf8(c.SimpleList));
        p->ForceFormulaEdit(c.FormulaEdit);
        TqvEditProperties* e = p->GetFormulaEditProperties();
        EXPECT_EQ(e->Kind, c.Kind);
        EXPECT_TRUE(e->ImmediatePost);
        EXPECT_FALSE(e->AutoSelect);
        // The back pointer to the property is set for those editors that say they can edit a
        // property, and stays null for the rest.
        EXPECT_EQ(e->qvProperty, e->SupportsPropertyEdit() ? p : nullptr);
    }
    auto* script = static_cast<TqvScriptProperty*>(Add(TqvScriptProperty::StaticClass(), QStringLiteral("Open")));
    // A script in the qvlExecute language holds the path of a program, so it gets a file name
    // editor in place of the script editor seen in the table.
    script->SetScriptLanguage(qvlExecute);
    EXPECT_EQ(script->GetFormulaEditProperties()->Kind, ekFilenameEdit);
}

// The settings object stays while its kind fits and is replaced otherwise; a
// locked property's editor is read-only but keeps the list settings.
TEST_F(PropertyEditing, SettingsAreReusedWhileTheyFit)
{
    // Feeds the "[Src]" tag in the list text below: the tag is replaced by the property's value,
    // which turns "[Src] list" into "Parts list".
    Add(TqvTextProperty::StaticClass(), QStringLiteral("Src"), QStringLiteral("Parts"));
    TqvProperty* p = Add(TqvTextProperty::StaticClass(), QStringLiteral("Pick"));
    p->SetListType(ltList);
    p->SetList(QStringLiteral("[Src] list"));
    p->SetListResultColumn(QStringLiteral("Name"));
    p->SetListShowSearch(true);
    p->SetUserLocked(true);
    TqvEditProperties* first = p->GetFormulaEditProperties();
    EXPECT_EQ(first->List, QStringLiteral("Parts list"));
    EXPECT_EQ(first->ResultColumn, QStringLiteral("Name"));
    EXPECT_TRUE(first->ShowSearch);
    EXPECT_TRUE(first->ReadOnly);
    p->SetUserLocked(false);
    // The same object comes back, and the earlier pointer sees the new ReadOnly value. Each call
    // therefore has to refresh every setting, not just fill in a new object.
    EXPECT_EQ(p->GetFormulaEditProperties(), first);
    EXPECT_FALSE(first->ReadOnly);
    p->SetListType(ltTreeList);
    p->SetTreeList(QStringLiteral("\\Types"));
    // The tree list needs another kind of editor, so the settings object is replaced. The old
    // pointer is not used from here on.
    TqvEditProperties* second = p->GetFormulaEditProperties();
    EXPECT_EQ(second->Kind, ekTreeListEdit);
    EXPECT_EQ(second->TreeList, QStringLiteral("\\Types"));
}

// A fixed simple list is evaluated at once (its tags show their values); a
// free one fills its items when the drop-down opens, evaluated only with
// ParseFormulaInList.
TEST_F(PropertyEditing, SimpleListItems)
{
    Add(TqvTextProperty::StaticClass(), QStringLiteral("Other"), QStringLiteral("Brick"));
    TqvProperty* p = Add(TqvTextProperty::StaticClass(), QStringLiteral("Finish"));
    p->SetSimpleList(QStringLiteral("Paint\r\n[Other]\r\n"));
    p->SetFixedSimpleList(true);
    TqvEditProperties* e = p->GetFormulaEditProperties();
    EXPECT_EQ(e->Kind, ekComboBox);
    EXPECT_TRUE(e->FixedList);
    // The line break at the end of the list text adds no empty item.
    EXPECT_EQ(e->Items, QStringList({"Paint", "Brick"}));

    p->SetFixedSimpleList(false);
    e = p->GetFormulaEditProperties();
    EXPECT_FALSE(e->FixedList);
    // Stops the test here if no handler is set, since the next line calls it directly.
    ASSERT_TRUE(e->OnPopup);
    e->OnPopup(e);
    EXPECT_EQ(e->Items, QStringList({"Paint", "[Other]"}));
    // The settings object is not fetched again: the handler looks at the flag when the drop-down
    // opens, so a change made in between takes effect.
    p->SetParseFormulaInList(true);
    e->OnPopup(e);
    EXPECT_EQ(e->Items, QStringList({"Paint", "Brick"}));
}

TEST_F(PropertyEditing, AutoListComesFromTheJobsAutoLists)
{
    TqvProperty* p = Add(TqvTextProperty::StaticClass(), QStringLiteral("Colour"));
    p->SetListType(ltAutoList);
    TqvEditProperties* e = p->GetFormulaEditProperties();
    // A recognisable entry that shows whether opening the drop-down clears the items when no auto
    // list is found.
    e->Items = {QStringLiteral("kept")};
    e->OnPopup(e);
    EXPECT_EQ(e->Items, QStringList{QStringLiteral("kept")}); // no "AutoLists" item
    // Created after the settings were fetched, and under the job rather than under Item. The
    // lookup thus happens on each popup and climbs from the item to its ancestors.
    TqvTreeObject* lists = TqvTreeObject::New<TqvItem>(Owner.get(), false, QString(), QStringLiteral("AutoLists"));
    // The list is found by the name of the property being edited, "Colour", and each line of its
    // text becomes one item.
    lists->Properties()->New(TqvMemoProperty::StaticClass(), QStringLiteral("Colour"), QStringLiteral("Red\r\nBlue"));
    e->OnPopup(e);
    EXPECT_EQ(e->Items, QStringList({"Red", "Blue"}));
    // The job itself is not its own ancestor.
    TqvProperty* own = Owner->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Colour"), QString());
    own->SetListType(ltAutoList);
    TqvEditProperties* e2 = own->GetFormulaEditProperties();
    e2->OnPopup(e2);
    // "AutoLists" exists below Owner by now, but the search starts above the object that holds the
    // property, and the job has nothing above it.
    EXPECT_TRUE(e2->Items.isEmpty());
}

TEST_F(PropertyEditing, ListTextAndListObject)
{
    TqvProperty* p = Add(TqvTextProperty::StaticClass(), QStringLiteral("L"));
    EXPECT_EQ(p->GetList(), QString());
    Add(TqvTextProperty::StaticClass(), QStringLiteral("Src"), QStringLiteral("Parts"));
    p->SetList(QStringLiteral("[Src] list"));
    EXPECT_EQ(p->GetList(), QStringLiteral("Parts list"));
    // A tag that cannot be evaluated leaves the text as written, so the user sees the tag instead
    // of an empty list.
    p->SetList(QStringLiteral("[!NoSuch(1)] list"));
    EXPECT_EQ(p->GetList(), QStringLiteral("[!NoSuch(1)] list"));

    TqvTreeObject* parts = TqvTreeObject::New<TqvItem>(Item, false, QString(), QStringLiteral("Parts"));
    TqvTreeObject* bolts = TqvTreeObject::New<TqvItem>(parts, false, QString(), QStringLiteral("Bolts"));
    TqvProperty* tree = Add(TqvTextProperty::StaticClass(), QStringLiteral("Tree"), QStringLiteral("Bolts"));
    EXPECT_EQ(tree->GetListObject(), nullptr); // not a tree list
    tree->SetListType(ltTreeList);
    tree->SetTreeList(QStringLiteral("Parts"));
    // The tree list text is a path starting at the object that holds the property, so "Parts" is
    // found as a child of Item.
    EXPECT_EQ(tree->GetListObject(), parts);
    TqvProperty* from = Add(TqvTextProperty::StaticClass(), QStringLiteral("From"));
    from->SetListType(ltTreeList);
    from->SetListFromProperty(true);
    from->SetTreeList(QStringLiteral("Tree"));
    // With ListFromProperty the text names another property. "Tree" lists the children of Parts
    // and has the value "Bolts", so the child of that name becomes the list object of "From".
    EXPECT_EQ(from->GetListObject(), bolts);
    from->SetTreeList(QStringLiteral("Nothing"));
    EXPECT_EQ(from->GetListObject(), nullptr);
    // Two properties naming each other give nil.
    tree->SetListFromProperty(true);
    tree->SetTreeList(QStringLiteral("From"));
    from->SetTreeList(QStringLiteral("Tree"));
    // Following "From" leads to "Tree" and back again; the lookup has to notice this and end with
    // nil rather than recurse without end.
    EXPECT_EQ(from->GetListObject(), nullptr);
}

TEST_F(PropertyEditing, RowStylesInTheirOrder)
{
    // Most rows switch on more than one state, so that each shows which wins: inherited comes
    // before inheriting, then locked, then hidden by the user, then hidden by the system. The last
    // row has none of them and gets the standard style.
    const struct
    {
        bool Inherited;
        TInheritAction Action;
        bool Locked, SysLocked, Hidden, SysHidden;
        const TqvRowStyle* Style;
        bool Immediate;
    } cases[] = {
        {true, iaNormal, true, true, true, true, &StyleInheritedNormal, true},
        {true, iaInheritFormula, true, false, false, false, &StyleInherited, false},
        {true, iaInheritResult, false, false, false, false, &StyleInherited, false},
        {false, iaInheritResult, true, false, true, false, &StyleInherits, true},
        {false, iaFlatten, false, true, true, false, &StyleLocked, true},
        {false, iaNormal, false, false, true, true, &StyleHidden, true},
        {false, iaIgnore, false, false, false, true, &StyleSysHidden, true},
        {false, iaNormal, false, false, false, false, &StyleStandard, true},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(i);
        TqvProperty* p = Add(TqvTextProperty::StaticClass(), QStringLiteral("S%1").arg(i++));
        p->SetInheritAction(c.Action);
        p->SetUserLocked(c.Locked);
        p->SetSystemLocked(c.SysLocked);
        p->SetUserHidden(c.Hidden);
        p->SetSystemHidden(c.SysHidden);
        // Set last, so the setters above act on a property that is not yet inherited.
        p->SetIsInherited(c.Inherited);
        EXPECT_STREQ(p->GetStyle()->Name, c.Style->Name);
        // Immediate editing is refused when the property is inherited and its action is
        // iaInheritFormula or iaInheritResult. The action alone does not refuse it, as the fourth
        // row shows.
        EXPECT_EQ(p->ImmdediateEditFormula(), c.Immediate);
    }
    EXPECT_EQ(StyleInheritedNormal.Background, qRgb(228, 252, 228));
    EXPECT_TRUE(StyleGroups.Bold);
    EXPECT_EQ(StyleGroups.FontSize, 10);
}

// Any property whose result is text runs as a Pascal-like script through the
// installed runner; the result comes back.
TEST_F(PropertyEditing, NonScriptPropertyRunsItsTextAsAScript)
{
    TqvProperty* p = Add(TqvTextProperty::StaticClass(), QStringLiteral("Calc"), QStringLiteral("Result := Width + 1;"));
    auto* s = static_cast<TqvScriptProperty*>(Add(TqvScriptProperty::StaticClass(), QStringLiteral("Basic"),
                                                 QStringLiteral("Result = Width & \"!\"")));
    s->SetScriptLanguage(qvlBasic);
    // Declares the name under which the script sees its first argument, so "4" is passed as Width
    // and the result is "4!".
    s->SetParameters(QStringLiteral("Width"));
    Value r;
    RunPropertyScript(p, {}, r); // "Width" is not declared for a text property
    // A script that fails reports one message and does not throw into the caller.
    EXPECT_EQ(Dialogs.Messages.size(), 1);
    RunPropertyScript(s, {QStringLiteral("4")}, r);
    EXPECT_EQ(VarToStringDef(r, QString()), QStringLiteral("4!"));
    TqvProperty* text = Add(TqvTextProperty::StaticClass(), QStringLiteral("T"), QStringLiteral("Result := 'ok';"));
    text->ExecuteScript({}, r);
    EXPECT_EQ(VarToStringDef(r, QString()), QStringLiteral("ok"));
}

// A program started from a property gets its parameters as an argument
// list in its own folder, in the "Sidebar" mode (any case) as in the plain
// mode (no "_Embed" sibling, or one naming no embedding): quotes, ";" and
// "$()" arrive as written, one argument each, and no shell runs.
TEST_F(PropertyEditing, ProgramGetsItsArgumentsWithoutAShellInEveryMode)
{
    // The entries are the values of the "_Embed" sibling; nullptr means that the sibling is not
    // created at all.
    const char* const embeds[] = {"sidebar", nullptr, "Window"};
    for (const char* embed : embeds) {
        SCOPED_TRACE(embed ? embed : "(none)");
        TempDataDir dir;
        // The folder name contains a blank, so the path must reach the system in one piece. The
        // script writes to args.tmp and then renames it, so that the wait below never meets a
        // half-written args.txt. Both names are relative and land in the folder the program was
        // started in.
        const QString program = dir.writeFile(QStringLiteral("tool dir/record.sh"),
                                              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.tmp\n"
                                              "mv args.tmp args.txt\n");
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        // Clears what the previous pass left. Without this, the "sidebar" setting would carry over
        // into the pass that is meant to have none.
        Item->Properties()->Delete(QStringLiteral("Tool"));
        Item->Properties()->Delete(QStringLiteral("Tool_Parameters"));
        Item->Properties()->Delete(QStringLiteral("Tool_Embed"));
        auto* tool =
            static_cast<TqvScriptProperty*>(Add(TqvScriptProperty::StaticClass(), QStringLiteral("Tool"), program));
        tool->SetScriptLanguage(qvlExecute);
        Add(TqvTextProperty::StaticClass(), QStringLiteral("Tool_Parameters"),
            QStringLiteral("\"say \\\"hi\\\" now\" a;b \"$(touch pwned)\""));
        if (embed)
            Add(TqvTextProperty::StaticClass(), QStringLiteral("Tool_Embed"), QLatin1String(embed));
        Value r;
        tool->Execute({}, r);
        // The program runs on its own and hands nothing back, so the result is null.
        EXPECT_TRUE(r.IsNull());
        const QString out = dir.filePath(QStringLiteral("tool dir/args.txt"));
        // Execute may return before the program has finished, so the file is polled every 20 ms
        // for up to 10 seconds.
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(out) && t.elapsed() < 10000)
            QThread::msleep(20);
        ASSERT_TRUE(QFile::exists(out));
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // One line for each argument: the quoted part keeps its blanks and its escaped quotes, and
        // "a;b" is not split at the semicolon.
        EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("say \"hi\" now\na;b\n$(touch pwned)\n"));
        // A shell would have carried out the command inside "$()" and created this file.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("tool dir/pwned"))));
    }
}

} // namespace
