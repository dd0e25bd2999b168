#pragma once
// The area kind: an area takeoff item whose sections are closed polygons on a
// page, from which area cut-outs are taken away. This is the model half: the
// class identifiers, the cached fill settings, quantities and hit tests. The
// fills and outlines are drawn by the area drawing.
#include "pages/qvHatchPattern.h"
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"

class TqvAreaSection;

class TqvArea : public TqvTakeoffItem
{
    QV_CLASS(TqvArea)
public:
    TqvClass SectionClass() const override;
    int SectionDefaultTransparency() const override;
};

class TqvAreaSection : public TqvSection
{
    QV_CLASS(TqvAreaSection)
public:
    TqvAreaSection();

    void PropertyRemoved(TqvProperty* AProperty) override;
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    bool GetClosed() const override { return true; }
    int DefaultTransparencyOf() const override { return DefaultTransparency(); }
    // Fill, outline and selection ring (pages/qvAreaDraw.cpp).
    void DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection) override;
    void DrawHighlight(QImage& ABuffer, const TFloatRect& AViewRect) override;
    bool HitTest(const TFloatPoint& APoint, double AScale) override;
    TqvClass GetSubtractSectionClassOf() const override;
    // The points as counted by the point list.
    int SegmentCount() override { return GetPoints()->PointCount(); }

    // The setting "DefaultAreaTransparency".
    static int DefaultTransparency();

    // Cached fill settings.
    QString GetFillType();
    QString GetHatchPattern();
    double GetPatternScale();
    TColor GetPatternColor();
    int GetPatternTransparency();
    // The hatch pattern parsed once until "HatchPattern" changes.
    const TPatternFillLines& GetPatternFillLines();

private:
    enum TFillCache { fcFillType, fcHatchPattern, fcPatternScale, fcPatternColor, fcPatternTransparency, fcCount };
    const Value& CachedFill(TFillCache ACache);
    Value FFill[fcCount];
    TPatternFillLines FPatternFillLines;
    bool FPatternLinesValid = false;
};

class TqvAreaSubtractSection : public TqvSubtractSection
{
    QV_CLASS(TqvAreaSubtractSection)
public:
    void OnNew() override;
    void DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection) override;
    bool GetClosed() const override { return true; }
    void DrawHighlight(QImage& ABuffer, const TFloatRect& AViewRect) override;
    bool HitTest(const TFloatPoint& APoint, double AScale) override;
};

// Registers TqvArea, TqvAreaSection and TqvAreaSubtractSection (in this order).
void RegisterAreaClasses();
