#pragma once
// The exact-entry dialog "Verify Entry": corrects a clicked point as
// horizontal and vertical distances, or a distance and an angle, from the
// previous point.
#include "pages/qvGeometry.h"

class TVerifyEntryForm
{
public:
    // Shows the dialog for APoint (the clicked position, page pixels of the
    // active page) relative to AReferencePoint; on OK writes the entered
    // point to APoint and returns true; Cancel leaves APoint unchanged.
    static bool Execute(const TFloatPoint& AReferencePoint, TFloatPoint& APoint);
    // True while the dialog is the active form (the recording tool keeps its
    // rubber point when the pointer leaves the view for it).
    static bool IsShowing();
};
