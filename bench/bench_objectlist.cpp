// Appending to and looking up in a large owning object list.
#include <benchmark/benchmark.h>

#include "model/qvObjects.h"

// One benchmark fills a fresh list in every iteration, so making, naming and freeing the objects
// is timed too; the other fills a list once and times only lookups by GUID.
static void BM_AppendObjects(benchmark::State& state)
{
    for (auto _ : state) {
        TqvObjectList list;
        for (int64_t i = 0; i < state.range(0); ++i) {
            auto* o = new TqvObject();
            o->ForceName(QStringLiteral("Item %1").arg(i));
            list.Add(o);
        }
        benchmark::DoNotOptimize(list.Count());
    }
}
BENCHMARK(BM_AppendObjects)->Arg(1000)->Arg(10000);

static void BM_ByGUID(benchmark::State& state)
{
    TqvObjectList list;
    QStringList guids;
    for (int i = 0; i < 10000; ++i) {
        auto* o = new TqvObject();
        // Pads the number to eight digits, so 42 becomes {00000042} and no two objects share a
        // GUID.
        o->SetGUID(QStringLiteral("{%1}").arg(i, 8, 10, QLatin1Char('0')));
        guids << o->GetGUID();
        list.Add(o);
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(list.ByGUID(guids[i++ % guids.size()]));
    }
}
BENCHMARK(BM_ByGUID);

BENCHMARK_MAIN();
