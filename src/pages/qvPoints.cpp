/*
 * Holds the points that shape a drawing object and keeps what is derived from them in step: arc
 * children, box corners, the cached XML text and the snap arrays. A point's setter calls
 * BeforeChanged, writes its field and calls Changed; the point passes this to its list, which
 * marks arcs and text stale and reports to the owning object. Arc rebuilding asked for inside an
 * update waits until the update ends. RefreshingArcs, UpdatingBox and Loading keep the list's own
 * edits from being treated as a user's, so code that sets one has to restore it on the exception
 * path too.
 */
#include "pages/qvPoints.h"

#include "base/qvExceptions.h"
#include "base/qvNumberFormat.h"

#include "model/qvServices.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvPage.h"

#include <QLocale>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <memory>
#include <pugixml.hpp>
#include <limits>
#include <unordered_map>
#include <vector>

namespace {
// The void pointer has to be the address of a pugi::xml_node handle, as AsXML and UpdateFromXML
// pass it; the cast cannot check this.
pugi::xml_node& node(void* ANode) { return *static_cast<pugi::xml_node*>(ANode); }
const pugi::xml_node& node(const void* ANode) { return *static_cast<const pugi::xml_node*>(ANode); }

// SaveToXML indexes these names by the enum value and LoadFromXML casts the index back, so their
// order has to match TPointType, and their spelling is part of the stored text.
const char* const cPointTypeNames[] = {"Normal", "Arc", "ArcChild"};
const char* const cArcPointTypeNames[] = {"Segments", "Degrees"};

// Reads with the C locale, so "1.5" means the same on a system that writes decimal commas. A
// missing attribute and text that is no number both give ADefault.
double XmlFloat(const pugi::xml_attribute& A, double ADefault)
{
    if (!A)
        return ADefault;
    bool ok = false;
    const double v = QLocale::c().toDouble(QString::fromUtf8(A.value()).trimmed(), &ok);
    return ok ? v : ADefault;
}

// Takes whole numbers only: "20.5" does not convert and gives ADefault, not 20.
int32_t XmlInt(const pugi::xml_attribute& A, int32_t ADefault)
{
    if (!A)
        return ADefault;
    bool ok = false;
    const int v = QString::fromUtf8(A.value()).trimmed().toInt(&ok);
    return ok ? v : ADefault;
}

bool IsNamed(const pugi::xml_node& ANode, const char* AName)
{
    return ANode.type() == pugi::node_element && QString::fromUtf8(ANode.name()).compare(QLatin1String(AName), Qt::CaseInsensitive) == 0;
}

// Whether the owner is a linear section (the class comes with the takeoff
// units; without it nothing is one).
bool IsLinearSection(const TqvObject* AOwner)
{
    // The lookup is repeated until it finds the class and is kept from then on, so a call made
    // before the class is registered does not fix the answer at false.
    static TqvClass cls = nullptr;
    if (!cls)
        cls = FindQvClass(QStringLiteral("TqvLinearSection"));
    return cls && AOwner && AOwner->InheritsFrom(cls);
}
}

// ---- Snap arrays ----------------------------------------------------------------------
// Snapping asks every point of every object on the page at each pointer
// move, and walking the point objects costs a cache miss a point. A list
// that is snapped to keeps its snappable points (all but arc children) in
// list order as one array beside it, taken again once the trees' structure
// changed (points added, removed, reordered or loaded) or any point changed.
namespace {
// The coordinates are copied here so that the search reads one block of memory and uses Point only
// for entries inside the snap square.
struct TSnapEntry
{
    float X, Y;
    TqvPoint* Point;
};
struct TSnapArray
{
    uint64_t Epoch = 0;
    uint64_t PointChanges = 0;
    std::vector<TSnapEntry> Entries;
    // Their bounds: a list wholly outside the snap square is passed at once.
    float MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};
// Counts changes of points (positions, kinds, order): any change makes every
// snap array stale.
uint64_t gPointChanges = 0;
void PointChanging() { ++gPointChanges; }
// Never destroyed: lists freed at exit still drop their arrays.
std::unordered_map<const TqvPointList*, TSnapArray>& snapArrays()
{
    static auto* m = new std::unordered_map<const TqvPointList*, TSnapArray>();
    return *m;
}
// The map is keyed by address, so an entry left behind could be found by a new list made at the
// same address.
void dropSnapArray(const TqvPointList* AList)
{
    auto& m = snapArrays();
    if (!m.empty())
        m.erase(AList);
}
}

QString PointsFloatToStr(double AValue) { return FloatToStrDot(AValue); }

// ---- TqvPoint ------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvPoint, TqvObject)
void TqvPoint::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("TqvPoint");
}

TqvPoint::TqvPoint() = default;

TqvPointList* TqvPoint::List() const { return static_cast<TqvPointList*>(FParentList); }

TqvDrawObject* TqvPoint::DrawObject() const { return AsDrawObject(Parent()); }

void TqvPoint::SetPoint(const TFloatPoint& AValue)
{
    // Compared as floats, the type the point stores: a move too small to alter the float is no
    // change, and nothing is reported.
    const float x = float(AValue.X), y = float(AValue.Y);
    if (x == FX && y == FY)
        return;
    PointChanging();
    BeforeChanged({});
    FX = x;
    FY = y;
    // -1 in both fields stands for "no origin yet": the first position set then becomes the origin
    // that AdjustMovePosition adds to.
    if (FOrigX == -1 && FOrigY == -1) {
        FOrigX = x;
        FOrigY = y;
    }
    // Handlers run by Changed may delete this point. The guard's self is tested afterwards, and
    // the owner is told only if the point is still there.
    TqvPoint* self = this;
    {
        TqvMonitorGuard<TqvPoint> g(self);
        Changed({cfPoint});
    }
    if (self)
        if (TqvTreeObject* owner = AsTreeObject(self->Parent()))
            owner->PointChanged(self);
}

void TqvPoint::SetPointType(TPointType AValue)
{
    if (FPointType == AValue)
        return;
    // The kind decides whether a point enters the snap arrays, since arc children stay out, so a
    // new kind makes them stale just as a new position does.
    PointChanging();
    BeforeChanged({});
    FPointType = AValue;
    Changed({cfPoint, cfInvalidateArcs});
}

void TqvPoint::SetArcPointType(TArcPointType AValue)
{
    if (FArcPointType == AValue)
        return;
    BeforeChanged({});
    FArcPointType = AValue;
    // The point itself has not moved, so cfPoint is left out; the flag makes the list mark its
    // arcs invalid.
    Changed({cfInvalidateArcs});
}

void TqvPoint::SetArcSegmentCount(int32_t AValue)
{
    if (FArcSegmentCount == AValue)
        return;
    BeforeChanged({});
    FArcSegmentCount = AValue;
    Changed({cfInvalidateArcs});
}

void TqvPoint::SetArcDegreesPerPoint(int32_t AValue)
{
    if (FArcDegreesPerNode == AValue)
        return;
    BeforeChanged({});
    FArcDegreesPerNode = AValue;
    Changed({cfInvalidateArcs});
}

void TqvPoint::SetSymbolRotate(double AValue)
{
    // Compared after FixAngle, so two values that it maps to the same angle count as no change.
    const double v = FixAngle(AValue);
    if (FSymbolRotate == v)
        return;
    BeforeChanged({});
    FSymbolRotate = v;
    // The turn is part of the stored points text: report it as a point
    // change so that the owner writes "DigitizerData" again.
    Changed({cfPoint});
}

// Steps back over arc children to the nearest point of another kind. Coming round to this point
// gives nil; the test for it inside the loop also ends the walk when this point and all the others
// are arc children, which would otherwise circle for ever.
TqvPoint* TqvPoint::PrevPoint(bool Wrap) const
{
    TqvPoint* p = Prev(Wrap);
    while (p && p != this && p->FPointType == ptArcChild)
        p = p->Prev(Wrap);
    return p == this ? nullptr : p;
}

void TqvPoint::DoBeforeChanged(TChangedFlags AFlags)
{
    PointChanging();
    TqvPointList* l = List();
    // Children built by RefreshArcs report nothing to the list: they are derived points, and the
    // list reports once itself when the rebuild is done.
    if (l && !l->RefreshingArcs)
        l->BeforeChanged(AFlags);
}

void TqvPoint::DoChanged(TChangedFlags AFlags)
{
    TqvObject::DoChanged(AFlags);
    TqvPointList* l = List();
    if (!l || l->RefreshingArcs)
        return;
    TqvPoint* self = this;
    // The list's handlers may delete this point or take it out of the list, so both are tested
    // before its index is looked up and handed to the box logic.
    TqvMonitorGuard<TqvPoint> g(self);
    l->Changed(AFlags);
    // Searched from the end: a point being added stands last.
    if (self && self->List() == l)
        l->PointChanged(int(l->List().lastIndexOf(self)));
}

void TqvPoint::Delete()
{
    if (FDeleting)
        return;
    // Owner and list are fetched before the deletion, because the point's own members cannot be
    // used after it. The owner hears of it twice: before, with the point still intact, and after,
    // without it.
    TqvDrawObject* owner = DrawObject();
    TqvPointList* list = List();
    if (owner)
        owner->BeforePointDelete(this);
    TqvObject::Delete();
    if (list)
        list->Changed({cfInvalidateArcs});
    if (owner)
        owner->PointDeleted();
}

bool TqvPoint::HitTest(const TFloatPoint& APoint, double AScale) const
{
    if (FPointType == ptArcChild)
        return false;
    const TqvPointList* l = List();
    // The node size is in screen pixels and the point in page units, so it is divided by the
    // scale: size 4 at scale 2 reaches 2 page units to each side.
    const double h = (l ? l->NodeSize() : 0) / AScale;
    return std::fabs(APoint.X - FX) <= h && std::fabs(APoint.Y - FY) <= h;
}

bool TqvPoint::InRect(const TFloatRect& ARect) const { return PointInFloatRect(Point(), ARect); }

// The result counts points inside the rectangle: one outside gives 0 even when OppositeIfNot has
// just changed its selection.
int TqvPoint::SelectIfInRect(const TFloatRect& ARect, bool Select, bool OppositeIfNot)
{
    if (InRect(ARect)) {
        SetSelected(Select);
        return 1;
    }
    if (OppositeIfNot)
        SetSelected(!Select);
    return 0;
}

void TqvPoint::Move(double OffsetX, double OffsetY) { SetPoint({FX + OffsetX, FY + OffsetY}); }

// Y grows downwards, as Draw shows, so rdRight is clockwise on screen: about (10, 10) the point
// (15, 10) goes to (10, 15), and with rdLeft to (10, 5).
void TqvPoint::Rotate90(TRotateDirection ADirection, const TFloatPoint& c)
{
    const TFloatPoint p = Point();
    switch (ADirection) {
    case rdRight:
        SetPoint({c.X - (p.Y - c.Y), c.Y + (p.X - c.X)});
        break;
    case rdLeft:
        SetPoint({c.X + (p.Y - c.Y), c.Y - (p.X - c.X)});
        break;
    case rd180:
        SetPoint({2 * c.X - p.X, 2 * c.Y - p.Y});
        break;
    }
}

void TqvPoint::Rotate(const TFloatPoint& APivot, double ADegrees) { SetPoint(RotatePoint(Point(), APivot, ADegrees)); }

// Mirrors about the middle line of R, not about the point's own list: with Left 0 and Right 10, X
// 3 becomes 7. Flipping twice with the same R gives the old place back, apart from rounding.
void TqvPoint::Flip(TFlipDirection ADirection, const TFloatRect& R)
{
    if (ADirection == fdHorizontal)
        SetPoint({(R.Left + R.Right) - FX, FY});
    else
        SetPoint({FX, (R.Top + R.Bottom) - FY});
}

// Starts a drag: notes where the mouse is and where the point stands. AdjustMovePosition needs
// both, so this has to run before the first move.
void TqvPoint::SetOrigin(const TFloatPoint& AMousePosition)
{
    FMoveX = float(AMousePosition.X);
    FMoveY = float(AMousePosition.Y);
    FOrigX = FX;
    FOrigY = FY;
}

// Shifts the noted mouse position, not the point. After an offset of 5 the next AdjustMovePosition
// puts the point 5 less far along than it would have been.
void TqvPoint::OffsetMoveOrigin(double OffsetX, double OffsetY)
{
    FMoveX = float(FMoveX + OffsetX);
    FMoveY = float(FMoveY + OffsetY);
}

// Works from the start of the drag and not from the last position, so rounding does not add up
// over many mouse moves. Grabbed with the mouse at 100 and the point at 40, a mouse at 130 gives
// 70.
void TqvPoint::AdjustMovePosition(const TFloatPoint& M)
{
    SetPoint({M.X - FMoveX + FOrigX, M.Y - FMoveY + FOrigY});
}

void TqvPoint::Draw(QImage& ABuffer, const TFloatRect& V, bool ALocked) const
{
    if (FPointType == ptArcChild || ABuffer.isNull())
        return;
    // Page units per buffer pixel: a view from 100 to 300 on a buffer 400 wide gives 0.5, so X 150
    // lands on pixel 100.
    const double sx = (V.Right - V.Left) / ABuffer.width();
    const double sy = (V.Bottom - V.Top) / ABuffer.height();
    const int x = int(std::nearbyint((FX - V.Left) / sx));
    const int y = int(std::nearbyint((FY - V.Top) / sy));
    const TqvPointList* l = List();
    const int n = l ? l->NodeSize() : 0;
    QPainter painter(&ABuffer);
    // QRect takes both corners as inside, so the filled square is 2n + 1 pixels wide with the
    // point on its middle pixel. A list without an owner has n 0 and leaves a single pixel.
    const QRect r(QPoint(x - n, y - n), QPoint(x + n, y + n));
    painter.fillRect(r, QColor(GetSelected() ? 0x80 : 0xFF, GetSelected() ? 0x80 : 0xFF, GetSelected() ? 0x80 : 0xFF, 0xDC));
    painter.setPen(QColor(0, 0, 0));
    painter.drawRect(r);
    if (ALocked) {
        painter.drawLine(r.topLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomLeft());
    }
}

void TqvPoint::SaveToXML(void* ANode) const
{
    pugi::xml_node& n = node(ANode);
    n.append_attribute("X") = PointsFloatToStr(double(FX)).toUtf8().constData();
    n.append_attribute("Y") = PointsFloatToStr(double(FY)).toUtf8().constData();
    n.append_attribute("PointType") = cPointTypeNames[FPointType];
    // Arc settings are written for arcs alone, and the symbol turn only when it is not 0;
    // LoadFromXML fills in 0 for a missing turn.
    if (FPointType == ptArc) {
        n.append_attribute("ArcPointType") = cArcPointTypeNames[FArcPointType];
        n.append_attribute("ArcSegmentCount") = QByteArray::number(FArcSegmentCount).constData();
        n.append_attribute("ArcDegreesPerNode") = QByteArray::number(FArcDegreesPerNode).constData();
    }
    if (FSymbolRotate != 0)
        n.append_attribute("SymbolRotate") = PointsFloatToStr(FSymbolRotate).toUtf8().constData();
}

void TqvPoint::LoadFromXML(const void* ANode)
{
    const pugi::xml_node& n = node(ANode);
    if (!IsNamed(n, "Point"))
        return;
    BeginUpdate();
    try {
        SetPoint({XmlFloat(n.attribute("X"), 0), XmlFloat(n.attribute("Y"), 0)});
        const QString type = QString::fromUtf8(n.attribute("PointType").value());
        // A missing or unknown type name leaves the point normal.
        TPointType pt = ptNormal;
        for (int i = 0; i < 3; ++i)
            if (type.compare(QLatin1String(cPointTypeNames[i]), Qt::CaseInsensitive) == 0)
                pt = TPointType(i);
        SetPointType(pt);
        if (pt == ptArc) {
            const QString at = QString::fromUtf8(n.attribute("ArcPointType").value());
            SetArcPointType(at.compare(QLatin1String("Degrees"), Qt::CaseInsensitive) == 0 ? apDegrees : apSegments);
            SetArcSegmentCount(XmlInt(n.attribute("ArcSegmentCount"), 0));
            // Without a readable step the arc gets 20 degrees per point. The 0 used for a missing
            // segment count is passed on as it stands.
            SetArcDegreesPerPoint(XmlInt(n.attribute("ArcDegreesPerNode"), 20));
        }
        SetSymbolRotate(XmlFloat(n.attribute("SymbolRotate"), 0));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TqvPoint::DoOnNew()
{
    TqvPointList* l = List();
    // Arc children made during a rebuild are not announced as new points to the drawing object.
    if (l && l->RefreshingArcs)
        return;
    if (TqvDrawObject* o = DrawObject())
        o->OnNewPoint(this);
}

// ---- TqvPointList ----------------------------------------------------------------------

TqvPointList::TqvPointList(TqvObject* AOwner) : TqvObjectList(AOwner) {}

TqvPointList::~TqvPointList()
{
    // Set before Clear, so that DoChanged neither marks the text stale nor calls a parent that may
    // itself be going away.
    FState |= osDestroying;
    BeginUpdate();
    Clear();
    dropSnapArray(this);
}

TqvDrawObject* TqvPointList::DrawObject() const { return AsDrawObject(FParent); }

int TqvPointList::NodeSize() const
{
    TqvDrawObject* o = DrawObject();
    return o ? o->GetNodeSize() : 0;
}

void TqvPointList::DoBeforeChanged(TChangedFlags AFlags)
{
    if (FParent)
        FParent->BeforeChanged(AFlags);
}

void TqvPointList::DoChanged(TChangedFlags AFlags)
{
    if (AFlags.Contains(cfInvalidateArcs))
        ArcsValid = false;
    // While the list is being cleared the text is not marked stale here, which is why
    // UpdateFromXML calls XMLChanged itself after Clear.
    if (!Clearing && !(FState & osDestroying))
        XMLChanged();
    if (!FParent || (FState & osDestroying))
        return;
    // The parent is told of points and not of list items, so the two item flags are exchanged for
    // the point flags; the others pass unchanged.
    TChangedFlags f = AFlags;
    if (f.Contains(cfItemAdded)) {
        f -= cfItemAdded;
        f += cfPointAdded;
    }
    if (f.Contains(cfItemRemoved)) {
        f -= cfItemRemoved;
        f += cfPointRemoved;
    }
    FParent->Changed(f);
}

void TqvPointList::DoBeginUpdate()
{
    // Changes inside the update reach the text only when it ends: until then
    // the text stays as it was before it, so build it now if it is stale.
    if (FXMLStale && !(FState & osDestroying))
        CachedXML();
}

void TqvPointList::DoEndUpdate()
{
    // Carries out the rebuild that RefreshArcs put off because the list was in an update.
    if (NeedsArcRefresh)
        RefreshArcs();
}

void TqvPointList::DoEndLoading() { XMLChanged(); }

// Builds the text on demand and keeps it until XMLChanged marks it stale. The reference is to the
// cached member, so its content changes with the next rebuild.
const QString& TqvPointList::CachedXML() const
{
    if (FXMLStale) {
        FAsXML = AsXML();
        FXMLStale = false;
    }
    return FAsXML;
}

TqvPoint* TqvPointList::New()
{
    const TBoxMode mode = GetBoxMode();
    // The limit is for points added from outside. It does not hold while the box logic fills up
    // its own points, while box updates are locked or while points are being loaded.
    if (mode != bmNone && !UpdatingBox && !FLockUpdateBox && !Loading()) {
        const int size = mode == bm8Point ? 8 : 4;
        if (Count() >= size)
            throw EqvException(QStringLiteral("A box holds no more than %1 points.").arg(size));
    }
    auto* p = new TqvPoint();
    Add(p);
    return p;
}

// Unlike New, this does not test the box limit; PointChanged calls it only while the box has fewer
// than 8 points. An index at or past the end appends.
TqvPoint* TqvPointList::InsertNew(int AIndex)
{
    auto* p = new TqvPoint();
    // The order index places it (the list keeps list order and order index
    // in step, which the XML relies on).
    p->ForceOrderIndex(AIndex >= Count() ? NOT_SET : MakeOrderIndexForInsert(AIndex));
    Add(p);
    return p;
}

void TqvPointList::RenumberQuietly()
{
    // Renumbered in place: taking the points out and back in would count as
    // removals to a walk over the list running at the same time (an update
    // ending), which would then skip them and leave them in an update.
    RenumberOrderIndexesQuietly();
}

// An arc at the end of the list may be followed by its children, so the walk goes back to the last
// point that is not one; nil when there is none.
TqvPoint* TqvPointList::LastPoint() const
{
    TqvPoint* p = Last();
    if (p && p->PointType() == ptArcChild)
        return p->PrevPoint(false);
    return p;
}

int TqvPointList::Count(TPointTypes APointTypes) const
{
    int n = 0;
    for (TqvObject* o : FList)
        if (APointTypes.Contains(static_cast<TqvPoint*>(o)->PointType()))
            ++n;
    return n;
}

int TqvPointList::SelectedCount() const
{
    int n = 0;
    for (TqvObject* o : FList)
        if (o->GetSelected())
            ++n;
    return n;
}

void TqvPointList::GetPoints(TqvSimplePointList* AList, TPointTypes APointTypes) const
{
    for (TqvObject* o : FList)
        if (APointTypes.Contains(static_cast<TqvPoint*>(o)->PointType()))
            AList->Add(o);
}

// The list is allocated here and kept nowhere, so the caller has to free it.
TqvSimplePointList* TqvPointList::GetPoints(TPointTypes APointTypes) const
{
    auto* l = new TqvSimplePointList();
    GetPoints(l, APointTypes);
    return l;
}

void TqvPointList::GetPoints(TArrayOfFloatPoint& APoints, TPointTypes APointTypes) const
{
    APoints.clear();
    for (TqvObject* o : FList) {
        auto* p = static_cast<TqvPoint*>(o);
        if (APointTypes.Contains(p->PointType()))
            APoints.push_back(p->Point());
    }
}

// Closing repeats the first point at the end, but not for a single point or an outline that is
// already closed: three corners give 4 entries, while A B C A stays at 4.
TArrayOfFloatPoint TqvPointList::GetPointsAsArray(bool AutoClose, TPointTypes APointTypes) const
{
    TArrayOfFloatPoint r;
    GetPoints(r, APointTypes);
    if (AutoClose && r.size() > 1 && !(r.back() == r.front()))
        r.push_back(r.front());
    return r;
}

void TqvPointList::Delete(int AIndex)
{
    if (AIndex < 0 || AIndex >= Count())
        return;
    Items(AIndex)->Delete();
}

void TqvPointList::DeleteSelected()
{
    // Backwards, so that a deletion does not shift the points still to be looked at. The owner's
    // hooks may remove further points, hence the index is tested against Count again.
    for (int i = Count() - 1; i >= 0; --i)
        if (i < Count() && Items(i)->GetSelected())
            Items(i)->Delete();
}

void TqvPointList::ClearArcChilds()
{
    // One pass: removing the children one by one searches and shifts the
    // list for each of them, which is quadratic in a list of long arcs.
    QList<TqvObject*> children;
    // The points that stay are moved forward over the gaps in their old order: N A c c N becomes N
    // A N with kept 3, and the tail is cut off below.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < FList.size(); ++i) {
        TqvObject* o = FList[i];
        if (static_cast<TqvPoint*>(o)->PointType() == ptArcChild)
            children.append(o);
        else
            FList[kept++] = o;
    }
    if (children.isEmpty())
        return;
    FList.resize(kept);
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        auto* p = static_cast<TqvPoint*>(children[i]);
        // The children are already out of FList, so the bookkeeping that a normal removal would do
        // is done by hand here: noting the removal, dropping the GUID and detaching the point
        // before it is freed.
        NoteRemoved(p);
        UnindexGUID(p, p->GUIDText());
        p->LeaveListQuietly();
        delete p;
    }
}

// The page's diagonal in pixels, rounded up: 3000 by 4000 gives 5000, unless the cap of 100 times
// the default is lower. Without a page or an image size the default applies.
int TqvPointList::MaxArcSegments() const
{
    if (TqvPage* page = TqvDrawObject::GetPage(DrawObject())) {
        const double w = page->ImageWidth(), h = page->ImageHeight();
        if (w > 0 && h > 0)
            return int(std::min(std::ceil(std::hypot(w, h)), double(cDefaultMaxArcSegments) * 100));
    }
    return cDefaultMaxArcSegments;
}

// Arc children count too, so the bulge of an arc is included as far as its children have been
// built.
TFloatRect TqvPointList::Bounds() const
{
    if (FList.isEmpty())
        return {};
    TFloatPoint p = First()->Point();
    TFloatRect r{p.X, p.Y, p.X, p.Y};
    for (TqvObject* o : FList) {
        p = static_cast<TqvPoint*>(o)->Point();
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

// The outline is closed before its centroid is taken. When PolygonCentroid fails or gives no
// finite number, the first point stands in; an empty list gives (0, 0).
TFloatPoint TqvPointList::Centroid() const
{
    if (FList.isEmpty())
        return {0, 0};
    TArrayOfFloatPoint pts;
    GetPoints(pts, cAllPointTypes);
    if (pts.size() > 2)
        pts.push_back(pts.front());
    TFloatPoint c;
    if (PolygonCentroid(pts, c) && std::isfinite(c.X) && std::isfinite(c.Y))
        return c;
    return First()->Point();
}

// The first hit in list order wins, not the nearest one.
TqvPoint* TqvPointList::HitTest(const TFloatPoint& APoint, double AScale) const
{
    for (TqvObject* o : FList)
        if (static_cast<TqvPoint*>(o)->HitTest(APoint, AScale))
            return static_cast<TqvPoint*>(o);
    return nullptr;
}

// True only if the rectangle holds every point, arc children included. An empty list is in no
// rectangle.
bool TqvPointList::InRect(const TFloatRect& ARect) const
{
    if (FList.isEmpty())
        return false;
    for (TqvObject* o : FList)
        if (!static_cast<TqvPoint*>(o)->InRect(ARect))
            return false;
    return true;
}

int TqvPointList::SelectPointsInRect(const TFloatRect& ARect, bool Select, bool OppositeIfNot)
{
    int n = 0;
    const QList<TqvObject*> items = FList;
    for (TqvObject* o : items)
        n += static_cast<TqvPoint*>(o)->SelectIfInRect(ARect, Select, OppositeIfNot);
    return n;
}

// Replaces APoint only by a point nearer to ARef than APoint already is, so calling it for one
// list after another with the same APoint leaves the nearest of them all.
bool TqvPointList::GetSnapPoint(const TFloatPoint& ARef, TFloatPoint& APoint, double ADistance) const
{
    const TFloatRect square{ARef.X - ADistance, ARef.Y - ADistance, ARef.X + ADistance, ARef.Y + ADistance};
    TSnapArray& snap = snapArrays()[this];
    // Entries hold raw point pointers, so they may be used only while the structure epoch is the
    // one they were taken under; the size test is a further check against a list that has shrunk.
    if (snap.Epoch != ObjectStructureEpoch() || snap.PointChanges != gPointChanges || snap.Entries.size() > size_t(Count())) {
        snap.Entries.clear();
        // With no snappable point these infinities stay: MaxX is then below any finite left edge
        // and the bounds test returns at once.
        snap.MinX = snap.MinY = std::numeric_limits<float>::infinity();
        snap.MaxX = snap.MaxY = -std::numeric_limits<float>::infinity();
        for (TqvObject* o : FList) {
            auto* p = static_cast<TqvPoint*>(o);
            if (p->PointType() == ptArcChild)
                continue;
            snap.Entries.push_back({p->FX, p->FY, p});
            // Comparisons that pass a NaN by: such a point is in no square.
            if (p->FX < snap.MinX)
                snap.MinX = p->FX;
            if (p->FX > snap.MaxX)
                snap.MaxX = p->FX;
            if (p->FY < snap.MinY)
                snap.MinY = p->FY;
            if (p->FY > snap.MaxY)
                snap.MaxY = p->FY;
        }
        snap.Epoch = ObjectStructureEpoch();
        snap.PointChanges = gPointChanges;
    }
    if (snap.MaxX < std::min(square.Left, square.Right) || snap.MinX > std::max(square.Left, square.Right) ||
        snap.MaxY < std::min(square.Top, square.Bottom) || snap.MinY > std::max(square.Top, square.Bottom))
        return false;
    const TSnapEntry* best = nullptr;
    double bestDist = 0;
    for (const TSnapEntry& e : snap.Entries) {
        const TFloatPoint p{e.X, e.Y};
        // The cheap test of the square comes first, so the pointer tools are asked only about the
        // few points near the pointer.
        if (!PointInFloatRect(p, square) || !PointerTools()->CanSnapPoint(e.Point))
            continue;
        const double d = Distance(ARef, p);
        if (!best || d < bestDist) {
            best = &e;
            bestDist = d;
        }
    }
    // The square reaches further than ADistance at its corners: with distance 10, a point 8 off in
    // both directions is inside the square but 11.3 away, and is refused here.
    if (best && bestDist < Distance(ARef, APoint) && bestDist <= ADistance) {
        APoint = TFloatPoint{best->X, best->Y};
        return true;
    }
    return false;
}

void TqvPointList::Move(double OffsetX, double OffsetY)
{
    const bool was = UpdatingBox;
    // Without this a box would be reshaped after its first corner had moved: shifted by (5, 5),
    // corner 0 would already give corner 1 its new Y, and the loop would then add 5 once more. The
    // old value is restored because a caller may have set the flag itself.
    UpdatingBox = true;
    try {
        for (TqvObject* o : FList)
            static_cast<TqvPoint*>(o)->Move(OffsetX, OffsetY);
    } catch (...) {
        UpdatingBox = was;
        throw;
    }
    UpdatingBox = was;
}

void TqvPointList::Rotate90(TRotateDirection ADirection, const TFloatPoint& APivot)
{
    BeginUpdate();
    // Only the defining points are turned. The children go before the loop starts, since removing
    // them changes the list it walks over.
    ClearArcChilds();
    UpdatingBox = true;
    try {
        for (TqvObject* o : FList)
            static_cast<TqvPoint*>(o)->Rotate90(ADirection, APivot);
    } catch (...) {
        EndUpdate();
        UpdatingBox = false;
        throw;
    }
    EndUpdate();
    // Has to be cleared before the next step, because UpdateAs8PointBox does nothing while it is
    // set. A turn leaves item 0 away from the top left, so the eight places are given out again
    // from the bounds.
    UpdatingBox = false;
    if (GetBoxMode() == bm8Point)
        UpdateAs8PointBox(Bounds());
}

// An 8 point box cannot stand at a slant: it becomes the upright box round the turned points, so a
// square of side 10 turned by 45 degrees ends with a side of about 14.1.
void TqvPointList::Rotate(const TFloatPoint& APivot, double ADegrees)
{
    BeginUpdate();
    ClearArcChilds();
    UpdatingBox = true;
    try {
        for (TqvObject* o : FList)
            static_cast<TqvPoint*>(o)->Rotate(APivot, ADegrees);
    } catch (...) {
        EndUpdate();
        UpdatingBox = false;
        throw;
    }
    EndUpdate();
    UpdatingBox = false;
    if (GetBoxMode() == bm8Point)
        UpdateAs8PointBox(Bounds());
}

void TqvPointList::Flip(TFlipDirection ADirection, const TFloatRect& AAxisRect)
{
    BeginUpdate();
    try {
        for (TqvObject* o : FList)
            static_cast<TqvPoint*>(o)->Flip(ADirection, AAxisRect);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TqvPointList::RotateSelectedSymbols(double AAmount)
{
    for (TqvObject* o : FList)
        if (o->GetSelected())
            static_cast<TqvPoint*>(o)->RotateSymbol(AAmount);
}

void TqvPointList::SetOrigins(const TFloatPoint& M)
{
    for (TqvObject* o : FList)
        static_cast<TqvPoint*>(o)->SetOrigin(M);
}

void TqvPointList::AdjustOriginMovePoints(double OffsetX, double OffsetY)
{
    for (TqvObject* o : FList)
        if (o->GetSelected())
            static_cast<TqvPoint*>(o)->OffsetMoveOrigin(OffsetX, OffsetY);
}

void TqvPointList::AdjustMovePosition(const TFloatPoint& M)
{
    BeginUpdate();
    // The whole box moves with the mouse and keeps its shape, so the box logic is held off.
    // AdjustPointsMovePosition leaves it on, so that the box follows a dragged corner.
    UpdatingBox = true;
    try {
        for (TqvObject* o : FList)
            static_cast<TqvPoint*>(o)->AdjustMovePosition(M);
    } catch (...) {
        UpdatingBox = false;
        EndUpdate();
        throw;
    }
    UpdatingBox = false;
    EndUpdate();
}

void TqvPointList::AdjustPointsMovePosition(const TFloatPoint& M)
{
    BeginUpdate();
    try {
        // Moving one point may add or delete others through the box logic, so a copy is walked.
        // FList.contains comes first because a point that has gone must not be touched.
        const QList<TqvObject*> items = FList;
        for (TqvObject* o : items)
            if (FList.contains(o) && o->GetSelected())
                static_cast<TqvPoint*>(o)->AdjustMovePosition(M);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TqvPointList::ResetToOriginal()
{
    BeginUpdate();
    try {
        for (TqvObject* o : FList)
            static_cast<TqvPoint*>(o)->ResetToOriginal();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TqvPointList::ValidateArcs()
{
    if (!ArcsValid)
        RefreshArcs();
}

// Replaces the children of every arc: the old ones are dropped, points are computed along the
// curve from the previous to the next point, and the arc point is then moved in among its new
// children.
void TqvPointList::RefreshArcs()
{
    if (FinalizingRoot || RefreshingArcs)
        return;
    // The points may still be changing, so the request is only noted; DoEndUpdate comes back to
    // it.
    if (Updating()) {
        NeedsArcRefresh = true;
        return;
    }
    RefreshingArcs = true;
    BeginUpdate();
    try {
        ClearArcChilds();
        // Drawing needs no more segments than the page has pixels along its
        // diagonal; the list as a whole gets a fixed budget, so that many
        // arcs cannot add up to millions of points either.
        const int maxSegments = MaxArcSegments();
        qint64 budget = cMaxArcChildrenPerList;
        for (int i = 0; i <= Count() - 1; ++i) {
            TqvPoint* a = Items(i);
            if (a->PointType() != ptArc)
                continue;
            TqvPoint* p = a->Prev(true);
            TqvPoint* n = a->Next(true);
            int direction = 1;
            // When the points before and after the arc coincide, the three points do not tell
            // which way round the curve runs. For a linear section its line side decides: left
            // gives 1, another side -1.
            if (p && n && p->Point() == n->Point() && IsLinearSection(FParent)) {
                auto* owner = AsDrawObject(FParent);
                direction = owner && owner->GetLineSide() != lsLeft ? -1 : 1;
            }
            TArrayOfFloatPoint pts;
            int point2Index = 0;
            // One more than the budget, because a curve of n segments has n - 1 points between its
            // ends. The page limit holds for one arc, the budget for the whole list.
            const double allowed = double(std::min<qint64>(maxSegments, budget + 1));
            if (a->ArcPointType() == apDegrees) {
                // An arc sweeps at most 360 degrees: a wider step per point
                // bounds the count.
                double degrees = a->ArcDegreesPerNode() == 0 ? 1.0 : double(a->ArcDegreesPerNode());
                // With one segment or none left the step becomes 720 degrees, wider than a full
                // turn. Otherwise it is widened until 360 degrees fit: a step of 1 with 181
                // allowed becomes 360 / 180 = 2. A stored step of 0 counts as 1.
                if (degrees > 0 && allowed <= 1)
                    degrees = 720;
                else if (degrees > 0 && degrees * (allowed - 1) < 360)
                    degrees = 360 / (allowed - 1);
                GetArcPoints(p->Point(), a->Point(), n->Point(), gapDegreesPerPoint, degrees, point2Index,
                             direction, pts);
            } else {
                GetArcPoints(p->Point(), a->Point(), n->Point(), gapSegmentCount,
                             std::min(double(a->ArcSegmentCount()), allowed), point2Index, direction, pts);
            }
            // The first and last computed points are the neighbours, which are in the list
            // already, so only those between them use up the budget and become children.
            budget -= std::max<qint64>(qint64(pts.size()) - 2, 0);
            for (int k = 1; k <= int(pts.size()) - 2; ++k) {
                auto* c = new TqvPoint();
                QuietInsert(c, i + k);
                c->BeginUpdate();
                c->SetPoint(pts[size_t(k)]);
                c->SetPointType(ptArcChild);
                c->EndUpdate();
            }
            // The children were put in behind the arc point, which now moves to its place on the
            // curve. With i 1, four children and point2Index 2, N A c c c c N becomes N c c A c c
            // N, and i goes on from 3. The call is qualified because this class's own Move shifts
            // coordinates.
            if (i + point2Index >= 0 && point2Index != 0) {
                TqvObjectList::Move(i, std::min(i + point2Index, Count() - 1));
                i += point2Index;
            }
        }
        // The children went in by position, so the order indexes are renewed from list order in
        // one go; AsXML writes by them.
        RenumberQuietly();
    } catch (...) {
        NeedsArcRefresh = false;
        EndUpdate();
        RefreshingArcs = false;
        // Marked valid even after a failure, so that ValidateArcs does not run into the same error
        // again until something invalidates the arcs.
        ArcsValid = true;
        throw;
    }
    NeedsArcRefresh = false;
    EndUpdate();
    RefreshingArcs = false;
    ArcsValid = true;
    // The children's changes were kept from the list, but AsXML writes children too, so the text
    // has to be marked stale here.
    XMLChanged();
}

// The owner's mode rules; the list's own field counts only for a list that has no drawing object.
TBoxMode TqvPointList::GetBoxMode() const
{
    if (TqvDrawObject* o = DrawObject())
        return o->GetBoxMode();
    return BoxMode;
}

// Sets the corners clockwise from the top left, the order the switch in PointChanged relies on.
// The flag keeps each SetPoint from coming back here through PointChanged.
void TqvPointList::UpdateAsBox(const TFloatRect& R)
{
    if (FLockUpdateBox || UpdatingBox)
        return;
    UpdatingBox = true;
    try {
        while (Count() < 4)
            New();
        while (Count() > 4)
            Last()->Delete();
        Items(0)->SetPoint({R.Left, R.Top});
        Items(1)->SetPoint({R.Right, R.Top});
        Items(2)->SetPoint({R.Right, R.Bottom});
        Items(3)->SetPoint({R.Left, R.Bottom});
    } catch (...) {
        UpdatingBox = false;
        throw;
    }
    UpdatingBox = false;
}

// Corners have even and middles odd indexes, clockwise from the top left: a box from (0, 0) to
// (10, 6) gets its top middle, item 1, at (5, 0) and its right middle, item 3, at (10, 3).
void TqvPointList::UpdateAs8PointBox(const TFloatRect& R)
{
    if (FLockUpdateBox || UpdatingBox)
        return;
    BeginUpdate();
    UpdatingBox = true;
    try {
        while (Count() < 8)
            New();
        while (Count() > 8)
            Last()->Delete();
        const double mx = (R.Left + R.Right) / 2, my = (R.Top + R.Bottom) / 2;
        Items(0)->SetPoint({R.Left, R.Top});
        Items(1)->SetPoint({mx, R.Top});
        Items(2)->SetPoint({R.Right, R.Top});
        Items(3)->SetPoint({R.Right, my});
        Items(4)->SetPoint({R.Right, R.Bottom});
        Items(5)->SetPoint({mx, R.Bottom});
        Items(6)->SetPoint({R.Left, R.Bottom});
        Items(7)->SetPoint({R.Left, my});
    } catch (...) {
        UpdatingBox = false;
        EndUpdate();
        throw;
    }
    UpdatingBox = false;
    EndUpdate();
}

// Keeps a box rectangular after one of its points has moved: the moved point gives the sides it
// lies on, the other sides come from points that stayed, and the rest are set from that rectangle.
// Lists without a box mode are left alone.
void TqvPointList::PointChanged(int APointIndex)
{
    if (UpdatingBox || Loading())
        return;
    const TBoxMode mode = GetBoxMode();
    if (mode == bmNone)
        return;
    // The point is followed by identity: the middles inserted below move it.
    TqvObject* changed = APointIndex >= 0 && APointIndex < Count() ? Items(APointIndex) : nullptr;
    BeginUpdate();
    try {
        auto P = [this](int i) { return Items(i)->Point(); };
        if (mode == bm8Point) {
            // Turns four corners into eight points: inserting at 1, 3, 5 and 7 puts a middle after
            // each corner, so that corners 0 1 2 3 end at 0 2 4 6. The middles get their positions
            // from UpdateAs8PointBox.
            if (Count() < 8 && Count() >= 1)
                InsertNew(1);
            if (Count() < 8 && Count() > 1)
                InsertNew(3);
            if (Count() < 8 && Count() > 3)
                InsertNew(5);
            if (Count() < 8 && Count() > 5)
                InsertNew(7);
            while (Count() < 8)
                New();
            TFloatRect r;
            // A middle changes one side and a corner two: with item 3 moved, only the right side
            // comes from it. An index that fits no place falls back to the bounds.
            switch (changed ? IndexOf(changed) : APointIndex) {
            case 0:
            case 4: r = {P(0).X, P(0).Y, P(4).X, P(4).Y}; break;
            case 1: r = {P(0).X, P(1).Y, P(4).X, P(4).Y}; break;
            case 2: r = {P(0).X, P(2).Y, P(2).X, P(4).Y}; break;
            case 3: r = {P(0).X, P(0).Y, P(3).X, P(4).Y}; break;
            case 5: r = {P(0).X, P(0).Y, P(4).X, P(5).Y}; break;
            case 6: r = {P(6).X, P(0).Y, P(4).X, P(6).Y}; break;
            case 7: r = {P(7).X, P(0).Y, P(4).X, P(4).Y}; break;
            default: r = Bounds(); break;
            }
            UpdateAs8PointBox(r);
        } else {
            while (Count() < 4)
                New();
            TFloatRect r;
            // In a box from (0, 0) to (10, 6) with item 1 dragged to (12, -1), the rectangle
            // becomes (0, -1) to (12, 6); item 0 then follows to (0, -1) and item 2 to (12, 6).
            switch (APointIndex) {
            case 0:
            case 2: r = {P(0).X, P(0).Y, P(2).X, P(2).Y}; break;
            case 1: r = {P(0).X, P(1).Y, P(1).X, P(2).Y}; break;
            case 3: r = {P(3).X, P(0).Y, P(2).X, P(3).Y}; break;
            default: r = Bounds(); break;
            }
            UpdateAsBox(r);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

QString TqvPointList::AsXML() const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Points");
    // Written in order index order, arc children included. The list made here is a temporary one,
    // freed by the unique_ptr.
    std::unique_ptr<TqvSimpleObjectList> ordered(AsListOrdered());
    for (TqvObject* o : ordered->List()) {
        pugi::xml_node n = root.append_child("Point");
        static_cast<TqvPoint*>(o)->SaveToXML(&n);
    }
    struct Writer : pugi::xml_writer
    {
        QByteArray Data;
        // pugixml may hand over the text in several pieces, so each is appended.
        void write(const void* AData, size_t ASize) override { Data.append(static_cast<const char*>(AData), qsizetype(ASize)); }
    } w;
    doc.save(w, "", pugi::format_raw);
    return QString::fromUtf8(w.Data);
}

// Empty or unparsable text clears the list, while a readable document with another root element
// leaves it as it was.
void TqvPointList::UpdateFromXML(const QString& AXMLString)
{
    if (AXMLString.isEmpty()) {
        Clear();
        XMLChanged();
        return;
    }
    if (UpdatingFromXML)
        return;
    UpdatingFromXML = true;
    try {
        pugi::xml_document doc;
        const QByteArray utf8 = AXMLString.toUtf8();
        if (!doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default | pugi::parse_comments)) {
            Clear();
            XMLChanged();
            UpdatingFromXML = false;
            return;
        }
        pugi::xml_node root = doc.document_element();
        if (!IsNamed(root, "Points")) {
            UpdatingFromXML = false;
            return;
        }
        // The loop takes Items(i) for the i-th point of the text, so the order indexes are brought
        // in line with the positions before new ones are set.
        RenumberQuietly();
        int i = 0;
        // Loading switches off the box limit in New and the reshaping in PointChanged, so that a
        // half-read box is not corrected before its other corners have arrived.
        BeginLoading();
        try {
            // Only "Point" elements take a place: other nodes (comments,
            // foreign elements) must not leave a stale point behind.
            for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
                if (!IsNamed(n, "Point"))
                    continue;
                // Points are reused by position: point i keeps its identity across a reload and
                // only takes new values, as long as the text still has that many points.
                TqvPoint* p = i < Count() ? Items(i) : New();
                p->LoadFromXML(&n);
                p->SetOrderIndex(double(i));
                ++i;
            }
            // Surplus points go without the owner's delete hooks: reloading
            // from text is no user deletion, and runs no delete scripts.
            while (Count() > i)
                Last()->TqvObject::Delete();
        } catch (...) {
            EndLoading();
            throw;
        }
        EndLoading();
    } catch (...) {
        UpdatingFromXML = false;
        throw;
    }
    UpdatingFromXML = false;
}

// Sorts the points by falling distance from one end of the widest pair, which therefore comes
// last: 0, 10, 4 on a line has its widest pair at 0 and 10, takes 0 as anchor and ends as 10, 4,
// 0. Of equally wide pairs the first found counts.
void TqvPointList::SortByDistance()
{
    const int n = Count();
    if (n < 2)
        return;
    int a = 0, b = 1;
    double far = -1;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const double d = Distance(Items(i)->Point(), Items(j)->Point());
            if (d > far) {
                far = d;
                a = i;
                b = j;
            }
        }
    (void)b;
    TqvPoint* anchor = Items(a);
    // The anchor's position is copied because the moves below change which point stands at index
    // a.
    const TFloatPoint ap = anchor->Point();
    for (int i = 0; i <= n - 2; ++i)
        for (int j = i + 1; j <= n - 1; ++j)
            if (Distance(ap, Items(i)->Point()) < Distance(ap, Items(j)->Point()))
                TqvObjectList::Move(j, i);
    // The order indexes follow the new list order before the change is reported, so that text
    // built in answer to it has the points sorted.
    RenumberQuietly();
    Changed({cfPoint});
}

void TqvPointList::Draw(QImage& ABuffer, const TFloatRect& AViewRect, bool ALocked) const
{
    for (TqvObject* o : FList)
        static_cast<TqvPoint*>(o)->Draw(ABuffer, AViewRect, ALocked);
}
