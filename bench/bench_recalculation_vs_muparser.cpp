// Recalculation at scale side by side with muparser. N items (groups of 100
// under one root) each hold "Length" and the number formula
// "[Length]*[..\..\Rate]*1.05+2"; the root holds "Rate". One iteration changes
// Rate and reads every item's result, so every formula is invalidated and
// evaluated once. The anchor is muparser with one parser per item, parsed
// once, bound to that item's length and the shared rate. After the runs a
// table gives the time per item of both, their ratio, and how the cost per
// item grows from the smallest N.
#include <benchmark/benchmark.h>

#include "model/qvPropertyKinds.h"
#include "model/qvTreeObjects.h"

#include <muParser.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
class TqvRecalcBenchItem : public TqvTreeObject
{
    QV_CLASS(TqvRecalcBenchItem)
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

    void ReportRuns(const std::vector<Run>& AReports) override
    {
        for (const Run& r : AReports)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                Times[r.benchmark_name()] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(AReports);
    }
};

std::string runName(const char* AEngine, int N) { return std::string(AEngine) + "/" + std::to_string(N); }

} // namespace

int main(int argc, char** argv)
{
    for (int n : Sizes) {
        benchmark::RegisterBenchmark(runName("ours", n).c_str(), ours, n)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(runName("muparser", n).c_str(), muparser, n)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Times are seconds per iteration; shown as nanoseconds per item.
    std::printf("\n%-8s %14s %16s %8s %14s\n", "items", "ours ns/item", "muparser ns/item", "ratio",
                "ours vs 1,000");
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
        std::printf("%-8d %14.1f %16.1f %8.2f %14.2f\n", n, ours, theirs, ours / theirs, ours / first);
    }
    benchmark::Shutdown();
    return 0;
}
