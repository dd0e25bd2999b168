// CAD snapping on a large drawing: 10,000 pointer positions looked up with
// TCADSnap's spatial index beside a scan of every snap point (the anchor),
// and the time to build the index. The drawing is an ASCII DXF of 100,000
// entities (lines, arcs and circles on four layers), read by the program's
// own reader; the view shows the whole drawing 2,000 pixels wide.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QByteArray>
#include <QRandomGenerator>
#include <cmath>
#include <optional>

#include "pages/qvCADGraphic.h"
#include "pages/qvCADSnap.h"

namespace {

constexpr int EntityCount = 100000;
constexpr int QueryCount = 10000;
constexpr double DrawingSize = 10000; // drawing units
constexpr int ViewSize = 2000;        // control pixels

void Group(QByteArray& AOut, int ACode, const QByteArray& AValue)
{
    AOut += QByteArray::number(ACode) + '\n' + AValue + '\n';
}

void Group(QByteArray& AOut, int ACode, double AValue) { Group(AOut, ACode, QByteArray::number(AValue, 'f', 3)); }

QByteArray MakeDXF()
{
    QRandomGenerator rng(36);
    auto coord = [&] { return rng.bounded(DrawingSize); };
    QByteArray dxf;
    dxf.reserve(EntityCount * 90);
    Group(dxf, 0, "SECTION");
    Group(dxf, 2, "ENTITIES");
    for (int i = 0; i < EntityCount; ++i) {
        const QByteArray layer = "L" + QByteArray::number(i % 4);
        const double x = coord(), y = coord();
        switch (i % 5) {
        case 3: // an arc
            Group(dxf, 0, "ARC");
            Group(dxf, 8, layer);
            Group(dxf, 10, x);
            Group(dxf, 20, y);
            Group(dxf, 40, 5 + rng.bounded(50.0));
            Group(dxf, 50, rng.bounded(360.0));
            Group(dxf, 51, rng.bounded(360.0));
            break;
        case 4: // a circle
            Group(dxf, 0, "CIRCLE");
            Group(dxf, 8, layer);
            Group(dxf, 10, x);
            Group(dxf, 20, y);
            Group(dxf, 40, 5 + rng.bounded(50.0));
            break;
        default: // a short line
            Group(dxf, 0, "LINE");
            Group(dxf, 8, layer);
            Group(dxf, 10, x);
            Group(dxf, 20, y);
            Group(dxf, 11, x + rng.bounded(200.0) - 100);
            Group(dxf, 21, y + rng.bounded(200.0) - 100);
            break;
        }
    }
    Group(dxf, 0, "ENDSEC");
    Group(dxf, 0, "EOF");
    return dxf;
}

struct TFixture
{
    TFixture() : Image(TsgCADdxfImageClass())
    {
        QByteArray bytes = MakeDXF();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        Image.LoadFromStream(buffer);
        Entities = Image.Entities();
        // The whole drawing in the view, Y up in the drawing, down on screen.
        Map = Image.DrawingToRect(QRectF(0, 0, ViewSize, ViewSize));
        QRandomGenerator rng(1036);
        for (int i = 0; i < QueryCount; ++i)
            Pointers.emplace_back(rng.bounded(ViewSize), rng.bounded(ViewSize));
    }
    TqvCADGraphic Image;
    std::vector<TqvCADSnapEntity> Entities;
    QTransform Map;
    std::vector<QPoint> Pointers;
};

TFixture& Fixture()
{
    static TFixture f;
    return f;
}

// The anchor: every snap point mapped to its pixel and compared, with the
// same choice among equals as the index query.
std::optional<TCADSnapData> ScanAll(const std::vector<TCADSnapData>& APoints, const QTransform& AMap, QPoint APoint,
                                    int d)
{
    std::optional<TCADSnapData> best;
    double bestDist = 1.7e308;
    int bestRow = 0, bestCol = 0;
    for (const TCADSnapData& p : APoints) {
        const QPointF c = AMap.map(p.CADPoint);
        const double px = std::floor(c.x() + 0.5), py = std::floor(c.y() + 0.5);
        if (std::abs(px - APoint.x()) > d || std::abs(py - APoint.y()) > d)
            continue;
        const double dist = (px - APoint.x()) * (px - APoint.x()) + (py - APoint.y()) * (py - APoint.y());
        const int row = int(py), col = int(px);
        if (!best || dist < bestDist ||
            (dist == bestDist && (row < bestRow || (row == bestRow && (col < bestCol ||
                                                                        (col == bestCol && p.Order < best->Order)))))) {
            best = p;
            bestDist = dist;
            bestRow = row;
            bestCol = col;
        }
    }
    return best;
}

} // namespace

static void BM_CADSnapIndexBuild(benchmark::State& state)
{
    TFixture& f = Fixture();
    for (auto _ : state) {
        TqvCADSnapIndex index(f.Entities, {osEndPt, osCenter});
        benchmark::DoNotOptimize(index.Count());
    }
    state.counters["entities"] = double(f.Entities.size());
    state.counters["snap_points"] = double(TqvCADSnapIndex(f.Entities, {osEndPt, osCenter}).Count());
}
BENCHMARK(BM_CADSnapIndexBuild)->Unit(benchmark::kMillisecond);

// What the first snap on a page costs: the shown entities taken from the
// drawing and the index built from them, then one lookup.
static void BM_CADSnapFirstQuery(benchmark::State& state)
{
    TFixture& f = Fixture();
    TCADSnap snap(&f.Image);
    snap.SetDrawingToControl(f.Map);
    for (auto _ : state) {
        snap.InvalidateSnapData();
        benchmark::DoNotOptimize(snap.IsNearSnapPoint(f.Pointers.front()));
    }
}
BENCHMARK(BM_CADSnapFirstQuery)->Unit(benchmark::kMillisecond);

// 10,000 IsNearSnapPoint calls on the built index.
static void BM_CADSnapQueries_Index(benchmark::State& state)
{
    TFixture& f = Fixture();
    TCADSnap snap(&f.Image);
    snap.SetDrawingToControl(f.Map);
    snap.Index(); // built outside the timing
    int found = 0;
    for (auto _ : state) {
        found = 0;
        for (const QPoint& p : f.Pointers)
            found += snap.IsNearSnapPoint(p) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_CADSnapQueries_Index)->Unit(benchmark::kMillisecond);

// The same 10,000 lookups scanning every snap point (the anchor).
static void BM_CADSnapQueries_LinearScan(benchmark::State& state)
{
    TFixture& f = Fixture();
    const TqvCADSnapIndex index(f.Entities, {osEndPt, osCenter});
    std::vector<TCADSnapData> points = index.Points();
    int found = 0, differ = 0;
    for (auto _ : state) {
        found = 0;
        for (const QPoint& p : f.Pointers) {
            const std::optional<TCADSnapData> d = ScanAll(points, f.Map, p, 5);
            found += d ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    // Both ways agree on every pointer (checked once, outside the timing).
    for (const QPoint& p : f.Pointers) {
        const auto a = ScanAll(points, f.Map, p, 5);
        const auto b = FindCADSnapData(index, f.Map, p, 5);
        if (bool(a) != bool(b) || (a && a->Order != b->Order))
            ++differ;
    }
    state.counters["found"] = found;
    state.counters["differ"] = differ;
}
BENCHMARK(BM_CADSnapQueries_LinearScan)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
