/*
 * Lets the user mark a search region by two corners on the page and passes it on unrounded. Start
 * fills a new tool and gives it to StartTool, and the preview is drawn from the same two points
 * that later form the result. The tool ends in Done or DoCancel, which take out their own handler
 * and drop the other, so one run cannot report both ways.
 */
#include "autocount/qvSearchRegionTool.h"

#include "autocount/qvRegionDrawing.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvToolView.h"

#include <QPainter>

#include <algorithm>

TmaSearchRegion* TmaSearchRegion::Start(int AAction, const QList<QImage>& AIcons, TDoneHandler AOnDone,
                                        std::function<void()> AOnCancel)
{
    auto tool = std::make_unique<TmaSearchRegion>();
    tool->Action = AAction;
    tool->IconList = AIcons;
    tool->FOnDone = std::move(AOnDone);
    tool->FOnCancel = std::move(AOnCancel);
    return static_cast<TmaSearchRegion*>(StartTool(std::move(tool), TFloatPoint{-1, -1}));
}

void TmaSearchRegion::OnStart()
{
    TmaMyMouseActionBase::OnStart();
    // The index points into the list given to Start; if that list is too short, DrawIcon draws
    // nothing.
    IconIndex = Action == 2 ? 7 : 0;
}

void TmaSearchRegion::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView)
{
    if (WaitingForPoint >= 2 && ABuffer && !ABuffer->isNull() && AConvert && Points.size() > 2)
    {
        const QPointF a = AConvert(QPointF(Points[1].X, Points[1].Y));
        const QPointF b = AConvert(QPointF(Points[2].X, Points[2].Y));
        QPainter painter(ABuffer);
        DrawRegionBox(painter, QRectF(a, b).normalized(), RegionGreenFill(), QStringLiteral("Auto Count Region"),
                      QColor(0x00, 0x64, 0x00), 14, false);
    }
    TmaMyMouseActionBase::DrawOnBuffer(ABuffer, AConvert, AView);
}

void TmaSearchRegion::OnMouseUp()
{
    if (WaitingForPoint == 3 && !IsEnding())
        Done();
}

void TmaSearchRegion::Done()
{
    if (IsEnding())
        return;
    IqvToolView* view = GetImage();
    TDoneHandler onDone = std::move(FOnDone);
    FOnCancel = nullptr;
    const bool have = Points.size() > 2;
    TFloatRect rect;
    // Corners (50, 20) and (10, 80) become Left 10, Top 20, Right 50, Bottom 80, whichever was set
    // first.
    if (have)
        rect = TFloatRect{std::min(Points[1].X, Points[2].X), std::min(Points[1].Y, Points[2].Y),
                          std::max(Points[1].X, Points[2].X), std::max(Points[1].Y, Points[2].Y)};
    TmaMyMouseActionBase::Done();
    if (view)
        view->Repaint();
    // Without a second corner there is no region, and the handler is dropped uncalled.
    if (have && onDone)
        onDone(rect);
}

void TmaSearchRegion::DoCancel()
{
    IqvToolView* view = GetImage();
    std::function<void()> onCancel = std::move(FOnCancel);
    FOnDone = nullptr;
    TmaMyMouseActionBase::DoCancel();
    if (onCancel)
        onCancel();
    if (view)
        view->Repaint();
}

// The cast gives null both when no tool is current and when the current one is of another kind.
bool SearchRegionToolIsCurrent() { return dynamic_cast<TmaSearchRegion*>(CurrentMouseAction()) != nullptr; }
