#include "workspace/qvTileRenderer.h"

#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

QImage RenderTile(const TqvTileSource& ASource, const TqvTileKey& AKey)
{
    QImage tile(cTileSize, cTileSize, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    if (ASource.Raster.isNull() || ASource.PageSize.isEmpty())
        return tile;
    const QRectF page(QPointF(0, 0), QSizeF(ASource.PageSize));
    const QRectF area = TilePageRect(AKey).intersected(page);
    if (area.isEmpty())
        return tile;
    const double s = TileLevelScale(AKey.Level);
    const double fx = ASource.Raster.width() / page.width(), fy = ASource.Raster.height() / page.height();
    const QRectF source(area.x() * fx, area.y() * fy, area.width() * fx, area.height() * fy);
    const QRectF target((area.x() * s) - AKey.Col * cTileSize, (area.y() * s) - AKey.Row * cTileSize,
                        area.width() * s, area.height() * s);
    QPainter painter(&tile);
    // Smooth when shrinking, so that thin lines survive; exact pixels when
    // enlarging.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, s * std::max(1.0 / fx, 1.0 / fy) < 1);
    painter.drawImage(target, ASource.Raster, source);
    return tile;
}

TqvTileRenderer::TqvTileRenderer(QObject* AParent) : QObject(AParent), FPool(new QThreadPool(this))
{
    FPool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

TqvTileRenderer::~TqvTileRenderer()
{
    FQueue.clear();
    FPool->clear();
    FPool->waitForDone();
}

void TqvTileRenderer::SetSource(quintptr APage, std::shared_ptr<const TqvTileSource> ASource)
{
    FQueue.clear();
    FInFlight.clear();
    FPage = APage;
    FSource = std::move(ASource);
    ++FSerial;
}

void TqvTileRenderer::Cancel() { SetSource(0, nullptr); }

void TqvTileRenderer::Request(const QList<TqvTileKey>& AKeys)
{
    FQueue.clear();
    for (TqvTileKey k : AKeys) {
        k.Page = FPage;
        if (!FInFlight.contains(k) && !FQueue.contains(k))
            FQueue.append(k);
    }
    StartMore();
}

void TqvTileRenderer::WaitForDone() { FPool->waitForDone(); }

void TqvTileRenderer::StartMore()
{
    if (!FSource)
        return;
    while (!FQueue.isEmpty() && FRunning < FPool->maxThreadCount()) {
        const TqvTileKey key = FQueue.takeFirst();
        FInFlight.append(key);
        ++FRunning;
        std::shared_ptr<const TqvTileSource> source = FSource;
        const quint64 serial = FSerial;
        FPool->start([this, source, key, serial] {
            QImage tile = RenderTile(*source, key);
            // The renderer outlives its workers (its destructor waits), so
            // the queued call always has a live receiver.
            QMetaObject::invokeMethod(
                this, [this, serial, key, tile] { Finished(serial, key, tile); }, Qt::QueuedConnection);
        });
    }
}

void TqvTileRenderer::Finished(quint64 ASerial, const TqvTileKey& AKey, const QImage& ATile)
{
    --FRunning;
    if (ASerial == FSerial) {
        FInFlight.removeOne(AKey);
        if (OnTileReady)
            OnTileReady(AKey, ATile);
    }
    StartMore();
}
