#pragma once
// The page previews kept by the program, all within one budget of bytes
// (the setting "PreviewCacheMB", 512 by default), whether their pixels are
// in memory or in mapped temporary files. When a preview is kept beyond the
// budget, the previews shown least recently go first; a page whose preview
// went gets a new one when it is shown again. Main thread only.
#include <QHash>
#include <QImage>
#include <map>

class TqvPage;

// The budget when the setting is missing, in megabytes.
constexpr int cPreviewCacheDefaultMB = 512;

class TqvPagePreviewCache
{
public:
    // From the setting "PreviewCacheMB" (at least 1 MB).
    qint64 Budget() const;
    // The bytes of every kept preview's pixels, and those of them that are
    // in temporary files.
    qint64 Bytes() const { return FBytes; }
    qint64 TempFileBytes() const { return FTempFileBytes; }
    int Count() const { return int(FEntries.size()); }

    // The page's preview made for the key, which counts as shown now; null
    // when the page keeps none or one made for another key.
    QImage Find(const TqvPage* APage, size_t AKey);
    bool Contains(const TqvPage* APage) const { return FEntries.contains(APage); }
    // Keeps the page's preview (in a mapped temporary file when
    // AToTempFile), in place of any it had, as shown now; then drops the
    // least recently shown previews of other pages until the budget holds.
    // False, keeping nothing, when the preview alone exceeds the budget.
    bool Keep(const TqvPage* APage, size_t AKey, const QImage& APreview, bool AToTempFile);
    // Whether a preview of ABytes more fits without dropping another.
    bool HasRoom(qint64 ABytes) const { return FBytes + ABytes <= Budget(); }
    void Forget(const TqvPage* APage);

private:
    struct TEntry
    {
        QImage Preview;
        size_t Key = 0;
        quint64 Shown = 0;
        bool InTempFile = false;
    };
    void Touch(const TqvPage* APage, TEntry& AEntry);
    void Drop(QHash<const TqvPage*, TEntry>::iterator AEntry);

    QHash<const TqvPage*, TEntry> FEntries;
    // The pages by their last show, oldest first.
    std::map<quint64, const TqvPage*> FByShow;
    quint64 FClock = 0;
    qint64 FBytes = 0;
    qint64 FTempFileBytes = 0;
};

TqvPagePreviewCache& PagePreviewCache();
