/*
 * Three pointer tools: one drags the selected objects, one drags selected points, and one draws a
 * selection box. Both drags record origins and open a change group in OnStart, pass the pointer's
 * position to the draw list on each move, and then either post the changes in Done or reset the
 * selection in DoCancel. The box only changes what is selected and posts nothing. Where a list or
 * view is needed after the base class's Done or DoCancel, it is fetched beforehand.
 */
#include "workspace/tools/qvDragTools.h"

#include "model/qvChangeGroups.h"
#include "pages/qvBitmapHelpers.h"
#include "pages/qvCount.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"
#include "pages/qvSections.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvMaNone.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvSnapping.h"
#include "workspace/tools/qvToolView.h"

#include <cmath>

namespace {
void RepaintView(TMouseAction* ATool)
{
    if (IqvToolView* v = ATool->GetImage())
        v->Repaint();
}

TqvDrawObjectList* DrawListOf(TMouseAction* ATool) { return TqvPage::GetDrawList(ATool->GetPage()); }

// Lets a section count as modified when one of its cut-outs is selected, even if the section
// itself is not.
bool HasSelectedCutOut(TqvObject* AObject)
{
    auto* section = AsSection(AObject);
    if (!section || !section->SubtractSections())
        return false;
    TqvSimpleSectionList* cuts = section->SubtractSections();
    for (int i = 0; i < cuts->Count(); ++i)
        if (cuts->GetItem(i) && cuts->GetItem(i)->GetSelected())
            return true;
    return false;
}

// The opposite case: a cut-out counts as modified when its parent is selected.
bool IsCutOutOfSelected(TqvObject* AObject)
{
    auto* cut = dynamic_cast<TqvSubtractSection*>(AObject);
    auto* parent = cut ? dynamic_cast<TqvDrawObject*>(cut->Parent()) : nullptr;
    return parent && parent->GetSelected();
}

// Drops flags other than the three keys, so a comparison with 0 means that no modifier key is
// held.
TShiftState Modifiers(TShiftState AShift) { return AShift & (ssShift | ssCtrl | ssAlt); }
}

// ---- Object drag ---------------------------------------------------------------------------

void TmaDragObject::OnStart()
{
    TMouseAction::OnStart();
    // The origins are taken at the press position, before any move is applied.
    if (TqvDrawObjectList* list = DrawListOf(this))
        list->SetOrigins(MouseStartPos());
    NewChangeGroup(QStringLiteral("Item Move"));
    RepaintView(this);
}

void TmaDragObject::OnMouseMove(bool& Handled)
{
    TqvPage* page = ActivePage();
    TqvDrawObjectList* list = TqvPage::GetDrawList(page);
    TqvDrawObject* focused = TqvDrawObjectList::GetFocusedObject(list);
    // The focused object decides for the whole drag: without one, or when it may not move, nothing
    // moves.
    if (focused && focused->GetAllowMove())
        list->AdjustMovePosition(MouseMovePos());
}

void TmaDragObject::OnMouseUp()
{
    // Releasing another button does not end the drag.
    if (MouseUpButton() == mbLeft)
        Done();
}

void TmaDragObject::Done()
{
    RepaintView(this);
    // Fetched before the base Done, so the clean-up after it does not have to ask the ended tool
    // for its page.
    TqvDrawObjectList* list = DrawListOf(this);
    TMouseAction::Done();
    if (list)
        list->ClearAllowMove();
    PostChanges();
}

void TmaDragObject::DoCancel()
{
    RepaintView(this);
    TqvDrawObjectList* list = DrawListOf(this);
    // The reset comes before the tool ends, and unlike Done this path posts no changes.
    if (list)
        list->ResetSelectedToOriginal();
    TMouseAction::DoCancel();
    if (list)
        list->ClearAllowMove();
}

bool TmaDragObject::IsModifyingObject(TqvObject* AObject)
{
    // A point has no say of its own here: it counts as modified when the object that owns it is
    // selected.
    if (auto* point = dynamic_cast<TqvPoint*>(AObject)) {
        TqvDrawObject* owner = point->DrawObject();
        return owner && owner->GetSelected();
    }
    auto* draw = AsDrawObject(AObject);
    if (!draw)
        return false;
    return draw->GetSelected() || IsCutOutOfSelected(draw) || HasSelectedCutOut(draw);
}

// ---- Point drag ------------------------------------------------------------------------------

void TmaDragNode::OnStart()
{
    TMouseAction::OnStart();
    ClearAxisSnap();
    FAllowSnapping = true;
    FAllowOrtho = false;
    NewChangeGroup(QStringLiteral("Nodes Move"));
    RepaintView(this);
    TqvDrawObjectList* list = DrawListOf(this);
    if (list)
        list->SetOrigins(MouseStartPos());
    if (auto* point = dynamic_cast<TqvPoint*>(GetHitObject())) {
        // A count symbol under another one: the press must have found this
        // very point, or its origin would pull the other along.
        if (auto* count = dynamic_cast<TqvCountSection*>(point->DrawObject()))
            if (count->GetPoints()->HitTest(MouseStartPos(), ToolZoomScale()) != point) {
                // Only the origin correction below is skipped; the drag goes on with the origins
                // set above.
                RepaintView(this);
                return;
            }
        // The grabbed point itself lands exactly on the snapped pointer.
        if (list) {
            // The shift is the point's own place minus its move origin: with the point at 100,50
            // and the origin at 103,52 it is -3,-2.
            const TFloatPoint original = point->OriginalPoint(), origin = point->OriginMovePoint();
            list->AdjustPointsOriginMovePoint(original.X - origin.X, original.Y - origin.Y);
        }
    }
    RepaintView(this);
}

void TmaDragNode::OnMouseMove(bool& Handled)
{
    if (TqvDrawObjectList* list = DrawListOf(this))
        list->AdjustPointsMovePosition(MouseMovePos());
}

void TmaDragNode::OnMouseUp()
{
    if (MouseUpButton() == mbLeft)
        Done();
}

void TmaDragNode::Done()
{
    RepaintView(this);
    TqvDrawObjectList* list = DrawListOf(this);
    TMouseAction::Done();
    PostChanges();
    // Runs last, after the moves have been posted, on the list fetched before the tool ended.
    if (list)
        list->DoOnPointsMoved();
}

void TmaDragNode::DoCancel()
{
    TqvDrawObjectList* list = DrawListOf(this);
    if (list)
        list->ResetSelectedToOriginal();
    // Kept for the repaint, which must follow both the reset and the end of the tool to show
    // neither the moved points nor the tool's drawing.
    IqvToolView* view = GetImage();
    TMouseAction::DoCancel();
    if (view)
        view->Repaint();
}

bool TmaDragNode::CanSnapPoint(TqvObject* APoint)
{
    // Selected points travel with the pointer, so snapping to them would tie the drag to itself.
    // Unselected points and other objects stay open to snapping.
    auto* point = dynamic_cast<TqvPoint*>(APoint);
    return !(point && point->GetSelected());
}

bool TmaDragNode::IsModifyingObject(TqvObject* AObject)
{
    // Unselected points count too while their list is refreshing its arcs.
    if (auto* point = dynamic_cast<TqvPoint*>(AObject))
        return point->GetSelected() || (point->List() && point->List()->RefreshingArcs);
    auto* draw = AsDrawObject(AObject);
    if (!draw)
        return false;
    // The page test covers only the object's own selection and its parent's; a selected cut-out
    // counts on any page.
    if (draw->GetPage() == GetPage() && (draw->GetSelected() || IsCutOutOfSelected(draw)))
        return true;
    return HasSelectedCutOut(draw);
}

// ---- Rubber band -----------------------------------------------------------------------------

void TmaDragSelect::DrawOnBuffer(QImage* ABuffer, const TConvertPointsFunc& AConvert, IqvToolView* AView)
{
    if (ABuffer && AConvert) {
        // Both corners are held in page coordinates and converted at each draw, so the box follows
        // the view's zoom and position.
        const QPointF a = AConvert(QPointF(MouseStartPos().X, MouseStartPos().Y));
        const QPointF b = AConvert(QPointF(MouseMovePos().X, MouseMovePos().Y));
        const QRgb fill = qRgba(qRed(cDragSelectFill), qGreen(cDragSelectFill), qBlue(cDragSelectFill), cDragSelectAlpha);
        DrawCuteRect(*ABuffer,
                     Rect(int(std::lround(a.x())), int(std::lround(a.y())), int(std::lround(b.x())),
                          int(std::lround(b.y()))),
                     fill);
    }
    TMouseAction::DrawOnBuffer(ABuffer, AConvert, AView);
}

void TmaDragSelect::OnMouseUp()
{
    if (MouseUpButton() != mbLeft)
        return;
    TqvPage* page = GetPage();
    if (page) {
        // Press and release at the same spot is a plain click, which clears the selection instead
        // of selecting by an empty box.
        if (MouseUpPos() == MouseStartPos()) {
            ClearJobSelection(page);
        } else if (TqvDrawObjectList* list = page->GetDrawList()) {
            const TShiftState shift = Modifiers(MouseUpShiftState());
            // No key gives select and opposite both true. Shift or Alt alone gives true and false.
            // Ctrl gives false and false, whatever else is held.
            const bool select = !(shift & ssCtrl);
            const bool opposite = shift == 0;
            const TFloatPoint a = MouseStartPos(), b = MouseUpPos();
            // The corners are sorted because the box may be drawn in any direction: from 80,20 to
            // 30,60 gives 30,20,80,60.
            const TFloatRect rect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
            // This flag outlives the function, so it is reset on the exception path as well; left
            // on, it would affect later selections.
            DisableFocusingOnSetSelected = true;
            try {
                if (TqvTreeObject* job = JobOfPage(page))
                    job->ClearSelectedExceptType(TqvDrawObject::StaticClass());
                // Points go first, and whole objects are tried only when the call for points
                // returns 0.
                if (list->SelectPointsInRect(rect, select, opposite) == 0)
                    list->SelectObjectsInRect(rect, select, opposite);
                // When the box leaves nothing selected in the list, the page itself becomes the
                // selected object.
                if (list->SelectedCount() == 0)
                    SelectedObjects()->SetSelectedObject(page);
            } catch (...) {
                DisableFocusingOnSetSelected = false;
                throw;
            }
            DisableFocusingOnSetSelected = false;
        }
    }
    // Also reached without a page, so a left release always ends the tool.
    Done();
}

void TmaDragSelect::Done()
{
    // Fetched first and repainted after the base call, when the tool no longer draws its box.
    IqvToolView* view = GetImage();
    TMouseAction::Done();
    if (view)
        view->Repaint();
}

void TmaDragSelect::DoCancel()
{
    IqvToolView* view = GetImage();
    TMouseAction::DoCancel();
    if (view)
        view->Repaint();
}
