#pragma once
// What the page tools (scale, level, crop, origin, pitch) do to a page, apart
// from the pointer: the scale from a clicked dimension or from a drawing
// scale and the page's resolution, levelling a skewed scan with its objects,
// cutting a rectangle of the image into a new page, and the origin.
#include <QString>
#include <memory>

#include "pages/qvGeometry.h"

class TqvPage;
class TqvDimension;
class TqvRasterGraphic;
class TqvTreeObject;

// The open job, else the job alias; nil without either.
TqvTreeObject* PageToolsJob();
// Every page of the open job, in tree order.
QList<TqvPage*> JobPages();

// ---- Scale ----------------------------------------------------------------------------
// The factor from feet to metres' pixels: a metric drawing scale gives pixels
// per metre.
constexpr double cFeetPerMetre = 3.2808398950131235;

// Applies a drawing scale ("1/8\" = 1' 0\"", "1 : 100") from the page's
// resolution: writes "AutoScaled", learns the resolution (loading and
// clearing the buffers once when they were never loaded), sets both scales
// and the units. False for nil or a page without resolution (then only
// "AutoScaled" is written).
bool AutoScalePage(TqvPage* APage, const QString& AnAutoScale);
void XScaleAllPages(double AScale);
void YScaleAllPages(double AScale);

// What the scale dialog gave for a clicked dimension.
struct TqvClickedScale
{
    double Measurement = 0;
    bool ApplyToAll = false;
    bool CreateDimen = false;
    QString ScaleUnits;
    QString MeasurementType;
};
// Why a known length of AMeasurement units cannot scale a page: it is not a
// number above 0 (the scale would be 0, infinite or no number, and every
// quantity on the page empty). Empty when it can.
QString KnownLengthRefusal(double AMeasurement);
// Why a line of ALength page pixels standing for a known length of
// AMeasurement units cannot scale a page: a line of no length, or a known
// length KnownLengthRefusal refuses. Empty when it can.
QString ScaleLineRefusal(double ALength, double AMeasurement);
// The scale from the line P1-P2 (page pixels) of length AScale.Measurement:
// only the axis the line runs along more (X when |dx| > |dy|) is set;
// "AutoScaled" goes, the units and measurement type are written, and with
// CreateDimen a "Scale Dimension" is left on the line (returned; nil
// otherwise). A line ScaleLineRefusal refuses changes nothing.
TqvDimension* ScalePageFromLine(TqvPage* APage, const TFloatPoint& P1, const TFloatPoint& P2,
                                const TqvClickedScale& AScale);

// ---- Pitch ----------------------------------------------------------------------------
// A number as "0.0" in the injected number format.
QString FormatOneDecimal(double AValue);
// The pitch from P1 to P2 for the dimension hint: "0.0", or "Infinity" for a
// vertical line. Scales of 0 leave pixels.
QString PitchHint(const TFloatPoint& P1, const TFloatPoint& P2, double AScaleX, double AScaleY);
// "Pitch: p\n\r\n\rAngle: a".
QString PitchMessage(const TFloatPoint& P1, const TFloatPoint& P2, double AScaleX, double AScaleY);

// ---- Level ----------------------------------------------------------------------------
// The direction of P1 to P2 (0 to 360 degrees) less 90 until at most 45.
double LevelAngle(const TFloatPoint& P1, const TFloatPoint& P2);
// Turns the page image by AAngle degrees clockwise and its objects with it
// (about the old centre, then by the shift of the centre). When the image
// cannot be turned the error box shows and neither the image nor the objects
// change: false.
bool LevelPage(TqvPage* APage, double AAngle);

// ---- Crop -----------------------------------------------------------------------------
// The rectangle of P1 and P2, each coordinate rounded, normalised and clipped
// to ABounds; empty when nothing of it lies inside.
TRect CropRect(const TFloatPoint& P1, const TFloatPoint& P2, const TRect& ABounds);
// A TIFF graphic holding that rectangle of the page's image; raises
// EqvException when the image cannot be read or the copy allocated.
std::unique_ptr<TqvRasterGraphic> CropPageImage(TqvPage* APage, const TRect& ARect);
// A new page beside APage holding the cropped picture, after its properties
// dialog (page "Crop"): nil when the dialog is declined (the page is
// deleted again).
TqvPage* NewCroppedPage(TqvPage* APage, TqvRasterGraphic& ACropped);

// ---- Origin ---------------------------------------------------------------------------
// "OriginX" and "OriginY" (number properties, made when missing) get the point.
void SetPageOrigin(TqvPage* APage, const TFloatPoint& APoint);
