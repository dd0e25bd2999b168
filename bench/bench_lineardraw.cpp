// 1,000 linear runs with a line width drawn into a 2000 x 2000 buffer (our
// mitred one-sided offset, band filled even-odd), beside the same polylines
// stroked with QPainterPathStroker at the same width and filled (the anchor).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTemporaryDir>
#include <memory>

#include "qvBenchMain.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "pages/qvLinear.h"
#include "pages/qvPage.h"

namespace {

// Times the drawing of 1,000 wide polylines twice, through the page objects and through Qt's own
// stroker. RunPoints feeds both sides the same pixel coordinates and both use the same width, so
// the two figures cover the same geometry. Scene builds the object tree on its first call and
// keeps it for later ones, which leaves the building outside the timed loop; main hands over a
// callback that frees the tree.
const int kSize = 2000;
const int kRuns = 1000;
const int kPointsPerRun = 6;
const double kScale = 10;       // pixels per unit
const double kWidthUnits = 0.8; // 8 pixels
const TFloatRect kView{0, 0, double(kSize), double(kSize)};

// A zig-zag run of six points starting on a 40 x 25 grid.
TArrayOfFloatPoint RunPoints(int AIndex)
{
    // The remainder gives the column and the integer quotient the row. Run 999 lands in column 39,
    // row 24, so it starts at x 1950, y 1920 and its last point is at x 1995, still inside the
    // 2000 pixel frame.
    const double x0 = (AIndex % 40) * 50.0, y0 = (AIndex / 40) * 80.0;
    TArrayOfFloatPoint r;
    for (int k = 0; k < kPointsPerRun; ++k)
        r.push_back({x0 + k * 9.0, y0 + ((k % 2) ? 30.0 : 0.0) + (AIndex % 7)});
    return r;
}

struct TScene
{
    std::unique_ptr<TqvTreeObject> Root;
    // Plain pointers to sections living in the tree under Root; they must not be used once Root is
    // reset.
    std::vector<TqvLinearSection*> Runs;
};

TScene& Scene()
{
    static TScene s = [] {
        TScene r;
        r.Root.reset(TqvTreeObject::New<TqvItem>(nullptr, false, QString(), QStringLiteral("Plans")));
        auto* page = TqvTreeObject::New<TqvPage>(r.Root.get(), false, QString(), QStringLiteral("Sheet"));
        page->SetScaleX(kScale);
        auto* item = TqvTreeObject::New<TqvLinear>(r.Root.get(), false, QString(), QStringLiteral("Walls"));
        item->Properties()->SetValue(QStringLiteral("Line Width"), Value(kWidthUnits),
                                     TqvNumberProperty::StaticClass());
        for (int i = 0; i < kRuns; ++i) {
            auto* s = TqvDrawObject::NewOnPage<TqvLinearSection>(item, page);
            for (const TFloatPoint& p : RunPoints(i))
                s->GetPoints()->New()->SetPoint(p);
            s->SetColor(0x0000FF);
            s->SetTransparency(0);
            r.Runs.push_back(s);
        }
        return r;
    }();
    return s;
}

void BM_LinearBands(benchmark::State& state)
{
    TScene& s = Scene();
    QImage frame(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::white);
        for (TqvLinearSection* r : s.Runs)
            r->Draw(frame, kView, true);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_LinearBands)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QPainterPathStrokerAnchor(benchmark::State& state)
{
    std::vector<QPainterPath> lines;
    for (int i = 0; i < kRuns; ++i) {
        QPainterPath p;
        const TArrayOfFloatPoint pts = RunPoints(i);
        p.moveTo(pts[0].X, pts[0].Y);
        for (size_t k = 1; k < pts.size(); ++k)
            p.lineTo(pts[k].X, pts[k].Y);
        lines.push_back(p);
    }
    QImage frame(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter canvas(&frame);
        canvas.setRenderHint(QPainter::Antialiasing);
        // Outlines are made anew in every frame, so the figure covers stroking as well as filling.
        // Only the paths are prepared beforehand.
        QPainterPathStroker stroker;
        stroker.setWidth(kWidthUnits * kScale);
        stroker.setJoinStyle(Qt::MiterJoin);
        // Segments of 9 by 30 pixels put a mitre's tip about 4 * 31.3 / 9 = 13.9 pixels from its
        // corner, under two line widths, so this limit cuts no join back.
        stroker.setMiterLimit(40);
        stroker.setCapStyle(Qt::FlatCap);
        for (const QPainterPath& p : lines)
            canvas.fillPath(stroker.createStroke(p), QColor(255, 0, 0));
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_QPainterPathStrokerAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    return RunDrawingBenchmarks(argc, argv, [] { Scene().Root.reset(); });
}
