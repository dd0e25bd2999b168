#pragma once
// The linear kind: a takeoff item whose sections are runs along a page (walls,
// pipes, trim), open or closed, measured by their length and drawn as a band
// of the line width or as a thin line.
#include "pages/qvLinearBand.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"

class TqvLinear : public TqvTakeoffItem
{
    QV_CLASS(TqvLinear)
public:
    TqvClass SectionClass() const override;
    int SectionDefaultTransparency() const override;
};

class TqvLinearSection : public TqvSection
{
    QV_CLASS(TqvLinearSection)
public:
    TqvLinearSection();

    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    void PropertyRemoved(TqvProperty* AProperty) override;
    void DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection) override;
    bool GetClosed() const override;
    void SetClosed(bool AValue) override;
    void RecordingModeChanged(TqvRecordMode ARecordMode) override;
    void RecordingStarted(TqvRecordMode ARecordMode) override;
    int DefaultTransparencyOf() const override { return DefaultTransparency(); }
    bool HitTest(const TFloatPoint& APoint, double AScale) override;
    bool GetSnapPoint(const TFloatPoint& AReferencePoint, TFloatPoint& APoint, double ADistance) override;
    // Normal and arc points; one less when open (never below 0).
    int SegmentCount() override;

    // The setting "DefaultLinearTransparency".
    static int DefaultTransparency();

    QString GetFillType() { return FBand.GetFillType(); }
    const TPatternFillLines& GetPatternFillLines() { return FBand.GetPatternFillLines(); }
    double GetPatternScale() { return FBand.GetPatternScale(); }
    TColor GetPatternColor() { return FBand.GetPatternColor(); }
    int GetPatternTransparency() { return FBand.GetPatternTransparency(); }
    void RecalcPolyPoints() { FBand.RecalcPolyPoints(GetClosed()); }
    const TArrayOfArrayOfFloatPoint& PolyPoints() const { return FBand.PolyPoints(); }

private:
    // Cache of "Closed": pending until read, empty when removed.
    mutable Value FClosed;
    TqvLinearBand FBand{this};
};

// Registers TqvLinear and TqvLinearSection.
void RegisterLinearClasses();
