/*
 * Turns a box given by two corner points into the visible area of the view: the box is painted
 * while it is being placed, and the mouse release that finds both corners set zooms the view and
 * ends the tool.
 */
#include "workspace/tools/qvZoomTool.h"

#include "pages/qvBitmapHelpers.h"
#include "workspace/tools/qvToolView.h"

#include <QCoreApplication>
#include <cmath>

void TmaZoom::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView)
{
    DrawDragBox(ABuffer, AConvert, qRgba(100, 100, 115, 70));
    TMouseAction::DrawOnBuffer(ABuffer, AConvert, AView);
}

void TmaZoom::OnMouseUp()
{
    // Points[1] and Points[2] are the corners and Points[0] is not read here, so earlier releases
    // leave the tool waiting.
    if (WaitingForPoint != 3 || Points.size() < 3)
        return;
    if (IqvToolView* v = GetImage()) {
        v->ZoomToRect({Points[1].X, Points[1].Y, Points[2].X, Points[2].Y}, 0);
        v->Repaint();
    }
    Done();
}

QString TmaZoom::ToolHint()
{
    if (LeftMouseIsDown())
        return QCoreApplication::translate("TmaZoom", "Release Mouse on Zoom Box End Point");
    return WaitingForPoint == 1 ? QCoreApplication::translate("TmaZoom", "Draw Zoom Box")
                                : QCoreApplication::translate("TmaZoom", "Click Zoom Box End Point");
}
