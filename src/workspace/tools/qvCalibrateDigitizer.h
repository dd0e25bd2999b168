#pragma once
// Calibrating the digitizer tablet to the page: two clicks on screen give
// the page's corners in page pixels, the calibration dialog then takes the
// same corners from the pen; on OK the page keeps both rectangles.
#include "workspace/tools/qvMouseAction.h"

class TmaCalibrateDigitizerTablet : public TMouseAction
{
public:
    void OnMouseUp() override;
    QString ToolHint() override;
};
