/*
 * Two pointer tools for the page origin. One sets the active page's origin at the pressed point
 * and ends on that press; the other draws a line while its points are picked and ends on a later
 * press.
 */
#include "workspace/tools/qvOriginTool.h"

#include "model/qvChangeGroups.h"
#include "pages/qvPageTools.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvScaleTool.h"

#include <QCoreApplication>

namespace {
QString originText(const char* AContext, const char* AText) { return QCoreApplication::translate(AContext, AText); }
}

// ---- Set origin ----------------------------------------------------------------------------

void TmaSetOrigin::OnMouseDown(bool&)
{
    if (TqvPage* page = ActivePage())
        SetPageOrigin(page, MouseDownPos());
    // Ends the tool even when no page is active.
    Done();
}

void TmaSetOrigin::Done()
{
    TMouseAction::Done();
    PostChanges();
}

QString TmaSetOrigin::ToolHint() { return originText("TmaSetOrigin", "Click Page Origin"); }

// ---- Offset origin -------------------------------------------------------------------------

void TmaOffsetOrigin::OnMouseDown(bool&)
{
    // WaitingForPoint 1 and 2 show the two hints; a press that finds it at 3 ends the tool.
    if (WaitingForPoint == 3)
        Done();
}

void TmaOffsetOrigin::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView)
{
    // Drawn first, so anything the base class paints lies over the line.
    DrawToolLine(this, ABuffer, AConvert);
    TMouseAction::DrawOnBuffer(ABuffer, AConvert, AView);
}

void TmaOffsetOrigin::Done()
{
    TMouseAction::Done();
    PostChanges();
}

QString TmaOffsetOrigin::ToolHint()
{
    return WaitingForPoint == 1 ? originText("TmaOffsetOrigin", "Click point to align")
                                : originText("TmaOffsetOrigin", "Click point on page");
}
