/*
 * Moves a page's nine regions between its ROI properties and a fixed table of rows, edits that
 * table, and converts rectangles between page and thumbnail pixels. Loading parses the property
 * formulas into numbers and then picks the focused row; editing touches only the rows in memory;
 * saving formats the numbers back to text and reports whether a property changed. Reading,
 * comparing and writing all build their property names with the same function, which is what ties
 * a row to its page. Saving and comparing take the page as an argument and do not use the one
 * remembered by loading.
 */
#include "autocount/qvRegionsOfInterest.h"

#include "base/qvNumberFormat.h"
#include "model/qvNumberProperty.h"
#include "model/qvProperties.h"
#include "pages/qvPage.h"

#include <algorithm>
#include <cmath>

const QString cgsAutoCountRegions = QStringLiteral("Auto Count Regions");

namespace
{
// Shared by RegionDiffers and WriteRegion, so that the comparison covers exactly the sides that
// are written.
constexpr TqvRegionSide cWriteOrder[] = {rsLeft, rsRight, rsTop, rsBottom};

double SideValue(const TqvRegionRow& ARow, TqvRegionSide ASide)
{
    switch (ASide)
    {
    case rsLeft: return ARow.LEFT;
    case rsRight: return ARow.RIGHT;
    case rsTop: return ARow.TOP;
    case rsBottom: return ARow.BOTTOM;
    }
    return 0;
}
} // namespace

QString ROIPropertyName(int ARegion, TqvRegionSide ASide)
{
    // Indexed by the enum value, so the order must follow TqvRegionSide: left, right, top, bottom,
    // not the left, top, right, bottom of a rectangle.
    static const char* const cSides[] = {") Left", ") Right", ") Top", ") Bottom"};
    return QStringLiteral("ROI(") + QString::number(ARegion) + QLatin1String(cSides[ASide]);
}

double ReadRegionValue(TqvPage* APage, const QString& APropertyName)
{
    TqvProperty* p = APage && APage->Properties() ? APage->Properties()->ByName(APropertyName) : nullptr;
    if (!p)
        return 0;
    double value = 0;
    // Text that parses to infinity or NaN also reads as 0, which keeps such values out of the
    // rectangle arithmetic.
    return TryStrToFloat(p->GetFormula().trimmed(), value) && std::isfinite(value) ? value : 0;
}

TFloatRect OrderedRect(const TFloatRect& ARect)
{
    return TFloatRect{std::min(ARect.Left, ARect.Right), std::min(ARect.Top, ARect.Bottom),
                      std::max(ARect.Left, ARect.Right), std::max(ARect.Top, ARect.Bottom)};
}

TFloatRect FullPageRegion(int AWidth, int AHeight)
{
    // A border on an axis of 2 * nBorder pixels or less would leave the
    // region empty or turned over: such an axis is taken whole.
    const int bx = AWidth > 2 * nBorder ? nBorder : 0;
    const int by = AHeight > 2 * nBorder ? nBorder : 0;
    // Each axis is decided on its own: a 3000 x 900 page gives 500, 0, 2500, 900.
    return TFloatRect{double(bx), double(by), double(AWidth - bx), double(AHeight - by)};
}

TFloatRect MiddleThirdRegion(int AWidth, int AHeight)
{
    // The integer third is subtracted from the far edge rather than doubled, so both margins are
    // equal: a width of 100 gives 33 to 67.
    return TFloatRect{double(AWidth / 3), double(AHeight / 3), double(AWidth - AWidth / 3),
                      double(AHeight - AHeight / 3)};
}

// Only a zero difference counts as unset, so a rectangle with its edges swapped is still set.
bool RegionIsSet(const TFloatRect& ARect) { return ARect.Right - ARect.Left != 0 && ARect.Bottom - ARect.Top != 0; }

// ---- TqvRegionTable ------------------------------------------------------------------

void TqvRegionTable::SetRecNo(int ARecNo) { FRecNo = std::clamp(ARecNo, 1, cRegionCount); }

int TqvRegionTable::FocusAfterSearch(int ALastSearched, const TqvRegionTable& ATable)
{
    if (ALastSearched <= 0 || ALastSearched >= cRegionCount)
        return 1;
    // The check above leaves 1 to 8 here, so the next row is at most 9 and stays inside the table.
    const int next = ALastSearched + 1;
    return ATable.Row(next).RIGHT == 0 ? 1 : next;
}

void TqvRegionTable::LoadFromPage(TqvPage* APage, int ALastSearched)
{
    FPage = APage;
    for (int n = 1; n <= cRegionCount; ++n)
    {
        TqvRegionRow& row = Row(n);
        row.LEFT = ReadRegionValue(APage, ROIPropertyName(n, rsLeft));
        row.TOP = ReadRegionValue(APage, ROIPropertyName(n, rsTop));
        row.RIGHT = ReadRegionValue(APage, ROIPropertyName(n, rsRight));
        row.BOTTOM = ReadRegionValue(APage, ROIPropertyName(n, rsBottom));
    }
    // Must follow the loop, because the choice looks at the RIGHT just loaded for the next row.
    FRecNo = FocusAfterSearch(ALastSearched, *this);
}

bool TqvRegionTable::RegionDiffers(TqvPage* APage, int ARegion, const TqvRegionRow& ARow)
{
    TqvPropertyList* list = APage ? APage->Properties() : nullptr;
    if (!list)
        return false;
    for (TqvRegionSide side : cWriteOrder)
    {
        TqvProperty* p = list->ByName(ROIPropertyName(ARegion, side));
        // The comparison is on text, so a formula that spells the same number differently counts
        // as a difference, as does a lost lock or hidden flag.
        if (!p || p->GetFormula() != FloatToStr(SideValue(ARow, side)) || !p->SystemLocked() || !p->SystemHidden())
            return true;
    }
    return false;
}

bool TqvRegionTable::DiffersFromPage(TqvPage* APage) const
{
    for (int n = 1; n <= cRegionCount; ++n)
        if (RegionDiffers(APage, n, Row(n)))
            return true;
    return false;
}

bool TqvRegionTable::WriteRegion(TqvPage* APage, int ARegion, const TqvRegionRow& ARow)
{
    TqvPropertyList* list = APage ? APage->Properties() : nullptr;
    if (!list)
        return false;
    bool changed = false;
    for (TqvRegionSide side : cWriteOrder)
    {
        const QString name = ROIPropertyName(ARegion, side);
        TqvProperty* p = list->ByName(name);
        if (!p)
        {
            p = list->FindOrNew(name, TqvNumberProperty::StaticClass(), QStringLiteral("ROI"));
            changed = true;
        }
        if (!p)
            continue;
        // Formatted just as in RegionDiffers; if the two diverged, a freshly saved page would
        // still be reported as different.
        const QString text = FloatToStr(SideValue(ARow, side));
        if (p->GetFormula() != text)
        {
            p->SetFormula(text);
            changed = true;
        }
        if (!p->SystemLocked() || !p->SystemHidden())
        {
            p->SetSystemLocked(true);
            p->SetSystemHidden(true);
            changed = true;
        }
    }
    return changed;
}

bool TqvRegionTable::SaveToPage(TqvPage* APage) const
{
    bool changed = false;
    // WriteRegion stands on the left of the || so that it runs for every row; the other way round,
    // the first change would stop the remaining rows from being written.
    for (int n = 1; n <= cRegionCount; ++n)
        changed = WriteRegion(APage, n, Row(n)) || changed;
    return changed;
}

int TqvRegionTable::NewRegionRow() const
{
    // The search runs downwards from the focused row and does not wrap to the rows above it. With
    // all rows from there on in use it yields row 9, whose rectangle NewRegion then replaces.
    for (int n = FRecNo; n <= cRegionCount; ++n)
        if (Row(n).Empty())
            return n;
    return cRegionCount;
}

int TqvRegionTable::NewRegion(const TFloatRect& ARect)
{
    const int n = NewRegionRow();
    Row(n) = TqvRegionRow::FromRect(ARect);
    FRecNo = n;
    return n;
}

void TqvRegionTable::ClearFocused()
{
    // Later regions move up one number: with 1 to 5 set and 3 focused, 4 becomes 3 and 5 becomes
    // 4, and the focus stays on 3. With 5 focused, row 5 ends up empty and the focus steps back to
    // 4.
    for (int n = FRecNo; n < cRegionCount; ++n)
        Row(n) = Row(n + 1);
    Row(cRegionCount) = TqvRegionRow{};
    if (Focused().Empty() && FRecNo > 1)
        --FRecNo;
}

void TqvRegionTable::ClearAll()
{
    FRows.fill(TqvRegionRow{});
    FRecNo = 1;
}

// ---- Thumbnail mapping --------------------------------------------------------------

TqvThumbMapping TqvThumbMapping::For(QSizeF APageImage, double AThumbHeight, double AThumbWidth, double AViewWidth)
{
    TqvThumbMapping m;
    // A missing size falls back to a factor of 1, which avoids dividing by zero. Example: a page
    // 4000 high in a thumbnail 400 high and 300 wide with a 285 wide view gives s = 0.1 and r =
    // 0.95, so page point (1000, 1000) lands at (95, 100).
    m.s = APageImage.height() > 0 ? AThumbHeight / APageImage.height() : 1;
    m.r = AThumbWidth > 0 ? AViewWidth / AThumbWidth : 1;
    return m;
}

QRectF TqvThumbMapping::ToThumb(const TFloatRect& ARect) const
{
    return QRectF(QPointF(ARect.Left * s * r, ARect.Top * s), QPointF(ARect.Right * s * r, ARect.Bottom * s));
}

TFloatRect TqvThumbMapping::ToPage(const QRectF& ARect) const
{
    const double sx = s * r;
    // A zero scale cannot be inverted; the all-zero rectangle returned instead fails RegionIsSet.
    if (sx == 0 || s == 0)
        return TFloatRect{};
    return TFloatRect{ARect.left() / sx, ARect.top() / s, ARect.right() / sx, ARect.bottom() / s};
}

QRectF SymmetricResize(const QRectF& AOriginal, const QPointF& APointer, int AHandleX, int AHandleY)
{
    const QPointF c = AOriginal.center();
    double hw = AOriginal.width() / 2;
    double hh = AOriginal.height() / 2;
    // The distance is taken without sign, so dragging an edge past the centre mirrors the band
    // instead of turning it over. An original from 100 to 140 has its centre at 120; a pointer at
    // 150 gives a half-width of 30 and a band from 90 to 150.
    if (AHandleX != 0)
        hw = std::max(2.0, std::abs(APointer.x() - c.x()));
    if (AHandleY != 0)
        hh = std::max(2.0, std::abs(APointer.y() - c.y()));
    // Repeated for the axis that is not dragged: an original narrower or lower than 4 pixels grows
    // to 4 there.
    hw = std::max(hw, 2.0);
    hh = std::max(hh, 2.0);
    return QRectF(c.x() - hw, c.y() - hh, 2 * hw, 2 * hh);
}
