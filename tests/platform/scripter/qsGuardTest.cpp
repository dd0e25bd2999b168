// The script engine against endless and hostile scripts: aborting a run from
// another thread, sources nested too deep to parse or compile, deep
// recursion on a thread with a small stack, and counted loops at the ends of
// the integer range.
#include <gtest/gtest.h>

#include "platform/scripter/qsEngine.h"
#include "qsTestSupport.h"

#include <pthread.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

// Runs AWork on a new thread whose stack is AStackBytes and waits for it.
void runWithStack(size_t AStackBytes, const std::function<void()>& AWork)
{
    // The pthread calls are used directly because std::thread has no way to set a stack size. The
    // ASSERT and FAIL macros return from this function alone, so a caller goes on after a failure
    // here with its result strings still empty.
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, AStackBytes), 0);
    pthread_t th;
    // The copy on the heap belongs to the new thread, which deletes it after the call. If no
    // thread was started nobody else will, so the error branch below deletes it.
    auto* work = new std::function<void()>(AWork);
    const int rc = pthread_create(&th, &attr, [](void* p) -> void* {
        auto* w = static_cast<std::function<void()>*>(p);
        (*w)();
        delete w;
        return nullptr;
    }, work);
    // The attributes are needed just for the creation; destroying them does not affect a thread
    // already started, and doing it before the check covers both outcomes.
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete work;
        FAIL() << "pthread_create failed";
    }
    // Waiting here is what lets callers pass lambdas that capture their local variables by
    // reference and read the results straight after the call.
    pthread_join(th, nullptr);
}

// The error that executing ASource gives, as "line:column message" with
// "compile " in front of compile errors; the value when it runs.
std::string outcome(TqsDialect ADialect, const QString& ASource)
{
    TqsEngine e(ADialect);
    e.SetSource(ASource);
    // Execute compiles the source as well, so errors of both kinds arrive in this one handler.
    try {
        return "value " + e.Execute().ToString().toStdString();
    } catch (const EqsScriptError& err) {
        // The prefixes keep the three outcomes apart: a value starts with "value ", a compile
        // error with "compile ", and a run-time error directly with its line number. The tests
        // below rely on this to tell a refused source from one that ran and failed.
        return (err.IsCompileError() ? "compile " : "") + qsErrorText(err).toStdString();
    }
}

// ---- Abort -----------------------------------------------------------------

struct EndlessCase
{
    const char* Name;
    TqsDialect Dialect;
    const char* Source;
    // A range and not one line, because the timer can stop the loop at whichever of its
    // instructions is running.
    int FirstLine, LastLine; // where the abort may be reported
};

// In the rows with handlers the result must be neither 'caught' nor 'finally ran': an abort passes
// through except, Catch and finally parts. The recursion row has no loop, but each overflow is
// swallowed by the inner try and the second call of P descends again, so the work doubles with
// every level. The stepped For would end one day, after 2000000000000 turns, which is far beyond
// the timer. The rows differ in how the loop jumps back, since each form has to notice the
// request.
const EndlessCase kEndless[] = {
    {"pascal_while", qdPascal, "var n: Integer;\nbegin\n  while True do\n    n := n + 1;\nend.", 3, 4},
    {"pascal_repeat", qdPascal, "var n: Integer;\nbegin\n  repeat\n    n := n + 1;\n  until False;\nend.", 3, 5},
    {"pascal_for_to_largest", qdPascal, "var i, n: Integer;\nbegin\n  for i := 0 to 9223372036854775807 do\n    n := n + 1;\nend.", 3, 4},
    {"pascal_loop_inside_try_except_finally", qdPascal,
     "begin\n  try\n    try\n      while True do ;\n    finally\n      Result := 'finally ran';\n    end;\n  except\n    Result := 'caught';\n  end;\nend.", 4, 4},
    {"pascal_recursion_without_loops", qdPascal,
     "procedure P;\nbegin\n  try P; except end;\n  P;\nend;\nbegin P; end.", 3, 4},
    {"basic_do_loop", qdBasic, "n = 0\nDo\n  n = n + 1\nLoop", 2, 4},
    {"basic_while_wend", qdBasic, "n = 0\nWhile True\n  n = n + 1\nWend", 2, 4},
    {"basic_for_step", qdBasic, "For i = 1 To 2000000000000 Step 1\n  n = i\nNext", 1, 3},
    {"basic_loop_until", qdBasic, "n = 0\nDo\n  n = n + 1\nLoop Until False", 2, 4},
    // The loop's test is a comparison that jumps back in one instruction.
    {"pascal_repeat_until_comparison", qdPascal, "var n: Integer;\nbegin\n  repeat\n    n := n + 1;\n  until n < 0;\nend.", 3, 5},
    {"basic_loop_until_comparison", qdBasic, "n = 0\nDo\n  n = n + 1\nLoop Until n < 0", 2, 4},
    {"basic_resume_next", qdBasic, "On Error Resume Next\nDo Until False\n  n = 1 \\ 0\nLoop", 2, 4},
    {"basic_loop_inside_try", qdBasic,
     "Try\n  Do\n    n = n + 1\n  Loop\nCatch e\n  Result = \"caught\"\nFinally\n  Result = \"finally ran\"\nEnd Try", 2, 4},
};

class AbortFromTimer : public ::testing::TestWithParam<EndlessCase>
{
};

TEST_P(AbortFromTimer, EndlessScriptStopsWithScriptAborted)
{
    const EndlessCase& c = GetParam();
    TqsEngine e(c.Dialect);
    e.SetSource(QString::fromUtf8(c.Source));
    // Compiled before the timer starts, so that the 100 milliseconds are spent in the run. An
    // abort requested while no run is in progress is forgotten, and the endless script would then
    // not stop.
    e.Compile();
    // Uses the engine by reference from a second thread, so it has to be joined before the engine
    // goes out of scope.
    std::thread timer([&e] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        e.Abort();
    });
    // Set in the handler, so a script that simply ends without an error also fails the test.
    bool aborted = false;
    try {
        e.Execute();
    } catch (const EqsScriptError& err) {
        aborted = true;
        EXPECT_EQ(err.ErrorText().toStdString(), "Script aborted");
        // The source was compiled above, so the abort has to count as a run-time error.
        EXPECT_FALSE(err.IsCompileError());
        EXPECT_GE(err.Line(), c.FirstLine) << err.what();
        EXPECT_LE(err.Line(), c.LastLine) << err.what();
    }
    // Placed after the try block so that it is reached whether or not the run threw; a std::thread
    // destroyed while still joinable ends the whole program.
    timer.join();
    EXPECT_TRUE(aborted);
}

INSTANTIATE_TEST_SUITE_P(Loops, AbortFromTimer, ::testing::ValuesIn(kEndless),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(AbortFromTimer, RequestWithoutRunIsForgottenAndTheEngineRunsAgain)
{
    TqsEngine e(qdPascal);
    // This request must not linger and stop the Execute below, whose sum from 1 to 1000 is 500500.
    e.Abort(); // no run in progress
    e.SetSource(QStringLiteral("var i, n: Integer;\nbegin for i := 1 to 1000 do n := n + i; Result := n; end."));
    EXPECT_EQ(e.Execute().ToInt(), 500500);

    // A script that aborts its own run through a host routine.
    e.DefineMethod(QStringLiteral("StopMe"), 0, tkNone, nullptr, [](TqsCallContext& ctx) { ctx.Engine().Abort(); });
    e.SetSource(QStringLiteral("var n: Integer;\nbegin\n  StopMe;\n  while True do n := n + 1;\nend."));
    try {
        e.Execute();
        FAIL() << "not aborted";
    } catch (const EqsScriptError& err) {
        EXPECT_EQ(qsErrorText(err).toStdString(), "4:24 Script aborted");
    }
    // The same engine is used again after an aborted run: the request must have been used up by
    // the run that it ended.
    e.SetSource(QStringLiteral("Result := 6 * 7"));
    EXPECT_EQ(e.Execute().ToInt(), 42);
}

// ---- Nesting ---------------------------------------------------------------

QString repeated(const char* AText, int ACount)
{
    QString s;
    const QString t = QString::fromUtf8(AText);
    // The final length is known, so the text is allocated once rather than grown over up to
    // 100,000 appends.
    s.reserve(t.size() * ACount);
    for (int i = 0; i < ACount; ++i) s += t;
    return s;
}

struct NestCase
{
    const char* Name;
    TqsDialect Dialect;
    // Takes the depth as a parameter so that one form can be tried far beyond the limit and well
    // within it.
    std::function<QString(int)> Make; // a source nested n levels deep
    // Rows that leave out this last member get this text. An empty string drops the check of the
    // message but still asks for a compile error.
    const char* Error = "Nesting too deep"; // empty: any compile error
};

// Several rows are flat to the eye and still have to meet the limit: chains of operators, members,
// ElseIf and Case parts grow with n just as parentheses do. The sources need not make sense when
// run, as the modest depth is checked for compiling alone.
const NestCase kNesting[] = {
    {"pascal_parentheses", qdPascal, [](int n) { return repeated("(", n) + "1" + repeated(")", n); }},
    {"pascal_parentheses_in_statement", qdPascal,
     [](int n) { return "begin\n  Result := " + repeated("(", n) + "1" + repeated(")", n) + ";\nend."; }},
    {"pascal_begin_blocks", qdPascal, [](int n) { return repeated("begin ", n) + repeated("end; ", n); }},
    {"pascal_if", qdPascal, [](int n) { return "begin " + repeated("if True then ", n) + "Result := 1; end."; }},
    {"pascal_unary_minus", qdPascal, [](int n) { return "Result := " + repeated("-", n) + "1"; }},
    {"pascal_not", qdPascal, [](int n) { return "Result := " + repeated("not ", n) + "True"; }},
    {"pascal_calls", qdPascal,
     [](int n) { return "function F(x: Integer): Integer; begin Result := x; end;\nbegin Result := " + repeated("F(", n) + "1" + repeated(")", n) + "; end."; }},
    {"pascal_arrays_of_arrays", qdPascal, [](int n) { return "var a: " + repeated("array of ", n) + "Integer;\nbegin end."; }},
    {"pascal_nested_routines", qdPascal, [](int n) { return repeated("procedure P; ", n) + repeated("begin end; ", n); }},
    {"pascal_operator_chain", qdPascal, [](int n) { return "Result := 1" + repeated(" + 1", n); }},
    {"pascal_member_chain_compound_assignment", qdPascal,
     [](int n) { return "var a: Variant;\nbegin\n  a" + repeated(".b", n) + " += 1;\nend."; }},
    {"basic_parentheses", qdBasic, [](int n) { return repeated("(", n) + "1" + repeated(")", n); }},
    {"basic_parentheses_in_assignment", qdBasic, [](int n) { return "x = " + repeated("(", n) + "1" + repeated(")", n); }},
    {"basic_if_blocks", qdBasic, [](int n) { return repeated("If True Then\n", n) + "x = 1\n" + repeated("End If\n", n); }},
    {"basic_single_line_if", qdBasic, [](int n) { return repeated("If True Then ", n) + "x = 1"; }},
    {"basic_unary_minus", qdBasic, [](int n) { return "x = " + repeated("-", n) + "1"; }},
    {"basic_not", qdBasic, [](int n) { return "x = " + repeated("Not ", n) + "True"; }},
    {"basic_calls", qdBasic, [](int n) { return "x = " + repeated("Abs(", n) + "1" + repeated(")", n); }},
    {"basic_elseif_chain", qdBasic,
     [](int n) { return "x = 0\nIf x = 1 Then\n" + repeated("ElseIf x = 1 Then\n", n) + "Else\nx = 2\nEnd If"; }},
    {"basic_select_case_chain", qdBasic,
     [](int n) { return "x = 0\nSelect Case x\n" + repeated("Case 1\n", n) + "Case Else\nx = 2\nEnd Select"; }},
    // Power(Power(...)): out of registers ("Routine too large") or nested
    // too deep, whichever the stack reaches first.
    {"basic_power_chain", qdBasic, [](int n) { return "x = 1" + repeated(" ^ 1", n); }, ""},
};

class DeepSource : public ::testing::TestWithParam<NestCase>
{
};

// 100,000 levels fail to compile with a clear error, and so do 10,000 on a
// thread with a small stack; a few hundred levels still run.
TEST_P(DeepSource, TooDeepIsACompileErrorAndModestDepthRuns)
{
    const NestCase& c = GetParam();
    // The leading space is the one between the place and the message in "compile 1002:1 Nesting
    // too deep". For an empty Error the search text is empty too and is found in any string, which
    // leaves the prefix as the sole check.
    const std::string error = *c.Error ? std::string(" ") + c.Error : std::string();
    const std::string got = outcome(c.Dialect, c.Make(100000));
    // rfind with position 0 tests whether the text starts with the prefix, without searching the
    // rest of it.
    EXPECT_EQ(got.rfind("compile ", 0), 0u) << got;
    EXPECT_NE(got.find(error), std::string::npos) << got;

    std::string onSmallStack;
    // The limit has to be met before 512 KB of stack are used up: an overflow of the thread's real
    // stack would end the test program instead of giving an error. The source is built on that
    // thread too.
    runWithStack(512 * 1024, [&] { onSmallStack = outcome(c.Dialect, c.Make(10000)); });
    EXPECT_EQ(onSmallStack.rfind("compile ", 0), 0u) << onSmallStack;
    EXPECT_NE(onSmallStack.find(error), std::string::npos) << onSmallStack;

    // Accepts run-time errors, since a form may compile and still have no meaning: 200 members
    // deep into an empty variant is one. What must not appear is a compile error.
    const std::string modest = outcome(c.Dialect, c.Make(200));
    EXPECT_EQ(modest.find("compile "), std::string::npos) << modest;
}

INSTANTIATE_TEST_SUITE_P(Forms, DeepSource, ::testing::ValuesIn(kNesting),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(DeepSource, ErrorNamesThePlaceWhereItGoesTooDeep)
{
    // Statement nesting: the statement that is one too deep.
    const QString src = QStringLiteral("begin\n") + repeated("begin\n", 1200) + repeated("end;\n", 1200) + QStringLiteral("end.");
    const std::string got = outcome(qdPascal, src);
    EXPECT_EQ(got, "compile 1002:1 Nesting too deep");
}

TEST(DeepSource, LongOperatorChainsWithinTheLimitRun)
{
    // 3000 additions are well past the depth at which nested statements are refused, so operator
    // chains have more room than blocks. Starting from 0, the sum equals the number of additions,
    // and a lost term would show.
    EXPECT_EQ(outcome(qdPascal, "Result := 0" + repeated(" + 1", 3000)), "value 3000");
    EXPECT_EQ(outcome(qdBasic, "x = 0" + repeated(" + 1", 3000) + "\nResult = x"), "value 3000");
}

// ---- Recursion on a small stack --------------------------------------------

TEST(DeepRecursion, TenThousandCallsOnAOneMegabyteStackGiveTheScriptError)
{
    // The %1 is filled in with the depth. Each level adds 1 to the result of the one below, so
    // Down(100) gives 100 and the value proves that all the levels returned.
    const QString pascal = QStringLiteral(
        "function Down(n: Integer): Integer;\n"
        "begin\n"
        "  if n = 0 then Result := 0\n"
        "  else Result := Down(n - 1) + 1;\n"
        "end;\n"
        "begin Result := Down(%1); end.");
    const QString basic = QStringLiteral(
        "Function Down(n)\n"
        "  If n = 0 Then\n"
        "    Down = 0\n"
        "  Else\n"
        "    Down = Down(n - 1) + 1\n"
        "  End If\n"
        "End Function\n"
        "Result = Down(%1)");
    // Frames are several times larger under AddressSanitizer: a shallower
    // recursion still has to fit there.
#ifdef __SANITIZE_ADDRESS__
    const int shallow = 10;
#else
    const int shallow = 100;
#endif
    std::string p, b, pShallow, bShallow;
    // All four runs share one thread, so the shallow ones also show that scripts still work on it
    // after two overflows.
    runWithStack(1024 * 1024, [&] {
        p = outcome(qdPascal, pascal.arg(10000));
        b = outcome(qdBasic, basic.arg(10000));
        pShallow = outcome(qdPascal, pascal.arg(shallow));
        bShallow = outcome(qdBasic, basic.arg(shallow));
    });
    EXPECT_EQ(p, "4:18 Stack overflow");
    EXPECT_EQ(b, "5:12 Stack overflow");
    EXPECT_EQ(pShallow, "value " + std::to_string(shallow));
    EXPECT_EQ(bShallow, "value " + std::to_string(shallow));
}

TEST(DeepRecursion, ScriptCatchesStackOverflowAndGoesOn)
{
    // This recursion has no end of its own, so the stack limit is sure to be met. The handler is
    // outside Down, which means that it runs after all the levels have been left and has the
    // stack's room again.
    const char* src =
        "function Down(n: Integer): Integer;\n"
        "begin Result := Down(n + 1); end;\n"
        "begin\n"
        "  try Down(0); except on E: EStackOverflow do Result := 'caught ' + E.Message; end;\n"
        "end.";
    std::string got;
    runWithStack(1024 * 1024, [&] { got = outcome(qdPascal, QString::fromUtf8(src)); });
    // A value and not an error: the script went on after its handler and ended normally.
    EXPECT_EQ(got, "value caught Stack overflow");
}

// ---- Counted loops at the ends of the integer range ------------------------

struct LimitCase
{
    const char* Name;
    TqsDialect Dialect;
    const char* Source; // counts the turns in n and stops a runaway loop at 100
    const char* Value;
};

// LOOP is the head of a For loop over i. The variable s holds 2 for loops whose step is not a
// constant. If i wrapped round at the end of its range the loop would go on for good; the Break
// turns that into a count of 101, which fails the comparison. The result also shows i after the
// loop, which must be the last value used and not one past it.
#define QS_PAS(LOOP) "var i, n, s: Integer; begin n := 0; s := 2; " LOOP " do begin n := n + 1; if n > 100 then Break; end; Result := IntToStr(n) + ' ' + IntToStr(i); end."
// Goes the same way as the Pascal form, with s there for the rows that step by a variable.
#define QS_BAS(LOOP) "n = 0\ns = 2\n" LOOP "\n  n = n + 1\n  If n > 100 Then Exit For\nNext\nResult = IntToStr(n) & \" \" & IntToStr(i)"

// With step 3 from ...800 the loop takes ...800, ...803 and ...806; the next value would pass the
// largest integer, ...807, so it ends after 3 turns with i at ...806. Step 2 takes ...800, ...802,
// ...804 and ...806, 4 turns. The smallest integer is written as -9223372036854775807 - 1 because
// the digits of 9223372036854775808 without the sign do not fit the 64-bit range.
const LimitCase kLimits[] = {
    {"pascal_to_int32_max", qdPascal, QS_PAS("for i := 2147483640 to 2147483647"), "8 2147483647"},
    {"pascal_downto_int32_min", qdPascal, QS_PAS("for i := -2147483641 downto -2147483648"), "8 -2147483648"},
    {"pascal_to_int64_max", qdPascal, QS_PAS("for i := 9223372036854775800 to 9223372036854775807"), "8 9223372036854775807"},
    {"pascal_downto_int64_min", qdPascal, QS_PAS("for i := -9223372036854775801 downto -9223372036854775807 - 1"), "8 -9223372036854775808"},
    {"basic_to_int32_max", qdBasic, QS_BAS("For i = 2147483640 To 2147483647"), "8 2147483647"},
    {"basic_step_down_to_int32_min", qdBasic, QS_BAS("For i = -2147483641 To -2147483648 Step -1"), "8 -2147483648"},
    {"basic_to_int64_max", qdBasic, QS_BAS("For i = 9223372036854775800 To 9223372036854775807"), "8 9223372036854775807"},
    {"basic_constant_step_past_int64_max", qdBasic, QS_BAS("For i = 9223372036854775800 To 9223372036854775807 Step 3"), "3 9223372036854775806"},
    {"basic_variable_step_past_int64_max", qdBasic, QS_BAS("For i = 9223372036854775800 To 9223372036854775807 Step s"), "4 9223372036854775806"},
    {"basic_variable_step_down_to_int64_min", qdBasic, QS_BAS("For i = -9223372036854775801 To -9223372036854775807 - 1 Step -s"), "4 -9223372036854775807"},
};

#undef QS_PAS
#undef QS_BAS

class LoopAtIntegerLimit : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(LoopAtIntegerLimit, EndsAfterTheLastValue)
{
    const LimitCase& c = GetParam();
    // The expected text joins the number of turns and the final i, such as "value 8 2147483647",
    // so a loop that stops one turn early fails as surely as one that runs on.
    EXPECT_EQ(outcome(c.Dialect, QString::fromUtf8(c.Source)), std::string("value ") + c.Value);
}

INSTANTIATE_TEST_SUITE_P(Loops, LoopAtIntegerLimit, ::testing::ValuesIn(kLimits),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
