#pragma once
// How an in-place editor learns the property it edits, and the editor's own
// copy of the settings it was given (an editor never holds the property's
// cached settings object: the property may free that at its next request).
#include "model/qvEditProperties.h"
#include "model/qvObjectGuard.h"
#include "model/qvProperties.h"

#include <functional>

class IqvPropertyEditSupport
{
public:
    virtual ~IqvPropertyEditSupport() = default;
    virtual void SetProperty(TqvProperty* Value) = 0;
    virtual TqvProperty* GetProperty() const = 0;
};

// The settings of one editor of the program's family: a copy of the
// property's settings with the edited property held guarded (nil once it
// is freed, or when the editor is used without a property).
class TqvcxCustomEditProperties : public IqvPropertyEditSupport
{
public:
    TqvcxCustomEditProperties() : FSettings(ekPlain) {}

    // Copies the settings and, from the program's own families, the property.
    void Assign(const TqvEditProperties& ASource);
    void Assign(const TqvcxCustomEditProperties& ASource);

    // Nothing when AValue is the property already held; otherwise it is
    // held, ReadOnly follows its locks and the editor applies the change.
    void SetProperty(TqvProperty* AValue) override;
    TqvProperty* GetProperty() const override { return FProperty.Get(); }
    TqvProperty* qvProperty() const { return FProperty.Get(); }

    // The copied settings; their own qvProperty is always nil here.
    const TqvEditProperties& Settings() const { return FSettings; }
    TqvEditProperties& Settings() { return FSettings; }
    TqvEditorKind Kind() const { return FSettings.Kind; }
    bool ReadOnly() const { return FSettings.ReadOnly; }
    bool ImmediatePost() const { return FSettings.ImmediatePost; }

    // Memo editors: buttons only while the memo is a grid's in-place editor.
    bool HideButtonsIfInplace = true;

    // The editor's answer to a change of these settings.
    std::function<void()> OnChanged;

protected:
    // Tells the editor that the settings changed.
    void Changed()
    {
        if (OnChanged)
            OnChanged();
    }
private:
    TqvEditProperties FSettings;
    TqvGuardedRef<TqvProperty> FProperty;
};

// True when the property is user-locked or system-locked: the editors' buttons
// then do nothing.
bool PropertyLocked(const TqvProperty* AProperty);

class QPainter;
class QStyleOptionViewItem;
// Paints a grid's value cell as the property draws itself (a colour as its
// swatch, a picture), over the cell's background: its result, or with
// AFormula its formula. False when the property draws nothing itself: the
// grid then shows the cell's text.
bool DrawPropertyCell(QPainter* APainter, const QStyleOptionViewItem& AOption, TqvProperty* AProperty, bool AFormula);
