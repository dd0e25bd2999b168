// The host calling a routine of the running script by name, as the events of
// host objects do, and "@Routine" giving the routine's name.
#include <gtest/gtest.h>

#include "platform/scripter/qsEngine.h"
#include "qsTestSupport.h"

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qsCallRoutineTestFile {

namespace {

// An engine with the host function Fire(name[, arg]): calls the named
// routine with (arg, 'in') and gives "called:<by-ref value>:<result>", or
// "missing" when the script has no such routine.
struct FiringEngine
{
    explicit FiringEngine(TqsDialect ADialect) : E(ADialect)
    {
        // The 2 is the largest number of arguments and the 1 after the callback the smallest, so a
        // script may write Fire('Click') with the name alone.
        E.DefineMethod(QStringLiteral("Fire"), 2, tkString, nullptr, [](TqsCallContext& c) {
            // A missing second argument becomes the integer 0. The vector is a named variable
            // because CallRoutine writes by-reference parameters back into it, and args[1] is read
            // again after the call.
            std::vector<TqsVariant> args{c.ArgCount() > 1 ? c.Arg(1) : TqsVariant(int64_t(0)), TqsVariant("in")};
            TqsVariant result;
            // False means that the script has no routine of this name that can be reached. An
            // error raised in the routine is not reported this way: it passes through this
            // callback to the script, which can catch it around Fire.
            if (!c.Engine().CallRoutine(c.ArgString(0), args, &result)) {
                c.SetResult(TqsVariant("missing"));
                return;
            }
            // For Add with 5 and "in", S becomes "in!" and a procedure leaves no result, which
            // gives "called:in!:" with nothing after the last colon. Twice ignores the second
            // argument, so "in" comes back unchanged before its 42.
            c.SetResult(TqsVariant(QStringLiteral("called:") + args[1].ToString() + QLatin1Char(':') + result.ToString()));
        }, 1);
    }
    QString Run(const char* ASource)
    {
        E.SetSource(QString::fromUtf8(ASource));
        // Script errors become text here, so a case can expect "3:3 boom" in the same way as a
        // value. Exceptions of other types pass through.
        try {
            return E.Execute().ToString();
        } catch (const EqsScriptError& err) {
            return qsErrorText(err);
        }
    }
    TqsEngine E;
};

struct CallCase
{
    const char* Name;
    TqsDialect Dialect;
    const char* Source;
    const char* Result;
};

// Empty, as each case builds its own engine inside the test; the class is there to give the
// parameterized suite its name.
class CallRoutine : public ::testing::TestWithParam<CallCase>
{
};

TEST_P(CallRoutine, ReachesTheScript)
{
    const CallCase& c = GetParam();
    FiringEngine f(c.Dialect);
    EXPECT_EQ(f.Run(c.Source), QString::fromUtf8(c.Result)) << c.Name;
}

// The first case calls 'ADD' for a routine declared as Add, so names match whatever their case;
// Total goes from 1 to 6. The @ cases show that a routine's name comes back as it was declared,
// not as it was written after the sign.
const CallCase kCases[] = {
    {"procedure changes a global and a var parameter", qdPascal,
     "var Total: Integer;\nprocedure Add(N: Integer; var S: String);\nbegin Total := Total + N; S := S + '!'; end;\n"
     "var R: String;\nbegin Total := 1; R := Fire('ADD', 5); Result := R + ' ' + IntToStr(Total); end.",
     "called:in!: 6"},
    {"function result; fewer parameters than arguments", qdPascal,
     "function Twice(N: Integer): Integer; begin Result := N * 2; end;\nbegin Result := Fire('Twice', 21); end.",
     "called:in:42"},
    {"routine without parameters", qdPascal,
     "var Hit: Boolean; procedure Click; begin Hit := True; end;\nbegin Fire('Click'); Result := Hit; end.", "True"},
    {"unknown routine calls nothing", qdPascal, "begin Result := Fire('Nowhere'); end.", "missing"},
    {"nested routine is not reachable", qdPascal,
     "procedure Outer; procedure Inner; begin end; begin end;\nbegin Result := Fire('Inner'); end.", "missing"},
    {"error in the routine reaches the caller at its line", qdPascal,
     "procedure Bad;\nbegin\n  raise Exception.Create('boom');\nend;\nbegin Fire('Bad'); end.", "3:3 boom"},
    {"error caught by the script around the host call", qdPascal,
     "procedure Bad; begin raise Exception.Create('boom'); end;\n"
     "begin try Fire('Bad'); except on E: Exception do Result := 'caught ' + E.Message; end; end.",
     "caught boom"},
    {"@ of a routine is its name", qdPascal, "procedure ButtonClick; begin end;\nbegin Result := @buttonclick; end.",
     "ButtonClick"},
    {"@ of a variable is its value", qdPascal, "var X: Integer; begin X := 7; Result := @X; end.", "7"},
    {"routine named through @ is called", qdPascal,
     "var N: Integer; procedure Inc1; begin N := N + 1; end;\nvar H: String;\nbegin H := @Inc1; Fire(H); Fire(H); Result := N; end.",
     "2"},
    {"Basic sub with a ByRef parameter", qdBasic,
     "Dim Total\nSub Add(N, ByRef S)\n  Total = Total + N\n  S = S & \"!\"\nEnd Sub\nTotal = 1\nResult = Fire(\"add\", 2) & \" \" & Total",
     "called:in!: 3"},
    {"Basic function", qdBasic, "Function Twice(N)\n  Twice = N * 2\nEnd Function\nResult = Fire(\"Twice\", 4)",
     "called:in:8"},
};

// Test names may contain letters, digits and underscores, and the case names have spaces and
// signs, so the index is used instead. The readable name is printed by the check itself.
INSTANTIATE_TEST_SUITE_P(Cases, CallRoutine, ::testing::ValuesIn(kCases),
                         [](const auto& AInfo) { return "Case" + std::to_string(AInfo.index); });

// Routines can be called while their script runs and not afterwards. P was compiled and its
// program has finished, yet both CallRoutine and HasRoutine must answer false, without throwing.
TEST(CallRoutineOutsideRun, CallsNothing)
{
    FiringEngine f(qdPascal);
    EXPECT_EQ(f.Run("procedure P; begin end; begin end."), QString());
    std::vector<TqsVariant> args;
    EXPECT_FALSE(f.E.CallRoutine(QStringLiteral("P"), args));
    EXPECT_FALSE(f.E.HasRoutine(QStringLiteral("P")));
}

TEST(CallRoutineOutsideRun, AbortStopsTheCall)
{
    FiringEngine f(qdPascal);
    // Abort asks the running script to stop; the host method itself returns normally, and the run
    // then has to end with an error before N can be given back as a result.
    f.E.DefineMethod(QStringLiteral("AbortNow"), 0, tkNone, nullptr, [](TqsCallContext& c) { c.Engine().Abort(); });
    // Compares the end of the text alone, which leaves open at which place in the script the abort
    // is noticed.
    EXPECT_TRUE(f.Run("var N: Integer; procedure P; begin N := 1; end;\nbegin AbortNow; Fire('P'); Result := N; end.")
                    .endsWith(QStringLiteral("Script aborted")));
}

} // namespace

} // namespace qsCallRoutineTestFile
