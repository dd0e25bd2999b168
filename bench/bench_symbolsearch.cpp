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
//
// Then scan-like sheets at 100, 200 and 300 dpi, black and white and grey
// (paper 200 to 230, noise): 30 copies of the panel turned by up to 2
// degrees and scaled by up to 3 %, 10 near misses, blur. There a hit finds a
// copy when its centre lies near the copy's centre.
//
// QV_BENCH_SCAN_ONLY set runs the scan-like sheets alone, QV_BENCH_DPI=N
// those of one resolution.
#include "../tests/autocount/qvScannedSheet.h"
#include "autocount/qvAutoCountThreadSOD.h"
#include "autocount/qvAutoCountThreadUnit.h"
#include "autocount/qvPaperLevel.h"
#include "autocount/qvSearchResultTable.h"
#include "autocount/qvSearchSample.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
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
constexpr int cScanRounds = 3;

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

// The hits within the band of the first hit's ink count on the page, its
// paper white as the search run shows the results.
std::vector<THit> InBand(const QImage& APage, const std::vector<THit>& AHits)
{
    if (AHits.empty())
        return {};
    const int paper = PaperThreshold(GreyHistogram(APage, &GreyAverage));
    const auto count = [&](const QRect& ABox) {
        QImage picture = APage.copy(ABox);
        WhitenPaper(picture, paper, &GreyAverage);
        return GetBlackCount(picture);
    };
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

// A hit finds a copy when it has the copy's size and lies at most two pixels
// off it; with AByCentre (copies turned and scaled a little) when its centre
// lies within a fifth of the copy's smaller side (at least three pixels).
TScore Score(const std::vector<QRect>& ACopies, const std::vector<THit>& AHits, bool AByCentre = false)
{
    const auto finds = [AByCentre](const QRect& AHit, const QRect& ACopy) {
        if (!AByCentre)
            return AHit.size() == ACopy.size() && std::abs(AHit.left() - ACopy.left()) <= 2 &&
                   std::abs(AHit.top() - ACopy.top()) <= 2;
        const QPointF h = QRectF(AHit).center(), c = QRectF(ACopy).center();
        return std::hypot(h.x() - c.x(), h.y() - c.y()) <= std::max(3.0, std::min(ACopy.width(), ACopy.height()) / 5.0);
    };
    TScore score;
    std::vector<bool> used(AHits.size(), false);
    int found = 0;
    for (const QRect& copy : ACopies)
        for (size_t i = 0; i < AHits.size(); ++i)
            if (!used[i] && finds(AHits[i].Box, copy))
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
              const std::vector<QRect>& ACopies, double ASeconds, double ARatio, bool AByCentre = false)
{
    const TScore score = Score(ACopies, AHits, AByCentre);
    const double falseShare = score.Hits > 0 ? 100.0 * score.False / score.Hits : 0.0;
    std::printf("| %-22s | %-20s | %6.0f %% | %5d | %5d (%5.1f %%) | %7.3f | %6.2fx |\n", APage, ASearch, score.Recall,
                score.Hits, score.False, falseShare, ASeconds, ARatio);
}
// The three searches on one sheet in rounds, each round in a turned order;
// prints one row each.
template <class TScoreRows>
void RunSheet(const QImage& APage, const QList<QImage>& ATemplates, int ARounds, TScoreRows APrint)
{
    const auto run = [&](int ASearch) {
        if (ASearch == 0)
            return RunOpenCV(APage, ATemplates);
        if (ASearch == 1)
            return RunWorker(TAutoCountIndexSearch::Create(), APage, ATemplates);
        return RunWorker(TAutoCountSOD::Create(), APage, ATemplates);
    };
    std::array<std::vector<double>, 3> seconds, ratios;
    std::array<std::vector<THit>, 3> hits;
    for (int round = 0; round < ARounds; ++round)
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
    for (size_t i = 0; i < 3; ++i)
        APrint(i, hits[i], Median(seconds[i]), Median(ratios[i]));
}

void PrintHeader()
{
    std::printf("| %-22s | %-20s | %8s | %5s | %15s | %7s | %7s |\n", "sheet", "search", "recall", "hits",
                "false hits", "seconds", "vs CV");
    std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", "------------------------", "----------------------", "----------",
                "-------", "-----------------", "---------", "---------");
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
    PrintHeader();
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
        if (qEnvironmentVariableIsSet("QV_BENCH_SCAN_ONLY"))
            break;
        const ScannedSheet::TSheet sheet = ScannedSheet::MakeSheet(s.Dpi, s.Symbol);
        TSearchSample sample;
        const QRect first = sheet.Copies.front().adjusted(-4, -4, 4, 4);
        sample.SetSampleFromRect(sheet.Page, TRect{first.left(), first.top(), first.right() + 1, first.bottom() + 1});
        const QList<QImage> templates = sample.SetThreadBitmaps(true);
        const char* names[] = {"OpenCV", s.Dpi > 100 ? "indexed (run's)" : "indexed",
                               s.Dpi > 100 ? "sum of differences" : "sum of diff. (run's)"};
        RunSheet(sheet.Page, templates, cRounds,
                 [&](size_t ASearch, const std::vector<THit>& AHits, double ASeconds, double ARatio) {
                     PrintRow(s.Name, names[ASearch], AHits, sheet.Copies, ASeconds, ARatio);
                 });
    }

    // Scan-like sheets: 30 copies turned and scaled a little, near misses,
    // blur; black and white, and grey. A copy is found by a hit whose centre
    // lies near its centre.
    std::printf("\nscan-like sheets (panel, 30 copies and 10 near misses); medians of %d rounds\n\n", cScanRounds);
    PrintHeader();
    for (const int dpi : {100, 200, 300})
        for (const bool grey : {false, true})
        {
            if (qEnvironmentVariableIsSet("QV_BENCH_DPI") && qEnvironmentVariableIntValue("QV_BENCH_DPI") != dpi)
                continue;
            const ScannedSheet::TScanSheet sheet =
                ScannedSheet::ScanLikeSheet(ScannedSheet::PanelSymbol(), dpi, grey, 161 + quint32(dpi));
            TSearchSample sample;
            const QRect first = sheet.Copies.front().adjusted(-4, -4, 4, 4);
            sample.SetSampleFromRect(sheet.Page,
                                     TRect{first.left(), first.top(), first.right() + 1, first.bottom() + 1});
            const QList<QImage> templates = sample.SetThreadBitmaps(true);
            const QByteArray name = QStringLiteral("%1 dpi, %2").arg(dpi).arg(grey ? "grey" : "b/w").toUtf8();
            const char* names[] = {"OpenCV", dpi > 100 ? "indexed (run's)" : "indexed",
                                   dpi > 100 ? "sum of differences" : "sum of diff. (run's)"};
            RunSheet(sheet.Page, templates, cScanRounds,
                     [&](size_t ASearch, const std::vector<THit>& AHits, double ASeconds, double ARatio) {
                         PrintRow(name.constData(), names[ASearch], AHits, sheet.Copies, ASeconds, ARatio, true);
                     });
        }
    return 0;
}
