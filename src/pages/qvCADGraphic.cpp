/*
 * Shows a CAD drawing as a scalable picture. Loading picks a reader by graphic class, keeps the
 * source bytes for saving and holds the parsed drawing unchanged afterwards. The current layout is
 * flattened into world-space primitives on first need, and sizes, mapping, snapping and drawing
 * all work from that cached result. A change of rotation, layout or drawing drops the cache, while
 * layer states and colours live in separate per-layer tables consulted when drawing, so changing
 * them costs no new flattening. Those tables must stay as long as the drawing's layer list,
 * because they are indexed without a range check.
 */
#include "pages/qvCADGraphic.h"

#include <QFont>
#include <QFontMetricsF>
#include <QIODevice>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "pages/qvDWGReader.h"
#include "pages/qvDXFReader.h"
#include "pages/qvMetafileReader.h"

namespace {

// Rounds extents up, forgiving the last bits of rotation arithmetic.
int RoundUpSize(double ASize) { return std::max(1, int(std::ceil(ASize - 1e-6))); }

// Shared edges count and flat rectangles are accepted. QRectF::intersects reports false for a
// rectangle of zero width or height, which would drop every exactly horizontal or vertical line.
bool Touches(const QRectF& A, const QRectF& B)
{
    return A.left() <= B.right() && B.left() <= A.right() && A.top() <= B.bottom() && B.top() <= A.bottom();
}

// Text is laid out at this pixel size and scaled so that its capital
// letters stand as tall as the text height, as CAD programs draw them.
constexpr int TextLayoutSize = 100;

} // namespace

TqvCADGraphic::TqvCADGraphic(const TqvGraphicClass* AClass) : FClass(AClass) {}

// Without a drawing the result is an empty layout whose HasExtents is false, which the size
// methods turn into 0. The reference is good only until the next FFlat.reset().
const TqvCADFlatLayout& TqvCADGraphic::Flat()
{
    if (!FFlat) {
        FFlat = std::make_unique<TqvCADFlatLayout>();
        if (FDrawing)
            *FFlat = FlattenCADLayout(*FDrawing, FLayout, FRotation);
    }
    return *FFlat;
}

QRectF TqvCADGraphic::Extents() { return Flat().Extents; }

int TqvCADGraphic::Width() { return Flat().HasExtents ? RoundUpSize(Flat().Extents.width()) : 0; }

int TqvCADGraphic::Height() { return Flat().HasExtents ? RoundUpSize(Flat().Extents.height()) : 0; }

bool TqvCADGraphic::Empty() { return !Flat().HasExtents; }

// With extents 100 x 50 from the origin and a 200 x 100 rect, one picture pixel is 2 wide, so sx =
// 198 / 100 = 1.98 and x runs from 1 to 199. Y is flipped: ext.bottom() is the largest Y and lands
// at 1, while Y = 0 lands at 99.
QTransform TqvCADGraphic::DrawingToRect(const QRectF& ARect)
{
    if (Empty())
        return QTransform();
    // The extents span the rect less one picture pixel, centred: lines on the
    // sheet's right and bottom edges fall on the last pixel, not past it.
    const QRectF ext = Extents();
    const double ux = ARect.width() / Width();
    const double uy = ARect.height() / Height();
    // An extent of at most 1 unit has a Width() of 1, so ux is the whole rect width and
    // subtracting it would give a scale of zero, or 0 / 0 for a vertical line. The full ux is used
    // instead, which keeps the transform invertible.
    const double sx = ext.width() > 1 ? (ARect.width() - ux) / ext.width() : ux;
    const double sy = ext.height() > 1 ? (ARect.height() - uy) / ext.height() : uy;
    return QTransform(sx, 0, 0, -sy, ARect.left() + ux / 2 - ext.left() * sx, ARect.top() + uy / 2 + ext.bottom() * sy);
}

// Angles are compared as given, without reduction to one turn: going from 0 to 360 flattens again.
void TqvCADGraphic::SetRotation(double ADegrees)
{
    if (ADegrees == FRotation)
        return;
    FRotation = ADegrees;
    FFlat.reset();
}

int TqvCADGraphic::LayoutCount() const { return FDrawing ? int(FDrawing->Layouts.size()) : 0; }

QString TqvCADGraphic::LayoutName(int AIndex) const
{
    return AIndex >= 0 && AIndex < LayoutCount() ? FDrawing->Layouts[size_t(AIndex)].Name : QString();
}

// Rejecting bad indexes here keeps FLayout usable for the next flattening. With no drawing the
// count is 0, so every index is ignored.
void TqvCADGraphic::SetCurrentLayout(int AIndex)
{
    if (AIndex < 0 || AIndex >= LayoutCount() || AIndex == FLayout)
        return;
    FLayout = AIndex;
    FFlat.reset();
}

QStringList TqvCADGraphic::LayerNames() const
{
    QStringList names;
    if (FDrawing)
        for (const TqvCADLayer& l : FDrawing->Layers)
            names.append(l.Name);
    return names;
}

bool TqvCADGraphic::LayerHidden(const QString& ALayer) const
{
    const int i = FDrawing ? FDrawing->FindLayer(ALayer) : -1;
    return i >= 0 && IsHidden(std::vector<int>{i});
}

// Stores an explicit override, so passing false shows a layer even if the file hides it. The
// extents do not react, since flattening is not given these overrides.
void TqvCADGraphic::SetLayerHidden(const QString& ALayer, bool AHidden)
{
    const int i = FDrawing ? FDrawing->FindLayer(ALayer) : -1;
    if (i >= 0)
        FLayerHidden[size_t(i)] = AHidden ? 1 : 0;
}

QColor TqvCADGraphic::LayerColor(const QString& ALayer) const
{
    const int i = FDrawing ? FDrawing->FindLayer(ALayer) : -1;
    if (i < 0)
        return QColor();
    if (FLayerColor[size_t(i)].isValid())
        return FLayerColor[size_t(i)];
    const TqvCADLayer& l = FDrawing->Layers[size_t(i)];
    if (l.TrueColor)
        return QColor::fromRgb(*l.TrueColor);
    return l.ColorIndex == cadColorDefault ? FDefaultColor : QColor::fromRgb(CADColorIndexToRgb(l.ColorIndex));
}

// An invalid colour removes the override, and the layer returns to the colour given by the file.
void TqvCADGraphic::SetLayerColor(const QString& ALayer, const QColor& AColor)
{
    const int i = FDrawing ? FDrawing->FindLayer(ALayer) : -1;
    if (i >= 0)
        FLayerColor[size_t(i)] = AColor;
}

// One hidden layer in the list is enough. An override of 0 or 1 wins, and only -1 falls back to
// the file: a layer frozen in the file with state 0 is shown.
bool TqvCADGraphic::IsHidden(const std::vector<int>& ALayers) const
{
    for (int i : ALayers) {
        const int state = FLayerHidden[size_t(i)];
        if (state == 1 || (state < 0 && FDrawing->Layers[size_t(i)].Hidden))
            return true;
    }
    return false;
}

bool TqvCADGraphic::IsHidden(const TqvCADPrimitive& APrimitive) const { return IsHidden(APrimitive.HideLayers); }

// Black mode comes first, then the primitive's own true colour, then its index. A layer colour,
// overridden or not, therefore reaches only primitives whose index is by layer.
QColor TqvCADGraphic::PrimitiveColor(const TqvCADPrimitive& P) const
{
    if (FDrawMode == TqvCADDrawMode::dmBlack)
        return Qt::black;
    if (P.TrueColor)
        return QColor::fromRgb(*P.TrueColor);
    int index = P.ColorIndex;
    if (index == cadColorByLayer) {
        if (P.ColorLayer < 0)
            return FDefaultColor;
        if (FLayerColor[size_t(P.ColorLayer)].isValid())
            return FLayerColor[size_t(P.ColorLayer)];
        const TqvCADLayer& l = FDrawing->Layers[size_t(P.ColorLayer)];
        if (l.TrueColor)
            return QColor::fromRgb(*l.TrueColor);
        index = l.ColorIndex;
    }
    // A layer's own index may itself be 0 or 256. Neither is in the 1..255 range of the colour
    // table, so both end in the default colour.
    if (index == cadColorDefault || index == cadColorByBlock || index == cadColorByLayer)
        return FDefaultColor;
    return QColor::fromRgb(CADColorIndexToRgb(index));
}

// Returns copies, so later changes to layers, layout or rotation do not reach a list already
// handed out.
std::vector<TqvCADSnapEntity> TqvCADGraphic::Entities()
{
    std::vector<TqvCADSnapEntity> result;
    for (const auto& [entity, layers] : Flat().SnapEntities)
        if (!IsHidden(layers))
            result.push_back(entity);
    return result;
}

void TqvCADGraphic::Draw(QPainter& ACanvas, const QRectF& ARect)
{
    if (!FDrawing || Empty() || ARect.isEmpty())
        return;
    const TqvCADFlatLayout& flat = Flat();
    const QTransform toRect = DrawingToRect(ARect);

    // Only what the painter can show: the clip, the device and the rect.
    QRectF visible = ARect;
    if (ACanvas.hasClipping())
        visible = visible.intersected(ACanvas.clipBoundingRect());
    if (const QPaintDevice* device = ACanvas.device()) {
        const QRectF deviceRect(0, 0, device->width(), device->height());
        bool invertible = false;
        // The device rectangle is in device pixels while ARect is in the painter's logical units,
        // so it is taken back through the world transform. If that has no inverse, this limit is
        // skipped.
        const QTransform toLogical = ACanvas.worldTransform().inverted(&invertible);
        if (invertible)
            visible = visible.intersected(toLogical.mapRect(deviceRect));
    }
    if (visible.isEmpty())
        return;

    ACanvas.save();
    if (FBackground.isValid() && FBackground.alpha() > 0)
        ACanvas.fillRect(visible, FBackground);
    // One device pixel in drawing units, as slack for the visibility test.
    const double scale = std::max(std::abs(toRect.m11()), std::abs(toRect.m22())) *
                         std::max(1e-9, std::sqrt(std::abs(ACanvas.worldTransform().determinant())));
    // Two device pixels expressed in drawing units: at 4 pixels per unit the area grows by 0.5 on
    // each side. This keeps lines just outside the edge whose pen still marks a visible pixel.
    const double slack = 2 / scale;
    const QRectF area = toRect.inverted().mapRect(visible).adjusted(-slack, -slack, slack, slack);

    // A cosmetic pen of width 0 stays one device pixel wide at any zoom.
    QPen pen;
    pen.setCosmetic(true);
    pen.setWidth(0);
    ACanvas.setBrush(Qt::NoBrush);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(TextLayoutSize);
    const double capHeight = std::max(1.0, QFontMetricsF(font).capHeight());

    for (const TqvCADPrimitive& p : flat.Primitives) {
        if (IsHidden(p) || !Touches(p.Bounds, area))
            continue;
        const QColor color = PrimitiveColor(p);
        if (pen.color() != color)
            pen.setColor(color);
        ACanvas.setPen(pen);
        switch (p.Kind) {
        case TqvCADPrimitive::pkPoint:
            ACanvas.drawPoint(toRect.map(p.Points.front()));
            break;
        case TqvCADPrimitive::pkPolyline: {
            if (p.Filled) {
                QPainterPath path;
                // With the odd-even rule a spot inside the outer boundary and one ring is enclosed
                // twice and stays empty, while a further ring inside that one is filled again.
                path.setFillRule(Qt::OddEvenFill);
                auto addRing = [&](const std::vector<QPointF>& ARing) {
                    QPolygonF ring;
                    for (const QPointF& pt : ARing)
                        ring.append(toRect.map(pt));
                    path.addPolygon(ring);
                    path.closeSubpath();
                };
                addRing(p.Points);
                for (const std::vector<QPointF>& ring : p.Rings)
                    addRing(ring);
                // The pattern's name is not interpreted: any non-empty one gives the same diagonal
                // hatching.
                ACanvas.fillPath(path, p.Pattern.isEmpty() ? QBrush(color) : QBrush(color, Qt::BDiagPattern));
                break;
            }
            QPolygonF poly;
            poly.reserve(qsizetype(p.Points.size()) + 1);
            for (const QPointF& pt : p.Points)
                poly.append(toRect.map(pt));
            if (p.Closed)
                poly.append(poly.front());
            ACanvas.drawPolyline(poly);
            break;
        }
        case TqvCADPrimitive::pkArc: {
            // Enough segments to stay within a quarter pixel of the curve.
            const double radius = std::max(std::hypot(p.U.x(), p.U.y()), std::hypot(p.V.x(), p.V.y())) * scale;
            // A chord spanning the angle s leaves the curve by r * (1 - cos(s / 2)), and solving
            // this for 0.25 gives the step. For r = 100 pixels the step is about 0.1414, so a full
            // circle takes 45 segments. Tiny arcs use quarter turns, and the clamp bounds the work
            // at extreme zoom.
            const double step = radius > 0.5 ? 2 * std::acos(std::max(-1.0, 1 - 0.25 / radius)) : M_PI / 2;
            const int n = std::clamp(int(std::ceil((p.T1 - p.T0) / step)), 4, 4096);
            QPolygonF poly;
            poly.reserve(n + 1);
            for (int i = 0; i <= n; ++i) {
                const double t = p.T0 + (p.T1 - p.T0) * i / n;
                poly.append(toRect.map(p.C + p.U * std::cos(t) + p.V * std::sin(t)));
            }
            ACanvas.drawPolyline(poly);
            break;
        }
        case TqvCADPrimitive::pkText: {
            QPainterPath path;
            const QStringList lines = p.Text.split(QLatin1Char('\n'));
            for (qsizetype i = 0; i < lines.size(); ++i)
                path.addText(0, double(i) * capHeight * 5 / 3, font, lines[i]); // baselines 5/3 heights apart
            // Layout pixels (Y down) to text units (Y up), then on to the rect.
            const QTransform frame = QTransform::fromScale(1.0 / capHeight, -1.0 / capHeight) *
                                     p.TextFrame * toRect;
            ACanvas.save();
            // Combining, rather than replacing, puts the frame in front of the painter's present
            // transform, so the caller's zoom and offset still apply. The inner save and restore
            // keep the frame from affecting the next primitive.
            ACanvas.setWorldTransform(frame, true);
            ACanvas.fillPath(path, color);
            ACanvas.restore();
            break;
        }
        }
    }
    ACanvas.restore();
}

// The reader runs before any member is changed, so if it throws, the previous drawing and its
// settings remain. Draw mode, background and default colour survive a successful load.
void TqvCADGraphic::LoadFromStream(QIODevice& AStream)
{
    QByteArray bytes = AStream.readAll();
    std::shared_ptr<TqvCADDrawing> drawing;
    if (FClass->InheritsFrom(TsgDWGImageClass()))
        drawing = ReadDWGDrawing(bytes);
    else if (FClass->InheritsFrom(TMetafileClass()))
        drawing = ReadMetafileDrawing(bytes);
    else
        drawing = ReadDXFDrawing(bytes);
    FSourceBytes = std::move(bytes);
    // Both tables start with every layer as in the file. They are sized here, before the drawing
    // is moved from.
    FLayerHidden.assign(drawing->Layers.size(), -1);
    FLayerColor.assign(drawing->Layers.size(), QColor());
    FDrawing = std::move(drawing);
    FLayout = 0;
    FRotation = 0;
    FFlat.reset();
}

void TqvCADGraphic::SaveToStream(QIODevice& AStream)
{
    if (FSourceBytes.isEmpty())
        return;
    if (AStream.write(FSourceBytes) != FSourceBytes.size())
        throw EInvalidGraphic(AStream.errorString());
}

// The parsed drawing is shared rather than copied, but the layer tables are copied, so each
// graphic can then be set on its own. FClass and the visible area stay those of the target, and
// the flattened layout is built anew.
void TqvCADGraphic::Assign(const TqvGraphic& ASource)
{
    const auto* cad = dynamic_cast<const TqvCADGraphic*>(&ASource);
    if (!cad) {
        TqvGraphic::Assign(ASource);
        return;
    }
    FSourceBytes = cad->FSourceBytes;
    FDrawing = cad->FDrawing;
    FRotation = cad->FRotation;
    FLayout = cad->FLayout;
    FDrawMode = cad->FDrawMode;
    FBackground = cad->FBackground;
    FDefaultColor = cad->FDefaultColor;
    FLayerHidden = cad->FLayerHidden;
    FLayerColor = cad->FLayerColor;
    FTransparent = cad->FTransparent;
    FFlat.reset();
}

// ---- Class references --------------------------------------------------------------

namespace {

// Allocated first and given its Create afterwards, because the lambda needs the object's address
// to pass to each new graphic. The object is never freed, as graphics keep that pointer as their
// class.
const TqvGraphicClass* CADKind(const char* AName)
{
    auto* c = new TqvGraphicClass{QString::fromLatin1(AName), TsgCADImageClass(), {}};
    c->Create = [c]() -> std::unique_ptr<TqvGraphic> { return std::make_unique<TqvCADGraphic>(c); };
    return c;
}

} // namespace

// Has no Create function of its own and serves as the common parent that CADKind gives to the
// concrete kinds.
const TqvGraphicClass* TsgCADImageClass()
{
    static const TqvGraphicClass c{QStringLiteral("TsgCADImage"), TqvGraphicBaseClass(), {}};
    return &c;
}

// The local static runs CADKind once, on the first call, so every caller gets the same pointer.
// The other kinds below work alike.
const TqvGraphicClass* TsgCADdxfImageClass()
{
    static const TqvGraphicClass* c = CADKind("TsgCADdxfImage");
    return c;
}

const TqvGraphicClass* TsgDWGImageClass()
{
    static const TqvGraphicClass* c = CADKind("TsgDWGImage");
    return c;
}

const TqvGraphicClass* TMetafileClass()
{
    static const TqvGraphicClass* c = CADKind("TMetafile");
    return c;
}
