// The plan view's tile cache: a byte budget, the least recently used tiles
// evicted first, a page's tiles dropped together.
#include "workspace/qvTileCache.h"

#include <QString>
#include <gtest/gtest.h>
#include <vector>

namespace {

QImage Tile(QRgb AColor = qRgb(255, 255, 255))
{
    QImage t(cTileSize, cTileSize, QImage::Format_ARGB32_Premultiplied);
    t.fill(AColor);
    return t;
}

const qint64 cTileBytes = qint64(cTileSize) * cTileSize * 4;

TqvTileKey Key(int ACol, quintptr APage = 1) { return {APage, 0, ACol, 0}; }

TEST(TileCacheTest, TheLeastRecentlyUsedTilesGoFirstWhenTheBudgetIsFull)
{
    // Room for three tiles. Each case: the tiles stored (S) or looked up
    // (F) in turn, and which are left.
    struct Case {
        const char* Steps;
        std::vector<int> Left;
    };
    const std::vector<Case> cases{
        {"S0 S1 S2 S3", {1, 2, 3}},
        {"S0 S1 S2 F0 S3", {0, 2, 3}},
        {"S0 S1 S2 S0 S3 S4", {0, 3, 4}},
        {"S0 S1 S2 F7 S3", {1, 2, 3}},
        {"S0 S1 S2 F1 F0 S3 S4", {0, 3, 4}},
        {"S0 S1 S2 F0 F1 F2 S3 S4 S5", {3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Steps);
        TqvTileCache cache(3 * cTileBytes);
        for (const QString& step : QString::fromLatin1(c.Steps).split(QLatin1Char(' '))) {
            const int col = step.mid(1).toInt();
            if (step[0] == QLatin1Char('F'))
                cache.Find(Key(col));
            else
                cache.Insert(Key(col), Tile());
            EXPECT_LE(cache.Bytes(), cache.Budget());
        }
        std::vector<int> left;
        for (int col = 0; col < 10; ++col)
            if (cache.Contains(Key(col)))
                left.push_back(col);
        EXPECT_EQ(left, c.Left);
        EXPECT_EQ(cache.Bytes(), qint64(c.Left.size()) * cTileBytes);
    }
}

TEST(TileCacheTest, ASmallerBudgetEvictsTheOldestAndTheNewestTileAlwaysStays)
{
    TqvTileCache cache(4 * cTileBytes);
    for (int col = 0; col < 4; ++col)
        cache.Insert(Key(col), Tile());
    cache.Find(Key(0));
    cache.SetBudget(2 * cTileBytes);
    EXPECT_TRUE(cache.Contains(Key(0)));
    EXPECT_TRUE(cache.Contains(Key(3)));
    EXPECT_FALSE(cache.Contains(Key(1)));
    EXPECT_FALSE(cache.Contains(Key(2)));
    // A budget below one tile keeps the tile just stored, and only it.
    cache.SetBudget(cTileBytes / 2);
    cache.Insert(Key(9), Tile(qRgb(1, 2, 3)));
    EXPECT_EQ(cache.Count(), 1);
    ASSERT_NE(cache.Find(Key(9)), nullptr);
    EXPECT_EQ(cache.Find(Key(9))->pixel(5, 5), qRgb(1, 2, 3));
}

TEST(TileCacheTest, DroppingAPageKeepsTheOthersAndTheCount)
{
    TqvTileCache cache(8 * cTileBytes);
    for (int col = 0; col < 3; ++col) {
        cache.Insert(Key(col, 1), Tile());
        cache.Insert(Key(col, 2), Tile());
    }
    cache.RemovePage(1);
    EXPECT_EQ(cache.Keys(1).size(), 0);
    EXPECT_EQ(cache.Keys(2).size(), 3);
    EXPECT_EQ(cache.Bytes(), 3 * cTileBytes);
    // The dropped tiles no longer take part in eviction: filling up again
    // evicts page 2's oldest first.
    for (int col = 10; col < 16; ++col)
        cache.Insert(Key(col, 1), Tile());
    EXPECT_EQ(cache.Bytes(), 8 * cTileBytes);
    EXPECT_FALSE(cache.Contains(Key(0, 2)));
    EXPECT_TRUE(cache.Contains(Key(2, 2)));
    cache.Clear();
    EXPECT_EQ(cache.Bytes(), 0);
    cache.Insert(Key(0), Tile());
    EXPECT_EQ(cache.Count(), 1);
}

} // namespace
