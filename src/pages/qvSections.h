#pragma once
// A section: one drawn piece of a takeoff item on one page, whose quantities
// (area, linear total, point count, segment count) follow from its points and
// its page's scale. A subtract section is a cut-out drawn inside a section:
// its child, whose area counts negative. Sections also run their item's
// digitizer scripts.
#include "pages/qvDrawObjects.h"

class TqvTakeoffItem;
class TqvSubtractSection;

// Whether AObject is a label of a section: a draw object of type "Label", or
// of the type a section gives the labels it makes ("Area Label", "Subtract
// Area Label"), which a job without those types in its library does not know
// as labels.
bool IsSectionLabel(const TqvTreeObject* AObject);

// The cut-outs of a section (non-owning).
class TqvSimpleSectionList : public TqvSimpleObjectList
{
public:
    TqvSubtractSection* GetItem(int Index) const;
    TqvSubtractSection* operator[](int Index) const { return GetItem(Index); }
};

class TqvSection : public TqvDrawObject
{
    QV_CLASS(TqvSection)
public:
    TqvSection();
    ~TqvSection() override;

    // Overrides of the draw object.
    void SetSelected(bool Value) override;
    void DoChanged(TChangedFlags AFlags) override;
    void DoAdded() override;
    void DoBeforeRemoved() override;
    void Delete() override;
    void OnNew() override;
    bool CalculateFormulaFunction(const QString& AFunction, const QString& AParams, bool APassive, Value& AResult,
                                  bool& AError) override;
    void DoOnDelete() override;
    int GetDefaultTransparency() const override;
    double DefaultLineWidth() const override;
    TLineSide DefaultLineSide() const override;
    bool DefaultColorizeTexture() const override;
    double GetTextureHeight() override;
    double GetTextureWidth() override;
    void OnNewPoint(TqvPoint* APoint) override;
    void PointChanged(TqvObject* APoint) override;
    void ScaleChanged() override;
    void RecordingStarted(TqvRecordMode ARecordMode) override;
    void RecordingDone(bool& GotFreed) override;
    bool DefaultMoveLock() const override;
    void BeforePointDelete(TqvPoint* APoint) override;
    void PointDeleted() override;
    void DoOnPointsMoved() override;
    void DoOnStartRecording() override;
    QString MouseHintText() override;
    QImage* GetTexture(bool AColorize) override;

    // Introduced here, in their fixed order.
    virtual TqvClass GetSubtractSectionClassOf() const { return GetSubtractSectionClass(); }
    virtual double Area();
    virtual int SegmentCount();

    static TqvClass GetSubtractSectionClass();

    // Quantities.
    double Linear();
    int PointCount();

    TqvSubtractSection* NewSubtractSection();
    TqvTakeoffItem* ParentTakeoffItem() const;
    static TqvTakeoffItem* ParentTakeoffItem(const TqvSection* ASection)
    {
        return ASection ? ASection->ParentTakeoffItem() : nullptr;
    }
    TqvTakeoffItem* PreviousParentTakeoffItem() const;
    TqvSimpleSectionList* SubtractSections() const { return FSubtractSections; }
    // The colour the section draws in: its own "Color" when that names a
    // colour, else (for a cut-out) its section's, else its item's draw colour
    // (the takeoff default without either). Read once per drawing.
    TColor GetDrawColor();
    // The draw colour with the alpha of the transparency.
    TColor32 GetColor32();

    bool GetLabelsVisible();
    void SetLabelsVisible(bool AValue);

    // Runs the item's script property of that name with the constants
    // "SectionPath", "SectionGUID" and "Section"; nothing without one.
    void ExecuteDigitizerScript(const QString& AScriptName, const QStringList& AParams, QVariant& AResult);
    void ExecuteDigitizerScript(const QString& AScriptName, const QStringList& AParams = {});

protected:
    // The page's scales (1 and 1 without a page).
    void PageScales(double& AScaleX, double& AScaleY) const;
    // The polygon area of the section and its cut-outs, unsigned.
    double SectionArea();
    void InvalidateQuantities();

    TqvSimpleSectionList* FSubtractSections = nullptr;
    TqvTakeoffItem* FPreviousParentTakeoffItem = nullptr;

private:
    // The page whose units the section's quantities are in: its own, or the
    // page of the section it cuts.
    TqvPage* UnitsPage() const;
    // A new first section gives its item its page's "Scale Units" once it is
    // kept: at its first placed point, or when a recording ends with it.
    void DecideItemUnits();
    bool FDecidesItemUnits = false;
    bool FBeingRecorded = false;
};

class TqvSubtractSection : public TqvSection
{
    QV_CLASS(TqvSubtractSection)
public:
    ~TqvSubtractSection() override;
    void DoChanged(TChangedFlags AFlags) override;
    void DoAdded() override;
    void DoBeforeRemoved() override;
    bool HitTest(const TFloatPoint& APoint, double AScale) override { return false; }
    void PointDeleted() override;
    void PointsReloaded() override;
    double Area() override;

    // The section this one cuts (its nearest section ancestor).
    TqvSection* CutSection() const;
    // The section it joined is going away.
    void ForgetSection(const TqvSection* ASection)
    {
        if (FJoined == ASection)
            FJoined = nullptr;
    }

private:
    TqvSection* FJoined = nullptr;
};

inline TqvSection* AsSection(TqvObject* AObject) { return dynamic_cast<TqvSection*>(AObject); }
