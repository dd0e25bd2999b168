/*
 * Draws a legend box on a page, its rows worked out from the visible sections in the page's draw
 * list. DoDraw runs the chain: LegendItems gathers and sorts the items, PrepareBox settles the box
 * for that many rows, and ComputeLayout turns it into the pixel rectangles that DoDraw paints.
 * PrepareBox has to come before ComputeLayout because it may move the points the layout reads. The
 * row count and border of one drawing are kept to resize the box at the next, so drawing changes
 * the object.
 */
#include "pages/qvPageLegend.h"

#include "base/qvNumberFormat.h"
#include "model/qvProperties.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "pages/qvCount.h"
#include "pages/qvDrawList.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPageKeys.h"
#include "pages/qvRaster.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t Round(double AValue) { return int32_t(std::nearbyint(AValue)); }

// Right and Bottom lie just outside the rectangle, so the size is passed; QRect's two-corner form
// would count them in and add a pixel.
QRect LegendQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top); }

bool SettingOn(const char* AFlatName)
{
    TqvSettings* s = Settings();
    return s ? s->GetSettingAsBoolean(QLatin1String(AFlatName), true) : true;
}

QFont LegendFont(const QString& AName, int APixelHeight, bool ABold)
{
    QFont f;
    if (!AName.isEmpty())
        f.setFamily(AName);
    // Qt takes only pixel sizes above zero, and a legend seen from far away can round its rows
    // down to 0.
    f.setPixelSize(std::max(1, APixelHeight));
    f.setBold(ABold);
    return f;
}
}

QV_IMPLEMENT_CLASS(TqvPageLegend, TqvDrawObject)
void TqvPageLegend::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("PageLegend") << QStringLiteral("TqvPageLegend");
}

TqvPageLegend::TqvPageLegend()
{
    RecordOptions = ClassRecordOptions();
    GetPoints()->SetBoxMode(bm8Point);
}

TRecordOptions TqvPageLegend::ClassRecordOptions()
{
    TRecordOptions r = TqvDrawObject::ClassRecordOptions();
    // Minimum and maximum are both eight to suit the eight-point box, whose points 0 and 4 the
    // other methods read as opposite corners.
    r.MinPoints = 8;
    r.MaxPoints = 8;
    r.AllowRecordMorePoints = false;
    r.RequirePageScaled = false;
    r.DrawPotentialLastPointLine = false;
    r.AllowArcs = false;
    r.DefaultRecordMode = qvrmPointToPoint;
    r.RecordModesAllowed = TqvRecordModes{};
    r.MaxPointsAction = mpDone;
    return r;
}

int TqvPageLegend::DefaultTransparency()
{
    TqvSettings* s = Settings();
    return s ? s->LegendTransparency() : 0;
}

void TqvPageLegend::OnNew()
{
    if (!Properties()->ByName(QStringLiteral("type")))
        Properties()->SetValue(QStringLiteral("Type"), Value(QStringLiteral("Legend")), TqvTypeProperty::StaticClass(),
                               QStringLiteral("Item"));
    TqvDrawObject::OnNew();
    TqvPointList* pts = GetPoints();
    pts->BeginUpdate();
    try {
        while (pts->Count() < 8)
            pts->New();
    } catch (...) {
        pts->EndUpdate();
        throw;
    }
    pts->EndUpdate();
    SetName(QStringLiteral("Legend"));
}

QString TqvPageLegend::GetAnchor()
{
    TqvProperty* p = Properties()->ByNameFlat(QStringLiteral("ANCHOR"));
    const QString a = p ? VarToStringDef(p->GetResultValue(), QString()) : QString();
    // The answer has the spelling of this list whatever case the user typed, so PrepareBox can
    // compare it exactly.
    for (const char* known : {"Bottom", "Center"})
        if (a.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return QLatin1String(known);
    return QStringLiteral("Top");
}

bool TqvPageLegend::HitTest(const TFloatPoint& APoint, double)
{
    TqvPointList* pts = GetPoints();
    if (pts->Count() < 5)
        return false;
    TFloatRect r = FloatRect(pts->Items(0)->Point(), pts->Items(4)->Point());
    NormalizeRect(r);
    return PointInFloatRect(APoint, r);
}

void TqvPageLegend::Rotate90(TRotateDirection ADirection, const TFloatPoint& APivot)
{
    TqvPointList* pts = GetPoints();
    if (pts->Count() >= 5) {
        // The size is taken before the base class turns the points; after a quarter turn
        // PrepareBox rebuilds the box with this width and height, so the legend stays upright.
        BoxWidth = std::abs(pts->Items(0)->Point().X - pts->Items(4)->Point().X);
        BoxHeight = std::abs(pts->Items(0)->Point().Y - pts->Items(4)->Point().Y);
    }
    Sideways = ADirection != rd180;
    TqvDrawObject::Rotate90(ADirection, APivot);
}

bool TqvPageLegend::LegendItems(QList<TqvTakeoffItem*>& AItems)
{
    AItems.clear();
    TqvTreeObject* job = ParentOfType(QStringLiteral("Job"), false);
    if (!job)
        job = OpenJob();
    if (!job || !job->Items()->ByName(QStringLiteral("Takeoff")))
        return false;
    TqvPage* page = GetPage();
    TqvDrawObjectList* list = TqvPage::GetDrawList(page);
    if (!list)
        return true;
    for (TqvDrawObject* o : list->List()) {
        auto* section = dynamic_cast<TqvSection*>(o);
        if (!section || !section->GetVisible())
            continue;
        TqvTakeoffItem* item = section->ParentTakeoffItem();
        // An item with several sections on the page gets one row, at the place of its first
        // visible section.
        if (item && !AItems.contains(item))
            AItems << item;
    }
    // Each position takes the later items whose key is smaller, in turn; items
    // with equal keys keep their draw-list order.
    const QString guid = page->GetGUID();
    QList<double> keys;
    for (TqvTakeoffItem* item : AItems)
        keys << PageKeyOf(item, guid);
    for (qsizetype p = 0; p + 1 < AItems.size(); ++p)
        for (qsizetype q = p + 1; q < AItems.size(); ++q)
            if (keys[q] < keys[p]) {
                // Moving, unlike swapping, keeps the order of the items passed over: keys 5, 5, 1
                // become 1 and then the two fives as they stood. The keys move along so that both
                // lists keep matching by index.
                AItems.move(q, p);
                keys.move(q, p);
            }
    return true;
}

TFloatRect TqvPageLegend::PrepareBox(int ARows)
{
    TqvPointList* pts = GetPoints();
    while (pts->Count() < 8)
        pts->New();
    TFloatRect r;
    if (Sideways) {
        const double cx = pts->Items(1)->Point().X, cy = pts->Items(3)->Point().Y;
        r = FloatRect(cx - BoxWidth / 2, cy - BoxHeight / 2, cx + BoxWidth / 2, cy + BoxHeight / 2);
        pts->UpdateAs8PointBox(r);
        // Cleared once the upright box is written, or every later drawing would rebuild it again.
        Sideways = false;
    } else {
        r = FloatRect(pts->Items(0)->Point(), pts->Items(4)->Point());
        NormalizeRect(r);
    }
    if (r == FloatRect(-1, -1, -1, -1)) {
        // Never placed: the bottom-left corner of the page, a quarter of its
        // width, one fortieth of its height per row and one more.
        TqvPage* page = GetPage();
        const int w = page ? page->ImageWidth() : 0, h = page ? page->ImageHeight() : 0;
        // Whole-number division: a page 1000 wide and 800 high with 3 rows gives a top of 800 - 20
        // * 4 = 720 and a right edge of 250. Without a page the box is empty.
        r = FloatRect(0, h - (h / 40) * (ARows + 1), w / 4, h);
        pts->UpdateAs8PointBox(r);
    }
    // A last count of 0 means there is no row height to go by, so the box is taken as it stands.
    if (CountLastTime != 0 && CountLastTime != ARows) {
        // The rows keep their height: the box grows or shrinks by whole rows
        // on the side away from its anchor. The user cannot undo this.
        const double height = RectHeight(r);
        const double rowHeight = (height - 2 * BorderWidthLastTime) / CountLastTime;
        // A box 160 high with 4 rows had a border of 10, so a row is (160 - 20) / 4 = 35 and going
        // to 6 rows adds 70. With no items left the height of one row remains, so the box can't
        // shrink to nothing.
        const double growth = rowHeight * (std::max(ARows, 1) - CountLastTime);
        const QString anchor = GetAnchor();
        if (anchor == QLatin1String("Bottom")) {
            r.Top -= growth;
        } else if (anchor == QLatin1String("Center")) {
            r.Top -= std::trunc(growth / 2);
            // The bottom follows from the new top, so the part cut off by the rounding isn't lost:
            // a growth of 35 puts 17 above and 18 below.
            r.Bottom = r.Top + height + growth;
        } else {
            r.Bottom += growth;
        }
        BeginNotUndoable();
        try {
            pts->UpdateAs8PointBox(r);
        } catch (...) {
            EndNotUndoable();
            throw;
        }
        EndNotUndoable();
    }
    return r;
}

TqvLegendLayout TqvPageLegend::ComputeLayout(const QImage& ABuffer, const TFloatRect& AViewRect,
                                             const QList<TqvTakeoffItem*>& AItems)
{
    TqvLegendLayout l;
    TqvPointList* pts = GetPoints();
    if (ABuffer.isNull() || pts->Count() == 0)
        return l;
    // Page units per buffer pixel: a view 2000 wide in a buffer of 1000 gives 2, so a point 200
    // right of the view's left edge lands on pixel 100.
    const double sx = RectWidth(AViewRect) / ABuffer.width();
    const double sy = RectHeight(AViewRect) / ABuffer.height();
    // A box recorded by its four corners has its far corner at point 2.
    const int corner = pts->Count() == 4 ? 2 : 4;
    const TFloatPoint a = pts->Items(0)->Point();
    const TFloatPoint b = pts->Count() > corner ? pts->Items(corner)->Point() : a;
    l.Box = Rect(Round((a.X - AViewRect.Left) / sx), Round((a.Y - AViewRect.Top) / sy),
                 Round((b.X - AViewRect.Left) / sx), Round((b.Y - AViewRect.Top) / sy));
    NormalizeRect(l.Box);
    l.Inner = l.Box;
    const int n = int(AItems.size());
    if (n == 0)
        return l;

    const double h = RectHeight(l.Box);
    // The border is a quarter of an even share of the height, and the rows divide what is left:
    // 160 pixels and 4 rows give a border of 10 and rows of 35. PrepareBox relies on the same
    // proportions.
    l.Border = h / n / 4;
    const double s = (h - 2 * l.Border) / n;
    l.RowHeight = s;
    const int shrink = Round(l.Border);
    l.Inner = Rect(l.Box.Left + shrink, l.Box.Top + shrink, l.Box.Right - shrink, l.Box.Bottom - shrink);
    l.FontHeight = Round(s);
    l.ValueFontHeight = Round(s * 0.75);

    const QFontMetrics nameMetrics(LegendFont(GetFontName(), l.FontHeight, false), &ABuffer);
    const QFontMetrics valueMetrics(LegendFont(GetFontName(), l.ValueFontHeight, true), &ABuffer);
    const bool showValues = SettingOn("SHOWVALUESINLEGEND");
    const bool showUnits = SettingOn("SHOWUNITSINLEGEND");
    const int gap = int(std::ceil(s / 16));
    TqvPage* page = GetPage();
    for (int i = 0; i < n; ++i) {
        TqvLegendRow row;
        row.Item = AItems[i];
        // Each row is placed from the inner top, so rounding doesn't add up: with rows of 10.4 the
        // sixth starts 52 pixels down, not 50.
        TRect r = Rect(l.Inner.Left, Round(l.Inner.Top + i * s), l.Inner.Right, Round(l.Inner.Top + i * s + s));
        row.Row = r;

        if (TqvGraphic* icon = row.Item->Icon()) {
            row.Icon = GetLeftRectToFit(Rect(0, 0, icon->Width(), icon->Height()),
                                        Rect(r.Left, r.Top + 1, r.Right, r.Bottom - 1));
            // From here r is the space still free in the row: the icon takes from the left, swatch
            // and value from the right, and the name gets the rest, so the order of these steps
            // matters. The icon's share depends on the row height, not on its own width, which
            // keeps names aligned among rows with icons.
            r.Left += int(s + s / 16);
        }

        const int side = Round(s);
        TRect swatch = Rect(std::max(r.Right - side, l.Inner.Left), r.Top, r.Right, r.Top + side);
        r.Right = swatch.Left;
        row.Swatch = Rect(swatch.Left + gap, swatch.Top + gap, swatch.Right - gap, swatch.Bottom - gap);
        row.CountSymbol = dynamic_cast<TqvCount*>(row.Item) != nullptr;

        if (showValues) {
            QString units;
            if (showUnits)
                if (TqvProperty* takeoff = row.Item->Properties()->ByName(QStringLiteral("Takeoff")))
                    units = takeoff->GetUnits();
            row.ValueText = FloatToFixed(row.Item->TakeoffSumOnPage(page), 1, true) + QLatin1Char(' ') + units;
            const int width = valueMetrics.horizontalAdvance(row.ValueText);
            // In a narrow box the value stops at the left edge of the free space, which leaves the
            // name a width of 0 and not a negative one.
            row.ValueRect = Rect(std::max(r.Right - width - gap, r.Left), r.Top, r.Right, r.Bottom);
            r.Right = row.ValueRect.Left;
        }

        row.NameRect = r;
        row.NameText = nameMetrics.elidedText(row.Item->GetName(), Qt::ElideRight, std::max(0, r.Right - r.Left));
        row.NameHighlighted = row.Item->GetSelected() || row.Item->HasSectionsSelectedOnPage(page);
        l.Rows << row;
    }
    return l;
}

void TqvPageLegend::DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection)
{
    if (ABuffer.isNull() || GetPoints()->Count() == 0)
        return;
    QList<TqvTakeoffItem*> items;
    if (!LegendItems(items)) {
        // Forgetting the last count makes the next drawing with rows accept the box without
        // resizing it.
        CountLastTime = 0;
        BorderWidthLastTime = 0;
        return;
    }
    const int n = int(items.size());
    const TFloatRect box = PrepareBox(n);
    const TqvLegendLayout l = ComputeLayout(ABuffer, AViewRect, items);

    const bool selected = GetSelected() && !AHideSelection;
    {
        QPainter canvas(&ABuffer);
        const QRect q = LegendQRect(l.Box);
        // Transparency runs opposite to alpha: 55 gives an alpha of 200, and values out of range
        // are clamped.
        canvas.fillRect(q, QColor::fromRgba(Color32(GetColor(), std::clamp(255 - GetTransparency(), 0, 255))));
        canvas.setBrush(Qt::NoBrush);
        canvas.setPen(QPen(QColor::fromRgba(selected ? 0xFFFF0000 : 0xFF000000), 1));
        // With a one-pixel pen Qt draws the right and bottom lines just outside the rectangle, so
        // it is made one smaller to stay within the fill.
        canvas.drawRect(q.adjusted(0, 0, -1, -1));
        if (selected) {
            // White dots over the solid red line leave a red and white pattern that shows on light
            // and dark pages.
            canvas.setPen(QPen(Qt::white, 1, Qt::DotLine));
            canvas.drawRect(q.adjusted(0, 0, -1, -1));
        }
    }

    for (const TqvLegendRow& row : l.Rows) {
        {
            // Qt allows one active painter on an image at a time, so this one must end with its
            // block before DrawShape starts.
            QPainter canvas(&ABuffer);
            if (TqvGraphic* icon = row.Item->Icon(); icon && RectHeight(row.Icon) > 0)
                icon->Draw(canvas, QRectF(LegendQRect(row.Icon)));
            if (!row.CountSymbol) {
                const QRect q = LegendQRect(row.Swatch);
                canvas.fillRect(q, QColor::fromRgba(row.Item->GetColor32()));
                canvas.setBrush(Qt::NoBrush);
                canvas.setPen(QPen(QColor::fromRgba(0xFF000000), 1));
                canvas.drawRect(q.adjusted(0, 0, -1, -1));
            }
            if (!row.ValueText.isEmpty()) {
                canvas.setFont(LegendFont(GetFontName(), l.ValueFontHeight, true));
                canvas.setPen(QColor(Qt::blue));
                canvas.drawText(LegendQRect(row.ValueRect), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                                row.ValueText);
            }
            canvas.setFont(LegendFont(GetFontName(), l.FontHeight, false));
            canvas.setPen(row.NameHighlighted ? QColor(Qt::blue) : ColorToQColor(GetTextColor()));
            canvas.drawText(LegendQRect(row.NameRect), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, row.NameText);
        }
        // The count draws its symbol with a painter of its own.
        if (row.CountSymbol)
            static_cast<TqvCount*>(row.Item)->DrawShape(ABuffer, row.Swatch);
    }

    CountLastTime = n;
    // Taken from the box in page units, not from the layout's pixel border, so the next resize
    // doesn't depend on the zoom.
    BorderWidthLastTime = n > 0 ? RectHeight(box) / n / 4 : 0;
    TqvDrawObject::DoDraw(ABuffer, AViewRect, AHideSelection);
}
