#pragma once
// Raster plan files and pictures (bmp, gif, ico, jpg, png, tif/tiff/pln).
//
// Loading reads only the headers: size, frame count and resolution. The
// pixels of a frame are decoded when first asked for and kept in the file's
// own depth (1-bit scans stay 1-bit). A graphic loaded from a file saves the
// file's bytes until its pixels change; TIFF kinds then write every frame
// through libtiff (LZW, G4 for 1-bit frames).
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <functional>
#include <vector>

#include "pages/qvGraphic.h"

// How TIFF frames are compressed: tcDefault writes black-and-white frames as
// CCITT G4 and every other frame LZW; tcLZW writes every frame LZW.
enum TTiffCompression { tcDefault, tcLZW };

class TqvRasterGraphic : public TqvGraphic
{
public:
    explicit TqvRasterGraphic(const TqvGraphicClass* AClass, QImage AImage = QImage());

    const TqvGraphicClass* GraphicClass() const override { return FClass; }
    // Of the active frame; never decodes pixels.
    int Width() override;
    int Height() override;
    void Draw(QPainter& ACanvas, const QRectF& ARect) override;
    // Remembers the file so that a later decoding failure names it.
    void LoadFromFile(const QString& AFileName) override;
    void LoadFromStream(QIODevice& AStream) override;
    // Writes the bytes it was read from while its pixels are unchanged.
    void SaveToStream(QIODevice& AStream) override;
    void Assign(const TqvGraphic& ASource) override;
    QImage ToImage() override { return Image(); }
    // Decodes each frame once and lets it go again; a JPEG without its end
    // marker counts as undecodable.
    void DecodeAll() override;

    int FrameCount() override { return int(FFrames.size()); }
    int ActiveFrame() const override { return FActiveFrame; }
    // Selects the frame drawn and returned; decoded pixels of other unchanged
    // frames are released.
    void SetActiveFrame(int AFrame) override;
    double DpiX() override;
    double DpiY() override;

    // The active frame's pixels, decoded on first use; raises EInvalidGraphic
    // when the file's pixels cannot be decoded.
    const QImage& Image() const;
    // Whether the active frame's pixels are in memory.
    bool PixelsLoaded() const;
    // New pixels for the active frame (the first frame of an empty graphic):
    // the source bytes no longer describe the picture. The resolution is the
    // image's, except that a frame of unknown resolution stays unknown when
    // the image has only Qt's default.
    void SetImage(QImage AImage);
    // Appends a frame with these pixels.
    void AddFrame(QImage AImage);
    // The active frame's resolution; 0 for unknown.
    void SetDpi(double ADpiX, double ADpiY);
    // Whether any frame's pixels differ from the bytes it was read from (or
    // there were no bytes).
    bool PixelsChanged() const { return FChanged || FSourceBytes.isEmpty(); }
    // Writes every frame as one TIFF whatever the kind.
    void SaveFramesToStream(QIODevice& AStream);
    // The compression of frames written by SaveFramesToStream.
    TTiffCompression TiffCompression() const { return FTiffCompression; }
    void SetTiffCompression(TTiffCompression AValue) { FTiffCompression = AValue; }

protected:
    struct TFrameHeader
    {
        QSize Size;
        double DpiX = 0;
        double DpiY = 0;
    };

    // Kinds read from another format save as TIFF: bytes that already are
    // TIFF load as such. True when they were.
    bool LoadIfTiffBytes(QByteArray& ABytes);
    // Keeps ABytes as the source of frames of the given sizes, decoded one at
    // a time by DecodeFrame when first used.
    void LoadFrames(QByteArray ABytes, const std::vector<TFrameHeader>& AFrames);
    const QByteArray& SourceBytes() const { return FSourceBytes; }
    // One frame's pixels from the source bytes; a null image with AError set
    // when they cannot be decoded. Qt's image readers by default; kinds whose
    // bytes Qt cannot read decode their own.
    virtual QImage DecodeFrame(int AFrame, QString& AError) const;
    // Format written when there are no source bytes to keep ("PNG", "BMP", ...).
    virtual QByteArray SaveFormat() const;

private:
    struct TFrame
    {
        QSize Size;
        double DpiX = 0;
        double DpiY = 0;
        // Decoded on demand unless Changed.
        mutable QImage Pixels;
        bool Changed = false;
    };

    const QImage& FramePixels(int AFrame) const;
    bool IsTiffKind() const;

    const TqvGraphicClass* FClass;
    std::vector<TFrame> FFrames;
    int FActiveFrame = 0;
    QByteArray FSourceBytes;
    bool FChanged = false;
    QString FFileName;
    TTiffCompression FTiffCompression = tcDefault;
};

// Writes the frames as one TIFF: LZW, CCITT G4 for black-and-white frames
// (unless ACompression is tcLZW), each with its resolution; a palette of
// exactly 16 entries takes 4 bits a pixel (16 even grey steps as grey). Raises
// EInvalidGraphic when libtiff fails.
void WriteTiffFrames(QIODevice& AStream, const std::vector<QImage>& AFrames,
                     TTiffCompression ACompression = tcDefault);
// The same asking for one frame at a time, so that only one is held.
void WriteTiffFrames(QIODevice& AStream, int ACount, const std::function<QImage(int)>& AFrame,
                     TTiffCompression ACompression = tcDefault);
// Whether the bytes start with a TIFF signature (either byte order).
bool IsTiffBytes(const QByteArray& ABytes);

// The bound, in MiB, of one image decoded by Qt's readers; set at start-up
// far above Qt's default so that large scans load.
constexpr int qvImageReaderAllocationLimitMB = 4096;

// The raster kinds, by their stored names.
const TqvGraphicClass* TqvRasterGraphicClass(); // abstract parent of all below
const TqvGraphicClass* TBitmapClass();
const TqvGraphicClass* TIconClass();
const TqvGraphicClass* TJpegGraphicClass();
const TqvGraphicClass* TJPEGImageClass();
const TqvGraphicClass* TTiffGraphicClass();
const TqvGraphicClass* TTifGraphicClass();
const TqvGraphicClass* TqvPLNGraphicClass();
const TqvGraphicClass* TdxPNGImageClass();
const TqvGraphicClass* TGIFImageClass();

// A bitmap graphic holding the image (icons, textures, snapshots made in code).
std::shared_ptr<TqvGraphic> NewBitmapGraphic(QImage AImage);
