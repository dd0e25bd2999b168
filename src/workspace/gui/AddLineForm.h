#pragma once
// The typed-line dialog "Add Line": a length (with a running adding
// calculator) and an angle from a start point; the recording tool places the
// next point there.
#include "pages/qvGeometry.h"

class TqvPage;

class TAddLineForm
{
public:
    // Opens the dialog modally with the angle preset (degrees) for a line
    // from AStartPoint (page pixels) on APage. True on "Ok" with a length
    // that converts to the page's scale units: ANewPoint is the line's end
    // (page pixels) and AOffsetOnly the "Offset point (Do not draw line)"
    // box. False on Cancel, or after a message naming both units when the
    // typed unit has no factor to the page's.
    static bool ExecuteTypedLine(TqvPage* APage, double AAngle, const TFloatPoint& AStartPoint,
                                 TFloatPoint& ANewPoint, bool& AOffsetOnly);
    // True while the dialog is open: the recording tool opens no second one.
    static bool IsShowing();
};
