/*
 * Keeps a page's draw objects ordered by their ZOrder property and passes page-wide operations on
 * to them: hit tests, selection, dragging, rotation, flipping, visibility and locks. The position
 * in FList is the working order and ZOrder its stored counterpart, so the methods that move an
 * object to either end update both. Searches for a single hit start at index 0, so the upper
 * object wins. Some loops run over a copy of the list, monitored where scripts may delete objects
 * meanwhile. A drag needs SetOrigins first; the adjusting calls then reach the selected objects.
 */
#include "pages/qvDrawList.h"

#include "base/qvActionLog.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvServices.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvSections.h"

#include <cmath>
#include <memory>

namespace {
// A class of another unit by its class name (sections answer no identifier
// of their own, so the registry cannot name them); false while that unit is
// absent.
bool IsOfClass(const TqvDrawObject* AObject, const char* AClassName) { return ClassNamed(AObject, AClassName); }
}

TqvDrawObjectList::~TqvDrawObjectList()
{
    // The objects are not deleted here. Each one drops its page link, which would otherwise still
    // point at the page whose list is going away.
    for (TqvDrawObject* o : FList)
        o->ClearPage();
}

double TqvDrawObjectList::ZOrderOf(TqvDrawObject* AObject, double ADefault)
{
    // The default serves twice: when the property is missing, and as the fallback while its result
    // is turned into a number.
    TqvProperty* p = AObject->Properties()->ByName(QStringLiteral("ZOrder"));
    return p ? p->ResultAsFloat(ADefault) : ADefault;
}

void TqvDrawObjectList::SetZOrder(TqvDrawObject* AObject, double AValue)
{
    AObject->Properties()->SetValue(QStringLiteral("ZOrder"), Value(AValue), TqvNumberProperty::StaticClass());
}

bool TqvDrawObjectList::IsSection(const TqvDrawObject* AObject) { return IsOfClass(AObject, "TqvSection"); }

bool TqvDrawObjectList::IsAnnotation(const TqvDrawObject* AObject)
{
    return IsOfClass(AObject, "TqvNote") || IsOfClass(AObject, "TqvHighlighter") || IsOfClass(AObject, "TqvDimension");
}

// ---- Membership and focus ------------------------------------------------------------------

void TqvDrawObjectList::Add(TqvDrawObject* ADrawObject)
{
    if (!ADrawObject || Contains(ADrawObject))
        return;
    double z = ZOrderOf(ADrawObject, -1);
    if (z == -1) {
        SetZOrder(ADrawObject, 0);
        z = 0;
    }
    // Inserts before the first entry whose order is not below z, so a newcomer lands above objects
    // of equal order. With orders 0, 1, 2 and z = 1 it goes to index 1, ahead of the old 1. The
    // scan relies on FList already being sorted in ascending order.
    for (qsizetype i = 0; i < FList.size(); ++i)
        if (!(ZOrderOf(FList[i], 0) < z)) {
            FList.insert(i, ADrawObject);
            return;
        }
    FList.append(ADrawObject);
}

TqvDrawObject* TqvDrawObjectList::Extract(TqvDrawObject* AObject)
{
    // removeOne doubles as the membership test: an object of another list, or null, leaves focus
    // and page link untouched.
    if (!FList.removeOne(AObject))
        return nullptr;
    // The focus must not outlive membership, or FocusedRaw would hand out an object that has left
    // the page.
    if (FFocusedObject == AObject)
        FFocusedObject = nullptr;
    AObject->ClearPage();
    return AObject;
}

TqvDrawObject* TqvDrawObjectList::GetFocusedObject(TqvDrawObjectList* AList)
{
    if (!AList) {
        AddToActionLog(QStringLiteral("** qvDrawObjectList doesn't exist"));
        return nullptr;
    }
    return AList->GetFocusedObject();
}

TqvDrawObject* TqvDrawObjectList::GetFocusedObject()
{
    // A stored focus that is no longer in the list is dropped first. The first selected object
    // then takes its place and is stored as the new focus, so this getter changes state;
    // FocusedRaw reads without doing so.
    if (FFocusedObject && !Contains(FFocusedObject))
        FFocusedObject = nullptr;
    if (!FFocusedObject)
        FFocusedObject = GetFirstSelected();
    return FFocusedObject;
}

// An object outside the list, or null, clears the focus instead of being stored.
void TqvDrawObjectList::SetFocusedObject(TqvDrawObject* AValue) { FFocusedObject = Contains(AValue) ? AValue : nullptr; }

// ---- Z-order ---------------------------------------------------------------------------------

double TqvDrawObjectList::GetMinZOrder() const
{
    if (FList.isEmpty())
        return 0;
    // Starting from a real entry rather than 0 matters: with orders 3 and 5 the minimum is 3, not
    // 0.
    double m = ZOrderOf(FList.first(), 0);
    for (TqvDrawObject* o : FList)
        m = std::min(m, ZOrderOf(o, 0));
    return m;
}

double TqvDrawObjectList::GetMaxZOrder() const
{
    if (FList.isEmpty())
        return 0;
    double m = ZOrderOf(FList.first(), 0);
    for (TqvDrawObject* o : FList)
        m = std::max(m, ZOrderOf(o, 0));
    return m;
}

void TqvDrawObjectList::BringToFront(TqvDrawObject* AObject)
{
    const int i = IndexOf(AObject);
    // Covers both an object that is not in the list (-1) and one that is already on top (0). The
    // latter keeps its ZOrder.
    if (i <= 0)
        return;
    // Truncation keeps new orders whole and still below the minimum: 0.5 gives -0.5 and then 0,
    // and -1.5 gives -2.5 and then -2.
    const double z = std::trunc(GetMinZOrder() - 1);
    FList.move(i, 0);
    SetZOrder(AObject, z);
}

void TqvDrawObjectList::SendToBack(TqvDrawObject* AObject)
{
    const int i = IndexOf(AObject);
    if (i < 0 || i == Count() - 1)
        return;
    // The mirror of BringToFront: a maximum of 2.5 gives 3.5 and then 3, which is still above
    // every order in the list.
    const double z = std::trunc(GetMaxZOrder() + 1);
    FList.move(i, Count() - 1);
    SetZOrder(AObject, z);
}

void TqvDrawObjectList::SendSelectedToBack()
{
    // The selection is collected first because SendToBack reorders FList, which would upset a loop
    // running over it.
    QList<TqvDrawObject*> selected;
    for (TqvDrawObject* o : FList)
        if (o->GetSelected())
            selected.append(o);
    // Going from top to bottom keeps the selected objects in their relative order. With B and D
    // selected in A B C D, sending B gives A C D B, and sending D then gives A C B D.
    for (TqvDrawObject* o : selected)
        SendToBack(o);
}

void TqvDrawObjectList::SendSelectedToFront()
{
    QList<TqvDrawObject*> selected;
    for (TqvDrawObject* o : FList)
        if (o->GetSelected())
            selected.append(o);
    // Runs backwards because each object brought to the front lands above the previous one. With B
    // and D selected in A B C D, D goes first (D A B C), then B (B D A C), so B stays above D.
    for (qsizetype i = selected.size() - 1; i >= 0; --i)
        BringToFront(selected[i]);
}

// ---- Hit tests ---------------------------------------------------------------------------------

TqvPoint* TqvDrawObjectList::PointHitTest(const TFloatPoint& APoint, double AScale)
{
    // Locked objects offer no points here, although ObjectHitTest can still find them as a whole.
    for (TqvDrawObject* o : FList)
        if (o->GetVisible() && !o->GetLocked())
            if (TqvPoint* p = o->PointHitTest(APoint, AScale))
                return p;
    return nullptr;
}

TqvDrawObject* TqvDrawObjectList::ObjectHitTest(const TFloatPoint& APoint, double AScale)
{
    // Selected objects first, so a selected object behind another stays
    // reachable.
    for (int pass = 0; pass < 2; ++pass)
        for (TqvDrawObject* o : FList)
            if (o->GetVisible() && o->GetSelected() == (pass == 0) && o->HitTest(APoint, AScale))
                return o;
    return nullptr;
}

TqvObject* TqvDrawObjectList::HitTest(const TFloatPoint& APoint, double AScale)
{
    // Points are tried before whole objects, otherwise the object beneath a point would take the
    // hit.
    if (TqvPoint* p = PointHitTest(APoint, AScale))
        return p;
    return ObjectHitTest(APoint, AScale);
}

bool TqvDrawObjectList::EdgeHitTest(const TFloatPoint& APoint, TEdgeHitTest& AResult, double AScale)
{
    // Reset first, so a miss leaves Hit false and no object from an earlier test.
    AResult = TEdgeHitTest();
    for (TqvDrawObject* o : FList) {
        if (!o->GetVisible())
            continue;
        TFloatPoint e;
        int index = 0;
        if (o->EdgeHitTest(APoint, e, index, AScale)) {
            AResult.Hit = true;
            AResult.DrawObject = o;
            AResult.EdgePoint = e;
            AResult.PointIndex = index;
            return true;
        }
    }
    return false;
}

bool TqvDrawObjectList::GetSnapPoint(const TFloatPoint& AReferencePoint, TFloatPoint& APoint, double ADistance)
{
    TFloatPoint best{99999, 99999};
    bool found = false;
    // All objects work on the same best point, so each one sees what those before it left there.
    for (TqvDrawObject* o : FList)
        if (o->GetVisible() && !IsSectionLabel(o))
            if (o->GetSnapPoint(AReferencePoint, best, ADistance))
                found = true;
    // The caller's point is written on success alone; without a snap it keeps its value.
    if (found)
        APoint = best;
    return found;
}

// ---- Selection ---------------------------------------------------------------------------------

void TqvDrawObjectList::ClearSelected()
{
    // The copy keeps the iteration valid if a selection change alters FList. QList shares its
    // data, so the copy costs little until that happens.
    const QList<TqvDrawObject*> items = FList;
    for (TqvDrawObject* o : items) {
        o->SetSelected(false);
        o->ClearSelectedPoints();
    }
}

void TqvDrawObjectList::ClearSelectedPoints()
{
    for (TqvDrawObject* o : FList)
        o->ClearSelectedPoints();
}

int TqvDrawObjectList::SelectObjectsInRect(const TFloatRect& ARect, bool Select, bool OppositeIfNot)
{
    int n = 0;
    const QList<TqvDrawObject*> items = FList;
    // The result counts the visible objects that lie in the rectangle, whether they were selected
    // or deselected. With Select and OppositeIfNot both true, visible objects outside it lose
    // their selection; hidden ones are left as they are.
    for (TqvDrawObject* o : items)
        if (o->GetVisible())
            n += o->SelectIfInRect(ARect, Select, OppositeIfNot);
    return n;
}

int TqvDrawObjectList::SelectPointsInRect(const TFloatRect& ARect, bool Select, bool OppositeIfNot)
{
    int n = 0;
    // No test for selection is needed here: TqvDrawObject::SelectPointsInRect answers 0 for
    // objects that are unselected or locked.
    for (TqvDrawObject* o : FList)
        n += o->SelectPointsInRect(ARect, Select, OppositeIfNot);
    return n;
}

void TqvDrawObjectList::GetSelected(TqvSimpleTreeObjectList* AList) const
{
    // Appends in z-order, top first, and does not empty AList beforehand.
    for (TqvDrawObject* o : FList)
        if (o->GetSelected())
            AList->Add(o);
}

TqvDrawObject* TqvDrawObjectList::GetFirstSelected() const
{
    for (TqvDrawObject* o : FList)
        if (o->GetSelected())
            return o;
    return nullptr;
}

int TqvDrawObjectList::SelectedCount() const
{
    int n = 0;
    for (TqvDrawObject* o : FList)
        if (o->GetSelected())
            ++n;
    return n;
}

int TqvDrawObjectList::SelectedPointsCount() const
{
    int n = 0;
    // GetPoints may first have to read pending point text, so even this count can trigger loading.
    for (TqvDrawObject* o : FList)
        n += o->GetPoints()->SelectedCount();
    return n;
}

void TqvDrawObjectList::GetSelectedPoints(TqvSimplePointList* AList) const
{
    for (TqvDrawObject* o : FList)
        for (TqvObject* p : o->GetPoints()->List())
            if (p->GetSelected())
                AList->Add(p);
}

TFloatRect TqvDrawObjectList::SelectedItemsBounds() const
{
    TFloatRect r;
    bool any = false;
    for (TqvDrawObject* o : FList) {
        if (!o->GetSelected())
            continue;
        const TFloatRect b = o->Bounds();
        // The first selected object supplies the starting rectangle, so the default one does not
        // widen the result. Left 2, Top 1, Right 5, Bottom 4 joined with 0, 3, 3, 9 gives 0, 1, 5,
        // 9. With nothing selected the default rectangle is returned.
        if (!any) {
            r = b;
            any = true;
        } else {
            r.Left = std::min(r.Left, b.Left);
            r.Top = std::min(r.Top, b.Top);
            r.Right = std::max(r.Right, b.Right);
            r.Bottom = std::max(r.Bottom, b.Bottom);
        }
    }
    return r;
}

// ---- Dragging -----------------------------------------------------------------------------------

void TqvDrawObjectList::SetOrigins(const TFloatPoint& AMousePosition)
{
    // Includes unselected objects, so an object selected after this call has an origin as well.
    for (TqvDrawObject* o : FList)
        o->SetOrigins(AMousePosition);
}

void TqvDrawObjectList::AdjustMovePosition(const TFloatPoint& AMousePosition)
{
    for (TqvDrawObject* o : FList)
        if (o->GetSelected())
            o->AdjustMovePosition(AMousePosition);
}

void TqvDrawObjectList::AdjustPointsMovePosition(const TFloatPoint& AMousePosition)
{
    for (TqvDrawObject* o : FList)
        if (o->GetSelected())
            o->AdjustPointsMovePosition(AMousePosition);
}

void TqvDrawObjectList::AdjustPointsOriginMovePoint(double OffsetX, double OffsetY)
{
    for (TqvDrawObject* o : FList)
        if (o->GetSelected())
            o->GetPoints()->AdjustOriginMovePoints(OffsetX, OffsetY);
}

void TqvDrawObjectList::AllowMove()
{
    // The flag overrides move lock and lock in GetAllowMove until ClearAllowMove or a deselection
    // resets it.
    for (TqvDrawObject* o : FList)
        if (o->GetSelected())
            o->AllowMove = true;
}

void TqvDrawObjectList::ClearAllowMove()
{
    for (TqvDrawObject* o : FList)
        o->AllowMove = false;
}

void TqvDrawObjectList::ResetSelectedToOriginal()
{
    for (TqvDrawObject* o : FList)
        if (o->GetSelected())
            o->ResetToOriginal();
}

void TqvDrawObjectList::Move(double OffsetX, double OffsetY)
{
    for (TqvDrawObject* o : FList)
        o->Move(OffsetX, OffsetY);
}

void TqvDrawObjectList::DoOnPointsMoved()
{
    // Scripts may delete objects: the monitored copy loses them.
    TqvSimpleObjectList copy;
    for (TqvDrawObject* o : FList)
        copy.Add(o);
    BeginMonitorList(&copy);
    try {
        // Works the copy off as a queue. Taking the first entry each time, rather than counting an
        // index, stays correct however many entries vanish during a script.
        while (copy.Count() > 0) {
            auto* o = static_cast<TqvDrawObject*>(copy.First());
            o->DoOnPointsMoved();
            copy.Remove(o);
        }
    } catch (...) {
        // The monitored copy lives on the stack, so it must be unregistered on the error path too,
        // before it goes out of scope.
        EndMonitorList(&copy);
        throw;
    }
    EndMonitorList(&copy);
}

void TqvDrawObjectList::DeleteSelectedPoints()
{
    TqvSimpleObjectList copy;
    for (TqvDrawObject* o : FList)
        copy.Add(o);
    // The copy is monitored for the same reason as in DoOnPointsMoved: an object may vanish while
    // the loop is running.
    BeginMonitorList(&copy);
    try {
        for (int i = 0; i < copy.Count(); ++i) {
            auto* o = static_cast<TqvDrawObject*>(copy.GetItem(i));
            if (o->GetBoxMode() == bmNone) // a box keeps its points
                o->GetPoints()->DeleteSelected();
        }
    } catch (...) {
        EndMonitorList(&copy);
        throw;
    }
    EndMonitorList(&copy);
}

// ---- Transforms ----------------------------------------------------------------------------------

void TqvDrawObjectList::Rotate90(TRotateDirection ADirection, const TFloatPoint& APivot)
{
    for (TqvDrawObject* o : FList)
        o->Rotate90(ADirection, APivot);
}

void TqvDrawObjectList::RotateSelected90(TRotateDirection ADirection)
{
    // The centre is taken once, before anything turns. All selected objects then share one pivot
    // and keep their arrangement, whereas bounds read during the loop would shift.
    const TFloatPoint c = CenterOfFloatRect(SelectedItemsBounds());
    for (TqvDrawObject* o : FList)
        if (o->GetSelected())
            o->Rotate90(ADirection, c);
}

void TqvDrawObjectList::Rotate(const TFloatPoint& APivot, double ADegrees)
{
    for (TqvDrawObject* o : FList)
        o->Rotate(APivot, ADegrees);
}

void TqvDrawObjectList::Flip(TFlipDirection ADirection, const TFloatRect& AAxisRect)
{
    for (TqvDrawObject* o : FList)
        o->Flip(ADirection, AAxisRect);
}

void TqvDrawObjectList::FlipSelected(TFlipDirection ADirection)
{
    // One axis rectangle, read before the first flip, mirrors the selection as a group instead of
    // each object in its own place.
    const TFloatRect r = SelectedItemsBounds();
    for (TqvDrawObject* o : FList)
        if (o->GetSelected())
            o->Flip(ADirection, r);
}

void TqvDrawObjectList::RotateSelectedPointsSymbols(double AAmount)
{
    for (TqvDrawObject* o : FList)
        if (o->GetSelected())
            o->RotateSelectedPointsSymbols(AAmount);
}

// ---- Visibility and locks -------------------------------------------------------------------------

void TqvDrawObjectList::SetSelectedVisible(bool AVisible)
{
    const QList<TqvDrawObject*> items = FList;
    for (TqvDrawObject* o : items)
        if (o->GetSelected())
            o->SetVisible(AVisible);
}

void TqvDrawObjectList::SetVisibleByType(const QString& AType, bool AVisible)
{
    for (TqvDrawObject* o : FList)
        if (o->IsType(AType))
            o->SetVisible(AVisible);
}

bool TqvDrawObjectList::GetSelectedLocked()
{
    // The focused object decides for the whole selection. GetFocusedObject falls back to the first
    // selected one, so the search below runs when nothing is focused or selected, and then a
    // single locked object is enough.
    if (TqvDrawObject* f = GetFocusedObject())
        return f->GetLocked();
    for (TqvDrawObject* o : FList)
        if (o->GetLocked())
            return true;
    return false;
}

void TqvDrawObjectList::ToggleSelectedLocked()
{
    // The target state is fixed before the loop, so a mixed selection ends up uniform: if the
    // focused object is unlocked, all selected objects become locked.
    const bool lock = !GetSelectedLocked();
    for (TqvDrawObject* o : FList)
        if (o->GetSelected())
            o->SetLocked(lock);
}

int TqvDrawObjectList::SectionCount() const
{
    int n = 0;
    for (TqvDrawObject* o : FList)
        if (IsSection(o))
            ++n;
    return n;
}

int TqvDrawObjectList::VisibleSectionCount() const
{
    int n = 0;
    for (TqvDrawObject* o : FList)
        if (IsSection(o) && o->GetVisible())
            ++n;
    return n;
}

void TqvDrawObjectList::SetSectionsVisible(bool AVisible)
{
    for (TqvDrawObject* o : FList)
        if (IsSection(o))
            o->SetVisible(AVisible);
}

int TqvDrawObjectList::AnnotationCount() const
{
    int n = 0;
    for (TqvDrawObject* o : FList)
        if (IsAnnotation(o))
            ++n;
    return n;
}

int TqvDrawObjectList::VisibleAnnotationCount() const
{
    int n = 0;
    for (TqvDrawObject* o : FList)
        if (IsAnnotation(o) && o->GetVisible())
            ++n;
    return n;
}

void TqvDrawObjectList::SetAnnotationsVisible(bool AVisible)
{
    for (TqvDrawObject* o : FList)
        if (IsAnnotation(o))
            o->SetVisible(AVisible);
}

// ---- Queries ---------------------------------------------------------------------------------------

TqvSimpleTreeObjectList* TqvDrawObjectList::GetAllOfType(const QString& AType) const
{
    auto* l = new TqvSimpleTreeObjectList();
    for (TqvDrawObject* o : FList)
        if (o->IsType(AType))
            l->Add(o);
    return l;
}

TqvSimpleTreeObjectList* TqvDrawObjectList::GetAllOfClass(TqvClass AClass) const
{
    auto* l = new TqvSimpleTreeObjectList();
    // Matches by class ancestry, so descendants of AClass count too, while GetAllOfType asks each
    // object about its type.
    for (TqvDrawObject* o : FList)
        if (o->InheritsFrom(AClass))
            l->Add(o);
    return l;
}

void TqvDrawObjectList::ScaleChanged()
{
    for (TqvDrawObject* o : FList)
        o->ScaleChanged();
}
