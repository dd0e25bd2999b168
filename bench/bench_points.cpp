// Reading a hostile points text: five arcs that each ask for a million
// segments, in under 600 bytes of "DigitizerData". Reading it and generating
// its arcs must stay bounded (the arcs are capped per arc and per list), and
// regenerating must clear the old arc points in one pass.
#include <benchmark/benchmark.h>

#include "pages/qvPoints.h"

#include <QString>

namespace {

QString HugeArcsXML(int AArcs)
{
    QString xml = QStringLiteral("<Points>");
    for (int i = 0; i < AArcs; ++i) {
        const double x = i * 200.0;
        xml += QStringLiteral("<Point X=\"%1\" Y=\"0\" PointType=\"Normal\"/>").arg(x);
        xml += QStringLiteral("<Point X=\"%1\" Y=\"100\" PointType=\"Arc\" ArcSegmentCount=\"1000000\"/>").arg(x + 100);
    }
    return xml + QStringLiteral("<Point X=\"%1\" Y=\"0\" PointType=\"Normal\"/></Points>").arg(AArcs * 200.0);
}

} // namespace

// Read and generate the arcs of a fresh list.
static void BM_HugeArcsRead(benchmark::State& state)
{
    const QString xml = HugeArcsXML(int(state.range(0)));
    for (auto _ : state) {
        TqvPointList list;
        list.UpdateFromXML(xml);
        list.ValidateArcs();
        benchmark::DoNotOptimize(list.Count());
    }
    state.counters["bytes"] = double(xml.toUtf8().size());
}
BENCHMARK(BM_HugeArcsRead)->Arg(5)->Arg(40)->Unit(benchmark::kMillisecond);

// Regenerate the arcs of a filled list (clear the children, generate again).
static void BM_HugeArcsRefresh(benchmark::State& state)
{
    TqvPointList list;
    list.UpdateFromXML(HugeArcsXML(int(state.range(0))));
    list.ValidateArcs();
    for (auto _ : state) {
        list.RefreshArcs();
        benchmark::DoNotOptimize(list.Count());
    }
    state.counters["points"] = double(list.Count());
}
BENCHMARK(BM_HugeArcsRefresh)->Arg(5)->Arg(40)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
