#pragma once
// The origin tools: a press stores the page origin ("OriginX", "OriginY");
// the offset tool takes a point to align and a point on the page and changes
// nothing yet.
#include "workspace/tools/qvMouseAction.h"

class TmaSetOrigin : public TMouseAction
{
public:
    void OnMouseDown(bool& Handled) override;
    void Done() override;
    QString ToolHint() override;
    int ImageIndex() override { return 122; }
};

class TmaOffsetOrigin : public TMouseAction
{
public:
    void OnMouseDown(bool& Handled) override;
    void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView) override;
    void Done() override;
    QString ToolHint() override;
    int ImageIndex() override { return 122; }
};
