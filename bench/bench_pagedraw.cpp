// One 1920 x 1080 frame of a plan view: a 12000 x 9000 scan (its page buffer,
// halved to 6000 x 4500) with 2,000 hatched area sections, drawn by the page
// (Draw, then DrawObjects), beside plain QPainter drawing the same buffer
// region and filling the same outlines without hatch (the anchor).
//
// The frame shows the whole page width (12000 x 6750 page pixels), so about
// three quarters of the areas are in view.
//
// Measured (RelWithDebInfo, 8 cores shared with other builds, load ~30):
//   BM_PageFrameWithHatchedAreas          506 ms real, 158 ms CPU a frame
//   BM_QPainterBufferAndPlainFillsAnchor   73 ms real,  16 ms CPU a frame
// The page's frame draws about 60,000 clipped hatch lines besides the fills
// and edges the anchor draws; the buffer stretch costs the same in both.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <memory>

#include "qvBenchMain.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "model/qvImageProperty.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvTextProperty.h"
#include "pages/qvArea.h"
#include "pages/qvPage.h"
#include "pages/qvRasterGraphic.h"

namespace {

const int kScanW = 12000, kScanH = 9000;
const int kFrameW = 1920, kFrameH = 1080;
const int kColumns = 50, kRows = 40; // 2,000 areas
const TFloatRect kView{0, 0, double(kScanW), double(kScanW) * kFrameH / kFrameW};

struct TScene
{
    std::unique_ptr<TqvTreeObject> Root;
    TqvPage* Page = nullptr;
    std::shared_ptr<TqvRasterGraphic> Scan;
    std::vector<TArrayOfFloatPoint> Outlines;
};

// A plan-like 1-bit sheet: a grid of thin lines.
QImage MakeScan()
{
    QImage scan(kScanW, kScanH, QImage::Format_Mono);
    scan.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    scan.fill(0);
    for (int y = 0; y < kScanH; y += 150)
        for (int x = 0; x < kScanW; ++x)
            scan.setPixel(x, y, 1);
    for (int x = 0; x < kScanW; x += 150)
        for (int y = 0; y < kScanH; ++y)
            scan.setPixel(x, y, 1);
    return scan;
}

TScene& Scene()
{
    static TScene s = [] {
        TScene r;
        r.Root.reset(TqvTreeObject::New<TqvItem>(nullptr, false, QString(), QStringLiteral("Plans")));
        r.Page = TqvTreeObject::New<TqvPage>(r.Root.get(), false, QString(), QStringLiteral("Sheet"));
        r.Scan = std::make_shared<TqvRasterGraphic>(TTiffGraphicClass(), MakeScan());
        TqvImageProperty::New(TqvLargeImageProperty::StaticClass(), r.Page->Properties(), QStringLiteral("Image"),
                              r.Scan.get());
        r.Page->SetScaleX(48);
        r.Page->LoadImageBuffers();
        auto* area = TqvTreeObject::New<TqvArea>(r.Root.get(), false, QString(), QStringLiteral("Floors"));
        const double cellW = double(kScanW) / kColumns, cellH = double(kScanH) / kRows;
        for (int row = 0; row < kRows; ++row)
            for (int col = 0; col < kColumns; ++col) {
                auto* s = TqvDrawObject::NewOnPage<TqvAreaSection>(area, r.Page, QStringLiteral("Section"));
                const double l = col * cellW + 20, t = row * cellH + 20, w = cellW - 60, h = cellH - 60;
                const TArrayOfFloatPoint pts{{l, t}, {l + w, t}, {l + w * 0.8, t + h}, {l, t + h}};
                for (const TFloatPoint& p : pts)
                    s->GetPoints()->New()->SetPoint(p);
                r.Outlines.push_back(pts);
                s->SetColor(RGBToColor(0, 128, 255));
                s->SetTransparency(180);
                s->Properties()->SetValue(QStringLiteral("Fill Type"), Value(QStringLiteral("Hatch Pattern")),
                                          TqvTextProperty::StaticClass());
                // ANSI31 at 1/16 of a unit: a 45 degree line every 6 page pixels.
                s->Properties()->SetValue(QStringLiteral("Hatch Pattern"), Value(QStringLiteral("*ANSI31\n45,0,0,0,2")),
                                          TqvTextProperty::StaticClass());
                s->Properties()->SetValue(QStringLiteral("Hatch Pattern Scale"), Value(0.0625),
                                          TqvNumberProperty::StaticClass());
            }
        return r;
    }();
    return s;
}

} // namespace

static void BM_PageFrameWithHatchedAreas(benchmark::State& state)
{
    TScene& s = Scene();
    QImage frame(kFrameW, kFrameH, QImage::Format_ARGB32_Premultiplied);
    const double k = kFrameW / double(kScanW);
    const QRect pageRect(0, 0, kFrameW, int(kScanH * k));
    for (auto _ : state) {
        frame.fill(Qt::white);
        s.Page->Draw(frame, pageRect);
        s.Page->DrawObjects(frame, kView, 0);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["buffer_px"] = double(s.Page->ImageBuffer32().width()) * s.Page->ImageBuffer32().height();
}
BENCHMARK(BM_PageFrameWithHatchedAreas)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_QPainterBufferAndPlainFillsAnchor(benchmark::State& state)
{
    TScene& s = Scene();
    const QImage& buffer = s.Page->ImageBuffer32();
    QImage frame(kFrameW, kFrameH, QImage::Format_ARGB32_Premultiplied);
    const double k = kFrameW / double(kScanW);
    for (auto _ : state) {
        frame.fill(Qt::white);
        QPainter p(&frame);
        p.drawImage(QRectF(0, 0, kFrameW, kScanH * k), buffer, QRectF(buffer.rect()));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::black);
        p.setBrush(QColor(255, 128, 0, 75));
        for (const TArrayOfFloatPoint& o : s.Outlines) {
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            QPolygonF poly;
            for (const TFloatPoint& pt : o)
                poly << QPointF(pt.X * k, pt.Y * k);
            path.addPolygon(poly);
            path.closeSubpath();
            p.drawPath(path);
        }
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_QPainterBufferAndPlainFillsAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunDrawingBenchmarks(argc, argv, [] { Scene().Root.reset(); });
}
