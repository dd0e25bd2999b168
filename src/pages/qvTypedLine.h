#pragma once
// A typed line on a page: a length typed in one unit becomes a length in the
// page's scale units (through the unit factors, as number properties
// convert), and the line's end follows from its start, angle and the page
// scales.
#include "pages/qvGeometry.h"

#include <QString>

class TqvPage;

// The unit of a typed length: "FT" for the feet entries, else the named
// metric unit.
inline constexpr char cTypedLengthFeet[] = "FT";

// ALength (in AEntryUnits) in the page's scale units. Equal units, or a page
// without scale units, leave the length unchanged. False, with AMessage
// naming both units, when no factor between them is known.
bool TypedLengthInScaleUnits(TqvPage* APage, double ALength, const QString& AEntryUnits, double& AResult,
                             QString& AMessage);

// The end of a line of ALength scale units at AAngle degrees (counter-
// clockwise from the right, as seen on screen) from AStart, in page pixels:
// AStart + (cos a * L * ScaleX, -sin a * L * ScaleY).
TFloatPoint TypedLineEnd(TqvPage* APage, const TFloatPoint& AStart, double AAngle, double ALength);
