#pragma once
// A JPEG file written a band of rows at a time (libjpeg), so that a picture
// far larger than memory allows as one bitmap can be encoded: the caller
// renders one band, hands it over, and reuses the band for the next rows.
#include <QImage>
#include <memory>

class QIODevice;
struct TqvJpegWriterState;

class TqvJpegWriter
{
public:
    // Starts a baseline JPEG of AWidth x AHeight pixels on ADevice (open for
    // writing). Raises EqvException for an empty size or when the encoder
    // cannot start.
    TqvJpegWriter(QIODevice& ADevice, int AWidth, int AHeight, int AQuality = 90);
    ~TqvJpegWriter();
    TqvJpegWriter(const TqvJpegWriter&) = delete;
    TqvJpegWriter& operator=(const TqvJpegWriter&) = delete;

    // Appends the first ARows rows of ABand (all of them when ARows < 0); the
    // band must be as wide as the picture, any format. Raises EqvException
    // when the rows do not fit or the device fails.
    void WriteRows(const QImage& ABand, int ARows = -1);
    // Completes the file; raises EqvException when rows are missing or the
    // device failed.
    void Finish();

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int RowsWritten() const { return FRows; }

private:
    std::unique_ptr<TqvJpegWriterState> FState;
    int FWidth = 0;
    int FHeight = 0;
    int FRows = 0;
    bool FFinished = false;
};
