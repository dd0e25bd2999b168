#pragma once
// The crop tool: a box drawn on the page becomes a new page holding that
// part of the image, beside the page, after its properties dialog.
#include "workspace/tools/qvMouseAction.h"

class TqvPage;

class TmaCrop : public TMouseAction
{
public:
    void OnMouseUp() override;
    void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView) override;
    QString ToolHint() override;

    // The page the last crop made (nil when none).
    TqvPage* CroppedPage() const { return FCroppedPage; }

private:
    // False when the tool stays: an empty box or a failed crop.
    bool Crop();

    TqvPage* FCroppedPage = nullptr;
};
