#pragma once
// Renders plan-page tiles off the main thread. Workers get an immutable
// snapshot of the page's pixels (a QImage sharing no writable data with the
// main thread) and never touch the tree. Finished tiles come back by a
// queued call to the renderer on the main thread, which drops results of a
// replaced source; the renderer waits for its running workers when it is
// destroyed, so no result can reach a dead receiver. A raster source's
// smaller copies are made by a worker too: until they come, tiles read the
// full pixels.
#include "pages/qvPagePreview.h"
#include "workspace/qvTileCache.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QObject>
#include <QSize>
#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

// What a worker renders from: pixels covering the whole page, stretched over
// PageSize page pixels, or a PDF page. Immutable once made; workers share it.
struct TqvTileSource
{
    QImage Raster;
    // Copies of Raster at half, quarter ... size (index i: 2^-(i + 1)), made
    // once, so that a zoomed-out tile reads few pixels.
    QList<QImage> Smaller;
    // Smaller is still to be made: the renderer makes it off the main thread
    // and replaces the source by one with the copies.
    bool CopiesPending = false;
    // A PDF page: a copy of the file's bytes; each rendering thread opens
    // its own document on them (never one shared across threads).
    QByteArray PdfData;
    int PdfPage = 0;
    int PdfRotate = 0;
    QString PdfPassword;
    QSize PageSize;
    // A PDF page's preview key (PdfPreviewKey): which preview the page keeps
    // for this source.
    size_t PreviewKey = 0;
    // Tells sources apart for the threads' open documents.
    quint64 Id = NewTileSourceId();
    bool IsPdf() const { return !PdfData.isEmpty(); }

    static quint64 NewTileSourceId();
};

// The half, quarter ... size copies of a page's pixels, down to the smallest
// whose longer side is at least AMinSide; 2 x 2 box averages. Stops early,
// with fewer copies, once ACancel is set.
QList<QImage> SmallerCopies(const QImage& APixels, int AMinSide = cTileSize,
                            const std::atomic<bool>* ACancel = nullptr);
// Whether tiles of the level read a smaller copy of the source's pixels
// (once the copies are made): tiles of such a level made before differ.
bool TileUsesCopy(const TqvTileSource& ASource, int ALevel);

// Renders one tile of the source at the key's level and position; parts off
// the page stay transparent. A PDF source opens its document on the calling
// thread (kept there for the following tiles of that source).
QImage RenderTile(const TqvTileSource& ASource, const TqvTileKey& AKey);
// The tiles of the keys, in order; the keys of a PDF source (one level) are
// rendered by one call for the block they span.
QList<QImage> RenderTiles(const TqvTileSource& ASource, const QList<TqvTileKey>& AKeys);
// The most tiles a PDF block spans.
constexpr int cMaxPdfBlockTiles = 96;
// Closes the calling thread's PDF document.
void ReleaseThreadPdf();

// The longer side of a page's preview.
constexpr int cPreviewSide = cPagePreviewSide;
// The share of a PDF page in view from which its preview is rendered before
// the tiles in view.
constexpr double cPreviewFirstShare = 0.25;
// The whole page at most cPreviewSide pixels on its longer side: the
// coarsest level of the page's pyramid, from which any zoom paints at once
// while its tiles come. A raster page's is sampled from its pixels (a few
// milliseconds on the largest pages); a PDF page's is rendered at that size.
QImage RenderPreview(const TqvTileSource& ASource);
// The page rectangle of a PDF source at the scale, by one render of just
// that area (parts off the page white).
QImage RenderViewPart(const TqvTileSource& ASource, const QRectF& APageRect, double AScale);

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
    const TqvTileSource* Source() const { return FSource.get(); }
    // Replaces the queue: these keys, in this order, once each; keys being
    // rendered stay. The first AVisible keys (all when negative) are those in
    // view: a PDF block never mixes them with the others, so the first
    // blocks render no more of the page than shows. When the keys in view
    // cover much of a PDF page, its preview comes first: it costs about as
    // much as they do (every object of the area is drawn whatever the
    // pixels) and covers the whole page at once.
    void Request(const QList<TqvTileKey>& AKeys, int AVisible = -1);
    // Drops the queue and forgets the source.
    void Cancel();
    // Waits until every started worker is done (tests, benchmarks).
    void WaitForDone();
    int Queued() const { return int(FQueue.size()); }
    int Running() const { return FRunning; }
    // The source's smaller copies are being made.
    bool MakingCopies() const { return bool(FCopiesCancel); }
    // The source's preview; null until made (a raster page's comes with the
    // source, a PDF page's from the PDF thread: first when a request shows
    // much of the page, else after the first tiles).
    const QImage& Preview() const { return FPreview; }
    // The source's preview, made before (a PDF page keeps its own): none is
    // rendered then.
    void UsePreview(const QImage& APreview);

    // A tile arrived (main thread).
    std::function<void(const TqvTileKey&, const QImage&)> OnTileReady;
    // The source's smaller copies are made: the new source, with them, is
    // the renderer's now (main thread). Tiles of levels that read a copy
    // were made from the full pixels until then; queued and running
    // requests are dropped.
    std::function<void(const std::shared_ptr<const TqvTileSource>&)> OnSourceCopied;
    // A PDF page's part in view at the view's own scale, rendered ahead of
    // everything queued by one call for just that area: on a cold start
    // zoomed in, it shows before the tiles that cover the same area and
    // more. Null until it comes; forgotten with the source.
    void RequestViewPart(const QRectF& APageRect, double AScale);
    bool ViewPartAsked() const { return FViewPartAsked; }
    const QImage& ViewPart() const { return FViewPart; }
    // The page rectangle the view part shows.
    const QRectF& ViewPartRect() const { return FViewPartRect; }

    // The source's preview or view part arrived from the PDF thread (main
    // thread).
    std::function<void()> OnPreviewReady;

private:
    void StartMore();
    void Finished(quint64 ASerial, const QList<TqvTileKey>& AKeys, const QList<QImage>& ATiles);
    void StartCopies();
    void CopiesMade(quint64 ASerial, const QList<QImage>& ACopies);
    void StartPreview();

    QThreadPool* FPool = nullptr;
    // One long-lived thread for PDF tiles: its document stays open between
    // tiles, and QtPdf renders one page at a time anyway. It is idle while a
    // raster source shows, and makes that source's smaller copies.
    QThreadPool* FPdfPool = nullptr;
    // Set to stop the copies being made for a source no longer shown.
    std::shared_ptr<std::atomic<bool>> FCopiesCancel;
    std::shared_ptr<const TqvTileSource> FSource;
    QImage FPreview;
    bool FPreviewAsked = false;
    QImage FViewPart;
    QRectF FViewPartRect;
    bool FViewPartAsked = false;
    quintptr FPage = 0;
    quint64 FSerial = 0;
    QList<TqvTileKey> FQueue;
    // The queued keys in view.
    QSet<TqvTileKey> FVisible;
    QList<TqvTileKey> FInFlight;
    int FRunning = 0;
};
