#pragma once
// Hatch patterns: families of parallel, optionally dashed lines written in
// the line syntax of .pat pattern files, parsed once and drawn into a page
// buffer clipped to a polygon with its cut-outs.
//
// Drawing works in page coordinates (Y down, angles counter-clockwise on
// screen); the buffer shows the page rectangle AViewRect, so a page point
// (x, y) lands on ((x - L) / sx, (y - T) / sy) with sx, sy the page pixels
// per buffer pixel.
#include <QImage>
#include <QString>
#include <vector>

#include "pages/qvColors.h"
#include "pages/qvGeometry.h"

class QPainter;

struct TPatternFillLine
{
    double Angle = 0; // degrees counter-clockwise from +X
    double XOrigin = 0;
    double YOrigin = 0;
    double DeltaX = 0; // shift along the line from one line to the next
    double DeltaY = 0; // spacing between lines
    // Positive: drawn length; negative: gap; 0: a dot. Empty: solid.
    std::vector<double> Dashes;
};
using TPatternFillLines = std::vector<TPatternFillLine>;

// One entry per text line. Comments (from ";"), headers ("*") and lines with
// fewer than the five fields angle, x, y, dx, dy stay all-zero entries, which
// draw nothing. Fields are split at "," only; numbers are read with "." (or
// the program's decimal separator when that is not ",").
TPatternFillLines ParsePatternLines(const QString& AText);

// Hatches the contours (page points: the outline first, then the cut-outs,
// even-odd) with the lines in AColor (straight ARGB), AScale page pixels per
// pattern unit. A line with DeltaY 0 or a scale of 0 draws nothing.
void PatternFill(QImage& ABuffer, const TArrayOfArrayOfFloatPoint& AContours, const TPatternFillLines& ALines,
                 TColor32 AColor, double AScale, const TFloatRect& AViewRect);

// Draws the piece ASegment of a hatch line with its dash sequence, the dash
// phase taken from the piece's distance to ABaseLine (the perpendicular
// through the line family's start point), so the dashes continue in phase
// across cut-outs. APainter paints on the buffer showing AViewRect.
void DashedLine(QPainter& APainter, const QSize& ABufferSize, const TFloatLine& ASegment,
                const std::vector<double>& ADashes, double AScale, const TFloatRect& AViewRect,
                const TFloatLine& ABaseLine);
