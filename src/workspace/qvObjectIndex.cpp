#include "workspace/qvObjectIndex.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "pages/qvDrawList.h"
#include "pages/qvCount.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvPage.h"
#include "pages/qvSections.h"

namespace {

// Closed rectangles meet: a point or a line without width counts.
bool Meet(const QRectF& A, const QRectF& B)
{
    return A.left() <= B.right() && B.left() <= A.right() && A.top() <= B.bottom() && B.top() <= A.bottom();
}

// Grid cells per side of the page, at most: a query over a strip reads few.
constexpr double cCellsAcross = 64;
// A place spread over more cells than this is kept with the unplaced
// objects (asked about by every question) rather than in each cell.
constexpr qint64 cMaxCells = 256;

} // namespace

QRect TqvObjectIndex::CellsOf(const QRectF& ARect) const
{
    const auto cell = [this](double AValue) { return int(std::clamp(std::floor(AValue / FCell), -1e6, 1e6)); };
    return QRect(QPoint(cell(ARect.left()), cell(ARect.top())), QPoint(cell(ARect.right()), cell(ARect.bottom())));
}

void TqvObjectIndex::Insert(const TqvDrawObject* AObject, const std::optional<QRectF>& APlace)
{
    if (!APlace) {
        FUnplaced.insert(AObject);
        return;
    }
    if (APlace->isNull())
        return;
    FPlaces.insert(AObject, *APlace);
    const QRect cells = CellsOf(*APlace);
    if (qint64(cells.width()) * cells.height() > cMaxCells) {
        FUnplaced.insert(AObject);
        return;
    }
    for (int y = cells.top(); y <= cells.bottom(); ++y)
        for (int x = cells.left(); x <= cells.right(); ++x)
            FCells[QPoint(x, y)].append(AObject);
}

QRectF TqvObjectIndex::Remove(const TqvDrawObject* AObject)
{
    FUnplaced.remove(AObject);
    const auto it = FPlaces.constFind(AObject);
    if (it == FPlaces.cend())
        return QRectF();
    const QRectF place = *it;
    FPlaces.erase(it);
    const QRect cells = CellsOf(place);
    if (qint64(cells.width()) * cells.height() <= cMaxCells)
        for (int y = cells.top(); y <= cells.bottom(); ++y)
            for (int x = cells.left(); x <= cells.right(); ++x) {
                const auto c = FCells.find(QPoint(x, y));
                if (c == FCells.end())
                    continue;
                c->removeOne(AObject);
                if (c->isEmpty())
                    FCells.erase(c);
            }
    return place;
}

namespace {

// How far a section draws past its points, as a fraction of the view's
// width: outlines (wide lines included) for every section; a count marker's
// symbol is GetPointSize / 1000 of the view's width in radius, shapes twice
// that.
constexpr double cSectionReach = 1.0 / 32;
double ReachOf(TqvDrawObject* AObject)
{
    if (auto* count = dynamic_cast<TqvCountSection*>(AObject))
        return std::max(cSectionReach, count->GetPointSize() / 1000.0 * 2.5);
    return cSectionReach;
}

// The bounds of a section's points; null for a section without points
// (it draws nothing), none for kinds other than sections. A point alone
// gives a rectangle without width and height, which is not null.
std::optional<QRectF> PlaceOfObject(TqvDrawObject* AObject)
{
    if (!dynamic_cast<TqvSection*>(AObject))
        return std::nullopt;
    TqvPointList* points = AObject->GetPoints();
    if (!points || points->Count(TPointTypes{ptNormal, ptArc, ptArcChild}) == 0)
        return QRectF();
    const TFloatRect b = points->Bounds();
    QRectF r(QPointF(b.Left, b.Top), QPointF(b.Right, b.Bottom));
    // Null means "no place": a point at the origin still has one.
    if (r.isNull())
        r = QRectF(b.Left, b.Top, 1e-9, 1e-9);
    return r;
}

} // namespace

void TqvObjectIndex::Rebuild(TqvPage* APage)
{
    FPage = APage;
    FCells.clear();
    FPlaces.clear();
    FUnplaced.clear();
    TqvDrawObjectList* list = APage ? APage->GetDrawList() : nullptr;
    if (!list)
        return;
    const double side = std::max(APage->ImageWidth(), APage->ImageHeight());
    FCell = std::max(16.0, side / cCellsAcross);
    FReach = cSectionReach;
    for (TqvDrawObject* o : list->List()) {
        const std::optional<QRectF> place = PlaceOfObject(o);
        if (place)
            FReach = std::max(FReach, ReachOf(o));
        Insert(o, place);
    }
}

QRectF TqvObjectIndex::Update(TqvDrawObject* AObject)
{
    const QRectF old = Remove(AObject);
    if (FPage && AObject->GetPage() == FPage) {
        const std::optional<QRectF> place = PlaceOfObject(AObject);
        if (place)
            FReach = std::max(FReach, ReachOf(AObject));
        Insert(AObject, place);
    }
    return old;
}

void TqvObjectIndex::Query(const QRectF& ARect, QSet<const TqvDrawObject*>& AResult) const
{
    for (const TqvDrawObject* o : FUnplaced)
        AResult.insert(o);
    const QRect cells = CellsOf(ARect);
    if (qint64(cells.width()) * cells.height() > qint64(FCells.size())) {
        // A question wider than the objects: read them all.
        for (auto it = FPlaces.cbegin(); it != FPlaces.cend(); ++it)
            if (Meet(*it, ARect))
                AResult.insert(it.key());
        return;
    }
    for (int y = cells.top(); y <= cells.bottom(); ++y)
        for (int x = cells.left(); x <= cells.right(); ++x) {
            const auto c = FCells.constFind(QPoint(x, y));
            if (c == FCells.cend())
                continue;
            for (const TqvDrawObject* o : *c)
                if (Meet(FPlaces.value(o), ARect))
                    AResult.insert(o);
        }
}
