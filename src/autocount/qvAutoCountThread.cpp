/*
 * Turns page and template images into grey maps and runs a symbol search on a detached thread.
 * SetSearchImage maps the wanted area to levels and lists the ink columns of each row. Resume
 * starts Run, which builds the neighbour levels, calls the derived class's Execute and appends its
 * results to the controller. The ended worker then goes into a list under a mutex, and a queued
 * call on the application's thread takes it out, sets complete and runs the handler. Set-up must
 * be finished before Resume, because the thread reads the same members without a lock.
 */
#include "autocount/qvAutoCountThread.h"

#include "autocount/qvPaperLevel.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

void TByteMap::SetSize(int AWidth, int AHeight, uint8_t AFill)
{
    // Negative sizes become zero, so an inverted area gives an empty map rather than a huge
    // allocation.
    Width = std::max(AWidth, 0);
    Height = std::max(AHeight, 0);
    Bits.assign(size_t(Width) * size_t(Height), AFill);
}

int RoundHalfEven(float AValue)
{
    // nearbyint follows the default rounding mode, to nearest with ties to even.
    return int(std::nearbyint(AValue));
}

void TNeighbourLevels::Build(const TByteMap& APage, const std::function<bool()>& AStop)
{
    // The page with a ring of paper one pixel wide: row by row, each
    // column's levels over three rows, then over three columns.
    Width = APage.Width + 2;
    Height = APage.Height + 2;
    Levels.assign(size_t(Width) * size_t(Height), {255, 255});
    if (APage.Width == 0 || APage.Height == 0)
        return;
    // Column x is kept at entry x + 1, and the outermost entries stay paper white, so the
    // three-column window below needs no edge test.
    std::vector<uint8_t> columnLow(size_t(Width) + 2, 255), columnHigh(size_t(Width) + 2, 255);
    for (int y = 0; y < Height; ++y)
    {
        if (AStop && y % 64 == 0 && AStop())
            return;
        for (int x = 0; x < Width; ++x)
        {
            uint8_t low = 255;
            uint8_t high = 0;
            for (int dy = -1; dy <= 1; ++dy)
            {
                // The ring shifts the map by one, so column x here is page column x - 1. At x = 0
                // and y = 0 the rows read are -2 to 0 of page column -1, all outside the page and
                // therefore white.
                const uint8_t v = APage.ValueOrWhite(x - 1, y - 1 + dy);
                low = std::min(low, v);
                high = std::max(high, v);
            }
            columnLow[size_t(x) + 1] = low;
            columnHigh[size_t(x) + 1] = high;
        }
        for (int x = 0; x < Width; ++x)
        {
            const size_t at = size_t(y) * size_t(Width) + size_t(x);
            Levels[at] = {std::min({columnLow[size_t(x)], columnLow[size_t(x) + 1], columnLow[size_t(x) + 2]}),
                          std::max({columnHigh[size_t(x)], columnHigh[size_t(x) + 1], columnHigh[size_t(x) + 2]})};
        }
    }
}

TByteMap TemplateGreyMap(const QImage& ATemplate, uint8_t (*AGrey)(QRgb), const TLevelMap& ALevels)
{
    const QImage bitmap = ATemplate.convertToFormat(QImage::Format_ARGB32);
    TByteMap map;
    map.SetSize(std::min(bitmap.width(), 65535), std::min(bitmap.height(), 65535), 255);
    for (int y = 0; y < map.Height; ++y)
    {
        const auto* line = reinterpret_cast<const QRgb*>(bitmap.constScanLine(y));
        uint8_t* out = &map.Bits[size_t(y) * size_t(map.Width)];
        for (int x = 0; x < map.Width; ++x)
        {
            out[x] = ALevels[AGrey(line[x])];
        }
    }
    return map;
}

bool LoneWhite(const TByteMap& AMap, int X, int Y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (AMap.ValueOrWhite(X + dx, Y + dy) != 255)
                return false;
    return true;
}

TAutoCountThread::~TAutoCountThread() = default;

void TAutoCountThread::SetSearchImage(const QImage& APage)
{
    const int width = std::min(Area.Right - Area.Left, 65535);
    const int height = Area.Bottom - Area.Top;
    FSearchImage.SetSize(width, height, 255);
    FAnchors.assign(size_t(FSearchImage.Height), {});
    if (FSearchImage.Width == 0 || FSearchImage.Height == 0)
        return;

    // The histogram covers the whole page, not just Area, so a small region full of ink is still
    // read against the page's own paper. The templates are read through FLevels later and need it
    // set by then.
    const TPaperLevels levels = PaperLevels(GreyHistogram(APage, [this](QRgb AColor) { return PageGrey(AColor); }));
    FPaperThreshold = levels.Threshold;
    FLevels = levels.Map();
    // Only the part of the area on the page is copied; the rest stays white.
    const QRect area(Area.Left, Area.Top, FSearchImage.Width, FSearchImage.Height);
    const QRect onPage = area.intersected(APage.rect());
    if (!onPage.isEmpty())
    {
        const QImage part = APage.copy(onPage).convertToFormat(QImage::Format_ARGB32);
        // With Area.Left at -10 the copied part starts at page column 0, so dx is 10 and the first
        // ten columns keep their white fill.
        const int dx = onPage.left() - Area.Left;
        const int dy = onPage.top() - Area.Top;
        for (int y = 0; y < part.height(); ++y)
        {
            const auto* line = reinterpret_cast<const QRgb*>(part.constScanLine(y));
            uint8_t* out = &FSearchImage.Bits[size_t(y + dy) * size_t(FSearchImage.Width) + size_t(dx)];
            for (int x = 0; x < part.width(); ++x)
            {
                out[x] = FLevels[PageGrey(line[x])];
            }
        }
    }

    for (int y = 0; y < FSearchImage.Height; ++y)
    {
        const uint8_t* row = &FSearchImage.Bits[size_t(y) * size_t(FSearchImage.Width)];
        TAnchorRow& index = FAnchors[size_t(y)];
        for (int x = 0; x < FSearchImage.Width; ++x)
            if (row[x] != 255)
                index.push_back(uint16_t(x));
    }
}

void TAutoCountThread::SetTerminateHandler(TTerminateHandler AHandler, QObject* AContext)
{
    FOnTerminate = std::move(AHandler);
    FContext = AContext;
    // A destroyed context also leaves FContext null, so this flag lets Ended tell it from a
    // context that was not given.
    FHasContext = AContext != nullptr;
}

void TAutoCountThread::Resume()
{
    if (FStarted)
        return;
    FStarted = true;
    // Only a weak reference: the worker owns the controller, and a strong one back would keep both
    // alive for good.
    if (Controller)
        Controller->Thread = weak_from_this();
    std::thread([self = shared_from_this()] { self->Run(); }).detach();
}

void TAutoCountThread::SetProgress(int ARow, int AColumn) const
{
    // An empty map has a total of 0 and is left out to avoid dividing by it. On a map 200 wide and
    // 100 high, row 50, column 0 gives 10000 / 20000, or 50 percent.
    const float total = float(FSearchImage.Width) * float(FSearchImage.Height);
    if (Controller && total > 0)
        Controller->progress.store((float(ARow) * float(FSearchImage.Width) + float(AColumn)) / total * 100.0f,
                                   std::memory_order_relaxed);
}

namespace
{
// Workers that have ended, waiting for the main thread. Passed under a mutex
// of our own, so that the hand-over of the results is plain to see (also to
// the thread sanitizer) and the event posted to the main thread carries no data.
std::mutex gEndedMutex;
std::vector<std::shared_ptr<TAutoCountThread>> gEndedWorkers;
} // namespace

void DeliverEndedWorkers()
{
    std::vector<std::shared_ptr<TAutoCountThread>> ended;
    {
        // The lock covers the swap alone, so handlers run without it and other workers can queue
        // themselves meanwhile. One call may take several workers; the calls posted for the others
        // then find the list empty.
        const std::lock_guard<std::mutex> lock(gEndedMutex);
        ended.swap(gEndedWorkers);
    }
    for (const auto& worker : ended)
        worker->Ended();
    // The last references go here: each worker is freed on the main thread.
}

void TAutoCountThread::Ended()
{
    if (Controller)
        Controller->complete.store(true);
    if (FOnTerminate && (!FHasContext || FContext))
        FOnTerminate(*this);
}

void TAutoCountThread::Run()
{
    if (Controller)
        Controller->terminated.store(false);
    std::vector<TNewPoint> results;
    // A large page's map takes a while: a search cancelled meanwhile ends
    // without searching.
    FNear.Build(FSearchImage, [this] { return Terminated(); });
    if (!Terminated())
        Execute(results);
    if (Controller)
        Controller->Results.insert(Controller->Results.end(), results.begin(), results.end());

    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    {
        const std::lock_guard<std::mutex> lock(gEndedMutex);
        // Queued before the call is posted, so that the call finds it. This reference keeps the
        // worker alive once the thread has dropped its own.
        gEndedWorkers.push_back(shared_from_this());
    }
    QMetaObject::invokeMethod(app, [] { DeliverEndedWorkers(); }, Qt::QueuedConnection);
}
