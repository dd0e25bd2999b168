#pragma once
// The pitch tool: two points of a roof line give its pitch (rise per 12 of
// run) and direction, in plan units on a scaled page, in a message.
#include "workspace/tools/qvMouseAction.h"

class TmaPitch : public TMouseAction
{
public:
    void OnStart() override;
    void OnMouseUp() override;
    void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView) override;
    void Done() override;
    QString ToolHint() override;
    QString ToolHintDimen() override;
    int ImageIndex() override { return 16; }
};
