/*
 * Collects the two ends of a line and turns the page by the angle between them. A release with
 * both ends placed calls Done, which reads the page and the angle, ends the tool, and only then
 * levels the page and reloads the views. With fewer points Done just ends the tool.
 */
#include "workspace/tools/qvLevelTool.h"

#include "base/qvWindows.h"
#include "pages/qvPage.h"
#include "pages/qvPageTools.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvScaleTool.h"

#include <QCoreApplication>

namespace {
QString levelText(const char* AText) { return QCoreApplication::translate("TmaLevelPage", AText); }
}

void TmaLevelPage::OnStart()
{
    TMouseAction::OnStart();
    FAllowSnapping = true;
    FAllowOrtho = false;
}

void TmaLevelPage::OnMouseUp()
{
    // Counting starts at 1 and Points[0] is no end of the line, so 3 means that Points[1] and
    // Points[2] are set.
    if (WaitingForPoint == 3 && Points.size() > 2)
        Done();
}

void TmaLevelPage::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView)
{
    DrawToolLine(this, ABuffer, AConvert);
    TMouseAction::DrawOnBuffer(ABuffer, AConvert, AView);
}

void TmaLevelPage::Done()
{
    TqvPage* page = ActivePage() ? ActivePage() : GetPage();
    const bool twoPoints = Points.size() > 2;
    const double angle = twoPoints ? LevelAngle(Points[1], Points[2]) : 0;
    // The tool leaves the stack first: reloading the views cancels the
    // current tool.
    TMouseAction::Done();
    if (!page || !twoPoints)
        return;
    PushCursor(crHourGlass);
    struct Restore
    {
        ~Restore() { PopCursor(); }
    } restore;
    if (LevelPage(page, angle))
        ReloadAllWithPage(page);
}

QString TmaLevelPage::ToolHint() { return WaitingForPoint == 1 ? levelText("Click First Point") : levelText("Click End Point"); }
