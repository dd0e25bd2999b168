/*
 * Draws and hit-tests a translucent mark that is either a stroke through its points or a filled
 * polygon. The choice lives in two places: SetMode writes the property text, and
 * DoUpdateRapidFireVariables turns that text into FMode, which drawing, hit testing and GetClosed
 * consult. OnNew and RecordingModeChanged derive the mode from the recording mode by the same
 * rule. The text is matched by sound, so a slightly misspelt mode is still recognised.
 */
#include "pages/qvHighlighter.h"

#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "pages/qvPage.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

// Indexed by TqvHighlighterMode, so the order must match the enum values.
const char* const HighlighterModeString[2] = {"Line", "Solid"};

namespace {
// The four-character sound code of a text: its first letter, then the digits
// of the following consonants (a letter repeating the digit of the one before
// it adds nothing; vowels separate repeats, H and W do not), padded with
// zeros. Characters that are not letters are skipped; a text without letters
// has no code.
QString Soundex(const QString& AText)
{
    // "Solid" runs S, o (0), l (4), i (0), d (3) and becomes S430; "Sollid" gives the same code
    // because the second l repeats the 4.
    auto digit = [](QChar c) -> char {
        switch (c.toUpper().unicode()) {
        case 'B': case 'F': case 'P': case 'V': return '1';
        case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z': return '2';
        case 'D': case 'T': return '3';
        case 'L': return '4';
        case 'M': case 'N': return '5';
        case 'R': return '6';
        case 'H': case 'W': return '-'; // transparent: keeps the previous digit
        default: return '0';            // vowels and Y
        }
    };
    auto isLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    QString code;
    char previous = 0;
    for (QChar c : AText) {
        if (!isLetter(c))
            continue;
        const char d = digit(c);
        if (code.isEmpty()) {
            code += c.toUpper();
            // The first letter's digit is remembered too, so a second letter with the same digit
            // adds nothing.
            previous = d;
            continue;
        }
        if (d != '0' && d != '-' && d != previous) {
            code += QLatin1Char(d);
            if (code.size() == 4)
                break;
        }
        if (d != '-')
            previous = d;
    }
    if (code.isEmpty())
        return code;
    return code.leftJustified(4, QLatin1Char('0'));
}

bool SoundsLike(const QString& A, const QString& B)
{
    const QString a = Soundex(A);
    // Without the check for an empty code, two texts without letters would count as sounding
    // alike.
    return !a.isEmpty() && a == Soundex(B);
}

// The polygon cut to the rectangle; the fill rule still decides what is inside.
QPolygonF ClipToRect(const QPolygonF& APolygon, const QRectF& ARect)
{
    TArrayOfFloatPoint pts;
    pts.reserve(size_t(APolygon.size()));
    for (const QPointF& p : APolygon)
        pts.push_back({p.x(), p.y()});
    QPolygonF result;
    for (const TFloatPoint& p : ClipPolygon(pts, {ARect.left(), ARect.top(), ARect.right(), ARect.bottom()}))
        result << QPointF(p.X, p.Y);
    return result;
}
}

// AMode is used as an array index without a range check, so it must be one of the two enum values.
QString HighlighterModeToString(TqvHighlighterMode AMode) { return QString::fromLatin1(HighlighterModeString[AMode]); }

TqvHighlighterMode StringToHighlighterMode(const QString& AMode)
{
    for (TqvHighlighterMode m : {hmLine, hmSolid})
        if (SoundsLike(HighlighterModeToString(m), AMode))
            return m;
    return hmLine;
}

QV_IMPLEMENT_CLASS(TqvHighlighter, TqvDrawObject)
void TqvHighlighter::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    // OnNew stores the first identifier as the object's type, so the order matters.
    AList << QStringLiteral("Highlighter") << QStringLiteral("TqvHighlighter");
}

TqvHighlighter::TqvHighlighter() { RecordOptions = ClassRecordOptions(); }

TRecordOptions TqvHighlighter::ClassRecordOptions()
{
    // Dragging draws freehand at once and lifting the button ends the mark;
    // two clicks make a straight stroke; an unscaled page is enough.
    TRecordOptions r = TqvDrawObject::ClassRecordOptions();
    r.MaxPoints = 2;
    r.AllowFreehand = true;
    r.ImmediateFreehand = true;
    r.DoneOnFreehandUp = true;
    r.AllowRecordMorePoints = false;
    r.AllowSnapping = false;
    r.Cursor = 17;
    r.ToolHint = QStringLiteral("Highlighter");
    r.ToolHintFreehand = QStringLiteral("Highlighter");
    r.RequirePageScaled = false;
    return r;
}

void TqvHighlighter::SetMode(TqvHighlighterMode AMode)
{
    // FMode is not touched here; it changes when DoUpdateRapidFireVariables is called for this
    // property.
    Properties()->SetValue(QStringLiteral("Highlighter Mode"), Value(HighlighterModeToString(AMode)),
                           TqvTextProperty::StaticClass());
}

void TqvHighlighter::OnNew()
{
    // An existing type is kept; only an object without one gets the default.
    if (!Properties()->ByNameFlat(QStringLiteral("TYPE"))) {
        QStringList ids;
        GetClassIdentifiers(ids);
        Properties()->SetValue(QStringLiteral("Type"), Value(ids.first()), TqvTypeProperty::StaticClass(),
                               QStringLiteral("Item"));
    }
    TqvSettings* s = Settings();
    // Yellow applies both without settings and when the setting is absent.
    SetColor(s ? s->GetSettingAsInteger(QStringLiteral("HIGHLIGHTERCOLOR"), clYellow) : clYellow);
    // The record mode last used for this class.
    const int recordMode =
        s ? s->GetSettingAsInteger(QStringLiteral("RecordMode ") + QString::fromLatin1(StaticClass()->ClassName), 0) : 0;
    SetMode(recordMode == qvrmPointToPoint ? hmLine : hmSolid);
    TqvDrawObject::OnNew();
}

void TqvHighlighter::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvDrawObject::DoUpdateRapidFireVariables(AProperty);
    if (AProperty->NameFlat() == QLatin1String("HIGHLIGHTERMODE"))
        FMode = StringToHighlighterMode(AProperty->ResultAsString());
}

void TqvHighlighter::RecordingModeChanged(TqvRecordMode ARecordMode)
{
    SetMode(ARecordMode == qvrmPointToPoint ? hmLine : hmSolid);
}

double TqvHighlighter::PenWidth()
{
    // A line width of 3 at a page scale of 20 gives 60 image pixels, while 3 in "px" stays 3.
    // Without a page, or with a scale of 0, the factor is 1, so the stroke never gets a zero
    // width.
    double width = GetLineWidth();
    // Without "Line Width" the draw object's default of -1 would make a
    // negative pen: it counts as one unit, as 0 does.
    if (!(width > 0))
        width = 1;
    if (GetLineWidthUnits().compare(QLatin1String("px"), Qt::CaseInsensitive) == 0)
        return width;
    TqvPage* page = GetPage();
    double scale = page ? page->GetScaleX() : 0;
    if (scale == 0)
        scale = 1;
    return width * scale;
}

void TqvHighlighter::DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection)
{
    if (ABuffer.isNull())
        return;
    const double sx = RectWidth(AViewRect) / ABuffer.width();
    const double sy = RectHeight(AViewRect) / ABuffer.height();
    // Transparency is the reverse of alpha: 0 gives 255, 100 gives 155, and values outside 0 to
    // 255 are clamped.
    const QColor color = QColor::fromRgba(Color32(GetColor(), std::clamp(255 - GetTransparency(), 0, 255)));
    TArrayOfFloatPoint pts;
    GetPoints()->GetPoints(pts, TPointTypes{ptNormal, ptArcChild});
    if (!pts.empty()) {
        QPainter canvas(&ABuffer);
        canvas.setRenderHint(QPainter::Antialiasing);
        if (FMode == hmSolid) {
            QPolygonF polygon;
            for (const TFloatPoint& p : pts)
                polygon << QPointF(p.X, p.Y);
            // The polygon is cut while still in page coordinates, which keeps the mapped
            // coordinates small at high zoom. The margin of 10 places the cut edges outside the
            // view.
            const TFloatRect clip = GrowRect(AViewRect, 10, 10);
            polygon = ClipToRect(polygon, QRectF(QPointF(clip.Left, clip.Top), QPointF(clip.Right, clip.Bottom)));
            for (QPointF& p : polygon)
                p = QPointF((p.x() - AViewRect.Left) / sx, (p.y() - AViewRect.Top) / sy);
            canvas.setPen(Qt::NoPen);
            canvas.setBrush(color);
            canvas.drawPolygon(polygon, Qt::OddEvenFill);
        } else {
            QPolygon line;
            for (const TFloatPoint& p : pts)
                line << QPoint(int(std::nearbyint((p.X - AViewRect.Left) / sx)),
                               int(std::nearbyint((p.Y - AViewRect.Top) / sy)));
            // A click leaves a dot.
            if (line.size() == 1)
                line << line.first() + QPoint(1, 1);
            // PenWidth is in image pixels and is divided by the horizontal factor: 60 at sx = 2
            // becomes 30 buffer pixels.
            canvas.setPen(QPen(color, PenWidth() / sx, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            canvas.setBrush(Qt::NoBrush);
            canvas.drawPolyline(line);
        }
    }
    // An image takes one active painter at a time, so canvas has ended with its block before the
    // base class receives the buffer.
    TqvDrawObject::DoDraw(ABuffer, AViewRect, AHideSelection);
}

bool TqvHighlighter::HitTest(const TFloatPoint& APoint, double)
{
    if (FMode == hmSolid) {
        TArrayOfFloatPoint pts;
        GetPoints()->GetPoints(pts, cAllPointTypes);
        // The alternate rule matches the even-odd fill in DoDraw, so a hole where the outline
        // crosses itself is not hit.
        return PtInPolygon(APoint, pts, pfAlternate);
    }
    TArrayOfFloatPoint pts;
    GetPoints()->GetPoints(pts, TPointTypes{ptNormal, ptArcChild});
    if (pts.empty())
        return false;
    QPainterPath path(QPointF(pts.front().X, pts.front().Y));
    for (size_t i = 1; i < pts.size(); ++i)
        path.lineTo(pts[i].X, pts[i].Y);
    // One point is a dot of the pen's width.
    if (pts.size() == 1)
        path.lineTo(pts.front().X + 0.01, pts.front().Y);
    QPainterPathStroker stroker;
    // The width is not divided by a view factor as in DoDraw, because APoint and the points share
    // page coordinates.
    stroker.setWidth(PenWidth());
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath outline = stroker.createStroke(path);
    // The outline of a bent stroke overlaps itself; under the even-odd rule those overlaps would
    // count as outside.
    outline.setFillRule(Qt::WindingFill);
    return outline.contains(QPointF(APoint.X, APoint.Y));
}
