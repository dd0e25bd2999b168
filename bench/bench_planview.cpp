// The plan view on large pages, in a 1920 x 1080 viewport: the time to the
// first complete paint from a cold tile cache (visible tiles rendered by the
// workers, objects over them) at 100 % and at fit, beside a full-resolution
// render of the whole page into one bitmap (the anchor); and the frame time
// of a 64 px pan step with 500 area sections on the page, at 100 % and 37 %.
//
// Pages: a 10,000 x 7,000 raster page, and a 36 x 24 in PDF sheet (dense
// lines, hatching and text) written with QPdfWriter when the benchmark
// starts, whose anchor is its render at 300 dpi (10,800 x 7,200). "100 %" on
// the PDF sheet is 300 dpi (one view pixel per 300-dpi pixel).
//
// Each first paint follows one untimed warm-up show; first_median_ms is
// the median of five cold shows, first_min_ms the fastest.
// BM_RasterFirstPaintPaired times each cold first paint of the raster page
// in a pair with the anchor drawn into an image allocated (and written)
// before, so that neither side pays for fresh memory the other does not;
// the anchor draws the page's sections over its render as the page draws
// them for the view;
// at fit also with the page's sections hidden (objects_hidden), which shows
// the objects' share.
//
// The first complete paint is the first with no empty place in the view:
// the page's preview (its coarsest level) or a cached level stands in for
// tiles still coming. The counter sharp_ms is the time until every visible
// tile is at the view's own level.
//
// A cold start drops the tile cache, the view's tile source (the raster
// page's smaller copies too) and the renderer's queue, and closes the PDF
// thread's document. The raster page's copies are made by a worker while
// the first tiles read the full pixels (BM_RasterSmallerCopies times making
// them alone); the counter final_ms is the time until the zoomed-out tiles
// made before the copies came are replaced.
//
// A PDF page keeps its preview, made in the background when the page is
// added (the scene waits for it, as a user opening a page of a job a moment
// after it was read finds it made): BM_PdfFirstPaint shows the page with it,
// BM_PdfFirstPaintWithoutKeptPreview with the page's preview forgotten
// before each show, so that the view renders its own first.
//
// BM_PdfPreviewByParts tells apart what the PDF sheet's preview (its first
// paint at fit) costs: the sheet whole, and its lines, hatching and text
// alone, each beside its own render at 300 dpi.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

#include "qvBenchMain.h"
#include "qvBenchPaired.h"
#include "model/qvItems.h"
#include "pages/qvArea.h"
#include "pages/qvDrawList.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageCreation.h"
#include "pages/qvPagePreview.h"
#include "pages/qvRasterGraphic.h"
#include "shell/forms/qvForm.h"
#include "shell/forms/qvPageControl.h"
#include "workspace/ImageForm.h"
#include "workspace/qvPlanView.h"
#include "workspace/qvTileRenderer.h"

namespace {

const int kRasterW = 10000, kRasterH = 7000;
const int kViewW = 1920, kViewH = 1080;

QImage MakeRaster()
{
    QImage scan(kRasterW, kRasterH, QImage::Format_RGB32);
    scan.fill(Qt::white);
    QPainter p(&scan);
    p.setPen(QPen(Qt::black, 2));
    for (int y = 0; y < kRasterH; y += 120)
        p.drawLine(0, y, kRasterW, y);
    for (int x = 0; x < kRasterW; x += 120)
        p.drawLine(x, 0, x, kRasterH);
    return scan;
}

// The sheet's parts, for telling their costs apart.
enum : unsigned { kPdfLines = 1, kPdfHatching = 2, kPdfText = 4, kPdfAll = 7 };

QString WritePdf(const QString& AFolder, unsigned AParts = kPdfAll)
{
    const QString file = AFolder + QStringLiteral("/Sheet%1.pdf").arg(AParts);
    QPdfWriter w(file);
    w.setPageSize(QPageSize(QSizeF(36, 24), QPageSize::Inch));
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    w.setResolution(300);
    QPainter p(&w);
    p.setPen(QPen(Qt::black, 1));
    if (AParts & kPdfLines) {
        for (int y = 0; y < 7200; y += 24)
            p.drawLine(0, y, 10800, y);
        for (int x = 0; x < 10800; x += 24)
            p.drawLine(x, 0, x, 7200);
    }
    if (AParts & kPdfHatching) {
        p.setBrush(QBrush(Qt::black, Qt::BDiagPattern));
        for (int i = 0; i < 200; ++i)
            p.drawRect(QRect((i * 523) % 10000, (i * 331) % 6800, 400, 300));
    }
    if (AParts & kPdfText) {
        p.setFont(QFont(QStringLiteral("Arial"), 8));
        for (int y = 50; y < 7200; y += 150)
            for (int x = 20; x < 10800; x += 900)
                p.drawText(x, y, QStringLiteral("ROOM %1-%2 DIM 12'-6\"").arg(x).arg(y));
    }
    return file;
}

struct TScene
{
    QTemporaryDir Files;
    std::unique_ptr<TqvTreeObject> Root;
    TqvPage* Raster = nullptr;
    TqvPage* Pdf = nullptr;
    QString PdfFile;
    std::unique_ptr<TqvPageControl> Pages;
    TImageForm* View = nullptr;
};

TScene& Scene()
{
    static TScene* s = [] {
        auto* r = new TScene;
        InstallFormList();
        InstallPlanViews();
        r->Root.reset(TqvTreeObject::New<TqvItem>(nullptr, false, QString(), QStringLiteral("Plans")));
        TqvRasterGraphic raster(TdxPNGImageClass(), MakeRaster());
        r->Raster = AddPage(r->Root.get(), maIntoBottom, QStringLiteral("Raster"), &raster);
        r->PdfFile = WritePdf(r->Files.path());
        r->Pdf = AsPage(CreatePagesFromFile(r->Root.get(), maIntoBottom, r->PdfFile, false));
        // The PDF page's preview, made in the background.
        WaitForPagePreviews();
        // 500 area sections spread over the raster page.
        auto* area = TqvTreeObject::New<TqvArea>(r->Root.get(), false, QString(), QStringLiteral("Floors"));
        for (int i = 0; i < 500; ++i) {
            auto* sec = TqvDrawObject::NewOnPage<TqvAreaSection>(area, r->Raster, QStringLiteral("Section"));
            const double l = (i % 25) * 400 + 20, t = (i / 25) * 350 + 20;
            for (const TFloatPoint& pt : TArrayOfFloatPoint{{l, t}, {l + 300, t}, {l + 300, t + 250}, {l, t + 250}})
                sec->GetPoints()->New()->SetPoint(pt);
            sec->SetColor(RGBToColor(0, 128, 255));
            sec->SetTransparency(180);
        }
        r->Pages = std::make_unique<TqvPageControl>();
        r->View = new TImageForm(r->Pages.get());
        r->View->AfterConstruction();
        r->Pages->show();
        r->View->show();
        r->View->Image()->resize(kViewW + 40, kViewH + 40);
        QApplication::processEvents();
        r->View->Image()->resize(r->View->Image()->size() + QSize(kViewW, kViewH) - r->View->Image()->viewport()->size());
        return r;
    }();
    return *s;
}

// Repaints until no tile is missing (or, ACovered, until no place of the
// view is empty: coarser levels may stand in); the painted frames are
// counted.
int PaintUntilComplete(TImageForm* AView, bool ACovered = false)
{
    int frames = 0;
    for (;;) {
        AView->Image()->viewport()->repaint();
        ++frames;
        // Only the visible tiles count: the ring may still be coming.
        if (ACovered ? AView->StaticLayerCovered() : AView->StaticLayerComplete())
            return frames;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

void ShowAt(TImageForm* AView, TqvPage* APage, double AScale, bool AForgetPreview = false)
{
    if (AForgetPreview)
        APage->ForgetPreview();
    AView->SetPage(APage);
    if (AScale > 0)
        AView->Image()->SetScale(AScale);
    else
        AView->Image()->ZoomToFit();
    AView->DropTiles();
    AView->Tiles().Clear();
    AView->TileRenderer()->Cancel();
    // The same page at the same scale changes no mapping: repaint anyway.
    AView->InvalidateImage();
}

void FirstPaint(benchmark::State& state, bool APdf, bool AForgetPreview = false)
{
    TScene& s = Scene();
    const double scale = state.range(0) == 0 ? 0 : APdf ? 300.0 / 72 : 1;
    // A warm-up show, untimed: the first show of a kind in the process also
    // pays for loading what every later show finds loaded (the PDF
    // library's and the fonts' state).
    ShowAt(s.View, APdf ? s.Pdf : s.Raster, scale);
    PaintUntilComplete(s.View);
    while (s.View->TileRenderer()->MakingCopies() || !s.View->StaticLayerComplete()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
        s.View->Image()->viewport()->repaint();
    }
    s.View->TileRenderer()->WaitForDone();
    std::vector<double> firsts;
    for (auto _ : state) {
        state.PauseTiming();
        ShowAt(s.View, APdf ? s.Pdf : s.Raster, scale, AForgetPreview);
        QElapsedTimer clock;
        clock.start();
        state.ResumeTiming();
        state.counters["frames"] = PaintUntilComplete(s.View, true);
        state.PauseTiming();
        firsts.push_back(double(clock.nsecsElapsed()) / 1e6);
        PaintUntilComplete(s.View);
        state.counters["sharp_ms"] = double(clock.nsecsElapsed()) / 1e6;
        // Until the copies are in and no tile made before them shows.
        while (s.View->TileRenderer()->MakingCopies() || !s.View->StaticLayerComplete()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
            s.View->Image()->viewport()->repaint();
        }
        state.counters["final_ms"] = double(clock.nsecsElapsed()) / 1e6;
        s.View->TileRenderer()->WaitForDone();
        state.ResumeTiming();
    }
    // The fastest first paint: on a shared machine the least disturbed.
    state.counters["first_min_ms"] = *std::min_element(firsts.begin(), firsts.end());
    std::nth_element(firsts.begin(), firsts.begin() + firsts.size() / 2, firsts.end());
    state.counters["first_median_ms"] = firsts[firsts.size() / 2];
}

} // namespace

static void BM_RasterFirstPaint(benchmark::State& state) { FirstPaint(state, false); }
BENCHMARK(BM_RasterFirstPaint)->Arg(100)->Arg(0)->ArgName("percent_or_fit")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_RasterFullRenderAnchor(benchmark::State& state)
{
    TScene& s = Scene();
    const QImage pixels = std::static_pointer_cast<TqvRasterGraphic>(s.Raster->GetImage())->Image();
    for (auto _ : state) {
        QImage whole(kRasterW, kRasterH, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&whole);
        p.drawImage(0, 0, pixels);
        p.end();
        benchmark::DoNotOptimize(whole.constBits());
    }
}
BENCHMARK(BM_RasterFullRenderAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Waits until the raster page's smaller copies are in and every visible
// tile is at the view's level, and the workers are idle.
void SettleView(TImageForm* AView)
{
    PaintUntilComplete(AView);
    while (AView->TileRenderer()->MakingCopies() || !AView->StaticLayerComplete()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
        AView->Image()->viewport()->repaint();
    }
    AView->TileRenderer()->WaitForDone();
}

static void BM_RasterFirstPaintPaired(benchmark::State& state)
{
    TScene& s = Scene();
    const double scale = state.range(0) == 0 ? 0 : 1;
    // Second argument 1: the page's sections hidden, to tell the objects'
    // share of the first paint.
    const bool hidden = state.range(1) != 0;
    for (TqvDrawObject* o : s.Raster->GetDrawList()->List())
        o->SetVisible(!hidden);
    const QImage pixels = std::static_pointer_cast<TqvRasterGraphic>(s.Raster->GetImage())->Image();
    QImage whole(kRasterW, kRasterH, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::white);
    const TFloatRect wholePage{0, 0, double(kRasterW), double(kRasterH)};
    ShowAt(s.View, s.Raster, scale);
    SettleView(s.View);
    TimePairs(
        state,
        [&] {
            ShowAt(s.View, s.Raster, scale);
            QElapsedTimer clock;
            clock.start();
            PaintUntilComplete(s.View, true);
            return double(clock.nsecsElapsed()) / 1e9;
        },
        [&] {
            QPainter p(&whole);
            p.drawImage(0, 0, pixels);
            p.end();
            // The page's sections over it, drawn by the page as the view
            // draws them (none while they are hidden).
            s.Raster->DrawObjects(whole, wholePage, 0);
            benchmark::DoNotOptimize(whole.constBits());
        },
        [&] { SettleView(s.View); });
    for (TqvDrawObject* o : s.Raster->GetDrawList()->List())
        o->SetVisible(true);
}
BENCHMARK(BM_RasterFirstPaintPaired)->Args({100, 0})->Args({0, 0})->Args({0, 1})->ArgNames({"percent_or_fit", "objects_hidden"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

static void BM_RasterSmallerCopies(benchmark::State& state)
{
    TScene& s = Scene();
    const QImage pixels = std::static_pointer_cast<TqvRasterGraphic>(s.Raster->GetImage())->Image();
    for (auto _ : state)
        benchmark::DoNotOptimize(SmallerCopies(pixels).size());
}
BENCHMARK(BM_RasterSmallerCopies)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_PdfFirstPaint(benchmark::State& state) { FirstPaint(state, true); }
BENCHMARK(BM_PdfFirstPaint)->Arg(100)->Arg(0)->ArgName("percent_or_fit")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_PdfFirstPaintWithoutKeptPreview(benchmark::State& state) { FirstPaint(state, true, true); }
BENCHMARK(BM_PdfFirstPaintWithoutKeptPreview)->Arg(100)->Arg(0)->ArgName("percent_or_fit")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_PdfFullRenderAnchor(benchmark::State& state)
{
    TScene& s = Scene();
    s.View->SetPage(s.Raster);
    QPdfDocument doc;
    doc.load(s.PdfFile);
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QImage whole = doc.render(0, QSize(10800, 7200));
        benchmark::DoNotOptimize(whole.constBits());
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    state.counters["min_ms"] = *std::min_element(times.begin(), times.end());
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    state.counters["median_ms"] = times[times.size() / 2];
}
BENCHMARK(BM_PdfFullRenderAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The PDF page's preview alone (its coarsest level, 1024 pixels across),
// on a thread whose document is open: what a cold first paint waits for.
static void BM_PdfPreview(benchmark::State& state)
{
    TScene& s = Scene();
    s.View->SetPage(s.Pdf);
    s.View->Image()->ZoomToFit();
    s.View->Image()->viewport()->repaint();
    s.View->TileRenderer()->WaitForDone();
    QApplication::processEvents();
    const TqvTileSource source = *s.View->TileRenderer()->Source();
    RenderPreview(source);
    for (auto _ : state)
        benchmark::DoNotOptimize(RenderPreview(source).constBits());
    ReleaseThreadPdf();
}
BENCHMARK(BM_PdfPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What a PDF sheet's preview costs by its parts, beside the render of the
// same sheet at 300 dpi: argument 7 is the whole sheet, 1 its lines, 2 its
// hatched rectangles (200 pattern fills), 4 its text. The counter
// full_ratio is the preview's time over the full render's (fastest runs).
static void BM_PdfPreviewByParts(benchmark::State& state)
{
    TScene& s = Scene();
    const unsigned parts = unsigned(state.range(0));
    const QString file = WritePdf(s.Files.path(), parts);
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    auto source = std::make_shared<TqvTileSource>();
    source->PdfData = f.readAll();
    source->PageSize = QSize(36 * 72, 24 * 72);
    RenderPreview(*source);
    double fastest = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(RenderPreview(*source).constBits());
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        fastest = fastest == 0 ? ms : std::min(fastest, ms);
    }
    ReleaseThreadPdf();
    // After the timed loop: the anchor.
    QPdfDocument doc;
    doc.load(file);
    double full = 0;
    for (int i = 0; i < 2; ++i) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(doc.render(0, QSize(10800, 7200)).constBits());
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        full = full == 0 ? ms : std::min(full, ms);
    }
    state.counters["preview_min_ms"] = fastest;
    state.counters["full_min_ms"] = full;
    state.counters["full_ratio"] = fastest / full;
}
BENCHMARK(BM_PdfPreviewByParts)->Arg(7)->Arg(1)->Arg(2)->Arg(4)->ArgName("parts")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// At 100 % and at 37 % (the half level's tiles shrunk to the view).
static void BM_PanStep64WithAreas(benchmark::State& state)
{
    TScene& s = Scene();
    ShowAt(s.View, s.Raster, state.range(0) / 100.0);
    PaintUntilComplete(s.View);
    double dx = 64;
    int steps = 0;
    for (auto _ : state) {
        // Back and forth over warm tiles and the ring.
        if (++steps % 20 == 0)
            dx = -dx;
        s.View->ScrollBy(dx, 0);
        s.View->Image()->viewport()->repaint();
    }
    s.View->TileRenderer()->WaitForDone();
}
BENCHMARK(BM_PanStep64WithAreas)->Arg(100)->Arg(37)->ArgName("percent")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunDrawingBenchmarks<QApplication>(argc, argv, [] {
        TScene& s = Scene();
        delete s.View;
        s.Pages.reset();
        s.Root.reset();
    });
}
