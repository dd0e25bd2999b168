#include "pages/qvDXFReader.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <cmath>
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#include <numbers>
#include <sstream>

#include "base/qvNumberFormat.h"
#include "pages/qvGraphic.h"

namespace {

// dxflib reads anything without complaint, so the bytes are checked first:
// group code and value lines in pairs, ending with the end-of-file marker.
void CheckDXFStructure(const QByteArray& ABytes)
{
    if (ABytes.startsWith("AutoCAD Binary DXF"))
        throw EUnsupportedGraphic(QStringLiteral("Binary DXF drawings are not read by this program: save the "
                                                 "drawing as an ASCII DXF or an R2000 DWG drawing"));
    qsizetype pos = 0;
    int line = 0;
    bool code = true;
    int group = 0;
    while (pos < ABytes.size()) {
        qsizetype end = ABytes.indexOf('\n', pos);
        if (end < 0)
            end = ABytes.size();
        const QByteArray text = ABytes.mid(pos, end - pos).trimmed();
        pos = end + 1;
        ++line;
        if (code) {
            bool ok = false;
            group = text.toInt(&ok);
            if (!ok) {
                if (line == 1)
                    throw EInvalidGraphic(QStringLiteral("Not a DXF drawing"));
                throw EInvalidGraphic(QStringLiteral("The DXF drawing is damaged at line %1").arg(line));
            }
        } else if (group == 0 && text == "EOF") {
            return;
        }
        code = !code;
    }
    if (line <= 1)
        throw EInvalidGraphic(QStringLiteral("Not a DXF drawing"));
    throw EInvalidGraphic(QStringLiteral("The DXF drawing ends early (no end-of-file marker)"));
}

// "\U+XXXX" escapes (how CAD programs write characters outside the
// drawing's code page) become their characters; "\\U+..." is a written
// backslash in multi-line text and stays.
QString DecodeUnicodeEscapes(const QString& AText)
{
    if (!AText.contains(QLatin1String("\\U+"), Qt::CaseInsensitive))
        return AText;
    auto hex = [](QChar c) {
        const char16_t u = c.unicode();
        return u >= '0' && u <= '9'   ? u - '0'
               : u >= 'a' && u <= 'f' ? u - 'a' + 10
               : u >= 'A' && u <= 'F' ? u - 'A' + 10
                                      : -1;
    };
    QString out;
    out.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c != QLatin1Char('\\') || i + 1 >= AText.size()) {
            out += c;
            continue;
        }
        if (AText[i + 1] == QLatin1Char('\\')) {
            out += AText.mid(i, 2);
            ++i;
            continue;
        }
        int code = -1;
        if (i + 6 < AText.size() && AText[i + 1].toUpper() == QLatin1Char('U') && AText[i + 2] == QLatin1Char('+')) {
            code = 0;
            for (qsizetype k = i + 3; k < i + 7 && code >= 0; ++k)
                code = hex(AText[k]) < 0 ? -1 : code * 16 + hex(AText[k]);
        }
        if (code > 0) {
            out += QChar(char16_t(code));
            i += 6;
        } else {
            out += c;
        }
    }
    return out;
}

QString DecodeText(const std::string& AText)
{
    const QByteArray bytes = QByteArray::fromStdString(AText);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8(bytes);
    if (utf8.hasError())
        s = QString::fromLatin1(bytes); // drawings before R2007 use the ANSI code page
    s.replace(QLatin1String("%%d"), QStringLiteral("\u00B0"), Qt::CaseInsensitive);
    s.replace(QLatin1String("%%p"), QStringLiteral("\u00B1"), Qt::CaseInsensitive);
    s.replace(QLatin1String("%%c"), QStringLiteral("\u2300"), Qt::CaseInsensitive);
    return DecodeUnicodeEscapes(s);
}

// Multi-line text without its formatting codes; lines joined by "\n".
QString PlainMText(QString AText)
{
    AText.replace(QLatin1String("\\P"), QLatin1String("\n"));
    QString out;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c == QLatin1Char('{') || c == QLatin1Char('}'))
            continue;
        if (c == QLatin1Char('\\') && i + 1 < AText.size()) {
            const QChar k = AText[i + 1];
            if (k == QLatin1Char('\\') || k == QLatin1Char('{') || k == QLatin1Char('}')) {
                out += k;
                ++i;
            } else if (QStringLiteral("LlOoKk").contains(k)) {
                ++i; // on/off switches
            } else {
                // A code with an argument ("\fArial|b0;", "\H2.5;"): skip to its ";".
                const qsizetype semi = AText.indexOf(QLatin1Char(';'), i);
                i = semi < 0 ? AText.size() : semi;
            }
            continue;
        }
        out += c;
    }
    return out;
}

// Dimension sizes, each unset (< 0) until the drawing gives it.
struct TDimSizes {
    double TextHeight = -1; // DIMTXT
    double ArrowSize = -1;  // DIMASZ
    double Scale = -1;      // DIMSCALE
    // DIMLFAC, the factor from measured length to shown value: unset while 0;
    // a negative one applies to dimensions in paper space only.
    double LinearFactor = 0;

    // Each size from this set, else from AFallback.
    TDimSizes Over(const TDimSizes& AFallback) const
    {
        return TDimSizes{TextHeight >= 0 ? TextHeight : AFallback.TextHeight,
                         ArrowSize >= 0 ? ArrowSize : AFallback.ArrowSize, Scale >= 0 ? Scale : AFallback.Scale,
                         LinearFactor != 0 ? LinearFactor : AFallback.LinearFactor};
    }
};

// What a dimension or leader entity names: its style, its stored block (the
// picture the CAD program drew for it) and the sizes it overrides.
struct TDimEntityInfo {
    int Handle = -1;
    QString Style;
    QString Block;
    TDimSizes Overrides;
};

// The dimension settings of a drawing, which dxflib does not read: header
// defaults, dimension styles, and per dimension and leader (in file order)
// its style, block and overrides.
struct TDXFDimensionSettings {
    TDimSizes Header;
    QString HeaderStyle;
    QHash<QString, TDimSizes> Styles; // by lower-case name
    QSet<QString> BlocksWithEntities; // lower-case names
    std::vector<TDimEntityInfo> Dimensions, Leaders;

    // The sizes in effect for AInfo: its overrides, its style, the header.
    TDimSizes SizesFor(const TDimEntityInfo* AInfo) const
    {
        TDimSizes sizes = Header;
        const QString style = (AInfo && !AInfo->Style.isEmpty() ? AInfo->Style : HeaderStyle).toLower();
        if (auto it = Styles.constFind(style); it != Styles.constEnd())
            sizes = it->Over(sizes);
        if (AInfo)
            sizes = AInfo->Overrides.Over(sizes);
        return sizes;
    }
};

// One sizes field from a dimension variable's group code (the same codes in
// the style table and in the overrides), if it is one this reader uses.
double* DimSizeField(TDimSizes& ASizes, int ACode)
{
    switch (ACode) {
    case 40: return &ASizes.Scale;
    case 41: return &ASizes.ArrowSize;
    case 140: return &ASizes.TextHeight;
    case 144: return &ASizes.LinearFactor;
    default: return nullptr;
    }
}

TDXFDimensionSettings ScanDXFDimensionSettings(const QByteArray& ABytes)
{
    TDXFDimensionSettings out;
    enum class TRecord { None, HeaderVar, DimStyle, Block, Dimension, Leader, Other };
    TRecord record = TRecord::None;
    QByteArray section, headerVar, xdataApp;
    TDimSizes style;
    QString styleName, blockName;
    TDimEntityInfo entity;
    bool inOverrides = false, sectionName = false;
    int overrideCode = -1;
    auto finishRecord = [&]() {
        if (record == TRecord::DimStyle && !styleName.isEmpty())
            out.Styles.insert(styleName.toLower(), style);
        else if (record == TRecord::Dimension)
            out.Dimensions.push_back(entity);
        else if (record == TRecord::Leader)
            out.Leaders.push_back(entity);
    };
    auto toDouble = [](const QByteArray& AText) {
        bool ok = false;
        const double v = AText.toDouble(&ok);
        return ok && std::isfinite(v) ? v : -1.0;
    };
    qsizetype pos = 0;
    while (pos < ABytes.size()) {
        qsizetype end = ABytes.indexOf('\n', pos);
        if (end < 0)
            end = ABytes.size();
        const int code = ABytes.mid(pos, end - pos).trimmed().toInt();
        pos = end + 1;
        end = ABytes.indexOf('\n', pos);
        if (end < 0)
            end = ABytes.size();
        const QByteArray value = ABytes.mid(pos, end - pos).trimmed();
        pos = end + 1;
        if (code == 0) {
            finishRecord();
            record = TRecord::Other;
            xdataApp.clear();
            inOverrides = false;
            if (value == "SECTION" || value == "ENDSEC" || value == "EOF") {
                record = TRecord::None;
                section.clear();
                sectionName = value == "SECTION";
            } else if (value == "DIMSTYLE") {
                record = TRecord::DimStyle;
                style = {};
                styleName.clear();
            } else if (value == "BLOCK") {
                blockName.clear();
                record = TRecord::Block;
            } else if (value == "ENDBLK") {
                blockName.clear();
            } else if (value == "DIMENSION" || value == "LEADER") {
                record = value == "LEADER" ? TRecord::Leader : TRecord::Dimension;
                entity = {};
            }
            // Any other entity inside a block gives that block something to draw.
            if (!blockName.isEmpty() && record != TRecord::Block)
                out.BlocksWithEntities.insert(blockName);
            continue;
        }
        if (sectionName) {
            sectionName = false;
            if (code == 2) {
                section = value;
                continue;
            }
        }
        if (section == "HEADER") {
            if (code == 9) {
                headerVar = value;
            } else if (headerVar == "$DIMSTYLE" && code == 2) {
                out.HeaderStyle = DecodeText(value.toStdString());
            } else if (headerVar.startsWith("$DIM")) {
                const int varCode = headerVar == "$DIMSCALE" ? 40 : headerVar == "$DIMASZ" ? 41
                                  : headerVar == "$DIMTXT"   ? 140
                                  : headerVar == "$DIMLFAC"  ? 144 : 0;
                if (double* field = DimSizeField(out.Header, varCode))
                    *field = toDouble(value);
            }
            continue;
        }
        switch (record) {
        case TRecord::DimStyle:
            if (code == 2)
                styleName = DecodeText(value.toStdString());
            else if (double* field = DimSizeField(style, code))
                *field = toDouble(value);
            break;
        case TRecord::Block:
            if (code == 2)
                blockName = DecodeText(value.toStdString()).toLower();
            break;
        case TRecord::Dimension:
        case TRecord::Leader:
            // Overrides: 1001 ACAD, 1000 DSTYLE, 1002 {, then pairs of a
            // 1070 variable code and its value, 1002 }.
            if (code == 1001) {
                xdataApp = value;
                inOverrides = false;
            } else if (code == 1002) {
                inOverrides = xdataApp == "ACAD" && value == "{";
                overrideCode = -1;
            } else if (inOverrides && overrideCode < 0 && code == 1070) {
                overrideCode = value.toInt();
            } else if (inOverrides && overrideCode >= 0) {
                if (double* field = DimSizeField(entity.Overrides, overrideCode))
                    *field = toDouble(value);
                overrideCode = -1;
            } else if (xdataApp.isEmpty() && code == 5) {
                bool ok = false;
                entity.Handle = value.toInt(&ok, 16);
                if (!ok)
                    entity.Handle = -1;
            } else if (xdataApp.isEmpty() && code == 2 && record == TRecord::Dimension) {
                entity.Block = DecodeText(value.toStdString());
            } else if (xdataApp.isEmpty() && code == 3) {
                entity.Style = DecodeText(value.toStdString());
            }
            break;
        default: break;
        }
    }
    finishRecord();
    return out;
}

// A character's width for placing centred and right-aligned text, in text
// heights (the height of capitals); the distance between the baselines of
// multi-line text, as the picture draws them.
constexpr double DimTextCharWidth = 0.85;
constexpr double MTextLineSpacing = 5.0 / 3;

class TDXFBuilder : public DL_CreationAdapter
{
public:
    TDXFBuilder(TqvCADDrawing& ADrawing, TDXFDimensionSettings ADimensions)
        : FDrawing(ADrawing), FDimensions(std::move(ADimensions))
    {
        FDrawing.Layouts.push_back(TqvCADLayout{QStringLiteral("Model"), {}});
        FDrawing.Layouts.push_back(TqvCADLayout{QStringLiteral("Layout1"), {}});
    }

    void addLayer(const DL_LayerData& D) override
    {
        TqvCADLayer& layer = FDrawing.Layers[size_t(FDrawing.LayerIndex(DecodeText(D.name)))];
        const int color = attributes.getColor();
        layer.ColorIndex = color == 0 ? cadColorDefault : std::abs(color);
        if (attributes.getColor24() >= 0)
            layer.TrueColor = QRgb(attributes.getColor24()) | 0xFF000000u;
        layer.Hidden = D.off || color < 0 || (D.flags & 1);
    }

    void addBlock(const DL_BlockData& D) override
    {
        const QString name = DecodeText(D.name);
        const QString lower = name.toLower();
        if (lower == QLatin1String("*model_space")) {
            FBlockTarget = &FDrawing.Layouts[0].Entities;
        } else if (lower.startsWith(QLatin1String("*paper_space"))) {
            // "*Paper_Space" is the first layout, "*Paper_Space0" the second and so on.
            bool ok = false;
            const int n = lower.mid(12).toInt(&ok);
            const size_t index = ok ? size_t(n) + 2 : 1;
            while (FDrawing.Layouts.size() <= index)
                FDrawing.Layouts.push_back(
                    TqvCADLayout{QStringLiteral("Layout%1").arg(FDrawing.Layouts.size()), {}});
            FBlockTarget = &FDrawing.Layouts[index].Entities;
        } else {
            TqvCADBlock& block = FDrawing.AddBlock(name);
            block.Base = QPointF(D.bpx, D.bpy);
            FBlockTarget = &block.Entities;
        }
        FInBlock = true;
    }

    void endBlock() override
    {
        FInBlock = false;
        FBlockTarget = nullptr;
    }

    void addPoint(const DL_PointData& D) override
    {
        TqvCADEntity& e = Add(TqvCADEntityKind::Point);
        e.P1 = QPointF(D.x, D.y);
    }

    void addLine(const DL_LineData& D) override
    {
        TqvCADEntity& e = Add(TqvCADEntityKind::Line);
        e.P1 = QPointF(D.x1, D.y1);
        e.P2 = QPointF(D.x2, D.y2);
    }

    void addArc(const DL_ArcData& D) override
    {
        TqvCADEntity& e = Add(TqvCADEntityKind::Arc);
        e.P1 = QPointF(D.cx, D.cy);
        e.Radius = D.radius;
        e.Angle1 = D.angle1;
        e.Angle2 = D.angle2;
    }

    void addCircle(const DL_CircleData& D) override
    {
        TqvCADEntity& e = Add(TqvCADEntityKind::Circle);
        e.P1 = QPointF(D.cx, D.cy);
        e.Radius = D.radius;
    }

    void addEllipse(const DL_EllipseData& D) override
    {
        TqvCADEntity& e = Add(TqvCADEntityKind::Ellipse);
        e.P1 = QPointF(D.cx, D.cy);
        e.MajorAxis = QPointF(D.mx, D.my);
        e.Ratio = D.ratio;
        e.Angle1 = D.angle1;
        e.Angle2 = D.angle2;
    }

    void addPolyline(const DL_PolylineData& D) override
    {
        TqvCADEntity& e = Add(TqvCADEntityKind::Polyline);
        e.Closed = D.flags & 1;
        FPolyline = FTarget->size() - 1;
    }

    void addVertex(const DL_VertexData& D) override
    {
        if (TqvCADEntity* e = Last(TqvCADEntityKind::Polyline))
            e->Vertices.push_back(TqvCADVertex{QPointF(D.x, D.y), D.bulge});
    }

    // Splines are drawn through their control points (or fit points).
    void addSpline(const DL_SplineData& D) override
    {
        TqvCADEntity& e = Add(TqvCADEntityKind::Polyline);
        e.Closed = D.flags & 1;
        FPolyline = FTarget->size() - 1;
    }
    void addControlPoint(const DL_ControlPointData& D) override
    {
        if (TqvCADEntity* e = Last(TqvCADEntityKind::Polyline))
            e->Vertices.push_back(TqvCADVertex{QPointF(D.x, D.y), 0});
    }

    void addSolid(const DL_SolidData& D) override { AddQuad(D); }
    void addTrace(const DL_TraceData& D) override { AddQuad(D); }

    // A hatch is one filled entity: its first boundary loop the outline, the
    // others islands, filled even-odd. Curved edges are sampled.
    void addHatch(const DL_HatchData& D) override
    {
        TqvCADEntity& e = Add(TqvCADEntityKind::Polyline);
        e.Filled = true;
        e.Closed = true;
        if (!D.solid)
            e.Pattern = DecodeText(D.pattern).isEmpty() ? QStringLiteral("ANSI31") : DecodeText(D.pattern);
        FHatch = FTarget->size() - 1;
        FHatchTarget = FTarget;
        FHatchLoops.clear();
    }

    void addHatchLoop(const DL_HatchLoopData&) override { FHatchLoops.emplace_back(); }

    void addHatchEdge(const DL_HatchEdgeData& D) override
    {
        if (FHatchLoops.empty())
            FHatchLoops.emplace_back();
        std::vector<QPointF>& loop = FHatchLoops.back();
        auto arc = [&loop](QPointF AC, QPointF AU, QPointF AV, double AT0, double AT1) {
            const int n = std::clamp(int(std::ceil(std::abs(AT1 - AT0) / (std::numbers::pi / 32))), 2, 256);
            for (int i = 0; i <= n; ++i) {
                const double t = AT0 + (AT1 - AT0) * i / n;
                loop.push_back(AC + AU * std::cos(t) + AV * std::sin(t));
            }
        };
        switch (D.type) {
        case 0: // a polyline boundary: its vertices
            for (const std::vector<double>& v : D.vertices)
                if (v.size() >= 2)
                    loop.emplace_back(v[0], v[1]);
            break;
        case 1:
            if (loop.empty() || loop.back() != QPointF(D.x1, D.y1))
                loop.emplace_back(D.x1, D.y1);
            loop.emplace_back(D.x2, D.y2);
            break;
        case 2: {
            double a1 = D.angle1, a2 = D.angle2;
            if (!D.ccw) {
                a1 = -a1;
                a2 = -a2;
            }
            while (D.ccw ? a2 <= a1 : a2 >= a1)
                a2 += D.ccw ? 2 * std::numbers::pi : -2 * std::numbers::pi;
            arc(QPointF(D.cx, D.cy), QPointF(D.radius, 0), QPointF(0, D.radius), a1, a2);
            break;
        }
        case 3: {
            const QPointF u(D.mx, D.my);
            const QPointF v(-D.my * D.ratio, D.mx * D.ratio);
            double a1 = D.angle1, a2 = D.angle2;
            while (a2 <= a1)
                a2 += 2 * std::numbers::pi;
            if (D.ccw)
                arc(QPointF(D.cx, D.cy), u, v, a1, a2);
            else
                arc(QPointF(D.cx, D.cy), u, -v, a1, a2);
            break;
        }
        case 4: // splines through their control points, or fit points
            for (const std::vector<double>& v : D.controlPoints.empty() ? D.fitPoints : D.controlPoints)
                if (v.size() >= 2)
                    loop.emplace_back(v[0], v[1]);
            break;
        default: break;
        }
        StoreHatchLoops();
    }

    // ---- Dimensions, drawn from their definition points --------------------------

    void addDimLinear(const DL_DimensionData& D, const DL_DimLinearData& E) override
    {
        if (BeginDimension(D))
            return;
        const double a = E.angle * std::numbers::pi / 180;
        AddLinearDimension(D, QPointF(E.dpx1, E.dpy1), QPointF(E.dpx2, E.dpy2), QPointF(std::cos(a), std::sin(a)));
    }

    void addDimAlign(const DL_DimensionData& D, const DL_DimAlignedData& E) override
    {
        if (BeginDimension(D))
            return;
        const QPointF p1(E.epx1, E.epy1), p2(E.epx2, E.epy2);
        const double len = std::hypot(p2.x() - p1.x(), p2.y() - p1.y());
        AddLinearDimension(D, p1, p2, len > 0 ? (p2 - p1) / len : QPointF(1, 0));
    }

    void addDimRadial(const DL_DimensionData& D, const DL_DimRadialData& E) override
    {
        if (BeginDimension(D))
            return;
        const QPointF centre(D.dpx, D.dpy), onCurve(E.dpx, E.dpy);
        const double r = std::hypot(onCurve.x() - centre.x(), onCurve.y() - centre.y());
        AddLine(centre, onCurve);
        AddArrow(onCurve, centre, r);
        AddDimensionText(D, QStringLiteral("R") + FormatMeasure(r * FLinearFactor), r, onCurve - centre);
    }

    void addDimDiametric(const DL_DimensionData& D, const DL_DimDiametricData& E) override
    {
        if (BeginDimension(D))
            return;
        const QPointF across(D.dpx, D.dpy), start(E.dpx, E.dpy);
        const double d = std::hypot(across.x() - start.x(), across.y() - start.y());
        AddLine(start, across);
        AddArrow(start, across, d);
        AddArrow(across, start, d);
        AddDimensionText(D, QStringLiteral("\u2300") + FormatMeasure(d * FLinearFactor), d, across - start);
    }

    void addDimAngular(const DL_DimensionData& D, const DL_DimAngular2LData& E) override
    {
        if (BeginDimension(D))
            return;
        // First line 13-14, second line 15-10, the arc through 16.
        const QPointF a1(E.dpx1, E.dpy1), a2(E.dpx2, E.dpy2), b1(E.dpx3, E.dpy3), b2(D.dpx, D.dpy);
        const QPointF d1 = a2 - a1, d2 = b2 - b1;
        const double cross = d1.x() * d2.y() - d1.y() * d2.x();
        if (std::abs(cross) < 1e-12)
            return;
        const double t = ((b1.x() - a1.x()) * d2.y() - (b1.y() - a1.y()) * d2.x()) / cross;
        AddAngularDimension(D, a1 + d1 * t, a2, b2, QPointF(E.dpx4, E.dpy4));
    }

    void addDimAngular3P(const DL_DimensionData& D, const DL_DimAngular3PData& E) override
    {
        if (BeginDimension(D))
            return;
        AddAngularDimension(D, QPointF(E.dpx3, E.dpy3), QPointF(E.dpx1, E.dpy1), QPointF(E.dpx2, E.dpy2),
                            QPointF(D.dpx, D.dpy));
    }

    void addDimOrdinate(const DL_DimensionData& D, const DL_DimOrdinateData& E) override
    {
        if (BeginDimension(D))
            return;
        const QPointF feature(E.dpx1, E.dpy1), end(E.dpx2, E.dpy2);
        AddLine(feature, end);
        const double value = E.xtype ? feature.x() - D.dpx : feature.y() - D.dpy;
        const double len = std::hypot(end.x() - feature.x(), end.y() - feature.y());
        AddDimensionText(D, FormatMeasure(value * FLinearFactor), len, end - feature);
    }

    // A leader is a polyline from its arrow at the first vertex.
    void addLeader(const DL_LeaderData& D) override
    {
        const TDimEntityInfo* info = NextInfo(FDimensions.Leaders, FNextLeader);
        SetDimSizes(FDimensions.SizesFor(info), D.dimScale);
        TqvCADEntity& e = Add(TqvCADEntityKind::Polyline);
        (void)e;
        FLeader = FTarget->size() - 1;
        FLeaderTarget = FTarget;
        FLeaderArrow = D.arrowHeadFlag != 0;
    }

    void addLeaderVertex(const DL_LeaderVertexData& D) override
    {
        if (!FLeaderTarget || FLeader >= FLeaderTarget->size())
            return;
        std::vector<TqvCADVertex>& v = (*FLeaderTarget)[FLeader].Vertices;
        v.push_back(TqvCADVertex{QPointF(D.x, D.y), 0});
        // The arrow once the first segment is known.
        if (FLeaderArrow && v.size() == 2) {
            const QPointF tip = v[0].P, from = v[1].P;
            AddArrow(tip, from, std::hypot(from.x() - tip.x(), from.y() - tip.y()));
        }
    }

    void addInsert(const DL_InsertData& D) override
    {
        TqvCADEntity& e = Add(TqvCADEntityKind::Insert);
        e.Block = DecodeText(D.name);
        e.P1 = QPointF(D.ipx, D.ipy);
        e.ScaleX = D.sx;
        e.ScaleY = D.sy;
        e.Rotation = D.angle;
        e.Cols = std::clamp(D.cols, 1, 1000);
        e.Rows = std::clamp(D.rows, 1, 1000);
        e.ColSpacing = D.colSp;
        e.RowSpacing = D.rowSp;
    }

    void addText(const DL_TextData& D) override
    {
        // Aligned texts (other than left on the baseline) place their alignment point.
        const bool aligned = D.hJustification != 0 || D.vJustification != 0;
        AddText(DecodeText(D.text), aligned ? QPointF(D.apx, D.apy) : QPointF(D.ipx, D.ipy), D.height,
                D.angle * 180 / std::numbers::pi);
    }

    void addAttribute(const DL_AttributeData& D) override { addText(D); }

    void addMTextChunk(const std::string& AText) override { FMTextChunks += AText; }

    void addMText(const DL_MTextData& D) override
    {
        const QString text = PlainMText(DecodeText(FMTextChunks + D.text));
        FMTextChunks.clear();
        // The library hands the rotation over in radians (see ReadDXFDrawing).
        double angle = D.angle * 180 / std::numbers::pi;
        if (D.dirx != 0 || D.diry != 0)
            angle = std::atan2(D.diry, D.dirx) * 180 / std::numbers::pi;
        // The attachment point (1-9: top, middle, bottom rows of left,
        // centre, right) places the block of lines; the text is drawn from
        // the first line's baseline at its left end.
        const QStringList lines = text.split(QLatin1Char('\n'));
        qsizetype longest = 0;
        for (const QString& line : lines)
            longest = std::max(longest, line.size());
        const double h = D.height;
        const double blockHeight = h + double(lines.size() - 1) * MTextLineSpacing * h;
        const double blockWidth = DimTextCharWidth * h * double(longest);
        const int attach = D.attachmentPoint >= 1 && D.attachmentPoint <= 9 ? D.attachmentPoint : 1;
        const int column = (attach - 1) % 3, row = (attach - 1) / 3;
        const double down = h + (row == 1 ? -blockHeight / 2 : row == 2 ? -blockHeight : 0);
        const double left = column == 1 ? blockWidth / 2 : column == 2 ? blockWidth : 0;
        const double a = angle * std::numbers::pi / 180;
        const QPointF u(std::cos(a), std::sin(a)), n(-u.y(), u.x());
        AddText(text, QPointF(D.ipx, D.ipy) - u * left - n * down, h, angle);
    }

private:
    TqvCADEntity& Add(TqvCADEntityKind AKind)
    {
        if (FInBlock && FBlockTarget)
            FTarget = FBlockTarget;
        else
            FTarget = &FDrawing.Layouts[attributes.isInPaperSpace() ? 1 : 0].Entities;
        TqvCADEntity e;
        e.Kind = AKind;
        e.Layer = DecodeText(attributes.getLayer());
        if (e.Layer.isEmpty())
            e.Layer = QStringLiteral("0");
        FDrawing.LayerIndex(e.Layer);
        e.ColorIndex = attributes.getColor();
        if (e.ColorIndex < 0 || e.ColorIndex > cadColorByLayer)
            e.ColorIndex = cadColorByLayer;
        if (attributes.getColor24() >= 0)
            e.TrueColor = QRgb(attributes.getColor24()) | 0xFF000000u;
        FTarget->push_back(std::move(e));
        FPolyline = size_t(-1);
        return FTarget->back();
    }

    // The next dimension's or leader's settings from the scan, matched by
    // handle where the entities have one.
    const TDimEntityInfo* NextInfo(const std::vector<TDimEntityInfo>& AList, size_t& ANext)
    {
        const int handle = attributes.getHandle();
        size_t at = ANext;
        if (handle > 0) {
            while (at < AList.size() && AList[at].Handle != handle)
                ++at;
            if (at == AList.size())
                at = ANext;
        }
        if (at >= AList.size())
            return nullptr;
        ANext = at + 1;
        return &AList[at];
    }

    // Text height and arrow size in drawing units from the sizes in effect;
    // without any, the old fallback of 2.5 units scaled by the entity's own
    // scale and kept within the length it marks.
    void SetDimSizes(const TDimSizes& ASizes, double AEntityScale)
    {
        double scale = ASizes.Scale > 0 ? ASizes.Scale : 1; // 0: scaled to a paper-space viewport
        FDimScale = ASizes.Scale > 0 ? scale : AEntityScale > 0 ? AEntityScale : 1;
        FTextHeight = ASizes.TextHeight > 0 ? ASizes.TextHeight * scale : -1;
        FArrowSize = ASizes.ArrowSize > 0 ? ASizes.ArrowSize * scale : -1;
    }

    // The factor from measured length to shown value: DIMLFAC from the
    // overrides, style or header, else the entity's own; a negative DIMLFAC
    // scales only dimensions drawn in paper space.
    void SetLinearFactor(const TDimSizes& ASizes, const DL_DimensionData& D)
    {
        if (ASizes.LinearFactor > 0)
            FLinearFactor = ASizes.LinearFactor;
        else if (ASizes.LinearFactor < 0)
            FLinearFactor = attributes.isInPaperSpace() ? -ASizes.LinearFactor : 1;
        else
            FLinearFactor = D.linearFactor;
    }

    // Sets the sizes for the dimension about to be drawn; when the drawing
    // holds the picture its CAD program made for it (its block), inserts
    // that in place of a built-up one and returns true.
    bool BeginDimension(const DL_DimensionData& D)
    {
        const TDimEntityInfo* info = NextInfo(FDimensions.Dimensions, FNextDimension);
        const TDimSizes sizes = FDimensions.SizesFor(info);
        SetDimSizes(sizes, D.dimScale);
        SetLinearFactor(sizes, D);
        if (!info || info->Block.isEmpty() || !FDimensions.BlocksWithEntities.contains(info->Block.toLower()))
            return false;
        TqvCADEntity& e = Add(TqvCADEntityKind::Insert);
        e.Block = info->Block;
        // The block holds the dimension in drawing coordinates.
        if (const TqvCADBlock* block = FDrawing.FindBlock(info->Block))
            e.P1 = block->Base;
        return true;
    }

    TqvCADEntity* Last(TqvCADEntityKind AKind)
    {
        if (!FTarget || FPolyline >= FTarget->size() || (*FTarget)[FPolyline].Kind != AKind)
            return nullptr;
        return &(*FTarget)[FPolyline];
    }

    static QString FormatMeasure(double AValue)
    {
        QString text = FloatToFixedDot(AValue, 2);
        if (text.contains(QLatin1Char('.'))) {
            while (text.endsWith(QLatin1Char('0')))
                text.chop(1);
            if (text.endsWith(QLatin1Char('.')))
                text.chop(1);
        }
        return text == QLatin1String("-0") ? QStringLiteral("0") : text;
    }

    void AddLine(QPointF A, QPointF B)
    {
        TqvCADEntity& e = Add(TqvCADEntityKind::Line);
        e.P1 = A;
        e.P2 = B;
    }

    // A filled arrow head at ATip pointing away from AFrom, sized to the
    // length it marks.
    void AddArrow(QPointF ATip, QPointF AFrom, double ALength)
    {
        const double len = std::hypot(AFrom.x() - ATip.x(), AFrom.y() - ATip.y());
        if (len <= 0 || ALength <= 0)
            return;
        const QPointF u = (AFrom - ATip) / len;
        const QPointF n(-u.y(), u.x());
        const double size = FArrowSize > 0 ? FArrowSize : std::min(2.5 * FDimScale, ALength / 5);
        TqvCADEntity& e = Add(TqvCADEntityKind::Polyline);
        e.Closed = true;
        e.Filled = true;
        for (const QPointF& p : {ATip, ATip + u * size + n * (size / 6), ATip + u * size - n * (size / 6)})
            e.Vertices.push_back(TqvCADVertex{p, 0});
    }

    // The dimension's own text ("<>" stands for the measurement; a single
    // space hides it), centred on its text point along ADirection.
    void AddDimensionText(const DL_DimensionData& D, const QString& AMeasure, double ALength, QPointF ADirection)
    {
        QString text = PlainMText(DecodeText(D.text));
        if (text == QLatin1String(" "))
            return;
        text = text.isEmpty() ? AMeasure : text.replace(QLatin1String("<>"), AMeasure);
        double angle = std::atan2(ADirection.y(), ADirection.x());
        // Never upside down.
        if (angle > std::numbers::pi / 2 + 1e-9)
            angle -= std::numbers::pi;
        else if (angle <= -std::numbers::pi / 2 + 1e-9)
            angle += std::numbers::pi;
        const double height = FTextHeight > 0 ? FTextHeight
                                               : std::min(2.5 * FDimScale, ALength > 0 ? ALength / 3 : 2.5 * FDimScale);
        const QPointF u(std::cos(angle), std::sin(angle)), n(-u.y(), u.x());
        const double width = DimTextCharWidth * height * double(text.size());
        // The text point is the middle of the text; it sits just above the line.
        const QPointF at = QPointF(D.mpx, D.mpy) - u * (width / 2) - n * (height / 2);
        AddText(text, at, height, angle * 180 / std::numbers::pi);
    }

    // Extension lines from AP1 and AP2 to the dimension line through the
    // definition point along ADir, the line with its arrows, and the text.
    void AddLinearDimension(const DL_DimensionData& D, QPointF AP1, QPointF AP2, QPointF ADir)
    {
        const QPointF at(D.dpx, D.dpy);
        auto dot = [](QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); };
        const QPointF q1 = at + ADir * dot(AP1 - at, ADir);
        const QPointF q2 = at + ADir * dot(AP2 - at, ADir);
        const double len = std::abs(dot(AP2 - AP1, ADir));
        if (AP1 != q1)
            AddLine(AP1, q1);
        if (AP2 != q2)
            AddLine(AP2, q2);
        AddLine(q1, q2);
        AddArrow(q1, q2, len);
        AddArrow(q2, q1, len);
        AddDimensionText(D, FormatMeasure(len * FLinearFactor), len, ADir);
    }

    // The arc about ACentre from the direction of AOn1 to that of AOn2 (the
    // sweep holding AArcPoint), its extension lines and the angle in degrees.
    void AddAngularDimension(const DL_DimensionData& D, QPointF ACentre, QPointF AOn1, QPointF AOn2,
                             QPointF AArcPoint)
    {
        const double r = std::hypot(AArcPoint.x() - ACentre.x(), AArcPoint.y() - ACentre.y());
        if (r <= 0)
            return;
        auto angleOf = [&ACentre](QPointF p) { return std::atan2(p.y() - ACentre.y(), p.x() - ACentre.x()); };
        const double twoPi = 2 * std::numbers::pi;
        auto norm = [twoPi](double a) { return std::fmod(std::fmod(a, twoPi) + twoPi, twoPi); };
        double a1 = norm(angleOf(AOn1)), a2 = norm(angleOf(AOn2));
        const double mid = norm(angleOf(AArcPoint));
        // Counter-clockwise from a1 to a2 must pass the arc point; else the
        // other way round.
        if (norm(mid - a1) > norm(a2 - a1)) {
            std::swap(a1, a2);
            std::swap(AOn1, AOn2);
        }
        const double sweep = norm(a2 - a1);
        TqvCADEntity& arc = Add(TqvCADEntityKind::Arc);
        arc.P1 = ACentre;
        arc.Radius = r;
        arc.Angle1 = a1 * 180 / std::numbers::pi;
        arc.Angle2 = a2 * 180 / std::numbers::pi;
        // Extension lines from the measured lines' points out to the arc.
        const QPointF ends[] = {ACentre + QPointF(std::cos(a1), std::sin(a1)) * r,
                                ACentre + QPointF(std::cos(a2), std::sin(a2)) * r};
        const QPointF from[] = {AOn1, AOn2};
        for (int i = 0; i < 2; ++i)
            if (std::hypot(from[i].x() - ACentre.x(), from[i].y() - ACentre.y()) < r)
                AddLine(from[i], ends[i]);
        const double degrees = sweep * 180 / std::numbers::pi;
        const double midAngle = a1 + sweep / 2;
        AddDimensionText(D, FormatMeasure(degrees) + QStringLiteral("\u00B0"), r * sweep,
                         QPointF(-std::sin(midAngle), std::cos(midAngle)));
    }

    // The loops read so far become the hatch's outline and islands.
    void StoreHatchLoops()
    {
        if (!FHatchTarget || FHatch >= FHatchTarget->size())
            return;
        TqvCADEntity& e = (*FHatchTarget)[FHatch];
        e.Vertices.clear();
        e.Rings.clear();
        for (const std::vector<QPointF>& loop : FHatchLoops) {
            if (loop.size() < 3)
                continue;
            if (e.Vertices.empty())
                for (const QPointF& p : loop)
                    e.Vertices.push_back(TqvCADVertex{p, 0});
            else
                e.Rings.push_back(loop);
        }
    }

    // Solids and traces are filled quadrilaterals.
    void AddQuad(const DL_TraceData& D)
    {
        TqvCADEntity& e = Add(TqvCADEntityKind::Polyline);
        e.Closed = true;
        e.Filled = true;
        // Corners come in the order 1, 2, 4, 3 around the outline.
        for (int i : {0, 1, 3, 2})
            e.Vertices.push_back(TqvCADVertex{QPointF(D.x[i], D.y[i]), 0});
    }

    void AddText(const QString& AText, QPointF AAt, double AHeight, double AAngle)
    {
        TqvCADEntity& e = Add(TqvCADEntityKind::Text);
        e.Text = AText;
        e.P1 = AAt;
        e.Height = AHeight;
        e.Rotation = AAngle;
    }

    TqvCADDrawing& FDrawing;
    std::vector<TqvCADEntity>* FTarget = nullptr;
    std::vector<TqvCADEntity>* FBlockTarget = nullptr;
    bool FInBlock = false;
    size_t FPolyline = size_t(-1);
    std::string FMTextChunks;
    std::vector<TqvCADEntity>* FHatchTarget = nullptr;
    size_t FHatch = size_t(-1);
    std::vector<std::vector<QPointF>> FHatchLoops;
    std::vector<TqvCADEntity>* FLeaderTarget = nullptr;
    size_t FLeader = size_t(-1);
    bool FLeaderArrow = false;
    TDXFDimensionSettings FDimensions;
    size_t FNextDimension = 0, FNextLeader = 0;
    // The scale, text height and arrow size of the dimension being drawn
    // (heights < 0: not given by the drawing).
    double FDimScale = 1;
    double FLinearFactor = 1;
    double FTextHeight = -1, FArrowSize = -1;
};

} // namespace

std::shared_ptr<TqvCADDrawing> ReadDXFDrawing(const QByteArray& ABytes)
{
    CheckDXFStructure(ABytes);
    auto drawing = std::make_shared<TqvCADDrawing>();
    TDXFBuilder builder(*drawing, ScanDXFDimensionSettings(ABytes));
    // The library reads multi-line text's rotation by the version of the
    // library that wrote the file, taken from a "dxflib" comment; a file
    // without one would leave the choice to a field the library never
    // initialises. Its own comment first makes the choice the file's: degrees,
    // unless the file names an older writer that stored radians.
    std::istringstream stream("999\ndxflib " DL_VERSION "\n" + ABytes.toStdString());
    DL_Dxf dxf;
    try {
        if (!dxf.in(stream, &builder))
            throw EInvalidGraphic(QStringLiteral("Not a DXF drawing"));
    } catch (const EInvalidGraphic&) {
        throw;
    } catch (...) {
        throw EInvalidGraphic(QStringLiteral("The DXF drawing could not be read"));
    }
    drawing->RemoveEmptyLayouts();
    return drawing;
}
