/*
 * Reads Windows and enhanced metafiles into a CAD drawing made of polylines and filled areas.
 * ReadMetafileDrawing picks the format from the leading bytes, libwmf or emf2svg turns the file
 * into SVG text, and NormaliseSvgShapes puts negative sizes right. CADDrawingFromSvg then renders
 * that text onto a paint device whose engine stores each shape as an entity instead of painting
 * pixels. Bytes that cannot be recognised, converted or loaded throw EInvalidGraphic; a picture
 * that leaves no entity throws EUnsupportedGraphic.
 */
#include "pages/qvMetafileReader.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <array>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>
#include <mutex>
#include <optional>

#include "pages/qvGraphic.h"

namespace {

// Neither library is known to be safe to enter from two threads at once.
std::mutex& ConverterMutex()
{
    // A local static is made on first use, and C++ guards that against two threads arriving
    // together. Both converters lock this one mutex, so a WMF and an EMF conversion exclude each
    // other too.
    static std::mutex m;
    return m;
}

// Little-endian integers at an offset; 0 past the end.
quint32 UIntAt(const QByteArray& ABytes, qsizetype AOffset, int ASize)
{
    // The whole field must fit. A short file therefore reads as 0 and fails the signature tests
    // instead of being read past its end.
    if (ABytes.size() < AOffset + ASize)
        return 0;
    quint32 value = 0;
    // Goes from the highest byte down, so the bytes D7 CD C6 9A give 0x9AC6CDD7. The cast to
    // quint8 keeps a byte above 0x7F from being sign-extended.
    for (int i = ASize - 1; i >= 0; --i)
        value = (value << 8) | quint8(ABytes[AOffset + i]);
    return value;
}

quint32 U32At(const QByteArray& ABytes, qsizetype AOffset) { return UIntAt(ABytes, AOffset, 4); }

quint16 U16At(const QByteArray& ABytes, qsizetype AOffset) { return quint16(UIntAt(ABytes, AOffset, 2)); }

// An enhanced metafile starts with its header record (type 1) that carries
// the " EMF" signature at offset 40.
bool IsEMF(const QByteArray& ABytes) { return U32At(ABytes, 0) == 1 && U32At(ABytes, 40) == 0x464D4520; }

// A Windows metafile starts with the placeable header's key, or with the
// metafile header itself (memory or disk type, nine words long).
bool IsWMF(const QByteArray& ABytes)
{
    if (U32At(ABytes, 0) == 0x9AC6CDD7)
        return true;
    const quint16 type = U16At(ABytes, 0);
    const quint16 version = U16At(ABytes, 4);
    // The bare header has no signature, so type, header size and version must all agree before the
    // bytes count as a metafile.
    return (type == 1 || type == 2) && U16At(ABytes, 2) == 9 && (version == 0x0100 || version == 0x0300);
}

// Bounds and frame are signed, as a drawing may start left of or above its origin.
qint32 I32At(const QByteArray& ABytes, qsizetype AOffset) { return qint32(U32At(ABytes, AOffset)); }

// The page of an enhanced metafile: the header's frame (hundredths of a
// millimetre) in the reference device's units, where the SVG writer puts
// the drawing with the bounds' top left corner at its origin; then Y up as
// in the drawing. None when the header's sizes make no sense.
std::optional<QRectF> EMFSheet(const QByteArray& ABytes)
{
    // The last field read below starts at offset 84 and takes four bytes.
    if (ABytes.size() < 88)
        return std::nullopt;
    const QPointF boundsAt(I32At(ABytes, 8), I32At(ABytes, 12));
    const QRectF frame(QPointF(I32At(ABytes, 24), I32At(ABytes, 28)), QPointF(I32At(ABytes, 32), I32At(ABytes, 36)));
    const double devX = I32At(ABytes, 72), devY = I32At(ABytes, 76);
    const double mmX = I32At(ABytes, 80), mmY = I32At(ABytes, 84);
    // Also keeps the divisions by the millimetre sizes below away from zero.
    if (frame.width() <= 0 || frame.height() <= 0 || devX <= 0 || devY <= 0 || mmX <= 0 || mmY <= 0)
        return std::nullopt;
    // Device units per hundredth of a millimetre: 1920 units over 480 mm give 0.04, so a frame
    // 21000 wide (210 mm) becomes 840 units.
    const double sx = devX / mmX / 100, sy = devY / mmY / 100;
    const QRectF sheet(frame.left() * sx - boundsAt.x(), frame.top() * sy - boundsAt.y(), frame.width() * sx,
                       frame.height() * sy);
    // A frame far larger than any page is a writer's mistake, not a sheet.
    if (!(sheet.width() < 1e6 && sheet.height() < 1e6 && std::abs(sheet.left()) < 1e6 && std::abs(sheet.top()) < 1e6))
        return std::nullopt;
    // Turning Y up swaps the edges: a sheet from 10 down to 110 now spans -110 to -10, so its new
    // top is the negated bottom.
    return QRectF(sheet.left(), -sheet.bottom(), sheet.width(), sheet.height());
}

QByteArray WMFToSvg(const QByteArray& ABytes)
{
    std::lock_guard lock(ConverterMutex());
    wmfAPI* api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    // WMF_OPT_FUNCTION makes libwmf take its output device from options.function, here the SVG
    // writer.
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        // A failed start may still have handed out an API. The guard does not exist yet, so it is
        // released by hand.
        if (api)
            wmf_api_destroy(api);
        throw EInvalidGraphic(QStringLiteral("The metafile reader could not be started"));
    }
    // libwmf frees what it allocated (the SVG text too) when the API goes.
    struct TApiGuard
    {
        wmfAPI* Api;
        ~TApiGuard() { wmf_api_destroy(Api); }
    } guard{api};
    // Calling data() on this copy detaches it, so libwmf gets a buffer of its own and the caller's
    // bytes stay as they are.
    QByteArray input = ABytes; // read through a non-const pointer
    QByteArray svg;
    bool played = false;
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(input.data()), long(input.size())) == wmf_E_None) {
        wmfD_Rect bbox{};
        // The scan has to come before playing: it finds the bounding box that the device, the
        // display size and wmf_play need.
        if (wmf_scan(api, 0, &bbox) == wmf_E_None) {
            wmf_svg_t* device = WMF_SVG_GetData(api);
            // Without a FILE the stream collects the SVG in memory, and wmf_stream_destroy hands
            // the text over at the end.
            device->out = wmf_stream_create(api, nullptr);
            device->bbox = bbox;
            unsigned int width = 0, height = 0;
            // Points: 72 to the inch.
            wmf_display_size(api, &width, &height, 72, 72);
            device->width = width;
            device->height = height;
            // The stream is tested first, so nothing is played without a place to write to.
            played = device->out && wmf_play(api, 0, &bbox) == wmf_E_None;
            char* text = nullptr;
            unsigned long length = 0;
            // The stream is closed after a failed playback as well, but its text is used only if
            // the playback succeeded.
            if (device->out)
                wmf_stream_destroy(api, device->out, &text, &length);
            // Copies the text, which belongs to the API and goes with it when the guard runs on
            // return.
            if (played && text)
                svg = QByteArray(text, qsizetype(length));
        }
        wmf_mem_close(api);
    }
    // One test for all the ways to fail: a file that does not open, scan or play, or one that
    // plays to no text.
    if (!played || svg.isEmpty())
        throw EInvalidGraphic(QStringLiteral("The metafile is damaged or uses records this program cannot play"));
    return svg;
}

QByteArray EMFToSvg(const QByteArray& ABytes)
{
    std::lock_guard lock(ConverterMutex());
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("");
    // Asks for the enclosing svg element too, since QSvgRenderer loads a whole document.
    options.svgDelimiter = true;
    // Files with EMF+ records carry plain records for other readers too.
    options.emfplus = false;
    QByteArray input = ABytes;
    char* out = nullptr;
    size_t length = 0;
    const int ok = emf2svg(input.data(), size_t(input.size()), &out, &length, &options);
    // Copied before the buffer is freed. Output from a failed conversion is dropped, so failure
    // and empty output meet in the one test below.
    QByteArray svg = ok && out ? QByteArray(out, qsizetype(length)) : QByteArray();
    // The caller owns the buffer emf2svg allocates. free accepts null, so a conversion without
    // output needs no case of its own.
    std::free(out);
    if (svg.isEmpty())
        throw EInvalidGraphic(QStringLiteral("The enhanced metafile is damaged or uses records this program cannot play"));
    return svg;
}

// Where the value of a shape tag's attribute starts, or -1.
qsizetype SvgValueAt(const QByteArray& ATag, const QByteArray& AName)
{
    // The name must follow white space, or a search for x would stop at rx="3". A match at 0 has
    // no character before it and ends the loop.
    const QByteArray key = AName + "=\"";
    for (qsizetype at = ATag.indexOf(key); at > 0; at = ATag.indexOf(key, at + 1))
        if (std::isspace(uchar(ATag[at - 1])))
            return at + key.size();
    return -1;
}

// Gives nothing if the attribute is missing, its quote is not closed or its text is more than a
// number, such as "12px". Callers then leave the shape alone.
std::optional<double> SvgNumber(const QByteArray& ATag, const QByteArray& AName)
{
    const qsizetype from = SvgValueAt(ATag, AName);
    const qsizetype to = from < 0 ? -1 : ATag.indexOf('"', from);
    bool ok = false;
    const double v = to < 0 ? 0 : ATag.mid(from, to - from).toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

void SetSvgNumber(QByteArray& ATag, const QByteArray& AName, double AValue)
{
    // Replaces an existing value only; a tag without the attribute stays unchanged.
    const qsizetype from = SvgValueAt(ATag, AName);
    const qsizetype to = from < 0 ? -1 : ATag.indexOf('"', from);
    if (to >= 0)
        ATag.replace(from, to - from, QByteArray::number(AValue, 'g', 10));
}

// Both converters write a rectangle, rounded rectangle or ellipse from the
// record's corners as they come, so one drawn right to left or bottom up
// gets a negative width, height or radius, which SVG readers skip. Such a
// shape becomes the same area with its corners in order.
QByteArray NormaliseSvgShapes(QByteArray ASvg)
{
    for (const QByteArray& element : {QByteArray("<rect"), QByteArray("<ellipse")}) {
        for (qsizetype at = ASvg.indexOf(element); at >= 0; at = ASvg.indexOf(element, at + 1)) {
            const qsizetype end = ASvg.indexOf('>', at);
            // A tag without its end means the text breaks off here, so no later match could be
            // complete.
            if (end < 0)
                break;
            QByteArray tag = ASvg.mid(at, end - at);
            // A quick way past the many tags with no negative value, before any attribute is
            // parsed.
            if (!tag.contains("=\"-"))
                continue;
            const bool rect = element == "<rect";
            for (const auto& [size, place] : {std::pair<QByteArray, QByteArray>{rect ? "width" : "rx", "x"},
                                              std::pair<QByteArray, QByteArray>{rect ? "height" : "ry", "y"}}) {
                const std::optional<double> extent = SvgNumber(tag, size);
                if (!extent || *extent >= 0)
                    continue;
                SetSvgNumber(tag, size, -*extent);
                // The extent is still negative here, so adding it moves the corner back: x 100
                // with width -30 becomes x 70 with width 30. An ellipse is placed by its centre
                // and needs only the sign of its radius changed.
                if (rect)
                    SetSvgNumber(tag, place, SvgNumber(tag, place).value_or(0) + *extent);
            }
            // Corner radii have no position, so turning the sign is enough.
            if (rect)
                for (const QByteArray& radius : {QByteArray("rx"), QByteArray("ry")})
                    if (const std::optional<double> r = SvgNumber(tag, radius); r && *r < 0)
                        SetSvgNumber(tag, radius, -*r);
            // The tag may change length, but the search goes on from just after its start, so the
            // position stays valid.
            ASvg.replace(at, end - at, tag);
        }
    }
    return ASvg;
}

// ---- Painting captured as drawing entities --------------------------------------

class TCaptureEngine : public QPaintEngine
{
public:
    // Claiming all features makes QPainter pass shapes on with their transform, pen and brush
    // instead of emulating what an engine lacks. The drawing is held by reference and must outlive
    // the engine.
    explicit TCaptureEngine(TqvCADDrawing& ADrawing) : QPaintEngine(AllFeatures), FDrawing(ADrawing) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState& AState) override
    {
        // Only the parts marked dirty are taken over; the others keep the value from an earlier
        // call.
        const DirtyFlags dirty = AState.state();
        if (dirty & DirtyTransform)
            FTransform = AState.transform();
        if (dirty & DirtyPen)
            FPen = AState.pen();
        if (dirty & DirtyBrush)
            FBrush = AState.brush();
    }

    void drawPath(const QPainterPath& APath) override { Shape(APath, true); }

    void drawPolygon(const QPointF* APoints, int ACount, PolygonDrawMode AMode) override
    {
        if (ACount <= 0)
            return;
        QPainterPath path;
        path.setFillRule(AMode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        path.moveTo(APoints[0]);
        for (int i = 1; i < ACount; ++i)
            path.lineTo(APoints[i]);
        // A polyline stays open and is not offered for filling, even when a brush is set.
        if (AMode != PolylineMode)
            path.closeSubpath();
        Shape(path, AMode != PolylineMode);
    }

    void drawPolygon(const QPoint* APoints, int ACount, PolygonDrawMode AMode) override
    {
        QPolygonF poly;
        for (int i = 0; i < ACount; ++i)
            poly.append(APoints[i]);
        drawPolygon(poly.constData(), int(poly.size()), AMode);
    }

    void drawRects(const QRectF* ARects, int ACount) override
    {
        for (int i = 0; i < ACount; ++i) {
            QPainterPath path;
            path.addRect(ARects[i]);
            Shape(path, true);
        }
    }

    void drawRects(const QRect* ARects, int ACount) override
    {
        // The one-element array lives until the call returns, long enough for the floating-point
        // overload to read it.
        for (int i = 0; i < ACount; ++i)
            drawRects(std::array<QRectF, 1>{QRectF(ARects[i])}.data(), 1);
    }

    void drawLines(const QLineF* ALines, int ACount) override
    {
        for (int i = 0; i < ACount; ++i) {
            QPainterPath path(ALines[i].p1());
            path.lineTo(ALines[i].p2());
            Shape(path, false);
        }
    }

    void drawLines(const QLine* ALines, int ACount) override
    {
        for (int i = 0; i < ACount; ++i)
            drawLines(std::array<QLineF, 1>{QLineF(ALines[i])}.data(), 1);
    }

    void drawEllipse(const QRectF& ARect) override
    {
        QPainterPath path;
        path.addEllipse(ARect);
        Shape(path, true);
    }

    void drawEllipse(const QRect& ARect) override { drawEllipse(QRectF(ARect)); }

    // Pictures inside a metafile are not part of the drawing.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}

    bool Drawn() const { return FDrawn; }

private:
    static std::optional<QRgb> Visible(const QColor& AColor)
    {
        // Fully transparent colours count as no paint. Any other alpha is dropped:
        // half-transparent red is stored as 0xFFFF0000.
        if (!AColor.isValid() || AColor.alpha() == 0)
            return std::nullopt;
        return AColor.rgb() | 0xFF000000u;
    }

    std::optional<QRgb> BrushColor() const
    {
        switch (FBrush.style()) {
        case Qt::NoBrush:
            return std::nullopt;
        case Qt::LinearGradientPattern:
        case Qt::RadialGradientPattern:
        case Qt::ConicalGradientPattern: {
            // An entity has a single colour, so the first stop stands for the whole gradient. A
            // gradient without stops fills nothing.
            const QGradientStops stops = FBrush.gradient() ? FBrush.gradient()->stops() : QGradientStops();
            return stops.isEmpty() ? std::nullopt : Visible(stops.first().second);
        }
        default:
            return Visible(FBrush.color());
        }
    }

    // SVG user units with Y down to drawing units with Y up.
    QTransform ToDrawing() const { return FTransform * QTransform::fromScale(1, -1); }

    // Appends to the first layout, which must exist before painting starts. Finish with the
    // returned reference before the next Add, as growing the list may move the entities.
    TqvCADEntity& Add(QRgb AColor)
    {
        TqvCADEntity e;
        e.Kind = TqvCADEntityKind::Polyline;
        e.Layer = QStringLiteral("0");
        e.TrueColor = AColor;
        auto& entities = FDrawing.Layouts[0].Entities;
        entities.push_back(std::move(e));
        FDrawn = true;
        return entities.back();
    }

    void Shape(const QPainterPath& APath, bool AFillable)
    {
        // Applied while the curves are flattened, so their straight pieces are chosen at drawing
        // size. The painter's transform works first, then the flip of Y.
        const QTransform toDrawing = ToDrawing();
        const QList<QPolygonF> polygons = APath.toSubpathPolygons(toDrawing);
        if (polygons.isEmpty())
            return;
        if (AFillable) {
            if (const std::optional<QRgb> fill = BrushColor()) {
                // A white area painted before anything else is the sheet's
                // background: the page is white already, and black drawing
                // mode would turn it into a black sheet.
                const bool background = !FDrawn && (*fill & 0xFFFFFF) == 0xFFFFFF;
                // Only the fill is left out; an outline is still added below. FDrawn stays false
                // after a skipped area, so a second white area before any drawing is skipped as
                // well.
                if (!background) {
                    TqvCADEntity& e = Add(*fill);
                    e.Filled = true;
                    e.Closed = true;
                    // Hatched and textured brushes get the one pattern name; gradients stay solid
                    // in the colour of their first stop.
                    if (FBrush.style() != Qt::SolidPattern && FBrush.gradient() == nullptr)
                        e.Pattern = QStringLiteral("HATCH");
                    // The first subpath becomes the outline and the rest become rings of the same
                    // entity, so holes stay with their area.
                    for (const QPointF& p : polygons.first())
                        e.Vertices.push_back(TqvCADVertex{p, 0});
                    for (qsizetype i = 1; i < polygons.size(); ++i)
                        e.Rings.emplace_back(polygons[i].begin(), polygons[i].end());
                }
            }
        }
        // The outline is added after the fill and so follows it in the entity list.
        if (FPen.style() == Qt::NoPen)
            return;
        const std::optional<QRgb> stroke =
            FPen.brush().style() == Qt::SolidPattern ? Visible(FPen.color()) : Visible(FPen.brush().color());
        if (!stroke)
            return;
        for (QPolygonF poly : polygons) {
            if (poly.size() < 2)
                continue;
            // A closed square arrives as five points with the first repeated. It is stored as four
            // vertices with Closed set, so the repeated point must go. Two equal points stay an
            // open line.
            const bool closed = poly.size() > 2 && poly.first() == poly.last();
            if (closed)
                poly.removeLast();
            TqvCADEntity& e = Add(*stroke);
            e.Closed = closed;
            for (const QPointF& p : poly)
                e.Vertices.push_back(TqvCADVertex{p, 0});
        }
    }

    TqvCADDrawing& FDrawing;
    QTransform FTransform;
    QPen FPen;
    QBrush FBrush;
    // Set by Add alone. It ends the search for a white background and later tells whether the file
    // drew anything.
    bool FDrawn = false;
};

class TCaptureDevice : public QPaintDevice
{
public:
    TCaptureDevice(TqvCADDrawing& ADrawing, QSize ASize) : FEngine(ADrawing), FSize(ASize) {}
    ~TCaptureDevice() override = default;
    // Qt asks a const device for a mutable engine, hence the cast on the member.
    QPaintEngine* paintEngine() const override { return const_cast<TCaptureEngine*>(&FEngine); }
    const TCaptureEngine& Engine() const { return FEngine; }

protected:
    int metric(PaintDeviceMetric AMetric) const override
    {
        // All sizes agree on 72 dots to the inch, one unit to a point: a width of 720 reports 254
        // mm.
        switch (AMetric) {
        case PdmWidth:
            return FSize.width();
        case PdmHeight:
            return FSize.height();
        case PdmWidthMM:
            return int(FSize.width() * 25.4 / 72);
        case PdmHeightMM:
            return int(FSize.height() * 25.4 / 72);
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 72;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    TCaptureEngine FEngine;
    QSize FSize;
};

} // namespace

std::shared_ptr<TqvCADDrawing> CADDrawingFromSvg(const QByteArray& ASvg)
{
    QSvgRenderer renderer;
    if (!renderer.load(ASvg) || !renderer.isValid())
        throw EInvalidGraphic(QStringLiteral("The metafile's drawing could not be read"));
    QRectF box = renderer.viewBoxF();
    // Without a usable view box the renderer's default size, placed at the origin, takes over.
    if (box.isEmpty())
        box = QRectF(QPointF(0, 0), QSizeF(renderer.defaultSize()));
    auto drawing = std::make_shared<TqvCADDrawing>();
    // Add writes to Layouts[0] and names layer "0", so both are set up before anything is painted.
    drawing->Layouts.push_back(TqvCADLayout{QStringLiteral("Model"), {}});
    drawing->LayerIndex(QStringLiteral("0"));
    // Rounded up and at least 1, so a flat drawing such as a single horizontal line still gets a
    // device with an area.
    TCaptureDevice device(*drawing, QSize(std::max(1, int(std::ceil(box.width()))),
                                          std::max(1, int(std::ceil(box.height())))));
    {
        // The block ends the painter before the engine is asked whether anything was drawn.
        QPainter painter(&device);
        // One user unit to one drawing unit.
        renderer.render(&painter, QRectF(QPointF(0, 0), box.size()));
    }
    // This also catches files that hold only pictures or a white background, since neither adds an
    // entity.
    if (!device.Engine().Drawn())
        throw EUnsupportedGraphic(QStringLiteral("The metafile draws nothing"));
    return drawing;
}

std::shared_ptr<TqvCADDrawing> ReadMetafileDrawing(const QByteArray& ABytes)
{
    if (IsEMF(ABytes)) {
        std::shared_ptr<TqvCADDrawing> drawing = CADDrawingFromSvg(NormaliseSvgShapes(EMFToSvg(ABytes)));
        // The frame is read from the original bytes and may be none if the header makes no sense.
        // For Windows metafiles Sheet is left as the new layout has it.
        drawing->Layouts[0].Sheet = EMFSheet(ABytes);
        return drawing;
    }
    if (IsWMF(ABytes))
        return CADDrawingFromSvg(NormaliseSvgShapes(WMFToSvg(ABytes)));
    throw EInvalidGraphic(QStringLiteral("Not a metafile"));
}
