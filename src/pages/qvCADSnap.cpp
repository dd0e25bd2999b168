#include "pages/qvCADSnap.h"

#include <algorithm>
#include <cmath>

#include "pages/qvCADGraphic.h"

namespace {

bool Finite(const QPointF& P) { return std::isfinite(P.x()) && std::isfinite(P.y()); }

// Kinds whose end points are end points to snap to; the positions of
// points, texts and inserts are node and insertion snaps.
bool HasEndPoints(TqvCADEntityKind AKind)
{
    return AKind == TqvCADEntityKind::Line || AKind == TqvCADEntityKind::Polyline || AKind == TqvCADEntityKind::Arc ||
           AKind == TqvCADEntityKind::Ellipse;
}

// About this many points share a grid cell.
constexpr double PointsPerCell = 2;

} // namespace

// ---- TqvCADSnapIndex ---------------------------------------------------------------------------

TqvCADSnapIndex::TqvCADSnapIndex(std::vector<TqvCADSnapEntity> AEntities, const TObjectSnapMask& AMask)
    : FEntities(std::move(AEntities))
{
    std::vector<TCADSnapData> points;
    auto add = [&](const QPointF& P, int AEntity) {
        if (Finite(P))
            points.push_back({P, AEntity, int(points.size())});
    };
    for (size_t i = 0; i < FEntities.size(); ++i) {
        const TqvCADSnapEntity& e = FEntities[i];
        if (AMask.Contains(osEndPt) && HasEndPoints(e.Kind))
            for (const QPointF& p : e.EndPoints)
                add(p, int(i));
        if (AMask.Contains(osCenter))
            for (const QPointF& p : e.Centers)
                add(p, int(i));
    }
    if (points.empty())
        return;

    double l = points[0].CADPoint.x(), r = l, t = points[0].CADPoint.y(), b = t;
    for (const TCADSnapData& d : points) {
        l = std::min(l, d.CADPoint.x());
        r = std::max(r, d.CADPoint.x());
        t = std::min(t, d.CADPoint.y());
        b = std::max(b, d.CADPoint.y());
    }
    FBounds = QRectF(QPointF(l, t), QPointF(r, b));
    // Square cells sized for PointsPerCell points on average over the
    // bounds; a flat extent gets one row or column.
    const double cells = std::max(1.0, double(points.size()) / PointsPerCell);
    const double w = r - l, h = b - t;
    if (w > 0 && h > 0) {
        const double side = std::sqrt(w * h / cells);
        FCols = int(std::clamp(std::ceil(w / side), 1.0, cells));
        FRows = int(std::clamp(std::ceil(h / side), 1.0, cells));
    } else {
        FCols = w > 0 ? int(cells) : 1;
        FRows = h > 0 ? int(cells) : 1;
    }
    FCellW = w > 0 ? w / FCols : 1;
    FCellH = h > 0 ? h / FRows : 1;

    // Counting sort by cell; stable, so each cell keeps drawing order.
    const size_t cellCount = size_t(FCols) * size_t(FRows);
    FCellStart.assign(cellCount + 1, 0);
    std::vector<uint32_t> cellOf(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const size_t c = size_t(CellY(points[i].CADPoint.y())) * size_t(FCols) + size_t(CellX(points[i].CADPoint.x()));
        cellOf[i] = uint32_t(c);
        ++FCellStart[c + 1];
    }
    for (size_t c = 0; c < cellCount; ++c)
        FCellStart[c + 1] += FCellStart[c];
    FPoints.resize(points.size());
    std::vector<uint32_t> next(FCellStart.begin(), FCellStart.end() - 1);
    for (size_t i = 0; i < points.size(); ++i)
        FPoints[next[cellOf[i]]++] = points[i];
}

// Clamped before the conversion: a far coordinate must not overflow an int.
int TqvCADSnapIndex::CellX(double AX) const
{
    return int(std::clamp(std::floor((AX - FBounds.left()) / FCellW), 0.0, double(FCols - 1)));
}

int TqvCADSnapIndex::CellY(double AY) const
{
    return int(std::clamp(std::floor((AY - FBounds.top()) / FCellH), 0.0, double(FRows - 1)));
}

// ---- TCADSnap --------------------------------------------------------------------------------------

TCADSnap::TCADSnap(TqvCADGraphic* AImage) : FCADImage(AImage)
{
    SetSnapMask({osEndPt, osCenter});
}

TCADSnap::~TCADSnap() = default;

void TCADSnap::SetSnapMask(const TObjectSnapMask& AValue)
{
    const TObjectSnapMask old = FSnapMask;
    FSnapMask = AValue;
    // Grid, ortho, polar and angle need no walk over the entities: the snap
    // data stays; any other change builds it anew.
    if (FCADImage && !(old.EntityMembers() == AValue.EntityMembers()))
        FIndex.reset();
    if (AValue.Contains(osDisabled))
        FSnappedEntity.reset();
}

const TqvCADSnapIndex* TCADSnap::Index()
{
    if (!FCADImage)
        return nullptr;
    if (!FIndex)
        FIndex = std::make_unique<TqvCADSnapIndex>(FCADImage->Entities(), FSnapMask);
    return FIndex.get();
}

std::optional<TCADSnapData> FindCADSnapData(const TqvCADSnapIndex& AIndex, const QTransform& AMap,
                                            const QPoint& APoint, int ADistance)
{
    if (ADistance < 0)
        return std::nullopt;
    bool invertible = false;
    const QTransform toDrawing = AMap.inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    const int d = ADistance;
    // The square's pixels cover [X - d - 0.5, X + d + 0.5) in control space;
    // its image in drawing units, with some slack for rounding, bounds the
    // candidates, which are then checked in control pixels.
    const double reach = d + 0.51;
    const QRectF square(QPointF(APoint.x() - reach, APoint.y() - reach), QPointF(APoint.x() + reach, APoint.y() + reach));
    const QRectF area = toDrawing.mapRect(square);
    if (!Finite(area.topLeft()) || !Finite(area.bottomRight()))
        return std::nullopt;

    // The visiting order of the pixel walk: rows from the top, each from the
    // left; the best is the least squared distance, then the earliest pixel,
    // then the earliest point in the drawing.
    std::optional<TCADSnapData> best;
    double bestDist = 1.7e308;
    int bestRow = 0, bestCol = 0, bestOrder = 0;
    AIndex.Query(area, [&](const TCADSnapData& AData) {
        const QPointF c = AMap.map(AData.CADPoint);
        if (!Finite(c))
            return;
        const double px = std::floor(c.x() + 0.5), py = std::floor(c.y() + 0.5);
        if (std::abs(px - APoint.x()) > d || std::abs(py - APoint.y()) > d)
            return;
        const int col = int(px), row = int(py);
        const double dx = px - APoint.x(), dy = py - APoint.y();
        const double dist = dx * dx + dy * dy;
        const bool better =
            !best || dist < bestDist ||
            (dist == bestDist &&
             (row < bestRow || (row == bestRow && (col < bestCol || (col == bestCol && AData.Order < bestOrder)))));
        if (better) {
            best = AData;
            bestDist = dist;
            bestRow = row;
            bestCol = col;
            bestOrder = AData.Order;
        }
    });
    return best;
}

std::optional<TCADSnapData> TCADSnap::GetPointData(const QPoint& APoint)
{
    const TqvCADSnapIndex* index = Index();
    if (!index)
        return std::nullopt;
    return FindCADSnapData(*index, FDrawingToControl, APoint, FSnapDistance);
}

bool TCADSnap::IsNearSnapPoint(const QPoint& AVisiblePoint)
{
    const std::optional<TCADSnapData> data = GetPointData(AVisiblePoint);
    if (!data)
        return false;
    const QPointF p = FDrawingToControl.map(data->CADPoint);
    FSnapPoint = {p.x(), p.y()};
    FSnappedEntity = FIndex->Entities()[size_t(data->Entity)];
    return true;
}
