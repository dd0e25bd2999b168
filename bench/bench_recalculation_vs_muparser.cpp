// Recalculation at scale side by side with muparser. N items (groups of 100
// under one root) each hold "Length" and the number formula
// "[Length]*[..\..\Rate]*1.05+2"; the root holds "Rate". One iteration changes
// Rate and reads every item's result, so every formula is invalidated and
// evaluated once. A second case changes one item's length: that item's
// formula alone is computed again, counted through the items' invalidation
// events. The anchor is muparser with one parser per item, parsed
// once, bound to that item's length and the shared rate. After the runs a
// table gives the time per item of both, their ratio, and how the cost per
// item grows from the smallest N. The growth is also timed in pairs: one
// recalculation of N items and N / 1,000 recalculations of 1,000 items back
// to back, so that both run under the same conditions of the machine.
#include <benchmark/benchmark.h>

#include "base/qvHeapPolicy.h"
#include "qvBenchPaired.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeObjects.h"

#include <muParser.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
// Counts the results computed for "Qty" while counting is on: the formulas
// that a change made the tree recompute.
bool gCountFormulas = false;
int gFormulasComputed = 0;

class TqvRecalcBenchItem : public TqvTreeObject
{
    QV_CLASS(TqvRecalcBenchItem)
public:
    void PropertyInvalidated(TqvProperty* AProperty) override
    {
        if (gCountFormulas && AProperty->GetName() == QLatin1String("Qty"))
            ++gFormulasComputed;
        TqvTreeObject::PropertyInvalidated(AProperty);
    }
};
}
QV_IMPLEMENT_CLASS(TqvRecalcBenchItem, TqvTreeObject)
void TqvRecalcBenchItem::GetClassIdentifiers(QStringList& AList) { AList = QStringList{"Item"}; }

namespace {
constexpr int ItemsPerGroup = 100;
const int Sizes[] = {1000, 10000, 100000};

// The length of item i: whole and fractional values alike.
double LengthOf(int i) { return double(i % 97) + (i % 4) * 0.25 + 1; }

struct Tree
{
    TqvTreeObject* Root = nullptr;
    TqvProperty* Rate = nullptr;
    std::vector<TqvProperty*> Formulas;

    explicit Tree(int N)
    {
        TreeHooks().IsPartialLoadPropertyName = [](const QString&) { return false; };
        Root = TqvTreeObject::New(TqvRecalcBenchItem::StaticClass(), nullptr);
        Rate = Num(Root, "Rate", "1.5");
        TqvTreeObject* group = nullptr;
        for (int i = 0; i < N; ++i) {
            if (i % ItemsPerGroup == 0)
                group = TqvTreeObject::New(TqvRecalcBenchItem::StaticClass(), Root, false, QString(),
                                           QStringLiteral("G%1").arg(i / ItemsPerGroup));
            TqvTreeObject* item = TqvTreeObject::New(TqvRecalcBenchItem::StaticClass(), group, false, QString(),
                                                     QStringLiteral("I%1").arg(i % ItemsPerGroup));
            Num(item, "Length", QString::number(LengthOf(i)));
            Formulas.push_back(Num(item, "Qty", QStringLiteral("[Length]*[..\\..\\Rate]*1.05+2")));
        }
    }
    ~Tree()
    {
        delete Root;
        TreeHooks() = TqvTreeHooks();
    }
    static TqvProperty* Num(TqvTreeObject* AObject, const char* AName, const QString& AFormula)
    {
        return TqvProperty::Make(TqvNumberProperty::StaticClass(), AObject->Properties(), QString::fromLatin1(AName),
                                 AFormula);
    }
    double ReadAll()
    {
        double sum = 0;
        for (TqvProperty* p : Formulas)
            sum += p->ResultAsFloat();
        return sum;
    }
};

double Expected(int N, double ARate)
{
    double sum = 0;
    for (int i = 0; i < N; ++i)
        sum += LengthOf(i) * ARate * 1.05 + 2;
    return sum;
}

// One timed step: the rate changes and every result is read. Kept out of
// line so that profilers can single out the timed part.
[[gnu::noinline]] double RecalculateAll(Tree& ATree, const QString& ARate)
{
    ATree.Rate->SetFormula(ARate);
    return ATree.ReadAll();
}

void ours(benchmark::State& AState, int N)
{
    Tree tree(N);
    tree.ReadAll();
    const QString rates[] = {QStringLiteral("1.5"), QStringLiteral("1.75")};
    const double expected[] = {Expected(N, 1.5), Expected(N, 1.75)};
    int step = 0;
    for (auto _ : AState) {
        ++step;
        const double sum = RecalculateAll(tree, rates[step % 2]);
        if (std::abs(sum - expected[step % 2]) > 1e-6 * std::abs(expected[step % 2]))
            AState.SkipWithError("wrong sum");
    }
    AState.SetItemsProcessed(AState.iterations() * N);
}

// The cost per item of N items against that of 1,000, timed in pairs: the
// smaller tree is recalculated N / 1,000 times, so that both steps compute
// as many formulas. Its first run, untimed, brings it back into the caches
// that the larger tree took, so that it is timed warm as in the runs above.
void growth(benchmark::State& AState, int N)
{
    Tree small(Sizes[0]);
    Tree large(N);
    small.ReadAll();
    large.ReadAll();
    const QString rates[] = {QStringLiteral("1.5"), QStringLiteral("1.75")};
    const double expectedSmall[] = {Expected(Sizes[0], 1.5), Expected(Sizes[0], 1.75)};
    const double expectedLarge[] = {Expected(N, 1.5), Expected(N, 1.75)};
    const int repeats = N / Sizes[0];
    int step = 0;
    bool wrong = false;
    const auto check = [&wrong](double ASum, double AExpected) {
        wrong = wrong || std::abs(ASum - AExpected) > 1e-6 * std::abs(AExpected);
    };
    TimePairs(
        AState,
        [&] {
            ++step;
            check(RecalculateAll(large, rates[step % 2]), expectedLarge[step % 2]);
        },
        [&] {
            ++step;
            check(RecalculateAll(small, rates[step % 2]), expectedSmall[step % 2]);
            const auto start = std::chrono::steady_clock::now();
            for (int r = 0; r < repeats; ++r) {
                ++step;
                check(RecalculateAll(small, rates[step % 2]), expectedSmall[step % 2]);
            }
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        [] {});
    if (wrong)
        AState.SkipWithError("wrong sum");
}

// One item's length changes and every result is read: only the formula of
// that item is invalidated and computed again, so the time per change stays
// the same whatever the number of items.
// The timed part: one length set and its formula read.
[[gnu::noinline]] double ChangeOne(TqvProperty* ALength, TqvProperty* AFormula, const QString& AValue)
{
    ALength->SetFormula(AValue);
    return AFormula->ResultAsFloat();
}

void ours_one_input(benchmark::State& AState, int N)
{
    Tree tree(N);
    const double base = tree.ReadAll();
    std::vector<TqvProperty*> lengths;
    for (TqvProperty* f : tree.Formulas)
        lengths.push_back(f->List()->ByName(QStringLiteral("Length")));
    const QString values[] = {QStringLiteral("500"), QStringLiteral("600")};
    int step = 0;
    int64_t computed = 0;
    gFormulasComputed = 0;
    gCountFormulas = true;
    for (auto _ : AState) {
        const int i = (step * 7919) % N;
        TqvProperty* length = lengths[size_t(i)];
        const QString before = length->GetFormula();
        const double changed = ChangeOne(length, tree.Formulas[size_t(i)], values[step % 2]);
        const int counted = gFormulasComputed;
        AState.PauseTiming();
        // The other results stay as they were: read them untimed, counting
        // any formula computed again.
        const double sum = tree.ReadAll();
        if (counted != 1 || gFormulasComputed != 1)
            AState.SkipWithError("a change recomputed more than its one formula");
        const double expected = base - (LengthOf(i) * 1.5 * 1.05 + 2) + (values[step % 2].toDouble() * 1.5 * 1.05 + 2);
        if (std::abs(sum - expected) > 1e-6 * std::abs(expected) ||
            std::abs(changed - (values[step % 2].toDouble() * 1.5 * 1.05 + 2)) > 1e-9 * changed)
            AState.SkipWithError("wrong sum");
        computed += gFormulasComputed;
        gFormulasComputed = 0;
        length->SetFormula(before);
        tree.ReadAll();
        gFormulasComputed = 0;
        ++step;
        AState.ResumeTiming();
    }
    gCountFormulas = false;
    AState.counters["formulas computed per change"] =
        benchmark::Counter(double(computed) / double(std::max<int64_t>(AState.iterations(), 1)));
}

void muparser(benchmark::State& AState, int N)
{
    std::vector<double> lengths(static_cast<size_t>(N), 0.0);
    double rate = 1.5;
    std::vector<std::unique_ptr<mu::Parser>> parsers;
    parsers.reserve(size_t(N));
    for (int i = 0; i < N; ++i) {
        lengths[size_t(i)] = LengthOf(i);
        auto p = std::make_unique<mu::Parser>();
        p->DefineVar("Length", &lengths[size_t(i)]);
        p->DefineVar("Rate", &rate);
        p->SetExpr("Length*Rate*1.05+2");
        p->Eval();
        parsers.push_back(std::move(p));
    }
    int step = 0;
    for (auto _ : AState) {
        ++step;
        rate = step % 2 ? 1.75 : 1.5;
        double sum = 0;
        for (auto& p : parsers)
            sum += p->Eval();
        benchmark::DoNotOptimize(sum);
    }
    AState.SetItemsProcessed(AState.iterations() * N);
}

// Keeps each run's time per iteration for the table, and prints as usual.
class TableReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> Times;
    std::map<std::string, double> Computed;
    std::map<std::string, double> PairedRatios;

    void ReportRuns(const std::vector<Run>& AReports) override
    {
        for (const Run& r : AReports)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
            {
                Times[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
                const auto c = r.counters.find("formulas computed per change");
                if (c != r.counters.end())
                    Computed[r.benchmark_name()] = c->second.value;
            }
        KeepPairedRatios(AReports, PairedRatios);
        ConsoleReporter::ReportRuns(AReports);
    }
};

std::string runName(const char* AEngine, int N) { return std::string(AEngine) + "/" + std::to_string(N); }
std::string growthName(int N) { return runName("growth", N); }
std::string oneInputName(int N) { return runName("ours_one_input", N) + "/iterations:500"; }

} // namespace

int main(int argc, char** argv)
{
    // The heap as the program's start-up sets it.
    ApplyHeapPolicy();
    for (int n : Sizes) {
        benchmark::RegisterBenchmark(runName("ours", n).c_str(), ours, n)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(runName("muparser", n).c_str(), muparser, n)->Unit(benchmark::kMillisecond);
    }
    // Pairs enough to settle the median: each pair computes 2 N formulas.
    for (int n : Sizes)
        if (n > Sizes[0])
            benchmark::RegisterBenchmark(growthName(n).c_str(), growth, n)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(n >= 100000 ? 40 : 200);
    for (int n : Sizes)
        benchmark::RegisterBenchmark(runName("ours_one_input", n).c_str(), ours_one_input, n)
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(500); // each iteration also reads every result untimed
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Times are seconds per iteration; shown as nanoseconds per item.
    std::printf("\n%-8s %14s %16s %8s %14s %16s\n", "items", "ours ns/item", "muparser ns/item", "ratio",
                "ours vs 1,000", "paired vs 1,000");
    double first = 0;
    for (int n : Sizes) {
        const auto o = reporter.Times.find(runName("ours", n));
        const auto m = reporter.Times.find(runName("muparser", n));
        if (o == reporter.Times.end() || m == reporter.Times.end())
            continue;
        const double ours = o->second * 1e9 / n;
        const double theirs = m->second * 1e9 / n;
        if (first == 0)
            first = ours;
        const auto p = reporter.PairedRatios.find(growthName(n));
        std::printf("%-8d %14.1f %16.1f %8.2f %14.2f %16.2f\n", n, ours, theirs, ours / theirs, ours / first,
                    n == Sizes[0] ? 1.0 : p == reporter.PairedRatios.end() ? 0.0 : p->second);
    }
    // One input changed: the time per change and the formulas it recomputed.
    std::printf("\n%-8s %18s %28s\n", "items", "one change ns", "formulas computed per change");
    for (int n : Sizes) {
        const auto o = reporter.Times.find(oneInputName(n));
        const auto c = reporter.Computed.find(oneInputName(n));
        if (o == reporter.Times.end() || c == reporter.Computed.end())
            continue;
        std::printf("%-8d %18.1f %28.2f\n", n, o->second * 1e9, c->second);
    }
    benchmark::Shutdown();
    return 0;
}
