#pragma once
// The level tool: a line drawn along what should be level (or plumb) on a
// skewed scan turns the page image by the line's angle to the nearest axis,
// and the page's objects with it.
#include "workspace/tools/qvMouseAction.h"

class TmaLevelPage : public TMouseAction
{
public:
    void OnStart() override;
    void OnMouseUp() override;
    void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView) override;
    void Done() override;
    QString ToolHint() override;
    int ImageIndex() override { return 15; }
};
