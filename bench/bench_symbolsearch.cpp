// The two symbol search workers against OpenCV's template matching on one
// synthetic 200-dpi plan of 5,000 x 3,500 pixels: walls, dimension lines and
// text-like marks, with 60 copies of a 40 x 40 symbol stamped in its eight
// orientations (four turns, and the mirror's four). Each side runs once on
// one thread with the same eight templates; both keep the earlier (better)
// of two hits whose centres lie in each other's box. Prints each worker's
// recall, OpenCV's recall and the time ratio (worker / OpenCV).
#include "autocount/qvAutoCountThreadSOD.h"
#include "autocount/qvAutoCountThreadUnit.h"
#include "autocount/qvSampleTemplates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
constexpr int cPageWidth = 5000;
constexpr int cPageHeight = 3500;
constexpr int cSymbols = 60;
constexpr int cSymbolSize = 40;
// The wizard's sensitivity 55.
constexpr int cTolerance = 45;
// OpenCV's acceptance: normalised squared difference at most this.
constexpr double cSqDiffThreshold = 0.15;

struct THit
{
    QRect Box;
    double Score = 0; // lower is better for OpenCV, unused for ours
};

// A ring with a flag at its top right and a block at its bottom left:
// no turn or mirror of it equals another.
QImage Symbol()
{
    QImage image(cSymbolSize, cSymbolSize, QImage::Format_ARGB32);
    image.fill(0xFFFFFFFF);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(6, 6, 27, 27));
    p.fillRect(19, 0, 3, 20, Qt::black);   // mast
    p.fillRect(22, 0, 18, 8, Qt::black);   // flag
    p.fillRect(0, 30, 12, 10, Qt::black);  // block
    p.fillRect(12, 37, 6, 3, Qt::black);   // foot
    return image;
}

struct TPlan
{
    QImage Page;
    QList<QImage> Templates;
    std::vector<QRect> Stamps;
};

TPlan MakePlan()
{
    TPlan plan;
    plan.Page = QImage(cPageWidth, cPageHeight, QImage::Format_ARGB32);
    plan.Page.fill(0xFFFFFFFF);
    plan.Page.setDotsPerMeterX(int(200 / 0.0254 + 0.5));
    plan.Page.setDotsPerMeterY(int(200 / 0.0254 + 0.5));
    plan.Templates = SampleTemplates(Symbol(), true);

    QRandomGenerator random(20261217);
    QPainter p(&plan.Page);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Walls: long thick runs on a loose grid.
    for (int i = 0; i < 40; ++i)
    {
        const int thickness = 3 + random.bounded(4);
        if (i % 2 == 0)
            p.fillRect(random.bounded(cPageWidth / 2), random.bounded(cPageHeight), 600 + random.bounded(2400), thickness,
                       Qt::black);
        else
            p.fillRect(random.bounded(cPageWidth), random.bounded(cPageHeight / 2), thickness, 500 + random.bounded(1800),
                       Qt::black);
    }
    // Dimension and leader lines, some slanted.
    p.setPen(QPen(Qt::black, 1));
    for (int i = 0; i < 300; ++i)
    {
        const QPoint a(random.bounded(cPageWidth), random.bounded(cPageHeight));
        const QPoint b = a + QPoint(random.bounded(-400, 400), random.bounded(-400, 400));
        p.drawLine(a, b);
    }
    // Text-like marks: rows of narrow glyph strokes.
    for (int line = 0; line < 500; ++line)
    {
        int x = random.bounded(cPageWidth - 300);
        const int y = random.bounded(cPageHeight - 20);
        const int glyphs = 4 + random.bounded(20);
        for (int g = 0; g < glyphs; ++g)
        {
            const int h = 8 + random.bounded(6);
            p.fillRect(x, y + 14 - h, 2, h, Qt::black);
            if (random.bounded(2))
                p.fillRect(x, y + random.bounded(10), 6, 2, Qt::black);
            if (random.bounded(3) == 0)
                p.fillRect(x + 5, y + 14 - h, 2, h, Qt::black);
            x += 9;
        }
    }
    // The symbols: one per cell of a 10 x 6 grid, on cleared paper so that
    // each copy is whole, in the eight orientations in turn.
    const int cellW = cPageWidth / 10;
    const int cellH = cPageHeight / 6;
    for (int i = 0; i < cSymbols; ++i)
    {
        const int x = (i % 10) * cellW + 20 + random.bounded(cellW - 100);
        const int y = (i / 10) * cellH + 20 + random.bounded(cellH - 100);
        p.fillRect(x - 8, y - 8, cSymbolSize + 16, cSymbolSize + 16, Qt::white);
        const QImage& stamp = plan.Templates[i % plan.Templates.size()];
        p.drawImage(QPoint(x, y), stamp);
        plan.Stamps.push_back(QRect(x, y, stamp.width(), stamp.height()));
    }
    return plan;
}

// Later hits whose centre lies in an earlier hit's box are dropped.
std::vector<THit> KeepEarlier(const std::vector<THit>& AHits)
{
    std::vector<THit> kept;
    for (const THit& hit : AHits)
    {
        const QPointF c = QRectF(hit.Box).center();
        const bool inside = std::any_of(kept.begin(), kept.end(), [&](const THit& AEarlier) {
            const QRectF b(AEarlier.Box);
            return c.x() >= b.left() && c.x() < b.right() && c.y() >= b.top() && c.y() < b.bottom();
        });
        if (!inside)
            kept.push_back(hit);
    }
    return kept;
}

double Recall(const std::vector<QRect>& AStamps, const std::vector<THit>& AHits, int& AFalse)
{
    int found = 0;
    std::vector<bool> used(AHits.size(), false);
    for (const QRect& stamp : AStamps)
        for (size_t i = 0; i < AHits.size(); ++i)
            if (!used[i] && std::abs(AHits[i].Box.left() - stamp.left()) <= 2 &&
                std::abs(AHits[i].Box.top() - stamp.top()) <= 2 && AHits[i].Box.size() == stamp.size())
            {
                used[i] = true;
                ++found;
                break;
            }
    AFalse = int(std::count(used.begin(), used.end(), false));
    return 100.0 * found / double(AStamps.size());
}

struct TOutcome
{
    double Seconds = 0;
    std::vector<THit> Hits;
};

// A worker set up as the search run does (whole page), its thread started
// and waited for; the time covers the set-up (greying, index) and the search.
TOutcome RunWorker(std::shared_ptr<TAutoCountThread> AWorker, const TPlan& APlan)
{
    const auto start = std::chrono::steady_clock::now();
    auto controller = std::make_shared<TThreadController>();
    AWorker->Area = TRect{0, 0, cPageWidth, cPageHeight};
    AWorker->transparency = true;
    AWorker->SetSearchImage(APlan.Page);
    AWorker->tolerance = cTolerance;
    AWorker->Controller = controller;
    AWorker->AddBitmapList(APlan.Templates);
    AWorker->Resume();
    AWorker.reset();
    while (!controller->complete.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    TOutcome outcome;
    outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<THit> hits;
    for (const TNewPoint& point : controller->Results)
        hits.push_back({QRect(QPoint(int(point.FoundAt.Left), int(point.FoundAt.Top)),
                              QPoint(int(point.FoundAt.Right) - 1, int(point.FoundAt.Bottom) - 1)),
                        point.Sensitivity});
    outcome.Hits = KeepEarlier(hits);
    return outcome;
}

cv::Mat GreyMat(const QImage& AImage)
{
    const QImage image = AImage.convertToFormat(QImage::Format_ARGB32);
    cv::Mat grey(image.height(), image.width(), CV_8UC1);
    for (int y = 0; y < image.height(); ++y)
    {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        uchar* out = grey.ptr<uchar>(y);
        for (int x = 0; x < image.width(); ++x)
            out[x] = GreyAverage(line[x]);
    }
    return grey;
}

// Every template over the whole page; placements at or below the threshold,
// best first, the earlier kept of two overlapping.
TOutcome RunOpenCV(const TPlan& APlan)
{
    const auto start = std::chrono::steady_clock::now();
    const cv::Mat page = GreyMat(APlan.Page);
    std::vector<THit> hits;
    for (const QImage& image : APlan.Templates)
    {
        const cv::Mat templ = GreyMat(image);
        cv::Mat score;
        cv::matchTemplate(page, templ, score, cv::TM_SQDIFF_NORMED);
        for (int y = 0; y < score.rows; ++y)
        {
            const float* row = score.ptr<float>(y);
            for (int x = 0; x < score.cols; ++x)
                if (row[x] <= cSqDiffThreshold)
                    hits.push_back({QRect(x, y, templ.cols, templ.rows), row[x]});
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const THit& A, const THit& B) { return A.Score < B.Score; });
    TOutcome outcome;
    outcome.Hits = KeepEarlier(hits);
    outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    cv::setNumThreads(1);
    const TPlan plan = MakePlan();

    const TOutcome reference = RunOpenCV(plan);
    int falseHits = 0;
    const double referenceRecall = Recall(plan.Stamps, reference.Hits, falseHits);
    std::printf("plan %d x %d px at 200 dpi, %d symbols of %d x %d px in 8 orientations, tolerance %d\n", cPageWidth,
                cPageHeight, cSymbols, cSymbolSize, cSymbolSize, cTolerance);
    std::printf("%-22s %8s %10s %8s %10s\n", "search", "recall", "false hits", "seconds", "vs OpenCV");
    std::printf("%-22s %7.1f%% %10d %8.3f %10s\n", "OpenCV TM_SQDIFF_NORMED", referenceRecall, falseHits,
                reference.Seconds, "1.00x");

    const struct
    {
        const char* Name;
        std::shared_ptr<TAutoCountThread> (*Make)();
    } workers[] = {
        {"indexed worker", [] { return std::shared_ptr<TAutoCountThread>(TAutoCountIndexSearch::Create()); }},
        {"sum-of-differences", [] { return std::shared_ptr<TAutoCountThread>(TAutoCountSOD::Create()); }},
    };
    for (const auto& worker : workers)
    {
        const TOutcome outcome = RunWorker(worker.Make(), plan);
        const double recall = Recall(plan.Stamps, outcome.Hits, falseHits);
        std::printf("%-22s %7.1f%% %10d %8.3f %9.2fx\n", worker.Name, recall, falseHits, outcome.Seconds,
                    outcome.Seconds / reference.Seconds);
    }
    return 0;
}
