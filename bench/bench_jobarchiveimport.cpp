// Importing a job archive into another storage's jobs (the Import Vorne Job
// dialog's OK: the archive read, new GUIDs, formula rewriting and the new
// job stored, without the opening of the imported job) paired with writing
// the same job with the archive writer (the anchor), both in one process,
// taking turns, at 1,000, 10,000 and 100,000 items. "paired ratio" is the
// median of import / write over the pairs; the aim is at most 2 at each
// size (flat with size).
#include "qvBenchMain.h"
#include "qvBenchPaired.h"
#include "qvBenchJobArchive.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

void BM_ImportJobArchive_VsWriteJobArchive(benchmark::State& state)
{
    const int items = int(state.range(0));
    // Takeoff items with three properties each, one a GUID reference that
    // the import rewrites, in one folder.
    const TqvBenchJob& job = BenchJob(TqvBenchItems::Referenced, items, 1);
    const QString anchorFile = BenchJobScene().Out.filePath(QStringLiteral("Anchor.VorneJob"));
    TqvTreeObject* copy = nullptr;
    int n = 0;
    bool imported = true;
    TimePairs(
        state, [&] { copy = BenchImportJob(job.Archive, QStringLiteral("Copy %1").arg(++n)); },
        [&] { WriteJobArchive(job.House, anchorFile); },
        [&] {
            imported = imported && copy && copy->Items()->Count() == 1 &&
                       copy->Items()->GetItem(0)->Items()->Count() == items;
            if (copy) {
                NewChangeGroup(QStringLiteral("Bench"));
                copy->Delete();
                PostChanges();
                copy = nullptr;
            }
        });
    if (!imported)
        state.SkipWithError("the import did not make the whole job");
    state.counters["items"] = items;
}
BENCHMARK(BM_ImportJobArchive_VsWriteJobArchive)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
// The large job in fewer pairs: each takes some seconds.
BENCHMARK(BM_ImportJobArchive_VsWriteJobArchive)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunDrawingBenchmarks<QApplication>(argc, argv, [] { FinalizeRoot(); });
}
