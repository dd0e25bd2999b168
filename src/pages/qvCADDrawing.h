#pragma once
// The content of a CAD drawing (DXF or DWG) as its readers fill it: layers,
// blocks and the entities of each layout, in drawing units with Y up.
// Flattening turns one layout into world-space primitives (inserts expanded,
// a rotation about Z applied) that are drawn, measured and snapped to.
#include <QColor>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <optional>
#include <vector>

enum class TqvCADEntityKind { Point, Line, Polyline, Arc, Circle, Ellipse, Text, Insert };

// Colour indexes of the file format: 0 by block, 256 by layer, 7 the
// default colour (black on white, white on black).
constexpr int cadColorByBlock = 0;
constexpr int cadColorByLayer = 256;
constexpr int cadColorDefault = 7;

// RGB of a colour index 1..255 (7 gives white; callers map it to the default colour).
QRgb CADColorIndexToRgb(int AIndex);

struct TqvCADVertex
{
    QPointF P;
    // Tangent of a quarter of the included angle of the arc to the next
    // vertex; 0 for a straight segment, positive counter-clockwise.
    double Bulge = 0;
};

struct TqvCADEntity
{
    TqvCADEntityKind Kind = TqvCADEntityKind::Line;
    QString Layer;
    int ColorIndex = cadColorByLayer;
    std::optional<QRgb> TrueColor;
    // Line start and end; the position of points, texts and inserts; the
    // centre of arcs, circles and ellipses.
    QPointF P1, P2;
    std::vector<TqvCADVertex> Vertices;
    bool Closed = false;
    // Polylines: the area inside is filled (solids, traces, hatches); Rings
    // are a hatch's further boundaries, islands cut out of it (even-odd).
    bool Filled = false;
    std::vector<std::vector<QPointF>> Rings;
    // A hatch drawn with a line pattern ("ANSI31"); empty for a solid fill.
    QString Pattern;
    double Radius = 0;
    // Arcs: start and end angle in degrees, counter-clockwise.
    // Ellipses: start and end parameter in radians.
    double Angle1 = 0, Angle2 = 0;
    // Ellipses: the end of the major axis relative to the centre and the
    // ratio of the minor axis to it.
    QPointF MajorAxis;
    double Ratio = 1;
    QString Text;
    double Height = 0;
    // Texts and inserts: degrees counter-clockwise.
    double Rotation = 0;
    QString Block;
    double ScaleX = 1, ScaleY = 1;
    int Cols = 1, Rows = 1;
    double ColSpacing = 0, RowSpacing = 0;
};

struct TqvCADBlock
{
    QString Name;
    QPointF Base;
    std::vector<TqvCADEntity> Entities;
};

struct TqvCADLayer
{
    QString Name;
    int ColorIndex = cadColorDefault;
    std::optional<QRgb> TrueColor;
    // Switched off or frozen in the file.
    bool Hidden = false;
};

struct TqvCADLayout
{
    QString Name;
    std::vector<TqvCADEntity> Entities;
    // The page the file puts its drawing on, in drawing units, when it gives
    // one: the layout's extents take it in.
    std::optional<QRectF> Sheet = std::nullopt;
};

class TqvCADDrawing
{
public:
    std::vector<TqvCADLayer> Layers;
    std::vector<TqvCADLayout> Layouts; // the model first

    // Index of the layer of that name (case-insensitive), added with the
    // default colour when the file did not list it.
    int LayerIndex(const QString& AName);
    int FindLayer(const QString& AName) const;
    TqvCADBlock& AddBlock(const QString& AName);
    const TqvCADBlock* FindBlock(const QString& AName) const;
    // Layouts without entities (other than the model) are dropped.
    void RemoveEmptyLayouts();

private:
    std::vector<TqvCADBlock> FBlocks;
    QHash<QString, int> FBlockIndex; // lower-cased name -> index
    QHash<QString, int> FLayerIndex;
};

// One drawable piece of a flattened layout, in world coordinates.
struct TqvCADPrimitive
{
    enum TKind { pkPolyline, pkArc, pkText, pkPoint };
    TKind Kind = pkPolyline;
    // Layer whose colour applies to a by-layer colour.
    int ColorLayer = -1;
    // Layers any of which hides it (its own and those of the inserts it came from).
    std::vector<int> HideLayers;
    int ColorIndex = cadColorDefault; // cadColorByLayer: ColorLayer's colour
    std::optional<QRgb> TrueColor;
    QRectF Bounds;
    // pkPolyline; pkPoint uses the first point.
    std::vector<QPointF> Points;
    bool Closed = false;
    // pkPolyline: the area inside Points and Rings is filled (even-odd), with
    // a line pattern when Pattern is set.
    bool Filled = false;
    std::vector<std::vector<QPointF>> Rings;
    QString Pattern;
    // pkArc: C + U cos t + V sin t for t from T0 to T1 (T0 < T1).
    QPointF C, U, V;
    double T0 = 0, T1 = 0;
    // pkText: maps text space (baseline along +X, one unit = one text height) to the world.
    QTransform TextFrame;
    QString Text;
};

// Where a CAD snap can catch an entity, in world coordinates.
struct TqvCADSnapEntity
{
    TqvCADEntityKind Kind = TqvCADEntityKind::Line;
    QString Layer;
    std::vector<QPointF> EndPoints;
    std::vector<QPointF> Centers;
};

struct TqvCADFlatLayout
{
    std::vector<TqvCADPrimitive> Primitives;
    // Each with the layers that hide it.
    std::vector<std::pair<TqvCADSnapEntity, std::vector<int>>> SnapEntities;
    QRectF Extents;
    bool HasExtents = false; // false when nothing is drawn
};

// Layout ALayout with inserts expanded, turned ARotation degrees
// counter-clockwise about the origin.
TqvCADFlatLayout FlattenCADLayout(const TqvCADDrawing& ADrawing, int ALayout, double ARotation);
