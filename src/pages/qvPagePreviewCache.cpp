/*
 * Holds page previews in two containers that must agree: a hash from page to entry, and a map from
 * show number to page whose front is the one shown longest ago. Each entry's Shown number is its
 * key in the map, so entries are added and removed through Touch and Drop, which change both
 * sides. Keep makes room from the map's front before it stores, and the byte totals move with each
 * entry.
 */
#include "pages/qvPagePreviewCache.h"

#include "model/qvSettings.h"
#include "pages/qvPageBuffer.h"

#include <algorithm>

qint64 TqvPagePreviewCache::Budget() const
{
    TqvSettings* s = Settings();
    const int mb = s ? s->GetSettingAsInteger(QStringLiteral("PreviewCacheMB"), cPreviewCacheDefaultMB)
                     : cPreviewCacheDefaultMB;
    // Widened before the shift, since 4096 MB in bytes would overflow an int; a setting of 0 or
    // less counts as 1 MB.
    return qint64(std::max(mb, 1)) << 20;
}

QImage TqvPagePreviewCache::Find(const TqvPage* APage, size_t AKey)
{
    auto it = FEntries.find(APage);
    if (it == FEntries.end() || it->Key != AKey)
        return QImage();
    Touch(APage, *it);
    return it->Preview;
}

void TqvPagePreviewCache::Touch(const TqvPage* APage, TEntry& AEntry)
{
    // Shown is 0 only for an entry not yet in the map, as the clock's first number is 1.
    if (AEntry.Shown)
        FByShow.erase(AEntry.Shown);
    AEntry.Shown = ++FClock;
    FByShow.emplace(AEntry.Shown, APage);
}

void TqvPagePreviewCache::Drop(QHash<const TqvPage*, TEntry>::iterator AEntry)
{
    const qint64 bytes = AEntry->Preview.sizeInBytes();
    FBytes -= bytes;
    if (AEntry->InTempFile)
        FTempFileBytes -= bytes;
    FByShow.erase(AEntry->Shown);
    FEntries.erase(AEntry);
}

bool TqvPagePreviewCache::Keep(const TqvPage* APage, size_t AKey, const QImage& APreview, bool AToTempFile)
{
    // The old preview goes first, so its bytes do not count against the new one; a refused preview
    // thus leaves the page with none.
    Forget(APage);
    const qint64 budget = Budget();
    const qint64 bytes = APreview.sizeInBytes();
    if (APreview.isNull() || bytes > budget)
        return false;
    // Room first: the dropped previews' temporary files go before a new one
    // is made.
    for (auto it = FByShow.begin(); FBytes + bytes > budget && it != FByShow.end(); it = FByShow.begin())
        Drop(FEntries.find(it->second));
    TEntry entry;
    entry.Key = AKey;
    entry.Preview = AToTempFile ? MapImageToTempFile(APreview) : APreview;
    // A temporary file that could not be made leaves the preview in memory.
    entry.InTempFile = AToTempFile && entry.Preview.constBits() != APreview.constBits();
    FBytes += bytes;
    if (entry.InTempFile)
        FTempFileBytes += bytes;
    // Touch needs the stored entry: numbering the local copy would leave Shown at 0 in the hash.
    TEntry& kept = FEntries.insert(APage, entry).value();
    Touch(APage, kept);
    return true;
}

void TqvPagePreviewCache::Forget(const TqvPage* APage)
{
    auto it = FEntries.find(APage);
    if (it != FEntries.end())
        Drop(it);
}

TqvPagePreviewCache& PagePreviewCache()
{
    static TqvPagePreviewCache cache;
    return cache;
}
