// A 10-page A1 plan set at 200 DPI: the conversion thread rendering every
// page into a black-and-white frame and the result written as one LZW TIFF,
// beside QtPdf rendering the same pages alone (the anchor: what the
// conversion adds to the rendering it cannot avoid).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <cmath>

#include "pages/qvConvertPDFToTif.h"

namespace {

const QSizeF kA1(1684, 2384); // points
constexpr int kPages = 10;
constexpr int kDpi = 200;

// Ten sheets of a grid, walls and hatched rooms: a plan's line work.
QByteArray PlanSet()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(kA1, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF()));
    QPainter p(&writer);
    for (int page = 0; page < kPages; ++page) {
        if (page > 0)
            writer.newPage();
        p.setPen(QPen(Qt::lightGray, 0.3));
        for (qreal x = 0; x <= kA1.width(); x += 24)
            p.drawLine(QPointF(x, 0), QPointF(x, kA1.height()));
        for (qreal y = 0; y <= kA1.height(); y += 24)
            p.drawLine(QPointF(0, y), QPointF(kA1.width(), y));
        p.setPen(QPen(Qt::black, 2));
        for (int i = 0; i < 600; ++i) {
            const qreal x = std::fmod(i * 53.3 + page * 17, kA1.width() - 120) + 40;
            const qreal y = std::fmod(i * 97.1 + page * 29, kA1.height() - 120) + 40;
            p.drawRect(QRectF(x, y, 60, 40));
            p.drawLine(QPointF(x, y), QPointF(x + 60, y + 40));
        }
    }
    p.end();
    return bytes;
}

const QByteArray& Set()
{
    static const QByteArray bytes = PlanSet();
    return bytes;
}

} // namespace

static void BM_PdfToLzwTiffA1x10At200(benchmark::State& state)
{
    TqvPDFGraphic pdf;
    QByteArray bytes = Set();
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    pdf.LoadFromStream(source);
    qint64 tiffBytes = 0;
    for (auto _ : state) {
        TqvRasterGraphic result(TTiffGraphicClass());
        TConvertPDFToTifThreaded thread;
        thread.PDFGraphic = &pdf;
        thread.TIFGraphic = &result;
        thread.DPI = kDpi;
        thread.ImageFormat = ifBlackWhite;
        if (!thread.Execute() || result.FrameCount() != kPages) {
            state.SkipWithError("conversion failed");
            return;
        }
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        result.SaveToStream(out);
        tiffBytes = out.size();
    }
    state.counters["tiff_MB"] = double(tiffBytes) / 1e6;
}
BENCHMARK(BM_PdfToLzwTiffA1x10At200)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The anchor: the ten pages rendered by QtPdf at the same size, nothing more.
static void BM_PdfRenderOnlyA1x10At200Anchor(benchmark::State& state)
{
    QByteArray bytes = Set();
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&source);
    const QSize size(int(kA1.width() * kDpi / 72), int(kA1.height() * kDpi / 72));
    for (auto _ : state)
        for (int page = 0; page < kPages; ++page) {
            QPdfDocumentRenderOptions options;
            options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
            benchmark::DoNotOptimize(doc.render(page, size, options));
        }
}
BENCHMARK(BM_PdfRenderOnlyA1x10At200Anchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
