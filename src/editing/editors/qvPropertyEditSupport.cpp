/*
 * Keeps an editor's private copy of its settings in step with the property it edits, and paints
 * cells that properties draw themselves. Each path that changes the settings ends in Changed, so
 * the editor can adapt.
 */
#include "editing/editors/qvPropertyEditSupport.h"

#include <QPainter>
#include <QStyleOptionViewItem>

void TqvcxCustomEditProperties::Assign(const TqvEditProperties& ASource)
{
    FSettings = ASource;
    // The plain pointer is cleared so that it cannot outlive the property; FProperty holds the
    // guarded reference instead.
    FSettings.qvProperty = nullptr;
    FProperty = ASource.SupportsPropertyEdit() ? ASource.qvProperty : nullptr;
    Changed();
}

void TqvcxCustomEditProperties::Assign(const TqvcxCustomEditProperties& ASource)
{
    FSettings = ASource.FSettings;
    FProperty = ASource.FProperty.Get();
    HideButtonsIfInplace = ASource.HideButtonsIfInplace;
    Changed();
}

void TqvcxCustomEditProperties::SetProperty(TqvProperty* AValue)
{
    if (AValue == FProperty.Get())
        return;
    FProperty = AValue;
    FSettings.ReadOnly = PropertyLocked(AValue);
    Changed();
}

bool PropertyLocked(const TqvProperty* AProperty)
{
    return AProperty && (AProperty->UserLocked() || AProperty->SystemLocked());
}

bool DrawPropertyCell(QPainter* APainter, const QStyleOptionViewItem& AOption, TqvProperty* AProperty, bool AFormula)
{
    if (!APainter || !AProperty)
        return false;
    APainter->save();
    APainter->setBrush(AOption.state & QStyle::State_Selected ? AOption.palette.highlight() : AOption.palette.base());
    bool drawn = false;
    try {
        // An exception leaves drawn false, and the painter state is still restored below.
        drawn = AFormula ? AProperty->DrawFormula(*APainter, AOption.rect)
                         : AProperty->DrawResult(*APainter, AOption.rect, false);
    } catch (const std::exception&) {
        // Drawn as text then.
    }
    APainter->restore();
    return drawn;
}
