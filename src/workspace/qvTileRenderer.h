#pragma once
// Renders plan-page tiles off the main thread. Workers get an immutable
// snapshot of the page's pixels (a QImage sharing no writable data with the
// main thread) and never touch the tree. Finished tiles come back by a
// queued call to the renderer on the main thread, which drops results of a
// replaced source; the renderer waits for its running workers when it is
// destroyed, so no result can reach a dead receiver.
#include "workspace/qvTileCache.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <functional>
#include <memory>

class QThreadPool;

// What a worker renders from: pixels covering the whole page, stretched over
// PageSize page pixels.
struct TqvTileSource
{
    QImage Raster;
    QSize PageSize;
};

// Renders one tile of the source at the key's level and position; parts off
// the page stay transparent.
QImage RenderTile(const TqvTileSource& ASource, const TqvTileKey& AKey);

class TqvTileRenderer : public QObject
{
    Q_OBJECT
public:
    explicit TqvTileRenderer(QObject* AParent = nullptr);
    ~TqvTileRenderer() override;

    // A new source for the page; queued requests are dropped and results of
    // the old source are ignored.
    void SetSource(quintptr APage, std::shared_ptr<const TqvTileSource> ASource);
    bool HasSource() const { return bool(FSource); }
    // Replaces the queue: these keys, in this order, once each; keys being
    // rendered stay.
    void Request(const QList<TqvTileKey>& AKeys);
    // Drops the queue and forgets the source.
    void Cancel();
    // Waits until every started worker is done (tests, benchmarks).
    void WaitForDone();
    int Queued() const { return int(FQueue.size()); }
    int Running() const { return FRunning; }

    // A tile arrived (main thread).
    std::function<void(const TqvTileKey&, const QImage&)> OnTileReady;

private:
    void StartMore();
    void Finished(quint64 ASerial, const TqvTileKey& AKey, const QImage& ATile);

    QThreadPool* FPool = nullptr;
    std::shared_ptr<const TqvTileSource> FSource;
    quintptr FPage = 0;
    quint64 FSerial = 0;
    QList<TqvTileKey> FQueue;
    QList<TqvTileKey> FInFlight;
    int FRunning = 0;
};
