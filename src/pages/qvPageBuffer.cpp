/*
 * Turns the pixels of a raster page's sheet into the 32-bit image the page draws from.
 * PageSheetSnapshot takes the pixels, Start queues a worker on PageBufferPool, and Execute runs
 * BuildPageBuffer, which is FillPageBuffer followed by TurnPageBuffer. SetBuffer then moves the
 * result into the page through the application's event loop. It does so only while the page's
 * FLoadBufferThread is that same worker, so the pointer Start returns has to be stored there
 * before the queued call runs. DownsizeTifImage is the direct route: it calls FillPageBuffer in
 * the caller's thread and does not turn the result.
 */
#include "pages/qvPageBuffer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDebug>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QTransform>

#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "base/qvWorkspaceProgress.h"
#include "model/qvPlanViewService.h"
#include "model/qvSettings.h"
#include "model/qvServices.h"
#include "pages/qvCADGraphic.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvRaster.h"
#include "pages/qvRasterGraphic.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <cstdlib>

void SelectPageSheet(TqvGraphic& AGraphic, int APageNumber)
{
    const TqvGraphicClass* c = AGraphic.GraphicClass();
    if (c->InheritsFrom(TqvPDFGraphicClass())) {
        // Every page under an item shares the item's document: the page is
        // set whatever it is, so page 0 does not show the sheet the last
        // page drawn left selected.
        if (APageNumber >= 0)
            static_cast<TqvPDFGraphic&>(AGraphic).SetPage(APageNumber);
    } else if (c->InheritsFrom(TsgCADImageClass())) {
        auto& cad = static_cast<TqvCADGraphic&>(AGraphic);
        if (cad.LayoutCount() > 1 && APageNumber >= 0 && APageNumber < cad.LayoutCount())
            cad.SetCurrentLayout(APageNumber);
    } else if (AGraphic.FrameCount() > 1 && APageNumber > 0 && APageNumber <= AGraphic.FrameCount()) {
        // Page numbers count from 1 here and frames from 0: with 3 frames, page 3 selects frame 2,
        // while pages 0 and 4 change nothing.
        AGraphic.SetActiveFrame(APageNumber - 1);
    }
}

bool UsesPageBuffer(const TqvGraphic& AGraphic)
{
    const TqvGraphicClass* c = AGraphic.GraphicClass();
    return !c->InheritsFrom(TqvPDFGraphicClass()) && !c->InheritsFrom(TsgCADImageClass());
}

QImage PageSheetSnapshot(TqvGraphic& AGraphic, int APageNumber)
{
    if (!UsesPageBuffer(AGraphic))
        return QImage();
    SelectPageSheet(AGraphic, APageNumber);
    if (AGraphic.Empty())
        return QImage();
    // QImage shares its pixels copy-on-write: the graphic changing its own
    // frame later detaches, so the worker's copy never changes under it.
    return AGraphic.ToImage();
}

bool FillPageBuffer(const QImage& ASheet, QImage& ABuffer, bool AOptimize, const TqvProgressEvent& AProgress,
                    const std::atomic<bool>* ACancelled)
{
    // Cleared first and assigned only at the very end, so a false return or an exception leaves
    // ABuffer null. ASheet must therefore not be the same object as ABuffer.
    ABuffer = QImage();
    const auto cancelled = [ACancelled] { return ACancelled && ACancelled->load(); };
    if (ASheet.isNull() || cancelled())
        return false;
    const int larger = std::max(ASheet.width(), ASheet.height());
    // A larger side of 9000 gives 1, 9001 and 18000 give 2, 18001 gives 4. The value matters only
    // with AOptimize; at 1 even an optimized call takes the plain path below.
    const double divider = larger >= 18001 ? 4.0 : larger > 9000 ? 2.0 : 1.0;
    const auto tooLarge = [] { return EqvException(QStringLiteral("Image may be too large.")); };
    QImage buffer;
    if (AOptimize && divider > 1.0) {
        // Read from ASheet itself, because the white-backed copy made below is RGB32 whatever the
        // sheet was.
        const bool bilevel = ASheet.format() == QImage::Format_Mono || ASheet.format() == QImage::Format_MonoLSB;
        // The reduction makes every pixel opaque: transparent ones are put
        // on white first.
        QImage onWhite;
        if (ASheet.hasAlphaChannel()) {
            onWhite = QImage(ASheet.size(), QImage::Format_RGB32);
            if (onWhite.isNull())
                throw tooLarge();
            onWhite.fill(Qt::white);
            QPainter painter(&onWhite);
            painter.drawImage(QPoint(0, 0), ASheet);
        }
        QImage reduced = DownsizeImage(onWhite.isNull() ? ASheet : onWhite, divider, bilevel, true, AProgress);
        // The full-size white copy takes 4 bytes a pixel; it is released before the buffer is
        // allocated, which keeps the peak memory down.
        onWhite = QImage();
        if (reduced.isNull())
            throw tooLarge();
        if (cancelled())
            return false;
        if (!DownsizeBitmap32(buffer, reduced.width(), reduced.height()) || buffer.isNull())
            throw tooLarge();
        // DownsizeBitmap32 may settle on another size than asked for. Pixels are converted
        // directly only when the sizes agree; otherwise the reduced image is stretched to fit.
        if (buffer.size() == reduced.size()) {
            if (!EnvDIBtoGR32(reduced, buffer))
                throw tooLarge();
        } else {
            QPainter painter(&buffer);
            painter.drawImage(QRect(QPoint(0, 0), buffer.size()), reduced);
        }
    } else {
        if (!DownsizeBitmap32(buffer, ASheet.width(), ASheet.height()) || buffer.isNull())
            throw tooLarge();
        if (cancelled())
            return false;
        QPainter painter(&buffer);
        if (buffer.size() == ASheet.size()) {
            painter.drawImage(QPoint(0, 0), ASheet);
        } else {
            // The buffer is drawn again at every zoom: a draft copy is enough.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(QRect(QPoint(0, 0), buffer.size()), ASheet);
        }
    }
    if (cancelled())
        return false;
    // Transparent pixels show the paper, not the view's background behind
    // the buffer.
    if (ASheet.hasAlphaChannel() && buffer.hasAlphaChannel()) {
        QPainter painter(&buffer);
        // DestinationOver puts the white beneath what is already drawn: opaque pixels stay as they
        // are, and black at alpha 128 of 255 becomes a grey of about 127.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.fillRect(buffer.rect(), Qt::white);
    }
    ABuffer = std::move(buffer);
    return true;
}

bool AlwaysOptimizePageBuffers()
{
    TqvSettings* s = Settings();
    return s && s->GetSettingAsBoolean(QStringLiteral("AlwaysOptimize"), false);
}

void DownsizeTifImage(TqvGraphic& AImage, QImage& ABuffer, bool AReportErrors)
{
    // Returns with ABuffer untouched, unlike FillPageBuffer, which clears it before anything else.
    if (AImage.Width() == 0 && AImage.Height() == 0)
        return;
    const QImage sheet = AImage.ToImage();
    const int larger = std::max(sheet.width(), sheet.height());
    // The limit matches the one above which FillPageBuffer's divider exceeds 1, so the bar appears
    // only when a reduction will run. Change both together.
    if (AlwaysOptimizePageBuffers() && larger > 9000) {
        IqvWorkspaceProgress* bar = WorkspaceProgress();
        bar->SetProgressMax(100);
        bar->ShowProgress();
        // Hidden again whatever happens.
        struct THide
        {
            IqvWorkspaceProgress* Bar;
            ~THide()
            {
                Bar->SetProgressMax(100);
                Bar->HideProgress();
            }
        } hide{bar};
        FillPageBuffer(sheet, ABuffer, true, [](int APercent) { ShowWorkspaceProgress(APercent); });
        return;
    }
    try {
        FillPageBuffer(sheet, ABuffer, false);
    } catch (const std::exception&) {
        if (!AReportErrors)
            throw;
        ABuffer = QImage();
        DialogService()->MessageDlg(QStringLiteral("Error loading image.\nImage may be too large."), mtError, mbOK);
    }
}

bool BuildPageBuffer(const QImage& ASheet, TPageRotate ARotate, QImage& ABuffer, const std::atomic<bool>* ACancelled,
                     bool AOptimize)
{
    ABuffer = QImage();
    const auto cancelled = [ACancelled] { return ACancelled && ACancelled->load(); };
    QImage buffer;
    try {
        if (!FillPageBuffer(ASheet, buffer, AOptimize, {}, ACancelled))
            return false;
    } catch (const std::exception&) {
        // A shortage of memory becomes a plain false here, so callers cannot tell it from a cancel
        // or an empty sheet.
        return false;
    }
    // The turn itself cannot be interrupted, so the flag is read once more after it and a result
    // no longer wanted is dropped.
    if (!TurnPageBuffer(buffer, ARotate) || cancelled())
        return false;
    ABuffer = std::move(buffer);
    return true;
}

bool TurnPageBuffer(QImage& ABuffer, TPageRotate ARotate)
{
    if (ARotate == rt0 || ABuffer.isNull())
        return !ABuffer.isNull();
    // On screen Y runs down, so a positive angle turns clockwise.
    static const int degrees[4] = {0, 90, 180, 270};
    // The table is indexed by the enum's value, so rt0 to rt270 must stay 0 to 3 in that order. A
    // quarter turn swaps the sides: 200 x 100 becomes 100 x 200.
    ABuffer = ABuffer.transformed(QTransform().rotate(degrees[ARotate]));
    return !ABuffer.isNull();
}

QImage MapImageToTempFile(const QImage& AImage)
{
    if (AImage.isNull())
        return AImage;
    const qsizetype bytes = AImage.sizeInBytes();
    QByteArray pattern = QDir(QDir::tempPath()).filePath(QStringLiteral("qvbufferXXXXXX")).toLocal8Bit();
    // mkstemp writes the chosen name over the X characters in place, so pattern holds the real
    // path for the unlink that follows.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return AImage;
    // Removed at once: the mapping keeps the pages, nothing is left behind.
    ::unlink(pattern.constData());
    void* mem = MAP_FAILED;
    // The new file is empty and must be grown first: touching mapped pages beyond a file's end
    // raises SIGBUS.
    if (::ftruncate(fd, off_t(bytes)) == 0)
        mem = ::mmap(nullptr, size_t(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mem == MAP_FAILED)
        return AImage;
    // QImage hands its cleanup function a single pointer, so the address and the length munmap
    // needs travel together.
    struct TMapping
    {
        void* Memory;
        size_t Size;
    };
    auto* mapping = new TMapping{mem, size_t(bytes)};
    // QImage does not own this memory. The cleanup runs when the last image sharing it goes, and
    // the original stride is kept so that the rows line up in the single memcpy below.
    QImage mapped(
        static_cast<uchar*>(mem), AImage.width(), AImage.height(), AImage.bytesPerLine(), AImage.format(),
        [](void* AInfo) {
            auto* m = static_cast<TMapping*>(AInfo);
            ::munmap(m->Memory, m->Size);
            delete m;
        },
        mapping);
    std::memcpy(mem, AImage.constBits(), size_t(bytes));
    mapped.setDotsPerMeterX(AImage.dotsPerMeterX());
    mapped.setDotsPerMeterY(AImage.dotsPerMeterY());
    return mapped;
}

QThreadPool* PageBufferPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();
        p->setThreadPriority(QThread::LowestPriority);
        // Half the cores, but at least one thread: 8 cores give 4, a single core gives 1.
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
        return p;
    }();
    return pool;
}

// ---- TLoadBufferThread --------------------------------------------------------------------------

TLoadBufferThread::TLoadBufferThread(TqvPage* APage, QImage ASheet, TPageRotate ARotate)
    : FPage(APage), FSheet(std::move(ASheet)), FRotate(ARotate), FOptimize(AlwaysOptimizePageBuffers())
{
}

std::shared_ptr<TLoadBufferThread> TLoadBufferThread::Start(TqvPage* APage, QImage ASheet, TPageRotate ARotate)
{
    std::shared_ptr<TLoadBufferThread> t(new TLoadBufferThread(APage, std::move(ASheet), ARotate));
    // The task holds its own reference, so the worker survives until Execute ends even if the page
    // drops its pointer meanwhile.
    PageBufferPool()->start([t] { t->Execute(t); });
    return t;
}

void TLoadBufferThread::Execute(const std::shared_ptr<TLoadBufferThread>& ASelf)
{
    try {
        BuildPageBuffer(FSheet, FRotate, ABuffer, &FCancelled, FOptimize);
    } catch (...) {
        // A failure hands over what there is (nothing): the page keeps
        // drawing from its graphic.
        ABuffer = QImage();
    }
    // Gives up the snapshot's pixels now, so they are not held while the hand-over waits in the
    // queue.
    FSheet = QImage();
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to deliver the result. FFinished is
    // still set, so Finished turns true on this path too.
    if (FCancelled.load() || !app) {
        ABuffer = QImage();
        FFinished.store(true, std::memory_order_release);
        return;
    }
    // Publishes the buffer to the main thread's SetBuffer.
    FFinished.store(true, std::memory_order_release);
    std::shared_ptr<TLoadBufferThread> self = ASelf;
    // Using app as the context runs SetBuffer on the application object's thread, and the captured
    // self keeps the worker alive until then.
    QMetaObject::invokeMethod(app, [self] { self->SetBuffer(); }, Qt::QueuedConnection);
}

void TLoadBufferThread::SetBuffer()
{
    if (!FFinished.load(std::memory_order_acquire))
        return;
    TqvPage* page = FPage.Get();
    // Taken out before the checks, so a result nobody wants is freed on return instead of staying
    // with the worker.
    QImage buffer = std::move(ABuffer);
    ABuffer = QImage();
    // A cancel can arrive while the call is queued, so it is checked again. The pointer comparison
    // drops a late result once the page has replaced this worker with another.
    if (!page || FCancelled.load() || page->FLoadBufferThread.get() != this)
        return;
    // The page's reference is this worker's own: the hand-over ends it.
    std::shared_ptr<TLoadBufferThread> keep = page->FLoadBufferThread;
    page->FLoadBufferThread.reset();
    // The page's reference is already cleared, so a failed build also ends the worker's tie to the
    // page, but no window is told of a change.
    if (buffer.isNull())
        return;
    if (!page->FImageBuffer32.isNull())
        qDebug("ImageBuffer32 not nil!");
    page->FImageBuffer32 = std::move(buffer);
    // Announced after the buffer is in place, so a listener that reads the page at once finds the
    // new pixels.
    if (IqvFormBroadcaster* forms = qvFormList())
        forms->ObjectChanged(page);
    PlanViewService()->ReloadOverviewAllWithPage(page);
}
