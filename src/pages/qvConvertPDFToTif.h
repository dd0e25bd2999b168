#pragma once
// Turning PDF pages into TIFF images: a worker thread that renders every
// page of a PDF graphic into one multi-frame TIFF graphic, and the page
// rendering and file naming of the batch converter.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

#include "pages/qvDownsizeTiff.h"
#include "pages/qvPDFGraphic.h"
#include "pages/qvRasterGraphic.h"

class QPdfDocument;

// In the order of the converter's format list.
enum TImageFormat { ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor };

// The 1-based page number about to be converted and the page count.
using TPDFConvertProgress = std::function<void(int APage, int APageCount)>;

// The worker. Its creator sets PDFGraphic, TIFGraphic, DPI, ImageFormat,
// DoDownsize and the events, calls Apply and waits for Done while processing
// its events (Execute does both), then frees it.
//
// Apply copies the PDF's bytes, password and rotation; the worker opens its
// own document on that copy (a document stays on the thread that opened it)
// and never prompts for a password. It appends frames to TIFGraphic, so
// nothing else may touch TIFGraphic until Done.
class TConvertPDFToTifThreaded : public QThread
{
public:
    explicit TConvertPDFToTifThreaded(QObject* AParent = nullptr);
    // Waits for the worker.
    ~TConvertPDFToTifThreaded() override;

    // Not owned.
    TqvPDFGraphic* PDFGraphic = nullptr;
    TqvRasterGraphic* TIFGraphic = nullptr;
    int DPI = 200;
    TImageFormat ImageFormat = ifTrueColor;
    // Given to TIFGraphic by Apply.
    TTiffCompression TiffCompression = tcLZW;
    // Reduce each page after rendering (TqvDownsizeTiff::ExecuteOn).
    bool DoDownsize = false;
    // Both are called on the main thread.
    TPDFConvertProgress ConvertProgress;
    TqvProgressEvent DownsizeProgress;

    int PageCount() const { return FPageCount.load(); }
    // The page being converted, from 0.
    int PageAt() const { return FPageAt.load(); }
    bool Done() const { return FDone.load(); }
    bool Canceled() const { return FCanceled.load(); }
    // Ended without an error (a cancelled run is successful); the pages
    // converted before an error stay in TIFGraphic.
    bool Successful() const { return FSuccessful.load(); }
    QString ErrorText() const { return FErrorText; }
    // The last percentage the reduction reported.
    int DownsizePercentProgress() const { return FDownsizePercentProgress.load(); }

    // Clears Done and Canceled and starts the worker.
    void Apply();
    // The worker stops at its next check; the page in hand is left out.
    void Cancel() { FCanceled = true; }
    // Apply, then waits for Done processing the calling thread's events;
    // returns Successful.
    bool Execute();

protected:
    void run() override;

private:
    void DownsizeProgressEvent(int APercent);

    QByteArray FData;
    QString FPassword;
    TqvPDFRotate FRotate = pdfRotate0;
    std::atomic<int> FPageCount{0};
    std::atomic<int> FPageAt{0};
    std::atomic<int> FDownsizePercentProgress{0};
    std::atomic<bool> FDone{false};
    std::atomic<bool> FCanceled{false};
    std::atomic<bool> FSuccessful{false};
    QString FErrorText;
};

// Page APage of ADocument at ADpi for the batch converter:
// trunc(points x dpi / 72) pixels a side, the page composed onto white (with
// its annotations) and turned into AFormat, ADpi as its resolution. A null
// image when the image cannot be allocated ("Image too large."); raises
// EInvalidGraphic when the page cannot be rendered.
QImage RenderPDFPage(QPdfDocument& ADocument, int APage, int ADpi, TImageFormat AFormat);

// "03 - Plans.tif" for page 3 of 12 of ".../Plans.pdf": the page number
// zero-padded to the digits of the page count.
QString PDFPageTiffName(const QString& APdfFileName, int APageNumber, int APageCount);
