#pragma once
// The count kind: a takeoff item whose sections are clicks on a page, each
// click drawn as a symbol (a filled circle, a polygon shape or a picture),
// sized on screen or in real units and turned per point. The item draws its
// symbol into a rectangle for the page legend.
#include "pages/qvSections.h"
#include "pages/qvTakeoffItems.h"

#include <QImage>
#include <memory>

// The parsed symbol shape: "Points" XML with "Point" children ("X", "Y"),
// closed by a copy of the first point and centred on its centroid. Numbers
// are read with "." and with the user's decimal separator.
struct TqvSymbolShape
{
    TArrayOfFloatPoint Points;
    // Bounds of the centred shape before sizing and turning.
    TFloatRect Bounds;
    void Parse(const QString& AXMLData);
    // Sizes to ASymbolWidth x ASymbolHeight keeping the aspect when one is 0,
    // then turns by a positive ARotate about (0, 0).
    void SizeAndRotate(double ASymbolWidth, double ASymbolHeight, double ARotate);
    // A shape that can be drawn: points and bounds of some width and height.
    bool Drawable() const;
};

class TqvCount : public TqvTakeoffItem
{
    QV_CLASS(TqvCount)
public:
    TqvCount();
    ~TqvCount() override;

    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    void PropertyRemoved(TqvProperty* AProperty) override;
    TqvClass SectionClass() const override;
    int SectionDefaultTransparency() const override;

    void UpdateSymbolShapeFromXML(const QString& AXMLData);
    QString GetSymbolType();
    // The picture prepared for drawing (turned by "Symbol Rotate"); nil
    // without one. Owned by the item.
    QImage* GetSymbolIcon();
    double GetSymbolRotate();
    TFloatRect GetSymbolIconRect(const TFloatPoint& AReferencePoint);
    double GetSymbolHeight();
    double GetSymbolWidth();
    bool GetScaled();
    const TArrayOfFloatPoint& GetSymbolShapePoints();
    TFloatRect GetSymbolShapePointsBounds() { GetSymbolShapePoints(); return FShape.Bounds; }
    QString GetSymbolShape();
    // The item's symbol fitted into ARect of ABitmap (legend swatches).
    void DrawShape(QImage& ABitmap, const TRect& ARect);

private:
    enum TCountCache { ccSymbolType, ccSymbolRotate, ccSymbolWidth, ccSymbolHeight, ccScaled, ccSymbolShape, ccCount };
    const Value& Cached(TCountCache ACache);
    void UpdateCaches(TqvProperty* AProperty, bool ARemoved);

    Value FCache[ccCount];
    bool FSymbolShapeValid = false;
    TqvSymbolShape FShape;
    std::unique_ptr<QImage> FSymbolIcon;
};

class TqvCountSection : public TqvSection
{
    QV_CLASS(TqvCountSection)
public:
    TqvCountSection();
    ~TqvCountSection() override;

    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    void PropertyRemoved(TqvProperty* AProperty) override;
    TRecordOptions GetRecordOptions() const override;
    void DoDraw(QImage& ABuffer, const TFloatRect& AViewRect, bool AHideSelection) override;
    TRecordOptions ClassRecordOptionsOf() const override { return ClassRecordOptions(); }
    int DefaultTransparencyOf() const override { return DefaultTransparency(); }
    TqvPoint* PointHitTest(const TFloatPoint& APoint, double AScale) override;
    bool EdgeHitTest(const TFloatPoint&, TFloatPoint&, int&, double) override { return false; }
    bool HitTest(const TFloatPoint& APoint, double AScale) override;
    QString MouseHintText() override;

    static TRecordOptions ClassRecordOptions();
    // The setting "DefaultCountTransparency".
    static int DefaultTransparency();

    int GetPointSize();
    QString GetSymbolType();
    // "Symbol Width" / "Symbol Height" in page pixels; the properties are
    // made (linked to the item's) when missing.
    double GetSymbolWidth();
    QString GetSymbolWidthUnits();
    double GetSymbolHeight();
    QString GetSymbolHeightUnits();
    QString GetSymbolShape();
    double GetSymbolRotate();
    bool GetScaled();
    // Scaled, on a page scaled in some axis, with a symbol size.
    bool GetDoAsScaled();
    QImage* GetSymbolIcon();
    TFloatRect GetSymbolIconRect(const TFloatPoint& AReferencePoint, double ARotate);
    const TArrayOfFloatPoint& GetSymbolShapePoints();
    TFloatRect GetSymbolShapePointsBounds() { GetSymbolShapePoints(); return FShape.Bounds; }
    void UpdateSymbolShapeFromXML(const QString& AXMLData);

private:
    enum TCountCache { ccPointSize, ccSymbolType, ccSymbolWidth, ccSymbolHeight, ccSymbolShape, ccSymbolRotate, ccScaled,
                       ccCount };
    const Value& Cached(TCountCache ACache);
    void UpdateCaches(TqvProperty* AProperty, bool ARemoved);
    void AssureSymbolSizeProperty(const char* AFlat, const char* AName);
    // The points drawn: the floating point of a running recording is left
    // out unless Shift is held.
    int DrawnPointCount();

    Value FCache[ccCount];
    QString FSymbolWidthUnits, FSymbolHeightUnits;
    bool FSymbolShapeValid = false;
    TqvSymbolShape FShape;
    std::unique_ptr<QImage> FSymbolIcon;
};

// Registers TqvCount and TqvCountSection.
void RegisterCountClasses();
