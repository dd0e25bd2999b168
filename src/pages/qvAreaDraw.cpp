// The drawing half of the area kinds: a section's polygon with its cut-outs
// filled even-odd (solid, textured or hatched), its outline, the selection
// ring and the highlight. Everything is drawn into the page buffer that shows
// the page rectangle AViewRect.
#include "pages/qvArea.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <memory>

#include "model/qvServices.h"
#include "pages/qvHatchPattern.h"
#include "pages/qvPage.h"
#include "pages/qvTextureFill.h"

namespace {
constexpr TColor32 cSelectedEdge = 0xFFFF0000;
constexpr TColor32 cHighlight = 0xFF0000FF;
// Contours are clipped this far outside the view so no edge shows at its rim.
constexpr double cAreaClipMargin = 10;
// The selection ring and the highlight grow the outline by this on each side.
constexpr double cRingGrow = 2;
// The outline's pen in buffer pixels when no line width gives one.
constexpr double cOutlineWidth = 2;

struct TAreaMap
{
    double L = 0, T = 0, sx = 1, sy = 1;
    TAreaMap(const QImage& ABuffer, const TFloatRect& AView)
        : L(AView.Left), T(AView.Top), sx(RectWidth(AView) / ABuffer.width()), sy(RectHeight(AView) / ABuffer.height())
    {
    }
    QPointF operator()(const TFloatPoint& P) const { return {(P.X - L) / sx, (P.Y - T) / sy}; }
};

// The object's own points (arc control points left out), then those of each
// cut-out in list order.
TArrayOfArrayOfFloatPoint SectionContours(TqvSection* ASection)
{
    TArrayOfArrayOfFloatPoint contours(1);
    ASection->GetPoints()->GetPoints(contours[0], TPointTypes{ptNormal, ptArcChild});
    for (TqvObject* o : ASection->SubtractSections()->List()) {
        TArrayOfFloatPoint cut;
        static_cast<TqvSection*>(o)->GetPoints()->GetPoints(cut, TPointTypes{ptNormal, ptArcChild});
        contours.push_back(std::move(cut));
    }
    return contours;
}

// Each contour clipped to the view grown by the margin and mapped to buffer
// pixels, as one even-odd path.
QPainterPath BufferPath(const TArrayOfArrayOfFloatPoint& AContours, const QImage& ABuffer, const TFloatRect& AView,
                        size_t ACount = SIZE_MAX)
{
    const TAreaMap map(ABuffer, AView);
    const TFloatRect clip = GrowRect(AView, cAreaClipMargin, cAreaClipMargin);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (size_t i = 0; i < AContours.size() && i < ACount; ++i) {
        const TArrayOfFloatPoint clipped = ClipPolygon(AContours[i], clip);
        if (clipped.size() < 2)
            continue;
        QPolygonF poly;
        poly.reserve(qsizetype(clipped.size()));
        for (const TFloatPoint& p : clipped)
            poly << map(p);
        path.addPolygon(poly);
        path.closeSubpath();
    }
    return path;
}

// The outline's pen in buffer pixels: the line width (in the page's scale
// units, as a linear run's band) on a scaled page, at least one pixel so that
// it never vanishes when zoomed out; else the default width.
double OutlineWidth(TqvSection* ASection, const QImage& ABuffer, const TFloatRect& AView)
{
    const double width = ASection->GetLineWidth();
    TqvPage* page = ASection->GetPage();
    const double scale = page ? page->GetScaleX() : 0;
    if (!(width > 0) || !(scale > 0))
        return cOutlineWidth;
    return std::max(1.0, width * scale / TAreaMap(ABuffer, AView).sx);
}

void FillPath(QImage& ABuffer, const QPainterPath& APath, TColor32 AColor)
{
    if (qAlpha(AColor) == 0)
        return;
    QPainter painter(&ABuffer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(APath, QColor::fromRgba(AColor));
}

// The edge, opaque, AWidth buffer pixels wide and centred on the outline.
void DrawEdge(QImage& ABuffer, const QPainterPath& APath, TColor32 AColor, double AWidth)
{
    QPainter painter(&ABuffer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(AColor), AWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(APath);
}

// The outline grown by the ring width on each side of an edge AWidth wide,
// filled in AColor.
void FillGrownOutline(QImage& ABuffer, const QPainterPath& APath, TColor32 AColor, double AWidth)
{
    QPainterPathStroker stroker;
    stroker.setWidth(AWidth + 2 * cRingGrow);
    stroker.setJoinStyle(Qt::MiterJoin);
    const QPainterPath ring = stroker.createStroke(APath);
    QPainter painter(&ABuffer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ring, QColor::fromRgba(AColor));
}

// The selection ring in the selection colour with a white dotted line on it,
// so that a selected object stands out whatever its own colour.
void DrawSelectionRing(QImage& ABuffer, const QPainterPath& AOutline, double AWidth)
{
    FillGrownOutline(ABuffer, AOutline, cSelectedEdge, AWidth);
    QPainter painter(&ABuffer);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.drawPath(AOutline);
}

// The edge: the selection colour when selected, else the draw colour, opaque.
TColor32 EdgeColor(TqvSection* ASection)
{
    return ASection->GetSelected() ? cSelectedEdge : Color32(ASection->GetDrawColor());
}
}

// ---- TqvAreaSection -------------------------------------------------------------------------------

void TqvAreaSection::DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection)
{
    if (!ABuffer.isNull() && RectWidth(AViewRect) > 0 && RectHeight(AViewRect) > 0) {
        const TArrayOfArrayOfFloatPoint contours = SectionContours(this);
        const QPainterPath path = BufferPath(contours, ABuffer, AViewRect);
        const QString fill = GetFillType();
        // The section's, else its item's, else the default colour: never
        // white or nothing for want of a colour. Read once per drawing.
        const TColor drawColor = GetDrawColor();
        const TColor32 color = Color32WithTransparency(drawColor, GetTransparency());
        if (fill.compare(QLatin1String("Texture"), Qt::CaseInsensitive) == 0) {
            if (!FillWithTexture(this, ABuffer, path, AViewRect))
                FillPath(ABuffer, path, color);
        } else if (fill.compare(QLatin1String("Hatch Pattern"), Qt::CaseInsensitive) == 0) {
            // The colour first, then the hatch.
            FillPath(ABuffer, path, color);
            const TPatternFillLines& lines = GetPatternFillLines();
            if (!lines.empty()) {
                const double patternScale = GetPatternScale();
                TqvPage* page = GetPage();
                const double scale = patternScale == 0 ? 1 : (page ? page->GetScaleX() : 0) * patternScale;
                PatternFill(ABuffer, contours, lines,
                            Color32WithTransparency(GetPatternColor(), GetPatternTransparency()), scale, AViewRect);
            }
        } else {
            FillPath(ABuffer, path, color);
        }
        // Cut-outs draw their own edges.
        const QPainterPath outline = BufferPath(contours, ABuffer, AViewRect, 1);
        const double width = OutlineWidth(this, ABuffer, AViewRect);
        DrawEdge(ABuffer, outline, GetSelected() ? cSelectedEdge : Color32(drawColor), width);
        if (GetSelected() && !AHideSelection && !PointerTools()->IsModifyingObject(this))
            DrawSelectionRing(ABuffer, outline, width);
    }
    TqvSection::DoDraw(ABuffer, AViewRect, AHideSelection);
}

void TqvAreaSection::DrawHighlight(QImage& ABuffer, const TFloatRect& AViewRect)
{
    if (Highlighted && !PointerTools()->IsModifyingObject(this) && !ABuffer.isNull() && !RectEmpty(AViewRect))
        FillGrownOutline(ABuffer, BufferPath(SectionContours(this), ABuffer, AViewRect), cHighlight,
                         OutlineWidth(this, ABuffer, AViewRect));
    TqvSection::DrawHighlight(ABuffer, AViewRect);
}

// ---- TqvAreaSubtractSection ---------------------------------------------------------------------

void TqvAreaSubtractSection::DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection)
{
    if (!ABuffer.isNull() && RectWidth(AViewRect) > 0 && RectHeight(AViewRect) > 0) {
        const QPainterPath path = BufferPath(SectionContours(this), ABuffer, AViewRect);
        const double width = OutlineWidth(this, ABuffer, AViewRect);
        DrawEdge(ABuffer, path, EdgeColor(this), width);
        if (GetSelected() && !AHideSelection && !PointerTools()->IsModifyingObject(this))
            DrawSelectionRing(ABuffer, path, width);
    }
    TqvSubtractSection::DoDraw(ABuffer, AViewRect, AHideSelection);
}

void TqvAreaSubtractSection::DrawHighlight(QImage& ABuffer, const TFloatRect& AViewRect)
{
    if (Highlighted && !PointerTools()->IsModifyingObject(this) && !ABuffer.isNull() && !RectEmpty(AViewRect))
        FillGrownOutline(ABuffer, BufferPath(SectionContours(this), ABuffer, AViewRect), cHighlight,
                         OutlineWidth(this, ABuffer, AViewRect));
    TqvSubtractSection::DrawHighlight(ABuffer, AViewRect);
}
