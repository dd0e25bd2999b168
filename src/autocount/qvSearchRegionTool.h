// The pointer tool that draws a region of interest straight on the plan
// page: two corners (two clicks, or a press and a drag), shown like a region
// while the second is awaited, then handed to the wizard ordered.
#pragma once

#include "autocount/qvSampleTool.h"

class TmaSearchRegion : public TmaMyMouseActionBase
{
public:
    // The rectangle in page pixels, corners ordered.
    using TDoneHandler = std::function<void(const TFloatRect& ARect)>;

    // Starts the tool as the current pointer tool (action 1: store the
    // region; 2: store it and search). AOnCancel runs when it is cancelled.
    static TmaSearchRegion* Start(int AAction, const QList<QImage>& AIcons, TDoneHandler AOnDone,
                                  std::function<void()> AOnCancel);

    int Action = 0;
    void OnStart() override;
    QString ToolHint() override { return QStringLiteral("Set Auto Count Region"); }
    void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView) override;
    void OnMouseUp() override;
    void Done() override;
    void DoCancel() override;

private:
    TDoneHandler FOnDone;
    std::function<void()> FOnCancel;
};

// Whether the current pointer tool is a TmaSearchRegion.
bool SearchRegionToolIsCurrent();
