// The script runtime against the real engine: script properties of both
// dialects, parameters, errors, the settings folder and its search path, the
// script's XML element, re-entry, what a run leaves behind and the shared
// prototypes.
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "base/qvExceptions.h"
#include "model/qvChangeGroups.h"
#include "model/qvObjectGuard.h"
#include "model/qvItems.h"
#include "model/qvPropertyKinds.h"
#include "model/qvScriptProperty.h"
#include "model/qvSettings.h"
#include "scripting/qvScript.h"
#include "storage/qvRoot.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvScriptRuntimeTestFile {

namespace {

// Counts the cancels of the pointer tool, the only trace that a refused inner run leaves outside
// the script.
class CancelRecorder : public IqvPointerTools
{
public:
    void CancelCurrentTool() override { ++Cancels; }
    int Cancels = 0;
};

// Writes all calls into one list, the two directions of LockMessages as Lock and Unlock, so a test
// can check how updates and locks follow each other.
class BroadcastRecorder : public IqvFormBroadcaster
{
public:
    void BeginUpdate() override { Calls << QStringLiteral("BeginUpdate"); }
    void EndUpdate() override { Calls << QStringLiteral("EndUpdate"); }
    void LockMessages(bool ALock) override { Calls << (ALock ? QStringLiteral("Lock") : QStringLiteral("Unlock")); }
    void RefreshForms() override { Calls << QStringLiteral("RefreshForms"); }
    QStringList Calls;
};

// Needs no job, only a root in a folder of its own and the scripted dialogs, whose Messages show
// what a run reported to the user. FinalizeRoot runs in TearDown, before the members and with them
// the data folder go.
class ScriptRuntime : public ::testing::Test
{
protected:
    void SetUp() override { InitializeRoot(Data.path()); }
    void TearDown() override { FinalizeRoot(); }

    // Makes the item "Scripted" under the root on the first call and puts later scripts on the
    // same item. Its name matters: the test of ItemPath expects "\Scripted".
    TqvScriptProperty* NewScript(const QString& AName, const QString& ASource, TScriptLanguage ALanguage,
                                 const QString& AParameters = QString())
    {
        if (!Item)
            Item = TqvTreeObject::New<TqvItem>(Root(), false, QString(), QStringLiteral("Scripted"));
        // New returns the general property type. The cast holds because the class handed in is
        // that of the script property.
        auto* p = static_cast<TqvScriptProperty*>(Item->Properties()->New(TqvScriptProperty::StaticClass(), AName, ASource));
        p->SetScriptLanguage(ALanguage);
        p->SetParameters(AParameters);
        return p;
    }
    static TScript* AsScript(IqvScript* AScript) { return dynamic_cast<TScript*>(AScript); }

    TempDataDir Data;
    ScriptedDialogService Dialogs;
    TqvTreeObject* Item = nullptr;
};

// Script properties of both dialects run on the engine and give their value.
TEST_F(ScriptRuntime, ScriptPropertiesRunInTheirDialect)
{
    // Values may be shorter than the parameter list: with A and B declared and only "x" given, B
    // is an empty text and the result is "x||". The Pascal sources without begin and end show that
    // bare statements are accepted.
    const struct
    {
        TScriptLanguage Language;
        const char* Source;
        const char* Parameters;
        QStringList Values;
        QString Result;
    } cases[] = {
        {qvlBasic, "Result = 5", "", {}, QStringLiteral("5")},
        {qvlPascal, "begin Result := 6 * 7; end.", "", {}, QStringLiteral("42")},
        // Parameters declared without a value are empty texts.
        {qvlPascal, "Result := A + '|' + B + '|';", "A, B", {QStringLiteral("x")}, QStringLiteral("x||")},
        {qvlBasic, "Result = A & \"|\" & B & \"|\"", "A,B", {QStringLiteral("x")}, QStringLiteral("x||")},
        // Quoted names and blanks split as a delimited text.
        {qvlPascal, "Result := First + Second;", "\"First\" Second", {QStringLiteral("1"), QStringLiteral("2")},
         QStringLiteral("12")},
        // The owner's path reaches the script.
        {qvlPascal, "Result := ItemPath;", "", {}, QStringLiteral("\\Scripted")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        TqvScriptProperty* p = NewScript(QStringLiteral("Run"), QString::fromUtf8(c.Source), c.Language,
                                         QString::fromUtf8(c.Parameters));
        Value r;
        p->Execute(c.Values, r);
        EXPECT_EQ(VarToStringDef(r, QStringLiteral("<none>")), c.Result);
    }
    // Execute on a property has no switch here for raising errors, so an unexpected message is the
    // sign that one of the cases went wrong.
    EXPECT_TRUE(Dialogs.Messages.isEmpty()) << Dialogs.Messages.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ScriptRuntime, ExecuteLanguageGivesNullAndRunsNoScript)
{
    // The named file does not exist, yet no message may appear. The result starts as "before", so
    // the null shows that Execute really wrote it.
    TqvScriptProperty* p = NewScript(QStringLiteral("Open"), Data.filePath(QStringLiteral("missing.txt")), qvlExecute);
    Value r(QStringLiteral("before"));
    p->Execute({}, r);
    EXPECT_TRUE(r.IsNull());
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
}

// Language, type and parameters with a line break survive both XML forms
// and the attribute text; language texts read ignoring case.
TEST_F(ScriptRuntime, ScriptPropertySettingsRoundTrip)
{
    TqvScriptProperty* p = NewScript(QStringLiteral("Run"), QStringLiteral("Result = 1"), qvlBasic,
                                     QStringLiteral("A,\r\nB"));
    p->SetScriptType(sptMethod);
    using Save = void (TqvProperty::*)(pugi::xml_node);
    // Each writer is paired with its own reader; the member pointers let one loop body check both
    // XML forms.
    const struct
    {
        Save Write;
        Save Read;
    } forms[] = {{&TqvProperty::SaveToXML, &TqvProperty::LoadFromXML}, {&TqvProperty::SaveToNXML, &TqvProperty::LoadFromNXML}};
    for (const auto& f : forms) {
        pugi::xml_document doc;
        pugi::xml_node n = doc.append_child("Property");
        (p->*f.Write)(n);
        // The target starts as Pascal without parameters, so Basic and the parameter text can only
        // come from the XML.
        TqvScriptProperty* back = NewScript(QStringLiteral("Back"), QString(), qvlPascal);
        (back->*f.Read)(n);
        EXPECT_EQ(back->ScriptLanguage(), qvlBasic);
        EXPECT_EQ(back->ScriptType(), sptMethod);
        EXPECT_EQ(back->Parameters(), p->Parameters());
    }
    QStringList lines;
    p->GetAttributes(lines);
    // The attributes are a list of lines, so the line break inside the parameters is written as
    // %0D%0A and has to be turned back when read.
    EXPECT_TRUE(lines.contains(QStringLiteral("Parameters=A,%0D%0AB")));
    TqvScriptProperty* back = NewScript(QStringLiteral("Back"), QString(), qvlPascal);
    back->SetAttributes(lines);
    EXPECT_EQ(back->Parameters(), p->Parameters());
    EXPECT_EQ(back->ScriptType(), sptMethod);
    // The order matters: "basic" has just set Basic when "xyz" is read, so the Pascal that follows
    // shows that an unknown text resets the language instead of leaving it.
    for (const auto& [text, language] : {std::pair{"basic", qvlBasic}, std::pair{"xyz", qvlPascal}, std::pair{"EXECUTE", qvlExecute}}) {
        back->SetAttributes({QStringLiteral("ScriptLanguage=") + QLatin1String(text)});
        EXPECT_EQ(back->ScriptLanguage(), language) << text;
    }
    // The parameters split at the line break too: two names.
    Value r;
    // Only the source is replaced; the parameters are still "A,\r\nB". If the line break stuck to
    // the second name, B would not be found and the result would not be "12".
    p->SetFormula(QStringLiteral("Result = A & B"));
    p->Execute({QStringLiteral("1"), QStringLiteral("2")}, r);
    EXPECT_EQ(VarToStringDef(r, QString()), QStringLiteral("12"));
}

// A property without an owner gets no constants: the names are undeclared.
TEST_F(ScriptRuntime, ScriptOfAPropertyWithoutOwnerHasNoConstants)
{
    TqvPropertyList loose;
    // Any property can give a script, here a text property whose formula is the source. Its list
    // belongs to no object, so there is no path from which to make ItemPath.
    TqvProperty* p = loose.New(TqvTextProperty::StaticClass(), QStringLiteral("Loose"), QStringLiteral("Result := ItemPath;"));
    std::unique_ptr<IqvScript> s = p->CreateScript();
    EXPECT_EQ(s->qvProperty, nullptr);
    try {
        // The last argument true makes the error reach the catch below. The message must name
        // ItemPath, so that a failure for another reason does not pass.
        s->Execute({}, false, false, true);
        FAIL() << "ran without error";
    } catch (const EqvException& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("ItemPath"))) << e.Message().toStdString();
    }
}

// A compile error names line and column in the message box, or reaches the
// caller with HideErrors; ScriptResult keeps null.
TEST_F(ScriptRuntime, CompileErrorsShowLineAndColumnOrRaise)
{
    TScript s(&TatPascalScripter);
    s.SourceCode = QStringLiteral("begin\n  Result := Nowhere;\nend.");
    s.Execute({});
    ASSERT_EQ(Dialogs.Messages.size(), 1);
    EXPECT_TRUE(Dialogs.Messages.first().contains(QLatin1String("line 2, column"))) << Dialogs.Messages.first().toStdString();
    EXPECT_TRUE(s.ScriptResult.isNull());
    // The same failing source with errors raised instead of shown: the count of messages stays at
    // 1, so an error goes either to the box or to the caller, not to both.
    EXPECT_THROW(s.Execute({}, false, false, true), EqvException);
    EXPECT_EQ(Dialogs.Messages.size(), 1);
}

TEST_F(ScriptRuntime, ConstantsOfTheRuntime)
{
    // EscapeKey is 27 and F12Key 123, together 150. The weights 100 and 10 pack three enumeration
    // constants into one number, so a shift in one of them changes the sum. Self is the running
    // script object itself.
    const struct
    {
        const char* Source;
        QString Result;
    } cases[] = {
        {"Result := EscapeKey + F12Key;", QStringLiteral("150")},
        {"Result := ptDimension * 100 + ltAutoList * 10 + slExecute;", QStringLiteral("1542")},
        {"Result := Length(CrLf);", QStringLiteral("2")},
        {"Result := CurrentVersion;", CurrentVersion4},
        {"Result := Self.ClassName;", QStringLiteral("TScript")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        // A script made without a class is of the Pascal dialect, which these sources rely on.
        TScript s;
        s.SourceCode = QString::fromUtf8(c.Source);
        s.Execute({}, false, false, true);
        EXPECT_EQ(s.ScriptResult.toString(), c.Result);
    }
}

// The settings folder is made with its defaults and saved; the search path
// is read last line first, and missing folders leave the setting.
TEST_F(ScriptRuntime, SearchPathReadLastLineFirst)
{
    // Both folders hold a unit of the same name whose function gives the letter of its folder, so
    // the result tells which file was found first.
    TempDataDir a, b;
    const QByteArray unit = "unit Shared;\ninterface\nfunction Which: String;\nimplementation\n"
                            "function Which: String; begin Result := '%1'; end;\nend.\n";
    a.writeFile(QStringLiteral("Shared.pas"), QString::fromLatin1(unit).arg(QLatin1Char('A')).toLatin1());
    b.writeFile(QStringLiteral("Shared.pas"), QString::fromLatin1(unit).arg(QLatin1Char('B')).toLatin1());
    const QString missing = Data.filePath(QStringLiteral("no such folder"));

    // The first call makes the folder with its defaults and writes it to disk; the second call
    // further down has to return the same object and not make another.
    TqvTreeObject* folder = GetScriptSettings();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->ItemType(), QStringLiteral("Folder"));
    EXPECT_FALSE(folder->Properties()->ByName(QStringLiteral("Name"))->IsInput());
    for (const char* n : {"Allow DLL Calls", "Use Script Files"}) {
        TqvProperty* p = folder->Properties()->ByName(QLatin1String(n));
        ASSERT_NE(p, nullptr) << n;
        EXPECT_TRUE(p->IsInput());
        EXPECT_EQ(p->GetFormula(), QStringLiteral("True"));
    }
    EXPECT_TRUE(QFileInfo::exists(Data.filePath(QStringLiteral("Settings/Scripting"))));
    EXPECT_EQ(GetScriptSettings(), folder);

    // The lines are a, the missing folder, b. Read from the end they give b, a, and so the unit of
    // b wins.
    folder->Properties()->ByName(QStringLiteral("Search Path"))
        ->SetFormula(a.path() + QStringLiteral("\r\n") + missing + QStringLiteral("\r\n") + b.path());
    TScript s;
    s.SourceCode = QStringLiteral("uses Shared;\nbegin Result := Which; end.");
    s.Execute({}, false, false, true);
    EXPECT_EQ(s.ScriptResult.toString(), QStringLiteral("B"));
    EXPECT_EQ(s.Scripter()->SearchPath, QStringList({b.path(), a.path()}));
    // Only the engine's list is turned round. The setting keeps its own order, a before b, and
    // loses just the line of the missing folder.
    EXPECT_EQ(folder->Properties()->ByName(QStringLiteral("Search Path"))->GetFormula(),
              a.path() + QStringLiteral("\r\n") + b.path());
}

// The script settings a run makes or prunes are settings: undoing the
// command that ran the script leaves them, and the command's group holds
// nothing of them.
TEST_F(ScriptRuntime, ScriptSettingsStayOutOfTheRunningCommandsUndo)
{
    const QString missing = Data.filePath(QStringLiteral("no such folder"));
    // Both passes share one root: the first run has to make the settings folder, the second finds
    // it and has a missing search path to prune. Either way the run changes settings while a
    // command's group is open.
    for (const bool exists : {false, true}) {
        SCOPED_TRACE(exists ? "settings folder already there" : "first run");
        // Set before the group is opened, so that the only change of the search path within the
        // command is the pruning done by the run.
        if (exists)
            GetScriptSettings()->Properties()->ByName(QStringLiteral("Search Path"))->SetFormula(missing);
        NewChangeGroup(QStringLiteral("Run Tool"));
        TScript s;
        s.SourceCode = QStringLiteral("begin Result := 1; end.");
        s.Execute({}, false, false, true);
        PostChanges();
        TqvTreeObject* folder = Settings()->FindChild(QStringLiteral("Scripting"));
        ASSERT_NE(folder, nullptr);
        // The guard turns null if the undo deletes the folder, so this can be checked before the
        // plain pointer is used again.
        TqvGuardedRef<TqvTreeObject> guard(folder);
        CancelChanges();
        ASSERT_TRUE(guard.Get());
        // Empty is right in both passes: it is the default of a new folder and what is left after
        // pruning. Had the undo reached the settings, the second pass would show the missing path
        // again.
        EXPECT_EQ(folder->Properties()->ByName(QStringLiteral("Search Path"))->GetFormula(), QString());
        EXPECT_TRUE(QFileInfo::exists(Data.filePath(QStringLiteral("Settings/Scripting/Data.xml"))));
    }
}

TEST_F(ScriptRuntime, ScriptFilesFollowTheSetting)
{
    TempDataDir a;
    a.writeFile(QStringLiteral("Tools.pas"), "unit Tools;\ninterface\nfunction One: Integer;\nimplementation\n"
                                            "function One: Integer; begin Result := 1; end;\nend.\n");
    TqvTreeObject* folder = GetScriptSettings();
    folder->Properties()->ByName(QStringLiteral("Search Path"))->SetFormula(a.path());
    // The unit's folder is on the search path and the file is there, so the failing uses clause
    // can only come from this setting.
    folder->Properties()->ByName(QStringLiteral("Use Script Files"))->SetFormula(QStringLiteral("False"));
    folder->Properties()->ByName(QStringLiteral("Allow DLL Calls"))->SetFormula(QStringLiteral("False"));
    TScript s;
    s.SourceCode = QStringLiteral("uses Tools;\nbegin Result := One; end.");
    EXPECT_THROW(s.Execute({}, false, false, true), EqvException);
    // The engine is still there after the failed run, so the settings it was given can be read
    // from it.
    EXPECT_FALSE(s.Scripter()->UseScriptFiles);
    EXPECT_FALSE(s.Scripter()->AllowDLLCalls); // stored only: no script calls native code
    EXPECT_EQ(s.Scripter()->UnitExtension, QStringLiteral(".pas"));
}

TEST_F(ScriptRuntime, XmlElementBothWritersAndLoading)
{
    TScript s(&TatBasicScripter);
    s.Name = QStringLiteral("Tool");
    s.SourceCode = QStringLiteral("Result = 1");
    s.ReadOnly = true;
    s.ParameterList = {QStringLiteral("A"), QStringLiteral("B")};
    pugi::xml_document doc;
    pugi::xml_node one = doc.append_child("Script");
    pugi::xml_node two = doc.append_child("Script");
    s.SaveToXML(one);
    s.SaveToXML2(two);
    // The two writers differ in how they write true, "True" against "-1". The loop below loads
    // both elements with the one reader, which has to understand either form.
    EXPECT_STREQ(one.attribute("ReadOnly").value(), "True");
    EXPECT_STREQ(two.attribute("ReadOnly").value(), "-1");
    for (pugi::xml_node n : {one, two}) {
        EXPECT_STREQ(n.attribute("ScriptType").value(), "TatBasicScripter");
        EXPECT_STREQ(n.first_attribute().name(), "Name");
        TScript back(&TatPascalScripter);
        // Loading adds to the parameters already there and does not replace them, so "Kept" stays
        // in front of A and B. The class, in contrast, is exchanged from Pascal to Basic.
        back.ParameterList = {QStringLiteral("Kept")};
        back.LoadFromXML(n);
        EXPECT_EQ(back.ScripterClass, &TatBasicScripter);
        EXPECT_EQ(back.Name, s.Name);
        EXPECT_EQ(back.SourceCode, s.SourceCode);
        EXPECT_TRUE(back.ReadOnly);
        EXPECT_EQ(back.ParameterList, QStringList({QStringLiteral("Kept"), QStringLiteral("A"), QStringLiteral("B")}));
    }
    s.ReadOnly = false;
    s.ParameterList.clear();
    pugi::xml_node three = doc.append_child("Script");
    s.SaveToXML2(three);
    EXPECT_STREQ(three.attribute("ReadOnly").value(), "0");
    // Without parameters the element is left out altogether, not written empty.
    EXPECT_FALSE(three.child("Parameters"));

    // Only "TatPascalScripter" names the Pascal-like dialect; no name is "Unnamed".
    const struct
    {
        const char* Xml;
        TScripterClass Class;
    } cases[] = {
        {"<S ScriptType='TatBasicScripter'/>", &TatBasicScripter},
        {"<S/>", &TatBasicScripter},
        {"<S ScriptType='Other'/>", &TatBasicScripter},
        {"<S ScriptType='TatPascalScripter'/>", &TatPascalScripter},
    };
    for (const auto& c : cases) {
        pugi::xml_document d;
        d.load_string(c.Xml);
        // A new script starts as Pascal, so the Basic of the first three cases is set by the
        // loading, even when the attribute is absent.
        TScript t;
        t.LoadFromXML(d.first_child());
        EXPECT_EQ(t.ScripterClass, c.Class) << c.Xml;
        EXPECT_EQ(t.Name, QStringLiteral("Unnamed"));
    }
}

TEST_F(ScriptRuntime, CopyFromLeavesEngineAndResult)
{
    TScript source(&TatBasicScripter);
    source.Name = QStringLiteral("N");
    source.SourceCode = QStringLiteral("Result = 3");
    source.VersionRequired = QStringLiteral("1.2.3.4");
    source.ReadOnly = true;
    source.ParameterList = {QStringLiteral("P")};
    // The source is run first so that it has an engine and a result. Otherwise the checks that the
    // copy has neither would prove nothing.
    source.Execute({}, false, false, true);
    TScript copy;
    // "Old" must be gone afterwards: CopyFrom replaces the parameters, unlike LoadFromXML, which
    // adds to them.
    copy.ParameterList = {QStringLiteral("Old")};
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.ScripterClass, &TatBasicScripter);
    EXPECT_EQ(copy.VersionRequired, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(copy.ParameterList, QStringList{QStringLiteral("P")});
    EXPECT_TRUE(copy.ReadOnly);
    EXPECT_EQ(copy.Scripter(), nullptr);
    // Not valid means that no result was ever set, which differs from the null that a failed run
    // leaves. The copy makes its own engine when it is run below.
    EXPECT_FALSE(copy.ScriptResult.isValid());
    copy.Execute({}, false, false, true);
    EXPECT_EQ(copy.ScriptResult.toInt(), 3);
}

// A script that runs itself again while it runs: the inner call runs nothing
// and cancels the pointer tool.
TEST_F(ScriptRuntime, ReentryCancelsThePointerTool)
{
    CancelRecorder tools;
    SetPointerTools(&tools);
    TScript s;
    s.SourceCode = QStringLiteral("Count; Again; Result := 1;");
    int runs = 0;
    // Asking for the engine before the run creates it, so the test's own methods can be defined on
    // it. Execute then uses this same engine, as the dialect has not changed.
    TqsEngine* e = s.GetScripter();
    e->DefineMethod(QStringLiteral("Count"), 0, tkNone, nullptr, [&runs](TqsCallContext&) { ++runs; });
    // Count stands before Again in the source: if the inner call did run, it would count once more
    // and call itself again without end. A runs of 1 therefore shows that it was turned away.
    e->DefineMethod(QStringLiteral("Again"), 0, tkNone, nullptr, [&s](TqsCallContext&) { s.Execute({}, false, false, true); });
    s.Execute({}, false, false, true);
    // The recorder is a local object, so it is taken out of the global hook before it ends. The
    // outer run went on after the refused call and still set its result to 1.
    SetPointerTools(nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(tools.Cancels, 1);
    EXPECT_EQ(s.ScriptResult.toInt(), 1);
}

// String lists a run made are gone after it, also when it fails; the
// address sanitizer build catches a list that leaks or is freed twice.
TEST_F(ScriptRuntime, StringListsOfARunAreFreed)
{
    TScript s;
    int seen = -1;
    s.GetScripter()->DefineMethod(QStringLiteral("Tracked"), 0, tkInteger, nullptr,
                                   [&s, &seen](TqsCallContext& c) {
                                       // Reads the number of lists the script holds in the middle
                                       // of the run. Three were made and c was freed by the script
                                       // itself, so 2 are seen, and the end of the run has to free
                                       // just those.
                                       seen = int(s.StringListList.size());
                                       c.SetResult(TqsVariant(int64_t(seen)));
                                   });
    s.SourceCode = QStringLiteral("var a, b, c: TStringList;\nbegin\n  a := TStringList.Create; a.Add('x');\n"
                                  "  b := TStringList.Create; c := TStringList.Create; c.Free;\n  Tracked;\n"
                                  "  raise Exception.Create('boom');\nend.");
    EXPECT_THROW(s.Execute({}, false, false, true), EqvException);
    EXPECT_EQ(seen, 2);
    EXPECT_TRUE(s.StringListList.isEmpty());
    // The same failing source once more, now with the error shown. The first run raised its error,
    // so this one accounts for the single message, and the lists are gone on this way as well.
    s.Execute({});
    EXPECT_TRUE(s.StringListList.isEmpty());
    EXPECT_EQ(Dialogs.Messages.size(), 1);
}

TEST_F(ScriptRuntime, HeldDisplayUpdateEndsWithTheRun)
{
    BroadcastRecorder forms;
    SetFormBroadcaster(&forms);
    TScript s;
    s.GetScripter()->DefineMethod(QStringLiteral("Hold"), 0, tkNone, nullptr,
                                   [&s](TqsCallContext&) { s.BeginDisplayUpdate(); });
    // Hold is called twice, but the display is held once: a single BeginUpdate and Lock are
    // expected. The script then fails without releasing anything, so the closing calls have to
    // come from the end of the run.
    s.SourceCode = QStringLiteral("Hold; Hold; raise Exception.Create('x');");
    forms.Calls.clear(); // the set-up's own updates of the settings folder
    EXPECT_THROW(s.Execute({}, false, false, true), EqvException);
    EXPECT_FALSE(s.BeginUpdateCalled());
    // The update ends before the messages are unlocked, and the forms are refreshed last, when
    // nothing is held any more.
    EXPECT_EQ(forms.Calls.join(QLatin1Char(',')), QStringLiteral("BeginUpdate,Lock,EndUpdate,Unlock,RefreshForms"));
    SetFormBroadcaster(nullptr);
}

TEST_F(ScriptRuntime, BlankSourceAndMissingClass)
{
    TScript blank;
    blank.SourceCode = QStringLiteral(" \r\n\t");
    // The 7 is an old result that a run of blank text has to replace with null. No engine is made
    // for it.
    blank.ScriptResult = 7;
    blank.Execute({});
    EXPECT_TRUE(blank.ScriptResult.isNull());
    EXPECT_EQ(blank.Scripter(), nullptr);
    TScript none(nullptr);
    none.SourceCode = QStringLiteral("Result := 1;");
    // Although errors are to be raised here, a missing class is reported in the message box and
    // the call returns normally with a null result.
    none.Execute({}, false, false, true);
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("NoScripterClass")});
    EXPECT_TRUE(none.ScriptResult.isNull());
}

// A dialect change between two runs gives a fresh engine.
TEST_F(ScriptRuntime, DialectChangeExchangesTheEngine)
{
    TScript s;
    s.SourceCode = QStringLiteral("Result := 1;");
    // The constant is added to the Pascal engine. When the class changes, the next run makes a new
    // engine, and what was added to the old one is not carried over, as the last check shows.
    s.AddConstant(QStringLiteral("Mine"), 5);
    s.Execute({}, false, false, true);
    EXPECT_EQ(s.Scripter()->Dialect(), qdPascal);
    s.ScripterClass = &TatBasicScripter;
    s.SourceCode = QStringLiteral("Result = 2");
    s.Execute({}, false, false, true);
    EXPECT_EQ(s.Scripter()->Dialect(), qdBasic);
    EXPECT_EQ(s.ScriptResult.toInt(), 2);
    TqsVariant v;
    EXPECT_FALSE(s.Scripter()->FindConstant(QStringLiteral("Mine"), v));
}

// Scripts made from the shared prototype keep their constants to
// themselves, and the prototype is not changed by them.
TEST_F(ScriptRuntime, ScriptsShareOnlyThePrototype)
{
    TScript a, b;
    a.AddConstant(QStringLiteral("Width"), 3);
    a.SourceCode = b.SourceCode = QStringLiteral("Result := Width;");
    a.Execute({}, false, false, true);
    EXPECT_EQ(a.ScriptResult.toInt(), 3);
    // The same source as in a, but b has no Width: a constant added to one script must not reach
    // another through the prototype they share.
    EXPECT_THROW(b.Execute({}, false, false, true), EqvException);
    TqsVariant v;
    EXPECT_FALSE(ScriptPrototype(qdPascal)->FindConstant(QStringLiteral("Width"), v));
    // The engine of a points to the shared prototype itself, not to a copy, so a change to the
    // prototype would reach every script made from it.
    EXPECT_EQ(a.Scripter()->Prototype(), ScriptPrototype(qdPascal).get());
}

TEST_F(ScriptRuntime, FreeOnTerminateFreesTheScript)
{
    // Made with new because the script deletes itself when the run ends, here after a failure. The
    // pointer must not be used after Execute, so only the dialogs are checked.
    auto* s = new TScript;
    s->SourceCode = QStringLiteral("raise Exception.Create('gone');");
    s->SetFreeOnTerminate(true);
    s->Execute({}); // shown, then freed: the sanitizer build sees a leak or a double free
    EXPECT_EQ(Dialogs.Messages.size(), 1);
}

} // namespace

} // namespace qvScriptRuntimeTestFile
