/*
 * Declares the z-ordered list of a page's objects and the result record of its edge test. Objects
 * come in through Add and go out through Extract, both called by the object itself as its page
 * link changes. Queries and operations walk FList from index 0, and focus is kept as a plain
 * pointer beside it. Static overloads accept a null list, for callers that may have no page at
 * hand.
 */
#pragma once
// A page's draw objects in z-order: index 0 lies on top, is drawn last and is
// hit first. The list does not own its objects; they enter and leave it
// through their page link.
#include "model/qvTreeObjects.h"
#include "pages/qvPoints.h"

#include <QList>

class TqvDrawObject;

// Filled by TqvDrawObjectList::EdgeHitTest. The other fields carry meaning when Hit is true.
struct TEdgeHitTest
{
    bool Hit = false;
    // Borrowed, like the entries of the list itself.
    TqvDrawObject* DrawObject = nullptr;
    // The foot of the perpendicular from the tested point to the edge's line, not the tested point
    // itself.
    TFloatPoint EdgePoint;
    // The index of the point that ends the edge, counted from 1 for the first edge. For the
    // closing edge it equals the point count, so it can lie one past the last valid index.
    int PointIndex = 0;
};

class TqvDrawObjectList
{
public:
    TqvDrawObjectList() = default;
    ~TqvDrawObjectList();
    // Copying is barred because two lists holding the same objects would each clear their page
    // links on destruction.
    TqvDrawObjectList(const TqvDrawObjectList&) = delete;
    TqvDrawObjectList& operator=(const TqvDrawObjectList&) = delete;

    // Membership and focus.
    void Add(TqvDrawObject* ADrawObject);
    // The index must lie within 0 to Count() - 1; QList::at does not extend or wrap it.
    TqvDrawObject* Items(int Index) const { return FList.at(Index); }
    TqvDrawObject* operator[](int Index) const { return FList.at(Index); }
    int Count() const { return int(FList.size()); }
    // A linear search that gives -1 for an absent object. The cast merely matches the list's
    // element type; the object is not changed.
    int IndexOf(const TqvDrawObject* AObject) const { return int(FList.indexOf(const_cast<TqvDrawObject*>(AObject))); }
    bool Contains(const TqvDrawObject* AObject) const { return IndexOf(AObject) >= 0; }
    // Takes the object out (never frees it); the object then knows no page.
    TqvDrawObject* Extract(TqvDrawObject* AObject);
    const QList<TqvDrawObject*>& List() const { return FList; }
    // Not const, because it replaces a missing or stale focus with the first selected object.
    TqvDrawObject* GetFocusedObject();
    // Logs a message and returns null when AList is null.
    static TqvDrawObject* GetFocusedObject(TqvDrawObjectList* AList);
    void SetFocusedObject(TqvDrawObject* AValue);
    // The focused object as stored, without the fallbacks of GetFocusedObject.
    TqvDrawObject* FocusedRaw() const { return FFocusedObject; }

    // Z-order.
    void BringToFront(TqvDrawObject* AObject);
    void SendToBack(TqvDrawObject* AObject);
    void SendSelectedToFront();
    void SendSelectedToBack();
    double GetMinZOrder() const;
    double GetMaxZOrder() const;

    // Hit tests.
    TqvPoint* PointHitTest(const TFloatPoint& APoint, double AScale);
    TqvDrawObject* ObjectHitTest(const TFloatPoint& APoint, double AScale);
    // A TqvPoint, a TqvDrawObject or nil.
    TqvObject* HitTest(const TFloatPoint& APoint, double AScale);
    bool EdgeHitTest(const TFloatPoint& APoint, TEdgeHitTest& AResult, double AScale);
    // APoint is changed only when the result is true.
    bool GetSnapPoint(const TFloatPoint& AReferencePoint, TFloatPoint& APoint, double ADistance);

    // Selection.
    void ClearSelected();
    void ClearSelectedPoints();
    // Returns how many visible objects lie in the rectangle, not how many changed.
    int SelectObjectsInRect(const TFloatRect& ARect, bool Select, bool OppositeIfNot);
    int SelectPointsInRect(const TFloatRect& ARect, bool Select, bool OppositeIfNot);
    void GetSelected(TqvSimpleTreeObjectList* AList) const;
    TqvDrawObject* GetFirstSelected() const;
    static TqvDrawObject* GetFirstSelected(const TqvDrawObjectList* AList) { return AList ? AList->GetFirstSelected() : nullptr; }
    int SelectedCount() const;
    int SelectedPointsCount() const;
    // Adds to AList without clearing it; the points still belong to their objects.
    void GetSelectedPoints(TqvSimplePointList* AList) const;
    TFloatRect SelectedItemsBounds() const;

    // Dragging.
    void SetOrigins(const TFloatPoint& AMousePosition);
    void AdjustMovePosition(const TFloatPoint& AMousePosition);
    void AdjustPointsMovePosition(const TFloatPoint& AMousePosition);
    void AdjustPointsOriginMovePoint(double OffsetX, double OffsetY);
    void AllowMove();
    void ClearAllowMove();
    void ResetSelectedToOriginal();
    void Move(double OffsetX, double OffsetY);
    static void Move(TqvDrawObjectList* AList, double OffsetX, double OffsetY) { if (AList) AList->Move(OffsetX, OffsetY); }
    void DoOnPointsMoved();
    void DeleteSelectedPoints();

    // Transforms.
    void Rotate90(TRotateDirection ADirection, const TFloatPoint& APivot);
    void RotateSelected90(TRotateDirection ADirection);
    void Rotate(const TFloatPoint& APivot, double ADegrees);
    void Flip(TFlipDirection ADirection, const TFloatRect& AAxisRect);
    void FlipSelected(TFlipDirection ADirection);
    void RotateSelectedPointsSymbols(double AAmount);

    // Visibility and locks.
    void SetSelectedVisible(bool AVisible);
    void SetVisibleByType(const QString& AType, bool AVisible);
    // Not const, since it goes through GetFocusedObject.
    bool GetSelectedLocked();
    void ToggleSelectedLocked();
    int SectionCount() const;
    static int SectionCount(const TqvDrawObjectList* AList) { return AList ? AList->SectionCount() : 0; }
    int VisibleSectionCount() const;
    void SetSectionsVisible(bool AVisible);
    int AnnotationCount() const;
    int VisibleAnnotationCount() const;
    void SetAnnotationsVisible(bool AVisible);

    // Queries (new lists; the caller frees them).
    TqvSimpleTreeObjectList* GetAllOfType(const QString& AType) const;
    TqvSimpleTreeObjectList* GetAllOfClass(TqvClass AClass) const;

    void ScaleChanged();

private:
    // ADefault is also what an object without the property yields, so callers choose how such
    // objects sort.
    static double ZOrderOf(TqvDrawObject* AObject, double ADefault);
    static void SetZOrder(TqvDrawObject* AObject, double AValue);
    static bool IsSection(const TqvDrawObject* AObject);
    static bool IsAnnotation(const TqvDrawObject* AObject);

    // Sorted by ascending ZOrder. Code that moves an entry has to store a matching ZOrder, or Add
    // will misplace later objects.
    QList<TqvDrawObject*> FList;
    // Null or an object of this list; Extract clears it when that object leaves.
    TqvDrawObject* FFocusedObject = nullptr;
};
