#pragma once
// The cell editor of colour properties: the colour editor with the
// property's settings. In a grid cell the picker opens as soon as the editor
// is shown; a pick posts the value at once. A read-only editor does not open.
#include "editing/editors/qvPropertyEditSupport.h"
#include "shell/qvColorEdit.h"

class TqvcxColorEdit : public TqvColorEdit
{
    Q_OBJECT
public:
    explicit TqvcxColorEdit(QWidget* AParent = nullptr);

    TqvcxCustomEditProperties* ActiveProperties() { return &FProperties; }
    void SetProperties(const TqvEditProperties& ASettings) { FProperties.Assign(ASettings); }
    bool Inplace() const { return FInplace; }
    void SetInplace(bool AValue);

    // The colour the settings start from (clNone).
    TColor DefaultColor = clNone;

signals:
    // A picked value to be posted at once.
    void PostValue();

protected:
    void Picked(TColor AColor) override;
    bool CanDropDown() const override { return !FProperties.ReadOnly(); }
    void showEvent(QShowEvent* AEvent) override;

private:
    TqvcxCustomEditProperties FProperties;
    bool FInplace = false;
    bool FOpened = false;
};
