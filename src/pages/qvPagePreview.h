#pragma once
// A PDF page's preview: the whole sheet at most cPagePreviewSide pixels on
// its longer side, the coarsest level a plan view paints from at once while
// its tiles come. Rendering a sheet costs about as much at preview size as
// in full (the library fills patterns cell by cell), so each page keeps its
// preview: made in the background for the pages near the one shown, and in
// idle time for pages added or read while there is room, kept within the
// preview cache's budget (in mapped temporary files when the buffer settings
// say so, as page buffers are), never stored with the job.
//
// The worker never touches the tree: it gets a copy of the document's bytes,
// the page, its turn and the password, opens its own document without
// prompting and hands its result back through a queued call that finds the
// page through a guarded reference. One page is made at a time, on one thread
// at the lowest priority.
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class TqvPage;
class TqvPDFGraphic;

// What a thread renders a PDF page from, taken on the main thread: the
// document's bytes, the page's sheet and turn (selected as a plan view
// selects them) and the password it was opened with.
struct TqvPdfSnapshot
{
    QByteArray Data;
    int Page = 0;
    int Rotate = 0;
    QString Password;
};
TqvPdfSnapshot SnapshotPdf(TqvPage* APage, TqvPDFGraphic& AGraphic);

// The longer side of a page's preview.
constexpr int cPagePreviewSide = 1024;

// What a preview is made from, told apart: the document's bytes, the page in
// it, its turn (the library's rotate code) and its size in points.
size_t PdfPreviewKey(const QByteArray& AData, int APage, int ARotate, const QSize& APageSize);

// The graphic's current page whole, white under it, at most
// cPagePreviewSide pixels on its longer side, stretched over APageSize page
// pixels. Null when the page does not open (no prompt is made here).
QImage RenderPdfPreview(TqvPDFGraphic& AGraphic, const QSize& APageSize);

// Queues the page for a preview made in the background in idle time; PDF
// pages that hold none get one while the preview cache has room for it
// without dropping another, other pages are passed over. Nothing without an
// application object (no event loop to hand the result back).
void QueuePagePreview(TqvPage* APage);
// The page being shown and the pages beside it in its item: queued ahead of
// the idle ones, their previews kept even when others must go for them.
void QueuePagePreviewsNear(TqvPage* APage);
// Processes events until no page is queued and no preview is being made
// (tests, benchmarks).
void WaitForPagePreviews();
// Pages queued or being made.
int PagePreviewsPending();
