// Stick layouts of the segment item: the span stick repeated at a spacing
// toward both ends of a run line (one way), and the run stick repeated toward
// both ends of the span as well (two way), optionally trimmed to an area.
#include "pages/qvSegment.h"

#include <QCoreApplication>
#include <cmath>

#include "base/qvBaseServices.h"
#include "base/qvWindows.h"
#include "model/qvServices.h"
#include "pages/qvArea.h"
#include "pages/qvPage.h"
#include "pages/qvSegmentTrim.h"

namespace {
// Can be null; CheckLayout tests for that before a layout touches the page.
TqvPage* ActivePage() { return AsPage(PointerTools()->ActivePage()); }

// The hourglass and the page's update for the length of a layout.
class TLayoutBusy
{
public:
    explicit TLayoutBusy(TqvPage* APage) : FPage(APage)
    {
        PushCursor(crHourGlass);
        // Let the cursor show before the work starts.
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Opened last and closed first in the destructor, so every way out of a layout ends the
        // page's update and restores the cursor. The page must outlive this object.
        FPage->BeginUpdate();
    }
    ~TLayoutBusy()
    {
        FPage->EndUpdate();
        PopCursor();
    }
    // A copy would end the update and pop the cursor a second time.
    TLayoutBusy(const TLayoutBusy&) = delete;
    TLayoutBusy& operator=(const TLayoutBusy&) = delete;

private:
    TqvPage* FPage;
};

// ScaleX, or ScaleY when ScaleX is 0.
double HorizontalScale(TqvPage* APage)
{
    // Still 0 when both scales are 0, which CheckLayout rejects before it asks for the spacing.
    const double x = APage->GetScaleX();
    return x != 0 ? x : APage->GetScaleY();
}

// The spacing in image pixels: inches on English pages, else scale units.
double SpacingPixels(TqvPage* APage, double nSpacing)
{
    const double xScale = HorizontalScale(APage);
    const bool english = VarToStringDef(APage->GetMeasurementType(), QString()) == QLatin1String("English");
    // The scale is pixels per unit, so inches are divided by 12 first: at 24 pixels a foot, a
    // spacing of 16 gives 24 * 16 / 12 = 32 pixels. On other pages 16 would give 384.
    return english ? xScale * nSpacing / 12 : xScale * nSpacing;
}
}

bool TqvSegment::CheckLayout(double nSpacing)
{
    // Without an active page the layout stops silently; the other two checks show a message.
    TqvPage* page = ActivePage();
    if (!page)
        return false;
    // One scale of 0 is accepted, since HorizontalScale falls back to the other. This comes before
    // the spacing check, which would otherwise blame the spacing for a missing scale.
    if (page->GetScaleX() == 0 && page->GetScaleY() == 0) {
        DialogService()->ShowMessage(QStringLiteral("No scale factor assigned to page.  "));
        return false;
    }
    // A spacing of 0 or less would make endless (or no sensible) sticks.
    if (!(SpacingPixels(page, nSpacing) > 0)) {
        DialogService()->ShowMessage(QStringLiteral("The spacing must be greater than 0."));
        return false;
    }
    return true;
}

TqvSection* TqvSegment::NewStick(const TFloatPoint& P1, const TFloatPoint& P2)
{
    // The section may come back null, and then no points are added. The points go in as P1, then
    // P2, so a stick keeps the direction of the line it was made from.
    TqvSection* s = NewSection(ActivePage(), QString(), false);
    if (s) {
        s->GetPoints()->New()->SetPoint(P1);
        s->GetPoints()->New()->SetPoint(P2);
    }
    return s;
}

// Makes the copies on one side only; the stick at oSpan1-oSpan2 itself is left to the caller.
// nDelta must be above 0, or the count below has no usable value. Layouts get this from
// CheckLayout, but direct callers of the _Pos and _Neg forms must see to it themselves.
bool TqvSegment::RepeatSticks(bool APositive, bool bIncludeFirst, const TFloatPoint& oSpan1,
                              const TFloatPoint& oSpan2, double nDelta, double nPointDist)
{
    const auto parallel = APositive ? &ParallelLine_Pos : &ParallelLine_Neg;
    const double n = std::floor(nPointDist / nDelta);
    // With a distance of 100 and a spacing of 30, n is 3 and the rest is 10, so an extra stick
    // goes at 100 besides those at 30, 60 and 90. A rest of one pixel or less adds none, as it
    // would all but cover the last regular stick.
    if (bIncludeFirst && nPointDist - nDelta * n > 1) {
        TFloatPoint p3, p4;
        parallel(oSpan1, oSpan2, nPointDist, p3, p4);
        NewStick(p3, p4);
    }
    TFloatPoint p1 = oSpan1, p2 = oSpan2;
    // Each stick is offset from the one before it, not from the original, so p1 and p2 must move
    // along on every pass. When the distance is shorter than the spacing, n is 0 and the loop
    // makes nothing.
    for (double i = 1; i <= n; ++i) {
        TFloatPoint p3, p4;
        parallel(p1, p2, nDelta, p3, p4);
        NewStick(p3, p4);
        p1 = p3;
        p2 = p4;
    }
    return true;
}

bool TqvSegment::RepeatSticks_Pos(bool bIncludeFirst, const TFloatPoint& oSpan1, const TFloatPoint& oSpan2,
                                  double nDelta, double nPointDist)
{
    return RepeatSticks(true, bIncludeFirst, oSpan1, oSpan2, nDelta, nPointDist);
}

bool TqvSegment::RepeatSticks_Neg(bool bIncludeFirst, const TFloatPoint& oSpan1, const TFloatPoint& oSpan2,
                                  double nDelta, double nPointDist)
{
    return RepeatSticks(false, bIncludeFirst, oSpan1, oSpan2, nDelta, nPointDist);
}

bool TqvSegment::DrawLayout(bool ATwoWay, TFloatPoint span1, TFloatPoint span2, TFloatPoint run1, TFloatPoint run2,
                            bool bIncludeFirst, double nSpacing, TqvAreaSection* AAreaSection)
{
    // Checked here as well as in GetLayout, because the Draw forms can be called directly. It must
    // precede the busy object, which uses the page without a null test.
    if (!CheckLayout(nSpacing))
        return false;
    TqvPage* page = ActivePage();
    TLayoutBusy busy(page);
    const double xScale = HorizontalScale(page);
    const double yScale = page->GetScaleY();
    const double nDelta = SpacingPixels(page, nSpacing);
    if (AAreaSection) {
        // Long enough to cross the whole area; the trim cuts them back.
        const double reach = (xScale + yScale) * (ATwoWay ? 30 : 250);
        // The points are this method's own copies, so the caller's lines stay as they were. With
        // both scales at 10 the reach is 20 * 250 = 5000 one way and 20 * 30 = 600 two way. One
        // way, the run keeps its length, so its ends still bound the rows.
        ExtendLine(span1, span2, reach);
        if (ATwoWay)
            ExtendLine(run1, run2, reach);
    }
    // The base sticks are made here once, since RepeatSticks starts one spacing away from them.
    NewStick(span1, span2);
    if (ATwoWay)
        NewStick(run1, run2);

    const double a = AngleBetweenPointsUnScaled(span1, span2);
    // Steep lines are compared by Y and flat ones by X, the axis along which their ends differ
    // most. The run is compared on the other axis, as it is expected to cross the span.
    const bool steep = (a >= 45 && a <= 135) || (a >= 225 && a <= 315);
    const bool testA = steep ? span1.Y >= span2.Y : span1.X >= span2.X;
    const bool testB = steep ? run1.X >= run2.X : run1.Y >= run2.Y;
    // Whether the span repeats toward run1 on the positive side; the other
    // three repetitions follow from it.
    const bool towardRun1Pos = steep ? testA != testB : testA == testB;
    // Each side gets its own count from the distance of its run end. With distances of 40 and 60
    // and a spacing of 16, that is 2 sticks toward run1 and 3 toward run2.
    RepeatSticks(towardRun1Pos, bIncludeFirst, span1, span2, nDelta, PointToPerpSegmentDist(run1, span1, span2));
    RepeatSticks(!towardRun1Pos, bIncludeFirst, span1, span2, nDelta, PointToPerpSegmentDist(run2, span1, span2));
    if (ATwoWay) {
        // The signs swap for the crossing line: where run1 is on the span's positive side, span1
        // is on the run's negative side.
        RepeatSticks(!towardRun1Pos, bIncludeFirst, run1, run2, nDelta, PointToPerpSegmentDist(span1, run1, run2));
        RepeatSticks(towardRun1Pos, bIncludeFirst, run1, run2, nDelta, PointToPerpSegmentDist(span2, run1, run2));
    }
    // Trimming comes last because it is handed the whole item and needs the sticks to exist. It
    // still runs inside the page's update.
    if (AAreaSection)
        TrimSegmentToAreaSection(AAreaSection, this);
    return true;
}

namespace {
// Rounds the coordinates to single precision, so 0.1 becomes about 0.1000000015. Picked and passed
// coordinates both go through here.
TFloatPoint SinglePoint(double X, double Y) { return {double(float(X)), double(float(Y))}; }
}

bool TqvSegment::DrawOneWayLayout(double oSpanPnt1X, double oSpanPnt1Y, double oSpanPnt2X, double oSpanPnt2Y,
                                  double oRunPnt1X, double oRunPnt1Y, double oRunPnt2X, double oRunPnt2Y,
                                  bool bIncludeFirst, bool, double nSpacing, TqvAreaSection* AAreaSection)
{
    return DrawLayout(false, SinglePoint(oSpanPnt1X, oSpanPnt1Y), SinglePoint(oSpanPnt2X, oSpanPnt2Y),
                      SinglePoint(oRunPnt1X, oRunPnt1Y), SinglePoint(oRunPnt2X, oRunPnt2Y), bIncludeFirst, nSpacing,
                      AAreaSection);
}

bool TqvSegment::DrawTwoWayLayout(double oSpanPnt1X, double oSpanPnt1Y, double oSpanPnt2X, double oSpanPnt2Y,
                                  double oRunPnt1X, double oRunPnt1Y, double oRunPnt2X, double oRunPnt2Y,
                                  bool bIncludeFirst, bool, double nSpacing, TqvAreaSection* AAreaSection)
{
    return DrawLayout(true, SinglePoint(oSpanPnt1X, oSpanPnt1Y), SinglePoint(oSpanPnt2X, oSpanPnt2Y),
                      SinglePoint(oRunPnt1X, oRunPnt1Y), SinglePoint(oRunPnt2X, oRunPnt2Y), bIncludeFirst, nSpacing,
                      AAreaSection);
}

bool TqvSegment::GetLayout(bool ATwoWay, const QString& sSpanHint, const QString& sRunHint, bool bIncludeFirst,
                           bool bIncludeLast, double nSpacing, TqvAreaSection* AAreaSection)
{
    // Checked before the picks, so the user is not asked for two lines that could not be used.
    if (!CheckLayout(nSpacing))
        return false;
    double s[4] = {0, 0, 0, 0}, r[4] = {0, 0, 0, 0};
    // A cancelled pick ends the layout before anything is made.
    if (!LinePick()->GetLine(sSpanHint, s[0], s[1], s[2], s[3]))
        return false;
    if (!LinePick()->GetLine(sRunHint, r[0], r[1], r[2], r[3]))
        return false;
    return ATwoWay ? DrawTwoWayLayout(s[0], s[1], s[2], s[3], r[0], r[1], r[2], r[3], bIncludeFirst, bIncludeLast,
                                      nSpacing, AAreaSection)
                   : DrawOneWayLayout(s[0], s[1], s[2], s[3], r[0], r[1], r[2], r[3], bIncludeFirst, bIncludeLast,
                                      nSpacing, AAreaSection);
}

bool TqvSegment::GetOneWayLayout(const QString& sSpanHint, const QString& sRunHint, bool bIncludeFirst,
                                 bool bIncludeLast, double nSpacing, TqvAreaSection* AAreaSection)
{
    return GetLayout(false, sSpanHint, sRunHint, bIncludeFirst, bIncludeLast, nSpacing, AAreaSection);
}

bool TqvSegment::GetTwoWayLayout(const QString& sSpanHint, const QString& sRunHint, bool bIncludeFirst,
                                 bool bIncludeLast, double nSpacing, TqvAreaSection* AAreaSection)
{
    return GetLayout(true, sSpanHint, sRunHint, bIncludeFirst, bIncludeLast, nSpacing, AAreaSection);
}
