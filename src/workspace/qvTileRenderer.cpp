#include "workspace/qvTileRenderer.h"

#include "pages/qvPDFGraphic.h"

#include <QBuffer>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>

quint64 TqvTileSource::NewTileSourceId()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

namespace {

// The average of four pixels, channel by channel (two channels a lane).
inline quint32 Average4(quint32 A, quint32 B, quint32 C, quint32 D)
{
    constexpr quint32 m = 0x00FF00FF;
    const quint32 lo = (A & m) + (B & m) + (C & m) + (D & m) + 0x00020002;
    const quint32 hi = ((A >> 8) & m) + ((B >> 8) & m) + ((C >> 8) & m) + ((D >> 8) & m) + 0x00020002;
    return ((lo >> 2) & m) | (((hi >> 2) & m) << 8);
}

// Half the size by 2 x 2 box averages; a 32-bit image. Null once ACancel
// is set.
QImage Halve(const QImage& AImage, const std::atomic<bool>* ACancel)
{
    const int w = std::max(1, AImage.width() / 2), h = std::max(1, AImage.height() / 2);
    QImage result(w, h, AImage.format());
    if (result.isNull())
        return result;
    const int lastX = AImage.width() - 1, lastY = AImage.height() - 1;
    for (int y = 0; y < h; ++y) {
        if (ACancel && y % 64 == 0 && ACancel->load(std::memory_order_relaxed))
            return QImage();
        const auto* r0 = reinterpret_cast<const quint32*>(AImage.constScanLine(std::min(2 * y, lastY)));
        const auto* r1 = reinterpret_cast<const quint32*>(AImage.constScanLine(std::min(2 * y + 1, lastY)));
        auto* out = reinterpret_cast<quint32*>(result.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int x0 = std::min(2 * x, lastX), x1 = std::min(2 * x + 1, lastX);
            out[x] = Average4(r0[x0], r0[x1], r1[x0], r1[x1]);
        }
    }
    return result;
}

// The calling thread's open PDF document, for one source at a time.
struct TThreadPdf
{
    quint64 SourceId = 0;
    std::unique_ptr<TqvPDFGraphic> Graphic;
};
thread_local TThreadPdf ThreadPdf;

TqvPDFGraphic* PdfFor(const TqvTileSource& ASource)
{
    if (ThreadPdf.SourceId != ASource.Id) {
        ThreadPdf.Graphic.reset();
        ThreadPdf.SourceId = ASource.Id;
        auto g = std::make_unique<TqvPDFGraphic>();
        // A worker never prompts: the page was opened on the main thread.
        g->AutoPromptForPassword = false;
        g->Password = ASource.PdfPassword;
        QByteArray bytes = ASource.PdfData;
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        g->LoadFromStream(device);
        g->SetPage(ASource.PdfPage);
        g->SetRotate(TqvPDFRotate(ASource.PdfRotate));
        ThreadPdf.Graphic = std::move(g);
    }
    return ThreadPdf.Graphic.get();
}

QImage RenderPdfTile(const TqvTileSource& ASource, const TqvTileKey& AKey, QImage& ATile)
{
    const double s = TileLevelScale(AKey.Level);
    QPainter painter(&ATile);
    painter.translate(-AKey.Col * cTileSize, -AKey.Row * cTileSize);
    painter.scale(s, s);
    try {
        // Renders only the part inside the tile.
        if (TqvPDFGraphic* g = PdfFor(ASource))
            g->Draw(painter, QRectF(QPointF(0, 0), QSizeF(ASource.PageSize)));
    } catch (const std::exception&) {
        // A page that does not open stays blank, as on the main thread.
    }
    painter.end();
    return ATile;
}

} // namespace

QList<QImage> SmallerCopies(const QImage& APixels, int AMinSide, const std::atomic<bool>* ACancel)
{
    QList<QImage> result;
    if (APixels.isNull())
        return result;
    QImage current = APixels;
    switch (current.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied: break;
    default:
        current = current.convertToFormat(current.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                    : QImage::Format_RGB32);
    }
    while (std::max(current.width(), current.height()) / 2 >= AMinSide) {
        current = Halve(current, ACancel);
        if (current.isNull())
            break;
        result.append(current);
    }
    return result;
}

bool TileUsesCopy(const TqvTileSource& ASource, int ALevel)
{
    if (ASource.IsPdf() || ASource.Raster.isNull() || ASource.PageSize.isEmpty())
        return false;
    // The first copy's size, as Halve makes it; RenderTile's test.
    const double s = TileLevelScale(ALevel);
    const int w = std::max(1, ASource.Raster.width() / 2), h = std::max(1, ASource.Raster.height() / 2);
    return std::max(ASource.Raster.width(), ASource.Raster.height()) / 2 >= cTileSize
           && w / double(ASource.PageSize.width()) >= s && h / double(ASource.PageSize.height()) >= s;
}

QImage RenderPreview(const TqvTileSource& ASource)
{
    if (ASource.PageSize.isEmpty())
        return QImage();
    const QSize size = ASource.PageSize.scaled(cPreviewSide, cPreviewSide, Qt::KeepAspectRatio).expandedTo({1, 1});
    if (!ASource.IsPdf()) {
        if (ASource.Raster.isNull())
            return QImage();
        // No larger than the pixels.
        if (std::max(ASource.Raster.width(), ASource.Raster.height()) <= cPreviewSide)
            return ASource.Raster.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Sampled: reads one pixel of the page for each of the preview's.
        return ASource.Raster.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    try {
        if (TqvPDFGraphic* g = PdfFor(ASource))
            return RenderPdfPreview(*g, ASource.PageSize);
    } catch (const std::exception&) {
    }
    return QImage();
}

QImage RenderViewPart(const TqvTileSource& ASource, const QRectF& APageRect, double AScale)
{
    const QSize size = (APageRect.size() * AScale).toSize();
    if (!ASource.IsPdf() || size.isEmpty())
        return QImage();
    QImage part(size, QImage::Format_ARGB32_Premultiplied);
    if (part.isNull())
        return part;
    part.fill(Qt::white);
    QPainter painter(&part);
    painter.scale(AScale, AScale);
    painter.translate(-APageRect.topLeft());
    try {
        // Draw renders only the part that falls on the image.
        if (TqvPDFGraphic* g = PdfFor(ASource))
            g->Draw(painter, QRectF(QPointF(0, 0), QSizeF(ASource.PageSize)));
    } catch (const std::exception&) {
    }
    painter.end();
    return part;
}

void ReleaseThreadPdf()
{
    ThreadPdf.Graphic.reset();
    ThreadPdf.SourceId = 0;
}

QImage RenderTile(const TqvTileSource& ASource, const TqvTileKey& AKey)
{
    QImage tile(cTileSize, cTileSize, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    if (ASource.PageSize.isEmpty())
        return tile;
    if (ASource.IsPdf())
        return RenderPdfTile(ASource, AKey, tile);
    if (ASource.Raster.isNull())
        return tile;
    const QRectF page(QPointF(0, 0), QSizeF(ASource.PageSize));
    const QRectF area = TilePageRect(AKey).intersected(page);
    if (area.isEmpty())
        return tile;
    const double s = TileLevelScale(AKey.Level);
    // The smallest copy that still has a pixel for every tile pixel.
    const QImage* pixels = &ASource.Raster;
    for (const QImage& smaller : ASource.Smaller) {
        if (smaller.width() / page.width() < s || smaller.height() / page.height() < s)
            break;
        pixels = &smaller;
    }
    const double fx = pixels->width() / page.width(), fy = pixels->height() / page.height();
    const QRectF source(area.x() * fx, area.y() * fy, area.width() * fx, area.height() * fy);
    const QRectF target((area.x() * s) - AKey.Col * cTileSize, (area.y() * s) - AKey.Row * cTileSize,
                        area.width() * s, area.height() * s);
    QPainter painter(&tile);
    // Smooth when shrinking, so that thin lines survive; exact pixels when
    // enlarging. A tile that reads the full pixels only until the copies
    // come is remade from them then: it samples, which reads a fraction of
    // the pixels, so the first view of a large page shows at once.
    const bool remadeLater = ASource.CopiesPending && pixels == &ASource.Raster && TileUsesCopy(ASource, AKey.Level);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !remadeLater && s * std::max(1.0 / fx, 1.0 / fy) < 1);
    painter.drawImage(target, *pixels, source);
    return tile;
}

QList<QImage> RenderTiles(const TqvTileSource& ASource, const QList<TqvTileKey>& AKeys)
{
    QList<QImage> result;
    if (!ASource.IsPdf() || AKeys.size() < 2) {
        for (const TqvTileKey& k : AKeys)
            result.append(RenderTile(ASource, k));
        return result;
    }
    // One render of the block of tiles, cut into tiles.
    QRect block;
    for (const TqvTileKey& k : AKeys)
        block |= QRect(k.Col, k.Row, 1, 1);
    QImage area(block.size() * cTileSize, QImage::Format_ARGB32_Premultiplied);
    if (area.isNull()) {
        for (const TqvTileKey& k : AKeys)
            result.append(RenderTile(ASource, k));
        return result;
    }
    area.fill(Qt::transparent);
    RenderPdfTile(ASource, TqvTileKey{AKeys[0].Page, AKeys[0].Level, block.x(), block.y()}, area);
    for (const TqvTileKey& k : AKeys)
        result.append(area.copy((k.Col - block.x()) * cTileSize, (k.Row - block.y()) * cTileSize, cTileSize, cTileSize));
    return result;
}

TqvTileRenderer::TqvTileRenderer(QObject* AParent)
    : QObject(AParent), FPool(new QThreadPool(this)), FPdfPool(new QThreadPool(this))
{
    FPool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
    FPdfPool->setMaxThreadCount(1);
    FPdfPool->setExpiryTimeout(-1);
}

TqvTileRenderer::~TqvTileRenderer()
{
    if (FCopiesCancel)
        *FCopiesCancel = true;
    FQueue.clear();
    FPool->clear();
    FPdfPool->clear();
    // The PDF thread closes its document itself.
    FPdfPool->start(&ReleaseThreadPdf);
    FPool->waitForDone();
    FPdfPool->waitForDone();
}

void TqvTileRenderer::SetSource(quintptr APage, std::shared_ptr<const TqvTileSource> ASource)
{
    FQueue.clear();
    FVisible.clear();
    FInFlight.clear();
    FPage = APage;
    // The PDF thread's document of the old source is closed there.
    if (FSource && FSource->IsPdf() && (!ASource || ASource->Id != FSource->Id))
        FPdfPool->start(&ReleaseThreadPdf);
    if (FCopiesCancel) {
        *FCopiesCancel = true;
        FCopiesCancel.reset();
    }
    FSource = std::move(ASource);
    ++FSerial;
    FPreview = QImage();
    FViewPart = QImage();
    FViewPartRect = QRectF();
    FViewPartAsked = false;
    if (FSource && FSource->CopiesPending)
        StartCopies();
    FPreviewAsked = false;
    // A raster page's at once; a PDF page's after its first tiles, which
    // cost as much to render: the view being looked at comes first.
    if (FSource && !FSource->IsPdf())
        StartPreview();
}

void TqvTileRenderer::StartPreview()
{
    FPreviewAsked = true;
    if (!FSource->IsPdf()) {
        FPreview = RenderPreview(*FSource);
        return;
    }
    // Ahead of the tiles still queued on the PDF thread.
    std::shared_ptr<const TqvTileSource> source = FSource;
    const quint64 serial = FSerial;
    FPdfPool->start([this, source, serial] {
        QImage preview = RenderPreview(*source);
        QMetaObject::invokeMethod(
            this,
            [this, serial, preview] {
                if (serial != FSerial)
                    return;
                FPreview = preview;
                if (OnPreviewReady)
                    OnPreviewReady();
            },
            Qt::QueuedConnection);
    });
}

void TqvTileRenderer::UsePreview(const QImage& APreview)
{
    if (!FSource || APreview.isNull())
        return;
    FPreview = APreview;
    FPreviewAsked = true;
}

void TqvTileRenderer::RequestViewPart(const QRectF& APageRect, double AScale)
{
    if (!FSource || !FSource->IsPdf() || FViewPartAsked)
        return;
    FViewPartAsked = true;
    std::shared_ptr<const TqvTileSource> source = FSource;
    const quint64 serial = FSerial;
    // Ahead of the tiles, which are started after it.
    FPdfPool->start([this, source, serial, APageRect, AScale] {
        QImage part = RenderViewPart(*source, APageRect, AScale);
        QMetaObject::invokeMethod(
            this,
            [this, serial, part, APageRect] {
                if (serial != FSerial)
                    return;
                FViewPart = part;
                FViewPartRect = APageRect;
                if (OnPreviewReady)
                    OnPreviewReady();
            },
            Qt::QueuedConnection);
    });
}

void TqvTileRenderer::StartCopies()
{
    FCopiesCancel = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<const TqvTileSource> source = FSource;
    std::shared_ptr<std::atomic<bool>> cancel = FCopiesCancel;
    const quint64 serial = FSerial;
    FPdfPool->start([this, source, cancel, serial] {
        QList<QImage> copies = SmallerCopies(source->Raster, cTileSize, cancel.get());
        if (*cancel)
            return;
        // As for tiles: the destructor waits for this thread.
        QMetaObject::invokeMethod(
            this, [this, serial, copies] { CopiesMade(serial, copies); }, Qt::QueuedConnection);
    });
}

void TqvTileRenderer::CopiesMade(quint64 ASerial, const QList<QImage>& ACopies)
{
    if (ASerial != FSerial || !FSource)
        return;
    FCopiesCancel.reset();
    auto source = std::make_shared<TqvTileSource>(*FSource);
    source->Smaller = ACopies;
    source->CopiesPending = false;
    // Same pixels, same Id; tiles on their way were made without the copies.
    FQueue.clear();
    FVisible.clear();
    FInFlight.clear();
    FSource = std::move(source);
    ++FSerial;
    if (OnSourceCopied)
        OnSourceCopied(FSource);
}

void TqvTileRenderer::Cancel() { SetSource(0, nullptr); }

void TqvTileRenderer::Request(const QList<TqvTileKey>& AKeys, int AVisible)
{
    FQueue.clear();
    FVisible.clear();
    if (AVisible < 0)
        AVisible = int(AKeys.size());
    QRectF shown;
    for (int i = 0; i < AKeys.size(); ++i) {
        TqvTileKey k = AKeys[i];
        k.Page = FPage;
        if (FInFlight.contains(k) || FQueue.contains(k))
            continue;
        FQueue.append(k);
        if (i < AVisible) {
            FVisible.insert(k);
            shown |= TilePageRect(k);
        }
    }
    // A PDF page seen mostly whole: its preview before its tiles.
    if (FSource && FSource->IsPdf() && !FPreviewAsked && !FSource->PageSize.isEmpty()) {
        const QRectF page(QPointF(0, 0), QSizeF(FSource->PageSize));
        const QRectF part = shown.intersected(page);
        if (part.width() * part.height() >= cPreviewFirstShare * page.width() * page.height())
            StartPreview();
    }
    StartMore();
}

void TqvTileRenderer::WaitForDone()
{
    FPool->waitForDone();
    FPdfPool->waitForDone();
}

void TqvTileRenderer::StartMore()
{
    if (!FSource)
        return;
    // One PDF job ahead of the one running, so that the PDF thread never
    // waits for the main thread; more would delay dropping stale requests.
    const bool pdf = FSource->IsPdf();
    QThreadPool* pool = pdf ? FPdfPool : FPool;
    const int limit = pdf ? 2 : pool->maxThreadCount();
    while (!FQueue.isEmpty() && FRunning < limit) {
        QList<TqvTileKey> batch{FQueue.takeFirst()};
        const bool visible = FVisible.remove(batch[0]);
        if (pdf) {
            // Each PDF render call reads the whole page again: the following
            // keys of the level go along while their block stays small.
            QRect block(batch[0].Col, batch[0].Row, 1, 1);
            for (auto it = FQueue.begin(); it != FQueue.end() && batch.size() < cMaxPdfBlockTiles;) {
                const QRect grown = block.united(QRect(it->Col, it->Row, 1, 1));
                if (it->Level == batch[0].Level && grown.width() * grown.height() <= cMaxPdfBlockTiles
                    && FVisible.contains(*it) == visible) {
                    block = grown;
                    batch.append(*it);
                    FVisible.remove(*it);
                    it = FQueue.erase(it);
                } else {
                    ++it;
                }
            }
        }
        FInFlight.append(batch);
        ++FRunning;
        std::shared_ptr<const TqvTileSource> source = FSource;
        const quint64 serial = FSerial;
        pool->start([this, source, batch, serial] {
            QList<QImage> tiles = RenderTiles(*source, batch);
            // The renderer outlives its workers (its destructor waits), so
            // the queued call always has a live receiver.
            QMetaObject::invokeMethod(
                this, [this, serial, batch, tiles] { Finished(serial, batch, tiles); }, Qt::QueuedConnection);
        });
    }
}

void TqvTileRenderer::Finished(quint64 ASerial, const QList<TqvTileKey>& AKeys, const QList<QImage>& ATiles)
{
    --FRunning;
    if (ASerial == FSerial)
        for (int i = 0; i < AKeys.size(); ++i) {
            FInFlight.removeOne(AKeys[i]);
            if (OnTileReady)
                OnTileReady(AKeys[i], ATiles[i]);
        }
    if (ASerial == FSerial && !FPreviewAsked && FSource)
        StartPreview();
    StartMore();
}
