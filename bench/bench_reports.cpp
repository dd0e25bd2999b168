// The reports grid's fill of a takeoff of 100,000 items (folders of items,
// each item with a type, a Qty and a Price Total formula) with a footer sum
// on Qty and the rows grouped by Type with group sums, beside a plain loop
// that reads the same property results over the tree and sums them (the
// anchor). The aim: each fill within three times the anchor.
//
// Both are timed in pairs (qvBenchPaired.h): BM_ReportsFirstFill fills a new
// grid over a takeoff no grid has shown yet (made afresh, untimed, for every
// pair), as the first report of a job does; BM_ReportsLaterFill fills the
// same grid again over the same takeoff. BM_ReportsFirstFill runs first:
// its first pair is the first fill of the process, whose ratio is the
// counter "process first ratio". BM_ReportsReloadData and
// BM_PlainLoopOverTheTree time the two sides alone.
#include "app/qvStartup.h"
#include "estimating/reports/qvcxGridColumn.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvTextProperty.h"
#include "shell/qvcxTreeList.h"

#include "qvBenchPaired.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <vector>

namespace {
constexpr int cFolders = 100;
constexpr int cItemsPerFolder = 1000;
const QStringList cColumns{QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Qty"),
                           QStringLiteral("Price Total")};

TqvTreeObject* NewTakeoff()
{
    auto* r = TqvTreeObject::New<TqvFolder>(nullptr, true, QStringLiteral("Folder"), QStringLiteral("Takeoff"));
    for (int f = 0; f < cFolders; ++f) {
        auto* folder = TqvTreeObject::New<TqvFolder>(r, true, QStringLiteral("Folder"),
                                                     QStringLiteral("Level %1").arg(f));
        for (int i = 0; i < cItemsPerFolder; ++i) {
            auto* o = TqvTreeObject::New<TqvItem>(folder, true, QString(), QStringLiteral("Item %1").arg(i));
            TqvPropertyList* p = o->Properties();
            p->New(TqvTextProperty::StaticClass(), QStringLiteral("Type"), QStringLiteral("Type %1").arg(i % 37));
            p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QString::number(i * 1.5));
            p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Price Each"), QString::number(10 + i % 50));
            p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Price Total"),
                   QStringLiteral("[Qty] * [Price Each]"));
        }
    }
    // The results and GUIDs exist once, as in an open job.
    for (int f = 0; f < r->Items()->Count(); ++f)
        for (int i = 0; i < r->Items()->GetItem(f)->Items()->Count(); ++i) {
            r->Items()->GetItem(f)->Items()->GetItem(i)->Properties()->ByName(QStringLiteral("Price Total"))
                ->GetResultValue();
            r->Items()->GetItem(f)->Items()->GetItem(i)->GetGUID();
        }
    return r;
}

TqvTreeObject* Takeoff()
{
    static TqvTreeObject* root = NewTakeoff();
    return root;
}

// The grid as the Reports tab sets it up: the key column, then the columns.
std::unique_ptr<TqvcxTreeList> NewGrid()
{
    auto grid = std::make_unique<TqvcxTreeList>();
    grid->Model()->ColumnClass = [] { return std::make_unique<TqvcxGridColumn>(); };
    grid->SetFlatGrid(true);
    grid->SetShowFooter(true);
    grid->SetShowPlusIfTreeObjectHasChildren(false);
    TqvcxTreeListColumn* key = grid->AddColumn(QStringLiteral("Data"));
    key->Tag = 1;
    key->Customizable = false;
    for (const QString& caption : cColumns) {
        auto* c = AsGridColumn(grid->AddColumn(caption));
        if (caption == QLatin1String("Qty") || caption == QLatin1String("Price Total"))
            c->SetValueTypeName(QStringLiteral("Float"));
    }
    grid->Column(3)->FooterKind = fsSum;
    grid->Column(3)->GroupSummary = {fsSum, QStringLiteral("0.00")};
    grid->Column(2)->GroupIndex = 0;
    return grid;
}

// One fill as the Reports tab reloads its data; returns the footer sum.
double Fill(TqvcxTreeList* AGrid, TqvTreeObject* ATakeoff)
{
    AGrid->MyBeginUpdate();
    AGrid->Model()->Clear();
    AddReportTreeRows(AGrid, 0, ATakeoff->Items());
    AGrid->ArrangeRecords();
    AGrid->MyEndUpdate();
    return AGrid->Model()->FooterValue(3).toDouble();
}

void BM_ReportsReloadData(benchmark::State& AState)
{
    TqvTreeObject* takeoff = Takeoff();
    auto grid = NewGrid();
    double total = 0;
    for (auto _ : AState) {
        total = Fill(grid.get(), takeoff);
        benchmark::DoNotOptimize(total);
    }
    AState.counters["rows"] = double(grid->Model()->Records().size());
    AState.SetItemsProcessed(AState.iterations() * cFolders * (cItemsPerFolder + 1));
}

// The anchor: the same results read over the tree and summed.
void Sum(TqvTreeObject* AObject, double& ATotal, int& ACount)
{
    TqvPropertyList* p = AObject->Properties();
    for (const QString& caption : cColumns)
        if (TqvProperty* prop = p->ByName(caption)) {
            const Value v = prop->GetResultValue();
            double d = 0;
            if (caption == QLatin1String("Qty") && TryVarAsFloat(v, d))
                ATotal += d;
        }
    ++ACount;
    if (TqvTreeObjectList* items = AObject->Items())
        for (int i = 0; i < items->Count(); ++i)
            Sum(items->GetItem(i), ATotal, ACount);
}

double PlainLoop(TqvTreeObject* ATakeoff)
{
    double total = 0;
    int count = 0;
    for (int i = 0; i < ATakeoff->Items()->Count(); ++i)
        Sum(ATakeoff->Items()->GetItem(i), total, count);
    benchmark::DoNotOptimize(count);
    return total;
}

void BM_PlainLoopOverTheTree(benchmark::State& AState)
{
    TqvTreeObject* takeoff = Takeoff();
    for (auto _ : AState)
        benchmark::DoNotOptimize(PlainLoop(takeoff));
    AState.SetItemsProcessed(AState.iterations() * cFolders * (cItemsPerFolder + 1));
}

// Each pair: the first fill of a new grid over a takeoff that no grid has
// shown, and the plain loop over the same takeoff.
// The first pair is the first fill of the process (this benchmark runs
// first): its ratio is the counter "process first ratio".
double Seconds(const std::function<void()>& AStep)
{
    const auto start = std::chrono::steady_clock::now();
    AStep();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReportsFirstFill(benchmark::State& AState)
{
    std::unique_ptr<TqvTreeObject> takeoff(NewTakeoff());
    auto grid = NewGrid();
    double filled = 0, summed = 0;
    std::vector<double> fills, loops;
    TimePairs(
        AState,
        [&] {
            fills.push_back(Seconds([&] { filled = Fill(grid.get(), takeoff.get()); }));
            return fills.back();
        },
        [&] {
            loops.push_back(Seconds([&] { summed = PlainLoop(takeoff.get()); }));
            return loops.back();
        },
        [&] {
            if (filled != summed)
                AState.SkipWithError("the footer sum differs from the plain loop's");
            grid.reset();
            takeoff.reset(NewTakeoff());
            grid = NewGrid();
        });
    if (!fills.empty() && !loops.empty() && loops[0] > 0)
        AState.counters["process first ratio"] = fills[0] / loops[0];
}
BENCHMARK(BM_ReportsFirstFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

// Each pair: the grid filled again over the same takeoff, and the plain loop.
void BM_ReportsLaterFill(benchmark::State& AState)
{
    TqvTreeObject* takeoff = Takeoff();
    auto grid = NewGrid();
    double filled = Fill(grid.get(), takeoff), summed = 0;
    TimePairs(
        AState, [&] { filled = Fill(grid.get(), takeoff); }, [&] { summed = PlainLoop(takeoff); },
        [&] {
            if (filled != summed)
                AState.SkipWithError("the footer sum differs from the plain loop's");
        });
}
BENCHMARK(BM_ReportsLaterFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);
BENCHMARK(BM_ReportsReloadData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoopOverTheTree)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeProgramCore();
    EndProgramStartup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
