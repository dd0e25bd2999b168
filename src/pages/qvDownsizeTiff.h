#pragma once
// Reducing very large raster scans: the pixel routine, and a worker thread
// that reduces a TIFF graphic (in place or into another graphic) while the
// window keeps painting.
//
// A black-and-white scan is reduced straight from its packed 1-bit rows into
// grey levels (the average of each source box), so it is never unpacked to
// 32 bits; other images are resized, smoothly when interpolation is allowed.
#include <QImage>
#include <QThread>
#include <functional>

class TqvRasterGraphic;

// Percent done, 0 to 100, ascending.
using TqvProgressEvent = std::function<void(int APercent)>;

// Round(width / ADivider) x Round(height / ADivider) pixels of ASource, with
// its dots per metre divided the same way. A 1-bit source (Format_Mono or
// Format_MonoLSB) with AAntiAlias becomes Format_Grayscale8, each pixel the
// area average of its source box; any other source is resized, interpolated
// when AInterpolate. AProgress, when set, gets the percentage as rows are
// done. A null image when ASource is null or the result cannot be allocated.
QImage DownsizeImage(const QImage& ASource, double ADivider, bool AAntiAlias, bool AInterpolate,
                     const TqvProgressEvent& AProgress = {});

// Reduces the active frame of ASource by ADivider into ADest's active frame
// (the same graphic for an in place reduction); the resolutions become
// Round(source resolution / ADivider), each axis from its own. False when
// either graphic is missing. Raises EInvalidGraphic when the pixels cannot be
// decoded or the reduced image cannot be allocated.
bool DownsizeTIFImage(TqvRasterGraphic* ASource, TqvRasterGraphic* ADest, const TqvProgressEvent& AOnProgress,
                      double ADivider);

// The worker. Its creator sets Source, Dest and the options, calls Apply,
// waits for Done (processing its events: progress reaches the main thread by
// blocking queued calls) and then frees it.
//
// The decoded pixels of Source are taken by Apply on the calling thread; the
// worker reduces that immutable copy and writes Dest only, so nothing else
// may touch Dest until Done.
class TqvDownsizeTiff : public QThread
{
public:
    explicit TqvDownsizeTiff(QObject* AParent = nullptr);
    ~TqvDownsizeTiff() override;

    // Side lengths in pixels above which AutoDivider quarters or halves.
    int QuarterThreshold = 18000;
    int HalfThreshold = 9000;
    // Called on the main thread with the percentage done.
    TqvProgressEvent ProgressEvent;
    bool AutoDivider = true;
    double Divider = 1.0;
    // Interpolate when resizing images that are not black and white.
    bool AllowInterpolate = true;
    // Not owned; equal for an in place reduction.
    TqvRasterGraphic* Source = nullptr;
    TqvRasterGraphic* Dest = nullptr;

    bool Done() const { return FDone.load(); }
    bool Successful() const { return FSuccessful.load(); }
    bool Canceled() const { return FCanceled.load(); }
    // The reduction was needed and raised an error (Successful is false).
    bool Failed() const { return FFailed.load(); }
    // The error's text when Failed.
    QString ErrorText() const { return FErrorText; }

    // Chooses the divider, takes the source's pixels and starts the worker.
    // Raises when the source's pixels cannot be decoded.
    void Apply();

    // Reduces one graphic in place with the automatic divider, processing
    // the calling thread's events while waiting. True when the reduction
    // succeeded or was not needed; false when it failed or raised.
    static bool ExecuteOn(TqvRasterGraphic* AGraphic, const TqvProgressEvent& AProgressEvent);

protected:
    void run() override;

private:
    void OnProgress(int APercent);

    QImage FSnapshot;
    bool FNeeded = false;
    bool FBilevel = false;
    double FDpiX = 0;
    double FDpiY = 0;
    int FPercentDone = -1;
    std::atomic<bool> FDone{false};
    std::atomic<bool> FSuccessful{false};
    std::atomic<bool> FCanceled{false};
    std::atomic<bool> FFailed{false};
    QString FErrorText;
};
