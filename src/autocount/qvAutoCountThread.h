// Symbol search workers: what both workers share.
//
// A worker is set up on the main thread in this order: Create, set Area and
// transparency, SetSearchImage, set tolerance and Controller, AddBitmapList,
// SetTerminateHandler, Resume. From Resume on it runs on its own thread and
// touches only its own copies (grey maps and arrays made during set-up) and
// its controller's atomics. Its results are handed over into
// Controller->Results when Execute ends; then, on the main thread through a
// queued call, Controller->complete is set and the terminate handler runs.
// Results may be read once complete is true, never before.
#pragma once

#include "autocount/qvPaperLevel.h"
#include "pages/qvGeometry.h"

#include <QImage>
#include <QList>
#include <QPointer>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TAutoCountThread;

// One match: the template's rectangle in page pixels and its score
// (0 to 100, higher is better).
struct TNewPoint
{
    TFloatRect FoundAt;
    double Sensitivity = 0;
};

// What the wizard and a worker share. Held by a shared_ptr on both sides, so
// a wizard closed mid-search frees nothing the worker still writes.
struct TThreadController
{
    std::weak_ptr<TAutoCountThread> Thread;
    std::atomic<bool> complete{false};
    std::atomic<bool> terminated{false};
    std::atomic<float> progress{0};
    // Filled by the worker when it ends; read only after complete.
    std::vector<TNewPoint> Results;
};
using TThreadControllerPtr = std::shared_ptr<TThreadController>;

// 8-bit grey map; 255 is white, every other value is ink.
struct TByteMap
{
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Bits;
    void SetSize(int AWidth, int AHeight, uint8_t AFill);
    uint8_t Value(int X, int Y) const { return Bits[size_t(Y) * size_t(Width) + size_t(X)]; }
    // White outside the map: a placement reaching past an edge meets paper.
    uint8_t ValueOrWhite(int X, int Y) const
    {
        return (X < 0 || Y < 0 || X >= Width || Y >= Height) ? uint8_t(255) : Value(X, Y);
    }
};

// Grey levels: the plain average and the weighted intensity.
inline uint8_t GreyAverage(QRgb C) { return uint8_t((qRed(C) + qGreen(C) + qBlue(C)) / 3); }
inline uint8_t GreyWeighted(QRgb C) { return uint8_t((61 * qRed(C) + 174 * qGreen(C) + 21 * qBlue(C)) >> 8); }

// The lowest and highest grey level among each page pixel and its eight
// neighbours, for the page and a ring of paper around it.
struct TNeighbourLevels
{
    int Width = 0;
    int Height = 0;
    // Lowest and highest level of each pixel side by side, row by row.
    std::vector<std::array<uint8_t, 2>> Levels;
    // Stops part-way, the levels unfinished, once AStop says so.
    void Build(const TByteMap& APage, const std::function<bool()>& AStop = {});
    // (X, Y) inside the ring only.
    uint8_t Lowest(int X, int Y) const { return Levels[Index(X, Y)][0]; }
    // Whether AValue lies between the lowest and the highest level at
    // (X, Y) and a pixel off, each widened by 50: a pixel there as dark and
    // one as light (a grey level between them is an edge a part of a pixel
    // off). Beyond the ring only paper.
    bool Spans(int X, int Y, int AValue) const
    {
        if (!Inside(X, Y))
            return AValue >= 205;
        const std::array<uint8_t, 2>& levels = Levels[Index(X, Y)];
        return AValue >= int(levels[0]) - 50 && AValue <= int(levels[1]) + 50;
    }
    // Whether some pixel at (X, Y) or a pixel off is at least half as dark
    // as ADarkness (255 less a grey level).
    bool HalfAsDark(int X, int Y, int ADarkness) const
    {
        return 2 * (Inside(X, Y) ? 255 - int(Lowest(X, Y)) : 0) >= ADarkness;
    }

private:
    bool Inside(int X, int Y) const { return X >= -1 && Y >= -1 && X < Width - 1 && Y < Height - 1; }
    size_t Index(int X, int Y) const { return size_t(Y + 1) * size_t(Width) + size_t(X + 1); }
};

// A template in grey levels through AGrey and then ALevels (the page's), cut
// at 65535 pixels each way (the workers keep 16-bit columns).
TByteMap TemplateGreyMap(const QImage& ATemplate, uint8_t (*AGrey)(QRgb), const TLevelMap& ALevels);
// Whether the map's pixel at (X, Y) and its eight neighbours are white
// (beyond the map only paper): paper that a copy a pixel off still has.
bool LoneWhite(const TByteMap& AMap, int X, int Y);

// Columns of the non-white pixels of one search-image row, ascending.
using TAnchorRow = std::vector<uint16_t>;

// Rounds to the nearest integer, halves to even.
int RoundHalfEven(float AValue);

class TAutoCountThread : public std::enable_shared_from_this<TAutoCountThread>
{
public:
    using TTerminateHandler = std::function<void(TAutoCountThread& ASender)>;

    virtual ~TAutoCountThread();

    // Search area in page pixels; parts outside the page image are white.
    TRect Area;
    bool transparency = true;
    int tolerance = 45;
    TThreadControllerPtr Controller;

    // Copies Area of APage into the worker's grey map, read by the page's
    // own levels (a grey scan's paper white, its ink black), and builds the
    // per-row index of non-white pixels. Area wider than 65535
    // pixels is cut there (the index holds 16-bit columns).
    void SetSearchImage(const QImage& APage);
    // The lowest grey level the page's paper has (255 for white paper); the
    // templates are read by the same levels.
    int PaperThreshold() const { return FPaperThreshold; }
    virtual void AddBitmapList(const QList<QImage>& AList) = 0;

    // AHandler runs on the thread of AContext (the application when null)
    // after complete was set; it is dropped when AContext is gone.
    void SetTerminateHandler(TTerminateHandler AHandler, QObject* AContext = nullptr);
    // Starts the thread; the worker keeps itself alive until it has ended.
    void Resume();
    // Asks the worker to stop; safe from any thread.
    void Terminate() { FTerminated.store(true, std::memory_order_relaxed); }
    bool Terminated() const { return FTerminated.load(std::memory_order_relaxed); }

    const TByteMap& SearchImage() const { return FSearchImage; }
    const std::vector<TAnchorRow>& AnchorIndex() const { return FAnchors; }

protected:
    TAutoCountThread() = default;
    virtual uint8_t PageGrey(QRgb AColor) const = 0;
    // The search; appends to AResults, returns early when terminated.
    virtual void Execute(std::vector<TNewPoint>& AResults) = 0;
    void SetProgress(int ARow, int AColumn) const;

    TByteMap FSearchImage;
    std::vector<TAnchorRow> FAnchors;
    int FPaperThreshold = 255;
    // The page's levels as the search reads them, for the templates too.
    TLevelMap FLevels = IdentityLevels();
    // The search image's levels a pixel off; made on the worker's thread
    // before Execute.
    TNeighbourLevels FNear;

private:
    friend void DeliverEndedWorkers();
    void Run();
    void Ended();
    std::atomic<bool> FTerminated{false};
    TTerminateHandler FOnTerminate;
    QPointer<QObject> FContext;
    bool FHasContext = false;
    bool FStarted = false;
};
