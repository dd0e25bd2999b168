// The two symbol search workers against OpenCV's template matching
// (normalised correlation coefficient) on generated plan sheets: 6 to 8 pixel
// walls with door gaps, hatched rooms, room labels and dimension text, and
// ten copies of a 53 x 33 symbol in its eight orientations, at 200 dpi
// (black and white) and at 100 dpi (the same sheet scaled down smoothly).
// Two symbols: a framed panel, and a wall fixture whose ink lies mostly in a
// bar as thick as the walls. The sample is cut from the first copy as the
// user cuts it. Each search runs on one thread with the same eight
// templates, in rounds: the three searches of a round one after the other,
// each round in a turned order, so that all three meet the same load of a
// shared machine. Times and ratios are the medians over the rounds.
//
// Our workers' hits are what the search run shows: later hits whose centre
// lies in an earlier hit's box dropped, then the band of 150 ink pixels
// around the first hit's count. OpenCV's hits are its local maxima at or
// above the threshold, best first, thinned the same way. Recall is the share
// of copies with a hit of their size at most two pixels off; false hits the
// share of hits that are no copy. Times cover the set-up (greying, index)
// and the search.
#include "../tests/autocount/qvScannedSheet.h"
#include "autocount/qvAutoCountThreadSOD.h"
#include "autocount/qvAutoCountThreadUnit.h"
#include "autocount/qvSearchResultTable.h"
#include "autocount/qvSearchSample.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
// The wizard's sensitivity 55.
constexpr int cTolerance = 45;
// OpenCV's acceptance: correlation coefficient at least this.
constexpr double cCorrelationThreshold = 0.7;
// The result table's band around the first result's ink count.
constexpr int cBand = 150;
// Rounds of the three searches per sheet.
constexpr int cRounds = 5;

struct THit
{
    QRect Box;
    double Score = 0; // higher is better
};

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

// The hits within the band of the first hit's ink count on the page.
std::vector<THit> InBand(const QImage& APage, const std::vector<THit>& AHits)
{
    if (AHits.empty())
        return {};
    const auto count = [&](const QRect& ABox) { return GetBlackCount(APage.copy(ABox)); };
    const int best = count(AHits.front().Box);
    std::vector<THit> shown;
    for (const THit& hit : AHits)
        if (TqvSearchResultFilter::InBand(count(hit.Box), best, cBand, true))
            shown.push_back(hit);
    return shown;
}

struct TScore
{
    double Recall = 0;
    int Hits = 0;
    int False = 0;
};

TScore Score(const std::vector<QRect>& ACopies, const std::vector<THit>& AHits)
{
    TScore score;
    std::vector<bool> used(AHits.size(), false);
    int found = 0;
    for (const QRect& copy : ACopies)
        for (size_t i = 0; i < AHits.size(); ++i)
            if (!used[i] && AHits[i].Box.size() == copy.size() && std::abs(AHits[i].Box.left() - copy.left()) <= 2 &&
                std::abs(AHits[i].Box.top() - copy.top()) <= 2)
            {
                used[i] = true;
                ++found;
                break;
            }
    score.Recall = 100.0 * found / double(ACopies.size());
    score.Hits = int(AHits.size());
    score.False = int(std::count(used.begin(), used.end(), false));
    return score;
}

struct TOutcome
{
    double Seconds = 0;
    std::vector<THit> Hits;
};

// A worker set up as the search run does (whole page), its thread started
// and waited for.
TOutcome RunWorker(std::shared_ptr<TAutoCountThread> AWorker, const QImage& APage, const QList<QImage>& ATemplates)
{
    const auto start = std::chrono::steady_clock::now();
    auto controller = std::make_shared<TThreadController>();
    AWorker->Area = TRect{0, 0, APage.width(), APage.height()};
    AWorker->transparency = true;
    AWorker->SetSearchImage(APage);
    AWorker->tolerance = cTolerance;
    AWorker->Controller = controller;
    AWorker->AddBitmapList(ATemplates);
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
    outcome.Hits = InBand(APage, KeepEarlier(hits));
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

// Every template over the whole page; local maxima (3 x 3) at or above the
// threshold, best first, the earlier kept of two overlapping.
TOutcome RunOpenCV(const QImage& APage, const QList<QImage>& ATemplates)
{
    const auto start = std::chrono::steady_clock::now();
    const cv::Mat page = GreyMat(APage);
    std::vector<THit> hits;
    for (const QImage& image : ATemplates)
    {
        const cv::Mat templ = GreyMat(image);
        cv::Mat score;
        cv::matchTemplate(page, templ, score, cv::TM_CCOEFF_NORMED);
        cv::Mat peaks;
        cv::dilate(score, peaks, cv::Mat());
        for (int y = 0; y < score.rows; ++y)
        {
            const float* row = score.ptr<float>(y);
            const float* peak = peaks.ptr<float>(y);
            for (int x = 0; x < score.cols; ++x)
                if (row[x] >= cCorrelationThreshold && row[x] >= peak[x])
                    hits.push_back({QRect(x, y, templ.cols, templ.rows), row[x]});
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const THit& A, const THit& B) { return A.Score > B.Score; });
    TOutcome outcome;
    outcome.Hits = KeepEarlier(hits);
    outcome.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    const size_t n = AValues.size();
    return n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
}

void PrintRow(const char* APage, const char* ASearch, const std::vector<THit>& AHits,
              const std::vector<QRect>& ACopies, double ASeconds, double ARatio)
{
    const TScore score = Score(ACopies, AHits);
    const double falseShare = score.Hits > 0 ? 100.0 * score.False / score.Hits : 0.0;
    std::printf("| %-22s | %-20s | %6.0f %% | %5d | %5d (%5.1f %%) | %7.3f | %6.2fx |\n", APage, ASearch, score.Recall,
                score.Hits, score.False, falseShare, ASeconds, ARatio);
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    cv::setNumThreads(1);

    std::printf("tolerance %d, OpenCV TM_CCOEFF_NORMED at %.2f; one thread each; medians of %d rounds\n\n",
                cTolerance, cCorrelationThreshold, cRounds);
    std::printf("| %-22s | %-20s | %8s | %5s | %15s | %7s | %7s |\n", "sheet", "search", "recall", "hits",
                "false hits", "seconds", "vs CV");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", "------------------------", "----------------------", "----------",
                "-------", "-----------------", "---------", "---------");
    const struct
    {
        const char* Name;
        int Dpi;
        QImage Symbol;
    } sheets[] = {
        {"panel, 200 dpi", 200, ScannedSheet::PanelSymbol()},
        {"panel, 100 dpi", 100, ScannedSheet::PanelSymbol()},
        {"wall fixture, 200 dpi", 200, ScannedSheet::WallFixtureSymbol()},
        {"wall fixture, 100 dpi", 100, ScannedSheet::WallFixtureSymbol()},
    };
    for (const auto& s : sheets)
    {
        const ScannedSheet::TSheet sheet = ScannedSheet::MakeSheet(s.Dpi, s.Symbol);
        TSearchSample sample;
        const QRect first = sheet.Copies.front().adjusted(-4, -4, 4, 4);
        sample.SetSampleFromRect(sheet.Page, TRect{first.left(), first.top(), first.right() + 1, first.bottom() + 1});
        const QList<QImage> templates = sample.SetThreadBitmaps(true);

        // OpenCV, the indexed worker, the sum worker.
        const auto run = [&](int ASearch) {
            if (ASearch == 0)
                return RunOpenCV(sheet.Page, templates);
            if (ASearch == 1)
                return RunWorker(TAutoCountIndexSearch::Create(), sheet.Page, templates);
            return RunWorker(TAutoCountSOD::Create(), sheet.Page, templates);
        };
        std::array<std::vector<double>, 3> seconds, ratios;
        std::array<std::vector<THit>, 3> hits;
        for (int round = 0; round < cRounds; ++round)
        {
            std::array<double, 3> took{};
            for (int i = 0; i < 3; ++i)
            {
                const int search = (round + i) % 3;
                TOutcome outcome = run(search);
                took[size_t(search)] = outcome.Seconds;
                hits[size_t(search)] = std::move(outcome.Hits);
            }
            for (size_t i = 0; i < 3; ++i)
            {
                seconds[i].push_back(took[i]);
                ratios[i].push_back(took[i] / took[0]);
            }
        }
        const char* names[] = {"OpenCV", s.Dpi > 100 ? "indexed (run's)" : "indexed",
                               s.Dpi > 100 ? "sum of differences" : "sum of diff. (run's)"};
        for (size_t i = 0; i < 3; ++i)
            PrintRow(s.Name, names[i], hits[i], sheet.Copies, Median(seconds[i]), Median(ratios[i]));
    }
    return 0;
}
