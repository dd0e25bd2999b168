// Point-in-polygon and area on a large polygon (a traced outline of 100,000
// points), the two measurements hit tests and quantities run most.
#include <benchmark/benchmark.h>

#include <cmath>

#include "pages/qvGeometry.h"

namespace {

// A star-shaped outline with a wavy radius, so that edges are not aligned
// with the axes and a horizontal ray crosses many of them.
TArrayOfFloatPoint MakeOutline(int ACount)
{
    TArrayOfFloatPoint pts;
    pts.reserve(ACount);
    for (int i = 0; i < ACount; ++i) {
        const double a = 2 * M_PI * i / ACount;
        const double r = 5000 + 400 * std::sin(a * 37);
        pts.push_back({20000 + r * std::cos(a), 20000 - r * std::sin(a)});
    }
    return pts;
}

const TArrayOfFloatPoint& Outline()
{
    static const TArrayOfFloatPoint pts = MakeOutline(100000);
    return pts;
}

} // namespace

static void BM_PtInPolygon(benchmark::State& state)
{
    const auto& pts = Outline();
    const TFloatPoint probes[] = {{20000, 20000}, {24000, 21000}, {26000, 20000}, {1000, 1000}};
    const auto mode = state.range(0) ? pfWinding : pfAlternate;
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(PtInPolygon(probes[i++ % 4], pts, mode));
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}
BENCHMARK(BM_PtInPolygon)->Arg(0)->Arg(1)->ArgName("winding");

static void BM_PolygonArea(benchmark::State& state)
{
    const auto& pts = Outline();
    for (auto _ : state)
        benchmark::DoNotOptimize(PolygonArea(pts, 2.5, 2.5));
    state.SetItemsProcessed(state.iterations() * int64_t(pts.size()));
}
BENCHMARK(BM_PolygonArea);

BENCHMARK_MAIN();
