/*
 * Converts the pages of a PDF into frames of a TIFF on a worker thread. Apply copies the PDF's
 * bytes, password and rotation on the caller's thread and starts the worker, which loads its own
 * document from the copy and adds one frame per page. Execute does the same but keeps handling
 * events until the worker ends, since progress callbacks run on the main thread and block the
 * worker meanwhile. Page rendering and the naming of page files are free functions beside it.
 */
#include "pages/qvConvertPDFToTif.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfDocumentRenderOptions>
#include <cmath>

namespace {

// Runs AProc on the main thread and returns when it is done (directly when
// already there, or without an application).
void OnMainThread(const std::function<void()>& AProc)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the thread it is made from would deadlock, hence the direct call.
    if (!app || QThread::currentThread() == app->thread()) {
        AProc();
        return;
    }
    // The creator's wait keeps processing events.
    QMetaObject::invokeMethod(app, AProc, Qt::BlockingQueuedConnection);
}

} // namespace

TConvertPDFToTifThreaded::TConvertPDFToTifThreaded(QObject* AParent) : QThread(AParent) {}

// A QThread must not be destroyed while it runs, so this waits for run to return.
TConvertPDFToTifThreaded::~TConvertPDFToTifThreaded() { wait(); }

void TConvertPDFToTifThreaded::Apply()
{
    // The results of an earlier run are cleared before start, or Execute would see the old FDone
    // and stop handling events at once.
    FDone = false;
    FCanceled = false;
    FSuccessful = false;
    FErrorText.clear();
    FPageCount = 0;
    FPageAt = 0;
    FData.clear();
    if (PDFGraphic) {
        QBuffer copy(&FData);
        copy.open(QIODevice::WriteOnly);
        PDFGraphic->SaveToStream(copy);
        FPassword = PDFGraphic->OpenPassword();
        FRotate = PDFGraphic->Rotate();
    }
    if (TIFGraphic)
        TIFGraphic->SetTiffCompression(TiffCompression);
    start();
}

bool TConvertPDFToTifThreaded::Execute()
{
    Apply();
    while (!Done() && !QCoreApplication::closingDown()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Sleeps up to 10 ms between rounds of events, less if the thread ends, so the loop does
        // not spin.
        wait(QDeadlineTimer(10));
    }
    // FDone is set shortly before run returns; this waits for the thread itself to end.
    wait();
    return Successful();
}

void TConvertPDFToTifThreaded::run()
{
    // An exception leaving run would end the program, so each one becomes FErrorText.
    try {
        if (!PDFGraphic || !TIFGraphic)
            throw EInvalidGraphic(QStringLiteral("No PDF or TIFF graphic to convert"));
        // Made here so that its document belongs to this thread.
        TqvPDFGraphic pdf;
        pdf.AutoPromptForPassword = false;
        pdf.Password = FPassword;
        QBuffer source(&FData);
        source.open(QIODevice::ReadOnly);
        pdf.LoadFromStream(source);
        pdf.SetRotate(FRotate);
        FPageCount = pdf.PageCount();
        FPageAt = 0;
        while (FPageAt < FPageCount && !Canceled()) {
            const int page = FPageAt;
            OnMainThread([this, page] {
                if (ConvertProgress)
                    ConvertProgress(page + 1, FPageCount);
            });
            pdf.SetPage(page);
            std::unique_ptr<TqvGraphic> image = pdf.ConvertToTiff(DPI, ImageFormat);
            // Checked again after each slow step, so that a page finished after a cancel is not
            // added.
            if (Canceled())
                break;
            auto* raster = static_cast<TqvRasterGraphic*>(image.get());
            if (DoDownsize) {
                // A failed reduction leaves the page at full size.
                TqvDownsizeTiff::ExecuteOn(raster, [this](int APercent) { DownsizeProgressEvent(APercent); });
                if (Canceled())
                    break;
            }
            TIFGraphic->AddFrame(raster->Image());
            // Counts the pages already added: it stays at 2 when the third page is cancelled.
            FPageAt = page + 1;
        }
        // A cancel gets here too, so success means that nothing was thrown, not that every page
        // was added.
        FSuccessful = true;
    } catch (const std::exception& e) {
        FErrorText = QString::fromUtf8(e.what());
    } catch (...) {
        FErrorText = QStringLiteral("Unknown error");
    }
    // Set last, so that the result and error text are in place once Done reports true.
    FDone = true;
}

void TConvertPDFToTifThreaded::DownsizeProgressEvent(int APercent)
{
    FDownsizePercentProgress = APercent;
    OnMainThread([this, APercent] {
        if (DownsizeProgress)
            DownsizeProgress(APercent);
    });
}

QImage RenderPDFPage(QPdfDocument& ADocument, int APage, int ADpi, TImageFormat AFormat)
{
    if (APage < 0 || APage >= ADocument.pageCount())
        throw EPDFError(6);
    const QSizeF points = ADocument.pagePointSize(APage);
    // A PDF point is 1/72 inch: 612 points at 200 dpi give 1700 pixels, and 595 points give
    // 1652.78, cut to 1652.
    const int width = int(std::trunc(points.width() * ADpi / 72.0));
    const int height = int(std::trunc(ADpi * points.height() / 72.0));
    if (width <= 0 || height <= 0)
        throw EPDFError(6);
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    QImage image = ADocument.render(APage, QSize(width, height), options);
    if (image.isNull()) {
        // QtPdf gives no image both when it cannot allocate and when the page
        // fails: tell them apart by trying the allocation.
        if (QImage(width, height, QImage::Format_ARGB32_Premultiplied).isNull())
            return QImage();
        throw EPDFError(6);
    }
    // QtPdf renders onto transparent pixels: white goes underneath, in place.
    {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.fillRect(image.rect(), Qt::white);
    }
    image.convertTo(QImage::Format_RGB32);
    image = PDFImageInFormat(image, AFormat);
    // An inch is 0.0254 m, so 200 dpi becomes 7874 dots per metre.
    const int dotsPerMeter = qRound(ADpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
}

QString PDFPageTiffName(const QString& APdfFileName, int APageNumber, int APageCount)
{
    // Numbers are padded to the width of the page count, so names sort in page order: page 7 of
    // 120 of "plan.pdf" is "007 - plan.tif".
    const int digits = int(QString::number(APageCount).size());
    return QStringLiteral("%1").arg(APageNumber, digits, 10, QLatin1Char('0')) + QStringLiteral(" - ") +
        QFileInfo(APdfFileName).completeBaseName() + QStringLiteral(".tif");
}
