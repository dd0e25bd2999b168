// One quick-search keystroke over a job of 10,000 takeoff items and 2,000
// templates: the whole sliced walk of the three lists (rows added, the event
// loop running between slices) and its longest slice, beside a plain
// recursive walk of the same tree that collects the same matches in one go
// (the anchor). The aim: no slice over 16 ms.
#include "app/qvStartup.h"
#include "model/qvAlias.h"
#include "model/qvItems.h"
#include "model/qvObjectPaths.h"
#include "pages/qvArea.h"
#include "shell/forms/qvSearchBox.h"
#include "storage/qvRoot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
// Keep both sizes multiples of 100: BuildTree divides them by 100 to get its folders and tabs, so
// 10,050 would still build only 10,000 items.
constexpr int cItems = 10000;
constexpr int cTemplates = 2000;
const QString cSearch = QStringLiteral("wall");

// Owned by hand: made in BuildTree and deleted at the end of main, because the folder must last as
// long as the root opened on it.
QTemporaryDir* gData = nullptr;

// 100 folders of 100 items each, every third named with "Wall"; templates in
// 20 tabs of 100.
void BuildTree()
{
    gData = new QTemporaryDir;
    InitializeRoot(gData->path());
    TqvTreeObject* jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
    TqvTreeObject* house = TqvTreeObject::New<TqvItem>(jobs, false, QString(), QStringLiteral("House"));
    TqvTreeObject* takeoff = house->Items()->FindOrNew(QStringLiteral("Takeoff"), TqvFolder::StaticClass());
    for (int f = 0; f < cItems / 100; ++f) {
        TqvTreeObject* folder =
            TqvTreeObject::New<TqvFolder>(takeoff, false, QString(), QStringLiteral("Floor %1").arg(f));
        // i runs from 0 to 99, so i % 3 is 0 for 34 items of each folder: 3,400 names with "Wall"
        // in all 100 folders.
        for (int i = 0; i < 100; ++i)
            TqvTreeObject::New<TqvArea>(folder, false, QString(),
                                        (i % 3 ? QStringLiteral("Slab %1") : QStringLiteral("Wall %1")).arg(i));
    }
    TqvTreeObject* storages = Root()->Items()->FindOrNew(QStringLiteral("Storages"), TqvFolder::StaticClass());
    TqvTreeObject* storage = TqvTreeObject::New<TqvFolder>(storages, false, QString(), QStringLiteral("Local"));
    TqvTreeObject* templates = TqvTreeObject::New<TqvFolder>(storage, false, QString(), QStringLiteral("Templates"));
    for (int t = 0; t < cTemplates / 100; ++t) {
        TqvTreeObject* tab = TqvTreeObject::New<TqvFolder>(templates, false, QString(), QStringLiteral("Tab %1").arg(t));
        // Here 25 of each 100 match, 500 over the 20 tabs; with the items that makes 3,900
        // matching names.
        for (int i = 0; i < 100; ++i)
            TqvTreeObject::New<TqvItem>(tab, false, QString(),
                                        (i % 4 ? QStringLiteral("Door %1") : QStringLiteral("Block wall %1")).arg(i));
    }
    // The walk below looks the takeoff up as \Job\Takeoff, not under Jobs, so the house has to be
    // open before the benchmarks run.
    Job()->Open(house);
}

void BM_QuickSearchSlicedKeystroke(benchmark::State& AState)
{
    // Declared before the runs, which keep pointers to these lists, so the lists are destroyed
    // after them.
    TqvSearchBoxListBox items, templates, commands;
    TqvSearchRun runs[] = {{&templates, &NewTemplatesSearch}, {&items, &NewExistingItemsSearch},
                           {&commands, &NewCommandsSearch}};
    qint64 longest = 0;
    int rows = 0;
    for (auto _ : AState) {
        // All three searches are started before any event is processed, so their slices share one
        // event loop.
        for (TqvSearchRun& r : runs)
            r.Go(cSearch);
        // processEvents returns when nothing is pending, so this polls until the last search has
        // ended; a fourth run would have to be added to the condition.
        while (runs[0].Running() || runs[1].Running() || runs[2].Running())
            QCoreApplication::processEvents();
        for (TqvSearchRun& r : runs)
            longest = std::max(longest, r.LongestSlice());
        // Command rows are left out, since the plain walk covers no commands and the two "rows"
        // counters are to be compared.
        rows = items.RowCount() + templates.RowCount();
    }
    // The worst slice of all iterations and searches, not a mean; nanoseconds to milliseconds, so
    // 16,000,000 shows as 16.
    AState.counters["longest_slice_ms"] = double(longest) / 1e6;
    AState.counters["rows"] = rows;
}
BENCHMARK(BM_QuickSearchSlicedKeystroke)->Unit(benchmark::kMillisecond);

// The anchor: one recursive walk of the same trees, no slicing, no rows.
void walk(TqvTreeObject* AParent, bool ATakeoffItems, QList<TqvTreeObject*>& AFound)
{
    for (int i = 0; i < AParent->Items()->Count(); ++i) {
        TqvTreeObject* o = AParent->Items()->GetItem(i);
        if ((!ATakeoffItems || dynamic_cast<TqvTakeoffItem*>(o)) && o->GetName().contains(cSearch, Qt::CaseInsensitive))
            AFound << o;
        // Descends even where the object itself was filtered out, or items below plain folders
        // would never be reached.
        walk(o, ATakeoffItems, AFound);
    }
}

void BM_PlainRecursiveWalk(benchmark::State& AState)
{
    TqvTreeObject* takeoff = RootObject()->FindObject(QStringLiteral("\\Job\\Takeoff"));
    TqvTreeObject* templates = RootObject()->FindObject(QStringLiteral("\\Storages\\Local\\Templates"));
    int rows = 0;
    for (auto _ : AState) {
        QList<TqvTreeObject*> found;
        walk(takeoff, true, found);
        walk(templates, false, found);
        rows = int(found.size());
        benchmark::DoNotOptimize(found);
    }
    AState.counters["rows"] = rows;
}
BENCHMARK(BM_PlainRecursiveWalk)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed; a platform
    // set by the user is kept.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitializeProgramCore();
    EndProgramStartup();
    // Built once, ahead of the runs, so its cost is in no timing.
    BuildTree();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The root goes first, as deleting the QTemporaryDir removes the folder from disk.
    FinalizeRoot();
    delete gData;
    return 0;
}
