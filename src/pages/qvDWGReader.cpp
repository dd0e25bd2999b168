/*
 * Turns the bytes of an R2000 DWG drawing into a TqvCADDrawing by letting GDAL's CAD driver read
 * them from a memory file. ReadDWGDrawing checks the version, opens the dataset and hands each
 * feature of each layer to one TDWGBuilder. The builder keeps the current feature's layer, colour
 * and text as shared state, walks its geometry recursively and appends entities to layout 0. That
 * layout must therefore exist before the first feature is handed over.
 */
#include "pages/qvDWGReader.h"

#include <QRegularExpression>
#include <atomic>
#include <cmath>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <mutex>
#include <numbers>
#include <ogrsf_frmts.h>

#include "pages/qvGraphic.h"

namespace {


// Release names of the DWG version strings at the start of the file.
QString DWGRelease(const QByteArray& AVersion)
{
    static const std::pair<const char*, const char*> names[] = {
        {"AC1009", "R11/R12"}, {"AC1012", "R13"},   {"AC1014", "R14"},   {"AC1015", "R2000"},
        {"AC1018", "R2004"},   {"AC1021", "R2007"}, {"AC1024", "R2010"}, {"AC1027", "R2013"},
        {"AC1032", "R2018"}};
    for (const auto& [version, name] : names)
        if (AVersion == version)
            return QString::fromLatin1(name);
    // A version that is not in the table is returned as it stands, so the message built from it
    // still names something.
    return QString::fromLatin1(AVersion);
}

// The file name GDAL sees for the bytes; removed when done.
class TVsiMemFile
{
public:
    // The bytes must outlive this object, as the memory file reads them in place.
    explicit TVsiMemFile(const QByteArray& ABytes)
    {
        // Names under /vsimem are shared by the whole process; the atomic counter keeps two
        // drawings read at the same time from using one name.
        static std::atomic<int> counter{0};
        FName = QStringLiteral("/vsimem/qv_cad_%1.dwg").arg(counter++).toStdString();
        // GDAL reads the caller's buffer in place and does not own it.
        VSILFILE* f = VSIFileFromMemBuffer(FName.c_str(),
                                           reinterpret_cast<GByte*>(const_cast<char*>(ABytes.constData())),
                                           vsi_l_offset(ABytes.size()), FALSE);
        // Closing the handle leaves the file in place under its name, ready to be opened by GDAL.
        if (f)
            VSIFCloseL(f);
    }
    ~TVsiMemFile() { VSIUnlink(FName.c_str()); }
    const char* Name() const { return FName.c_str(); }

private:
    std::string FName;
};

class TDWGBuilder
{
public:
    explicit TDWGBuilder(TqvCADDrawing& ADrawing) : FDrawing(ADrawing) {}

    // Layer, colour, text and text height are set anew before the geometry is walked, because Add
    // and Geometry read them from the fields. A feature without geometry adds nothing.
    void Feature(const QString& ALayer, OGRFeature& AFeature)
    {
        FLayer = ALayer;
        // Without the reset, a feature with no colour of its own would take the previous
        // feature's.
        FColor.reset();
        const int colorField = AFeature.GetFieldIndex("Color (RGB)");
        if (colorField >= 0 && AFeature.IsFieldSetAndNotNull(colorField)) {
            int count = 0;
            const int* rgb = AFeature.GetFieldAsIntegerList(colorField, &count);
            if (count >= 3)
                FColor = qRgb(rgb[0], rgb[1], rgb[2]);
        }
        FText = LabelText(AFeature);
        FTextHeight = LabelSize(AFeature.GetStyleString());
        if (const OGRGeometry* g = AFeature.GetGeometryRef())
            Geometry(*g, false, 0);
    }

private:
    // The "Text" field wins over the style string; an empty result makes Geometry treat a point as
    // a plain point.
    static QString LabelText(OGRFeature& AFeature)
    {
        const int field = AFeature.GetFieldIndex("Text");
        if (field >= 0 && AFeature.IsFieldSetAndNotNull(field))
            return QString::fromUtf8(AFeature.GetFieldAsString(field));
        const char* style = AFeature.GetStyleString();
        if (!style)
            return QString();
        // A backslash and the character after it are matched as a pair, so an escaped quote does
        // not end the label.
        static const QRegularExpression label(QStringLiteral("LABEL\\(.*t:\"((?:[^\"\\\\]|\\\\.)*)\""));
        const QRegularExpressionMatch m = label.match(QString::fromUtf8(style));
        return m.hasMatch() ? m.captured(1) : QString();
    }

    // Only sizes in ground units count: "s:2.5g" gives 2.5, while a missing style or another unit
    // gives 0, which Geometry replaces by 1.
    static double LabelSize(const char* AStyle)
    {
        static const QRegularExpression size(QStringLiteral("s:([0-9.]+)g"));
        const QRegularExpressionMatch m = size.match(QString::fromUtf8(AStyle ? AStyle : ""));
        return m.hasMatch() ? m.captured(1).toDouble() : 0;
    }

    // Callers finish with the returned reference before they call Add again.
    TqvCADEntity& Add(TqvCADEntityKind AKind)
    {
        TqvCADEntity e;
        e.Kind = AKind;
        e.Layer = FLayer;
        e.ColorIndex = cadColorByLayer;
        e.TrueColor = FColor;
        FDrawing.Layouts[0].Entities.push_back(std::move(e));
        return FDrawing.Layouts[0].Entities.back();
    }

    void Polyline(const OGRSimpleCurve& ACurve, bool AClosed)
    {
        TqvCADEntity& e = Add(TqvCADEntityKind::Polyline);
        for (int i = 0; i < ACurve.getNumPoints(); ++i)
            e.Vertices.push_back(TqvCADVertex{QPointF(ACurve.getX(i), ACurve.getY(i)), 0});
        // The Closed flag stands for the last edge, so a repeated first point is dropped: a square
        // given as five points keeps four.
        if (AClosed && e.Vertices.size() > 2 && e.Vertices.front().P == e.Vertices.back().P)
            e.Vertices.pop_back();
        e.Closed = AClosed;
    }

    // Circular strings give each arc as start, a point on it and end.
    void Arcs(const OGRSimpleCurve& ACurve)
    {
        // Neighbouring arcs share an end point, hence the step of two: five points give the arcs
        // 0-1-2 and 2-3-4. Fewer than three points give nothing.
        for (int i = 0; i + 2 < ACurve.getNumPoints(); i += 2) {
            const QPointF a(ACurve.getX(i), ACurve.getY(i));
            const QPointF m(ACurve.getX(i + 1), ACurve.getY(i + 1));
            const QPointF b(ACurve.getX(i + 2), ACurve.getY(i + 2));
            // Equal ends mean a full circle with m opposite a: a = (0,0) and m = (4,0) give centre
            // (2,0) and radius 2.
            if (a == b) {
                TqvCADEntity& e = Add(TqvCADEntityKind::Circle);
                e.P1 = (a + m) / 2;
                e.Radius = std::hypot(m.x() - a.x(), m.y() - a.y()) / 2;
                continue;
            }
            // Four times the signed area of the triangle a, m, b, positive when they turn
            // counter-clockwise. For (1,0), (0,1), (-1,0) it is 4.
            const double d = 2 * (a.x() * (m.y() - b.y()) + m.x() * (b.y() - a.y()) + b.x() * (a.y() - m.y()));
            // Points on one line have no circle through them, and the centre formula below would
            // divide by about zero.
            if (std::abs(d) < 1e-12) {
                TqvCADEntity& e = Add(TqvCADEntityKind::Line);
                e.P1 = a;
                e.P2 = b;
                continue;
            }
            const double a2 = a.x() * a.x() + a.y() * a.y();
            const double m2 = m.x() * m.x() + m.y() * m.y();
            const double b2 = b.x() * b.x() + b.y() * b.y();
            // The centre of the circle through the three points; the example above gives (0,0) and
            // radius 1.
            const QPointF c((a2 * (m.y() - b.y()) + m2 * (b.y() - a.y()) + b2 * (a.y() - m.y())) / d,
                            (a2 * (b.x() - m.x()) + m2 * (a.x() - b.x()) + b2 * (m.x() - a.x())) / d);
            TqvCADEntity& e = Add(TqvCADEntityKind::Arc);
            e.P1 = c;
            e.Radius = std::hypot(a.x() - c.x(), a.y() - c.y());
            const double sa = std::atan2(a.y() - c.y(), a.x() - c.x()) * 180 / std::numbers::pi;
            const double sb = std::atan2(b.y() - c.y(), b.x() - c.x()) * 180 / std::numbers::pi;
            // Counter-clockwise when the middle point lies left of the chord.
            const bool ccw = d > 0;
            // The ends are swapped for a clockwise arc so that Angle1 to Angle2 always runs
            // counter-clockwise: (-1,0), (0,1), (1,0) has d = -4 and is stored as 0 to 180.
            e.Angle1 = ccw ? sa : sb;
            e.Angle2 = ccw ? sb : sa;
        }
    }

    // AClosed matters to line strings only; collections pass false for their members and polygons
    // true for their rings.
    void Geometry(const OGRGeometry& G, bool AClosed, int ADepth)
    {
        // Bounds the recursion; anything nested deeper is left out.
        if (ADepth > 32)
            return;
        // Flattening drops the Z and M variants, so 3D geometry takes the same cases and loses its
        // height.
        switch (wkbFlatten(G.getGeometryType())) {
        case wkbPoint: {
            const auto& p = *G.toPoint();
            if (!FText.isEmpty()) {
                TqvCADEntity& e = Add(TqvCADEntityKind::Text);
                e.P1 = QPointF(p.getX(), p.getY());
                e.Text = FText;
                e.Height = FTextHeight > 0 ? FTextHeight : 1;
            } else {
                Add(TqvCADEntityKind::Point).P1 = QPointF(p.getX(), p.getY());
            }
            break;
        }
        case wkbLineString:
        case wkbLinearRing:
            Polyline(*G.toSimpleCurve(), AClosed || wkbFlatten(G.getGeometryType()) == wkbLinearRing);
            break;
        case wkbCircularString:
            Arcs(*G.toSimpleCurve());
            break;
        case wkbCompoundCurve: {
            const auto& cc = *G.toCompoundCurve();
            // Each piece becomes an entity of its own and stays open, or every piece would be
            // closed on itself.
            for (int i = 0; i < cc.getNumCurves(); ++i)
                Geometry(*cc.getCurve(i), false, ADepth + 1);
            break;
        }
        case wkbPolygon:
        case wkbCurvePolygon: {
            const auto& poly = *G.toCurvePolygon();
            if (const OGRCurve* outer = poly.getExteriorRingCurve())
                Geometry(*outer, true, ADepth + 1);
            // Holes become closed outlines just like the outer ring.
            for (int i = 0; i < poly.getNumInteriorRings(); ++i)
                Geometry(*poly.getInteriorRingCurve(i), true, ADepth + 1);
            break;
        }
        case wkbMultiPoint:
        case wkbMultiLineString:
        case wkbMultiPolygon:
        case wkbMultiCurve:
        case wkbMultiSurface:
        case wkbGeometryCollection: {
            const auto& gc = *G.toGeometryCollection();
            for (int i = 0; i < gc.getNumGeometries(); ++i)
                Geometry(*gc.getGeometryRef(i), false, ADepth + 1);
            break;
        }
        default:
            if (G.hasCurveGeometry()) {
                std::unique_ptr<OGRGeometry> linear(G.getLinearGeometry());
                // The check for remaining curves keeps a shape that cannot be made linear from
                // coming back here again.
                if (linear && !linear->hasCurveGeometry())
                    Geometry(*linear, AClosed, ADepth + 1);
            }
            break;
        }
    }

    TqvCADDrawing& FDrawing;
    QString FLayer;
    // Empty when the feature has no RGB value; the entity then has only its by-layer colour index.
    std::optional<QRgb> FColor;
    QString FText;
    double FTextHeight = 0;
};

} // namespace

// Throws EInvalidGraphic for data that is not DWG or cannot be opened, and EUnsupportedGraphic for
// any release but R2000.
std::shared_ptr<TqvCADDrawing> ReadDWGDrawing(const QByteArray& ABytes)
{
    // The version string comes first: "AC1015" for R2000.
    const QByteArray version = ABytes.left(6);
    static const QRegularExpression versionPattern(QStringLiteral("^AC[0-9]{4}$"));
    if (!versionPattern.match(QString::fromLatin1(version)).hasMatch())
        throw EInvalidGraphic(QStringLiteral("Not a DWG drawing"));
    if (version != "AC1015")
        throw EUnsupportedGraphic(QStringLiteral("DWG drawings of version %1 are not read by this program "
                                                 "(it reads R2000 drawings): save the drawing as R2000 DWG or as DXF")
                                  .arg(DWGRelease(version)));

    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });

    // Declared before the dataset, so it is destroyed after it and the file exists as long as GDAL
    // has it open.
    TVsiMemFile file(ABytes);
    const char* const drivers[] = {"CAD", nullptr};
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // Clears older errors, so the message read below belongs to this open.
    CPLErrorReset();
    std::unique_ptr<GDALDataset> ds(
        GDALDataset::Open(file.Name(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr));
    const QString gdalMessage = QString::fromUtf8(CPLGetLastErrorMsg());
    CPLPopErrorHandler();
    if (!ds) {
        if (gdalMessage.isEmpty())
            throw EInvalidGraphic(QStringLiteral("The DWG drawing could not be read"));
        throw EInvalidGraphic(QStringLiteral("The DWG drawing could not be read: %1").arg(gdalMessage));
    }

    auto drawing = std::make_shared<TqvCADDrawing>();
    drawing->Layouts.push_back(TqvCADLayout{QStringLiteral("Model"), {}});
    TDWGBuilder builder(*drawing);
    CPLPushErrorHandler(CPLQuietErrorHandler);
    for (OGRLayer* layer : ds->GetLayers()) {
        const QString name = QString::fromUtf8(layer->GetName());
        drawing->LayerIndex(name);
        layer->ResetReading();
        while (OGRFeature* raw = layer->GetNextFeature()) {
            // The caller owns each feature GetNextFeature returns; the holder frees it even when
            // the builder throws.
            std::unique_ptr<OGRFeature, decltype(&OGRFeature::DestroyFeature)> feature(raw,
                                                                                    &OGRFeature::DestroyFeature);
            builder.Feature(name, *feature);
        }
    }
    CPLPopErrorHandler();
    return drawing;
}
