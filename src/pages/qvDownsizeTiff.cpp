/*
 * Shrinks a raster image by a divider, either directly on the calling thread or on a worker thread
 * that passes its progress to the application's thread. Both routes go through ReduceFrame, which
 * calls DownsizeImage and raises when no image comes back. DownsizeImage averages two-colour 1-bit
 * images from their packed rows and leaves the rest to Qt's scaling. On the threaded route Apply
 * takes pixels and resolutions into members before starting, run works from these and writes Dest,
 * and the done flag is set last so that a waiting thread can then read the outcome.
 */
#include "pages/qvDownsizeTiff.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <cmath>
#include <vector>

#include "pages/qvGraphic.h"
#include "pages/qvRasterGraphic.h"

namespace {

// Halves round away from zero, so 10 / 4 = 2.5 gives 3. A side never drops below one pixel: 1 / 4
// would round to 0.
int RoundSide(int ASide, double ADivider) { return std::max(1, int(std::lround(ASide / ADivider))); }

int DividedDotsPerMeter(int ADpm, double ADivider) { return ADpm > 0 ? int(std::lround(ADpm / ADivider)) : 0; }

// Dots per metre for a whole number of dots per inch (0 stays 0).
int DotsPerMeterFromDpi(double ADpi) { return ADpi > 0 ? int(std::lround(ADpi / 0.0254)) : 0; }

// Reports a percentage only when it grows.
class TProgressSteps
{
public:
    // Keeps a reference only, so the event must outlive this object.
    explicit TProgressSteps(const TqvProgressEvent& AEvent) : FEvent(AEvent) {}
    void Report(int APercent)
    {
        // FLast starts at -1 so that 0 gets through. A repeated value is dropped, such as the
        // closing 100 after the last averaged row has already reported it.
        if (FEvent && APercent > FLast) {
            FLast = APercent;
            FEvent(APercent);
        }
    }

private:
    const TqvProgressEvent& FEvent;
    int FLast = -1;
};

// Area average of 1-bit rows: each destination pixel is the mean grey of its
// source box. The ink bits are counted per box column straight from the
// packed bytes; bytes without ink are skipped.
QImage AntiAliasBilevel(const QImage& ASource, int AWidth, int AHeight, TProgressSteps& AProgress)
{
    const int sw = ASource.width(), sh = ASource.height();
    QImage dest(AWidth, AHeight, QImage::Format_Grayscale8);
    if (dest.isNull())
        return dest;
    const QList<QRgb> table = ASource.colorTable();
    // With no colour table, index 0 counts as white and index 1 as black.
    const int grey0 = table.size() > 0 ? qGray(table[0]) : 255;
    const int grey1 = table.size() > 1 ? qGray(table[1]) : 0;
    // Ink is the darker index; a byte whose bits are all paper is skipped.
    const bool inkIsOne = grey1 < grey0;
    const int paper = inkIsOne ? grey0 : grey1, ink = inkIsOne ? grey1 : grey0;
    // After this XOR a set bit means ink whichever index is darker, so an all-paper byte is 0.
    const uchar flip = inkIsOne ? 0x00 : 0xFF;
    const bool msbFirst = ASource.format() == QImage::Format_Mono;

    // Source column to destination column, and box widths.
    std::vector<int> column(size_t(sw) + 8);
    std::vector<int> boxWidth(size_t(AWidth), 0);
    for (int x = 0; x < sw; ++x) {
        // The product is formed in 64 bits so that wide scans cannot overflow it. With sw = 10 and
        // AWidth = 4 the ten columns map to 0,0,0,1,1,2,2,2,3,3, giving box widths 3, 2, 3, 2.
        const int c = std::min(AWidth - 1, int(int64_t(x) * AWidth / sw));
        column[size_t(x)] = c;
        ++boxWidth[size_t(c)];
    }
    std::vector<uint32_t> inkCount(static_cast<size_t>(AWidth), 0u);
    const int fullBytes = sw / 8;
    const int tailBits = sw % 8;
    int sy = 0;
    for (int dy = 0; dy < AHeight; ++dy) {
        // Source rows of this destination row.
        const int rowEnd = dy == AHeight - 1 ? sh : int(int64_t(dy + 1) * sh / AHeight);
        std::fill(inkCount.begin(), inkCount.end(), 0u);
        // sy carries on from the previous destination row, so no source row is counted twice. With
        // sh = 10 and AHeight = 4 the row ends are 2, 5, 7 and 10.
        const int rows = rowEnd - sy;
        for (; sy < rowEnd; ++sy) {
            const uchar* line = ASource.constScanLine(sy);
            // Runs one past the full bytes to take in a partial last one: a width of 10 has one
            // full byte and 2 tail bits. Padding bits that the flip may have set lie beyond the
            // tail count and are not read.
            for (int b = 0; b <= fullBytes; ++b) {
                const int bits = b < fullBytes ? 8 : tailBits;
                if (bits == 0)
                    break;
                const uchar v = uchar(line[b] ^ flip);
                if (v == 0)
                    continue;
                const int x0 = b * 8;
                for (int i = 0; i < bits; ++i) {
                    // Format_Mono keeps the leftmost pixel in the highest bit, Format_MonoLSB in
                    // the lowest.
                    const bool set = msbFirst ? (v & (0x80 >> i)) : (v & (1 << i));
                    if (set)
                        ++inkCount[size_t(column[size_t(x0 + i)])];
                }
            }
        }
        uchar* out = dest.scanLine(dy);
        for (int dx = 0; dx < AWidth; ++dx) {
            const uint32_t area = uint32_t(boxWidth[size_t(dx)]) * uint32_t(std::max(rows, 1));
            if (area == 0) {
                out[dx] = uchar(paper);
                continue;
            }
            // Adding half the area before dividing rounds to nearest. A 16-pixel box with 4 black
            // pixels on white gives (12 * 255 + 8) / 16 = 191.
            const uint32_t inks = inkCount[size_t(dx)];
            // Rounded mean of the box's greys.
            out[dx] = uchar((uint64_t(inks) * ink + uint64_t(area - inks) * paper + area / 2) / area);
        }
        AProgress.Report(int(int64_t(dy + 1) * 100 / AHeight));
    }
    return dest;
}

} // namespace

QImage DownsizeImage(const QImage& ASource, double ADivider, bool AAntiAlias, bool AInterpolate,
                     const TqvProgressEvent& AProgress)
{
    // Written as a negated comparison so that a NaN divider is refused as well.
    if (ASource.isNull() || !(ADivider > 0))
        return QImage();
    TProgressSteps progress(AProgress);
    progress.Report(0);
    const int w = RoundSide(ASource.width(), ADivider), h = RoundSide(ASource.height(), ADivider);
    const bool bilevel = ASource.format() == QImage::Format_Mono || ASource.format() == QImage::Format_MonoLSB;
    QImage dest;
    if (bilevel && AAntiAlias && ASource.colorCount() <= 2)
        dest = AntiAliasBilevel(ASource, w, h, progress);
    else
        dest = ASource.scaled(w, h, Qt::IgnoreAspectRatio, AInterpolate ? Qt::SmoothTransformation : Qt::FastTransformation);
    if (dest.isNull())
        return dest;
    dest.setDotsPerMeterX(DividedDotsPerMeter(ASource.dotsPerMeterX(), ADivider));
    dest.setDotsPerMeterY(DividedDotsPerMeter(ASource.dotsPerMeterY(), ADivider));
    // Qt's scaling reports nothing on its way, so on that path progress goes from 0 straight to
    // 100.
    progress.Report(100);
    return dest;
}

namespace {

bool IsBilevel(const QImage& AImage)
{
    return AImage.format() == QImage::Format_Mono || AImage.format() == QImage::Format_MonoLSB;
}

// A resolution divided and rounded; an unknown one (0) stays unknown, which
// a QImage cannot carry.
double ReducedDpi(double ADpi, double ADivider) { return ADpi > 0 ? std::round(ADpi / ADivider) : 0; }

// The reduced image carries the graphic's own resolution, divided and
// rounded per axis.
QImage ReduceFrame(const QImage& ASource, double ADpiX, double ADpiY, double ADivider, bool AInterpolate,
                   const TqvProgressEvent& AProgress)
{
    QImage reduced = DownsizeImage(ASource, ADivider, IsBilevel(ASource), AInterpolate, AProgress);
    if (reduced.isNull())
        throw EInvalidGraphic(QStringLiteral("Not enough memory to reduce the image"));
    // Replaces the values DownsizeImage set from the image. The division is rounded to whole dots
    // per inch first: 150 / 4 = 37.5 becomes 38, stored as 1496 dots per metre.
    reduced.setDotsPerMeterX(DotsPerMeterFromDpi(std::round(ADpiX / ADivider)));
    reduced.setDotsPerMeterY(DotsPerMeterFromDpi(std::round(ADpiY / ADivider)));
    return reduced;
}

} // namespace

bool DownsizeTIFImage(TqvRasterGraphic* ASource, TqvRasterGraphic* ADest, const TqvProgressEvent& AOnProgress,
                      double ADivider)
{
    if (!ASource || !ADest)
        return false;
    // Pixels and resolutions are read before anything is written, because ASource and ADest may be
    // the same graphic.
    const QImage source = ASource->Image();
    const double dpiX = ASource->DpiX(), dpiY = ASource->DpiY();
    QImage reduced = ReduceFrame(source, dpiX, dpiY, ADivider, true, AOnProgress);
    ADest->SetImage(std::move(reduced));
    ADest->SetDpi(ReducedDpi(dpiX, ADivider), ReducedDpi(dpiY, ADivider));
    return true;
}

// ---- TqvDownsizeTiff ----------------------------------------------------------------------------

TqvDownsizeTiff::TqvDownsizeTiff(QObject* AParent) : QThread(AParent) {}

// A QThread must not be destroyed while it runs, and run uses this object's members.
TqvDownsizeTiff::~TqvDownsizeTiff() { wait(); }

void TqvDownsizeTiff::Apply()
{
    // The results of an earlier run are cleared before start, while no worker is using them.
    FDone = false;
    FSuccessful = false;
    FCanceled = false;
    FFailed = false;
    FErrorText.clear();
    FPercentDone = -1;
    FNeeded = false;
    FSnapshot = QImage();
    if (Source && Dest) {
        if (AutoDivider) {
            // Header sizes: the pixels are decoded only when they are needed.
            const int larger = std::max(Source->Width(), Source->Height());
            // The limits themselves do not trigger a reduction. With the default thresholds a
            // larger side of 20000 gives 4, 12000 gives 2 and exactly 9000 gives 1.
            Divider = larger > QuarterThreshold ? 4.0 : larger > HalfThreshold ? 2.0 : 1.0;
        }
        // Even with a divider of 1, a separate Dest still has to receive the image.
        FNeeded = Divider != 1.0 || Source != Dest;
        if (FNeeded) {
            FSnapshot = Source->Image();
            FBilevel = IsBilevel(FSnapshot);
            FDpiX = Source->DpiX();
            FDpiY = Source->DpiY();
        }
    }
    // Started even when no work is needed: run then merely sets the done flag, so waiting code
    // needs no special case.
    start();
}

void TqvDownsizeTiff::run()
{
    // An exception leaving run would end the program, so errors become flags and text for the
    // waiting thread.
    try {
        if (FNeeded) {
            QImage reduced = ReduceFrame(FSnapshot, FDpiX, FDpiY, Divider, AllowInterpolate,
                                         [this](int APercent) { OnProgress(APercent); });
            // Lets go of the full-size pixels before the reduced ones are stored.
            FSnapshot = QImage();
            Dest->SetImage(std::move(reduced));
            Dest->SetDpi(ReducedDpi(FDpiX, Divider), ReducedDpi(FDpiY, Divider));
            // Set only after real work; an unneeded reduction ends neither successful nor failed.
            FSuccessful = true;
        }
    } catch (const std::exception& e) {
        FErrorText = QString::fromUtf8(e.what());
        FFailed = true;
    } catch (...) {
        FFailed = true;
    }
    FSnapshot = QImage();
    // Must stay last: FErrorText is a plain member, and a thread that sees Done may read it at
    // once.
    FDone = true;
}

void TqvDownsizeTiff::OnProgress(int APercent)
{
    FPercentDone = APercent;
    if (!ProgressEvent)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no event loop to deliver to, so the event runs on the
    // worker itself.
    if (!app) {
        ProgressEvent(APercent);
        return;
    }
    // The waiting thread keeps processing events; blocking here keeps the
    // calls in order and none arrives after Done.
    QMetaObject::invokeMethod(app, [this, APercent] { ProgressEvent(APercent); }, Qt::BlockingQueuedConnection);
}

bool TqvDownsizeTiff::ExecuteOn(TqvRasterGraphic* AGraphic, const TqvProgressEvent& AProgressEvent)
{
    try {
        TqvDownsizeTiff thread;
        thread.ProgressEvent = AProgressEvent;
        thread.Source = AGraphic;
        thread.Dest = AGraphic;
        thread.Apply();
        // The worker blocks in OnProgress until the application's thread handles its call, so a
        // plain wait on that thread would never return. Processing events here lets it go on.
        while (!thread.Done() && !QCoreApplication::closingDown()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            thread.wait(QDeadlineTimer(10));
        }
        // Done turns true inside run, shortly before the thread has really finished.
        thread.wait();
        // Tests Failed rather than Successful, because a graphic that needed no reduction also
        // counts as a good result.
        return !thread.Failed();
    } catch (...) {
        // Apply can raise while decoding; that too is reported as false.
        return false;
    }
}
