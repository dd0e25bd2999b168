#pragma once
// A page's 32-bit drawing buffer: which sheet of a plan file the page shows,
// the buffer built from that sheet's pixels (sized down when very large,
// turned as the page says), and the worker that builds it off the main
// thread.
//
// The worker never touches the tree, a graphic or the PDF library: it gets an
// immutable copy of the sheet's pixels, checks an atomic cancel flag between
// its costly steps and hands its result back through a queued call that
// finds the page through a guarded reference.
#include <QImage>
#include <atomic>
#include <memory>

#include "model/qvObjectGuard.h"
#include "pages/qvDownsizeTiff.h"
#include "pages/qvPage.h"

class QThreadPool;
class TqvGraphic;

// Makes the page's sheet current in the graphic: the frame APageNumber (from
// 1) of a multi-frame raster, the page APageNumber (from 0) of a PDF, the
// layout APageNumber (from 0) of a CAD drawing with several layouts. Numbers
// out of range leave the graphic as it is.
void SelectPageSheet(TqvGraphic& AGraphic, int APageNumber);

// Whether pages of this kind keep a pixel buffer: PDF and CAD pages draw
// straight from their graphic at every zoom.
bool UsesPageBuffer(const TqvGraphic& AGraphic);

// The pixels of the page's sheet, taken on the main thread for a buffer;
// null for kinds without buffer and for an empty picture.
QImage PageSheetSnapshot(TqvGraphic& AGraphic, int APageNumber);

// Fills a page's 32-bit buffer from a sheet's pixels. The divider is 4 from
// 18001 pixels on the larger side, 2 above 9000, else 1. With AOptimize and a
// divider above 1 the sheet is first reduced (black and white turned to grey
// levels, AProgress told) and the buffer sized by DownsizeBitmap32 for the
// reduced size gets its pixels, opaque; otherwise the buffer is sized by
// DownsizeBitmap32 for the sheet's own size and the sheet drawn into it, one
// to one or stretched. Transparent pixels of the sheet come out white. ACancelled, when given, is checked between the steps
// (false, ABuffer null). Raises EqvException when memory is short.
bool FillPageBuffer(const QImage& ASheet, QImage& ABuffer, bool AOptimize, const TqvProgressEvent& AProgress = {},
                    const std::atomic<bool>* ACancelled = nullptr);

// The page-buffer routine on the main thread: nothing for an empty picture;
// else the active sheet of AImage fills ABuffer as FillPageBuffer does, with
// AOptimize from the setting "AlwaysOptimize" and the reduction's progress
// on the workspace's bar (shown for the reduction, hidden after it, also on
// failure). When the plain path fails and AReportErrors is true the user is
// told "Error loading image." / "Image may be too large."; otherwise the
// error passes on.
void DownsizeTifImage(TqvGraphic& AImage, QImage& ABuffer, bool AReportErrors);

// The setting "AlwaysOptimize" (off without settings).
bool AlwaysOptimizePageBuffers();

// Builds a page buffer from the sheet's pixels with FillPageBuffer, then
// turns it: rt90 a quarter turn clockwise, rt180 a half turn, rt270 a quarter
// turn counter-clockwise. ACancelled, when given, is checked between the
// steps. False (ABuffer null) without pixels, without memory or when
// cancelled.
bool BuildPageBuffer(const QImage& ASheet, TPageRotate ARotate, QImage& ABuffer,
                     const std::atomic<bool>* ACancelled = nullptr, bool AOptimize = false);

// Turns a page buffer: rt90 a quarter turn clockwise, rt180 a half turn,
// rt270 a quarter turn counter-clockwise. False (ABuffer null) when memory is
// short.
bool TurnPageBuffer(QImage& ABuffer, TPageRotate ARotate);

// A copy of the pixels in memory mapped from a temporary file (removed at
// once; the mapping lives as long as the image), so a large buffer can be
// paged out to disk. The image itself when no mapping can be made.
QImage MapImageToTempFile(const QImage& AImage);

// The pool the buffer workers and the bitmap releases run on: threads at the
// lowest priority.
QThreadPool* PageBufferPool();

// One buffer worker of one page.
class TLoadBufferThread
{
public:
    // Starts a worker that builds APage's buffer from ASheet (main thread).
    static std::shared_ptr<TLoadBufferThread> Start(TqvPage* APage, QImage ASheet, TPageRotate ARotate);

    // The page no longer wants the result: the worker stops at its next step
    // and frees what it built.
    void Cancel() { FCancelled.store(true); }
    bool Cancelled() const { return FCancelled.load(); }
    // The building is over (the hand-over may still be queued).
    bool Finished() const { return FFinished.load(); }

private:
    TLoadBufferThread(TqvPage* APage, QImage ASheet, TPageRotate ARotate);
    // Worker thread: builds the buffer from the snapshot only.
    void Execute(const std::shared_ptr<TLoadBufferThread>& ASelf);
    // Main thread: hands the buffer to the page when it still wants it.
    void SetBuffer();

    // Read and written on the main thread only.
    TqvGuardedRef<TqvPage> FPage;
    QImage FSheet;
    const TPageRotate FRotate;
    // The setting read on the main thread when the worker starts.
    bool FOptimize = false;
    // Written by the worker before the hand-over is queued.
    QImage ABuffer;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FFinished{false};
};
