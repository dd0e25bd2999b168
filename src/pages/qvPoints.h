#pragma once
// Points of page objects and the point lists that hold them: positions in
// image pixels (single precision), arc points with their generated children,
// box layouts, transforms, hit tests, snapping and the points XML kept in a
// draw object's "DigitizerData".
#include "model/qvObjects.h"
#include "pages/qvGeometry.h"

#include <QImage>
#include <QString>

class TqvPointList;
class TqvDrawObject;

enum TPointType { ptNormal = 0, ptArc = 1, ptArcChild = 2 };
enum TArcPointType { apSegments = 0, apDegrees = 1 };
enum TBoxMode { bmNone = 0, bm4Point = 1, bm8Point = 2 };
enum TRotateDirection { rdRight = 0, rdLeft = 1, rd180 = 2 };
enum TFlipDirection { fdHorizontal = 0, fdVertical = 1 };
enum TLineSide { lsLeft = 0, lsCenter = 1, lsRight = 2 };

// A set of point kinds.
class TPointTypes
{
public:
    constexpr TPointTypes() = default;
    constexpr TPointTypes(std::initializer_list<TPointType> ATypes)
    {
        for (auto t : ATypes) FBits |= uint8_t(1u << t);
    }
    constexpr bool Contains(TPointType AType) const { return FBits & (1u << AType); }

private:
    uint8_t FBits = 0;
};
constexpr TPointTypes cAllPointTypes{ptNormal, ptArc, ptArcChild};

// Arcs are drawn with at most one segment per pixel of the page's diagonal;
// without a page (or before its image size is known) with at most this many.
constexpr int cDefaultMaxArcSegments = 10000;
// The generated arc points of one list together, whatever its arcs ask for.
constexpr int cMaxArcChildrenPerList = 250000;

// Formats a number as stored in the points XML: general format with up to 15
// significant digits, "." always, scientific only below 0.00001 or beyond 15
// integer digits (1E-7).
QString PointsFloatToStr(double AValue);

// ---- TqvPoint ----------------------------------------------------------------------
class TqvPoint : public TqvObject
{
    QV_CLASS(TqvPoint)
public:
    TqvPoint();

    TFloatPoint Point() const { return {FX, FY}; }
    TFloatPoint OriginalPoint() const { return {FOrigX, FOrigY}; }
    TFloatPoint OriginMovePoint() const { return {FMoveX, FMoveY}; }
    TPointType PointType() const { return FPointType; }
    TArcPointType ArcPointType() const { return FArcPointType; }
    int32_t ArcSegmentCount() const { return FArcSegmentCount; }
    int32_t ArcDegreesPerNode() const { return FArcDegreesPerNode; }
    double SymbolRotate() const { return FSymbolRotate; }

    void SetPoint(const TFloatPoint& AValue);
    void SetX(float AValue) { SetPoint({AValue, FY}); }
    void SetY(float AValue) { SetPoint({FX, AValue}); }
    void SetPointType(TPointType AValue);
    void SetArcPointType(TArcPointType AValue);
    void SetArcSegmentCount(int32_t AValue);
    void SetArcDegreesPerPoint(int32_t AValue);
    void SetSymbolRotate(double AValue);

    TqvPoint* Next(bool Wrap) const { return static_cast<TqvPoint*>(TqvObject::Next(Wrap)); }
    TqvPoint* Prev(bool Wrap) const { return static_cast<TqvPoint*>(TqvObject::Prev(Wrap)); }
    // The nearest previous point that is not an arc child.
    TqvPoint* PrevPoint(bool Wrap) const;
    TqvPointList* List() const;
    // The owning draw object (nil when the list has another owner).
    TqvDrawObject* DrawObject() const;

    bool HitTest(const TFloatPoint& APoint, double AScale) const;
    bool InRect(const TFloatRect& ARect) const;
    int SelectIfInRect(const TFloatRect& ARect, bool Select, bool OppositeIfNot);

    void Move(double OffsetX, double OffsetY);
    void Rotate90(TRotateDirection ADirection, const TFloatPoint& APivot);
    void Rotate(const TFloatPoint& APivot, double ADegrees);
    void Flip(TFlipDirection ADirection, const TFloatRect& AAxisRect);
    void RotateSymbol(double AAmount) { SetSymbolRotate(FSymbolRotate - AAmount); }

    void SetOrigin(const TFloatPoint& AMousePosition);
    void OffsetMoveOrigin(double OffsetX, double OffsetY);
    void AdjustMovePosition(const TFloatPoint& AMousePosition);
    void ResetToOriginal() { SetPoint(OriginalPoint()); }

    void Draw(QImage& ABuffer, const TFloatRect& AViewRect, bool ALocked) const;

    // Writes and reads one "Point" element (pugixml node handles).
    void SaveToXML(void* ANode) const;
    void LoadFromXML(const void* ANode);

    // Called by the pointer tools after they add a point by hand.
    void DoOnNew();

    void DoChanged(TChangedFlags AFlags) override;
    void DoBeforeChanged(TChangedFlags AFlags) override;
    void Delete() override;

private:
    friend class TqvPointList;
    // Forgets the list, which has already taken the point out of its items.
    void LeaveListQuietly() { FParentList = nullptr; }

    float FX = -1, FY = -1;
    float FOrigX = -1, FOrigY = -1;
    float FMoveX = 0, FMoveY = 0;
    TPointType FPointType = ptNormal;
    int32_t FArcSegmentCount = 20;
    int32_t FArcDegreesPerNode = 0;
    TArcPointType FArcPointType = apSegments;
    double FSymbolRotate = 0;
};

// ---- Non-owning point list --------------------------------------------------------------
class TqvSimplePointList : public TqvSimpleObjectList
{
public:
    TqvPoint* GetItem(int Index) const { return static_cast<TqvPoint*>(FList.at(Index)); }
    TqvPoint* operator[](int Index) const { return GetItem(Index); }
    TqvPoint* Items(int Index) const { return GetItem(Index); }
};

// ---- TqvPointList -----------------------------------------------------------------------
class TqvPointList : public TqvObjectList
{
public:
    explicit TqvPointList(TqvObject* AOwner = nullptr);
    ~TqvPointList() override;

    void DoChanged(TChangedFlags AFlags) override;
    void DoBeforeChanged(TChangedFlags AFlags) override;
    void DoBeginUpdate() override;
    void DoEndUpdate() override;
    void DoEndLoading() override;

    // A new point at the end. A box whose points are kept (box mode, not
    // updating, locked or loading) that already holds them all refuses it
    // with an EqvException: the box rewrite would drop it again while it is
    // still being added.
    TqvPoint* New();
    TqvPoint* Items(int Index) const { return static_cast<TqvPoint*>(FList.at(Index)); }
    TqvPoint* GetItem(int Index) const { return Items(Index); }
    TqvPoint* operator[](int Index) const { return Items(Index); }
    TqvPoint* First() const { return static_cast<TqvPoint*>(TqvObjectList::First()); }
    TqvPoint* Last() const { return static_cast<TqvPoint*>(TqvObjectList::Last()); }
    TqvPoint* LastPoint() const;
    using TqvObjectList::Count;
    int Count(TPointTypes APointTypes) const;
    int PointCount() const { return Count(TPointTypes{ptNormal, ptArc}); }
    int SelectedCount() const;
    TqvDrawObject* DrawObject() const;

    void GetPoints(TqvSimplePointList* AList, TPointTypes APointTypes) const;
    TqvSimplePointList* GetPoints(TPointTypes APointTypes) const; // caller frees
    void GetPoints(TArrayOfFloatPoint& APoints, TPointTypes APointTypes) const;
    TArrayOfFloatPoint GetPointsAsArray(bool AutoClose, TPointTypes APointTypes = cAllPointTypes) const;

    void Delete(int AIndex);
    void DeleteSelected();
    void ClearArcChilds();

    TFloatRect Bounds() const;
    TFloatPoint Centroid() const;
    TqvPoint* HitTest(const TFloatPoint& APoint, double AScale) const;
    bool InRect(const TFloatRect& ARect) const;
    int SelectPointsInRect(const TFloatRect& ARect, bool Select, bool OppositeIfNot);
    bool GetSnapPoint(const TFloatPoint& AReferencePoint, TFloatPoint& APoint, double ADistance) const;

    void Move(double OffsetX, double OffsetY);
    void Rotate90(TRotateDirection ADirection, const TFloatPoint& APivot);
    void Rotate(const TFloatPoint& APivot, double ADegrees);
    void Flip(TFlipDirection ADirection, const TFloatRect& AAxisRect);
    void RotateSelectedSymbols(double AAmount);
    void SetOrigins(const TFloatPoint& AMousePosition);
    void AdjustOriginMovePoints(double OffsetX, double OffsetY);
    void AdjustMovePosition(const TFloatPoint& AMousePosition);
    void AdjustPointsMovePosition(const TFloatPoint& AMousePosition);
    void ResetToOriginal();

    void InvalidateArcs() { ArcsValid = false; }
    // The most segments one arc of this list is divided into.
    int MaxArcSegments() const;
    void ValidateArcs();
    void RefreshArcs();

    TBoxMode GetBoxMode() const;
    void SetBoxMode(TBoxMode AValue) { BoxMode = AValue; }
    void UpdateAsBox(const TFloatRect& ARect);
    void UpdateAs8PointBox(const TFloatRect& ARect);
    void LockUpdateBox(bool ALock) { FLockUpdateBox = ALock; }
    bool UpdateBoxLocked() const { return FLockUpdateBox; }
    void PointChanged(int APointIndex);

    // A fresh XML text of the list.
    QString AsXML() const;
    // The text of the list as of its last reported change or load. A change
    // only marks it stale; it is built here, once, when next read, so adding
    // points one at a time does not rebuild the text of every point each time.
    const QString& CachedXML() const;
    void UpdateFromXML(const QString& AXMLString);

    void SortByDistance();
    void Draw(QImage& ABuffer, const TFloatRect& AViewRect, bool ALocked) const;

    int NodeSize() const;

    bool RefreshingArcs = false;
    TBoxMode BoxMode = bmNone;
    bool UpdatingBox = false;
    bool NeedsArcRefresh = false;
    bool UpdatingFromXML = false;
    bool ArcsValid = false;

private:
    // A new point placed at AIndex (notified like New).
    TqvPoint* InsertNew(int AIndex);
    // Order indexes 0, 1, 2 ... in list order, without notification.
    void RenumberQuietly();

    // Marks the cached text stale (built again by CachedXML).
    void XMLChanged() { FXMLStale = true; }

    mutable QString FAsXML;
    mutable bool FXMLStale = false;
    bool FLockUpdateBox = false;
};
