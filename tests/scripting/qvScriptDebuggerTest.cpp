// The debugger on the real engine, both dialects: executable lines and
// breakpoints, stepping sequences, evaluation and watches, halting, and the
// engine freed or re-entered while paused (this program also runs under
// AddressSanitizer).
#include "platform/scripter/qsDebugger.h"

#include <gtest/gtest.h>

#include <deque>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvScriptDebuggerTestFile {

namespace {

// A script engine with a debugger whose wait function plays a list of
// commands, one per stop, recording the line of each stop.
class Debugging : public ::testing::Test
{
protected:
    // Gives the test a fresh engine and debugger, and may be called twice in one test. Commands,
    // Stops, Notes and Freed carry over, so a test that starts again has to clear what it
    // compares.
    void Start(TqsDialect ADialect, const QString& ASource)
    {
        // The old debugger goes first, so the assignment below does not free an engine that still
        // has one attached.
        Debugger.reset();
        Engine = std::make_unique<TqsEngine>(ADialect);
        TqsClass* cls = Engine->DefineClass(QStringLiteral("TTracked"));
        // A script object of this class is a plain heap integer. Its value is irrelevant; it
        // exists so that its release can be counted.
        cls->DefineMethod(QStringLiteral("Create"), 0, tkObject, cls,
                          [cls](TqsCallContext& c) { c.SetResult(c.MakeObject(new int(0), cls)); }, true);
        // Counting in the destructor lets a test tell that a halted run released its objects
        // exactly once: a leak leaves Freed at 0 and a second release would make it 2.
        cls->Destructor = [this](void* p) {
            delete static_cast<int*>(p);
            ++Freed;
        };
        Engine->DefineMethod(QStringLiteral("Note"), 1, tkNone, nullptr,
                             [this](TqsCallContext& c) { Notes << c.ArgString(0); });
        Engine->SetSource(ASource);
        Debugger = std::make_unique<TqsDebugger>(*Engine);
        // The debugger calls this at a stop, while the script's run is still on the stack. The
        // command therefore runs inside the outer Run, and a Run or step it gives only says how
        // that run goes on.
        Debugger->Wait = [this] {
            Stops << Debugger->NextLine();
            // The assertion leaves only this lambda, not the test body. It turns an unexpected
            // stop into a failure naming the line, so an empty queue also checks that a run makes
            // no further stop.
            ASSERT_FALSE(Commands.empty()) << "no command for the stop at line " << Debugger->NextLine();
            // The command leaves the queue before it is called, so whatever it sets off finds the
            // following command at the front.
            auto next = std::move(Commands.front());
            Commands.pop_front();
            next();
        };
    }
    void Then(std::function<void()> ACommand) { Commands.push_back(std::move(ACommand)); }

    // Members are destroyed in reverse order of declaration, so the debugger goes before the
    // engine it was built on.
    std::unique_ptr<TqsEngine> Engine;
    std::unique_ptr<TqsDebugger> Debugger;
    std::deque<std::function<void()>> Commands;
    QList<int> Stops;
    QStringList Notes;
    int Freed = 0;
};

const char* const kLoop = "var i, s: Integer;\n"   // 1
                          "begin\n"                 // 2
                          "  for i := 1 to 3 do begin\n"
                          "    s := s + i;\n"       // 4
                          "    // running sum\n"    // 5
                          "    if s > 100 then\n"   // 6
                          "      s := 0;\n"         // 7
                          "  end;\n"                // 8
                          "  Result := s;\n"        // 9
                          "end.\n";                 // 10

TEST_F(Debugging, ABreakpointInALoopStopsEachTurnWithTheLoopsValues)
{
    Start(qdPascal, QString::fromUtf8(kLoop));
    // Compiling first makes the executable lines known, which the breakpoint calls below depend
    // on.
    ASSERT_TRUE(Debugger->Compile());
    EXPECT_EQ(Debugger->ExecutableLines(), (QList<int>{3, 4, 6, 7, 9}));
    // Lines without a statement refuse a breakpoint.
    for (int line : {1, 2, 5, 8, 10, 11}) EXPECT_FALSE(Debugger->SetBreakpoint(line)) << line;
    ASSERT_TRUE(Debugger->SetBreakpoint(4));
    EXPECT_EQ(Debugger->BreakpointName(4), QStringLiteral("Line 4"));

    QStringList seen;
    auto look = [&] {
        const TqsEvalResult r = Debugger->Evaluate(QStringLiteral("i"));
        seen << r.ValueText() + QLatin1Char(' ') + r.TypeName();
        EXPECT_EQ(Debugger->State(), dsPaused);
        EXPECT_TRUE(Engine->Running());
    };
    Then([&] { look(); Debugger->Run(); });
    // Removing the breakpoint at the second stop lets the third turn pass, hence two stops in a
    // loop of three turns and still the full sum of 6.
    Then([&] { look(); Debugger->ClearBreakpoint(4); Debugger->Run(); });
    // This outer call returns only when the script has ended, so it alone carries the script's
    // result; the Run calls in the commands resume it.
    const TqsVariant result = Debugger->Run();
    EXPECT_EQ(result.ToString(), QStringLiteral("6"));
    EXPECT_EQ(Stops, (QList<int>{4, 4}));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1 Integer"), QStringLiteral("2 Integer")}));
    EXPECT_EQ(Debugger->State(), dsIdle);
    EXPECT_FALSE(Engine->Running());
}

// One stepping run. Lines holds the stops in order; Result is the text the script hands to Note,
// not what the run returns.
struct StepCase
{
    const char* Name;
    TqsDialect Dialect;
    const char* Source;
    bool TraceInto;
    QList<int> Lines;
    const char* Result;
};

const char* const kPascalCall = "function Twice(x: Integer): Integer;\n" // 1
                                "begin\n"                                // 2
                                "  Result := x * 2;\n"                   // 3
                                "end;\n"                                 // 4
                                "var a: Integer;\n"                      // 5
                                "begin\n"                                // 6
                                "  a := 1;\n"                            // 7
                                "  a := Twice(a);\n"                     // 8
                                "  Note(a);\n"                           // 9
                                "  Result := a;\n"                       // 10
                                "end.\n";

// Bump changes the caller's variable through ByRef, so a goes from 1 to 2, and Twice makes it 4. A
// copy passed to Bump would give 2 instead.
const char* const kBasicCall = "Function Twice(x)\n" // 1
                               "  Twice = x * 2\n"   // 2
                               "End Function\n"      // 3
                               "Sub Bump(ByRef v)\n" // 4
                               "  v = v + 1\n"       // 5
                               "End Sub\n"           // 6
                               "Dim a\n"             // 7
                               "a = 1\n"             // 8
                               "Bump a\n"            // 9
                               "a = Twice(a)\n"      // 10
                               "Note a\n"            // 11
                               "Result = a\n";       // 12

const StepCase kSteps[] = {
    {"PascalStepOver", qdPascal, kPascalCall, false, {7, 8, 9, 10}, "2"},
    {"PascalTraceInto", qdPascal, kPascalCall, true, {7, 8, 3, 9, 10}, "2"},
    {"BasicStepOver", qdBasic, kBasicCall, false, {8, 9, 10, 11, 12}, "4"},
    {"BasicTraceInto", qdBasic, kBasicCall, true, {8, 9, 5, 10, 2, 11, 12}, "4"},
};

class Stepping : public Debugging, public ::testing::WithParamInterface<StepCase>
{
};

// Each step runs one line: Trace Into enters the script's routines, Step
// Over runs them (and the host function Note) through.
TEST_P(Stepping, StepsVisitTheExpectedLines)
{
    const StepCase& c = GetParam();
    Start(c.Dialect, QString::fromUtf8(c.Source));
    // Twenty commands are more than the longest case needs, which makes seven stops. The rest stay
    // unused, so a wrong number of stops shows up in the comparison of Stops instead of as a
    // missing command.
    for (int i = 0; i < 20; ++i)
        Then([&] { c.TraceInto ? Debugger->TraceInto() : Debugger->StepOver(); });
    // The first step is given while idle: it starts the script and stops before its first
    // executable line, which is why that line heads the expected list.
    c.TraceInto ? Debugger->TraceInto() : Debugger->StepOver();
    EXPECT_EQ(Stops, c.Lines);
    EXPECT_EQ(Notes, QStringList{QString::fromUtf8(c.Result)});
    EXPECT_EQ(Debugger->State(), dsIdle);
}

// The case name becomes part of the test name, so it must be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, Stepping, ::testing::ValuesIn(kSteps),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Stepping over a line in a routine returns to its caller; a breakpoint
// inside a routine stepped over still stops.
TEST_F(Debugging, StepOverLeavesARoutineAndBreakpointsInsideStop)
{
    Start(qdPascal, QString::fromUtf8(kPascalCall));
    ASSERT_TRUE(Debugger->Compile());
    ASSERT_TRUE(Debugger->SetBreakpoint(3));
    Then([&] { Debugger->StepOver(); }); // stopped at 3 by the breakpoint
    Then([&] { Debugger->StepOver(); }); // 9, back in the main block
    Then([&] { Debugger->Run(); });      // 10
    Debugger->Run();
    EXPECT_EQ(Stops, (QList<int>{3, 9, 10}));
}

TEST_F(Debugging, EventsFollowTheStates)
{
    Start(qdPascal, QString::fromUtf8(kLoop));
    QStringList events;
    Debugger->OnRunningChanged = [&] { events << (Debugger->Running() ? "running" : "idle"); };
    Debugger->OnPauseChanged = [&] { events << (Debugger->Paused() ? "paused" : "resumed"); };
    // The line is read inside the hook, so it must already be set when the hook is called.
    Debugger->OnDebugHook = [&] { events << QStringLiteral("hook %1").arg(Debugger->NextLine()); };
    Debugger->Pause(); // the next run stops at its first line
    Then([&] { Debugger->Run(); });
    Debugger->Run();
    // The hook comes after the change to paused and before the command resumes the run. No "idle"
    // appears around the pause, because a paused run still counts as running; only its end reports
    // that.
    EXPECT_EQ(events, (QStringList{"running", "paused", "hook 3", "resumed", "idle"}));
}

// Commands given while the script runs (from a host function, as the
// editor's buttons do from its event loop) act at the next line.
TEST_F(Debugging, PauseAndHaltWhileRunningActAtTheNextLine)
{
    const char* const source = "begin\n"
                               "  Note('one');\n"   // 2
                               "  Note('two');\n"   // 3
                               "  Note('three');\n" // 4
                               "  Result := 1;\n"
                               "end.\n";
    Start(qdPascal, QString::fromUtf8(source));
    // Defining Note again replaces the fixture's version in this engine, which is why each text is
    // recorded once and not twice.
    Engine->DefineMethod(QStringLiteral("Note"), 1, tkNone, nullptr, [this](TqsCallContext& c) {
        Notes << c.ArgString(0);
        if (c.ArgString(0) == QLatin1String("one")) Debugger->Pause();
    });
    // One command is enough for both halves: the first run stops once, and the second must not
    // stop, since nothing would be left in the queue for it.
    Then([&] { Debugger->Run(); });
    EXPECT_EQ(Debugger->Run().ToString(), QStringLiteral("1"));
    EXPECT_EQ(Stops, QList<int>{3});

    Start(qdPascal, QString::fromUtf8(source));
    // Start has built a new engine with the fixture's own Note, so the version that halts has to
    // be defined anew.
    Engine->DefineMethod(QStringLiteral("Note"), 1, tkNone, nullptr, [this](TqsCallContext& c) {
        Notes << c.ArgString(0);
        if (c.ArgString(0) == QLatin1String("two")) Debugger->Halt();
    });
    // Start leaves the three notes of the first run in place; without this they would be mixed
    // into the comparison below.
    Notes.clear();
    TqsVariant result;
    EXPECT_NO_THROW(result = Debugger->Run());
    EXPECT_EQ(result.Type, vtNull);
    EXPECT_EQ(Notes, (QStringList{"one", "two"}));
}

TEST_F(Debugging, CompileErrorsReachTheHandlerWhichMayKeepThemQuiet)
{
    // The missing expression stands on the second script line, which is the line the handler must
    // be told.
    Start(qdPascal, QStringLiteral("begin\n  x := ;\nend."));
    int line = 0;
    QString message;
    Debugger->OnCompileError = [&](int ALine, int, const QString& AMessage, bool& ARaise) {
        line = ALine;
        message = AMessage;
        // Clearing the flag keeps the error quiet: Compile then reports it by returning false
        // instead of throwing.
        ARaise = false;
    };
    EXPECT_FALSE(Debugger->Compile());
    EXPECT_EQ(line, 2);
    EXPECT_FALSE(message.isEmpty());
    Debugger->OnCompileError = nullptr;
    // With no handler to clear the flag, the same error is thrown from Run, and the debugger must
    // be idle again afterwards.
    EXPECT_THROW(Debugger->Run(), EqsScriptError);
    EXPECT_EQ(Debugger->State(), dsIdle);
}

const char* const kWatched = "const Limit = 10;\n"
                             "var n: Integer; t: string; L: TStringList;\n"
                             "procedure Show(p: Integer);\n"
                             "var local: Integer;\n"
                             "begin\n"
                             "  local := p + 1;\n"
                             "  Note(local);\n" // 7
                             "end;\n"
                             "begin\n"
                             "  n := 5; t := 'abc';\n"
                             "  L := TStringList.Create; L.Add('x');\n"
                             "  Show(n);\n"
                             "end.\n";

// Evaluation in a paused routine: its locals and parameters, the globals,
// constants and object members; calls refused; errors classified.
TEST_F(Debugging, EvaluationReadsThePausedFrameAndRefusesCalls)
{
    Start(qdPascal, QString::fromUtf8(kWatched));
    ASSERT_TRUE(Debugger->Compile());
    ASSERT_TRUE(Debugger->SetBreakpoint(7));
    // Reading the property L.Count is allowed, but a method is refused even without parentheses,
    // as with L.Clear. Calls fail as compile errors, before anything could run, whereas "1 div 0"
    // compiles and fails only when evaluated. An object has no text of its own and shows as
    // "Variant".
    const struct
    {
        const char* Expression;
        TqsEvalStatus Status;
        const char* Text; // the value text and type name
    } cases[] = {
        {"local", esOk, "6 Integer"},
        {"p * 2", esOk, "10 Integer"},
        {"n + Limit", esOk, "15 Integer"},
        {"t + 'd'", esOk, "abcd String"},
        {"L.Count", esOk, "1 Integer"},
        {"L", esOk, "Variant Variant"},
        {"1 / 4", esOk, "0.25 Double"},
        {"n > 3", esOk, "True Boolean"},
        {"missing", esCompileError, ""},
        {"Show(1)", esCompileError, ""},
        {"IntToStr(1)", esCompileError, ""},
        {"L.Add('y')", esCompileError, ""},
        {"L.Clear", esCompileError, ""},
        {"L.Free", esCompileError, ""},
        {"n +", esCompileError, ""},
        {"1 div 0", esRuntimeError, ""},
    };
    Then([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Expression);
            const TqsEvalResult r = Debugger->Evaluate(QString::fromUtf8(c.Expression));
            EXPECT_EQ(r.Status, c.Status) << r.Error.toStdString();
            // Only a successful evaluation has a value to compare, so the Text of the failing rows
            // is left empty and not looked at.
            if (c.Status == esOk) { EXPECT_EQ(r.ValueText() + QLatin1Char(' ') + r.TypeName(), QString::fromUtf8(c.Text)); }
        }
        Debugger->Run();
    });
    Debugger->Run();
    // The evaluations, refused calls included, caused no further stop: Show(1) would have reached
    // the breakpoint again.
    EXPECT_EQ(Stops, QList<int>{7});
    // Nothing the evaluations tried ran.
    EXPECT_EQ(Notes, QStringList{QStringLiteral("6")});
}

TEST_F(Debugging, WatchesShowValuesOrTheirStatus)
{
    Start(qdPascal, QString::fromUtf8(kLoop));
    // The three expressions are chosen to end differently once paused: a value, a compile error
    // and a runtime error.
    Debugger->AddWatch(QStringLiteral("i"));
    Debugger->AddWatch(QStringLiteral("nothing"));
    Debugger->AddWatch(QStringLiteral("1 div 0"));
    auto texts = [&] {
        QStringList t;
        for (const TqsWatch& w : Debugger->Watches()) t << w.DisplayText();
        return t;
    };
    EXPECT_EQ(texts(), (QStringList{"i: (not evaluated)", "nothing: (not evaluated)", "1 div 0: (not evaluated)"}));
    Debugger->RefreshWatches();
    // Without a run there is no frame to read, and that status wins even for "1 div 0", which
    // needs no variable.
    EXPECT_EQ(texts(), (QStringList{"i: (process not accessible)", "nothing: (process not accessible)",
                                    "1 div 0: (process not accessible)"}));
    ASSERT_TRUE(Debugger->Compile());
    ASSERT_TRUE(Debugger->SetBreakpoint(4));
    QStringList paused;
    // The breakpoint would stop in three turns. Halting at the first one makes a single command
    // enough and fixes i at 1.
    Then([&] {
        Debugger->RefreshWatches();
        paused = texts();
        Debugger->Halt();
    });
    Debugger->Run();
    EXPECT_EQ(paused, (QStringList{"i: 1", "nothing: (compile error on expression)",
                                   "1 div 0: (runtime error on expression)"}));
}

TEST_F(Debugging, BasicEvaluatesArraysAndItsRoutinesResult)
{
    Start(qdBasic, QStringLiteral("Dim a(3)\n"
                                  "Function F(x)\n"
                                  "  F = x + 1\n"
                                  "  Note x\n" // 4
                                  "End Function\n"
                                  "a(2) = \"two\"\n"
                                  "Note F(Len(a(2)))\n"));
    ASSERT_TRUE(Debugger->Compile());
    ASSERT_TRUE(Debugger->SetBreakpoint(4));
    QStringList seen;
    Then([&] {
        // Inside the routine the bare name F reads the result assigned so far, while F(1) would be
        // a call and is refused. The array is readable by element and as a whole.
        for (const char* e : {"a(2)", "a", "F", "x", "F(1)"}) {
            const TqsEvalResult r = Debugger->Evaluate(QString::fromUtf8(e));
            seen << (r.Status == esOk ? r.ValueText() + QLatin1Char(' ') + r.TypeName() : QStringLiteral("refused"));
        }
        Debugger->Run();
    });
    Debugger->Run();
    EXPECT_EQ(seen, (QStringList{"two String", "array array", "4 Integer", "3 Integer", "refused"}));
}

// Halting a paused run ends it without an error, frees its objects, and the
// engine runs the next script.
TEST_F(Debugging, HaltWhilePausedEndsSilentlyAndTheEngineRunsAgain)
{
    Start(qdPascal, QStringLiteral("var o: TTracked;\n"
                                   "begin\n"
                                   "  o := TTracked.Create;\n"
                                   "  Note('before');\n"
                                   "  Note('after');\n"
                                   "end.\n"));
    ASSERT_TRUE(Debugger->Compile());
    ASSERT_TRUE(Debugger->SetBreakpoint(5));
    Then([&] { Debugger->Halt(); });
    TqsVariant result;
    EXPECT_NO_THROW(result = Debugger->Run());
    EXPECT_EQ(result.Type, vtNull);
    EXPECT_EQ(Notes, QStringList{QStringLiteral("before")});
    // The script has no call that frees the object, so this one release comes from ending the run.
    EXPECT_EQ(Freed, 1);
    EXPECT_EQ(Debugger->State(), dsIdle);
    EXPECT_FALSE(Engine->Running());

    // The same engine and debugger go on with a new source, first through the debugger and then
    // directly, hence "next" twice. No command is queued, so a leftover stop would fail the test.
    Engine->SetSource(QStringLiteral("begin Note('next'); Result := 7; end."));
    EXPECT_EQ(Debugger->Run().ToString(), QStringLiteral("7"));
    EXPECT_EQ(Engine->Execute().ToString(), QStringLiteral("7"));
    EXPECT_EQ(Notes, (QStringList{"before", "next", "next"}));
}

// While paused, the run's engine is not re-entered: neither a new run nor a
// host event calling one of its routines.
TEST_F(Debugging, ReentryWhilePausedIsRefused)
{
    Start(qdPascal, QStringLiteral("procedure OnClick;\n"
                                   "begin\n"
                                   "  Note('clicked');\n"
                                   "end;\n"
                                   "begin\n"
                                   "  Note('run');\n"
                                   "end.\n"));
    ASSERT_TRUE(Debugger->Compile());
    ASSERT_TRUE(Debugger->SetBreakpoint(6));
    // Starts as true so that the check after the run fails unless the refused call really set it
    // to false.
    bool called = true;
    Then([&] {
        // The two ways in are refused differently: Execute throws, while CallRoutine, the way a
        // host event takes, returns false quietly.
        EXPECT_THROW(Engine->Execute(), EqsScriptError);
        std::vector<TqsVariant> args;
        called = Engine->CallRoutine(QStringLiteral("OnClick"), args);
        // The nested Run returns an empty value at once; the script's own result goes to the outer
        // Run.
        EXPECT_TRUE(Debugger->Run().Type == vtEmpty); // resumes only
    });
    Debugger->Run();
    EXPECT_FALSE(called);
    EXPECT_EQ(Notes, QStringList{QStringLiteral("run")});
}

// Freeing the engine from the wait of a paused run: the run unwinds without
// touching it, its objects are freed, and the debugger goes idle.
TEST_F(Debugging, FreeingAPausedEngineHaltsItsRun)
{
    // The pause is set up with much still open: an object held by a local, a parameter referring
    // to the caller's variable, and a pending "finally" block.
    Start(qdPascal, QStringLiteral("procedure Inner(var s: string);\n"
                                   "var o: TTracked;\n"
                                   "begin\n"
                                   "  o := TTracked.Create;\n"
                                   "  s := s + 'x';\n" // 5
                                   "end;\n"
                                   "var t: string;\n"
                                   "begin\n"
                                   "  try\n"
                                   "    Inner(t);\n"
                                   "  finally\n"
                                   "    Note('finally');\n"
                                   "  end;\n"
                                   "end.\n"));
    ASSERT_TRUE(Debugger->Compile());
    ASSERT_TRUE(Debugger->SetBreakpoint(5));
    QStringList events;
    Debugger->OnRunningChanged = [&] { events << (Debugger->Running() ? "running" : "idle"); };
    // The engine is destroyed while its own run is still on the stack below this command.
    Then([&] { Engine.reset(); });
    TqsVariant result;
    EXPECT_NO_THROW(result = Debugger->Run());
    EXPECT_EQ(result.Type, vtNull);
    EXPECT_EQ(Freed, 1);
    // The "finally" block is skipped: no script statement runs once the engine is gone.
    EXPECT_TRUE(Notes.isEmpty());
    EXPECT_EQ(Debugger->Engine(), nullptr);
    EXPECT_EQ(Debugger->State(), dsIdle);
    EXPECT_EQ(events, (QStringList{"running", "idle"}));
    // Even a constant is refused now, as a status and not as an exception, because the debugger
    // has no engine left.
    EXPECT_EQ(Debugger->Evaluate(QStringLiteral("1")).Status, esNotAccessible);
}

// Freeing the debugger from the wait halts the run; the engine stays usable
// and runs without line events again.
TEST_F(Debugging, FreeingThePausingDebuggerHaltsTheRun)
{
    Start(qdPascal, QString::fromUtf8(kLoop));
    ASSERT_TRUE(Debugger->Compile());
    ASSERT_TRUE(Debugger->SetBreakpoint(4));
    Debugger->Wait = [this] { Debugger.reset(); };
    TqsVariant result;
    // The run is started from the engine, as the debugger will not exist when it returns. The
    // breakpoint works for such a run too.
    EXPECT_NO_THROW(result = Engine->Execute());
    EXPECT_EQ(result.Type, vtNull);
    EXPECT_EQ(Engine->Debugger(), nullptr);
    // The second run completes with 1 + 2 + 3 = 6, without a stop at the former breakpoint.
    EXPECT_EQ(Engine->Execute().ToString(), QStringLiteral("6"));
}

} // namespace

} // namespace qvScriptDebuggerTestFile
