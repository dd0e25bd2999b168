#pragma once
// The band of a linear run's line width, shared by linear and segment
// sections: its rings in image pixels, its drawing (colour, texture or hatch
// fill, or a thin line of the LineSize pen, with the selection stipple), its
// hit test and the snap to its corners. The section owns one and says
// whether the run is closed.
#include <QString>

#include "pages/qvHatchPattern.h"
#include "pages/qvSections.h"

class TqvLinearBand
{
public:
    explicit TqvLinearBand(TqvSection* AOwner) : FOwner(AOwner) {}

    // Read on every call, with the defaults of the fill properties.
    QString GetFillType();
    const TPatternFillLines& GetPatternFillLines();
    double GetPatternScale();
    TColor GetPatternColor();
    int GetPatternTransparency();

    // Rebuilds the rings: none for a line width of 0 or less, one ring (the
    // points, then the offset points backwards) for an open run, the points
    // and the offset points as two rings for a closed one.
    void RecalcPolyPoints(bool AClosed);
    const TArrayOfArrayOfFloatPoint& PolyPoints() const { return FPolyPoints; }

    void Draw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection, bool AClosed);
    // Inside the band: the one ring of an open run, exactly one of the two
    // rings of a closed run (even-odd).
    bool BandHit(const TFloatPoint& APoint, bool AClosed);
    // The last corner of the band as last computed that lies in the square
    // ARef +- ADistance and nearer ARef than APoint is now becomes APoint.
    bool SnapToCorners(const TFloatPoint& ARef, TFloatPoint& APoint, double ADistance);

    // The pen width of thin runs in buffer pixels (the setting LineSize).
    static int LineSize();

private:
    QString FFillType;
    QString FHatchPattern;
    TPatternFillLines FPatternFillLines;
    TArrayOfArrayOfFloatPoint FPolyPoints;
    TqvSection* FOwner;
};
