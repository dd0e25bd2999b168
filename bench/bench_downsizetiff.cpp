// Reducing a 20000 x 15000 black-and-white G4 scan by 4: our path (decode to
// 1 bit, then the area average from the packed rows into grey) beside Qt's
// own reader asked for the reduced size on the same file (the anchor). Each
// benchmark reports the process's peak resident memory during its run.
//
// Measured (RelWithDebInfo, 8 cores shared with other builds, load ~10):
//   BM_DownsizeG4ScanBy4          1.11 s a reduction, peak 104 MB
//   BM_QImageReaderScaledAnchor  19.97 s a reduction, peak 1320 MB
// Qt's reader decodes the whole sheet to 32 bits before scaling; ours keeps
// the 1-bit rows (37.5 MB) and writes 18.75 MB of grey.
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "qvBenchPeak.h"
#include "pages/qvDownsizeTiff.h"
#include "pages/qvRasterGraphic.h"

namespace {

const int kWidth = 20000, kHeight = 15000;

// A plan-like sheet: a grid of thin lines and a dense hatched band.
QString MakeScan(const QString& AFolder)
{
    const QString path = AFolder + QStringLiteral("/scan.tif");
    TIFF* tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 400.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 400.0f);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(256));
    std::vector<uint8_t> row(size_t(kWidth / 8));
    for (int y = 0; y < kHeight; ++y) {
        const bool gridRow = y % 200 < 3;
        for (size_t b = 0; b < row.size(); ++b)
            row[b] = gridRow ? 0xFF : (b % 25 == 0 ? 0xE0 : 0);
        if (y > 5000 && y < 7000)
            for (size_t b = 0; b < row.size(); b += 3)
                row[b] |= uint8_t(0x80 >> (y % 8));
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFClose(tif);
    return path;
}

const QString& Scan()
{
    static QTemporaryDir dir;
    static const QString path = MakeScan(dir.path());
    return path;
}

// Resets the peak resident size so that each benchmark reports its own.
void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double PeakMB() { return double(OwnPeakKB()) / 1024.0; }

} // namespace

static void BM_DownsizeG4ScanBy4(benchmark::State& state)
{
    const QString path = Scan();
    ResetPeak();
    for (auto _ : state) {
        TqvRasterGraphic g(TTiffGraphicClass());
        g.LoadFromFile(path);
        DownsizeTIFImage(&g, &g, {}, 4);
        benchmark::DoNotOptimize(g.Image().constBits());
    }
    state.counters["peak_MB"] = PeakMB();
}
BENCHMARK(BM_DownsizeG4ScanBy4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The anchor: Qt's TIFF reader decoding to the reduced size.
static void BM_QImageReaderScaledAnchor(benchmark::State& state)
{
    const QString path = Scan();
    ResetPeak();
    for (auto _ : state) {
        QImageReader reader(path);
        reader.setScaledSize(QSize(kWidth / 4, kHeight / 4));
        const QImage image = reader.read();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["peak_MB"] = PeakMB();
}
BENCHMARK(BM_QImageReaderScaledAnchor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QImageReader::setAllocationLimit(qvImageReaderAllocationLimitMB);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
