// Basic-like dialect of the script engine: the same programs in both dialects
// give the same results, then the forms only Basic has.
#include <gtest/gtest.h>

#include "base/qvNumberFormat.h"
#include "platform/scripter/qsEngine.h"
#include "qsTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qsBasicTestFile {

namespace {

// One program written twice, with the text both versions must give. A run that ends in an error is
// compared by its text too, and that text starts with the place in the source. The two versions
// are laid out differently, so an error row needs a second expected text for Basic, while a row
// that gives a value needs one text for both.
struct Pair
{
    const char* Name;
    const char* Pascal;
    const char* Basic;
    const char* Result;      // equal in both dialects
    // An empty string means that Result holds for Basic as well. It must not be a null pointer,
    // because the test reads its first character to choose between the two texts.
    const char* BasicError;  // line:column in the Basic source when it differs from Result's
};

// Some results show a rule at work. The first row is 7 + 12 - 3 + 2 = 18, with the integer
// division and the remainder taken before the sums. Round(2.5) gives 2, as the half goes to the
// even neighbour, so "2.50" and "2" join to "2.502". The while loop passes 1, 3, 9, 27 and 81 and
// stops at 243. In the division rows the column is that of the operator, not of the statement: div
// stands at 4:15 and the backslash at 3:12. Changing the spacing of an error row's source
// therefore changes its expected text.
const Pair kBoth[] = {
    {"arithmetic", "begin Result := 7 + 3 * 4 - 10 div 3 + 17 mod 5; end.", "Result = 7 + 3 * 4 - 10 \\ 3 + 17 Mod 5", "18", ""},
    {"float division and rounding", "begin Result := FormatFloat('0.00', 10 / 4) + IntToStr(Round(2.5)); end.",
     "Result = FormatFloat(\"0.00\", 10 / 4) & IntToStr(Round(2.5))", "2.502", ""},
    {"strings", "var s: String; begin s := Trim('  Hello '); Result := UpperCase(s) + Copy(s, 2, 3) + IntToStr(Length(s)); end.",
     "Dim s\ns = Trim(\"  Hello \")\nResult = UpperCase(s) & Copy(s, 2, 3) & IntToStr(Length(s))", "HELLOell5", ""},
    {"quotes in strings", "begin Result := 'say \"hi\" it''s'; end.", "Result = \"say \"\"hi\"\" it's\"", "say \"hi\" it's", ""},
    {"for loop", "var i, n: Integer; begin n := 0; for i := 1 to 10 do n := n + i; Result := n; end.",
     "Dim i, n\nn = 0\nFor i = 1 To 10\n  n = n + i\nNext i\nResult = n", "55", ""},
    {"while loop", "var i: Integer; begin i := 1; while i < 100 do i := i * 3; Result := i; end.",
     "Dim i\ni = 1\nWhile i < 100\n  i = i * 3\nWend\nResult = i", "243", ""},
    {"recursion", "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n-1) + Fib(n-2); end;\nbegin Result := Fib(15); end.",
     "Function Fib(n)\n  If n < 2 Then Fib = n Else Fib = Fib(n - 1) + Fib(n - 2)\nEnd Function\nResult = Fib(15)", "610", ""},
    {"by-reference arguments",
     "procedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t; end;\n"
     "var x, y: Integer; begin x := 1; y := 2; Swap(x, y); Result := IntToStr(x) + IntToStr(y); end.",
     "Sub Swap(ByRef a, ByRef b)\n  Dim t\n  t = a: a = b: b = t\nEnd Sub\nDim x, y\nx = 1: y = 2\nSwap x, y\nResult = IntToStr(x) & IntToStr(y)", "21", ""},
    {"by-value arguments stay",
     "procedure P(a: Integer); begin a := 99; end;\nvar x: Integer; begin x := 5; P(x); Result := x; end.",
     "Sub P(ByVal a)\n  a = 99\nEnd Sub\nDim x\nx = 5\nP x\nResult = x", "5", ""},
    {"host by-reference argument", "var i: Integer; begin if Bag.Find('two', i) then Result := i; end.",
     "Dim i\nIf Bag.Find(\"two\", i) Then Result = i", "2", ""},
    {"host global by-reference", "var x: Integer; begin x := 21; Twice(x); Result := x; end.", "Dim x\nx = 21\nTwice x\nResult = x", "42", ""},
    {"host optional argument", "begin Result := Greet('Ann') + '/' + Greet('Bob', 'Hi'); end.",
     "Result = Greet(\"Ann\") & \"/\" & Greet(\"Bob\", \"Hi\")", "Hello, Ann/Hi, Bob", ""},
    {"indexed default property", "begin Bag[1] := 'uno'; Result := Bag[1] + Bag.Items[2] + IntToStr(Bag.Count); end.",
     "Bag(1) = \"uno\"\nResult = Bag(1) & Bag.Items(2) & Bag.Count", "unotwo3", ""},
    {"host constant", "ItemPath", "ItemPath", "\\Job\\Wall", ""},
    {"bare expression", "1 + 2 * 3", "1 + 2 * 3", "7", ""},
    {"TStringList", "var l: TStringList; begin l := TStringList.Create; l.Add('b'); l.Add('a'); l.Sort; Result := l[0] + l.Strings[1] + IntToStr(l.Count); l.Free; end.",
     "Dim l\nSet l = TStringList.Create\nl.Add \"b\"\nl.Add(\"a\")\nl.Sort\nResult = l(0) & l.Strings(1) & l.Count\nl.Free", "ab2", ""},
    {"caught error", "begin try Result := StrToInt('abc'); except on E: EConvertError do Result := 'caught: ' + E.Message; end; end.",
     "Try\n  Result = StrToInt(\"abc\")\nCatch E As EConvertError\n  Result = \"caught: \" & E.Message\nEnd Try", "caught: 'abc' is not a valid integer value", ""},
    {"run-time error with its place", "var a, b: Integer;\nbegin\n  a := 1; b := 0;\n  Result := a div b;\nend.",
     "Dim a, b\na = 1: b = 0\nResult = a \\ b", "4:15 Division by zero", "3:12 Division by zero"},
    {"raised error in a routine", "procedure Fail;\nbegin\n  raise Exception.Create('bad thing');\nend;\nbegin Fail; end.",
     "Sub Fail\n  Throw New Exception(\"bad thing\")\nEnd Sub\nFail", "3:3 bad thing", "2:3 bad thing"},
    {"undeclared identifier", "begin\n  Result := Foo + 1;\nend.", "\nResult = Foo + 1", "2:13 Undeclared identifier: 'Foo'", "2:10 Undeclared identifier: 'Foo'"},
    {"arity message", "begin\n  Result := Greet;\nend.", "\nResult = Greet", "2:13 Not enough actual parameters for method 'Greet'. Expected 1 to 2 parameters",
     "2:10 Not enough actual parameters for method 'Greet'. Expected 1 to 2 parameters"},
};

// Runs each row once per dialect and compares both runs with fixed texts rather than with each
// other, so an error that both dialects share still shows up.
TEST(BasicDialect, SameProgramsGiveEqualResultsInBothDialects)
{
    // Expected texts such as "2.502" contain a decimal point, so the number format is put to its
    // default-constructed state before the first program runs.
    SetNumberFormat(TqvNumberFormat{});
    for (const Pair& p : kBoth) {
        // All rows share the two checks below, so the row's name has to be added to a failure
        // message. The checks are EXPECT and not ASSERT, which lets the remaining rows run after
        // one has failed.
        SCOPED_TRACE(p.Name);
        EXPECT_EQ(qsRunText(qdPascal, p.Pascal).toStdString(), p.Result);
        // The first character of BasicError decides: for "4:15 Division by zero" in Pascal the
        // Basic text "3:12 Division by zero" is taken, while an empty BasicError falls back to
        // Result.
        EXPECT_EQ(qsRunText(qdBasic, p.Basic).toStdString(), *p.BasicError ? p.BasicError : p.Result);
    }
}

// A program for the Basic dialect alone. Values and errors share one expected text, so a row that
// should fail needs no flag; it simply expects a text that begins with the error's place.
struct Case
{
    const char* Name;
    const char* Source;
    const char* Result; // the run's value as text, or "line:column message"
};

// Traces for the less obvious rows: -2 ^ 2 is -4 and 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64, as powers
// group from the left. The step 0.25 is exact in binary, so the loop reaches 1. Bump x + 10
// changes a temporary and leaves x at 1; the next Bump x makes it 2. Under Resume Next the whole
// failing statement is dropped, so s keeps "a", and an If whose condition fails does not enter its
// Then part. An error inside P leaves P and resumes after the call, which gives "13".
const Case kBasic[] = {
    {"Result = condition", "Result = 1 > 0", "True"},
    {"Result = text condition", "Result = \"a\" = \"b\" Or 2 >= 2", "True"},
    {"case-insensitive", "DIM X\nx = 2\nRESULT = X + 1", "3"},
    {"Dim As with initial value", "Dim a As Integer = 4, b As String = \"x\"\nResult = b & a", "x4"},
    {"implicit variables", "n = 3\nFor k = 1 To 2\n  n = n * 2\nNext\nResult = n", "12"},
    {"Option Explicit refuses implicit variables", "Option Explicit\nn = 3", "2:1 Undeclared identifier: 'n'"},
    {"comments and Rem", "' a comment\nRem another\nResult = 5 ' trailing\n", "5"},
    {"line continuation", "Result = 1 + _\n   2 + _\n   3", "6"},
    {"continuation inside a call", "Result = Greet(\"Ann\", _\n  \"Hi\")", "Hi, Ann"},
    {"ampersand and hex", "Result = \"x\" & &HFF & \"-\" & (&H10 + 1)", "x255-17"},
    {"power binds tighter than the sign", "Result = -2 ^ 2 & \",\" & 2 ^ -1 & \",\" & 2 ^ 3 ^ 2", "-4,0.5,64"},
    {"If ElseIf Else", "Function K(x)\n  If x < 0 Then\n    K = \"neg\"\n  ElseIf x = 0 Then\n    K = \"zero\"\n  Else\n    K = \"pos\"\n  End If\nEnd Function\nResult = K(-1) & K(0) & K(3)", "negzeropos"},
    {"single-line If with Else and several statements", "Dim a, b\nIf 1 > 2 Then a = 1: b = 1 Else a = 2: b = 3\nResult = a & b", "23"},
    {"For Step", "Dim s\nFor i = 10 To 1 Step -3\n  s = s & i & \" \"\nNext\nResult = s", "10 7 4 1 "},
    {"For with a fractional step", "Dim s\nFor x = 0 To 1 Step 0.25\n  s = s & x & \";\"\nNext\nResult = s", "0;0.25;0.5;0.75;1;"},
    {"For with a computed step", "Dim s, st\nst = 2\nFor i = 1 To 7 Step st\n  s = s & i\nNext\nResult = s", "1357"},
    {"For Each over an array and a list", "Dim a(2), s\na(0) = \"x\": a(1) = \"y\": a(2) = \"z\"\nFor Each v In a\n  s = s & v\nNext\nFor Each v In Bag\n  s = s & \"+\" & v\nNext\nResult = s", "xyz+zero+one+two"},
    {"Do While and Do Until", "Dim i, j\nDo While i < 5\n  i = i + 1\nLoop\nDo Until j >= 3\n  j = j + 1\nLoop\nResult = i & j", "53"},
    {"Do Loop While and Loop Until run once", "Dim i, j\nDo\n  i = i + 1\nLoop While i < 0\nDo\n  j = j + 10\nLoop Until j > 25\nResult = i & \",\" & j", "1,30"},
    {"Select Case with ranges, lists and Is", "Function K(x)\n  Select Case x\n    Case 1, 2\n      K = \"low\"\n    Case 3 To 5\n      K = \"mid\"\n    Case Is > 100\n      K = \"huge\"\n    Case Else\n      K = \"high\"\n  End Select\nEnd Function\nResult = K(2) & K(4) & K(9) & K(500)", "lowmidhighhuge"},
    {"Select Case on strings", "Select Case \"b\"\n  Case \"a\": Result = 1\n  Case \"b\", \"c\": Result = 2\nEnd Select", "2"},
    {"Exit Function", "Function F(x)\n  F = \"early\"\n  If x > 0 Then Exit Function\n  F = \"late\"\nEnd Function\nResult = F(1) & F(0)", "earlylate"},
    {"Exit Sub", "Dim s\nSub P()\n  s = s & \"a\"\n  Exit Sub\n  s = s & \"b\"\nEnd Sub\nP\nResult = s", "a"},
    {"Exit For leaves the For from inside a Do", "Dim n\nFor i = 1 To 10\n  Do\n    n = n + 1\n    If i = 3 Then Exit For\n    Exit Do\n  Loop\nNext\nResult = n & \",\" & i", "3,3"},
    {"Exit Do and Exit While", "Dim i, j\nDo\n  i = i + 1\n  If i = 4 Then Exit Do\nLoop\nWhile True\n  j = j + 1\n  If j = 2 Then Exit While\nWend\nResult = i & j", "42"},
    {"Try Catch Finally", "Dim log\nTry\n  Try\n    log = \"a\"\n    Throw New Exception(\"x\")\n  Finally\n    log = log & \"f\"\n  End Try\nCatch e\n  log = log & \"c:\" & e.Message\nEnd Try\nResult = log", "afc:x"},
    {"Catch picks the class", "Try\n  Result = 1 \\ 0\nCatch e As EConvertError\n  Result = \"conv\"\nCatch e As EDivByZero\n  Result = \"div\"\nEnd Try", "div"},
    {"rethrow with a bare Throw", "Try\n  Try\n    Throw New Exception(\"inner\")\n  Catch\n    Throw\n  End Try\nCatch e\n  Result = \"outer got \" & e.Message\nEnd Try", "outer got inner"},
    {"On Error Resume Next", "Dim s\nOn Error Resume Next\ns = \"a\"\ns = s & (1 \\ 0)\ns = s & \"b\"\nResult = s", "ab"},
    {"On Error Resume Next continues after a failing call", "Dim s\nSub Bad()\n  Throw New Exception(\"x\")\nEnd Sub\nOn Error Resume Next\nBad\ns = \"after\"\nIf StrToInt(\"q\") = 1 Then s = \"wrong\"\nResult = s", "after"},
    {"Err tells of the error passed over", "On Error Resume Next\nDim a, s\ns = Err.Number\na = 1 \\ 0\ns = s & Err.Number & Err.Description\nErr.Clear\nResult = s & Err.Number & Err.Description", "01Division by zero0"},
    {"On Error GoTo 0 ends resuming", "On Error Resume Next\nDim a\na = 1 \\ 0\nOn Error GoTo 0\na = 1 \\ 0", "5:7 Division by zero"},
    {"errors in a routine do not resume in it", "Dim s\nSub P()\n  s = s & \"1\"\n  s = s & (1 \\ 0)\n  s = s & \"2\"\nEnd Sub\nOn Error Resume Next\nP\ns = s & \"3\"\nResult = s", "13"},
    {"ByRef default for an expression argument", "Sub Bump(ByRef a)\n  a = a + 1\nEnd Sub\nDim x\nx = 1\nBump x + 10\nBump x\nResult = x", "2"},
    {"ByRef element of an array", "Sub Bump(ByRef a)\n  a = a + 1\nEnd Sub\nDim v(1)\nv(1) = 5\nBump v(1)\nResult = v(1)", "6"},
    {"Optional parameters", "Function G(a, Optional b = \"!\")\n  G = a & b\nEnd Function\nResult = G(\"x\") & G(\"y\", \"?\")", "x!y?"},
    {"ReDim and ReDim Preserve", "Dim a()\nReDim a(2)\na(2) = \"k\"\nReDim Preserve a(4)\na(4) = \"m\"\nResult = High(a) & a(2) & a(4)", "4km"},
    {"Call statement", "Dim s\nSub P(x)\n  s = s & x\nEnd Sub\nCall P(\"a\")\nP (\"b\")\nResult = s", "ab"},
    {"Is Nothing and TypeOf", "Dim o, l\nSet l = New TStringList\nResult = (o Is Nothing) And Not (l Is Nothing) And TypeOf l Is TStrings", "True"},
    {"Function result stays apart from Result", "Function F()\n  F = 2\nEnd Function\nResult = F() + 1", "3"},
    {"Result written inside a routine", "Sub SetIt()\n  Result = \"set\"\nEnd Sub\nSetIt", "set"},
    {"Not, And, Or, Xor on integers and booleans", "Result = (6 And 3) & (6 Or 3) & (6 Xor 3) & (Not True) & (True Xor False)", "275FalseTrue"},
    {"syntax error: missing Then", "Dim a\nIf a = 1\n  a = 2\nEnd If", "2:9 'Then' expected but end of line found"},
    {"syntax error: missing End If", "Dim a\nIf a = 1 Then\n  a = 2\n", "4:1 'End If' expected but end of file found"},
    {"syntax error: Next without For", "Dim a\nNext", "2:1 Statement expected but Next found"},
    {"Exit For outside a For", "Do\n  Exit For\nLoop", "2:3 No loop of this kind to leave"},
    {"On Error GoTo a label is refused", "On Error GoTo Handler", "1:15 On Error GoTo a label is not supported; use Try ... Catch"},
};

TEST(BasicDialect, ProgramsRunToTheirResultsOrErrors)
{
    // Rows such as the fractional For step expect "0.25" with a point, so this test sets the
    // number format itself and does not rely on another test having run first.
    SetNumberFormat(TqvNumberFormat{});
    for (const Case& c : kBasic) {
        SCOPED_TRACE(c.Name);
        // The text must match in full, so for the error rows the line, the column and the wording
        // are all fixed. A reworded engine message has to be changed here too.
        EXPECT_EQ(qsRunText(qdBasic, c.Source).toStdString(), c.Result);
    }
}

// The script object of the binding defines a global "Result" property for
// the Basic-like dialect: scripts, bare expressions and routines write it.
TEST(BasicDialect, HostResultPropertyReceivesResult)
{
    // Storage on the host's side for the property. The callbacks below hold a reference to it, so
    // it is declared before the engine and is destroyed after it.
    TqsVariant scriptResult = TqsVariant::Null();
    TqsEngine e(qdBasic);
    // With a host property of this name, writing Result in the script calls the second callback
    // and reading it calls the first. The getter is needed for "Result = Result * 2", which must
    // read back the 5 just written to arrive at 10.
    e.DefineProperty(QStringLiteral("Result"), tkVariant,
        [&](TqsCallContext& ctx) { ctx.SetResult(scriptResult); },
        [&](TqsCallContext& ctx) { scriptResult = ctx.Value(); });
    // The rows write the property from the main program, by reading it back, from inside a Sub,
    // and through a bare expression with no assignment at all, where 2 * 21 must still arrive as
    // 42.
    const struct { const char* Source; const char* Value; } cases[] = {
        {"Result = 1 > 0", "True"},
        {"Result = 5\nResult = Result * 2", "10"},
        {"Sub P()\n  Result = \"from sub\"\nEnd Sub\nP", "from sub"},
        {"2 * 21", "42"},
    };
    // One engine runs all the sources in turn, so the property defined once above must go on
    // working after each SetSource.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        // Cleared before each run; otherwise a script that failed to write Result could pass on
        // the value left by the row before it.
        scriptResult = TqsVariant::Null();
        e.SetSource(QString::fromUtf8(c.Source));
        e.Execute();
        // Looks at the host's variable and not at what Execute returns, since the point is that
        // the value went through the property's setter.
        EXPECT_EQ(scriptResult.ToString().toStdString(), c.Value);
    }
}

// Late-bound objects are reached the same way from Basic.
TEST(BasicDialect, LateBoundMembers)
{
    TqsEngine e(qdBasic);
    // The class declares no members of its own, so every member access on its object has to be
    // answered by the DynamicInvoke callback set below.
    TqsClass* c = e.DefineClass(QStringLiteral("TDispatch"));
    // Static because the callback captures nothing and can still name a static variable. It
    // outlives the test body, hence the clear() that follows: a repeated run in the same process
    // starts with no stored properties.
    static QHash<QString, TqsVariant> props;
    props.clear();
    // Answers writes, calls and reads by name. Returning true means the member was handled; a name
    // that is neither Sum, empty nor stored earlier gives false. Writes are tested first, so an
    // assignment stores its value whatever the name is.
    c->DynamicInvoke = [](TqsCallContext& ctx, const QString& name, TqsInvokeKind kind) {
        // Names are stored in lower case and looked up in lower case below, so a script may spell
        // a property differently when it writes and when it reads it.
        if (kind == ikSet) { props[name.toLower()] = ctx.Value(); return true; }
        if (name.compare(QLatin1String("Sum"), Qt::CaseInsensitive) == 0) {
            int64_t s = 0;
            // Takes as many arguments as the call has; with none the sum stays 0.
            for (int i = 0; i < ctx.ArgCount(); ++i) s += ctx.ArgInt(i);
            ctx.SetResult(TqsVariant(s));
            return true;
        }
        // An empty name stands for the object used with an index directly: o(4) arrives here with
        // 4 as its first argument and gives "item4".
        if (name.isEmpty()) { ctx.SetResult(TqsVariant(QStringLiteral("item%1").arg(ctx.ArgInt(0)))); return true; }
        if (props.contains(name.toLower())) { ctx.SetResult(props[name.toLower()]); return true; }
        return false;
    };
    // Gives the object an address to be known by. The callback does not look at it, and being
    // static it stays valid for as long as the engine lives.
    static int dummy;
    e.AddObject(QStringLiteral("App"), &dummy, c);
    // The assignment to o.Name stores "Wall", the read gives it back, Sum adds 1 + 2 + 3 to 6, and
    // o(4) gives "item4", which joins to "Wall6item4". Set makes o refer to the host's object, so
    // all four accesses reach the same callback.
    e.SetSource(QStringLiteral("Dim o\nSet o = App\no.Name = \"Wall\"\nResult = o.Name & o.Sum(1, 2, 3) & o(4)"));
    EXPECT_EQ(e.Execute().ToString(), QStringLiteral("Wall6item4"));
}

// Basic units come from the search path with the ".bas" extension.
TEST(BasicDialect, UnitsFromTheSearchPath)
{
    // Deletes the directory with the unit in it when the test ends. It is declared first, so the
    // directory is still there while the engine exists.
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("MyUtils.bas")));
    // ASSERT ends the test here, as without the file the later checks would fail for an unrelated
    // reason.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The unit has a statement of its own besides the function. Triple(14) gives 42 only if Factor
    // = 3 has run before the main program makes the call, so this covers the unit's initialisation
    // as well as its lookup.
    f.write("Dim Factor\nFactor = 3\nFunction Triple(x)\n  Triple = x * Factor\nEnd Function\n");
    // Closing writes out what QFile still holds in its buffer; the engine opens the file by its
    // path and would otherwise find it incomplete.
    f.close();
    TqsEngine e(qdBasic);
    // The extension follows from the dialect given to the constructor, and it must match the name
    // of the file written above for Uses MyUtils to find it.
    EXPECT_EQ(e.UnitExtension, QStringLiteral(".bas"));
    e.SearchPath << dir.path();
    // The path and this switch are both set before the source with the Uses line is handed over
    // and run.
    e.UseScriptFiles = true;
    e.SetSource(QStringLiteral("Uses MyUtils\nResult = Triple(14)"));
    EXPECT_EQ(e.Execute().ToInt(), 42);
}

} // namespace

} // namespace qsBasicTestFile
