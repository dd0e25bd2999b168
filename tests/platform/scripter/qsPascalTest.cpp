// Pascal-like dialect of the script engine: programs with their results or
// their errors, host classes and the hosting interface.
#include <gtest/gtest.h>

#include "base/qvNumberFormat.h"
#include "model/qvServices.h"
#include "platform/scripter/qsEngine.h"
#include "qsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qsPascalTestFile {

namespace {

// One row of the program table. Exactly one of Result and Error decides the check: a non-empty
// Error means the run must fail, and Result is then not looked at.
struct Case
{
    // Also becomes the test's name once its punctuation is replaced, so two rows must still differ
    // after that replacement; gtest refuses duplicate names.
    const char* Name;
    const char* Source;
    const char* Result; // the run's value as text; empty when an error is expected
    // Lines and columns count from 1. An undeclared name is reported at the name: in "  Result :=
    // Foo + 1;" Foo starts at column 13. A failing operation is reported at its operator: in "
    // Result := a div b;" that is the div at column 15.
    const char* Error;  // "line:column message" of the expected error
};

// Some results are easier to check in steps. "try finally on exit and break": P adds 12, the first
// pass adds LF, and the Break in the second still runs finally and adds F, giving 12LFF. "string
// functions": Delete leaves World, Insert makes >World, Pos finds the o at 3, Copy gives bcd, so
// >World3bcdX. "while and repeat": the sum 15 doubles to 30, 60 and 120, the first value over 100.
const Case kCases[] = {
    {"bare expression", "1 + 2 * 3", "7", ""},
    {"bare string expression", "'a' + 'b'", "ab", ""},
    {"result of main block", "begin Result := 6 * 7; end.", "42", ""},
    {"statements without begin", "var x: Integer; x := 5; Result := x * x;", "25", ""},
    {"var parameters",
     "procedure Swap(var a, b: Integer);\nvar t: Integer;\nbegin t := a; a := b; b := t; end;\n"
     "var x, y: Integer;\nbegin x := 1; y := 2; Swap(x, y); Result := IntToStr(x) + IntToStr(y); end.",
     "21", ""},
    {"var parameter passed on",
     "procedure IncBy(var v: Integer; n: Integer); begin v := v + n; end;\n"
     "procedure Twice2(var v: Integer); begin IncBy(v, v); end;\n"
     "var a: Integer; begin a := 5; Twice2(a); Result := a; end.",
     "10", ""},
    {"nested functions see outer locals",
     "function Outer(n: Integer): Integer;\nvar acc: Integer;\n"
     "  procedure Add(k: Integer); begin acc := acc + k; end;\n"
     "var i: Integer;\nbegin acc := 0; for i := 1 to n do Add(i); Result := acc; end;\n"
     "begin Result := Outer(10); end.",
     "55", ""},
    {"recursion", "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n-1) + Fib(n-2); end;\nbegin Result := Fib(20); end.", "6765", ""},
    // A call's value goes straight to its target: the target keeps what the
    // routine did to it until the value arrives, and a raise leaves it alone.
    {"call's value into the variable it changed by reference",
     "function F(var v: Integer): Integer; begin v := 100; Result := v + 1; end;\n"
     "function G: Integer; var x: Integer; begin x := 1; x := F(x); Result := x; end;\nbegin Result := G; end.",
     "101", ""},
    {"nested routine's value into the outer local it reads",
     "function Outer: Integer;\nvar acc: Integer;\n"
     "  function Next: Integer; begin acc := acc + 10; Result := acc * 2; end;\n"
     "begin acc := 1; acc := Next; Result := acc; end;\nbegin Result := Outer; end.",
     "22", ""},
    {"raising call leaves its target",
     "function F: Integer; begin raise Exception.Create('no'); end;\n"
     "function G: Integer; var x: Integer; begin x := 7; try x := F; except end; Result := x; end;\n"
     "begin Result := G; end.",
     "7", ""},
    {"function name as result", "function F: Integer; begin F := 3; end; begin Result := F + 1; end.", "4", ""},
    {"exit with value", "function F(x: Integer): String; begin if x > 0 then Exit('pos'); Result := 'neg'; end;\nbegin Result := F(1) + F(-1); end.", "posneg", ""},
    {"try except catches a run-time error",
     "var s: String;\nbegin\n  try\n    s := 'x';\n    Result := StrToInt('abc');\n  except\n    on E: EConvertError do Result := 'caught: ' + E.Message;\n  end;\nend.",
     "caught: 'abc' is not a valid integer value", ""},
    {"try except with raise of an exception object",
     "begin try raise Exception.Create('boom'); except on E: Exception do Result := E.ClassName + ':' + E.Message; end; end.",
     "Exception:boom", ""},
    {"try finally runs on error and re-raises",
     "var log: String;\nbegin\n  log := '';\n  try\n    try\n      log := log + 'a';\n      raise Exception.Create('x');\n    finally\n      log := log + 'f';\n    end;\n  except\n    log := log + 'e';\n  end;\n  Result := log;\nend.",
     "afe", ""},
    {"try finally on exit and break",
     "var s: String; i: Integer;\nprocedure P; begin try s := s + '1'; Exit; finally s := s + '2'; end; end;\n"
     "begin s := ''; P; for i := 1 to 3 do try if i = 2 then Break; s := s + 'L'; finally s := s + 'F'; end; Result := s; end.",
     "12LFF", ""},
    {"case with ranges and lists",
     "function K(x: Integer): String;\nbegin case x of 1, 2: Result := 'low'; 3..5: Result := 'mid'; else Result := 'high'; end; end;\n"
     "begin Result := K(2) + K(4) + K(9); end.",
     "lowmidhigh", ""},
    {"case on strings", "var s: String; begin s := 'b'; case s of 'a': Result := 1; 'b': Result := 2; end; end.", "2", ""},
    {"for downto", "var i: Integer; s: String; begin s := ''; for i := 5 downto 1 do s := s + IntToStr(i); Result := s; end.", "54321", ""},
    {"for with continue", "var i, n: Integer; begin n := 0; for i := 1 to 10 do begin if i mod 2 = 0 then Continue; n := n + i; end; Result := n; end.", "25", ""},
    {"while and repeat", "var i, n: Integer; begin i := 0; n := 0; while i < 5 do begin i := i + 1; n := n + i; end; repeat n := n * 2; until n > 100; Result := n; end.", "120", ""},
    {"integer maths", "begin Result := IntToStr(17 div 5) + ',' + IntToStr(17 mod 5) + ',' + IntToStr(1 shl 4) + ',' + IntToStr(255 and $0F) + ',' + IntToStr(5 xor 3); end.", "3,2,16,15,6", ""},
    {"float maths and formatting", "begin Result := FormatFloat('0.00', 10 / 4) + ' ' + Format('%d-%s-%.1f', [3, 'x', 2.25]); end.", "2.50 3-x-2.3", ""},
    {"round halves to even", "begin Result := IntToStr(Round(2.5)) + IntToStr(Round(3.5)); end.", "24", ""},
    {"string functions", "var s: String; begin s := '  Hello World '; s := Trim(s); Delete(s, 1, 6); Insert('>', s, 1); Result := s + IntToStr(Pos('o', s)) + Copy('abcdef', 2, 3) + UpperCase('x'); end.", ">World3bcdX", ""},
    {"string literals", "begin Result := Length('it''s'#13#10) ; end.", "6", ""},
    {"string indexing", "var s: String; begin s := 'abc'; s[2] := 'X'; Result := s + s[3]; end.", "aXcc", ""},
    {"in and sets", "var c: String; begin c := 'e'; Result := (c in ['a'..'f']) and not (3 in [1, 2]); end.", "True", ""},
    {"short-circuit and", "var o: Variant; begin o := nil; if (o <> nil) and (o.Count > 0) then Result := 'x' else Result := 'safe'; end.", "safe", ""},
    {"static arrays", "var a: array[1..5] of Integer; i, s: Integer; begin for i := 1 to 5 do a[i] := i * i; s := 0; for i := Low(a) to High(a) do s := s + a[i]; Result := s; end.", "55", ""},
    {"const declarations fold", "const N = 4; M = N * 2 + 1; begin Result := M; end.", "9", ""},
    {"TStringList", "var l: TStringList; begin l := TStringList.Create; try l.Add('b'); l.Add('a'); l.Sort; Result := l.Text + IntToStr(l.Count) + IntToStr(l.IndexOf('b')) + l[0] + l.Strings[1]; finally l.Free; end; end.", "a\r\nb\r\n21ab", ""},
    {"with statement", "var l: TStringList; begin l := TStringList.Create; with l do begin Add('x'); Add('y'); Result := Count; end; end.", "2", ""},
    {"variants", "var v: Variant; begin v := Null; Result := VarIsNull(v) and VarIsEmpty(Unassigned) and (VarToStr(v) = ''); end.", "True", ""},
    {"is operator", "var l: TStringList; begin l := TStringList.Create; Result := (l is TStrings) and not (l is Exception); end.", "True", ""},
    {"host by-reference argument written back", "var i: Integer; begin if Bag.Find('two', i) then Result := i; end.", "2", ""},
    {"host global by-reference", "var x: Integer; begin x := 21; Twice(x); Result := x; end.", "42", ""},
    {"host optional argument", "begin Result := Greet('Ann') + '/' + Greet('Bob', 'Hi'); end.", "Hello, Ann/Hi, Bob", ""},
    {"indexed default property of a host object", "begin Bag[1] := 'uno'; Result := Bag[1] + Bag.Items[2] + IntToStr(Bag.Count); end.", "unotwo3", ""},
    {"default member called", "begin Result := Bag(0); end.", "zero", ""},
    {"host constant", "begin Result := ItemPath; end.", "\\Job\\Wall", ""},
    {"case-insensitive", "VAR X: integer; BEGIN x := 2; RESULT := X + 1 END.", "3", ""},
    {"uses a built-in unit", "uses SysUtils, Classes;\nbegin Result := 1; end.", "1", ""},
    {"compile error: undeclared identifier", "begin\n  Result := Foo + 1;\nend.", "", "2:13 Undeclared identifier: 'Foo'"},
    {"compile error: syntax", "begin\n  if 1 then\nend x", "", "3:5 Unexpected 'x' after the end of the script"},
    {"compile error: missing then", "var a: Integer;\nbegin\n  if a = 1 a := 2;\nend.", "", "3:12 'THEN' expected but a found"},
    {"arity message of a host method", "begin\n  Result := Greet;\nend.", "", "2:13 Not enough actual parameters for method 'Greet'. Expected 1 to 2 parameters"},
    {"arity message of a host class method", "var i: Integer;\nbegin\n  Bag.Find('x');\nend.", "", "3:6 Not enough actual parameters for method 'Find'. Expected 2 to 3 parameters"},
    {"arity message of a script routine", "procedure P(a, b: Integer); begin end;\nbegin P(1); end.", "", "2:7 Not enough actual parameters for method 'P'. Expected 2 to 2 parameters"},
    {"run-time error: division by zero", "var a, b: Integer;\nbegin\n  a := 1; b := 0;\n  Result := a div b;\nend.", "", "4:15 Division by zero"},
    {"run-time error in a routine", "procedure Fail;\nbegin\n  raise Exception.Create('bad thing');\nend;\nbegin Fail; end.", "", "3:3 bad thing"},
    {"run-time error: conversion", "begin\n  Result := 'abc' * 2;\nend.", "", "2:19 Could not convert variant of type (String) into type (Double)"},
    {"run-time error: list index", "var l: TStringList;\nbegin\n  l := TStringList.Create;\n  Result := l[3];\nend.", "", "4:14 List index out of bounds (3)"},
    {"float division by zero gives infinity", "var z: Double; begin z := 0; Result := 1 / z; end.", "INF", ""},
};

// Fixture for the table rows; it exists to put shared state into a known condition before each
// one.
class PascalProgram : public ::testing::TestWithParam<Case>
{
protected:
    // The number format is shared by the whole program and another test here switches it to a
    // decimal comma. Rows such as the one expecting 2.50 need the default back, whatever ran
    // before.
    void SetUp() override { SetNumberFormat(TqvNumberFormat{}); }
};

TEST_P(PascalProgram, RunsToItsResultOrError)
{
    const Case& c = GetParam();
    TqsEngine e(qdPascal);
    // A new bag for each row, because some scripts write to it: Bag[1] := 'uno' must not be seen
    // by the next row.
    TqsTestBag bag;
    // The host names have to be registered before Execute, which compiles the source and would
    // otherwise report them as undeclared.
    qsRegisterTestHost(e, bag);
    e.SetSource(QString::fromUtf8(c.Source));
    if (*c.Error) {
        try {
            e.Execute();
            // Reached when the script ran to its end. FAIL also returns from the test body, so the
            // code for expected results below is not run.
            FAIL() << "no error; expected " << c.Error;
        } catch (const EqsScriptError& err) {
            EXPECT_EQ(qsErrorText(err).toStdString(), c.Error);
            // The message must state the position in words too, and agree with Line() and
            // Column().
            EXPECT_TRUE(err.Message().contains(QStringLiteral("(line %1, column %2)").arg(err.Line()).arg(err.Column())));
        }
        return;
    }
    try {
        const TqsVariant v = e.Execute();
        EXPECT_EQ(v.ToString().toStdString(), c.Result);
    } catch (const EqsScriptError& err) {
        FAIL() << err.what();
    }
}

// gtest accepts only letters, digits and underscores in a test name, so each other character is
// replaced by one underscore: "compile error: syntax" becomes compile_error__syntax.
INSTANTIATE_TEST_SUITE_P(Table, PascalProgram, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.Name;
    // The cast to unsigned char in the loop is needed because isalnum is undefined for negative
    // values, which a plain char can hold.
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// Objects that a run makes are freed at its end; the engine can run again.
TEST(PascalEngine, FreesObjectsAndRunsAgain)
{
    // Static so that the lambdas below can count without capturing it. It rises in Create and
    // falls in the destructor, so 0 at the end means as many frees as creations.
    static int alive = 0;
    TqsEngine e(qdPascal);
    TqsClass* c = e.DefineClass(QStringLiteral("TCounter"));
    // Receives the pointer that Create handed to MakeObject, so the cast and delete must match the
    // new int there.
    c->Destructor = [](void* p) { --alive; delete static_cast<int*>(p); };
    c->DefineMethod(QStringLiteral("Create"), 0, tkObject, c, [](TqsCallContext& ctx) {
        ++alive;
        ctx.SetResult(ctx.MakeObject(new int(0)));
    }, true);
    // Covers both ways an object ends: the script frees b, while a is still held when the
    // exception stops the run. The count goes 1, 2, 1 and then 0. A leak of a would leave 1, and
    // freeing b twice would give -1.
    e.SetSource(QStringLiteral("var a, b: TCounter; begin a := TCounter.Create; b := TCounter.Create; b.Free; raise Exception.Create('x'); end."));
    EXPECT_THROW(e.Execute(), EqsScriptError);
    EXPECT_EQ(alive, 0);
    // A failed run must also clear the running state, or the next Execute on this engine would be
    // refused as re-entry.
    EXPECT_FALSE(e.Running());
    e.SetSource(QStringLiteral("Result := 1"));
    EXPECT_EQ(e.Execute().ToInt(), 1);
}

// Constants keep their slot: a new value reaches the next run of the same
// compiled program, and the cache serves the second engine.
TEST(PascalEngine, ConstantsChangeBetweenRunsAndProgramsAreCached)
{
    // The cache is shared by all engines and tests run earlier may have filled it; without this
    // the exact sizes expected below would depend on test order.
    TqsEngine::ClearCache();
    TqsEngine e(qdPascal);
    e.AddConstant(QStringLiteral("P1"), TqsVariant(QStringLiteral("a")));
    e.SetSource(QStringLiteral("P1 + '!'"));
    EXPECT_EQ(e.Execute().ToString(), QStringLiteral("a!"));
    // Adding a constant under a known name replaces its value. The source is not set again and the
    // cache still holds one program, so the new value reaches code that is already compiled.
    e.AddConstant(QStringLiteral("P1"), TqsVariant(QStringLiteral("b")));
    EXPECT_EQ(e.Execute().ToString(), QStringLiteral("b!"));
    EXPECT_EQ(TqsEngine::CacheSize(), 1);
    // Same source and same registered names, so the cache does not grow, yet this engine must see
    // its own "c" and not the first engine's value.
    TqsEngine e2(qdPascal);
    e2.AddConstant(QStringLiteral("P1"), TqsVariant(QStringLiteral("c")));
    e2.SetSource(QStringLiteral("P1 + '!'"));
    EXPECT_EQ(e2.Execute().ToString(), QStringLiteral("c!"));
    EXPECT_EQ(TqsEngine::CacheSize(), 1);
    // A different registration shape compiles anew.
    TqsEngine e3(qdPascal);
    // This engine never registers P1. If the cache looked at the source text alone, it would hand
    // over the stored program; instead compiling fails on the unknown name.
    e3.SetSource(QStringLiteral("P1 + '!'"));
    EXPECT_THROW(e3.Execute(), EqsScriptError);
}

// A running engine is never re-entered.
TEST(PascalEngine, RefusesReentry)
{
    TqsEngine e(qdPascal);
    // Calls Execute on the very engine that is running it. The refusal has to arrive as an error
    // that the script's own except can catch.
    e.DefineMethod(QStringLiteral("Again"), 0, tkNone, nullptr, [](TqsCallContext& ctx) { ctx.Engine().Execute(); });
    // "refused" can come only from the except branch, so the test fails if the inner Execute
    // returns normally.
    e.SetSource(QStringLiteral("begin try Again; except Result := ExceptionMessageOr; end; end."));
    // Registering after SetSource is fine, since names are looked up when Execute compiles.
    e.DefineMethod(QStringLiteral("ExceptionMessageOr"), 0, tkString, nullptr, [](TqsCallContext& ctx) { ctx.SetResult(TqsVariant(QStringLiteral("refused"))); });
    EXPECT_EQ(e.Execute().ToString(), QStringLiteral("refused"));
}

// Late binding: members that a class resolves at run time.
TEST(PascalEngine, LateBoundMembers)
{
    TqsEngine e(qdPascal);
    TqsClass* c = e.DefineClass(QStringLiteral("TDispatch"));
    // Static so that the handler can reach it without a capture, and cleared because it would
    // otherwise keep its entries when the test is repeated in one process.
    static QHash<QString, TqsVariant> props;
    props.clear();
    // Decides at run time what each member means. Returning true says the call was handled;
    // returning false makes the engine raise the undeclared identifier error checked at the end.
    c->DynamicInvoke = [](TqsCallContext& ctx, const QString& name, TqsInvokeKind kind) {
        // Names are stored in lower case and looked up the same way, which keeps members
        // case-insensitive like the rest of the dialect.
        if (kind == ikSet) { props[name.toLower()] = ctx.Value(); return true; }
        if (name.compare(QLatin1String("Sum"), Qt::CaseInsensitive) == 0) {
            int64_t s = 0;
            for (int i = 0; i < ctx.ArgCount(); ++i) s += ctx.ArgInt(i);
            ctx.SetResult(TqsVariant(s));
            return true;
        }
        // An empty name means the object itself was called or indexed: o(4) and o[5] both arrive
        // here and give item4 and item5.
        if (name.isEmpty()) { ctx.SetResult(TqsVariant(QStringLiteral("item%1").arg(ctx.ArgInt(0)))); return true; }
        if (props.contains(name.toLower())) { ctx.SetResult(props[name.toLower()]); return true; }
        return false;
    };
    // Serves just as an address for the host object; the handler never reads the instance.
    static int dummy;
    e.AddObject(QStringLiteral("App"), &dummy, c);
    // Going through a Variant leaves the members to be found at run time. The parts are Wall, then
    // 1 + 2 + 3 = 6, then item4 and item5.
    e.SetSource(QStringLiteral("var o: Variant; begin o := App; o.Name := 'Wall'; Result := o.Name + IntToStr(o.Sum(1, 2, 3)) + o(4) + o[5]; end."));
    EXPECT_EQ(e.Execute().ToString(), QStringLiteral("Wall6item4item5"));
    e.SetSource(QStringLiteral("begin\n  Result := App.Missing;\nend."));
    try {
        e.Execute();
        FAIL();
    } catch (const EqsScriptError& err) {
        // The name is reported as the script spells it, not in the lower case used for the lookup.
        EXPECT_EQ(err.ErrorText(), QStringLiteral("Undeclared identifier: 'Missing'"));
        EXPECT_EQ(err.Line(), 2);
    }
}

// ShowMessage and InputBox go through the dialog service.
TEST(PascalEngine, DialogsThroughTheService)
{
    struct Dialogs : IqvDialogService
    {
        QStringList Shown;
        void ShowMessage(const QString& AMsg) override { Shown << AMsg; }
        // Returning true accepts the dialog, so InputBox gives the changed AValue. The default
        // 'def' is overwritten, and the expected Q-answer shows that the prompt was passed
        // through.
        bool InputQuery(const QString&, const QString& APrompt, QString& AValue) override
        {
            AValue = APrompt + QStringLiteral("-answer");
            return true;
        }
    } dialogs;
    // The service is one shared pointer, so the earlier one is kept to be put back.
    IqvDialogService* old = DialogService();
    SetDialogService(&dialogs);
    TqsEngine e(qdPascal);
    e.SetSource(QStringLiteral("begin ShowMessage('hi'); Result := InputBox('Cap', 'Q', 'def'); end."));
    EXPECT_EQ(e.Execute().ToString(), QStringLiteral("Q-answer"));
    // Must happen before the test returns: dialogs is a local object, and the service would be
    // left pointing at it after its end.
    SetDialogService(old);
    EXPECT_EQ(dialogs.Shown, QStringList{QStringLiteral("hi")});
}

// Units come from the search path only when script files are allowed.
TEST(PascalEngine, UnitsFromTheSearchPath)
{
    QTemporaryDir dir;
    // The file's base name has to match the name in the uses clause, as that is how the unit is
    // found on the search path.
    QFile f(dir.filePath(QStringLiteral("MyUtils.pas")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("unit MyUtils;\ninterface\nfunction Triple(x: Integer): Integer;\nimplementation\n"
            "function Triple(x: Integer): Integer; begin Result := x * 3; end;\nend.\n");
    // Closing flushes the buffered text, so the engine reads the complete unit.
    f.close();
    TqsEngine e(qdPascal);
    e.SearchPath << dir.path();
    e.SetSource(QStringLiteral("uses MyUtils;\nbegin Result := Triple(14); end."));
    EXPECT_THROW(e.Execute(), EqsScriptError); // script files are off
    // The same engine and source now succeed, so the earlier failure is not remembered: with the
    // flag on, the unit is found and 14 * 3 gives 42.
    e.UseScriptFiles = true;
    EXPECT_EQ(e.Execute().ToInt(), 42);
}

// Numbers in texts follow the injected number format.
TEST(PascalEngine, CommaDecimalSeparator)
{
    TqvNumberFormat nf;
    nf.DecimalSeparator = QLatin1Char(',');
    nf.ThousandSeparator = QLatin1Char('.');
    SetNumberFormat(nf);
    TqsEngine e(qdPascal);
    // Only texts follow the format. '2,5' is read as 2.5, and 2.5 * 2 + 0.25 is written as 5,25,
    // while the literal 0.25 in the source keeps its point. In the pattern '#,##0.00' the comma
    // and point are fixed placeholders, and the output puts the set separators in their place:
    // 1.234,50.
    e.SetSource(QStringLiteral("begin Result := FloatToStr(StrToFloat('2,5') * 2 + 0.25) + ' ' + FormatFloat('#,##0.00', 1234.5); end."));
    EXPECT_EQ(e.Execute().ToString(), QStringLiteral("5,25 1.234,50"));
    // Puts the default back for later tests, since not all of them set the format themselves.
    SetNumberFormat(TqvNumberFormat{});
}

} // namespace

} // namespace qsPascalTestFile
