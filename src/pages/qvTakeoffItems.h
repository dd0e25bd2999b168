#pragma once
// A takeoff item: one measured thing of a job (an area, a linear run, a count
// or a segment layout) whose children are its sections, one per drawn piece.
// It totals its sections' quantities for its formulas, supplies the defaults
// its sections draw with, creates new sections and brackets their recording.
#include "model/qvTreeObjects.h"
#include "pages/qvColors.h"
#include "pages/qvGeometry.h"
#include "pages/qvPoints.h"

#include <QImage>

class TqvPage;
class TqvSection;

// A quantity text of the formula functions: two decimals with "." whatever
// the locale, so that the text reads back as a number in any formula.
QString QuantityText(double AValue);

class TqvTakeoffItem : public TqvTreeObject
{
    QV_CLASS(TqvTakeoffItem)
public:
    TqvTakeoffItem();

    // Overrides.
    void OnNew() override;
    void DoUpdateRapidFireVariables(TqvProperty* AProperty) override;
    void PropertyRemoved(TqvProperty* AProperty) override;
    bool CalculateFormulaFunction(const QString& AFunction, const QString& AParams, bool APassive, Value& AResult,
                                  bool& AError) override;
    void DoOnNew(bool& Handled, const QString& DefaultPropertiesPageSetting, bool AllowNeedNewLocation,
                 bool DoEditIfNoOnNew) override
    {
        TqvTreeObject::DoOnNew(Handled, DefaultPropertiesPageSetting, AllowNeedNewLocation, DoEditIfNoOnNew);
    }
    QString AuditScaleUnits() override;
    // The units a new item's quantities are expected in: the active page's
    // scale units, else those of the item's measurement type.
    QString ExpectedScaleUnits();
    // The item's quantities are measured in AScaleUnits (its first section's
    // page): "Scale Units" keeps them as a fixed text and the standard
    // quantities' unit texts follow them.
    void MeasuredIn(const QString& AScaleUnits);

    // Introduced here, in their fixed order.
    virtual double DefaultLineWidth() const { return -1; }
    // The class of the item's sections; every item kind answers its own.
    virtual TqvClass SectionClass() const = 0;
    virtual void RecordingDone();
    virtual void RecordingStarted();
    // The section class's default transparency (a class function of the
    // section kind, answered here so that no section must exist).
    virtual int SectionDefaultTransparency() const { return 180; }

    static TqvTakeoffItem* From(TqvObject* AObject) { return dynamic_cast<TqvTakeoffItem*>(AObject); }
    // The takeoff item an object stands for: a section's item, the object itself
    // or its nearest parent that is a takeoff item (by class or by type).
    static TqvTreeObject* ItemOf(TqvTreeObject* AObject);

    // Sections.
    TqvSection* NewSection(TqvPage* APage, const QString& AName, bool Temporary);
    TqvSection* NewSectionRecord();
    static TqvSection* NewSectionRecord(TqvTakeoffItem* AItem) { return AItem ? AItem->NewSectionRecord() : nullptr; }
    TqvSection* GetFirstSection() const;
    TqvSection* GetSection(int AIndex) const;
    void GetAllSections(TqvSimpleObjectList* AList) const;
    TqvSimpleObjectList* GetAllSections() const; // caller frees
    void GetSectionsOnPage(TqvPage* APage, TqvSimpleObjectList* AList) const;
    TqvSimpleObjectList* GetSectionsOnPage(TqvPage* APage) const; // caller frees
    TqvSection* GetLastSectionOnPage(TqvPage* APage) const;
    bool HasSectionsOnPage(TqvPage* APage) const;
    bool HasSectionsSelectedOnPage(TqvPage* APage) const;

    // Counts and sums.
    int SectionsSelectedCount() const;
    int SectionsSelectedOnPageCount(TqvPage* APage) const;
    int SectionsVisibleCount() const;
    int SectionsVisibleOnPageCount(TqvPage* APage) const;
    double TakeoffSumOnPage(TqvPage* APage) const;
    TFloatRect GetBoundsOnPage(TqvPage* APage) const;

    // Visibility.
    void SetSectionsVisible(bool AVisible);
    void SetSectionsVisibleOnPage(bool AVisible, TqvPage* APage);

    // Appearance (cached properties).
    TColor GetColor();
    void SetColor(TColor AValue);
    // The colour the item and its sections draw in: "Color" when it names a
    // colour, else the takeoff default, so that nothing is painted white or
    // not at all for want of a colour.
    TColor GetDrawColor();
    // The draw colour with the alpha of the transparency.
    TColor32 GetColor32();
    int GetTransparency();
    double GetLineWidth();
    TLineSide LineSide();
    bool GetColorizeTexture();
    // A new bitmap of "Texture Image" (tinted with the item's colour when
    // asked); nil without a picture. The caller frees it.
    QImage* GetTexture(bool AColorize);

    // Nil-safe forms that answer the defaults for no item.
    static int GetTransparency(TqvTakeoffItem* AItem) { return AItem ? AItem->GetTransparency() : 180; }
    static TLineSide LineSide(TqvTakeoffItem* AItem) { return AItem ? AItem->LineSide() : lsCenter; }
    static TColor GetDrawColor(TqvTakeoffItem* AItem) { return AItem ? AItem->GetDrawColor() : clTakeoffDefault; }

private:
    // "FT" for an English item, else the setting "DEFAULTMETRICUNITS".
    QString DefaultScaleUnits();
    enum TItemCache { icColor, icTransparency, icLineWidth, icLineSide, icColorizeTexture, icCount };
    const Value& CachedValue(TItemCache ACache);
    // The descendant sections (subtract sections included) in tree order.
    void GetDescendantSections(QList<TqvSection*>& AList) const;
    // The page's sections whose nearest item is this one.
    QList<TqvSection*> PageSections(TqvPage* APage) const;

    Value FCache[icCount];
};
