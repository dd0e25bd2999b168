#include "pages/qvPagePreview.h"

#include "model/qvImageProperty.h"
#include "model/qvObjectGuard.h"
#include "model/qvPlanViewService.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageBuffer.h"
#include "pages/qvPagePreviewCache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <exception>
#include <memory>

size_t PdfPreviewKey(const QByteArray& AData, int APage, int ARotate, const QSize& APageSize)
{
    return qHashMulti(0, qHash(AData), APage, ARotate, APageSize.width(), APageSize.height());
}

TqvPdfSnapshot SnapshotPdf(TqvPage* APage, TqvPDFGraphic& AGraphic)
{
    TqvPdfSnapshot r;
    // The graphic is shared by the pages of its file: select this one.
    APage->LoadImageBuffers();
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    AGraphic.SaveToStream(bytes);
    r.Data = bytes.data();
    r.Page = AGraphic.Page();
    r.Rotate = int(AGraphic.Rotate());
    r.Password = AGraphic.OpenPassword();
    return r;
}

QImage RenderPdfPreview(TqvPDFGraphic& AGraphic, const QSize& APageSize)
{
    if (APageSize.isEmpty())
        return QImage();
    const QSize size = APageSize.scaled(cPagePreviewSide, cPagePreviewSide, Qt::KeepAspectRatio).expandedTo({1, 1});
    QImage preview(size, QImage::Format_ARGB32_Premultiplied);
    if (preview.isNull())
        return preview;
    preview.fill(Qt::white);
    try {
        // Opens the document here: a page that does not open has no preview,
        // rather than a white one.
        if (AGraphic.Width() <= 0 || AGraphic.Height() <= 0)
            return QImage();
        QPainter painter(&preview);
        painter.scale(size.width() / double(APageSize.width()), size.height() / double(APageSize.height()));
        AGraphic.Draw(painter, QRectF(QPointF(0, 0), QSizeF(APageSize)));
    } catch (const std::exception&) {
        return QImage();
    }
    return preview;
}

namespace {

// What a worker makes a preview from, taken on the main thread.
struct TPreviewJob
{
    TqvGuardedRef<TqvPage> Page;
    QByteArray Data;
    int PdfPage = 0;
    int Rotate = 0;
    QString Password;
    // Made in idle time: kept only while the cache has room for it.
    bool Idle = false;
    // Written by the worker before the hand-over is queued.
    QImage Preview;
    size_t Key = 0;
};

// Pages a shown one has on either side that get their preview ahead.
constexpr int cPreviewNeighbours = 2;
// Near pages waiting at most: a user paging fast leaves the oldest behind.
constexpr int cMaxNearPending = 4 * (2 * cPreviewNeighbours + 1);
// The bytes of the largest preview: an idle one starts only with room for it.
constexpr qint64 cLargestPreviewBytes = qint64(cPagePreviewSide) * cPagePreviewSide * 4;

struct TPreviewQueue
{
    // Pages near a shown one: made first, their previews kept even when
    // those shown least recently must go for them.
    QList<TqvGuardedRef<TqvPage>> Near;
    // Pages added or read: made in idle time while the cache has room,
    // never pushing another preview out. A job of thousands of pages thus
    // gets previews for as many as the budget holds, and no more.
    QList<TqvGuardedRef<TqvPage>> Idle;
    std::shared_ptr<TPreviewJob> Running;
    bool Scheduled = false;
    QThreadPool* Pool = nullptr;
    // Set when the application ends: a queued worker starts no render.
    std::atomic<bool> Ending{false};
};

TPreviewQueue& Queue()
{
    static TPreviewQueue q;
    return q;
}

QThreadPool* PreviewPool()
{
    TPreviewQueue& q = Queue();
    if (!q.Pool) {
        q.Pool = new QThreadPool();
        // One page at a time: the library renders one page at a time anyway,
        // and the views' own renders come first.
        q.Pool->setMaxThreadCount(1);
        q.Pool->setThreadPriority(QThread::LowestPriority);
        // The library must not be rendering while the process ends.
        qAddPostRoutine([] {
            TPreviewQueue& queue = Queue();
            queue.Ending = true;
            queue.Near.clear();
            queue.Idle.clear();
            if (queue.Pool)
                queue.Pool->waitForDone();
        });
    }
    return q.Pool;
}

// The kind of the page's picture, read without loading it: the cached
// graphic, else the class the "Image" property names (its own, or for a
// page that shows a sheet of its item's picture, the item's).
bool IsPdfPage(TqvPage* APage)
{
    const auto imageOf = [](TqvTreeObject* AObject) {
        return dynamic_cast<TqvImageProperty*>(AObject->Properties()->ByNameFlat(QStringLiteral("IMAGE")));
    };
    const auto kindOf = [](TqvImageProperty* AImage) {
        if (std::shared_ptr<TqvGraphic> g = AImage->Image())
            return g->ClassName();
        return AImage->ImageClassName();
    };
    TqvImageProperty* image = imageOf(APage);
    if (!image)
        return false;
    QString kind = kindOf(image);
    if (kind.isEmpty() && image->GetFormula().startsWith(QLatin1String("..")))
        if (auto* parent = dynamic_cast<TqvTreeObject*>(APage->Parent()))
            if (TqvImageProperty* up = imageOf(parent))
                kind = kindOf(up);
    return QvGraphicExtension(kind).compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

// The worker: its own document from the bytes, never prompting.
void MakePreview(TPreviewJob& AJob)
{
    TqvPDFGraphic graphic;
    graphic.AutoPromptForPassword = false;
    graphic.Password = AJob.Password;
    QBuffer device(&AJob.Data);
    device.open(QIODevice::ReadOnly);
    try {
        graphic.LoadFromStream(device);
        graphic.SetPage(AJob.PdfPage);
        graphic.SetRotate(TqvPDFRotate(AJob.Rotate));
        const QSize size(graphic.Width(), graphic.Height());
        AJob.Preview = RenderPdfPreview(graphic, size);
        AJob.Key = PdfPreviewKey(AJob.Data, AJob.PdfPage, AJob.Rotate, size);
    } catch (const std::exception&) {
        AJob.Preview = QImage();
    }
    graphic.CloseDoc();
    AJob.Data = QByteArray();
}

void StartNext();

void Schedule()
{
    TPreviewQueue& q = Queue();
    QCoreApplication* app = QCoreApplication::instance();
    if (q.Scheduled || q.Running || !app || (q.Near.isEmpty() && q.Idle.isEmpty()))
        return;
    q.Scheduled = true;
    QMetaObject::invokeMethod(app, [] { StartNext(); }, Qt::QueuedConnection);
}

void Finished(const std::shared_ptr<TPreviewJob>& AJob)
{
    TPreviewQueue& q = Queue();
    if (q.Running == AJob)
        q.Running.reset();
    TqvPage* page = AJob->Page.Get();
    // An idle preview the cache has no room for ends the idle pass: the
    // pages shown or near them have the room.
    if (AJob->Idle && !PagePreviewCache().HasRoom(AJob->Preview.sizeInBytes())) {
        q.Idle.clear();
        AJob->Preview = QImage();
    }
    // A preview the page got meanwhile (from a plan view) stays.
    if (page && !AJob->Preview.isNull() && !page->HasPreview()) {
        page->KeepPreview(AJob->Key, AJob->Preview);
        // Views showing the page paint from it, the overview too.
        PlanViewService()->ReloadOverviewAllWithPage(page);
    }
    Schedule();
}

// Main thread: the snapshot of the next page that wants a preview, handed
// to the worker.
void StartNext()
{
    TPreviewQueue& q = Queue();
    q.Scheduled = false;
    if (q.Running || q.Ending)
        return;
    while (!q.Near.isEmpty() || !q.Idle.isEmpty()) {
        const bool idle = q.Near.isEmpty();
        if (idle && !PagePreviewCache().HasRoom(cLargestPreviewBytes)) {
            q.Idle.clear();
            return;
        }
        TqvPage* page = (idle ? q.Idle : q.Near).takeFirst().Get();
        if (!page || page->HasPreview() || page->Destroying() || !IsPdfPage(page))
            continue;
        auto job = std::make_shared<TPreviewJob>();
        job->Page = page;
        job->Idle = idle;
        try {
            auto* image = dynamic_cast<TqvImageProperty*>(page->Properties()->ByNameFlat(QStringLiteral("IMAGE")));
            const bool wasLoaded = image && image->Image();
            std::shared_ptr<TqvGraphic> g = page->GetImage();
            auto* pdf = dynamic_cast<TqvPDFGraphic*>(g.get());
            if (pdf) {
                TqvPdfSnapshot snap = SnapshotPdf(page, *pdf);
                job->Data = std::move(snap.Data);
                job->PdfPage = snap.Page;
                job->Rotate = snap.Rotate;
                job->Password = std::move(snap.Password);
            }
            g.reset();
            // A picture read only for this goes again while no view shows it.
            if (!wasLoaded)
                page->ClearUnsedImageBuffers();
        } catch (const std::exception&) {
            job->Data = QByteArray();
        }
        if (job->Data.isEmpty())
            continue;
        q.Running = job;
        PreviewPool()->start([job] {
            if (!Queue().Ending)
                MakePreview(*job);
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [job] { Finished(job); }, Qt::QueuedConnection);
        });
        return;
    }
}

} // namespace

void QueuePagePreview(TqvPage* APage)
{
    if (!APage || !QCoreApplication::instance())
        return;
    TPreviewQueue& q = Queue();
    // Pages come here one by one as a job is read: a set would not pay.
    for (const TqvGuardedRef<TqvPage>& p : q.Idle)
        if (p.Get() == APage)
            return;
    q.Idle.append(APage);
    Schedule();
}

void QueuePagePreviewsNear(TqvPage* APage)
{
    if (!APage || !QCoreApplication::instance())
        return;
    QList<TqvPage*> near{APage};
    if (auto* parent = dynamic_cast<TqvTreeObject*>(APage->Parent())) {
        std::unique_ptr<TqvSimpleObjectList> ordered(parent->Items()->AsListOrdered());
        const int at = ordered->IndexOf(APage);
        for (int d = 1; at >= 0 && d <= cPreviewNeighbours; ++d)
            for (const int i : {at + d, at - d})
                if (i >= 0 && i < ordered->Count())
                    if (TqvPage* page = AsPage(ordered->GetItem(i)))
                        near << page;
    }
    TPreviewQueue& q = Queue();
    // The page shown last comes first; those left behind by fast paging go.
    q.Near.removeIf([&near](const TqvGuardedRef<TqvPage>& p) { return !p.Get() || near.contains(p.Get()); });
    for (qsizetype i = near.size() - 1; i >= 0; --i)
        q.Near.prepend(near[i]);
    while (q.Near.size() > cMaxNearPending)
        q.Near.removeLast();
    Schedule();
}

int PagePreviewsPending()
{
    const TPreviewQueue& q = Queue();
    return int(q.Near.size() + q.Idle.size()) + (q.Running ? 1 : 0);
}

void WaitForPagePreviews()
{
    while (PagePreviewsPending() > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (Queue().Running)
            QThread::usleep(500);
    }
}

// ---- The page's preview ---------------------------------------------------------------------------

QImage TqvPage::Preview(size_t AKey) const { return PagePreviewCache().Find(this, AKey); }

bool TqvPage::HasPreview() const { return PagePreviewCache().Contains(this); }

void TqvPage::KeepPreview(size_t AKey, const QImage& APreview)
{
    TqvSettings* s = Settings();
    PagePreviewCache().Keep(this, AKey, APreview, s && s->ImageOptimize_UseTempFile());
}

void TqvPage::ForgetPreview() { PagePreviewCache().Forget(this); }
