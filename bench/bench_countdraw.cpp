// A count section of 10,000 unscaled shape symbols (a five-pointed star)
// drawn into a 2000 x 2000 page buffer, beside 10,000 QPainter ellipses of
// the same size in the same buffer (the anchor).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "qvBenchMain.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvTextProperty.h"
#include "pages/qvCount.h"
#include "pages/qvPage.h"

namespace {

const int kSize = 2000;
// Symbol centres stand 20 pixels apart from 10 to 10 + 20 * 99 = 1990, so the grid fills the kSize
// buffer; a change to either constant needs the spacing changed too.
const int kSide = 100; // 100 x 100 symbols

// Ten corners 36 degrees apart, with even ones at radius 10 and odd ones at radius 4: i = 0 gives
// (10, 0), i = 1 about (3.24, 2.35).
QString StarXML()
{
    QString xml = QStringLiteral("<Points>");
    for (int i = 0; i < 10; ++i) {
        const double a = M_PI * i / 5, r = i % 2 ? 4 : 10;
        xml += QStringLiteral("<Point X=\"%1\" Y=\"%2\"/>").arg(r * std::cos(a)).arg(r * std::sin(a));
    }
    return xml + QStringLiteral("</Points>");
}

struct TScene
{
    // Section is a plain pointer into the tree held here, so it must not be used once Root is
    // reset.
    std::unique_ptr<TqvTreeObject> Root;
    TqvCountSection* Section = nullptr;
    TScene()
    {
        Root.reset(TqvTreeObject::New<TqvTreeObject>(nullptr));
        auto* page = TqvTreeObject::New<TqvPage>(Root.get(), false, QString(), QStringLiteral("Plan"));
        auto* count = TqvTreeObject::New<TqvCount>(Root.get(), false, QString(), QStringLiteral("Lights"));
        count->SetColor(clBlue);
        count->Properties()->SetValue(QStringLiteral("Symbol Type"), Value(QStringLiteral("Shape")),
                                      TqvTextProperty::StaticClass());
        count->Properties()->SetValue(QStringLiteral("Symbol Shape"), Value(StarXML()), TqvTextProperty::StaticClass());
        Section = TqvDrawObject::NewOnPage<TqvCountSection>(count, page, QStringLiteral("Section"));
        // One points text, as a stored section is read: adding the points one
        // by one rewrites the whole text after each.
        QString points = QStringLiteral("<Points>");
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                points += QStringLiteral("<Point X=\"%1\" Y=\"%2\"/>").arg(10 + 20 * x).arg(10 + 20 * y);
        Section->GetPoints()->UpdateFromXML(points + QStringLiteral("</Points>"));
    }
};

// Built on the first call and kept, so repeated runs of a benchmark share one scene.
TScene& Scene()
{
    static TScene s;
    return s;
}

} // namespace

static void BM_CountSectionShapeSymbols(benchmark::State& state)
{
    // Fetched before the loop, which keeps the building of the scene out of the timing.
    TqvCountSection* s = Scene().Section;
    QImage buffer(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The new image's pixels are uninitialised, and without a fresh fill each pass would draw
        // over the last one. The anchor fills too, so both times carry the same cost.
        buffer.fill(Qt::white);
        s->Draw(buffer, {0, 0, double(kSize), double(kSize)}, true);
        benchmark::DoNotOptimize(buffer.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
    state.counters["symbols"] = s->GetPoints()->Count();
}
BENCHMARK(BM_CountSectionShapeSymbols)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_QPainterEllipsesAnchor(benchmark::State& state)
{
    QImage buffer(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    // The symbols are PointSize / 500 of the buffer wide: 40 pixels.
    for (auto _ : state) {
        buffer.fill(Qt::white);
        QPainter p(&buffer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Alpha 75 makes each ellipse blend with what lies below; at 40 pixels wide and 20 apart,
        // neighbours overlap.
        p.setBrush(QColor(0, 0, 255, 75));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                p.drawEllipse(QPointF(10 + 20.0 * x, 10 + 20.0 * y), 20, 20);
        // Painting must be finished before the pixels are read.
        p.end();
        benchmark::DoNotOptimize(buffer.constBits());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_QPainterEllipsesAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The scene is a static, so its tree is released through this callback instead of being left
    // to static destruction.
    return RunDrawingBenchmarks(argc, argv, [] { Scene().Root.reset(); });
}
