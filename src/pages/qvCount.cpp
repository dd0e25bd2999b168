/*
 * Draws and hit-tests the symbols of count takeoffs: circles, shapes read from XML, or icons. A
 * changed property only marks its cached value as pending and the shape as stale. The next
 * GetSymbolShapePoints call rebuilds the shape and drops the icon, which is why the icon getters
 * call it first. TqvCount draws one sample symbol fitted into a rectangle, while TqvCountSection
 * draws one symbol per point. A section symbol has its size in page units when GetDoAsScaled
 * holds, otherwise a size that follows the point size and the buffer width.
 */
#include "pages/qvCount.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QXmlStreamReader>
#include <cmath>
#include <vector>

#include "base/qvNumberFormat.h"
#include "base/qvWindows.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "model/qvToolService.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvRaster.h"

namespace {
// Flat property names in the order of TqvCount's cache indices: Cached and UpdateCaches use the
// same index for this table and for FCache, so a new entry has to go into both at the same place.
const char* const cCountCacheNames[] = {"SYMBOLTYPE", "SYMBOLROTATE", "SYMBOLWIDTH", "SYMBOLHEIGHT", "SCALED",
                                       "SYMBOLSHAPE"};
// The same table for TqvCountSection, whose cache indices have their own order and an extra entry
// for the point size.
const char* const cSectionCacheNames[] = {"POINTSIZE", "SYMBOLTYPE", "SYMBOLWIDTH", "SYMBOLHEIGHT",
                                          "SYMBOLSHAPE", "SYMBOLROTATE", "SCALED"};
// A circle symbol is a polygon of this many sides.
constexpr int cCircleSides = 24;

bool SymbolTypeIs(const QString& A, const char* B) { return A.compare(QLatin1String(B), Qt::CaseInsensitive) == 0; }

// The first attribute with that name in any letter case decides. A missing or unreadable
// coordinate counts as 0, so it does not reject the shape.
double ReadCoordinate(const QXmlStreamAttributes& AAttributes, const char* AName)
{
    double v = 0;
    for (const QXmlStreamAttribute& a : AAttributes)
        if (a.name().compare(QLatin1String(AName), Qt::CaseInsensitive) == 0)
            return TryStrToFloat(a.value().toString().trimmed(), v) ? v : 0;
    return 0;
}

// The picture of the object's "Symbol Icon" as a 32-bit bitmap, turned by
// ARotate degrees; nil without a picture or when preparing fails.
std::unique_ptr<QImage> PrepareSymbolIcon(TqvTreeObject* AObject, double ARotate)
{
    // Any exception ends as "no icon", so that a picture that cannot be evaluated or converted
    // does not stop the drawing; the callers then fall back to the circle.
    try {
        TqvProperty* p = AObject->Properties()->ByName(QStringLiteral("Symbol Icon"));
        if (!p)
            return nullptr;
        TqvGraphic* picture = GraphicFromVar(p->GetResultValue());
        if (!picture || picture->Empty())
            return nullptr;
        auto icon = std::make_unique<QImage>(picture->ToImage().convertToFormat(qvRasterFormat));
        if (icon->isNull())
            return nullptr;
        // The picture is turned once here by the symbol's own angle. The extra angle of a single
        // point is applied later, in TqvCountSection::DoDraw.
        if (ARotate != 0) {
            auto turned = std::make_unique<QImage>();
            RotateBitmap32(*icon, *turned, ARotate);
            icon = std::move(turned);
        }
        return icon;
    } catch (...) {
        return nullptr;
    }
}

// Corners lie 15 degrees apart, starting to the right of the centre: with radius 10 the first is
// 10 to the right and the seventh (i = 6) is 10 further along Y. The first corner is not repeated,
// as drawPolygon closes the outline itself.
QPolygonF CirclePolygon(const QPointF& ACentre, double ARadius)
{
    QPolygonF poly;
    poly.reserve(cCircleSides);
    for (int i = 0; i < cCircleSides; ++i) {
        const double a = 2 * M_PI * i / cCircleSides;
        poly << QPointF(ACentre.x() + ARadius * std::cos(a), ACentre.y() + ARadius * std::sin(a));
    }
    return poly;
}

// An antialiased polygon in AColor without outline.
void FillPolygon(QPainter& ACanvas, const QPolygonF& APolygon, TColor32 AColor)
{
    ACanvas.setPen(Qt::NoPen);
    ACanvas.setBrush(QColor::fromRgba(AColor));
    ACanvas.drawPolygon(APolygon);
}

// The ring of a circle symbol: its colour made opaque, so that a see-through
// marker still shows its edge and the plan under its fill stays readable.
QPen RingPen(TColor32 AColor) { return QPen(QColor::fromRgba(AColor | 0xFF000000u), 1); }

// The circle symbol: filled in AColor, outlined in its opaque ring.
void DrawCircle(QPainter& ACanvas, const QPolygonF& APolygon, TColor32 AColor)
{
    ACanvas.setPen(RingPen(AColor));
    ACanvas.setBrush(QColor::fromRgba(AColor));
    ACanvas.drawPolygon(APolygon);
}

// The symbols of a section filled in AColor. The paint engine hands every
// see-through fill of some size to its thread pool, which for thousands of
// small symbols costs ten times the painting; so when the symbols are many
// for the area they cover, a see-through colour is painted into a layer over
// their bounds (replacing, not blending, so that every pixel takes the colour
// once) and the layer is laid over the buffer in one step.
void FillSymbols(QPainter& ACanvas, const QImage& ABuffer, const std::vector<QPolygonF>& ASymbols, TColor32 AColor)
{
    // Layer pixels that cost about as much as one see-through fill.
    constexpr qint64 cLayerPixelsPerSymbol = 50000;
    const int alpha = qAlpha(AColor);
    if (alpha == 0 || ASymbols.empty())
        return;
    QRect area;
    // An opaque colour needs no bounds: area stays empty and the test for alpha 255 below decides
    // before the area is looked at.
    if (alpha < 255) {
        QRectF bounds;
        for (const QPolygonF& poly : ASymbols)
            bounds |= poly.boundingRect();
        // One extra pixel on each side leaves room for the antialiased edges. An empty
        // intersection with the buffer means that no symbol is visible.
        area = bounds.toAlignedRect().adjusted(-1, -1, 1, 1) & ABuffer.rect();
        if (area.isEmpty())
            return;
    }
    // With 100 symbols the limit is 5,000,000 pixels: bounds of 2000 x 2000 go through the layer,
    // bounds of 3000 x 2000 are filled symbol by symbol. The products are taken in 64 bits because
    // they can exceed an int.
    if (alpha == 255 || qint64(area.width()) * area.height() > qint64(ASymbols.size()) * cLayerPixelsPerSymbol) {
        for (const QPolygonF& poly : ASymbols)
            FillPolygon(ACanvas, poly, AColor);
        return;
    }
    QImage layer(area.size(), qvRasterFormat);
    layer.fill(Qt::transparent);
    {
        // The block ends this painter before the finished layer is drawn onto ACanvas.
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // The symbols are in buffer coordinates. With the area starting at (100, 50), a corner at
        // (110, 60) lands on layer pixel (10, 10).
        painter.translate(-area.topLeft());
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(AColor));
        for (const QPolygonF& poly : ASymbols)
            painter.drawPolygon(poly);
    }
    ACanvas.drawImage(area.topLeft(), layer);
}

// The opaque rings of circle symbols.
void DrawRings(QPainter& ACanvas, const std::vector<QPolygonF>& ASymbols, TColor32 AColor)
{
    ACanvas.setPen(RingPen(AColor));
    ACanvas.setBrush(Qt::NoBrush);
    for (const QPolygonF& poly : ASymbols)
        ACanvas.drawPolygon(poly);
}

// "#.##": at most two decimals, none shown when whole, no leading zero.
QString FormatHint(double AValue)
{
    // The zeros are stripped up to the decimal point, so 100.00 becomes "100" and 12.50 becomes
    // "12.5". After that 0.25 turns into ".25", -0.50 into "-.5", and zero into an empty text.
    QString s = FloatToFixedDot(AValue, 2);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    else if (s == QLatin1String("0") || s == QLatin1String("-0"))
        s.clear();
    // The separator is exchanged last, because the tests above look for a point.
    return s.replace(QLatin1Char('.'), NumberFormat().DecimalSeparator);
}

// Turns a transparency into its opposite, the alpha: 0 gives 255 (opaque), 55 gives 200, and
// values of 255 or more give 0, for which FillSymbols paints nothing.
TColor32 SymbolColor(TColor AColor, int ATransparency)
{
    return Color32(AColor, std::clamp(255 - ATransparency, 0, 255));
}
}

// ---- TqvSymbolShape --------------------------------------------------------------------------------

void TqvSymbolShape::Parse(const QString& AXMLData)
{
    // The old shape goes first, so empty or malformed text leaves no points and empty bounds
    // rather than the previous shape.
    Points.clear();
    Bounds = {};
    if (AXMLData.isEmpty())
        return;
    // The whole text must be well-formed before any point counts.
    TArrayOfFloatPoint read;
    bool root = false, pointsRoot = false;
    QXmlStreamReader xml(AXMLData);
    int depth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (!root) {
                root = true;
                // The root has depth 1, so only Point elements directly under a root named Points
                // are read. Other elements are passed over without making the text invalid.
                pointsRoot = xml.name().compare(QLatin1String("Points"), Qt::CaseInsensitive) == 0;
            } else if (depth == 2 && pointsRoot && xml.name().compare(QLatin1String("Point"), Qt::CaseInsensitive) == 0) {
                const QXmlStreamAttributes a = xml.attributes();
                read.push_back({ReadCoordinate(a, "X"), ReadCoordinate(a, "Y")});
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // Text that breaks off midway is an error too, so the points read up to there are dropped.
    if (xml.hasError() || !pointsRoot)
        return;
    // The first point is repeated at the end to close the outline. A Points element without any
    // Point yields a single point at the origin: Points is then not empty, but the bounds have no
    // width, so Drawable is false and the circle is drawn.
    if (read.empty())
        read.push_back({0, 0});
    else
        read.push_back(read.front());
    Points = std::move(read);
    TFloatPoint c;
    // Moves the centroid to the origin, so that the points become offsets from the place of a
    // count and a turn goes around the middle. A square from (0, 0) to (10, 10) then runs from -5
    // to 5 on both axes. Without a centroid the points stay as read and Bounds stays empty.
    if (PolygonCentroid(Points, c)) {
        // The edges start reversed and far out, so that the first point sets all four.
        Bounds = {2147483648.0, 2147483648.0, -2147483648.0, -2147483648.0};
        for (TFloatPoint& p : Points) {
            p = {p.X - c.X, p.Y - c.Y};
            Bounds.Left = std::min(Bounds.Left, p.X);
            Bounds.Top = std::min(Bounds.Top, p.Y);
            Bounds.Right = std::max(Bounds.Right, p.X);
            Bounds.Bottom = std::max(Bounds.Bottom, p.Y);
        }
    }
}

// Scales the centred points to the symbol size and then turns them. Bounds is left at the size
// before scaling and serves as the divisor, so this may run only once after each Parse; a second
// call would scale the points again. Sizing comes before turning because width and height belong
// to the axes of the unturned shape.
void TqvSymbolShape::SizeAndRotate(double ASymbolWidth, double ASymbolHeight, double ARotate)
{
    const double bw = RectWidth(Bounds), bh = RectHeight(Bounds);
    double sw = ASymbolWidth, sh = ASymbolHeight;
    // A single given size keeps the proportions: bounds of 20 x 10 with a width of 40 and no
    // height give 10 / (20 / 40) = 20, so both axes double.
    if (sh == 0 && sw != 0 && bw != 0)
        sh = bh / (bw / sw);
    if (sw == 0 && sh != 0 && bh != 0)
        sw = bw / (bh / sh);
    for (TFloatPoint& p : Points) {
        if (ASymbolWidth > 0 || ASymbolHeight > 0) {
            if (p.X != 0 && bw != 0 && sw != 0)
                p.X = sw * p.X / bw;
            if (p.Y != 0 && bh != 0 && sh != 0)
                p.Y = sh * p.Y / bh;
        }
        if (ARotate > 0)
            p = Rotate2D(p, ARotate);
    }
}

// Judges the bounds as parsed, not as sized. TqvCountSection::DoDraw relies on this before it
// divides by the width of the bounds.
bool TqvSymbolShape::Drawable() const
{
    return !Points.empty() && RectWidth(Bounds) > 0 && RectHeight(Bounds) > 0;
}

// ---- TqvCount -------------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvCount, TqvTakeoffItem)
void TqvCount::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Count") << QStringLiteral("TqvCount");
}

TqvCount::TqvCount()
{
    // Pending means "not read yet" and is different from an empty value, which means that the
    // property was looked up and is missing.
    for (Value& v : FCache)
        v = varPending();
}

TqvCount::~TqvCount() = default;

TqvClass TqvCount::SectionClass() const { return TqvCountSection::StaticClass(); }

int TqvCount::SectionDefaultTransparency() const { return TqvCountSection::DefaultTransparency(); }

// Marks what a changed or removed property makes stale, without reading anything. The icon picture
// affects only the prepared icon. A removed property is stored as empty at once, so Cached does
// not look it up again, while a changed one becomes pending and is read on the next request.
void TqvCount::UpdateCaches(TqvProperty* AProperty, bool ARemoved)
{
    const QString& flat = AProperty->NameFlat();
    if (flat == QLatin1String("SYMBOLICON")) {
        FSymbolIcon.reset();
        return;
    }
    for (int i = 0; i < ccCount; ++i)
        if (flat == QLatin1String(cCountCacheNames[i])) {
            FCache[i] = ARemoved ? Value() : varPending();
            // A removed type leaves the parsed shape as it is.
            if (i != ccSymbolType || !ARemoved)
                FSymbolShapeValid = false;
        }
}

void TqvCount::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvTakeoffItem::DoUpdateRapidFireVariables(AProperty);
    UpdateCaches(AProperty, false);
}

void TqvCount::PropertyRemoved(TqvProperty* AProperty)
{
    TqvTakeoffItem::PropertyRemoved(AProperty);
    UpdateCaches(AProperty, true);
}

// Reads the property on the first request after a change and keeps the result, including the empty
// value of a missing property. The reference points into FCache, so its content changes when the
// property does.
const Value& TqvCount::Cached(TCountCache ACache)
{
    Value& c = FCache[ACache];
    if (VarIsPending(c)) {
        TqvProperty* p = Properties()->ByNameFlat(QLatin1String(cCountCacheNames[ACache]));
        c = p ? p->GetResultValue() : Value();
    }
    return c;
}

// The getters convert the cached value on each call. A missing or unconvertible value reads as
// empty text, 0 or false.
QString TqvCount::GetSymbolType() { return VarToStringDef(Cached(ccSymbolType), QString()); }
double TqvCount::GetSymbolRotate() { return VarToFloatDef(Cached(ccSymbolRotate), 0); }
double TqvCount::GetSymbolWidth() { return VarToFloatDef(Cached(ccSymbolWidth), 0); }
double TqvCount::GetSymbolHeight() { return VarToFloatDef(Cached(ccSymbolHeight), 0); }
bool TqvCount::GetScaled() { return VarToBoolDef(Cached(ccScaled), false); }
QString TqvCount::GetSymbolShape() { return VarToStringDef(Cached(ccSymbolShape), QString()); }

// The item applies the symbol size and angle whatever the page scale is, unlike TqvCountSection,
// which does so only when drawing to scale. Parse has to come first, since SizeAndRotate expects
// fresh, centred points.
void TqvCount::UpdateSymbolShapeFromXML(const QString& AXMLData)
{
    FShape.Parse(AXMLData);
    if (!FShape.Points.empty())
        FShape.SizeAndRotate(GetSymbolWidth(), GetSymbolHeight(), GetSymbolRotate());
}

// The one place where a stale shape is rebuilt. It drops the icon as well, because the angle the
// icon was turned by may have changed.
const TArrayOfFloatPoint& TqvCount::GetSymbolShapePoints()
{
    if (!FSymbolShapeValid) {
        FSymbolIcon.reset();
        UpdateSymbolShapeFromXML(GetSymbolShape());
        FSymbolShapeValid = true;
    }
    return FShape.Points;
}

QImage* TqvCount::GetSymbolIcon()
{
    // A changed symbol setting frees the prepared icon with the shape.
    GetSymbolShapePoints();
    // A failed preparation leaves the pointer null, so it is tried again on the next call.
    if (!FSymbolIcon)
        FSymbolIcon = PrepareSymbolIcon(this, GetSymbolRotate());
    // The icon stays owned by this object, and the pointer is good until the icon picture or a
    // symbol setting changes.
    return FSymbolIcon.get();
}

// The icon's rectangle centred on the reference point. One given size sets the other from the
// picture's proportions: a 200 x 100 picture with width 50 gets a half height of 50 / (200 / 50) =
// 12.5, so 50 x 25. Two given sizes stretch the picture, none keeps its pixel size. Without an
// icon a missing size stays 0.
TFloatRect TqvCount::GetSymbolIconRect(const TFloatPoint& AReferencePoint)
{
    QImage* icon = GetSymbolIcon();
    const double w = GetSymbolWidth(), h = GetSymbolHeight();
    const double iw = icon ? icon->width() : 0, ih = icon ? icon->height() : 0;
    const double x = AReferencePoint.X, y = AReferencePoint.Y;
    TFloatRect r{x, y, x, y};
    if (w != 0) {
        r.Left = x - w / 2;
        r.Right = x + w / 2;
        if (h == 0 && iw != 0) {
            const double half = (ih / 2) / (iw / (r.Right - r.Left));
            r.Top = y - half;
            r.Bottom = y + half;
        }
    }
    if (h != 0) {
        r.Top = y - h / 2;
        r.Bottom = y + h / 2;
        if (w == 0 && ih != 0) {
            const double half = (iw / 2) / (ih / (r.Bottom - r.Top));
            r.Left = x - half;
            r.Right = x + half;
        }
    }
    if (w == 0 && h == 0)
        r = {x - iw / 2, y - ih / 2, x + iw / 2, y + ih / 2};
    return r;
}

void TqvCount::DrawShape(QImage& ABitmap, const TRect& ARect)
{
    if (ABitmap.isNull())
        return;
    const int w = ARect.Right - ARect.Left, h = ARect.Bottom - ARect.Top;
    const QPointF c(ARect.Left + w / 2, ARect.Top + h / 2);
    const TColor32 color = SymbolColor(GetDrawColor(), GetTransparency());
    QPainter canvas(&ABitmap);
    canvas.setRenderHint(QPainter::Antialiasing);
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    // An "Icon" type without a usable picture gives null here, passes the shape branch too and
    // ends as the circle.
    QImage* icon = SymbolTypeIs(GetSymbolType(), "Icon") ? GetSymbolIcon() : nullptr;
    if (icon) {
        TRect source{0, 0, icon->width(), icon->height()};
        if (GetScaled()) {
            TFloatRect r = GetSymbolIconRect({double(c.x()), double(c.y())});
            const double rw = RectWidth(r), rh = RectHeight(r);
            // Three widths and heights are added on each side, so the rectangle becomes seven
            // times as large with the same proportions, for example 50 x 25 becomes 350 x 175,
            // before it is reduced to whole numbers.
            r = {r.Left - 3 * rw, r.Top - 3 * rh, r.Right + 3 * rw, r.Bottom + 3 * rh};
            source = FloatRectToRectInside(r);
        }
        const TRect target = GetCenteredRectToFit(source, ARect);
        canvas.drawImage(QRect(target.Left, target.Top, target.Right - target.Left, target.Bottom - target.Top),
                         *icon);
        return;
    }
    if (SymbolTypeIs(GetSymbolType(), "Shape")) {
        const TArrayOfFloatPoint& pts = GetSymbolShapePoints();
        // Bounds of the shape as drawn (sized and turned).
        const TFloatRect b = GetBoundsFloatRect(pts);
        if (!pts.empty() && RectWidth(b) > 0 && RectHeight(b) > 0 && w > 0 && h > 0) {
            // d is the number of shape units per pixel, and the larger of the two ratios wins so
            // that both sides fit. A 40 x 20 shape in a 20 x 5 rectangle starts with d = 2, but
            // its height would then be 10, so d becomes 20 / 5 = 4 and the shape is drawn 10 x 5.
            double d = RectWidth(b) / w;
            if (h < RectHeight(b) / d)
                d = RectHeight(b) / h;
            QPolygonF poly;
            for (const TFloatPoint& p : pts)
                poly << QPointF(p.X / d + c.x(), p.Y / d + c.y());
            FillPolygon(canvas, poly, color);
            return;
        }
    }
    // The circle, also for a shape without width or height.
    DrawCircle(canvas, CirclePolygon(c, std::min(w / 2, h / 2)), color);
}

// ---- TqvCountSection ------------------------------------------------------------------------------

QV_IMPLEMENT_CLASS(TqvCountSection, TqvSection)
void TqvCountSection::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Count Section") << QStringLiteral("CountSection") << QStringLiteral("TqvCountSection");
}

TqvCountSection::TqvCountSection()
{
    for (Value& v : FCache)
        v = varPending();
    RecordOptions = ClassRecordOptions();
}

TqvCountSection::~TqvCountSection() = default;

TRecordOptions TqvCountSection::ClassRecordOptions()
{
    TRecordOptions r = TqvDrawObject::ClassRecordOptions();
    r.DrawPotentialLastPointLine = true;
    r.DefaultRecordMode = qvrmPointToPoint;
    r.RecordModesAllowed = TqvRecordModes{qvrmPointToPoint};
    // Points can be recorded on a page without a scale. GetDoAsScaled is false there, so the
    // symbols are drawn by point size.
    r.RequirePageScaled = false;
    r.AllowFreehand = false;
    r.AllowOrtho = false;
    return r;
}

TRecordOptions TqvCountSection::GetRecordOptions() const
{
    TRecordOptions r = TqvSection::GetRecordOptions();
    // The rubber line from the last point only shows while ortho snapping.
    r.DrawPotentialLastPointLine = ToolService()->IsOrthoSnapping();
    return r;
}

// Falls back to the built-in constant while no settings object exists.
int TqvCountSection::DefaultTransparency()
{
    TqvSettings* s = Settings();
    return s ? s->CountTransparency() : cDefaultCountTransparency;
}

// Works like the item's version, with two additions: the cached units are cleared together with
// their size, and a change of page makes the shape stale. The point size leaves the shape valid,
// since it enters only while drawing and hit-testing.
void TqvCountSection::UpdateCaches(TqvProperty* AProperty, bool ARemoved)
{
    const QString& flat = AProperty->NameFlat();
    if (flat == QLatin1String("SYMBOLICON")) {
        FSymbolIcon.reset();
        return;
    }
    // Another page may have a scale where the old one had none, and that decides whether the
    // shape's points are sized in UpdateSymbolShapeFromXML.
    if (flat == QLatin1String("PAGEPATH") || flat == QLatin1String("PAGEGUID")) {
        FSymbolShapeValid = false;
        return;
    }
    for (int i = 0; i < ccCount; ++i)
        if (flat == QLatin1String(cSectionCacheNames[i])) {
            FCache[i] = ARemoved ? Value() : varPending();
            if (i == ccSymbolWidth)
                FSymbolWidthUnits.clear();
            if (i == ccSymbolHeight)
                FSymbolHeightUnits.clear();
            if (i != ccPointSize && (i != ccSymbolType || !ARemoved))
                FSymbolShapeValid = false;
        }
}

void TqvCountSection::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvSection::DoUpdateRapidFireVariables(AProperty);
    UpdateCaches(AProperty, false);
}

void TqvCountSection::PropertyRemoved(TqvProperty* AProperty)
{
    TqvSection::PropertyRemoved(AProperty);
    UpdateCaches(AProperty, true);
}

// Works like the item's cache, but the units of width and height are fetched in the same step as
// the value, so the two belong to the same reading.
const Value& TqvCountSection::Cached(TCountCache ACache)
{
    Value& c = FCache[ACache];
    if (VarIsPending(c)) {
        TqvProperty* p = Properties()->ByNameFlat(QLatin1String(cSectionCacheNames[ACache]));
        c = p ? p->GetResultValue() : Value();
        if (ACache == ccSymbolWidth)
            FSymbolWidthUnits = p ? p->GetUnits() : QString();
        else if (ACache == ccSymbolHeight)
            FSymbolHeightUnits = p ? p->GetUnits() : QString();
    }
    return c;
}

// Adds the size property when the section has none, so merely reading a size can change the
// section's property list. AFlat must be the flat form of AName: the lookup goes by the first and
// the creation by the second.
void TqvCountSection::AssureSymbolSizeProperty(const char* AFlat, const char* AName)
{
    if (Properties()->ByNameFlat(QLatin1String(AFlat)))
        return;
    // The item's size converted into page pixels by the page scale.
    TqvProperty* p =
        Properties()->New(TqvNumberProperty::StaticClass(), QLatin1String(AName), QStringLiteral("[..]"));
    p->SetGroup(QStringLiteral("Symbol Properties"));
    p->SetInputUnits(QStringLiteral("[..]"));
    p->SetUnits(QStringLiteral("px"));
}

// The section's own value comes first, then the setting, then 10. An own value that cannot be read
// as a whole number also gives 10, not the setting.
int TqvCountSection::GetPointSize()
{
    const Value& v = Cached(ccPointSize);
    if (!v.IsEmpty())
        return VarToIntDef(v, 10);
    TqvSettings* s = Settings();
    return s ? s->GetPointSize() : 10;
}

QString TqvCountSection::GetSymbolType() { return VarToStringDef(Cached(ccSymbolType), QString()); }

double TqvCountSection::GetSymbolWidth()
{
    // Must run before Cached, which would otherwise store an empty value for the missing property
    // and report a size of 0.
    AssureSymbolSizeProperty("SYMBOLWIDTH", "Symbol Width");
    return VarToFloatDef(Cached(ccSymbolWidth), 0);
}

QString TqvCountSection::GetSymbolWidthUnits()
{
    // Called for its side effect: it makes Cached fill in the units if the width is still pending.
    GetSymbolWidth();
    return FSymbolWidthUnits;
}

double TqvCountSection::GetSymbolHeight()
{
    AssureSymbolSizeProperty("SYMBOLHEIGHT", "Symbol Height");
    return VarToFloatDef(Cached(ccSymbolHeight), 0);
}

QString TqvCountSection::GetSymbolHeightUnits()
{
    GetSymbolHeight();
    return FSymbolHeightUnits;
}

QString TqvCountSection::GetSymbolShape() { return VarToStringDef(Cached(ccSymbolShape), QString()); }
double TqvCountSection::GetSymbolRotate() { return VarToFloatDef(Cached(ccSymbolRotate), 0); }
bool TqvCountSection::GetScaled() { return VarToBoolDef(Cached(ccScaled), false); }

// True when the symbols take their size from page units: the section asks for it, its page has a
// scale on at least one axis, and a size is given. The sizes are asked for last because their
// getters may add properties.
bool TqvCountSection::GetDoAsScaled()
{
    if (!GetScaled())
        return false;
    TqvPage* page = GetPage();
    if (!page || !(page->XScaled() || page->YScaled()))
        return false;
    return GetSymbolWidth() != 0 || GetSymbolHeight() != 0;
}

// Points that are not drawn to scale stay in the units of the XML; DoDraw then sizes them by the
// point size.
void TqvCountSection::UpdateSymbolShapeFromXML(const QString& AXMLData)
{
    FShape.Parse(AXMLData);
    if (!FShape.Points.empty() && GetDoAsScaled())
        FShape.SizeAndRotate(GetSymbolWidth(), GetSymbolHeight(), GetSymbolRotate());
}

const TArrayOfFloatPoint& TqvCountSection::GetSymbolShapePoints()
{
    if (!FSymbolShapeValid) {
        FSymbolIcon.reset();
        UpdateSymbolShapeFromXML(GetSymbolShape());
        // Set after the update, which may itself add the size properties through GetDoAsScaled.
        FSymbolShapeValid = true;
    }
    return FShape.Points;
}

QImage* TqvCountSection::GetSymbolIcon()
{
    GetSymbolShapePoints();
    if (!FSymbolIcon)
        FSymbolIcon = PrepareSymbolIcon(this, GetSymbolRotate());
    return FSymbolIcon.get();
}

// Like the item's rectangle, but it collapses to the reference point without an icon or on a page
// without a scale. ARotate is the extra turn of a single point.
TFloatRect TqvCountSection::GetSymbolIconRect(const TFloatPoint& AReferencePoint, double ARotate)
{
    GetSymbolShapePoints();
    const double x = AReferencePoint.X, y = AReferencePoint.Y;
    QImage* icon = GetSymbolIcon();
    TqvPage* page = GetPage();
    if (!icon || !page || !(page->XScaled() || page->YScaled()))
        return {x, y, x, y};
    const double w = GetSymbolWidth(), h = GetSymbolHeight();
    const double iw = icon->width(), ih = icon->height();
    TFloatRect r{x, y, x, y};
    if (w != 0) {
        r.Left = x - w / 2;
        r.Right = x + w / 2;
        if (h == 0) {
            const double half = (ih / 2) / (iw / (r.Right - r.Left));
            r.Top = y - half;
            r.Bottom = y + half;
        }
    }
    if (h != 0) {
        r.Top = y - h / 2;
        r.Bottom = y + h / 2;
        if (w == 0) {
            const double half = (iw / 2) / (ih / (r.Bottom - r.Top));
            r.Left = x - half;
            r.Right = x + half;
        }
    }
    if (w == 0 && h == 0)
        r = {x - iw / 2, y - ih / 2, x + iw / 2, y + ih / 2};
    // A turned bitmap needs the box around the turned rectangle: 40 x 20 turned by 90 degrees
    // around its centre needs 20 x 40.
    if (ARotate != 0) {
        TArrayOfFloatPoint corners{{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}};
        for (TFloatPoint& p : corners)
            p = RotatePoint(p, AReferencePoint, ARotate);
        r = GetBoundsFloatRect(corners);
    }
    return r;
}

// While recording with the pointer in view, the last point still follows the pointer and is left
// out. Holding Shift includes it.
int TqvCountSection::DrawnPointCount()
{
    const int n = GetPoints()->Count();
    if (n > 0 && !ShiftPressed() && PointerTools()->IsRecordingWithPointerInView(this))
        return n - 1;
    return n;
}

void TqvCountSection::DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection)
{
    const int count = DrawnPointCount();
    if (count == 0 && GetPoints()->Count() > 0)
        return; // only the floating point: nothing at all
    // Written as "not greater than 0" so that NaN is caught as well. Without a usable buffer or
    // view the mapping below would divide by zero, so only the base class draws.
    if (ABuffer.isNull() || !(RectWidth(AViewRect) > 0) || !(RectHeight(AViewRect) > 0)) {
        TqvSection::DoDraw(ABuffer, AViewRect, AHideSelection);
        return;
    }
    // Page units per buffer pixel. With a view 500 wide on a buffer of 1000 pixels sx is 0.5, so a
    // point 10 units from the left edge lands on pixel 20.
    const double sx = RectWidth(AViewRect) / ABuffer.width();
    const double sy = RectHeight(AViewRect) / ABuffer.height();
    auto toBuffer = [&](const TFloatPoint& P) {
        return QPointF(std::lround((P.X - AViewRect.Left) / sx), std::lround((P.Y - AViewRect.Top) / sy));
    };
    TqvPointList* points = GetPoints();
    const TColor32 color = SymbolColor(GetDrawColor(), GetTransparency());
    const bool scaled = GetDoAsScaled();
    // Has to be fetched before FShape is used below, because this call brings both the points and
    // the bounds up to date.
    const TArrayOfFloatPoint& shape = GetSymbolShapePoints();
    const QString type = GetSymbolType();
    QImage* icon = SymbolTypeIs(type, "Icon") ? GetSymbolIcon() : nullptr;
    {
        // The block ends this painter before TqvSection::DoDraw gets the same buffer, since an
        // image can have only one active painter at a time.
        QPainter canvas(&ABuffer);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        if (icon) {
            for (int i = 0; i < count; ++i) {
                TqvPoint* pt = points->Items(i);
                const double turn = pt->SymbolRotate();
                QImage turned;
                // Every turn starts from the shared icon, so the angle of one point does not carry
                // over to the next.
                if (turn != 0)
                    RotateBitmap32(*icon, turned, turn);
                const QImage& picture = turn != 0 ? turned : *icon;
                if (scaled) {
                    // The rectangle is asked for with the same turn as the bitmap; otherwise the
                    // turned picture would be squeezed into the unturned box.
                    const TFloatRect r = GetSymbolIconRect(pt->Point(), turn);
                    const QPointF a = toBuffer(r.TopLeft()), b = toBuffer(r.BottomRight());
                    canvas.drawImage(QRectF(a, b).normalized(), picture);
                } else {
                    const QPointF c = toBuffer(pt->Point());
                    // Not to scale, one picture pixel takes one buffer pixel, so the icon keeps
                    // its size on screen at any zoom.
                    canvas.drawImage(QPointF(c.x() - picture.width() / 2, c.y() - picture.height() / 2), picture);
                }
            }
        } else if (SymbolTypeIs(type, "Shape") && FShape.Drawable()) {
            // Pixels per shape unit when not drawn to scale. With point size 10 and a buffer 1000
            // wide the shape becomes 10 / 10 * 10 * 2 = 20 pixels wide, the same as the diameter
            // of the circle below.
            const double S = GetPointSize() / 10.0 * (ABuffer.width() / 100.0) * 2 / RectWidth(FShape.Bounds);
            // The symbol's reach beyond its point, so that partly visible symbols still draw.
            double reach = 0;
            for (const TFloatPoint& v : shape)
                reach = std::max({reach, std::abs(v.X), std::abs(v.Y)});
            // Uses the farthest coordinate in pixels: a reach of 30 units at S = 0.5 gives a
            // margin of 15.
            const int margin = std::max<int>(std::lround(S), int(std::ceil(reach * S)));
            // The clip edge lies 10 page units outside the view, so that the cuts themselves are
            // not seen.
            const TFloatRect clip = GrowRect(AViewRect, 10, 10);
            std::vector<QPolygonF> symbols;
            symbols.reserve(size_t(count));
            for (int i = 0; i < count; ++i) {
                TqvPoint* pt = points->Items(i);
                const QPointF c = toBuffer(pt->Point());
                QPolygonF poly;
                if (scaled) {
                    // A copy, because shape refers to the section's cached points and moving those
                    // would shift every later symbol.
                    TArrayOfFloatPoint moved(shape);
                    for (TFloatPoint& v : moved)
                        v = {v.X + pt->Point().X, v.Y + pt->Point().Y};
                    for (const TFloatPoint& v : ClipPolygon(moved, clip))
                        poly << toBuffer(v);
                } else {
                    if (c.x() < -margin || c.y() < -margin || c.x() >= ABuffer.width() + margin ||
                        c.y() >= ABuffer.height() + margin)
                        continue;
                    poly.reserve(qsizetype(shape.size()));
                    for (const TFloatPoint& v : shape)
                        poly << QPointF(v.X * S + c.x(), v.Y * S + c.y());
                }
                // The point's own turn goes around its position in the buffer and comes on top of
                // any turn already in the shape.
                if (pt->SymbolRotate() != 0)
                    for (QPointF& q : poly) {
                        const TFloatPoint r = RotatePoint({q.x(), q.y()}, {c.x(), c.y()}, pt->SymbolRotate());
                        q = QPointF(r.X, r.Y);
                    }
                // Clipping can leave nothing of a symbol that lies outside the view, and such
                // remains are not passed on.
                if (poly.size() > 1)
                    symbols.push_back(std::move(poly));
            }
            FillSymbols(canvas, ABuffer, symbols, color);
        } else {
            // Follows the buffer width and not the view, so zooming leaves the circle unchanged:
            // point size 10 on a buffer 1000 wide gives a radius of 10 pixels.
            const double radius = GetPointSize() / 10.0 * (ABuffer.width() / 100.0);
            std::vector<QPolygonF> symbols;
            symbols.reserve(size_t(count));
            for (int i = 0; i < count; ++i) {
                TqvPoint* pt = points->Items(i);
                const QPointF c = toBuffer(pt->Point());
                if (scaled) {
                    // A circle of the symbol size in page pixels.
                    double w = GetSymbolWidth(), h = GetSymbolHeight();
                    // A single given size yields a circle in page units, two different ones an
                    // ellipse. GetDoAsScaled has made sure that at least one is not 0.
                    if (w == 0)
                        w = h;
                    if (h == 0)
                        h = w;
                    const QPointF a = toBuffer({pt->Point().X - w / 2, pt->Point().Y - h / 2});
                    const QPointF b = toBuffer({pt->Point().X + w / 2, pt->Point().Y + h / 2});
                    QPainterPath ellipse;
                    ellipse.addEllipse(QRectF(a, b).normalized());
                    // Flattened to a polygon, so that scaled and unscaled circles go through the
                    // same fill and ring functions.
                    symbols.push_back(ellipse.toFillPolygon());
                } else {
                    symbols.push_back(CirclePolygon(c, radius));
                }
            }
            FillSymbols(canvas, ABuffer, symbols, color);
            // The rings follow after all fills, so the edge of a symbol stays visible where a
            // neighbour overlaps it.
            DrawRings(canvas, symbols, color);
        }
    }
    // Comes last, so that whatever the base class draws lies on top of the symbols.
    TqvSection::DoDraw(ABuffer, AViewRect, AHideSelection);
}

// The base class is asked first, and its hit counts even for a hidden or locked section. The
// symbols are then tested in list order, and the first one hit is returned.
TqvPoint* TqvCountSection::PointHitTest(const TFloatPoint& APoint, double AScale)
{
    if (TqvPoint* p = TqvSection::PointHitTest(APoint, AScale))
        return p;
    if (!GetVisible() || GetLocked())
        return nullptr;
    TqvPointList* points = GetPoints();
    const bool shape = SymbolTypeIs(GetSymbolType(), "Shape") && !GetSymbolShapePoints().empty();
    // A shape drawn on screen is hit as the section is, with the factor 1.5.
    const double factor = shape && !GetDoAsScaled() ? 1.5 : 1;
    for (int i = 0; i < points->Count(); ++i) {
        TqvPoint* pt = points->Items(i);
        bool hit = false;
        QImage* icon = SymbolTypeIs(GetSymbolType(), "Icon") ? GetSymbolIcon() : nullptr;
        if (icon) {
            TFloatRect r;
            if (GetDoAsScaled())
                r = GetSymbolIconRect(pt->Point(), 0);
            else {
                // AScale is pixels per page unit: an icon 40 pixels wide at AScale 2 reaches 20 /
                // 2 = 10 units to each side of its point.
                const double hw = (icon->width() / 2) / AScale, hh = (icon->height() / 2) / AScale;
                r = {pt->Point().X - hw, pt->Point().Y - hh, pt->Point().X + hw, pt->Point().Y + hh};
            }
            hit = APoint.X >= r.Left && APoint.X < r.Right && APoint.Y >= r.Top && APoint.Y < r.Bottom;
        } else if (shape && GetDoAsScaled()) {
            // The tested point is moved into the shape's coordinates, which are centred on the
            // origin, rather than moving the shape to each point.
            hit = PtInPolygon({APoint.X - pt->Point().X, APoint.Y - pt->Point().Y}, GetSymbolShapePoints());
        } else {
            // With point size 10 at AScale 2 the reach is 5 page units, or 7.5 for a shape that is
            // not drawn to scale.
            hit = std::hypot(APoint.X - pt->Point().X, APoint.Y - pt->Point().Y) <= GetPointSize() / AScale * factor;
        }
        if (hit)
            return pt;
    }
    return nullptr;
}

// Tests the whole section and differs from PointHitTest in two ways: a locked section can still be
// hit, and the factor 1.5 applies to circles too. With point size 10 at AScale 1 a circle is hit
// up to 15 units away here, while the distance test there ends at 10.
bool TqvCountSection::HitTest(const TFloatPoint& APoint, double AScale)
{
    if (!GetVisible())
        return false;
    TqvPointList* points = GetPoints();
    const bool shape = SymbolTypeIs(GetSymbolType(), "Shape") && !GetSymbolShapePoints().empty();
    QImage* icon = SymbolTypeIs(GetSymbolType(), "Icon") ? GetSymbolIcon() : nullptr;
    for (int i = 0; i < points->Count(); ++i) {
        TqvPoint* pt = points->Items(i);
        bool hit = false;
        if (icon) {
            TFloatRect r;
            if (GetDoAsScaled())
                r = GetSymbolIconRect(pt->Point(), 0);
            else {
                const double hw = (icon->width() / 2) / AScale, hh = (icon->height() / 2) / AScale;
                r = {pt->Point().X - hw, pt->Point().Y - hh, pt->Point().X + hw, pt->Point().Y + hh};
            }
            hit = APoint.X >= r.Left && APoint.X < r.Right && APoint.Y >= r.Top && APoint.Y < r.Bottom;
        } else if (shape && GetDoAsScaled()) {
            hit = PtInPolygon({APoint.X - pt->Point().X, APoint.Y - pt->Point().Y}, GetSymbolShapePoints());
        } else {
            hit = std::hypot(APoint.X - pt->Point().X, APoint.Y - pt->Point().Y) <= GetPointSize() / AScale * 1.5;
        }
        if (hit)
            return true;
    }
    return false;
}

// A hint property on the section or its item leaves the text to the base class. Otherwise the hint
// is the item's sum on this page, which is empty for zero through FormatHint; a section without an
// item shows its own number of points.
QString TqvCountSection::MouseHintText()
{
    TqvTakeoffItem* item = ParentTakeoffItem();
    const QString name = QStringLiteral("OnGetMouseHintText");
    if (Properties()->ByName(name) || (item && item->Properties()->ByName(name)))
        return TqvSection::MouseHintText();
    if (!item)
        return QString::number(PointCount());
    return FormatHint(item->TakeoffSumOnPage(GetPage()));
}

void RegisterCountClasses()
{
    for (TqvClass c : {TqvCount::StaticClass(), TqvCountSection::StaticClass()})
        RegisterQvClass(c);
}
