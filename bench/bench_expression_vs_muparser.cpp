// The expression evaluator side by side with muparser: each expression is
// parsed once and evaluated in a loop while its variables change. After the
// runs a table gives each time ratio (ours / muparser) and their geometric
// mean, both of the separate runs and of the paired runs: blocks of
// evaluations of the two timed back to back (qvBenchPaired.h), which the
// load of a shared machine moves together.
//
// Our variables are host functions without arguments (the evaluator's way to
// read values the host changes between evaluations); muparser's are bound
// variables. Both read the same values.
#include <benchmark/benchmark.h>

#include "model/StExpression/StExpr.h"

#include <muParser.h>

#include "qvBenchPaired.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const Expressions[] = {
    "a+b",
    "a*b+c",
    "(a+b)*(c-d)/e",
    "sqrt(a^1.5+a^2.5)",
    "sin(a)+cos(b)",
    "a^2+b^2",
    "max(a,b)*min(c,d)",
    "abs(a-b)/(1+c)",
    "exp(a/10)+ln(b+1)",
};
constexpr int ExpressionCount = int(std::size(Expressions));

// The variables a..e, changed before every evaluation.
double Vars[5];

inline void setVariables(unsigned AStep)
{
    const double t = double(AStep % 1000) * 0.001;
    Vars[0] = 1 + t;
    Vars[1] = 2.5 - t;
    Vars[2] = 0.5 + t;
    Vars[3] = 0.1 + 2 * t;
    Vars[4] = 1.5 + t;
}

long double varA() { return Vars[0]; }
long double varB() { return Vars[1]; }
long double varC() { return Vars[2]; }
long double varD() { return Vars[3]; }
long double varE() { return Vars[4]; }

void ours(benchmark::State& AState, int AExpr)
{
    TStExpression expr;
    expr.AddFunction0Param(QStringLiteral("a"), varA);
    expr.AddFunction0Param(QStringLiteral("b"), varB);
    expr.AddFunction0Param(QStringLiteral("c"), varC);
    expr.AddFunction0Param(QStringLiteral("d"), varD);
    expr.AddFunction0Param(QStringLiteral("e"), varE);
    const TStCompiledExpression compiled = expr.Compile(QString::fromLatin1(Expressions[AExpr]));
    unsigned step = 0;
    for (auto _ : AState) {
        setVariables(step++);
        benchmark::DoNotOptimize(expr.Evaluate(compiled));
    }
}

void muparser(benchmark::State& AState, int AExpr)
{
    mu::Parser parser;
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i)
        parser.DefineVar(names[i], &Vars[i]);
    parser.SetExpr(Expressions[AExpr]);
    parser.Eval(); // parses
    unsigned step = 0;
    for (auto _ : AState) {
        setVariables(step++);
        benchmark::DoNotOptimize(parser.Eval());
    }
}

// Evaluations per timed block of a pair.
constexpr int PairBlock = 20000;

void paired(benchmark::State& AState, int AExpr)
{
    TStExpression expr;
    expr.AddFunction0Param(QStringLiteral("a"), varA);
    expr.AddFunction0Param(QStringLiteral("b"), varB);
    expr.AddFunction0Param(QStringLiteral("c"), varC);
    expr.AddFunction0Param(QStringLiteral("d"), varD);
    expr.AddFunction0Param(QStringLiteral("e"), varE);
    const TStCompiledExpression compiled = expr.Compile(QString::fromLatin1(Expressions[AExpr]));
    mu::Parser parser;
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i)
        parser.DefineVar(names[i], &Vars[i]);
    parser.SetExpr(Expressions[AExpr]);
    parser.Eval();
    double oursSum = 0, theirsSum = 0;
    TimePairs(
        AState,
        [&] {
            long double sum = 0;
            for (unsigned step = 0; step < PairBlock; ++step) {
                setVariables(step);
                sum += expr.Evaluate(compiled);
            }
            oursSum = double(sum);
        },
        [&] {
            double sum = 0;
            for (unsigned step = 0; step < PairBlock; ++step) {
                setVariables(step);
                sum += parser.Eval();
            }
            theirsSum = sum;
        },
        [&] {
            if (std::fabs(oursSum - theirsSum) > 1e-6 * std::fabs(theirsSum))
                AState.SkipWithError("the two evaluators disagree");
        });
}

// Keeps each run's time per evaluation for the table, and prints as usual.
class TableReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> Times;
    std::map<std::string, double> PairedRatios;

    void ReportRuns(const std::vector<Run>& AReports) override
    {
        for (const Run& r : AReports)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                Times[r.benchmark_name()] = r.GetAdjustedCPUTime();
        KeepPairedRatios(AReports, PairedRatios);
        ConsoleReporter::ReportRuns(AReports);
    }
};

std::string runName(const char* AEngine, int AExpr) { return std::string(AEngine) + "/" + Expressions[AExpr]; }

} // namespace

int main(int argc, char** argv)
{
    for (int i = 0; i < ExpressionCount; ++i) {
        benchmark::RegisterBenchmark(runName("ours", i).c_str(), ours, i);
        benchmark::RegisterBenchmark(runName("muparser", i).c_str(), muparser, i);
        benchmark::RegisterBenchmark(runName("paired", i).c_str(), paired, i)->Iterations(41);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-22s %12s %12s %8s %8s\n", "expression", "ours ns", "muparser ns", "ratio", "paired");
    double logSum = 0, pairedLogSum = 0;
    int counted = 0, pairedCounted = 0;
    for (int i = 0; i < ExpressionCount; ++i) {
        const auto o = reporter.Times.find(runName("ours", i));
        const auto m = reporter.Times.find(runName("muparser", i));
        const auto p = reporter.PairedRatios.find(runName("paired", i));
        const double pairedRatio = p != reporter.PairedRatios.end() ? p->second : 0;
        if (pairedRatio > 0) {
            pairedLogSum += std::log(pairedRatio);
            ++pairedCounted;
        }
        if (o == reporter.Times.end() || m == reporter.Times.end()) {
            std::printf("%-22s %12s %12s %8s %8.2f\n", Expressions[i], "", "", "", pairedRatio);
            continue;
        }
        const double ratio = o->second / m->second;
        logSum += std::log(ratio);
        ++counted;
        std::printf("%-22s %12.2f %12.2f %8.2f %8.2f\n", Expressions[i], o->second, m->second, ratio, pairedRatio);
    }
    std::printf("%-22s %12s %12s %8.2f %8.2f\n", "geometric mean", "", "",
                counted > 0 ? std::exp(logSum / counted) : 0.0,
                pairedCounted > 0 ? std::exp(pairedLogSum / pairedCounted) : 0.0);
    benchmark::Shutdown();
    return 0;
}
