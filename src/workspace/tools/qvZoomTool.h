#pragma once
// The Zoom command: a box drawn by two clicks or by one drag becomes the
// visible area; the tool beneath resumes afterwards.
#include "workspace/tools/qvMouseAction.h"

class TmaZoom : public TMouseAction
{
public:
    void OnMouseUp() override;
    bool SavePreviousAction() override { return true; }
    void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView) override;
    QString ToolHint() override;
    int ImageIndex() override { return 4; }
};
