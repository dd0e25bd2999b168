// Evaluation of a typical numeric formula: compiling, evaluating a compiled
// program, and the plain text interface with its cache of recent texts.
#include <benchmark/benchmark.h>

#include "model/StExpression/StExpr.h"

#include <QStringList>

namespace {
const QString Typical = QStringLiteral("(12.5*3+4)/2 + sqrt(16) * max(1,2)");
// The same shape over formula constants, which cannot be computed in advance.
const QString WithNames = QStringLiteral("(w*3+4)/2 + sqrt(h) * max(w,h)");
}

// The text interface, same text each time (served from the compiled cache).
static void BM_AnalyzeExpressionRepeated(benchmark::State& state)
{
    TStExpression expr;
    expr.SetExpression(Typical);
    for (auto _ : state)
        benchmark::DoNotOptimize(expr.AnalyzeExpression());
}
BENCHMARK(BM_AnalyzeExpressionRepeated);

// Compile and evaluate a text seen for the first time (a formula whose tags
// were just replaced by new numbers).
static void BM_CompileAndEvaluate(benchmark::State& state)
{
    TStExpression expr;
    for (auto _ : state) {
        const TStCompiledExpression c = expr.Compile(Typical);
        benchmark::DoNotOptimize(expr.Evaluate(c));
    }
}
BENCHMARK(BM_CompileAndEvaluate);

// The text interface over many different texts (cache misses first, then hits).
static void BM_AnalyzeExpressionDistinctTexts(benchmark::State& state)
{
    TStExpression expr;
    QStringList texts;
    for (int i = 0; i < state.range(0); ++i)
        texts << QStringLiteral("(%1*3+4)/2 + sqrt(16) * max(1,2)").arg(i * 0.5);
    int i = 0;
    for (auto _ : state) {
        expr.SetExpression(texts[i]);
        benchmark::DoNotOptimize(expr.AnalyzeExpression());
        i = (i + 1) % int(texts.size());
    }
}
BENCHMARK(BM_AnalyzeExpressionDistinctTexts)->Arg(100)->Arg(100000);

// A compiled program, evaluated again and again.
static void BM_EvaluateCompiled(benchmark::State& state)
{
    TStExpression expr;
    const TStCompiledExpression c = expr.Compile(Typical);
    for (auto _ : state)
        benchmark::DoNotOptimize(expr.Evaluate(c));
}
BENCHMARK(BM_EvaluateCompiled);

static void BM_EvaluateCompiledWithNames(benchmark::State& state)
{
    TStExpression expr;
    expr.SetExpression(QStringLiteral("w = 12.5"));
    expr.AnalyzeExpression();
    expr.SetExpression(QStringLiteral("h = 16"));
    expr.AnalyzeExpression();
    const TStCompiledExpression c = expr.Compile(WithNames);
    for (auto _ : state)
        benchmark::DoNotOptimize(expr.Evaluate(c));
}
BENCHMARK(BM_EvaluateCompiledWithNames);

BENCHMARK_MAIN();
