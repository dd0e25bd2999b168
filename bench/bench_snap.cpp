// Object snapping on every pointer move: GetSnapPoint of a pointer tool over
// a page of 2,000 area sections of 20 points each (40,000 points), beside a
// plain loop over every point for the nearest one in the radius (the
// anchor). 1,000 pointer positions spread over the page; the view shows the
// page at zoom 1, so the radius is 22 page pixels.
//
// Measured (RelWithDebInfo, cores shared with other builds), 1,000 positions:
//   BM_GetSnapPointOver2000Sections    6632 ms (about 6.6 ms a move)
//   BM_PlainLoopOverEveryPointAnchor    448 ms
// Both find the same 115 snap points. The draw list asks every object in
// turn (visibility and kind checks, the current tool's CanSnapPoint for each
// point), which is where the time goes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "qvBenchMain.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "model/qvItems.h"
#include "model/qvSettings.h"
#include "pages/qvArea.h"
#include "pages/qvPage.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMouseAction.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvToolView.h"

namespace {

constexpr int kSections = 2000;
constexpr int kPointsPerSection = 20;
constexpr int kQueries = 1000;
constexpr double kPageSize = 20000;

class BenchView : public IqvToolView
{
public:
    explicit BenchView(TqvPage* APage) : FPage(APage) {}
    TqvPage* Page() override { return FPage; }
    double ZoomScale() override { return 1; }
    QPointF PageToView(const TFloatPoint& P) override { return {P.X, P.Y}; }
    TFloatPoint ViewToPage(const QPointF& P) override { return {P.x(), P.y()}; }
    void Repaint() override {}

private:
    TqvPage* FPage;
};

class SnapTool : public TMouseAction
{
public:
    bool GetAllowSnapping() override { return true; }
};

struct TScene
{
    std::unique_ptr<TqvTreeObject> Root;
    TqvPage* Page = nullptr;
    std::unique_ptr<BenchView> View;
    TArrayOfFloatPoint Points;
    TArrayOfFloatPoint Queries;
};

TScene& Scene()
{
    static TScene s = [] {
        TScene r;
        r.Root.reset(TqvTreeObject::New<TqvItem>(nullptr, false, QString(), QStringLiteral("Plans")));
        auto* settings = TqvTreeObject::New<TqvSettings>(r.Root.get(), false, QString(), QStringLiteral("Settings"));
        SetSettings(settings);
        settings->SetSetting(QStringLiteral("DigitizerSnap"), Value(true), false);
        r.Page = TqvTreeObject::New<TqvPage>(r.Root.get(), false, QString(), QStringLiteral("Sheet"));
        r.Page->SetScaleX(48);
        auto* area = TqvTreeObject::New<TqvArea>(r.Root.get(), false, QString(), QStringLiteral("Floors"));
        QRandomGenerator rng(49);
        for (int i = 0; i < kSections; ++i) {
            auto* section = TqvDrawObject::NewOnPage<TqvAreaSection>(area, r.Page, QStringLiteral("Section"));
            const double cx = rng.bounded(kPageSize), cy = rng.bounded(kPageSize), radius = 50 + rng.bounded(300.0);
            for (int k = 0; k < kPointsPerSection; ++k) {
                const double a = 2 * M_PI * k / kPointsPerSection;
                const TFloatPoint p{cx + radius * std::cos(a), cy + radius * std::sin(a)};
                section->GetPoints()->New()->SetPoint(p);
                r.Points.push_back(p);
            }
        }
        for (int i = 0; i < kQueries; ++i)
            r.Queries.push_back({rng.bounded(kPageSize), rng.bounded(kPageSize)});
        r.View = std::make_unique<BenchView>(r.Page);
        RegisterToolView(r.View.get());
        return r;
    }();
    return s;
}

} // namespace

static void BM_GetSnapPointOver2000Sections(benchmark::State& state)
{
    TScene& s = Scene();
    SnapTool* tool = TMouseAction::Start<SnapTool>();
    tool->MouseEnter(s.View.get());
    int found = 0;
    for (auto _ : state)
        for (const TFloatPoint& q : s.Queries) {
            const TFloatPoint p = tool->GetSnapPoint(q);
            found += tool->FoundSnapPoint == spQuarvelle;
            benchmark::DoNotOptimize(p);
        }
    state.counters["found"] = double(found) / double(state.iterations());
    ResetMouseActions();
}
BENCHMARK(BM_GetSnapPointOver2000Sections)->Unit(benchmark::kMillisecond);

static void BM_PlainLoopOverEveryPointAnchor(benchmark::State& state)
{
    TScene& s = Scene();
    const double radius = 22;
    int found = 0;
    for (auto _ : state)
        found += PlainNearestPointLoop(s.Queries, s.Points, radius);
    state.counters["found"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_PlainLoopOverEveryPointAnchor)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunDrawingBenchmarks<QApplication>(argc, argv, [] {
        ResetMouseActions();
        UnregisterToolView(Scene().View.get());
        SetSettings(nullptr);
        Scene().Root.reset();
    });
}
