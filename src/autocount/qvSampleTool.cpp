/*
 * Runs a pointer tool that collects two page corners and ends through at most one of two
 * callbacks. Start stores the handlers in the new tool and passes its ownership to StartTool; from
 * then on the corners are read from Points at indexes 1 and 2, for the preview as for the result.
 * Done and DoCancel each move their own handler into a local and clear the other before they call
 * the base class.
 */
#include "autocount/qvSampleTool.h"

#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvToolView.h"

#include <QPainter>

#include <cmath>

void TmaMyMouseActionBase::DrawIcon(int X, int Y)
{
    IqvToolView* view = GetImage();
    // The default index of -1 draws nothing until a tool picks an image.
    if (IconIndex < 0 || IconIndex >= IconList.size() || !view || !view->Buffer())
        return;
    QPainter painter(view->Buffer());
    painter.drawImage(X, Y, IconList[IconIndex]);
}

TmaSampleObjectRegion* TmaSampleObjectRegion::Start(int AAction, const QList<QImage>& AIcons, TDoneHandler AOnDone,
                                                    std::function<void()> AOnCancel)
{
    auto tool = std::make_unique<TmaSampleObjectRegion>();
    tool->Action = AAction;
    tool->IconList = AIcons;
    tool->FOnDone = std::move(AOnDone);
    tool->FOnCancel = std::move(AOnCancel);
    return static_cast<TmaSampleObjectRegion*>(StartTool(std::move(tool), TFloatPoint{-1, -1}));
}

void TmaSampleObjectRegion::OnStart()
{
    TmaMyMouseActionBase::OnStart();
    IconIndex = 1;
}

void TmaSampleObjectRegion::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView)
{
    if (WaitingForPoint >= 2 && ABuffer && !ABuffer->isNull() && AConvert && Points.size() > 2)
    {
        const QPointF a = AConvert(QPointF(Points[1].X, Points[1].Y));
        const QPointF b = AConvert(QPointF(Points[2].X, Points[2].Y));
        const QRectF rect = QRectF(a, b).normalized();
        QPainter painter(ABuffer);
        painter.fillRect(rect, QColor::fromRgba(0x647F7F7F));
        painter.setPen(QColor(20, 20, 20, 250));
        painter.drawRect(rect);
    }
    TmaMyMouseActionBase::DrawOnBuffer(ABuffer, AConvert, AView);
}

void TmaSampleObjectRegion::OnMouseUp()
{
    // A release in an earlier state is ignored, and the tool goes on waiting for its second
    // corner.
    if (WaitingForPoint == 3 && !IsEnding())
        Done();
}

void TmaSampleObjectRegion::Done()
{
    if (IsEnding())
        return;
    // The lines after the base call use only these locals, no member, so they do not depend on the
    // tool still existing then.
    TqvPage* page = GetPage();
    IqvToolView* view = GetImage();
    TDoneHandler onDone = std::move(FOnDone);
    FOnCancel = nullptr;
    TRect rect;
    const bool have = Points.size() > 2;
    if (have)
    {
        const TFloatPoint a = Points[1];
        const TFloatPoint b = Points[2];
        // Corners (10.6, 40.2) and (3.4, 8.5) give Left 3, Top 9, Right 11, Bottom 40, as lround
        // takes halves away from zero.
        rect = Rect(int(std::lround(std::min(a.X, b.X))), int(std::lround(std::min(a.Y, b.Y))),
                    int(std::lround(std::max(a.X, b.X))), int(std::lround(std::max(a.Y, b.Y))));
    }
    TmaMyMouseActionBase::Done();
    if (view)
        view->Repaint();
    if (have && onDone)
        onDone(page, rect);
}

void TmaSampleObjectRegion::DoCancel()
{
    IqvToolView* view = GetImage();
    std::function<void()> onCancel = std::move(FOnCancel);
    FOnDone = nullptr;
    TmaMyMouseActionBase::DoCancel();
    if (view)
        view->Repaint();
    if (onCancel)
        onCancel();
}
