#pragma once
// Snapping to the geometry of a CAD page: end points and centres of the
// drawing's entities near the pointer. TCADSnap holds the snap settings of
// one CAD image and answers, for a pointer position in the plan view's
// control pixels, the nearest snap point in the square of SnapDistance
// pixels around it. The snap points come from a spatial index built from
// the image's shown entities; the caller gives the mapping from drawing
// units to control pixels (the plan view's zoom, scroll and page placement).
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "pages/qvCADDrawing.h"
#include "pages/qvGeometry.h"

class TqvCADGraphic;

// The object-snap kinds. Only osEndPt and osCenter give snap points here;
// the others are kept in the mask and give none.
enum TObjectSnapState { osInsert, osEndPt, osCenter, osNode, osMiddle, osNormal, osNearest, osIntersection,
                        osExtension, osDisabled, osGrid, osOrtho, osPolar, osAngle };

class TObjectSnapMask
{
public:
    TObjectSnapMask() = default;
    TObjectSnapMask(std::initializer_list<TObjectSnapState> AStates)
    {
        for (TObjectSnapState s : AStates)
            Include(s);
    }
    bool Contains(TObjectSnapState AState) const { return (FBits & Bit(AState)) != 0; }
    void Include(TObjectSnapState AState) { FBits |= Bit(AState); }
    void Exclude(TObjectSnapState AState) { FBits &= ~Bit(AState); }
    // The mask without the members that need no walk over the entities
    // (grid, ortho, polar, angle).
    TObjectSnapMask EntityMembers() const
    {
        TObjectSnapMask m = *this;
        for (TObjectSnapState s : {osGrid, osOrtho, osPolar, osAngle})
            m.Exclude(s);
        return m;
    }
    friend bool operator==(const TObjectSnapMask&, const TObjectSnapMask&) = default;

private:
    static uint32_t Bit(TObjectSnapState AState) { return uint32_t(1) << unsigned(AState); }
    uint32_t FBits = 0;
};

// One snap point: where it is in drawing units and the entity it belongs to.
struct TCADSnapData
{
    QPointF CADPoint;
    int Entity = -1; // index into TqvCADSnapIndex::Entities()
    int Order = 0; // the point's place in drawing order
};

// A static grid over the snap points of a set of entities, in drawing units.
class TqvCADSnapIndex
{
public:
    // The end points (osEndPt: lines, polylines, arcs and open ellipses) and
    // centres (osCenter: arcs, circles, ellipses, bulged polyline segments)
    // of the entities, as the mask asks.
    TqvCADSnapIndex(std::vector<TqvCADSnapEntity> AEntities, const TObjectSnapMask& AMask);

    const std::vector<TqvCADSnapEntity>& Entities() const { return FEntities; }
    const std::vector<TCADSnapData>& Points() const { return FPoints; }
    int Count() const { return int(FPoints.size()); }
    // Calls AVisit(data) for every snap point inside ARect (drawing units,
    // edges included, finite), in no particular order.
    template <class F>
    void Query(const QRectF& ARect, F AVisit) const;

private:
    int CellX(double AX) const;
    int CellY(double AY) const;

    std::vector<TqvCADSnapEntity> FEntities;
    // Points sorted by cell; FCellStart[c] .. FCellStart[c + 1] are cell c's.
    std::vector<TCADSnapData> FPoints;
    std::vector<uint32_t> FCellStart;
    QRectF FBounds;
    int FCols = 0, FRows = 0;
    double FCellW = 1, FCellH = 1;
};

// The snap data nearest to the control point APoint within the square of
// ADistance pixels around it, AMap mapping drawing units to control pixels
// (see TCADSnap::GetPointData).
std::optional<TCADSnapData> FindCADSnapData(const TqvCADSnapIndex& AIndex, const QTransform& AMap,
                                            const QPoint& APoint, int ADistance);

class TCADSnap
{
public:
    explicit TCADSnap(TqvCADGraphic* AImage = nullptr);
    ~TCADSnap();
    TCADSnap(const TCADSnap&) = delete;
    TCADSnap& operator=(const TCADSnap&) = delete;

    // The snap data nearest to the control point within the square of
    // SnapDistance pixels around it; nothing without an image or when none
    // is there. Each snap point sits on the control pixel its drawing point
    // rounds to; among equally near pixels the first in row order (top row
    // first, each row from the left) wins, and within one pixel the entity
    // first in the drawing.
    std::optional<TCADSnapData> GetPointData(const QPoint& APoint);
    // On a find, SnapPoint becomes the data's drawing point in control
    // pixels and SnappedEntity its entity; true. Else false, both unchanged.
    bool IsNearSnapPoint(const QPoint& AVisiblePoint);

    // The entity of the last snap; nil before any or after osDisabled.
    const TqvCADSnapEntity* SnappedEntity() const { return FSnappedEntity ? &*FSnappedEntity : nullptr; }
    TFloatPoint SnapPoint() const { return FSnapPoint; }
    int SnapDistance() const { return FSnapDistance; }
    void SetSnapDistance(int AValue) { FSnapDistance = AValue; }
    TObjectSnapMask SnapMask() const { return FSnapMask; }
    // A change of the members that walk the entities rebuilds the snap
    // data; osDisabled also clears SnappedEntity.
    void SetSnapMask(const TObjectSnapMask& AValue);
    TqvCADGraphic* Image() const { return FCADImage; }
    // Kept for callers that freeze the snap data; not otherwise used.
    bool FreezeSnapMatrix() const { return FUseFrozenMatrix; }
    void SetFreezeSnapMatrix(bool AValue) { FUseFrozenMatrix = AValue; }

    // Drawing units (as TqvCADGraphic::Entities gives them) to control pixels.
    QTransform DrawingToControl() const { return FDrawingToControl; }
    void SetDrawingToControl(const QTransform& AValue) { FDrawingToControl = AValue; }
    // Drops the snap data; the next query builds it from the image again
    // (after a layer was shown or hidden, the layout or rotation changed).
    void InvalidateSnapData() { FIndex.reset(); }
    // The snap data, built on demand; nil without an image.
    const TqvCADSnapIndex* Index();

private:
    int FSnapDistance = 5;
    TqvCADGraphic* FCADImage = nullptr;
    TFloatPoint FSnapPoint;
    TObjectSnapMask FSnapMask;
    std::optional<TqvCADSnapEntity> FSnappedEntity;
    bool FUseFrozenMatrix = false;
    QTransform FDrawingToControl;
    std::unique_ptr<TqvCADSnapIndex> FIndex;
};

template <class F>
void TqvCADSnapIndex::Query(const QRectF& ARect, F AVisit) const
{
    if (FPoints.empty() || ARect.right() < FBounds.left() || ARect.left() > FBounds.right() ||
        ARect.bottom() < FBounds.top() || ARect.top() > FBounds.bottom())
        return;
    const int x0 = CellX(ARect.left()), x1 = CellX(ARect.right());
    const int y0 = CellY(ARect.top()), y1 = CellY(ARect.bottom());
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const size_t c = size_t(y) * size_t(FCols) + size_t(x);
            for (uint32_t i = FCellStart[c]; i < FCellStart[c + 1]; ++i) {
                const TCADSnapData& d = FPoints[i];
                if (d.CADPoint.x() >= ARect.left() && d.CADPoint.x() <= ARect.right() &&
                    d.CADPoint.y() >= ARect.top() && d.CADPoint.y() <= ARect.bottom())
                    AVisit(d);
            }
        }
}
