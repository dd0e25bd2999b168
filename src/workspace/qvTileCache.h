#pragma once
// Rendered tiles of plan pages, per zoom level. A tile is cTileSize square
// view pixels at its level's scale 2^level; its key is the page, the level,
// the column and the row. The cache holds at most a budget of bytes and
// evicts the least recently used tiles first (a tile is used when stored
// and when found).
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <cstdint>
#include <map>

constexpr int cTileSize = 256;

struct TqvTileKey
{
    quintptr Page = 0;
    int Level = 0;
    int Col = 0;
    int Row = 0;
    bool operator==(const TqvTileKey&) const = default;
};
size_t qHash(const TqvTileKey& AKey, size_t ASeed = 0);

// The scale of a level: 2^level view pixels per page pixel.
double TileLevelScale(int ALevel);
// The level whose tiles are at least as fine as the scale.
int TileLevelFor(double AScale);
// The page rectangle a tile covers.
QRectF TilePageRect(const TqvTileKey& AKey);

class TqvTileCache
{
public:
    explicit TqvTileCache(qint64 ABudgetBytes = 256LL << 20) : FBudget(ABudgetBytes) {}
    qint64 Budget() const { return FBudget; }
    void SetBudget(qint64 ABytes);
    qint64 Bytes() const { return FBytes; }
    int Count() const { return int(FTiles.size()); }

    // The tile, which counts as used now; nil when not cached.
    const QImage* Find(const TqvTileKey& AKey);
    bool Contains(const TqvTileKey& AKey) const { return FTiles.contains(AKey); }
    // Stores the tile, then evicts the least recently used tiles until the
    // budget holds; the newest tile stays, even when it alone exceeds it.
    void Insert(const TqvTileKey& AKey, const QImage& ATile);
    // The keys of the page's tiles.
    QList<TqvTileKey> Keys(quintptr APage) const;
    // Drops every tile of the page.
    void RemovePage(quintptr APage);
    void Clear();

private:
    struct TEntry
    {
        QImage Tile;
        quint64 Used = 0;
    };
    void Touch(TEntry& AEntry, const TqvTileKey& AKey);
    void Evict(const TqvTileKey* AKeep);
    QHash<TqvTileKey, TEntry> FTiles;
    // The keys by their last use, oldest first.
    std::map<quint64, TqvTileKey> FByUse;
    quint64 FClock = 0;
    qint64 FBudget;
    qint64 FBytes = 0;
};
