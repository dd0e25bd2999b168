// The two symbol search workers on pages the tests draw: stamped symbols in
// their turns and mirror, pages without anchors, edges, wide templates,
// colour, cancelling and the hand-over to the main thread.
#include "autocount/qvAutoCountThreadSOD.h"
#include "autocount/qvAutoCountThreadUnit.h"
#include "autocount/qvSampleTemplates.h"
#include "qvScannedSheet.h"
#include "qvSymbolPages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <functional>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvAutoCountThreadTestFile {

using namespace SymbolPages;

namespace
{
QRectF Rect(const TNewPoint& APoint)
{
    return QRectF(QPointF(APoint.FoundAt.Left, APoint.FoundAt.Top), QPointF(APoint.FoundAt.Right, APoint.FoundAt.Bottom));
}

std::vector<QRectF> Rects(const std::vector<TNewPoint>& APoints, size_t AFirst = 0)
{
    std::vector<QRectF> out;
    for (size_t i = 0; i < std::min(AFirst == 0 ? APoints.size() : AFirst, APoints.size()); ++i)
        out.push_back(Rect(APoints[i]));
    return out;
}

bool ScanOrder(const QRectF& A, const QRectF& B)
{
    return A.top() != B.top() ? A.top() < B.top() : A.left() < B.left();
}

enum class Worker { Indexed, SOD };

std::shared_ptr<TAutoCountThread> MakeWorker(Worker AKind)
{
    if (AKind == Worker::Indexed)
        return TAutoCountIndexSearch::Create();
    return TAutoCountSOD::Create();
}

struct TSearch
{
    Worker Kind = Worker::Indexed;
    TRect Area;
    int Tolerance = 45;
    bool Transparency = true;
};

// Sets a worker up in the order the wizard does, before the thread runs.
std::shared_ptr<TAutoCountThread> Prepare(const TSearch& ASearch, const QImage& APage, const QList<QImage>& ATemplates,
                                          const TThreadControllerPtr& AController)
{
    auto worker = MakeWorker(ASearch.Kind);
    worker->Area = ASearch.Area.Right > 0 ? ASearch.Area : TRect{0, 0, APage.width(), APage.height()};
    worker->transparency = ASearch.Transparency;
    worker->SetSearchImage(APage);
    worker->tolerance = ASearch.Tolerance;
    worker->Controller = AController;
    worker->AddBitmapList(ATemplates);
    return worker;
}

bool WaitComplete(const TThreadController& AController, int AMilliseconds = 120000)
{
    QElapsedTimer timer;
    timer.start();
    while (!AController.complete.load() && timer.elapsed() < AMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return AController.complete.load();
}

std::vector<TNewPoint> Search(const TSearch& ASearch, const QImage& APage, const QList<QImage>& ATemplates)
{
    auto controller = std::make_shared<TThreadController>();
    {
        auto worker = Prepare(ASearch, APage, ATemplates, controller);
        worker->Resume();
    }
    EXPECT_TRUE(WaitComplete(*controller));
    return controller->Results;
}

} // namespace

TEST(SampleTemplatesTest, FourTurnsThenTheMirrorsFourTurns)
{
    const QImage symbol = Symbol();
    const QList<QImage> withMirror = SampleTemplates(symbol, true);
    ASSERT_EQ(withMirror.size(), 8);
    EXPECT_EQ(SampleTemplates(symbol, false).size(), 4);
    const QTransform quarter = QTransform().rotate(90);
    EXPECT_EQ(withMirror[0], symbol);
    EXPECT_EQ(withMirror[1], symbol.transformed(quarter));
    EXPECT_EQ(withMirror[2], symbol.transformed(quarter).transformed(quarter));
    EXPECT_EQ(withMirror[4], symbol.mirrored(true, false));
    EXPECT_EQ(withMirror[5], symbol.mirrored(true, false).transformed(quarter));
    // No two templates alike: the test symbol tells every orientation apart.
    for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j)
            EXPECT_NE(withMirror[i], withMirror[j]) << i << " " << j;
}

TEST(SymbolSearchTest, IndexedFindsExactlyTheFiveStampsInScanningOrder)
{
    const FiveStamps fixture;
    const auto results = Search({Worker::Indexed, {}, 0}, fixture.Page, SampleTemplates(Symbol(), true));
    std::vector<QRectF> expected = fixture.Expected;
    std::sort(expected.begin(), expected.end(), ScanOrder);
    EXPECT_EQ(Rects(results), expected);
    for (const TNewPoint& point : results)
        EXPECT_DOUBLE_EQ(point.Sensitivity, 100.0);
}

TEST(SymbolSearchTest, IndexedAtTheWizardsToleranceFindsEveryStampAndNothingElsewhere)
{
    const FiveStamps fixture;
    const auto results = Search({Worker::Indexed, {}, 45}, fixture.Page, SampleTemplates(Symbol(), true));
    const auto found = Rects(results);
    for (const QRectF& stamp : fixture.Expected)
        EXPECT_NE(std::find(found.begin(), found.end(), stamp), found.end()) << stamp.x() << "," << stamp.y();
    // Loose placements only ever overlap a stamp, and come in scanning order.
    for (const QRectF& rect : found)
        EXPECT_TRUE(std::any_of(fixture.Expected.begin(), fixture.Expected.end(),
                                [&](const QRectF& stamp) { return stamp.intersects(rect); }))
            << rect.x() << "," << rect.y();
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end(), ScanOrder));
}

TEST(SymbolSearchTest, SODBestFiveAreTheStampsAndAtMost451Sorted)
{
    const FiveStamps fixture;
    const auto results = Search({Worker::SOD, {}, 45}, fixture.Page, SampleTemplates(Symbol(), true));
    ASSERT_GE(results.size(), 5u);
    EXPECT_LE(results.size(), 451u);
    auto best = Rects(results, 5);
    std::sort(best.begin(), best.end(), ScanOrder);
    auto expected = fixture.Expected;
    std::sort(expected.begin(), expected.end(), ScanOrder);
    EXPECT_EQ(best, expected);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(results[i].Sensitivity, 100.0);
    EXPECT_LT(results[5].Sensitivity, 100.0);
}

TEST(SymbolSearchTest, SODKeepsToleranceTimesTenPlusOneOfAnInkyPage)
{
    // Grey noise everywhere and a grey block as the template: every
    // placement lies within the tolerance, far more than are kept. One
    // template, so that every placement compares as many pixels and the
    // Level falls as the sum grows; the early stop must not change the kept
    // share.
    QImage page = BlankPage(200, 120);
    QRandomGenerator random(7);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
        {
            const int grey = 108 + int(random.bounded(5));
            page.setPixel(x, y, qRgb(grey, grey, grey));
        }
    QImage block(20, 15, QImage::Format_ARGB32);
    block.fill(qRgb(110, 110, 110));
    const QList<QImage> templates = {block};
    for (const int tolerance : {45, 3, 1})
    {
        const auto results = Search({Worker::SOD, {}, tolerance}, page, templates);
        EXPECT_EQ(results.size(), size_t(tolerance * 10 + 1)) << tolerance;
        EXPECT_TRUE(std::is_sorted(results.begin(), results.end(),
                                   [](const TNewPoint& A, const TNewPoint& B) { return A.Sensitivity > B.Sensitivity; }));
    }
    // The best single placement is the same however many are kept.
    const auto few = Search({Worker::SOD, {}, 1}, page, templates);
    const auto many = Search({Worker::SOD, {}, 45}, page, templates);
    ASSERT_FALSE(few.empty());
    EXPECT_DOUBLE_EQ(few[0].Sensitivity, many[0].Sensitivity);
    // Nothing on the noise is exact: a tolerance of 0 keeps nothing.
    EXPECT_TRUE(Search({Worker::SOD, {}, 0}, page, templates).empty());
}

// A symbol with a heavy bar and thin strokes, as a 100-dpi scan gives it:
// grey edges. Each worker takes a copy, also one scanned half a pixel off
// (its strokes grey and shifted), and refuses what only looks like part of
// it: a wall under the bar with the strokes missing, or solid ink that
// covers the symbol's paper.
TEST(SymbolSearchTest, BothWorkersTakeCopiesAtAnyPhaseAndRefuseWallsAndSolidInk)
{
    // AScene drawn at 200 dpi at AOffset, then halved smoothly.
    const auto halved = [](const std::function<void(QPainter&)>& AScene, QPoint AOffset) {
        QImage big = BlankPage(400, 240);
        QPainter p(&big);
        p.translate(AOffset);
        AScene(p);
        p.end();
        return big.scaled(200, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage symbol = ScannedSheet::WallFixtureSymbol();
    const auto drawSymbol = [&symbol](QPainter& p) { p.drawImage(0, 0, symbol); };
    const QImage sample = halved(drawSymbol, {120, 80}).copy(60, 40, 27, 17);
    const struct
    {
        const char* Name;
        QImage Page;
        bool Found;
    } cases[] = {
        {"copy", halved(drawSymbol, {120, 80}), true},
        {"copy half a pixel off", halved(drawSymbol, {121, 81}), true},
        {"wall under the bar", halved([](QPainter& p) { p.fillRect(0, -40, 7, 113, Qt::black); }, {120, 80}), false},
        {"solid ink", halved([](QPainter& p) { p.fillRect(-10, -10, 73, 53, Qt::black); }, {120, 80}), false},
    };
    for (const auto& c : cases)
        for (const Worker kind : {Worker::Indexed, Worker::SOD})
        {
            SCOPED_TRACE(testing::Message() << c.Name << (kind == Worker::SOD ? ", sum worker" : ", indexed worker"));
            const auto results = Search({kind, {}, 45}, c.Page, SampleTemplates(sample, true));
            if (!c.Found)
            {
                EXPECT_TRUE(results.empty()) << results.size() << " results";
                continue;
            }
            ASSERT_FALSE(results.empty());
            const QRectF best = Rect(results.front());
            EXPECT_EQ(best.size(), QSizeF(sample.size()));
            EXPECT_LE(std::abs(best.left() - 60), 1);
            EXPECT_LE(std::abs(best.top() - 40), 1);
        }
}

TEST(SymbolSearchTest, PagesWithoutAnchorsGiveNothing)
{
    const QList<QImage> templates = SampleTemplates(Symbol(), true);
    for (const Worker kind : {Worker::Indexed, Worker::SOD})
        EXPECT_TRUE(Search({kind, {}, 45}, BlankPage(), templates).empty());

    // Rows of one ink pixel each (a thin upright line) hold anchors, but no
    // placement of the symbol fits one well enough.
    QImage lines = BlankPage();
    QPainter(&lines).fillRect(300, 0, 1, 600, Qt::black);
    EXPECT_TRUE(Search({Worker::Indexed, {}, 45}, lines, templates).empty());
}

TEST(SymbolSearchTest, TemplateAsTallAsTheImageIsNeverTried)
{
    const QImage symbol = Symbol();
    struct Case
    {
        int PageHeight;
        bool Found;
    };
    for (const Case c : {Case{18, false}, Case{19, true}})
        for (const Worker kind : {Worker::Indexed, Worker::SOD})
        {
            QImage page = BlankPage(60, c.PageHeight);
            Stamp(page, symbol, {10, 0});
            const auto results = Search({kind, {}, 0}, page, {symbol});
            EXPECT_EQ(!results.empty(), c.Found) << c.PageHeight << " " << int(kind);
            if (c.Found && !results.empty())
            {
                EXPECT_EQ(Rect(results[0]), QRectF(10, 0, 24, 18));
            }
        }
}

TEST(SymbolSearchTest, WideTemplateColumnsBeyond256DoNotWrap)
{
    // A 300-pixel template with ink at columns 0-9 and (upper half)
    // 290-299; the decoy has ink at 0-9 and 34-43, where 8-bit columns would have looked.
    QImage wide(300, 12, QImage::Format_ARGB32);
    wide.fill(White);
    QPainter(&wide).fillRect(0, 0, 10, 12, Qt::black);
    QPainter(&wide).fillRect(290, 0, 10, 6, Qt::black);
    QImage decoy(300, 12, QImage::Format_ARGB32);
    decoy.fill(White);
    QPainter(&decoy).fillRect(0, 0, 10, 12, Qt::black);
    QPainter(&decoy).fillRect(34, 0, 10, 6, Qt::black);
    QImage page = BlankPage(500, 200);
    Stamp(page, decoy, {50, 30});
    Stamp(page, wide, {50, 120});

    const auto indexed = Search({Worker::Indexed, {}, 0}, page, {wide});
    EXPECT_EQ(Rects(indexed), std::vector<QRectF>{QRectF(50, 120, 300, 12)});
    const auto sod = Search({Worker::SOD, {}, 0}, page, {wide});
    EXPECT_EQ(Rects(sod), std::vector<QRectF>{QRectF(50, 120, 300, 12)});
}

TEST(SymbolSearchTest, AreaPastTheRightEdgeMeetsWhitePaper)
{
    // The run's area reaches a sample width past the page; a dark strip
    // there would anchor matches ahead of the real stamp.
    QImage page = BlankPage(400, 300);
    Stamp(page, Symbol(), {300, 150});
    const TRect area{200, 100, 400 + 24, 250};
    const auto indexed = Search({Worker::Indexed, area, 45}, page, SampleTemplates(Symbol(), true));
    ASSERT_FALSE(indexed.empty());
    EXPECT_EQ(Rect(indexed[0]), QRectF(300, 150, 24, 18));
    const auto sod = Search({Worker::SOD, area, 45}, page, SampleTemplates(Symbol(), true));
    ASSERT_FALSE(sod.empty());
    EXPECT_EQ(Rect(sod[0]), QRectF(300, 150, 24, 18));
    for (const auto* list : {&indexed, &sod})
        for (const TNewPoint& point : *list)
            EXPECT_LT(point.FoundAt.Left, 400.0);
}

TEST(SymbolSearchTest, ColouredSymbolMeetsItsOwnSample)
{
    // Green greys to 173 by weight and to 85 by the plain average: greyed
    // two ways, sample and page would differ in every ink pixel.
    const QImage green = Symbol(QColor(0, 255, 0));
    QImage page = BlankPage(200, 100);
    Stamp(page, green, {60, 40});
    for (const Worker kind : {Worker::Indexed, Worker::SOD})
    {
        const auto results = Search({kind, {}, 0}, page, {green});
        ASSERT_FALSE(results.empty()) << int(kind);
        EXPECT_EQ(Rect(results[0]), QRectF(60, 40, 24, 18));
        EXPECT_DOUBLE_EQ(results[0].Sensitivity, 100.0);
    }
}

TEST(SymbolSearchTest, LastInkPixelOfARowAnchors)
{
    // A symbol whose top row is one pixel, the only ink of its page row.
    QImage arrow(15, 15, QImage::Format_ARGB32);
    arrow.fill(White);
    {
        QPainter p(&arrow);
        p.fillRect(7, 0, 1, 15, Qt::black);
        p.fillRect(3, 4, 9, 2, Qt::black);
        p.fillRect(0, 12, 5, 3, Qt::black);
    }
    QImage page = BlankPage(200, 100);
    Stamp(page, arrow, {100, 30});
    for (const Worker kind : {Worker::Indexed, Worker::SOD})
    {
        const auto results = Search({kind, {}, 0}, page, {arrow});
        ASSERT_FALSE(results.empty()) << int(kind);
        EXPECT_EQ(Rect(results[0]), QRectF(100, 30, 15, 15)) << int(kind);
    }
}

// Both workers take a grey scan's paper, noise and all, as paper (no
// anchor) and read its ink as black on white paper, light strokes too; on
// white paper every level stays as it is.
TEST(SymbolSearchTest, AGreyScansPaperIsPaperAndItsInkStaysInk)
{
    QImage drawn = BlankPage(400, 300);
    {
        QPainter p(&drawn);
        p.fillRect(100, 100, 100, 20, Qt::black);                 // a wall
        p.fillRect(100, 200, 100, 2, QColor(120, 120, 120));      // a light stroke
        p.fillRect(250, 200, 1, 1, QColor(250, 250, 250));        // a nearly white speck
    }
    const struct
    {
        const char* What;
        QImage Page;
    } cases[] = {{"white paper", drawn},
                 {"grey paper 200", ScannedSheet::GreyScan(drawn, 200)},
                 {"grey paper 230", ScannedSheet::GreyScan(drawn, 230)}};
    for (const auto& c : cases)
        for (const Worker kind : {Worker::Indexed, Worker::SOD})
        {
            SCOPED_TRACE(testing::Message() << c.What << (kind == Worker::SOD ? ", sum worker" : ", indexed worker"));
            auto worker = Prepare({kind, {}, 45}, c.Page, {Symbol()}, std::make_shared<TThreadController>());
            const TByteMap& map = worker->SearchImage();
            int paperAnchors = 0;
            for (int y = 0; y < 80; ++y)
                paperAnchors += int(worker->AnchorIndex()[size_t(y)].size());
            EXPECT_LE(paperAnchors, 3) << "of 32000 paper pixels";
            int wall = 0, stroke = 0;
            for (int x = 100; x < 200; ++x)
            {
                wall += map.Value(x, 110) < 40;
                stroke += map.Value(x, 200) < 200;
            }
            EXPECT_EQ(wall, 100);
            EXPECT_EQ(stroke, 100);
            if (c.Page == drawn)
            {
                EXPECT_EQ(map.Value(250, 200), 250) << "white paper keeps every level";
            }
        }
}

TEST(SymbolSearchTest, IndexedTemplateRowsWithAndWithoutTransparency)
{
    // Row 0: black at 2 and 6 with grey between; row 1: no black, one grey.
    QImage image(9, 3, QImage::Format_ARGB32);
    image.fill(White);
    image.setPixel(2, 0, qRgb(0, 0, 0));
    image.setPixel(4, 0, qRgb(128, 128, 128));
    image.setPixel(6, 0, qRgb(0, 0, 0));
    image.setPixel(5, 1, qRgb(128, 128, 128));
    struct Case
    {
        bool Transparency;
        std::vector<uint16_t> Row0, Row1;
    };
    for (const Case& c : {Case{true, {2, 4, 6}, {5}}, Case{false, {2, 3, 4, 5, 6}, {}}})
    {
        auto worker = TAutoCountIndexSearch::Create();
        worker->transparency = c.Transparency;
        worker->AddBitmapList({image});
        const TImageData& data = worker->Templates().at(0);
        EXPECT_EQ(data.Rows[0].Offsets, c.Row0) << c.Transparency;
        EXPECT_EQ(data.Rows[1].Offsets, c.Row1) << c.Transparency;
        EXPECT_EQ(data.Rows[1].count, int(c.Row1.size()));
    }
}

TEST(SymbolSearchTest, EmptyTemplateMatchesAtEveryAnchorWithLevel100)
{
    QImage empty(5, 5, QImage::Format_ARGB32);
    empty.fill(White);
    QImage page = BlankPage(40, 20);
    page.setPixel(3, 2, qRgb(0, 0, 0));
    page.setPixel(10, 2, qRgb(0, 0, 0));
    page.setPixel(10, 18, qRgb(0, 0, 0)); // too low for a 5-pixel template
    const auto indexed = Search({Worker::Indexed, {}, 0}, page, {empty});
    EXPECT_EQ(Rects(indexed), (std::vector<QRectF>{QRectF(3, 2, 5, 5), QRectF(10, 2, 5, 5)}));
    for (const TNewPoint& point : indexed)
        EXPECT_DOUBLE_EQ(point.Sensitivity, 100.0);
    // The sum worker has nothing to score such a placement by.
    EXPECT_TRUE(Search({Worker::SOD, {}, 45}, page, {empty}).empty());
}

TEST(SymbolSearchTest, CancelDuringSODSumsDeliversNothing)
{
    QImage page = BlankPage(1500, 1500);
    QRandomGenerator random(11);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (random.bounded(2) == 0)
                page.setPixel(x, y, qRgb(0, 0, 0));
    auto controller = std::make_shared<TThreadController>();
    auto worker = Prepare({Worker::SOD, {}, 45}, page, SampleTemplates(Symbol(), true), controller);
    worker->Resume();
    QElapsedTimer timer;
    timer.start();
    while (controller->progress.load() <= 0 && !controller->complete.load() && timer.elapsed() < 60000)
        QThread::msleep(1);
    ASSERT_LT(controller->progress.load(), 50.0f) << "the page is too small to cancel during the sums";
    worker->Terminate();
    worker.reset();
    ASSERT_TRUE(WaitComplete(*controller));
    EXPECT_TRUE(controller->Results.empty());
}

TEST(SymbolSearchTest, EndIsHandedToTheMainThreadAndTheWorkerFreesItself)
{
    QImage page = BlankPage(200, 100);
    Stamp(page, Symbol(), {20, 20});
    auto controller = std::make_shared<TThreadController>();
    controller->terminated = true;
    std::weak_ptr<TAutoCountThread> watch;
    QThread* handlerThread = nullptr;
    bool completeInHandler = false;
    size_t resultsInHandler = 0;
    {
        auto worker = Prepare({Worker::Indexed, {}, 0}, page, {Symbol()}, controller);
        worker->SetTerminateHandler(
            [&](TAutoCountThread&)
            {
                handlerThread = QThread::currentThread();
                completeInHandler = controller->complete.load();
                resultsInHandler = controller->Results.size();
            });
        watch = worker;
        worker->Resume();
        EXPECT_FALSE(controller->Thread.expired());
    }
    ASSERT_TRUE(WaitComplete(*controller));
    EXPECT_EQ(handlerThread, QCoreApplication::instance()->thread());
    EXPECT_TRUE(completeInHandler);
    EXPECT_EQ(resultsInHandler, 1u);
    EXPECT_FALSE(controller->terminated.load());
    EXPECT_FLOAT_EQ(controller->progress.load(), 100.0f * (37 * 200 + 43) / (200 * 100));
    // The worker's own thread lets go of it just after handing the end
    // over, so the last reference may still be dropping.
    QElapsedTimer freed;
    freed.start();
    while (!watch.expired() && freed.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(watch.expired());

    // A handler whose context is gone is not called; complete is still set.
    auto second = std::make_shared<TThreadController>();
    bool called = false;
    {
        auto context = std::make_unique<QObject>();
        auto worker = Prepare({Worker::SOD, {}, 0}, page, {Symbol()}, second);
        worker->SetTerminateHandler([&](TAutoCountThread&) { called = true; }, context.get());
        worker->Resume();
    }
    ASSERT_TRUE(WaitComplete(*second));
    EXPECT_FALSE(called);
}

} // namespace qvAutoCountThreadTestFile
