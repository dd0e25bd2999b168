// The regions of interest of a page: up to nine rectangles, numbered 1 to 9,
// kept as hidden, locked number properties "ROI(n) Left|Right|Top|Bottom" of
// the page, in page image pixels. The symbol count wizard holds them in a
// table of exactly nine rows whose current row is the focused region; this
// unit reads, edits and writes that table and maps it onto the wizard's
// thumbnail. Headless: no widget is touched here.
#pragma once

#include "pages/qvGeometry.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>

class TqvPage;

// Margin of the full-page region, page pixels.
constexpr int nBorder = 500;
// Large keyboard move, thumbnail pixels.
constexpr int nIncrease = 10;
constexpr int cRegionCount = 9;
// The name of the change group in which the wizard writes a page's regions.
extern const QString cgsAutoCountRegions;

enum TqvRegionSide { rsLeft, rsRight, rsTop, rsBottom };
// "ROI(3) Left" and so on.
QString ROIPropertyName(int ARegion, TqvRegionSide ASide);
// A region value of the page: the property's formula read as a decimal number
// ("." or the user's separator), 0 when missing or not a number.
double ReadRegionValue(TqvPage* APage, const QString& APropertyName);

// One row of the region table (page image pixels).
struct TqvRegionRow
{
    double LEFT = 0;
    double TOP = 0;
    double RIGHT = 0;
    double BOTTOM = 0;
    // Empty rows are not drawn and cannot be cleared.
    bool Empty() const { return LEFT == 0 && BOTTOM == 0; }
    TFloatRect Rect() const { return TFloatRect{LEFT, TOP, RIGHT, BOTTOM}; }
    static TqvRegionRow FromRect(const TFloatRect& ARect) { return {ARect.Left, ARect.Top, ARect.Right, ARect.Bottom}; }
    bool operator==(const TqvRegionRow&) const = default;
};

// The rectangle ordered so that Left <= Right and Top <= Bottom.
TFloatRect OrderedRect(const TFloatRect& ARect);
// Left, Top = nBorder and Right, Bottom = size - nBorder; an axis of 1000
// pixels or less gets no border, so the region never turns over.
TFloatRect FullPageRegion(int AWidth, int AHeight);
// The middle third of the buffer: W div 3 to W - W div 3, likewise down.
TFloatRect MiddleThirdRegion(int AWidth, int AHeight);
// A rectangle counts as set when its width and height are both non-zero.
bool RegionIsSet(const TFloatRect& ARect);

class TqvRegionTable
{
public:
    TqvRegionTable() = default;

    // 1-based like the table's record numbers.
    const TqvRegionRow& Row(int ARecNo) const { return FRows[size_t(ARecNo - 1)]; }
    TqvRegionRow& Row(int ARecNo) { return FRows[size_t(ARecNo - 1)]; }
    int RecNo() const { return FRecNo; }
    void SetRecNo(int ARecNo);
    const TqvRegionRow& Focused() const { return Row(FRecNo); }
    TqvRegionRow& Focused() { return Row(FRecNo); }
    // Which page the rows came from; nil before the first load.
    TqvPage* LoadedPage() const { return FPage; }

    // Reads the nine regions of the page and focuses the one after the last
    // searched (ALastSearched, the main window's nAutoCountRegion): region 1
    // when it is 0 or 9 or when the next row's RIGHT is 0.
    void LoadFromPage(TqvPage* APage, int ALastSearched);
    static int FocusAfterSearch(int ALastSearched, const TqvRegionTable& ATable);
    // Writes all nine rows to the page (created when missing, system-locked
    // and hidden); true when any property or value changed. Opens no change
    // group of its own.
    bool SaveToPage(TqvPage* APage) const;
    // Writes one region's four properties; true when anything changed.
    static bool WriteRegion(TqvPage* APage, int ARegion, const TqvRegionRow& ARow);
    // Whether writing would change anything.
    static bool RegionDiffers(TqvPage* APage, int ARegion, const TqvRegionRow& ARow);
    bool DiffersFromPage(TqvPage* APage) const;

    // "New Region": the row it goes into (the first empty one at or after the
    // focused, else 9); the row takes the rectangle and becomes focused.
    int NewRegionRow() const;
    int NewRegion(const TFloatRect& ARect);
    bool CanNewRegion() const { return FRecNo != cRegionCount; }
    bool CanClearRegion() const { return !Focused().Empty(); }
    // "Clear Region" answered Yes: the focused row goes, an empty row is
    // appended, the focus stays on the row number unless that row is now
    // empty (then one back).
    void ClearFocused();
    // "Clear All Regions": every row zero, region 1 focused.
    void ClearAll();

private:
    std::array<TqvRegionRow, cRegionCount> FRows{};
    int FRecNo = 1;
    TqvPage* FPage = nullptr;
};

// The thumbnail's mapping: s = thumbnail height / page image height and r =
// view width / thumbnail width (the view width being the thumbnail's less
// its scroll bar); x' = x * s * r, y' = y * s.
struct TqvThumbMapping
{
    double s = 1;
    double r = 1;
    static TqvThumbMapping For(QSizeF APageImage, double AThumbHeight, double AThumbWidth, double AViewWidth);
    QRectF ToThumb(const TFloatRect& ARect) const;
    TFloatRect ToPage(const QRectF& ARect) const;
};

// The rubber band's rectangle dragged with Ctrl: symmetric about the
// original's centre, the dragged edge or corner giving the half-width and
// half-height, each at least 2 pixels. AHandleX / AHandleY: -1 the left /
// top edge is dragged, 1 the right / bottom one, 0 that axis is not.
QRectF SymmetricResize(const QRectF& AOriginal, const QPointF& APointer, int AHandleX, int AHandleY);
