#pragma once
// The kinds that calculate as numbers and differ in how their value is
// entered or shown: colour, slider (a track bar with a stored range) and
// dimension (lengths typed as feet and inches or feet-inches-sixteenths).
#include "model/qvNumberProperty.h"

// The text of a dimension formula that is no feet-and-inches length.
extern const QString cInvalidFormat;
// The text of a dimension formula that is no feet-inches-sixteenths length.
extern const QString cInvalidFISFormat;

class TqvColorProperty : public TqvNumberProperty
{
    QV_PROPERTY_CLASS(TqvColorProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekColorEdit; }
public:
    // A formula that is neither empty nor a non-negative whole number is
    // edited as a formula instead of with the colour picker.
    void SetFormula(const QString& AValue) override;
    // A whole-number result value draws as a swatch of that colour, framed in
    // silver, 3 pixels inside the cell.
    bool DrawResult(QPainter& ACanvas, const QRect& ARect, bool AAllowStretchUp) override;
};

class TqvSliderProperty : public TqvNumberProperty
{
    QV_PROPERTY_CLASS(TqvSliderProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekTrackBar; }
public:
    // "Max", "Min", "ShowTicks" and "TickFrequency" follow the base
    // attributes; reading takes each one present.
    void SaveToXML(pugi::xml_node ANode) override;
    void SaveToNXML(pugi::xml_node ANode) override;
    void LoadFromXML(pugi::xml_node ANode) override;
    void LoadFromNXML(pugi::xml_node ANode) override;
    void GetAttributes(QStringList& AStrings) const override;
    void SetAttributes(const QStringList& AStrings) override;
    void CopyAttributesFrom(const TqvProperty* AProperty) override;

    int32_t Max() const { return FMax; }
    int32_t Min() const { return FMin; }
    bool ShowTicks() const { return FShowTicks; }
    int32_t TickFrequency() const { return FTickFrequency; }
    void SetMax(int32_t AValue) { SetField(FMax, AValue, {}); }
    void SetMin(int32_t AValue) { SetField(FMin, AValue, {}); }
    void SetShowTicks(bool AValue) { SetField(FShowTicks, AValue, {}); }
    void SetTickFrequency(int32_t AValue) { SetField(FTickFrequency, AValue, {}); }

protected:
    void WriteSliderAttributes(pugi::xml_node ANode) const;
    void ReadSliderAttributes(pugi::xml_node ANode);
    int32_t FMax = 0;
    int32_t FMin = 0;
    bool FShowTicks = false;
    int32_t FTickFrequency = 0;
};

enum TqvDimensionPropertyKind { dpkEnglish = 0, dpkFIS = 1, dpkMetric = 2 };

class TqvDimensionProperty : public TqvNumberProperty
{
    QV_PROPERTY_CLASS(TqvDimensionProperty)
    TqvEditorKind GetEditRepositoryItemClass() const override { return ekFormulaEdit; }
public:
    void Calculate(const QString& AValue, Value& AResult) override;
    // "DimensionKind" follows the base attributes; it is read before the
    // formula, so the formula calculates with the stored kind.
    void SaveToXML(pugi::xml_node ANode) override;
    void SaveToNXML(pugi::xml_node ANode) override;
    void LoadFromXML(pugi::xml_node ANode) override;
    void LoadFromNXML(pugi::xml_node ANode) override;
    void GetAttributes(QStringList& AStrings) const override;
    void SetAttributes(const QStringList& AStrings) override;
    void CopyAttributesFrom(const TqvProperty* AProperty) override;

    TqvDimensionPropertyKind DimensionKind() const { return FDimensionKind; }
    void SetDimensionKind(TqvDimensionPropertyKind AValue) { SetField(FDimensionKind, AValue, {cfNeedsInvalidate}); }
    // "English", "FIS" or "Metric"; read back ignoring case, any other text
    // leaves the kind unchanged.
    void SetKindFromString(const QString& AText);
    QString GetKindAsString() const;

protected:
    // Reads the kind, then the base element through the given path.
    void LoadWithKind(pugi::xml_node ANode, bool ANative);
    TqvDimensionPropertyKind FDimensionKind = dpkEnglish;
};
