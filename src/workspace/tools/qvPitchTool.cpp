/*
 * Measures the pitch between two points on the page. The base class collects the points, OnMouseUp
 * calls Done once both are placed, and Done shows the result; meanwhile ToolHintDimen gives a
 * running value up to the pointer.
 */
#include "workspace/tools/qvPitchTool.h"

#include "base/qvBaseServices.h"
#include "pages/qvPageTools.h"
#include "workspace/tools/qvScaleTool.h"

#include <QCoreApplication>

namespace {
QString pitchText(const char* AText) { return QCoreApplication::translate("TmaPitch", AText); }
}

void TmaPitch::OnStart()
{
    TMouseAction::OnStart();
    FAllowSnapping = true;
}

void TmaPitch::OnMouseUp()
{
    if (WaitingForPoint == 3 && Points.size() > 2)
        Done();
}

void TmaPitch::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView)
{
    DrawToolLine(this, ABuffer, AConvert);
    TMouseAction::DrawOnBuffer(ABuffer, AConvert, AView);
}

void TmaPitch::Done()
{
    // The message is built while the tool still has its points and page. With fewer than three
    // entries in Points the tool ends without a message.
    if (Points.size() > 2) {
        double sx, sy;
        PlanUnitScales(GetPage(), sx, sy);
        const QString message = PitchMessage(Points[1], Points[2], sx, sy);
        // The tool ends first: the message box runs its own event loop.
        TMouseAction::Done();
        DialogService()->ShowMessage(message);
        return;
    }
    TMouseAction::Done();
}

QString TmaPitch::ToolHint()
{
    if (LeftMouseIsDown())
        return pitchText("Click End Point");
    return WaitingForPoint == 1 ? pitchText("Click First Point") : pitchText("Click End Point");
}

QString TmaPitch::ToolHintDimen()
{
    // Only the first point is needed here, since the pointer stands in for the second.
    if (WaitingForPoint != 2 || Points.size() < 2)
        return QString();
    double sx, sy;
    PlanUnitScales(GetPage(), sx, sy);
    return PitchHint(Points[1], MouseMovePos(), sx, sy);
}
