#pragma once
// The segment kind: a takeoff item whose sections are sticks of two points
// (joists, rafters, studs, rebar), drawn with the linear band and never
// closed. The item lays out rows and grids of sticks at a spacing across a
// run (qvSegmentLayout.cpp) and trims them to area sections (qvSegmentTrim).
#include "pages/qvLinearBand.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"

class TqvAreaSection;

class TqvSegment : public TqvTakeoffItem
{
    QV_CLASS(TqvSegment)
public:
    TqvClass SectionClass() const override;
    int SectionDefaultTransparency() const override;

    // Layouts on the active page (points in its image pixels). Each first
    // checks that the page has a scale ("No scale factor assigned to page.  "
    // and false when both scales are 0) and that the spacing is above 0
    // ("The spacing must be greater than 0." and false). nSpacing is in
    // inches on "English" pages, else in the page's scale unit. bIncludeFirst
    // adds one stick at the very end of each side when the run is not a whole
    // number of spacings; bIncludeLast has no effect. With an area section
    // the sticks reach beyond it and are trimmed to it.
    //
    // The Get forms pick the span line and then the run line with the plan
    // view's line tool; a cancelled pick ends the layout with false and
    // creates nothing.
    bool GetOneWayLayout(const QString& sSpanHint, const QString& sRunHint, bool bIncludeFirst, bool bIncludeLast,
                         double nSpacing, TqvAreaSection* AAreaSection);
    bool GetTwoWayLayout(const QString& sSpanHint, const QString& sRunHint, bool bIncludeFirst, bool bIncludeLast,
                         double nSpacing, TqvAreaSection* AAreaSection);
    // The span stick repeated toward both ends of the run line.
    bool DrawOneWayLayout(double oSpanPnt1X, double oSpanPnt1Y, double oSpanPnt2X, double oSpanPnt2Y,
                          double oRunPnt1X, double oRunPnt1Y, double oRunPnt2X, double oRunPnt2Y, bool bIncludeFirst,
                          bool bIncludeLast, double nSpacing, TqvAreaSection* AAreaSection);
    // The one-way rows plus the run stick repeated toward both span ends.
    bool DrawTwoWayLayout(double oSpanPnt1X, double oSpanPnt1Y, double oSpanPnt2X, double oSpanPnt2Y,
                          double oRunPnt1X, double oRunPnt1Y, double oRunPnt2X, double oRunPnt2Y, bool bIncludeFirst,
                          bool bIncludeLast, double nSpacing, TqvAreaSection* AAreaSection);
    // Floor(nPointDist / nDelta) sticks on the active page, the i-th the line
    // oSpan1-oSpan2 moved i x nDelta to the side of ParallelLine_Pos (or
    // _Neg); with bIncludeFirst first one at nPointDist when the rest is more
    // than one pixel.
    bool RepeatSticks_Pos(bool bIncludeFirst, const TFloatPoint& oSpan1, const TFloatPoint& oSpan2, double nDelta,
                          double nPointDist);
    bool RepeatSticks_Neg(bool bIncludeFirst, const TFloatPoint& oSpan1, const TFloatPoint& oSpan2, double nDelta,
                          double nPointDist);

private:
    bool DrawLayout(bool ATwoWay, TFloatPoint span1, TFloatPoint span2, TFloatPoint run1, TFloatPoint run2,
                    bool bIncludeFirst, double nSpacing, TqvAreaSection* AAreaSection);
    bool RepeatSticks(bool APositive, bool bIncludeFirst, const TFloatPoint& oSpan1, const TFloatPoint& oSpan2,
                      double nDelta, double nPointDist);
    bool GetLayout(bool ATwoWay, const QString& sSpanHint, const QString& sRunHint, bool bIncludeFirst,
                   bool bIncludeLast, double nSpacing, TqvAreaSection* AAreaSection);
    // The messages of the layouts' checks; false when the layout must stop.
    bool CheckLayout(double nSpacing);
    // A new stick on the active page.
    TqvSection* NewStick(const TFloatPoint& P1, const TFloatPoint& P2);
};

class TqvSegmentSection : public TqvSection
{
    QV_CLASS(TqvSegmentSection)
public:
    TqvSegmentSection();

    void DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection) override;
    TRecordOptions ClassRecordOptionsOf() const override { return ClassRecordOptions(); }
    int DefaultTransparencyOf() const override { return DefaultTransparency(); }
    bool HitTest(const TFloatPoint& APoint, double AScale) override;
    bool GetSnapPoint(const TFloatPoint& AReferencePoint, TFloatPoint& APoint, double ADistance) override;

    // Two points a stick, a new stick after each, point to point only.
    static TRecordOptions ClassRecordOptions();
    // The setting "DefaultSegmentTransparency".
    static int DefaultTransparency();

    QString GetFillType() { return FBand.GetFillType(); }
    const TPatternFillLines& GetPatternFillLines() { return FBand.GetPatternFillLines(); }
    double GetPatternScale() { return FBand.GetPatternScale(); }
    TColor GetPatternColor() { return FBand.GetPatternColor(); }
    int GetPatternTransparency() { return FBand.GetPatternTransparency(); }
    void RecalcPolyPoints() { FBand.RecalcPolyPoints(false); }
    const TArrayOfArrayOfFloatPoint& PolyPoints() const { return FBand.PolyPoints(); }

private:
    TqvLinearBand FBand{this};
};

// Registers TqvSegment and TqvSegmentSection.
void RegisterSegmentClasses();
