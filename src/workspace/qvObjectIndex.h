#pragma once
// Where a page's draw objects lie, for the plan view: a grid over the page
// answers which objects may paint inside a rectangle, so that a pan's
// uncovered strips and a changed object's places draw only the objects
// there instead of every object on the page.
//
// A takeoff section's place is the bounds of its points. Sections draw past
// them (count symbols sized by the view's width, line widths): callers widen
// the rectangle they ask about by Reach. Other kinds (notes, dimensions,
// legends, pictures: their text and frames are sized otherwise) are found
// by every question; a section without points draws nothing and is not
// indexed.
#include <QHash>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSet>
#include <optional>

class TqvDrawObject;
class TqvPage;

class TqvObjectIndex
{
public:
    // Reads every object of the page's draw list again (nil: empties it).
    void Rebuild(TqvPage* APage);
    // The object's place as it is now; nothing when it is not indexed and
    // not on the indexed page. Returns its previous place (empty when
    // new), so that the caller knows where it was drawn.
    QRectF Update(TqvDrawObject* AObject);
    // Forgets an object (never read: it may be gone).
    QRectF Remove(const TqvDrawObject* AObject);
    // Adds the objects whose place meets ARect (page coordinates) to AResult.
    void Query(const QRectF& ARect, QSet<const TqvDrawObject*>& AResult) const;
    // The place last recorded for an object (empty when none).
    QRectF PlaceOf(const TqvDrawObject* AObject) const { return FPlaces.value(AObject); }
    // How far past its place an indexed object may draw, as a fraction of
    // the view's width (count symbols); at least that of a plain section.
    double Reach() const { return FReach; }
    // The objects with no place of their own.
    const QSet<const TqvDrawObject*>& Unplaced() const { return FUnplaced; }
    TqvPage* Page() const { return FPage; }
    bool IsEmpty() const { return FPlaces.isEmpty() && FUnplaced.isEmpty(); }

private:
    void Insert(const TqvDrawObject* AObject, const std::optional<QRectF>& APlace);
    QRect CellsOf(const QRectF& ARect) const;

    TqvPage* FPage = nullptr;
    double FCell = 256;
    double FReach = 0;
    QHash<QPoint, QList<const TqvDrawObject*>> FCells;
    QHash<const TqvDrawObject*, QRectF> FPlaces;
    QSet<const TqvDrawObject*> FUnplaced;
};
