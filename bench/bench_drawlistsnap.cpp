// Object snapping at the level of the page's draw list: GetSnapPoint of the
// draw list over 2,000 area sections of 20 points each (40,000 points) for
// 1,000 reference points, radius 22, beside a plain loop over the same
// points in one array (the anchor). bench_snap measures the same through a
// pointer tool (widgets library); this one needs the core only.
//
// Measured (RelWithDebInfo, cores shared with other builds), 1,000 points,
// back to back in one session, both finding the same 115 snap points:
//   walking the point objects of each list     1511 / 1617 ms
//   BM_DrawListSnap (snap arrays, bounds)        362 /  376 ms
//   BM_PlainLoopAnchor                           332 /  286 ms
// What is left is the draw list asking each object its visibility and kind.
#include <benchmark/benchmark.h>
#include <QRandomGenerator>
#include <cmath>
#include <memory>
#include "qvBenchMain.h"
#include "model/qvItems.h"
#include "model/qvSettings.h"
#include "pages/qvArea.h"
#include "pages/qvDrawList.h"
#include "pages/qvPage.h"
namespace {
struct TScene
{
    std::unique_ptr<TqvTreeObject> Root;
    TqvPage* Page = nullptr;
    TArrayOfFloatPoint Points;
    TArrayOfFloatPoint Queries;
};
TScene& Scene()
{
    static TScene s = [] {
        TScene r;
        r.Root.reset(TqvTreeObject::New<TqvItem>(nullptr, false, QString(), QStringLiteral("Plans")));
        r.Page = TqvTreeObject::New<TqvPage>(r.Root.get(), false, QString(), QStringLiteral("Sheet"));
        r.Page->SetScaleX(48);
        auto* area = TqvTreeObject::New<TqvArea>(r.Root.get(), false, QString(), QStringLiteral("Floors"));
        QRandomGenerator rng(49);
        for (int i = 0; i < 2000; ++i) {
            auto* section = TqvDrawObject::NewOnPage<TqvAreaSection>(area, r.Page, QStringLiteral("Section"));
            const double cx = rng.bounded(20000.0), cy = rng.bounded(20000.0), radius = 50 + rng.bounded(300.0);
            for (int k = 0; k < 20; ++k) {
                const double a = 2 * M_PI * k / 20;
                const TFloatPoint p{cx + radius * std::cos(a), cy + radius * std::sin(a)};
                section->GetPoints()->New()->SetPoint(p);
                // As the points store them (single precision).
                r.Points.push_back({float(p.X), float(p.Y)});
            }
        }
        for (int i = 0; i < 1000; ++i)
            r.Queries.push_back({rng.bounded(20000.0), rng.bounded(20000.0)});
        return r;
    }();
    return s;
}
}
static void BM_DrawListSnap(benchmark::State& state)
{
    TScene& s = Scene();
    int found = 0;
    for (auto _ : state)
        for (const TFloatPoint& q : s.Queries) {
            TFloatPoint p;
            found += s.Page->GetDrawList()->GetSnapPoint(q, p, 22);
            benchmark::DoNotOptimize(p);
        }
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_DrawListSnap)->Unit(benchmark::kMillisecond);

static void BM_PlainLoopAnchor(benchmark::State& state)
{
    TScene& s = Scene();
    int found = 0;
    for (auto _ : state)
        found += PlainNearestPointLoop(s.Queries, s.Points, 22);
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_PlainLoopAnchor)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv)
{
    return RunDrawingBenchmarks(argc, argv, [] { Scene().Root.reset(); });
}
