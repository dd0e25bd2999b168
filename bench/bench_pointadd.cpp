// Points added to an area section one at a time, the way the pointer tools
// and scripts add them (New, then SetPoint), beside appending the same points
// to a std::vector<QPointF> (the anchor).
//
// BM_AddPointsInOneUpdate: the section is held in one update while the
// points go in, so "DigitizerData" is written once at its end; the cost per
// point must stay flat from 1,000 to 100,000 points.
// BM_AddPointsEachWritten: no update around the adds, so every add writes the
// whole points text into "DigitizerData" (and records it) as it must; this
// stays linear per add and is measured at 1,000 points only.
//
// Measured (RelWithDebInfo, cores shared with other builds), microseconds a
// point:
//                          1,000    10,000   100,000 points
//   in one update           12.8      12.8      25.1   (the 100,000 run
//                                                      includes writing and
//                                                      recording one 6 MB text)
//   each written          3,209         -         -
//   vector anchor          0.025     0.025     0.025
// Before, with the points text rebuilt on every change, the update case took
// 57.9 us a point at 10,000 even once the text was built lazily, from the
// walks of Add for the largest order index and the place of the new item.
#include <benchmark/benchmark.h>

#include <QPointF>
#include <cmath>
#include <memory>
#include <vector>

#include "qvBenchMain.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "pages/qvArea.h"
#include "pages/qvPage.h"

namespace {

struct TScene
{
    std::unique_ptr<TqvTreeObject> Root;
    TqvPage* Page = nullptr;
    TqvArea* Area = nullptr;
};

TScene& Scene()
{
    static TScene s = [] {
        TScene r;
        r.Root.reset(TqvTreeObject::New<TqvItem>(nullptr, false, QString(), QStringLiteral("Plans")));
        r.Page = TqvTreeObject::New<TqvPage>(r.Root.get(), false, QString(), QStringLiteral("Sheet"));
        r.Page->SetScaleX(48);
        r.Area = TqvTreeObject::New<TqvArea>(r.Root.get(), false, QString(), QStringLiteral("Floors"));
        return r;
    }();
    return s;
}

// The i-th point of a spiral: every point differs from the one before.
TFloatPoint SpiralPoint(int i) { return {1000 + 0.01 * i * std::cos(i * 0.1), 1000 + 0.01 * i * std::sin(i * 0.1)}; }

void AddPoints(benchmark::State& state, bool AInOneUpdate)
{
    TScene& s = Scene();
    const int n = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto* section = TqvDrawObject::NewOnPage<TqvAreaSection>(s.Area, s.Page, QStringLiteral("Section"));
        state.ResumeTiming();
        if (AInOneUpdate)
            section->BeginUpdate();
        TqvPointList* points = section->GetPoints();
        for (int i = 0; i < n; ++i)
            points->New()->SetPoint(SpiralPoint(i));
        if (AInOneUpdate)
            section->EndUpdate();
        benchmark::DoNotOptimize(section->Properties()->GetValueString(QStringLiteral("DigitizerData"), QString()));
        state.PauseTiming();
        section->Delete();
        state.ResumeTiming();
    }
    state.counters["us_per_point"] =
        benchmark::Counter(double(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

static void BM_AddPointsInOneUpdate(benchmark::State& state) { AddPoints(state, true); }
BENCHMARK(BM_AddPointsInOneUpdate)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_AddPointsEachWritten(benchmark::State& state) { AddPoints(state, false); }
BENCHMARK(BM_AddPointsEachWritten)->Arg(1000)->Unit(benchmark::kMillisecond);

static void BM_VectorAppendAnchor(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        std::vector<QPointF> points;
        for (int i = 0; i < n; ++i) {
            const TFloatPoint p = SpiralPoint(i);
            points.emplace_back(p.X, p.Y);
        }
        benchmark::DoNotOptimize(points.data());
    }
    state.counters["us_per_point"] =
        benchmark::Counter(double(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VectorAppendAnchor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunDrawingBenchmarks(argc, argv, [] { Scene().Root.reset(); });
}
