/*
 * Draws a text box whose points 0 and 4 are opposite corners, with the other six lying between
 * them. Property values are read through small caches that start pending; a property change marks
 * its cache pending again, and the next getter reads the value anew. PrepareDraw fits the box to
 * its text and then centres it on the parent, guarded by flags that keep finished work from being
 * repeated until something changes. DoDraw paints fill, frame, selection and text into a buffer
 * showing part of the page, taking the text from glyph outlines kept in page units, so that
 * zooming needs no new layout.
 */
#include "pages/qvNote.h"

#include "base/qvLocalize.h"
#include "model/qvCheckBoxProperty.h"
#include "model/qvNumberKinds.h"
#include "model/qvProperties.h"
#include "model/qvPropertyKinds.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "pages/qvGeometry.h"
#include "pages/qvPage.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace {
// Indexed by TqvAlignH, so the order must stay that of the enum: 0 Left, 1 Right, 2 Center, 3
// Justify.
const char* const cAlignNames[4] = {"Left", "Right", "Center", "Justify"};

// An empty name leaves Qt's default family. The size is held at 1 or more because Qt rejects a
// pixel size of zero or below, and FontHeight gives 0 for a note without a page.
QFont NoteFont(const QString& AFontName, int AFontHeight)
{
    QFont font;
    if (!AFontName.isEmpty())
        font.setFamily(AFontName);
    font.setPixelSize(std::max(1, AFontHeight));
    // Outlines at their design shape: the note is scaled with the page.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Line breaks of every platform as one.
QStringList NoteLines(QString AText)
{
    // The pair goes first: were the single CR replaced before it, "a\r\nb" would become "a\n\nb"
    // and gain a blank line.
    AText.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    AText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return AText.split(QLatin1Char('\n'));
}
}

TqvAlignH TextToAlignH(const QString& AText)
{
    const QString t = AText.trimmed();
    if (t.compare(QLatin1String("right"), Qt::CaseInsensitive) == 0)
        return aRight;
    if (t.compare(QLatin1String("center"), Qt::CaseInsensitive) == 0)
        return aCenter;
    if (t.compare(QLatin1String("justify"), Qt::CaseInsensitive) == 0)
        return aJustify;
    return aLeft;
}

// Lays out each paragraph by itself while y runs on through them, then collects the glyph shapes
// into one path. Nothing compares y with the bottom of ARect, so long text runs out below it.
QPainterPath NoteTextOutlines(const QString& AText, const QString& AFontName, int AFontHeight, const QRectF& ARect,
                              TqvAlignH AAlign)
{
    QPainterPath result;
    // With winding fill, glyphs that overlap stay solid; the odd-even rule would cut holes where
    // they cross.
    result.setFillRule(Qt::WindingFill);
    if (AFontHeight <= 0 || AText.isEmpty())
        return result;
    const QFont font = NoteFont(AFontName, AFontHeight);
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.height() + metrics.leading();
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    switch (AAlign) {
    case aRight: option.setAlignment(Qt::AlignRight); break;
    case aCenter: option.setAlignment(Qt::AlignHCenter); break;
    default: option.setAlignment(Qt::AlignJustify); break;
    }
    // A box narrower than its two borders gives a negative width, which is raised to 1 so that the
    // layout still gets a usable line width.
    const double width = std::max(1.0, ARect.width());
    double y = ARect.top();
    for (const QString& paragraph : NoteLines(AText)) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y - ARect.top()));
            y += lineHeight;
        }
        layout.endLayout();
        // An empty paragraph has no glyphs, but its one line has already advanced y, so blank
        // lines keep their height.
        if (paragraph.isEmpty())
            continue;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                QPainterPath glyph = raw.pathForGlyph(glyphs[i]);
                glyph.translate(ARect.topLeft() + positions[i]);
                result.addPath(glyph);
            }
        }
    }
    return result;
}

QV_IMPLEMENT_CLASS(TqvNote, TqvDrawObject)
void TqvNote::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Note") << QStringLiteral("TqvNote");
}

TqvNote::TqvNote()
{
    RecordOptions = ClassRecordOptions();
    GetPoints()->SetBoxMode(bm8Point);
}

TRecordOptions TqvNote::ClassRecordOptions()
{
    TRecordOptions r = TqvDrawObject::ClassRecordOptions();
    // MinPoints above MaxPoints as the recording tool expects of a box.
    r.MinPoints = 8;
    r.MaxPoints = 4;
    r.AllowRecordMorePoints = false;
    r.DefaultRecordMode = qvrm8PointBox;
    r.RecordModesAllowed = TqvRecordModes{qvrm8PointBox};
    r.MaxPointsAction = mpDone;
    r.RequirePageScaled = false;
    r.DrawPotentialLastPointLine = false;
    r.AllowArcs = false;
    r.ToolHint = rs(171, QStringLiteral("Click Next Note Point"));
    r.ShowDimensionHint = false;
    return r;
}

// Without settings the value is 200, which DoDraw turns into a fill alpha of 255 - 200 = 55.
int TqvNote::DefaultTransparency()
{
    TqvSettings* s = Settings();
    return s ? s->NoteTransparency() : 200;
}

// ---- Cached properties ----------------------------------------------------------------------

const Value& TqvNote::Cached(Value& ACache, const char* AName)
{
    // AName must be the upper-case flat name. A missing property is stored as an empty value,
    // which is no longer pending, so the search is not repeated on later calls and the getters
    // fall back to their defaults.
    if (VarIsPending(ACache)) {
        TqvProperty* p = Properties()->ByNameFlat(QLatin1String(AName));
        ACache = p ? p->GetResultValue() : Value();
    }
    return ACache;
}

QString TqvNote::GetText() { return VarToStringDef(Cached(FText, "TEXT"), QString()); }

// Writes the property and leaves FText alone; the cache is marked pending in
// DoUpdateRapidFireVariables. The other setters work the same way.
void TqvNote::SetText(const QString& AValue)
{
    Properties()->SetValue(QStringLiteral("Text"), Value(AValue), TqvMemoProperty::StaticClass());
}

TqvAlignH TqvNote::GetTextAlignment()
{
    return TextToAlignH(VarToStringDef(Cached(FTextAlignment, "TEXTALIGNMENT"), QStringLiteral("left")));
}

void TqvNote::SetTextAlignment(TqvAlignH AValue)
{
    // A value outside the enum is stored as Left, which also keeps the index inside cAlignNames.
    const int i = AValue >= aLeft && AValue <= aJustify ? int(AValue) : int(aLeft);
    Properties()->SetValue(QStringLiteral("TextAlignment"), Value(QString::fromLatin1(cAlignNames[i])),
                           TqvTextProperty::StaticClass());
}

bool TqvNote::GetAutoSize() { return VarToBoolDef(Cached(FAutoSize, "AUTOSIZE"), false); }

void TqvNote::SetAutoSize(bool AValue)
{
    Properties()->SetValue(QStringLiteral("AutoSize"), Value(AValue), TqvCheckBoxProperty::StaticClass());
}

bool TqvNote::GetAutoCenter() { return VarToBoolDef(Cached(FAutoCenter, "AUTOCENTER"), false); }

void TqvNote::SetAutoCenter(bool AValue)
{
    Properties()->SetValue(QStringLiteral("AutoCenter"), Value(AValue), TqvCheckBoxProperty::StaticClass());
}

TColor TqvNote::GetBorderColor()
{
    int32_t c;
    return TryVarAsInteger(Cached(FBorderColor, "BORDERCOLOR"), c) ? TColor(c) : TColor(0);
}

void TqvNote::SetBorderColor(TColor AValue)
{
    Properties()->SetValue(QStringLiteral("Border Color"), Value(int32_t(AValue)), TqvColorProperty::StaticClass());
}

// ---- Overrides ----------------------------------------------------------------------------------

void TqvNote::DoChanged(TChangedFlags AFlags)
{
    // Changes that arrive while the note sizes or centres itself are its own. If they cleared the
    // flags, centring would undo FAutoSized and the next draw would measure the text again.
    TqvDrawObject::DoChanged(AFlags);
    // Any other change may alter text or parent: size and centre again.
    if (!FAutoSizeing && !FAutoCentering) {
        FAutoSized = false;
        FAutoCentered = false;
    }
}

void TqvNote::OnNew()
{
    // The type is filled in only when missing, from the first class identifier, "Note"; a type
    // already present is kept. The colour below follows the same rule.
    if (!Properties()->ByNameFlat(QStringLiteral("TYPE"))) {
        QStringList ids;
        GetClassIdentifiers(ids);
        Properties()->SetValue(QStringLiteral("Type"), Value(ids.first()), TqvTypeProperty::StaticClass(),
                               QStringLiteral("Item"));
    }
    TqvDrawObject::OnNew();
    if (!Properties()->ByNameFlat(QStringLiteral("COLOR")))
        SetColor(TColor(65535));
    SetVisible(true);
}

// Marks caches pending instead of reading the value here. New text or a new AutoSize also clears
// both flags, since the size follows the text and the centred position follows the size;
// AutoCenter affects the position alone.
void TqvNote::DoUpdateRapidFireVariables(TqvProperty* AProperty)
{
    TqvDrawObject::DoUpdateRapidFireVariables(AProperty);
    const QString& flat = AProperty->NameFlat();
    if (flat == QLatin1String("TEXTALIGNMENT")) {
        FTextAlignment = varPending();
    } else if (flat == QLatin1String("BORDERCOLOR")) {
        FBorderColor = varPending();
    } else if (flat == QLatin1String("TEXT")) {
        FText = varPending();
        FAutoSized = FAutoCentered = false;
    } else if (flat == QLatin1String("AUTOSIZE")) {
        FAutoSize = varPending();
        FAutoSized = FAutoCentered = false;
    } else if (flat == QLatin1String("AUTOCENTER")) {
        FAutoCenter = varPending();
        FAutoCentered = false;
    }
}

// Most caches get an empty value rather than a pending one, so the getters return their defaults
// (no text, left, false) without searching for the property being removed.
void TqvNote::PropertyRemoved(TqvProperty* AProperty)
{
    TqvDrawObject::PropertyRemoved(AProperty);
    const QString& flat = AProperty->NameFlat();
    if (flat == QLatin1String("TEXTALIGNMENT")) {
        FTextAlignment = Value();
    } else if (flat == QLatin1String("TEXT")) {
        FText = Value();
    } else if (flat == QLatin1String("BORDERCOLOR")) {
        // Read again, so the frame falls back to black.
        FBorderColor = varPending();
    } else if (flat == QLatin1String("AUTOSIZE")) {
        FAutoSize = Value();
        FAutoSized = FAutoCentered = false;
    } else if (flat == QLatin1String("AUTOCENTER")) {
        FAutoCenter = Value();
        FAutoCentered = false;
    }
}

// The box is completed to eight points before the inherited code handles the finished note.
void TqvNote::RecordingDone(bool& GotFreed)
{
    FixPoints();
    TqvDrawObject::RecordingDone(GotFreed);
}

// Switching AutoCenter off makes DoAutoCenter return early; otherwise the next draw would pull the
// note back to the middle of its parent.
void TqvNote::AdjustMovePosition(const TFloatPoint& AMousePosition)
{
    // Placed by hand: it stays where the user puts it.
    if (GetAutoCenter())
        SetAutoCenter(false);
    TqvDrawObject::AdjustMovePosition(AMousePosition);
}

// Needs point 4, the opposite corner, so a box with fewer than five points is never hit. The
// corners are normalised because the box may have been drawn from any corner.
bool TqvNote::HitTest(const TFloatPoint& APoint, double)
{
    TqvPointList* pts = GetPoints();
    if (pts->Count() < 5)
        return false;
    TFloatRect r = FloatRect(pts->Items(0)->Point(), pts->Items(4)->Point());
    NormalizeRect(r);
    return PointInFloatRect(APoint, r);
}

// ---- Geometry ---------------------------------------------------------------------------------------

int TqvNote::CornerIndex() { return GetPoints()->Count() == 4 ? 2 : 4; }

// Rounds up to whole pixels: a height of 12.2 px gives 13, and 0.5 in other units at a vertical
// page scale of 96 gives 48. Without a page such units give 0, and DoDraw then leaves the text
// out.
int TqvNote::FontHeight()
{
    const double height = GetTextHeight();
    if (GetTextHeightUnits().compare(QLatin1String("px"), Qt::CaseInsensitive) == 0)
        return int(std::ceil(height));
    TqvPage* page = GetPage();
    return int(std::ceil((page ? page->GetScaleY() : 0) * height));
}

// A quarter of the text height, not rounded: 0.5 at a page scale of 96 gives 12. DoAutoSize adds
// it on both sides and DoDraw takes it off again, so the two must use the same value.
double TqvNote::BorderWidth()
{
    const double height = GetTextHeight();
    if (GetTextHeightUnits().compare(QLatin1String("px"), Qt::CaseInsensitive) == 0)
        return height / 4;
    TqvPage* page = GetPage();
    return (page ? page->GetScaleY() : 0) * height / 4;
}

// Rebuilds the eight points from two opposite corners. (0,0) and (10,6) give (0,0), (5,0), (10,0),
// (10,3), (10,6), (5,6), (0,6), (0,3). If the opposite corner is not there yet, the points all
// fall on point 0; an empty list stays empty.
void TqvNote::FixPoints()
{
    TqvPointList* pts = GetPoints();
    if (pts->Count() == 0)
        return;
    // Both corners are read before points are added: in a four-point box the opposite corner is at
    // index 2, but once the list has grown CornerIndex answers 4.
    const TFloatPoint a = pts->Items(0)->Point();
    const int corner = CornerIndex();
    const TFloatPoint b = pts->Count() > corner ? pts->Items(corner)->Point() : a;
    // The box is written whole: no point may rebuild it from a half-set list.
    const bool updating = pts->UpdatingBox;
    pts->UpdatingBox = true;
    try {
        while (pts->Count() < 8)
            pts->New();
        const double mx = (a.X + b.X) / 2, my = (a.Y + b.Y) / 2;
        const TFloatPoint box[8] = {a, {mx, a.Y}, {b.X, a.Y}, {b.X, my}, b, {mx, b.Y}, {a.X, b.Y}, {a.X, my}};
        for (int i = 0; i < 8; ++i)
            pts->Items(i)->SetPoint(box[i]);
    } catch (...) {
        // The former value is put back rather than false, so a caller that had already set the
        // flag keeps it.
        pts->UpdatingBox = updating;
        throw;
    }
    pts->UpdatingBox = updating;
}

void TqvNote::DoAutoSize()
{
    if (!GetAutoSize() || FAutoSized || FAutoSizeing)
        return;
    FAutoSizeing = true;
    try {
        const QFont font = NoteFont(GetFontName(), FontHeight());
        const QFontMetricsF metrics(font);
        const QStringList lines = NoteLines(GetText());
        double w = 0;
        // The 2 extra units leave slack, so that the widest line does not wrap when DoDraw lays it
        // out between the borders.
        for (const QString& line : lines)
            w = std::max(w, metrics.horizontalAdvance(line) + 2);
        const double h = lines.size() * (metrics.height() + metrics.leading()) + 1;
        const double border = BorderWidth();
        TqvPointList* pts = GetPoints();
        const int corner = CornerIndex();
        if (corner < pts->Count()) {
            const TFloatPoint a = pts->Items(0)->Point();
            pts->Items(corner)->SetPoint({a.X + w + 2 * border, a.Y + h + 2 * border});
        }
    } catch (...) {
        FAutoSizeing = false;
        throw;
    }
    // The done flag is set after success alone; after an exception it stays false and the next
    // draw tries again.
    FAutoSizeing = false;
    FAutoSized = true;
}

// Keeps the size and moves the box: a 40 by 20 note on a centroid of (100, 50) spans 80 to 120 and
// 40 to 60. Without a parent that has points nothing moves, yet the work counts as done until a
// change clears the flag.
void TqvNote::DoAutoCenter()
{
    if (!GetAutoCenter() || FAutoCentered || FAutoCentering)
        return;
    FAutoCentering = true;
    try {
        auto* parent = AsDrawObject(Parent());
        TqvPointList* pts = GetPoints();
        if (parent && parent->GetPoints()->Count() > 0 && pts->Count() > 3) {
            TArrayOfFloatPoint polygon;
            parent->GetPoints()->GetPoints(polygon, cAllPointTypes);
            // The first point is repeated to close the outline. When no centroid can be found, the
            // first point serves as the centre.
            if (polygon.size() > 2)
                polygon.push_back(polygon.front());
            TFloatPoint centre;
            if (!PolygonCentroid(polygon, centre))
                centre = polygon.front();
            const TFloatPoint a = pts->Items(0)->Point();
            const TFloatPoint b = pts->Items(CornerIndex())->Point();
            const double w = b.X - a.X, h = b.Y - a.Y;
            const double left = centre.X - w / 2, top = centre.Y - h / 2;
            pts->UpdateAs8PointBox(FloatRect(left, top, left + w, top + h));
        }
    } catch (...) {
        FAutoCentering = false;
        throw;
    }
    FAutoCentering = false;
    FAutoCentered = true;
}

void TqvNote::PrepareDraw()
{
    if (GetPoints()->Count() == 0)
        return;
    // The derived box is no edit of the user's: it stays out of the undo
    // history and is worked out again after any undo.
    BeginNotUndoable();
    try {
        // Sizing comes first because it moves one corner only. Centring a box 40 wide and then
        // growing it to 60 would leave it 10 off centre.
        DoAutoSize();
        DoAutoCenter();
    } catch (...) {
        EndNotUndoable();
        throw;
    }
    EndNotUndoable();
}

// ---- Drawing ------------------------------------------------------------------------------------------

QRect TqvNote::BufferBox(const QImage& ABuffer, const TFloatRect& AViewRect)
{
    // Qt's corner-to-corner QRect includes its last pixel, hence the - 1. With two page units to a
    // pixel and the view starting at 0, bounds from 20 to 60 become pixels 10 to 29, which is 20
    // pixels.
    const TFloatRect bounds = GetPoints()->Bounds();
    const double sx = RectWidth(AViewRect) / ABuffer.width();
    const double sy = RectHeight(AViewRect) / ABuffer.height();
    auto bx = [&](double x) { return int(std::nearbyint((x - AViewRect.Left) / sx)); };
    auto by = [&](double y) { return int(std::nearbyint((y - AViewRect.Top) / sy)); };
    return QRect(QPoint(bx(bounds.Left), by(bounds.Top)), QPoint(bx(bounds.Right) - 1, by(bounds.Bottom) - 1));
}

void TqvNote::DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection)
{
    if (ABuffer.isNull() || GetPoints()->Count() == 0)
        return;
    const QRect box = BufferBox(ABuffer, AViewRect);
    {
        // The block ends this painter before the inherited DoDraw gets the same buffer, as Qt
        // allows one active painter per image.
        QPainter canvas(&ABuffer);
        const TColor color = GetColor();
        if (color != clNone)
            canvas.fillRect(box, QColor::fromRgba(Color32(color, std::clamp(255 - GetTransparency(), 0, 255))));
        const TColor border = GetBorderColor();
        if (border != clNone) {
            canvas.setBrush(Qt::NoBrush);
            canvas.setPen(QPen(QColor::fromRgba(Color32(border)), 1));
            canvas.drawRect(box);
        }
        // Drawn over the solid frame, so the border colour shows between the white dots.
        if (GetSelected() && !AHideSelection) {
            canvas.setBrush(Qt::NoBrush);
            canvas.setPen(QPen(Qt::white, 1, Qt::DotLine));
            canvas.drawRect(box);
        }
        const int fontHeight = FontHeight();
        if (fontHeight > 0) {
            const double bw = BorderWidth();
            TFloatRect r = GetPoints()->Bounds();
            const QRectF textRect(QPointF(r.Left + bw, r.Top + bw), QPointF(r.Right - bw, r.Bottom - bw));
            const QPainterPath& outlines = TextOutlines(fontHeight, textRect);
            if (!outlines.isEmpty()) {
                const double sx = RectWidth(AViewRect) / ABuffer.width();
                const double sy = RectHeight(AViewRect) / ABuffer.height();
                // Maps page units to buffer pixels as BufferBox does, but unrounded: with the view
                // starting at 20 and two units to a pixel, x = 60 lands on 20.
                const QTransform toBuffer(1 / sx, 0, 0, 1 / sy, -AViewRect.Left / sx, -AViewRect.Top / sy);
                canvas.setRenderHint(QPainter::Antialiasing);
                canvas.fillPath(toBuffer.map(outlines), QColor::fromRgba(Color32(GetTextColor())));
            }
        }
    }
    TqvDrawObject::DoDraw(ABuffer, AViewRect, AHideSelection);
}

// The key holds what shapes the outlines, so a change of colour or zoom reuses them. It is stored
// after the layout succeeds, keeping key and outlines a matching pair. The returned reference
// shows new content once a later call lays out again.
const QPainterPath& TqvNote::TextOutlines(int AFontHeight, const QRectF& ARect)
{
    TOutlinesKey key{GetText(), GetFontName(), AFontHeight, ARect, GetTextAlignment()};
    if (!FOutlinesValid || !(key == FOutlinesKey)) {
        FOutlines = NoteTextOutlines(key.Text, key.FontName, key.FontHeight, key.Rect, key.Align);
        FOutlinesKey = std::move(key);
        FOutlinesValid = true;
    }
    return FOutlines;
}

// Covers the note with opaque blue, reaching one pixel beyond its box on each side.
void TqvNote::DrawHighlight(QImage& ABuffer, const TFloatRect& AViewRect)
{
    if (!Highlighted || ABuffer.isNull() || GetPoints()->Count() == 0)
        return;
    QPainter canvas(&ABuffer);
    canvas.setPen(QPen(QColor(0, 0, 255), 1));
    canvas.setBrush(QColor(0, 0, 255));
    canvas.drawRect(BufferBox(ABuffer, AViewRect).adjusted(-1, -1, 1, 1));
}
