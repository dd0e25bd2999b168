#include "editing/editors/qvPropertyEditSupport.h"

void TqvcxCustomEditProperties::Assign(const TqvEditProperties& ASource)
{
    FSettings = ASource;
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
