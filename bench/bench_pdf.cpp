// A plan view of a dense A0 vector sheet at 400 %: the PDF graphic's Draw
// into a 1920 x 1080 view (only the visible part is rendered), beside QtPdf
// rendering the whole sheet at that zoom (the anchor: what a viewer that
// renders whole pages pays for the same view).
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <cmath>

#include "pages/qvPDFGraphic.h"

namespace {

const QSizeF kA0(2384, 3370); // points
const qreal kZoom = 4;        // 400 %: 4 pixels a point
const QSize kView(1920, 1080);

// A0 with a fine grid, a field of short hatched strokes and circles:
// about 20,000 vector objects.
QByteArray DenseSheet()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(kA0, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF()));
    QPainter p(&writer);
    p.setPen(QPen(Qt::gray, 0.3));
    for (qreal x = 0; x <= kA0.width(); x += 6)
        p.drawLine(QPointF(x, 0), QPointF(x, kA0.height()));
    for (qreal y = 0; y <= kA0.height(); y += 6)
        p.drawLine(QPointF(0, y), QPointF(kA0.width(), y));
    p.setPen(QPen(Qt::black, 0.6));
    for (int i = 0; i < 12000; ++i) {
        const qreal x = std::fmod(i * 37.7, kA0.width() - 20) + 10;
        const qreal y = std::fmod(i * 91.3, kA0.height() - 20) + 10;
        p.drawLine(QPointF(x, y), QPointF(x + 8, y + 5));
        if (i % 4 == 0)
            p.drawEllipse(QPointF(x, y), 3, 3);
    }
    p.end();
    return bytes;
}

const QByteArray& Sheet()
{
    static const QByteArray bytes = DenseSheet();
    return bytes;
}

} // namespace

// The view's top-left lies at the middle of the sheet.
static void BM_PdfDrawView400(benchmark::State& state)
{
    TqvPDFGraphic graphic;
    QByteArray bytes = Sheet();
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    graphic.LoadFromStream(source);
    QImage view(kView, QImage::Format_RGB32);
    const QRectF page(0, 0, graphic.Width(), graphic.Height());
    for (auto _ : state) {
        QPainter painter(&view);
        painter.translate(-kZoom * page.width() / 2, -kZoom * page.height() / 2);
        painter.scale(kZoom, kZoom);
        graphic.Draw(painter, page);
    }
    state.counters["rendered_MB"] = double(view.sizeInBytes()) / 1e6;
}
BENCHMARK(BM_PdfDrawView400)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the whole sheet at 400 %, then the same view copied out.
static void BM_PdfWholePage400Anchor(benchmark::State& state)
{
    QByteArray bytes = Sheet();
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&source);
    const QSize whole(qRound(doc.pagePointSize(0).width() * kZoom), qRound(doc.pagePointSize(0).height() * kZoom));
    qint64 renderedBytes = 0;
    for (auto _ : state) {
        QPdfDocumentRenderOptions options;
        options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
        const QImage image = doc.render(0, whole, options);
        renderedBytes = image.sizeInBytes();
        benchmark::DoNotOptimize(image.copy(QRect(QPoint(whole.width() / 2, whole.height() / 2), kView)));
    }
    state.counters["rendered_MB"] = double(renderedBytes) / 1e6;
}
BENCHMARK(BM_PdfWholePage400Anchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
