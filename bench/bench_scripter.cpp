// The script engine (both dialects) against Lua 5.4: an integer loop and a
// float loop of 10 million iterations, a small function called in a loop,
// recursion (fib(25)) and a string-building loop, each compiled once and run
// per iteration. Each script sits next to the same Lua program. Each loop is
// also timed in pairs with its Lua program (runs back to back, so that both
// meet the same load of the machine); the table at the end gives those
// ratios and their geometric means. Each loop is also timed in pairs with a
// debugger attached and no breakpoint against the same loop without one (the
// anchor): the cost of line events in a debugging run.
#include <benchmark/benchmark.h>

#include "qvBenchPaired.h"
#include "platform/scripter/qsDebugger.h"
#include "platform/scripter/qsEngine.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

// The remainders 1..6 and 0 add up to 21 per seven steps. 10^7 is 1428571 full rounds plus 3
// steps, so the result is 1428571 * 21 + 1 + 2 + 3 = 29999997. Setting s to 0 first lets one
// compiled program run again and again with the same result.
const char* kPascalNumeric =
    "var i, s: Integer;\n"
    "begin\n"
    "  s := 0;\n"
    "  for i := 1 to 10000000 do\n"
    "    s := s + i mod 7;\n"
    "  Result := s;\n"
    "end.";

// The chunk hands its sum back with return where the other dialects assign Result. For these
// positive operands % gives the same remainder as mod.
const char* kLuaNumeric =
    "local s = 0\n"
    "for i = 1, 10000000 do\n"
    "  s = s + i % 7\n"
    "end\n"
    "return s";

// i mod 10 is a single digit, so each step appends one character and the length ends at 100000,
// whatever the digits are.
const char* kPascalStrings =
    "var i: Integer; s: String;\n"
    "begin\n"
    "  s := '';\n"
    "  for i := 1 to 100000 do\n"
    "    s := s + IntToStr(i mod 10);\n"
    "  Result := Length(s);\n"
    "end.";

const char* kBasicNumeric =
    "Dim i, s\n"
    "s = 0\n"
    "For i = 1 To 10000000\n"
    "  s = s + i Mod 7\n"
    "Next\n"
    "Result = s";

const char* kBasicStrings =
    "Dim i, s\n"
    "s = \"\"\n"
    "For i = 1 To 100000\n"
    "  s = s & IntToStr(i Mod 10)\n"
    "Next\n"
    "Result = Length(s)";

// In Lua 5.4 i % 10 stays an integer, so tostring gives "3" and not "3.0"; with a float the length
// would no longer be 100000.
const char* kLuaStrings =
    "local s = ''\n"
    "for i = 1, 100000 do\n"
    "  s = s .. tostring(i % 10)\n"
    "end\n"
    "return #s";

// x := x * 1.0000001 + 0.5, 10^7 times; the result is truncated for the check.
const char* kPascalFloat =
    "var i: Integer; x: Double;\n"
    "begin\n"
    "  x := 0.0;\n"
    "  for i := 1 to 10000000 do\n"
    "    x := x * 1.0000001 + 0.5;\n"
    "  Result := Trunc(x);\n"
    "end.";

const char* kBasicFloat =
    "Dim i, x\n"
    "x = 0.0\n"
    "For i = 1 To 10000000\n"
    "  x = x * 1.0000001 + 0.5\n"
    "Next\n"
    "Result = Trunc(x)";

// x stays positive, so math.floor agrees with the Trunc of the other two dialects.
const char* kLuaFloat =
    "local x = 0.0\n"
    "for i = 1, 10000000 do\n"
    "  x = x * 1.0000001 + 0.5\n"
    "end\n"
    "return math.floor(x)";

// A small function called a million times.
const char* kPascalCalls =
    "function Add(a, b: Integer): Integer;\n"
    "begin\n"
    "  Result := a + b;\n"
    "end;\n"
    "var i, s: Integer;\n"
    "begin\n"
    "  s := 0;\n"
    "  for i := 1 to 1000000 do\n"
    "    s := Add(s, i);\n"
    "  Result := s;\n"
    "end.";

// The function returns its value by assignment to its own name, where the Pascal program uses
// Result.
const char* kBasicCalls =
    "Function Add(a, b)\n"
    "  Add = a + b\n"
    "End Function\n"
    "Dim i, s\n"
    "s = 0\n"
    "For i = 1 To 1000000\n"
    "  s = Add(s, i)\n"
    "Next\n"
    "Result = s";

const char* kLuaCalls =
    "local function add(a, b) return a + b end\n"
    "local s = 0\n"
    "for i = 1, 1000000 do\n"
    "  s = add(s, i)\n"
    "end\n"
    "return s";

// Fib(25) makes 2 * 121393 - 1 = 242785 calls, so the time is mostly call overhead and one
// comparison per call.
const char* kPascalFib =
    "function Fib(n: Integer): Integer;\n"
    "begin\n"
    "  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);\n"
    "end;\n"
    "begin\n"
    "  Result := Fib(25);\n"
    "end.";

const char* kBasicFib =
    "Function Fib(n)\n"
    "  If n < 2 Then Fib = n Else Fib = Fib(n - 1) + Fib(n - 2)\n"
    "End Function\n"
    "Result = Fib(25)";

// "local function" puts the name in scope inside its own body, which the recursive calls need.
const char* kLuaFib =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
    "return fib(25)";

// Compiles once outside the timed loop, so the time is that of Execute and the result check. The
// exact comparison marks the benchmark as failed when a script computes something else, so that a
// fast but wrong run does not pass as a timing.
void runScript(benchmark::State& state, TqsDialect ADialect, const char* ASource, int64_t AExpected)
{
    TqsEngine e(ADialect);
    e.SetSource(QString::fromUtf8(ASource));
    e.Compile();
    for (auto _ : state) {
        const TqsVariant v = e.Execute();
        if (v.ToInt() != AExpected) state.SkipWithError("wrong result");
    }
}

// The Lua counterpart of runScript: the chunk is compiled once and called once per iteration, with
// the same exact check of the result.
void runLua(benchmark::State& state, const char* ASource, int64_t AExpected)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, ASource) != LUA_OK) {
        state.SkipWithError("lua compile");
        lua_close(L);
        return;
    }
    // luaL_ref pops the compiled chunk and keeps it in the registry under an integer key. lua_call
    // consumes the function it calls, so every iteration fetches the chunk again by that key.
    const int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_call(L, 0, 1);
        if (lua_tointeger(L, -1) != AExpected) state.SkipWithError("wrong result");
        // Takes the result off again, so the stack is as high after an iteration as before it.
        lua_pop(L, 1);
    }
    lua_close(L);
}

// Sum of i mod 7 over 1..10^7.
constexpr int64_t kNumericResult = 29999997;

void runPascal(benchmark::State& state, const char* ASource, int64_t AExpected) { runScript(state, qdPascal, ASource, AExpected); }

void BM_PascalNumericLoop(benchmark::State& state) { runPascal(state, kPascalNumeric, kNumericResult); }
void BM_BasicNumericLoop(benchmark::State& state) { runScript(state, qdBasic, kBasicNumeric, kNumericResult); }
void BM_BasicStringBuilding(benchmark::State& state) { runScript(state, qdBasic, kBasicStrings, 100000); }
void BM_LuaNumericLoop(benchmark::State& state) { runLua(state, kLuaNumeric, kNumericResult); }
void BM_PascalStringBuilding(benchmark::State& state) { runPascal(state, kPascalStrings, 100000); }

// The float loop ends near 0.5 * (e - 1) / 1e-7.
constexpr int64_t kFloatResult = 8591408;
// The exact value is 0.5 * (1.0000001^10^7 - 1) / 1e-7, about 8591408.46, which truncates to the
// expected 8591408. The limit with e would give 8591409, one too many for the exact check.
void BM_PascalFloatLoop(benchmark::State& state) { runPascal(state, kPascalFloat, kFloatResult); }
void BM_BasicFloatLoop(benchmark::State& state) { runScript(state, qdBasic, kBasicFloat, kFloatResult); }
void BM_LuaFloatLoop(benchmark::State& state) { runLua(state, kLuaFloat, kFloatResult); }

// Sum of 1..10^6.
constexpr int64_t kCallsResult = 500000500000;
// The sum is 10^6 * (10^6 + 1) / 2, far beyond 32 bits, so the check also needs the script's
// Integer to hold a wider value.
void BM_PascalCalls(benchmark::State& state) { runPascal(state, kPascalCalls, kCallsResult); }
void BM_BasicCalls(benchmark::State& state) { runScript(state, qdBasic, kBasicCalls, kCallsResult); }
void BM_LuaCalls(benchmark::State& state) { runLua(state, kLuaCalls, kCallsResult); }

constexpr int64_t kFibResult = 75025;
void BM_PascalRecursion(benchmark::State& state) { runPascal(state, kPascalFib, kFibResult); }
void BM_BasicRecursion(benchmark::State& state) { runScript(state, qdBasic, kBasicFib, kFibResult); }
void BM_LuaRecursion(benchmark::State& state) { runLua(state, kLuaFib, kFibResult); }
void BM_LuaStringBuilding(benchmark::State& state) { runLua(state, kLuaStrings, 100000); }

// A formula run many times through the compiled-program cache.
void BM_PascalFormulaCached(benchmark::State& state)
{
    // Unlike runScript there is no Compile call before the loop, and the source is a bare
    // expression on a constant of the host, not a program. The result goes to DoNotOptimize and is
    // not compared.
    TqsEngine e(qdPascal);
    e.AddConstant(QStringLiteral("Width"), TqsVariant(2.5));
    e.SetSource(QStringLiteral("Width * 4 + 1"));
    for (auto _ : state) benchmark::DoNotOptimize(e.Execute());
}

// A loop of one dialect and its Lua program, timed in pairs.
struct TLoop
{
    // Goes into the benchmark names and the table rows; main also compares it with "calls" and
    // "recursion" to pick the loops for the second mean.
    const char* Name;
    const char* Pascal;
    const char* Basic;
    const char* Lua;
    // One value for all three programs, so each of them is held to the same result.
    int64_t Expected;
};
// The registered benchmarks keep pointers to these elements, so the array has to outlive the run;
// main also takes the order of its table rows from it.
const TLoop Loops[] = {
    {"numeric", kPascalNumeric, kBasicNumeric, kLuaNumeric, kNumericResult},
    {"float", kPascalFloat, kBasicFloat, kLuaFloat, kFloatResult},
    {"calls", kPascalCalls, kBasicCalls, kLuaCalls, kCallsResult},
    {"recursion", kPascalFib, kBasicFib, kLuaFib, kFibResult},
    {"strings", kPascalStrings, kBasicStrings, kLuaStrings, 100000},
};

// Gives TimePairs our engine first and Lua second, the order behind the "Ours / Lua" ratios main
// prints. Both sides are compiled before the timing starts.
void pairedWithLua(benchmark::State& state, const TLoop* ALoop, TqsDialect ADialect)
{
    TqsEngine e(ADialect);
    e.SetSource(QString::fromUtf8(ADialect == qdPascal ? ALoop->Pascal : ALoop->Basic));
    e.Compile();
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, ALoop->Lua) != LUA_OK) {
        state.SkipWithError("lua compile");
        lua_close(L);
        return;
    }
    const int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    // Collects mismatches from both sides, to be reported after the pairs are done. Once it is
    // set, || skips further Execute calls; the times no longer matter then, as the run ends in an
    // error.
    bool wrong = false;
    TimePairs(
        state, [&] { wrong = wrong || e.Execute().ToInt() != ALoop->Expected; },
        [&] {
            // The call stands apart from the check, so the push and the pop stay balanced even
            // after a mismatch.
            lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
            lua_call(L, 0, 1);
            wrong = wrong || lua_tointeger(L, -1) != ALoop->Expected;
            lua_pop(L, 1);
        },
        [] {});
    lua_close(L);
    if (wrong)
        state.SkipWithError("wrong result");
}

// Makes names such as "paired_pascal_numeric". main uses it both to register a benchmark and to
// look up its ratio, so the two cannot drift apart.
std::string pairName(const char* ADialect, const TLoop& ALoop) { return std::string("paired_") + ADialect + "_" + ALoop.Name; }

// The same loop with a debugger attached (no breakpoint) and without one.
void pairedWithoutDebugger(benchmark::State& state, const TLoop* ALoop, TqsDialect ADialect)
{
    const QString source = QString::fromUtf8(ADialect == qdPascal ? ALoop->Pascal : ALoop->Basic);
    TqsEngine plain(ADialect);
    plain.SetSource(source);
    plain.Compile();
    // A second engine with the same source, so that the plain one runs without any debugger
    // attached. The debugger is declared after its engine and is therefore destroyed before it.
    TqsEngine debugged(ADialect);
    debugged.SetSource(source);
    TqsDebugger debugger(debugged);
    debugger.Compile();
    bool wrong = false;
    TimePairs(
        state, [&] { wrong = wrong || debugger.Run().ToInt() != ALoop->Expected; },
        [&] { wrong = wrong || plain.Execute().ToInt() != ALoop->Expected; }, [] {});
    if (wrong)
        state.SkipWithError("wrong result");
}

// The prefix differs from that of pairName because both kinds of ratio share one map in the
// reporter.
std::string debugName(const char* ADialect, const TLoop& ALoop) { return std::string("debugger_") + ADialect + "_" + ALoop.Name; }

// Prints like the console reporter and also collects the paired ratios, which main reads for its
// tables once the run is over.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> PairedRatios;
    void ReportRuns(const std::vector<Run>& AReports) override
    {
        KeepPairedRatios(AReports, PairedRatios);
        ConsoleReporter::ReportRuns(AReports);
    }
};

} // namespace

// These register during static initialization, ahead of the paired benchmarks that main adds.
BENCHMARK(BM_PascalNumericLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasicNumericLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaNumericLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PascalFloatLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasicFloatLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFloatLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PascalCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasicCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PascalRecursion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasicRecursion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaRecursion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PascalStringBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BasicStringBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaStringBuilding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PascalFormulaCached)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Registers four benchmarks per loop, 20 in all. loop is a reference into Loops, so &loop is
    // the address of the array element and stays valid after this for statement.
    for (const TLoop& loop : Loops) {
        benchmark::RegisterBenchmark(pairName("pascal", loop).c_str(), pairedWithLua, &loop, qdPascal)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(11);
        benchmark::RegisterBenchmark(pairName("basic", loop).c_str(), pairedWithLua, &loop, qdBasic)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(11);
        benchmark::RegisterBenchmark(debugName("pascal", loop).c_str(), pairedWithoutDebugger, &loop, qdPascal)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(11);
        benchmark::RegisterBenchmark(debugName("basic", loop).c_str(), pairedWithoutDebugger, &loop, qdBasic)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(11);
    }
    // Initialize removes the flags it knows from argv; whatever is left is reported as unknown and
    // ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ours / Lua per loop, medians of the pairs.
    std::printf("\n%-10s %8s %8s\n", "loop", "Pascal", "Basic");
    // The geometric mean is exp of the mean logarithm, which suits ratios: 2.0 and 0.5 average to
    // 1.0, where the plain mean would say 1.25.
    double logSum = 0, callLogSum = 0;
    int count = 0, callCount = 0;
    for (const TLoop& loop : Loops) {
        // A ratio that was not measured, for instance because a filter left its benchmark out,
        // stays 0 and prints as 0.00.
        double r[2] = {0, 0};
        const char* dialects[2] = {"pascal", "basic"};
        for (int d = 0; d < 2; ++d) {
            const auto it = reporter.PairedRatios.find(pairName(dialects[d], loop));
            // Zero and negative ratios are skipped as well as missing ones, since they have no
            // logarithm; count then covers just the ratios that were summed.
            if (it == reporter.PairedRatios.end() || it->second <= 0)
                continue;
            r[d] = it->second;
            logSum += std::log(r[d]);
            ++count;
            // Converted to std::string because == on two char pointers would compare addresses and
            // not the text.
            if (std::string(loop.Name) == "calls" || std::string(loop.Name) == "recursion") {
                callLogSum += std::log(r[d]);
                ++callCount;
            }
        }
        std::printf("%-10s %8.2f %8.2f\n", loop.Name, r[0], r[1]);
    }
    // At most 10 ratios, five loops in two dialects, in spite of the word "loops"; with none the
    // line is left out, which also avoids a division by zero.
    if (count)
        std::printf("geometric mean of the %d loops: %.2f\n", count, std::exp(logSum / count));
    if (callCount)
        std::printf("geometric mean of calls and recursion: %.2f\n", std::exp(callLogSum / callCount));
    // With a debugger (no breakpoint) / without one, per loop.
    std::printf("\nwith a debugger / without\n%-10s %8s %8s\n", "loop", "Pascal", "Basic");
    for (const TLoop& loop : Loops) {
        double r[2] = {0, 0};
        const char* dialects[2] = {"pascal", "basic"};
        for (int d = 0; d < 2; ++d) {
            const auto it = reporter.PairedRatios.find(debugName(dialects[d], loop));
            // No test for a positive ratio is needed here, as this table takes no logarithms.
            if (it != reporter.PairedRatios.end()) r[d] = it->second;
        }
        std::printf("%-10s %8.2f %8.2f\n", loop.Name, r[0], r[1]);
    }
    benchmark::Shutdown();
    return 0;
}
