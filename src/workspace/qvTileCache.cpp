/*
 * Keeps tiles in a hash by key, beside a map from use stamp to key whose first entry is the least
 * recently used. Find and Insert restamp a tile through Touch, and Evict drops tiles from the
 * map's front. Each change must keep both containers and FBytes in step; nothing here locks.
 */
#include "workspace/qvTileCache.h"

#include <cmath>

size_t qHash(const TqvTileKey& AKey, size_t ASeed)
{
    return qHashMulti(ASeed, AKey.Page, AKey.Level, AKey.Col, AKey.Row);
}

double TileLevelScale(int ALevel) { return std::ldexp(1.0, ALevel); }

// AScale must be above 0. Rounding up picks the finer level: 0.3 has a log2 of about -1.74, giving
// level -1, scale 0.5.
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

const QImage* TqvTileCache::Find(const TqvTileKey& AKey)
{
    auto it = FTiles.find(AKey);
    if (it == FTiles.end())
        return nullptr;
    // The pointer returned below leads into the hash, so a later Insert or eviction can invalidate
    // it.
    Touch(it.value(), AKey);
    return &it.value().Tile;
}

void TqvTileCache::Touch(TEntry& AEntry, const TqvTileKey& AKey)
{
    // 0 marks an entry not yet in FByUse; the first stamp given is 1.
    if (AEntry.Used)
        FByUse.erase(AEntry.Used);
    AEntry.Used = ++FClock;
    FByUse.emplace(AEntry.Used, AKey);
}

void TqvTileCache::SetBudget(qint64 ABytes)
{
    FBudget = ABytes;
    Evict(nullptr);
}

void TqvTileCache::Insert(const TqvTileKey& AKey, const QImage& ATile)
{
    TEntry& e = FTiles[AKey];
    // A new entry's null image counts 0 bytes; replacing 100 bytes by 150 adds 50.
    FBytes += ATile.sizeInBytes() - e.Tile.sizeInBytes();
    e.Tile = ATile;
    Touch(e, AKey);
    Evict(&AKey);
}

void TqvTileCache::Evict(const TqvTileKey* AKeep)
{
    for (auto it = FByUse.begin(); FBytes > FBudget && it != FByUse.end();) {
        if (AKeep && it->second == *AKeep) {
            ++it;
            continue;
        }
        auto tile = FTiles.find(it->second);
        FBytes -= tile.value().Tile.sizeInBytes();
        FTiles.erase(tile);
        it = FByUse.erase(it);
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
            FBytes -= it.value().Tile.sizeInBytes();
            // Needs the entry's stamp, so it must precede the erase from FTiles.
            FByUse.erase(it.value().Used);
            it = FTiles.erase(it);
        } else {
            ++it;
        }
    }
}

void TqvTileCache::Clear()
{
    FTiles.clear();
    FByUse.clear();
    FBytes = 0;
}
