#include "workspace/qvTileCache.h"

#include <QRectF>
#include <algorithm>
#include <cmath>
#include <vector>

size_t qHash(const TqvTileKey& AKey, size_t ASeed)
{
    return qHashMulti(ASeed, AKey.Page, AKey.Level, AKey.Col, AKey.Row);
}

double TileLevelScale(int ALevel) { return std::ldexp(1.0, ALevel); }

int TileLevelFor(double AScale)
{
    // A hair of tolerance, so that a scale of exactly 2^n picks level n.
    return int(std::ceil(std::log2(AScale) - 1e-9));
}

QRectF TilePageRect(const TqvTileKey& AKey)
{
    const double side = cTileSize / TileLevelScale(AKey.Level);
    return {AKey.Col * side, AKey.Row * side, side, side};
}

const QImage* TqvTileCache::Find(const TqvTileKey& AKey) const
{
    auto it = FTiles.constFind(AKey);
    return it == FTiles.constEnd() ? nullptr : &it.value();
}

void TqvTileCache::SetBudget(qint64 ABytes)
{
    FBudget = ABytes;
    Evict(QPointF(), TqvTileKey{0, INT32_MIN, 0, 0});
}

void TqvTileCache::Insert(const TqvTileKey& AKey, const QImage& ATile, const QPointF& APageCentre)
{
    if (const QImage* old = Find(AKey))
        FBytes -= old->sizeInBytes();
    FTiles.insert(AKey, ATile);
    FBytes += ATile.sizeInBytes();
    Evict(APageCentre, AKey);
}

void TqvTileCache::Evict(const QPointF& APageCentre, const TqvTileKey& AKeep)
{
    if (FBytes <= FBudget)
        return;
    struct Entry {
        double distance;
        TqvTileKey key;
    };
    std::vector<Entry> entries;
    entries.reserve(size_t(FTiles.size()));
    for (auto it = FTiles.constBegin(); it != FTiles.constEnd(); ++it) {
        if (it.key() == AKeep)
            continue;
        const QPointF c = TilePageRect(it.key()).center();
        entries.push_back({std::hypot(c.x() - APageCentre.x(), c.y() - APageCentre.y()), it.key()});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.distance > b.distance; });
    for (const Entry& e : entries) {
        if (FBytes <= FBudget)
            break;
        FBytes -= FTiles.value(e.key).sizeInBytes();
        FTiles.remove(e.key);
    }
}

QList<TqvTileKey> TqvTileCache::Keys(quintptr APage) const
{
    QList<TqvTileKey> result;
    for (auto it = FTiles.keyBegin(); it != FTiles.keyEnd(); ++it)
        if (it->Page == APage)
            result.append(*it);
    return result;
}

void TqvTileCache::RemovePage(quintptr APage)
{
    for (auto it = FTiles.begin(); it != FTiles.end();) {
        if (it.key().Page == APage) {
            FBytes -= it.value().sizeInBytes();
            it = FTiles.erase(it);
        } else {
            ++it;
        }
    }
}

void TqvTileCache::Clear()
{
    FTiles.clear();
    FBytes = 0;
}
