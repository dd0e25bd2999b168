/*
 * Reacts to the pointer and keys while no other tool runs, and holds the edits these lead to. A
 * press selects through DoSelect, and a held move then starts a drag tool chosen by what was hit.
 * Hit object and edge come from the base class, which finds them before the handlers here are
 * called. Deleting a point, inserting one and editing properties each open a change group, so that
 * each can be undone as one step.
 */
#include "workspace/tools/qvMaNone.h"

#include "model/qvChangeGroups.h"
#include "model/qvObjectGuard.h"
#include "pages/qvDrawList.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"
#include "platform/qvKeys.h"
#include "workspace/tools/qvActiveView.h"
#include "workspace/tools/qvDragTools.h"
#include "workspace/tools/qvFloatingHint.h"
#include "workspace/tools/qvMouseActionStack.h"
#include "workspace/tools/qvToolView.h"

// Without a "Job" ancestor the climb ends at the object that has no parent, which is the page
// itself when it stands alone.
TqvTreeObject* JobOfPage(TqvPage* APage)
{
    if (!APage)
        return nullptr;
    if (TqvTreeObject* job = APage->ParentOfType(QStringLiteral("Job"), false))
        return job;
    TqvTreeObject* top = APage;
    while (top->Parent())
        top = top->Parent();
    return top;
}

void ClearJobSelection(TqvPage* APage)
{
    if (TqvTreeObject* job = JobOfPage(APage))
        job->ClearSelectedTree();
}

// Two lookups are tried for a section, the ancestor first and then its takeoff item. Anything
// else, or a section with neither, is edited itself.
TqvTreeObject* ObjectToEdit(TqvTreeObject* AObject)
{
    if (auto* section = AsSection(AObject)) {
        if (TqvTreeObject* item = section->ParentOfType(QStringLiteral("Takeoff Item"), false))
            return item;
        if (TqvTakeoffItem* item = section->ParentTakeoffItem())
            return item;
    }
    return AObject;
}

void EditOnPlan(TqvTreeObject* AObject)
{
    if (!AObject)
        return;
    // What the dialog changes is one undo step; its Cancel leaves none.
    TqvGuardedRef<TqvTreeObject> alive(AObject);
    const uint32_t group = NewChangeGroup(QStringLiteral("Properties"));
    // Editing may delete the object. The changes are then kept even when DoEdit returns false,
    // because the deletion belongs to the same group.
    if (AObject->DoEdit(QStringLiteral("Image")) || !alive.Get())
        PostChanges();
    else
        CancelChangesTo(group);
}

TqvPoint* InsertPointOnEdge(TqvDrawObject* AObject, int AIndex, const TFloatPoint& APoint, TPointType AType)
{
    if (!AObject)
        return nullptr;
    const uint32_t group = NewChangeGroup(QStringLiteral("Add Point"));
    try {
        AObject->SetBoxMode(bmNone);
        TqvPointList* points = AObject->GetPoints();
        auto* point = new TqvPoint();
        // Between the edge's two points: the list orders by order index.
        point->ForceOrderIndex(points->MakeOrderIndexForInsert(AIndex));
        points->Add(point);
        point->SetPoint(APoint);
        if (AType != ptNormal)
            point->SetPointType(AType);
        AObject->SetSelected(true);
        if (auto* cut = dynamic_cast<TqvSubtractSection*>(AObject))
            if (auto* parent = AsSection(cut->Parent()))
                parent->SetSelected(true);
        // Called last, when the point already has its place in the list, its position and its
        // type.
        point->DoOnNew();
        PostChanges();
        return point;
    } catch (...) {
        // A failure on the way undoes everything since the group was opened, the change of box
        // mode included, before the caller sees the exception.
        CancelChangesTo(group);
        throw;
    }
}

// Only the left button selects on the press; the right one does so on its release, in OnMouseUp.
void TmaNone::OnMouseDown(bool& Handled)
{
    if (MouseDownButton() != mbLeft)
        return;
    DoSelect();
    Handled = true;
}

void TmaNone::OnMouseMove(bool& Handled)
{
    TqvPage* page = GetPage();
    // The raw positions are compared, since snapping could make the two differ with the pointer at
    // rest. The drag tool is still given the snapped press position.
    if (LeftMouseIsDown() && !(RealMouseMovePos() == Info().FRealMouseDownPos)) {
        const TFloatPoint start = MouseDownPos();
        TqvObject* hit = GetHitObject();
        if (!hit) {
            TMouseAction::Start<TmaDragSelect>(start);
            Handled = true;
        } else if (dynamic_cast<TqvPoint*>(hit)) {
            TMouseAction::Start<TmaDragNode>(start);
        } else {
            TMouseAction::Start<TmaDragObject>(start);
        }
    }
    // The hovered object follows the pointer in every case (the drag tools
    // share it).
    TqvDrawObjectList* list = TqvPage::GetDrawList(page);
    // Tested at the raw position as well. Without a page list nothing is hovered.
    SetHitObject(list ? list->HitTest(RealMouseMovePos(), ToolZoomScale()) : nullptr);
}

void TmaNone::OnMouseUp()
{
    TqvPage* page = GetPage();
    switch (MouseUpButton()) {
    case mbLeft:
        // A left click on empty paper selects the page itself, whereas a right click there leaves
        // nothing selected.
        if (page && !GetHitObject())
            SelectedObjects()->SetSelectedObject(page);
        break;
    case mbRight:
        DoSelect();
        // The popup menu then applies to the clicked object or to nothing.
        if (page && !GetHitObject())
            ClearJobSelection(page);
        break;
    case mbMiddle: break;
    }
}

void TmaNone::KeyDown(int& Key, TShiftState Shift, bool& Handled)
{
    // An Esc that something else has already handled leaves the selection alone.
    if (Key == qvKeys::VK_ESCAPE && !Handled)
        ClearJobSelection(GetPage());
    TMouseAction::KeyDown(Key, Shift, Handled);
}

void TmaNone::CreateFloatingHint() { FFloatingHint = MakeSectionFloatingHint(GetHitObject()); }

void TmaNone::DoubleClick(bool& Handled)
{
    TqvObject* hit = GetHitObject();
    // 1. A point is deleted unless its object would fall below its minimum.
    if (auto* point = dynamic_cast<TqvPoint*>(hit)) {
        TqvDrawObject* owner = point->DrawObject();
        // With a minimum of 3, an outline of 3 points keeps them all and one of 4 may lose one. A
        // refusal returns at once, so the double click does not go on to the steps below.
        if (owner && owner->GetRecordOptions().MinPoints >= owner->GetPoints()->PointCount())
            return;
        NewChangeGroup(QStringLiteral("Delete Point"));
        point->Delete();
        PostChanges();
        Handled = true;
        return;
    }
    // 2. A point is inserted where the outline was hit.
    TqvPage* page = GetPage();
    const TqvEdgeHit& edge = EdgeHitTestRef();
    TqvDrawObject* edged = edge.Hit ? edge.DrawObject.Get() : nullptr;
    // The edge counts when its object is selected or when nothing else was hit; an unselected
    // object's edge does not take the click from another object.
    if (page && edged && (edged->GetSelected() || !hit)) {
        // A locked object, or one at its most points, takes none.
        if (!edged->GetLocked() && edged->GetPoints()->PointCount() < edged->GetRecordOptions().MaxPoints) {
            InsertPointOnEdge(edged, edge.PointIndex, edge.EdgePoint, ptNormal);
            Handled = true;
        }
        // Returns even when no point was added, so a double click on the outline of a locked or
        // full object does not open its properties.
        return;
    }
    // 3. Otherwise the properties of what was hit.
    if (hit && !Handled) {
        auto* tree = dynamic_cast<TqvTreeObject*>(hit);
        if (auto* point = dynamic_cast<TqvPoint*>(hit))
            tree = point->DrawObject();
        if (tree) {
            EditOnPlan(ObjectToEdit(tree));
            Handled = true;
        }
    }
}
