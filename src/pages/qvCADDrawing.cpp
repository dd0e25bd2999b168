/*
 * Holds the drawing's lookups for layers and blocks and flattens a layout into primitives ready
 * for display. FlattenCADLayout starts a TFlattener with the rotation as its transform and passes
 * it each entity in turn. Entity resolves layer and colour through Base, then emits lines, arcs or
 * text together with snap points. An insert recurses into its block with a new context that
 * carries the combined transform and the inherited layer and colour. Finally the primitives'
 * bounds are united into the extents.
 */
#include "pages/qvCADDrawing.h"

#include <QStringList>
#include <cmath>
#include <numbers>

// ---- Colours ---------------------------------------------------------------------

QRgb CADColorIndexToRgb(int AIndex)
{
    // Entry 0 only keeps the positions aligned with the index; index 0 itself, like others out of
    // range, falls through to white at the end.
    static const QRgb basic[10] = {qRgb(0, 0, 0),       qRgb(255, 0, 0),     qRgb(255, 255, 0),
                                   qRgb(0, 255, 0),     qRgb(0, 255, 255),   qRgb(0, 0, 255),
                                   qRgb(255, 0, 255),   qRgb(255, 255, 255), qRgb(128, 128, 128),
                                   qRgb(192, 192, 192)};
    if (AIndex >= 1 && AIndex <= 9)
        return basic[AIndex];
    if (AIndex >= 250 && AIndex <= 255) {
        static const int greys[6] = {51, 91, 132, 173, 214, 255};
        const int g = greys[AIndex - 250];
        return qRgb(g, g, g);
    }
    if (AIndex >= 10 && AIndex <= 249) {
        // 24 hues 15 degrees apart, each in five shades, full and half saturated.
        static const int values[5] = {255, 204, 153, 127, 76};
        // Index 35 gives hue (3 - 1) * 15 = 30, shade 5 / 2 = 2 with value 153, and, being odd,
        // saturation 128. Index 249 reaches the last hue, 345.
        const int hue = (AIndex / 10 - 1) * 15;
        const int shade = (AIndex % 10) / 2;
        const int saturation = (AIndex % 2) ? 128 : 255;
        return QColor::fromHsv(hue, saturation, values[shade]).rgb();
    }
    return basic[7];
}

// ---- The drawing -----------------------------------------------------------------

int TqvCADDrawing::FindLayer(const QString& AName) const { return FLayerIndex.value(AName.toLower(), -1); }

// Returns the position of the named layer, adding it when unknown. Names match without regard to
// case and the first spelling is kept. The lookup stores positions, so layers must not be
// reordered or removed from the list.
int TqvCADDrawing::LayerIndex(const QString& AName)
{
    const int found = FindLayer(AName);
    if (found >= 0)
        return found;
    TqvCADLayer layer;
    layer.Name = AName;
    Layers.push_back(layer);
    FLayerIndex.insert(AName.toLower(), int(Layers.size()) - 1);
    return int(Layers.size()) - 1;
}

TqvCADBlock& TqvCADDrawing::AddBlock(const QString& AName)
{
    const QString key = AName.toLower();
    const auto it = FBlockIndex.constFind(key);
    if (it != FBlockIndex.constEnd()) {
        // A repeated name replaces the old content in the same slot, so stored positions stay
        // valid.
        FBlocks[*it] = TqvCADBlock{AName, {}, {}};
        return FBlocks[*it];
    }
    FBlocks.push_back(TqvCADBlock{AName, {}, {}});
    FBlockIndex.insert(key, int(FBlocks.size()) - 1);
    return FBlocks.back();
}

const TqvCADBlock* TqvCADDrawing::FindBlock(const QString& AName) const
{
    const auto it = FBlockIndex.constFind(AName.toLower());
    return it == FBlockIndex.constEnd() ? nullptr : &FBlocks[*it];
}

void TqvCADDrawing::RemoveEmptyLayouts()
{
    // Runs backwards so that erasing does not shift layouts still to be visited, and stops before
    // index 0: the first layout stays even when empty.
    for (size_t i = Layouts.size(); i-- > 1;)
        if (Layouts[i].Entities.empty())
            Layouts.erase(Layouts.begin() + long(i));
}

// ---- Flattening ------------------------------------------------------------------

namespace {

// Inserts nested deeper than this (or inserting themselves) are not expanded.
constexpr int MaxInsertDepth = 16;
// Text width for extents, per character and text height (the height of
// capitals; fonts vary, this is a fair middle).
constexpr double TextCharWidth = 0.85;

// Applies the transform without its translation, as needed for radii and other directions.
QPointF Linear(const QTransform& T, const QPointF& AVector)
{
    return QPointF(T.m11() * AVector.x() + T.m21() * AVector.y(), T.m12() * AVector.x() + T.m22() * AVector.y());
}

QRectF PointsBounds(const std::vector<QPointF>& APoints)
{
    // Needs at least one point.
    double x0 = APoints.front().x(), x1 = x0, y0 = APoints.front().y(), y1 = y0;
    for (const QPointF& p : APoints) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

QPointF ArcPoint(const TqvCADPrimitive& A, double t)
{
    // U and V are the vectors from the centre at parameters 0 and 90 degrees. An affine transform
    // of the three values gives the transformed curve exactly, so scaled or sheared circles need
    // no sampling.
    return A.C + A.U * std::cos(t) + A.V * std::sin(t);
}

// Exact bounds of an elliptic arc: its ends and the parameters where x or y
// is extreme, when they fall inside the arc.
QRectF ArcBounds(const TqvCADPrimitive& A)
{
    std::vector<QPointF> pts{ArcPoint(A, A.T0), ArcPoint(A, A.T1)};
    // x(t) = C.x + U.x cos t + V.x sin t has zero slope where tan t = V.x / U.x, and again half a
    // turn on; y works likewise. For the upper half of a circle of radius 10, y peaks at 90
    // degrees, inside the arc, while 270 degrees is dropped, giving y from 0 to 10.
    const double extremes[2] = {std::atan2(A.V.x(), A.U.x()), std::atan2(A.V.y(), A.U.y())};
    for (double e : extremes)
        for (double t : {e, e + std::numbers::pi}) {
            // The same point's parameter in [T0, T0 + 2 pi): kept when the arc reaches it.
            double k = std::fmod(t - A.T0, 2 * std::numbers::pi);
            // fmod keeps the sign of its first operand. With T0 at 350 degrees, t = 0 gives -350,
            // which becomes 10 and is tested as 360.
            if (k < 0)
                k += 2 * std::numbers::pi;
            if (A.T0 + k <= A.T1)
                pts.push_back(ArcPoint(A, A.T0 + k));
        }
    return PointsBounds(pts);
}

// Walks entities recursively and appends to the output layout. It keeps references only, so the
// drawing and the output must outlive it.
class TFlattener
{
public:
    TFlattener(const TqvCADDrawing& ADrawing, TqvCADFlatLayout& AOut) : FDrawing(ADrawing), FOut(AOut) {}

    // What an entity inherits from the inserts around it. The defaults describe an entity placed
    // directly in the layout.
    struct TContext
    {
        // Maps the coordinates of the current block, or of the layout, to the flattened result.
        QTransform T;
        int Depth = 0;
        int BlockLayer = -1; // layer of the insert that entities on layer "0" take
        int BlockColor = cadColorDefault; // colour that by-block entities take
        std::optional<QRgb> BlockTrueColor;
        // Layers of the enclosing inserts, outermost first. Primitives and snap entities take this
        // list and add their own layer, so they stay tied to each level.
        std::vector<int> HideLayers;
    };

    void Entity(const TqvCADEntity& E, const TContext& Ctx);

private:
    TqvCADPrimitive Base(const TqvCADEntity& E, const TContext& Ctx, int& ALayer) const;
    void AddArc(TqvCADPrimitive P, const QTransform& T, QPointF C, QPointF U, QPointF V, double T0, double T1);
    void AddPolyline(TqvCADPrimitive P, std::vector<QPointF> APoints, bool AClosed);
    void AddSnap(const TqvCADEntity& E, int ALayer, const TContext& Ctx, std::vector<QPointF> AEnds,
                 std::vector<QPointF> ACenters);

    const TqvCADDrawing& FDrawing;
    TqvCADFlatLayout& FOut;
};

TqvCADPrimitive TFlattener::Base(const TqvCADEntity& E, const TContext& Ctx, int& ALayer) const
{
    TqvCADPrimitive p;
    // Gives -1 for an unknown layer; inside a block the insert's layer then stands in, as for
    // layer "0".
    ALayer = FDrawing.FindLayer(E.Layer);
    // Block content on layer "0" takes the insert's layer.
    if (Ctx.BlockLayer >= 0 && (ALayer < 0 || E.Layer == QLatin1String("0")))
        ALayer = Ctx.BlockLayer;
    p.ColorLayer = ALayer;
    p.HideLayers = Ctx.HideLayers;
    if (ALayer >= 0)
        p.HideLayers.push_back(ALayer);
    // A true colour wins over the index. Index 0 is stored beside it, and an insert hands both on
    // to its block.
    if (E.TrueColor) {
        p.ColorIndex = 0;
        p.TrueColor = E.TrueColor;
    } else if (E.ColorIndex == cadColorByBlock) {
        p.ColorIndex = Ctx.BlockColor;
        p.TrueColor = Ctx.BlockTrueColor;
        // The insert is itself coloured by layer, so the colour comes from the insert's layer, not
        // from the entity's own.
        if (p.ColorIndex == cadColorByLayer)
            p.ColorLayer = Ctx.BlockLayer;
    } else {
        p.ColorIndex = E.ColorIndex;
    }
    return p;
}

// Takes the centre, radii and parameters before transformation. T0 must not exceed T1, because
// ArcBounds keeps only extremes between them. Mirroring needs no special case, as it is carried by
// the mapped U and V.
void TFlattener::AddArc(TqvCADPrimitive P, const QTransform& T, QPointF C, QPointF U, QPointF V, double T0,
                        double T1)
{
    P.Kind = TqvCADPrimitive::pkArc;
    P.C = T.map(C);
    P.U = Linear(T, U);
    P.V = Linear(T, V);
    P.T0 = T0;
    P.T1 = T1;
    P.Bounds = ArcBounds(P);
    FOut.Primitives.push_back(std::move(P));
}

// Expects points already transformed. A single point is stored as a point primitive and an empty
// list adds nothing.
void TFlattener::AddPolyline(TqvCADPrimitive P, std::vector<QPointF> APoints, bool AClosed)
{
    if (APoints.empty())
        return;
    P.Kind = APoints.size() == 1 ? TqvCADPrimitive::pkPoint : TqvCADPrimitive::pkPolyline;
    P.Closed = AClosed;
    P.Bounds = PointsBounds(APoints);
    P.Points = std::move(APoints);
    FOut.Primitives.push_back(std::move(P));
}

// Unlike AddPolyline, takes untransformed points and maps them here; passing mapped points would
// apply the transform twice.
void TFlattener::AddSnap(const TqvCADEntity& E, int ALayer, const TContext& Ctx, std::vector<QPointF> AEnds,
                         std::vector<QPointF> ACenters)
{
    TqvCADSnapEntity s;
    s.Kind = E.Kind;
    // Uses the resolved layer, so block content on layer "0" reports the insert's layer name. The
    // entity's own name remains when nothing was resolved.
    s.Layer = ALayer >= 0 ? FDrawing.Layers[size_t(ALayer)].Name : E.Layer;
    for (QPointF& p : AEnds)
        s.EndPoints.push_back(Ctx.T.map(p));
    for (QPointF& p : ACenters)
        s.Centers.push_back(Ctx.T.map(p));
    std::vector<int> hide = Ctx.HideLayers;
    if (ALayer >= 0)
        hide.push_back(ALayer);
    FOut.SnapEntities.emplace_back(std::move(s), std::move(hide));
}

void TFlattener::Entity(const TqvCADEntity& E, const TContext& Ctx)
{
    int layer = -1;
    TqvCADPrimitive base = Base(E, Ctx, layer);
    const QTransform& T = Ctx.T;
    switch (E.Kind) {
    case TqvCADEntityKind::Point:
        AddPolyline(base, {T.map(E.P1)}, false);
        AddSnap(E, layer, Ctx, {E.P1}, {});
        break;
    case TqvCADEntityKind::Line:
        AddPolyline(base, {T.map(E.P1), T.map(E.P2)}, false);
        AddSnap(E, layer, Ctx, {E.P1, E.P2}, {});
        break;
    case TqvCADEntityKind::Polyline: {
        const auto& v = E.Vertices;
        if (v.empty())
            break;
        if (E.Filled) {
            // Filled areas come with straight edges (curved hatch edges are
            // sampled when read).
            std::vector<QPointF> outline, ends;
            // The outline is mapped for drawing, while the ends stay in block coordinates for
            // AddSnap.
            for (const TqvCADVertex& vertex : v) {
                outline.push_back(T.map(vertex.P));
                ends.push_back(vertex.P);
            }
            base.Filled = true;
            base.Pattern = E.Pattern;
            for (const std::vector<QPointF>& ring : E.Rings) {
                std::vector<QPointF> mapped;
                for (const QPointF& pt : ring)
                    mapped.push_back(T.map(pt));
                base.Rings.push_back(std::move(mapped));
            }
            std::vector<QPointF> all = outline;
            for (const std::vector<QPointF>& ring : base.Rings)
                all.insert(all.end(), ring.begin(), ring.end());
            // The outline has at least one point here, so a primitive is surely appended and
            // back() below refers to it.
            AddPolyline(base, std::move(outline), true);
            // Any ring may be the outermost.
            FOut.Primitives.back().Bounds = PointsBounds(all);
            AddSnap(E, layer, Ctx, ends, {});
            break;
        }
        std::vector<QPointF> ends, centres;
        for (const TqvCADVertex& vertex : v)
            ends.push_back(vertex.P);
        if (v.size() == 1) {
            AddPolyline(base, {T.map(v[0].P)}, false);
            AddSnap(E, layer, Ctx, ends, centres);
            break;
        }
        // Straight runs become polylines, bulged segments arcs.
        std::vector<QPointF> run{T.map(v[0].P)};
        // A closed polyline has one more segment, back to the first vertex: four vertices give 4
        // segments closed and 3 open.
        const size_t segments = E.Closed ? v.size() : v.size() - 1;
        for (size_t i = 0; i < segments; ++i) {
            const QPointF a = v[i].P;
            const QPointF b = v[(i + 1) % v.size()].P;
            const double bulge = v[i].Bulge;
            // Also keeps the divisions below valid: a zero bulge makes the sine zero, and equal
            // ends make the chord length zero.
            if (bulge == 0 || a == b) {
                run.push_back(T.map(b));
                continue;
            }
            // The arc from a to b whose included angle is 4 atan(bulge),
            // counter-clockwise for a positive bulge.
            const double theta = 4 * std::atan(bulge);
            const QPointF chord = b - a;
            const double len = std::hypot(chord.x(), chord.y());
            // Example: a (0,0), b (2,0), bulge 0.4142 gives theta 90 degrees, r = 2 / (2 * sin 45)
            // = 1.414 and d = 1, so the centre is (1,1). The arc runs from -135 to -45 degrees,
            // below the chord.
            const double r = len / (2 * std::sin(std::abs(theta) / 2));
            const QPointF normal(-chord.y() / len, chord.x() / len); // left of the chord
            // Beyond half a turn the cosine turns negative, which moves the centre to the other
            // side of the chord.
            const double d = r * std::cos(theta / 2) * (theta > 0 ? 1 : -1);
            const QPointF c = (a + b) / 2 + normal * d;
            centres.push_back(c);
            const double a0 = std::atan2(a.y() - c.y(), a.x() - c.x());
            // Emits the straight part before the arc; a run of one point is only the start left by
            // the previous arc.
            if (run.size() > 1)
                AddPolyline(base, run, false);
            // For a clockwise arc V is negated, so the start angle a0 lies at parameter -a0. As
            // theta is negative, -a0 - theta is larger, which keeps T0 below T1.
            if (theta > 0)
                AddArc(base, T, c, QPointF(r, 0), QPointF(0, r), a0, a0 + theta);
            else // clockwise: the mirrored parameter runs forward
                AddArc(base, T, c, QPointF(r, 0), QPointF(0, -r), -a0, -a0 - theta);
            run = {T.map(b)};
        }
        // Only a closed outline without arcs can be one closed primitive. With arcs the pieces
        // already meet at the first vertex, and two vertices simply give a line there and back.
        if (centres.empty() && E.Closed && v.size() > 2) {
            run.pop_back(); // back at the first vertex
            AddPolyline(base, run, true);
        } else if (run.size() > 1) {
            AddPolyline(base, run, false);
        }
        AddSnap(E, layer, Ctx, ends, centres);
        break;
    }
    case TqvCADEntityKind::Arc: {
        double a1 = E.Angle1 * std::numbers::pi / 180, a2 = E.Angle2 * std::numbers::pi / 180;
        // From 350 to 10 degrees the end becomes 370. Equal angles give a full turn.
        while (a2 <= a1)
            a2 += 2 * std::numbers::pi;
        AddArc(base, T, E.P1, QPointF(E.Radius, 0), QPointF(0, E.Radius), a1, a2);
        const QPointF s = E.P1 + QPointF(std::cos(a1), std::sin(a1)) * E.Radius;
        const QPointF e = E.P1 + QPointF(std::cos(a2), std::sin(a2)) * E.Radius;
        AddSnap(E, layer, Ctx, {s, e}, {E.P1});
        break;
    }
    case TqvCADEntityKind::Circle:
        AddArc(base, T, E.P1, QPointF(E.Radius, 0), QPointF(0, E.Radius), 0, 2 * std::numbers::pi);
        AddSnap(E, layer, Ctx, {}, {E.P1});
        break;
    case TqvCADEntityKind::Ellipse: {
        const QPointF u = E.MajorAxis;
        // The minor axis is the major one turned by 90 degrees and scaled: (10,0) with ratio 0.5
        // gives (0,5).
        const QPointF v = QPointF(-u.y(), u.x()) * E.Ratio;
        // Already in radians here, unlike the degrees of an arc.
        double t0 = E.Angle1, t1 = E.Angle2;
        while (t1 <= t0)
            t1 += 2 * std::numbers::pi;
        // An ellipse never runs past one full turn.
        t1 = std::min(t1, t0 + 2 * std::numbers::pi);
        AddArc(base, T, E.P1, u, v, t0, t1);
        std::vector<QPointF> ends;
        // A full ellipse has no ends to snap to; the tolerance absorbs rounding in the angles.
        if (t1 - t0 < 2 * std::numbers::pi - 1e-9)
            ends = {E.P1 + u * std::cos(t0) + v * std::sin(t0), E.P1 + u * std::cos(t1) + v * std::sin(t1)};
        AddSnap(E, layer, Ctx, ends, {E.P1});
        break;
    }
    case TqvCADEntityKind::Text: {
        if (E.Text.isEmpty() || E.Height <= 0)
            break;
        base.Kind = TqvCADPrimitive::pkText;
        base.Text = E.Text;
        // Transforms apply from left to right: text one unit high is scaled to its height,
        // rotated, moved to its insertion point and then mapped by the context.
        base.TextFrame = QTransform::fromScale(E.Height, E.Height) * QTransform().rotate(E.Rotation) * QTransform::fromTranslate(E.P1.x(), E.P1.y()) * T;
        // Lines go down from the first baseline, 5/3 text heights apart.
        const QStringList lines = E.Text.split(QLatin1Char('\n'));
        qsizetype longest = 0;
        for (const QString& line : lines)
            longest = std::max(longest, line.size());
        const double w = TextCharWidth * double(longest);
        const double below = double(lines.size() - 1) * 5 / 3;
        // In units of text height: two lines, the longest of 10 characters, give a width of 8.5
        // and a range from -1.667 to 1, with the first baseline at 0.
        base.Bounds = base.TextFrame.mapRect(QRectF(0, -below, w, 1 + below));
        FOut.Primitives.push_back(std::move(base));
        AddSnap(E, layer, Ctx, {E.P1}, {});
        break;
    }
    case TqvCADEntityKind::Insert: {
        const TqvCADBlock* block = FDrawing.FindBlock(E.Block);
        // The depth limit also ends blocks that insert themselves. An unknown block or one too
        // deep leaves no snap point either.
        if (!block || Ctx.Depth >= MaxInsertDepth)
            break;
        AddSnap(E, layer, Ctx, {E.P1}, {});
        TContext inner;
        inner.Depth = Ctx.Depth + 1;
        inner.BlockLayer = layer;
        // Base has already resolved by-block values, so nested inserts pass the outer colour down
        // through each level.
        inner.BlockColor = base.ColorIndex;
        inner.BlockTrueColor = base.TrueColor;
        inner.HideLayers = base.HideLayers;
        const QTransform rotate = QTransform().rotate(E.Rotation);
        // Row and column counts below 1 still place the block once.
        for (int r = 0; r < std::max(1, E.Rows); ++r)
            for (int c = 0; c < std::max(1, E.Cols); ++c) {
                // Cell offsets turn with the insert but are not scaled: rotation 90 and column
                // spacing 5 put the second column at (0,5).
                const QPointF at = E.P1 + rotate.map(QPointF(c * E.ColSpacing, r * E.RowSpacing));
                // The order matters: the block's base point moves to the origin first, so that
                // scaling and rotation act around it, then the result goes to its cell and through
                // the outer transform.
                inner.T = QTransform::fromTranslate(-block->Base.x(), -block->Base.y()) *
                          QTransform::fromScale(E.ScaleX, E.ScaleY) * rotate *
                          QTransform::fromTranslate(at.x(), at.y()) * T;
                for (const TqvCADEntity& child : block->Entities)
                    Entity(child, inner);
            }
        break;
    }
    }
}

} // namespace

TqvCADFlatLayout FlattenCADLayout(const TqvCADDrawing& ADrawing, int ALayout, double ARotation)
{
    TqvCADFlatLayout out;
    // An unknown layout gives an empty result instead of an error.
    if (ALayout < 0 || size_t(ALayout) >= ADrawing.Layouts.size())
        return out;
    TFlattener flattener(ADrawing, out);
    TFlattener::TContext ctx;
    ctx.T = QTransform().rotate(ARotation);
    const auto& entities = ADrawing.Layouts[size_t(ALayout)].Entities;
    for (const TqvCADEntity& e : entities)
        flattener.Entity(e, ctx);
    bool first = true;
    auto unite = [&](const QRectF& ABounds) {
        // Unite by corners: QRectF::united skips rects of zero width or height.
        if (first)
            out.Extents = QRectF(ABounds.topLeft(), QSizeF(0, 0));
        // The first bounds start a rectangle of zero size at their corner, which the lines below
        // then widen.
        first = false;
        out.Extents.setLeft(std::min(out.Extents.left(), ABounds.left()));
        out.Extents.setTop(std::min(out.Extents.top(), ABounds.top()));
        out.Extents.setRight(std::max(out.Extents.right(), ABounds.right()));
        out.Extents.setBottom(std::max(out.Extents.bottom(), ABounds.bottom()));
    };
    for (const TqvCADPrimitive& p : out.Primitives)
        unite(p.Bounds);
    // Set before the sheet is considered: a sheet alone does not give a layout extents. It is
    // mapped with the same rotation as the entities.
    out.HasExtents = !first;
    // The sheet the drawing sits on belongs to the picture, drawn or not.
    if (const std::optional<QRectF>& sheet = ADrawing.Layouts[size_t(ALayout)].Sheet; sheet && out.HasExtents)
        unite(ctx.T.mapRect(*sheet));
    return out;
}
