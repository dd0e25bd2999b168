// The symbol count wizard's pointer tools: a base that draws its icon from
// the wizard's image list, and the sample tool, which takes a rectangle of
// the page (two clicks or a drag) and hands it to the wizard.
#pragma once

#include "workspace/tools/qvMouseAction.h"

#include <QList>
#include <functional>

class TmaMyMouseActionBase : public TMouseAction
{
public:
    QList<QImage> IconList;
    int IconIndex = -1;
    // Draws image IconIndex of IconList on the plan view's buffer; nothing
    // when the index is out of range.
    void DrawIcon(int X, int Y) override;
};

class TmaSampleObjectRegion : public TmaMyMouseActionBase
{
public:
    // The rectangle in whole page pixels, and the page it was taken on.
    using TDoneHandler = std::function<void(TqvPage* APage, const TRect& ARect)>;

    // Starts the tool as the current pointer tool; AOnDone receives the
    // rectangle, AOnCancel runs when the tool is cancelled instead.
    static TmaSampleObjectRegion* Start(int AAction, const QList<QImage>& AIcons, TDoneHandler AOnDone,
                                        std::function<void()> AOnCancel);

    int Action = 0;
    void OnStart() override;
    QString ToolHint() override { return QStringLiteral("Select Sample Object..."); }
    void DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView) override;
    void OnMouseUp() override;
    void Done() override;
    void DoCancel() override;

private:
    TDoneHandler FOnDone;
    std::function<void()> FOnCancel;
};
