// Full recalculation of a tree whose formulas are colour, slider or
// dimension properties, side by side with the same tree of plain number
// properties. N items (groups of 100 under one root) each hold "Length" and
// "Qty" = "[Length]*[..\..\Rate]*1.05+2" of the kind measured; one step
// changes Rate and reads every result. Both trees are timed in pairs, each
// step warmed by one untimed recalculation first, so that the ratio does not
// move with the machine's load. After the runs a table gives each kind's
// ratio to the plain kind.
#include <benchmark/benchmark.h>

#include "base/qvHeapPolicy.h"
#include "model/qvNumberKinds.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeObjects.h"
#include "qvBenchPaired.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {
// Measures what a special property class costs in recalculation by building two trees that differ
// only in the class of their "Qty" formulas. main registers one run for each kind and size; kind
// builds both trees and gives TimePairs one timed step for each. A step switches Rate, reads every
// formula and checks the sum against Expected, so a run with wrong results is reported as an
// error. RatioReporter collects the ratios while the runs report, and main prints them as a table
// afterwards.
class TqvKindsBenchItem : public TqvTreeObject
{
    QV_CLASS(TqvKindsBenchItem)
};
}
QV_IMPLEMENT_CLASS(TqvKindsBenchItem, TqvTreeObject)
void TqvKindsBenchItem::GetClassIdentifiers(QStringList& AList) { AList = QStringList{"Item"}; }

namespace {
constexpr int ItemsPerGroup = 100;
const int Sizes[] = {1000, 10000, 100000};

// Values run from 1 to 97.75 in quarter steps, for example 1 + 0.5 + 1 = 2.5 for item 98. Quarters
// are exact in binary and short as text, so the formula text reads back as the very number
// Expected uses.
double LengthOf(int i) { return double(i % 97) + (i % 4) * 0.25 + 1; }

struct Tree
{
    TqvTreeObject* Root = nullptr;
    TqvProperty* Rate = nullptr;
    // Pointers into the tree under Root, in item order; they are valid only until the destructor
    // deletes Root.
    std::vector<TqvProperty*> Formulas;

    Tree(int N, TqvClass AKind)
    {
        Root = TqvTreeObject::New(TqvKindsBenchItem::StaticClass(), nullptr);
        Rate = Make(Root, TqvNumberProperty::StaticClass(), "Rate", QStringLiteral("1.5"));
        TqvTreeObject* group = nullptr;
        for (int i = 0; i < N; ++i) {
            if (i % ItemsPerGroup == 0)
                group = TqvTreeObject::New(TqvKindsBenchItem::StaticClass(), Root, false, QString(),
                                           QStringLiteral("G%1").arg(i / ItemsPerGroup));
            TqvTreeObject* item = TqvTreeObject::New(TqvKindsBenchItem::StaticClass(), group, false, QString(),
                                                     QStringLiteral("I%1").arg(i % ItemsPerGroup));
            Make(item, TqvNumberProperty::StaticClass(), "Length", QString::number(LengthOf(i)));
            // The path climbs from the item to its group and on to the root, where Rate lives, so
            // every formula depends on that one property. Item 0 gives 1 * 1.5 * 1.05 + 2 = 3.575.
            TqvProperty* qty = Make(item, AKind, "Qty", QStringLiteral("[Length]*[..\\..\\Rate]*1.05+2"));
            // The largest possible result is 97.75 * 1.75 * 1.05 + 2, about 181.6, so the range 0
            // to 1000 holds every value and the slider's sum stays comparable with the plain one.
            if (auto* slider = dynamic_cast<TqvSliderProperty*>(qty)) {
                slider->SetMin(0);
                slider->SetMax(1000);
            }
            Formulas.push_back(qty);
        }
    }
    ~Tree() { delete Root; }
    static TqvProperty* Make(TqvTreeObject* AObject, TqvClass AKind, const char* AName, const QString& AFormula)
    {
        return TqvProperty::Make(AKind, AObject->Properties(), QString::fromLatin1(AName), AFormula);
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

[[gnu::noinline]] double RecalculateAll(Tree& ATree, const QString& ARate)
{
    // The change and the reading are timed together, so the work is counted whichever of the two
    // triggers it.
    ATree.Rate->SetFormula(ARate);
    return ATree.ReadAll();
}

// One warm recalculation of ATree timed after an untimed one; false in
// AWrong when a sum is off.
double TimedRecalculation(Tree& ATree, int N, int& AStep, bool& AWrong)
{
    static const QString rates[] = {QStringLiteral("1.5"), QStringLiteral("1.75")};
    const auto check = [&](double ASum) {
        const double e = Expected(N, AStep % 2 ? 1.75 : 1.5);
        // The tolerance is relative: for 1,000 items at rate 1.5 the sum is about 78,183, which
        // allows about 0.08 for rounding. Once set, AWrong stays set.
        AWrong = AWrong || std::abs(ASum - e) > 1e-6 * std::abs(e);
    };
    // AStep grows by two in each call, so from a start of 0 the untimed pass always uses 1.75 and
    // the timed one 1.5. Each pass therefore really changes Rate, also the first, as the tree is
    // built with 1.5.
    ++AStep;
    check(RecalculateAll(ATree, rates[AStep % 2]));
    ++AStep;
    const auto start = std::chrono::steady_clock::now();
    const double sum = RecalculateAll(ATree, rates[AStep % 2]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    check(sum);
    return seconds;
}

void kind(benchmark::State& AState, TqvClass AKind, int N)
{
    Tree ours(N, AKind);
    Tree plain(N, TqvNumberProperty::StaticClass());
    int step = 0;
    bool wrong = false;
    TimePairs(
        AState, [&] { return TimedRecalculation(ours, N, step, wrong); },
        [&] { return TimedRecalculation(plain, N, step, wrong); }, [] {});
    if (wrong)
        AState.SkipWithError("wrong sum");
}

struct KindCase
{
    const char* Name;
    // Kept as a function and called only in main, so no class object is asked for during static
    // initialisation.
    TqvClass (*Class)();
};
const KindCase Kinds[] = {
    {"colour", &TqvColorProperty::StaticClass},
    {"slider", &TqvSliderProperty::StaticClass},
    {"dimension", &TqvDimensionProperty::StaticClass},
};

// Names the run at registration and finds its ratio for the table, so both places must go through
// here.
std::string runName(const char* AKind, int N) { return std::string(AKind) + "/" + std::to_string(N); }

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

int main(int argc, char** argv)
{
    ApplyHeapPolicy();
    TreeHooks().IsPartialLoadPropertyName = [](const QString&) { return false; };
    // A fixed iteration count spares the library's trial calls, each of which would build both
    // trees again.
    for (const KindCase& k : Kinds)
        for (int n : Sizes)
            benchmark::RegisterBenchmark(runName(k.Name, n).c_str(), kind, k.Class(), n)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(n >= 100000 ? 10 : 40);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-10s", "kind");
    for (int n : Sizes)
        std::printf(" %12d", n);
    std::printf("   (full recalculation, ratio to the plain number kind)\n");
    for (const KindCase& k : Kinds) {
        std::printf("%-10s", k.Name);
        for (int n : Sizes) {
            const auto r = reporter.PairedRatios.find(runName(k.Name, n));
            // A run without a ratio, such as one left out by a filter, shows as 0.00.
            std::printf(" %12.2f", r == reporter.PairedRatios.end() ? 0.0 : r->second);
        }
        std::printf("\n");
    }
    TreeHooks() = TqvTreeHooks();
    benchmark::Shutdown();
    return 0;
}
