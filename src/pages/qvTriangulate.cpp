/*
 * Draws a figure of three points with a length on each side and an angle at each corner, and
 * hit-tests its outline. Labels works out texts, positions and boxes in buffer pixels without
 * painting. DoDraw paints the outline, then those labels, then the selection stipple, and ends
 * with the inherited drawing. Both take their font height from LabelFontHeight, so the boxes
 * measured in one fit the text written in the other. While fewer than three points exist, the last
 * one stands in for the rest.
 */
#include "pages/qvTriangulate.h"
#include "base/qvMeasurement.h"
#include "base/qvNumberFormat.h"

#include "pages/qvBitmapHelpers.h"
#include "pages/qvGeometry.h"
#include "pages/qvPage.h"
#include "pages/qvRaster.h"

#include <QFontMetrics>
#include <QPainter>
#include <cmath>

namespace {
// The label box colours: a grey frame over a translucent yellow.
constexpr QRgb cLabelFrame = 0xFF7F7F7F;
// The alpha 0x8C is 140 of 255, so the drawing under a label still shows through.
constexpr QRgb cLabelFill = 0x8CFFFF00;
// The angle labels stand off their corner by this many pixels.
constexpr double cAngleLabelOffset = 20;

// AOffset turned counter-clockwise on screen by ADegrees about APivot.
QPointF Turned(const TFloatPoint& APivot, double DX, double DY, double ADegrees)
{
    // Y grows downwards, hence the signs of the sines: the offset (20, 0) turned by 90 degrees
    // ends 20 pixels straight above the pivot.
    const double a = ADegrees * M_PI / 180;
    return {APivot.X + DX * std::cos(a) + DY * std::sin(a), APivot.Y - DX * std::sin(a) + DY * std::cos(a)};
}

// The label box: the text's extent with a margin, above the pivot (below it
// when flipped), turned by the direction about the pivot.
QPolygonF LabelBox(const TFloatPoint& APivot, double AWidth, double AHeight, bool AFlipped, double ADegrees)
{
    const double s = AFlipped ? -1 : 1;
    // For a text 40 wide and a height of 20 the box runs from -23 to 23 across and from -20 to 1
    // down; flipped, it runs from 20 to -1, which is below the pivot.
    const double l = -AWidth / 2 - 3, r = AWidth / 2 + 3, t = -AHeight * s, b = s;
    return QPolygonF{Turned(APivot, l, t, ADegrees), Turned(APivot, r, t, ADegrees), Turned(APivot, r, b, ADegrees),
                     Turned(APivot, l, b, ADegrees)};
}
}

QV_IMPLEMENT_CLASS(TqvTriangulate, TqvDrawObject)
void TqvTriangulate::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Triangulate") << QStringLiteral("TqvTriangulate");
}

TqvTriangulate::TqvTriangulate() { RecordOptions = ClassRecordOptions(); }

TRecordOptions TqvTriangulate::ClassRecordOptions()
{
    // Starts from the inherited options, so a field not set here keeps the base class's value. The
    // equal minimum and maximum match Labels and DoDraw, which read the points 0 to 2 and no more.
    TRecordOptions r = TqvDrawObject::ClassRecordOptions();
    r.MinPoints = 3;
    r.MaxPoints = 3;
    r.AllowRecordMorePoints = false;
    r.DefaultRecordMode = qvrmPointToPoint;
    r.RecordModesAllowed = TqvRecordModes{qvrmPointToPoint};
    r.MaxPointsAction = mpDone;
    r.RequirePageScaled = true;
    r.DrawPotentialLastPointLine = false;
    r.ToolHint = QStringLiteral("Click next triangulate point");
    r.ShowDimensionHint = false;
    r.AllowArcs = false;
    return r;
}

bool TqvTriangulate::HitTest(const TFloatPoint& APoint, double AScale)
{
    TArrayOfFloatPoint pts;
    GetPoints()->GetPoints(pts, TPointTypes{ptNormal, ptArc});
    if (pts.empty() || !(AScale > 0))
        return false;
    // Five screen pixels whatever the zoom.
    const double tolerance = 5 / AScale;
    // The modulo closes the outline: three points give the segments 0-1, 1-2 and 2-0. Only the
    // lines count, so a point well inside the triangle is no hit.
    for (size_t i = 0; i < pts.size(); ++i)
        if (DistanceFromPointToLineSegment(APoint, pts[i], pts[(i + 1) % pts.size()]) < tolerance)
            return true;
    return false;
}

int TqvTriangulate::LabelFontHeight(const QSize& ABufferSize, const TFloatRect& AViewRect)
{
    // A height in "px" ignores the zoom. In other units it is multiplied by the page's vertical
    // scale to page pixels and divided by the page pixels per buffer pixel: 0.5 at a scale of 100
    // with sy 2 gives 25. Without a page the result is 0, which the callers raise to 1 because a
    // font's pixel size must be positive.
    const double height = GetTextHeight();
    if (height == 0)
        return 20;
    if (GetTextHeightUnits().compare(QLatin1String("px"), Qt::CaseInsensitive) == 0)
        return int(std::ceil(height));
    const double sy = RectHeight(AViewRect) / ABufferSize.height();
    TqvPage* page = GetPage();
    return int(std::ceil((page ? page->GetScaleY() : 0) * height / sy));
}

QList<TqvTriangleLabel> TqvTriangulate::Labels(const QSize& ABufferSize, const TFloatRect& AViewRect)
{
    QList<TqvTriangleLabel> labels;
    TqvPointList* pts = GetPoints();
    const int n = pts->Count();
    if (n == 0 || ABufferSize.isEmpty())
        return labels;
    const double sx = RectWidth(AViewRect) / ABufferSize.width();
    const double sy = RectHeight(AViewRect) / ABufferSize.height();
    auto toBuffer = [&](const TFloatPoint& p) { return TFloatPoint{(p.X - AViewRect.Left) / sx, (p.Y - AViewRect.Top) / sy}; };
    const TFloatPoint q1 = pts->Items(0)->Point();
    // A point not yet placed falls on the last one that is, and the tests of n below keep the
    // lengths of its sides at 0.
    const TFloatPoint q2 = n > 1 ? pts->Items(1)->Point() : q1;
    const TFloatPoint q3 = n > 2 ? pts->Items(2)->Point() : q2;
    const TFloatPoint p1 = toBuffer(q1), p2 = toBuffer(q2), p3 = toBuffer(q3);

    TqvPage* page = GetPage();
    // Without a page the scales of 1 leave the lengths in page pixels.
    const double scaleX = page ? page->GetScaleX() : 1;
    const double scaleY = page ? page->GetScaleY() : 1;
    const double d12 = n > 1 ? Distance(q1, q2, scaleX, scaleY) : 0;
    const double d13 = n > 2 ? Distance(q1, q3, scaleX, scaleY) : 0;
    const double d23 = n > 2 ? Distance(q2, q3, scaleX, scaleY) : 0;

    // An angle measured round the outside is folded back, 300 to 60, so the order in which the
    // points were clicked does not matter.
    auto inner = [&](const TFloatPoint& A, const TFloatPoint& V, const TFloatPoint& B) {
        const double a = CalcAngle(A, V, B, scaleX, scaleY);
        return a > 180 ? 360 - a : a;
    };
    const double a2 = inner(p1, p2, p3), a1 = inner(p2, p1, p3), a3 = inner(p1, p3, p2);

    QFont font;
    if (!GetFontName().isEmpty())
        font.setFamily(GetFontName());
    font.setPixelSize(std::max(1, LabelFontHeight(ABufferSize, AViewRect)));
    const QFontMetrics metrics(font);

    // Sides show the bare length in the page's display type, no units.
    TDisplayMeasurementType type = mtDec;
    // The English display type counts only under the English measurement type; anything else stays
    // decimal.
    if (VarToStringDef(GetMeasurementType(), QString()) == QLatin1String("English"))
        type = VarToStringDef(GetEnglishDisplayType(), QString()) == QLatin1String("FIS") ? mtFIS : mtEng;
    auto side = [&](double ALength, const TFloatPoint& A, const TFloatPoint& B) {
        if (ALength == 0)
            return;
        TqvTriangleLabel l;
        l.Text = MeasurementToStr(type, 16, true, ALength);
        // A side running from right to left would carry its text upside down, so the text gets a
        // half turn: 180 becomes 360. Alignment and box change sides with it, which keeps the
        // label on the same side of the line as seen from A towards B.
        const bool flipped = A.X > B.X;
        l.Angle = CalcAngle(A, B) + (flipped ? 180 : 0);
        l.Align = Qt::AlignHCenter | (flipped ? Qt::AlignTop : Qt::AlignBottom);
        l.Origin = {(A.X + B.X) / 2, (A.Y + B.Y) / 2};
        l.Box = LabelBox(l.Origin, metrics.horizontalAdvance(l.Text), metrics.height() + 6, flipped, l.Angle);
        labels << l;
    };
    side(d12, p1, p2);
    side(d13, p1, p3);
    side(d23, p2, p3);

    // The bisector of the vertex's two sides, pointing into the triangle.
    auto bisector = [](const TFloatPoint& V, const TFloatPoint& A, const TFloatPoint& B) {
        // When the two directions lie more than 180 apart, their middle points out of the
        // triangle. For 10 and 350 a middle of 180 is turned round to the direction 0.
        const double da = CalcAngle(V, A), db = CalcAngle(V, B);
        double d = AngleCenter(da, db);
        if (std::abs(da - db) > 180)
            d = FixAngle(d + 180);
        return d;
    };
    auto angle = [&](double AAngle, const TFloatPoint& V, double ADirection) {
        if (AAngle == 0)
            return;
        TqvTriangleLabel l;
        // The character 0x02DA is the ring above, which looks like a degree sign; code that
        // searches these texts must look for this one.
        l.Text = FloatToFixed(AAngle, 2) +
                 QChar(0x02DA);
        // The origin lies a quarter turn counter-clockwise from ADirection: for 0 it is 20 pixels
        // straight above the corner, with the text running to the right. Directions strictly
        // between 90 and 270 are flipped as the sides are.
        const QPointF origin = Turned(V, cAngleLabelOffset, 0, ADirection + 90);
        l.Origin = {origin.x(), origin.y()};
        const bool flipped = ADirection > 90 && ADirection < 270;
        l.Angle = flipped ? ADirection + 180 : ADirection;
        l.Align = Qt::AlignHCenter | (flipped ? Qt::AlignTop : Qt::AlignBottom);
        l.Box = LabelBox(l.Origin, metrics.horizontalAdvance(l.Text), metrics.height() + 3, flipped, l.Angle);
        labels << l;
    };
    // A single point has no sides to bisect, so a fixed direction is passed.
    angle(a2, p2, n < 2 ? 90 : bisector(p2, p1, p3));
    angle(a1, p1, bisector(p1, p2, p3));
    angle(a3, p3, bisector(p3, p1, p2));
    return labels;
}

void TqvTriangulate::DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection)
{
    TqvPointList* pts = GetPoints();
    const int n = pts->Count();
    if (ABuffer.isNull() || n == 0)
        return;
    const double sx = RectWidth(AViewRect) / ABuffer.width();
    const double sy = RectHeight(AViewRect) / ABuffer.height();
    auto toBuffer = [&](int i) {
        // The index is limited to the last point: with two points the triangle collapses to a line
        // there and back.
        const TFloatPoint p = pts->Items(std::min(i, n - 1))->Point();
        return QPointF((p.X - AViewRect.Left) / sx, (p.Y - AViewRect.Top) / sy);
    };
    const QPolygonF triangle{toBuffer(0), toBuffer(1), toBuffer(2)};
    const QList<TqvTriangleLabel> labels = Labels(ABuffer.size(), AViewRect);
    {
        // The painter lives in its own block because it must end before StippleLine and the
        // inherited drawing work on the same image; Qt allows one active painter per image.
        QPainter canvas(&ABuffer);
        canvas.setRenderHint(QPainter::Antialiasing);
        canvas.setPen(QPen(QColor::fromRgba(Color32(GetColor())), 1));
        canvas.setBrush(Qt::NoBrush);
        canvas.drawPolygon(triangle);

        QFont font = canvas.font();
        if (!GetFontName().isEmpty())
            font.setFamily(GetFontName());
        // Family and size must stay the same as in Labels, or the texts no longer fit their boxes.
        font.setPixelSize(std::max(1, LabelFontHeight(ABuffer.size(), AViewRect)));
        canvas.setFont(font);
        canvas.setBackgroundMode(Qt::TransparentMode);
        for (const TqvTriangleLabel& l : labels) {
            // Pen and brush are set anew for each label, since the text colour replaces the
            // frame's pen.
            canvas.setPen(QPen(QColor::fromRgba(cLabelFrame), 1));
            canvas.setBrush(QColor::fromRgba(cLabelFill));
            canvas.drawPolygon(l.Box);
            canvas.setPen(QColor::fromRgba(Color32(GetTextColor())));
            // The angle is passed in tenths of a degree, so 45.5 becomes 455.
            TextOutAngle(canvas, int(std::lround(l.Origin.X)), int(std::lround(l.Origin.Y)), l.Text,
                         int(std::lround(l.Angle * 10)), l.Align);
        }
    }
    if (GetSelected() && !AHideSelection) {
        // Five white and five black pixels in turn stay visible on light and dark drawings alike.
        QList<QRgb> pattern;
        for (int i = 0; i < 10; ++i)
            pattern << (i < 5 ? 0xFFFFFFFF : 0xFF000000);
        TArrayOfFloatPoint outline;
        for (const QPointF& p : triangle)
            outline.push_back({p.x(), p.y()});
        // The polygon does not repeat its first point, so it is added to stipple the third side
        // too.
        outline.push_back(outline.front());
        StippleLine(ABuffer, outline, pattern);
    }
    TqvDrawObject::DoDraw(ABuffer, AViewRect, AHideSelection);
}
