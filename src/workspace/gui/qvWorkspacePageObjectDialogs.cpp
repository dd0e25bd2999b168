#include "workspace/gui/qvWorkspacePageObjectDialogs.h"

#include "workspace/gui/ConfirmDimForm.h"
#include "workspace/gui/ScaleDisclaimerForm.h"

bool TqvWorkspacePageObjectDialogs::ConfirmDimension(TqvTreeObject* ADimension)
{
    return TConfirmDimForm::Execute(ADimension);
}

void InstallWorkspacePageObjectDialogs()
{
    static TqvWorkspacePageObjectDialogs dialogs;
    SetPageObjectDialogs(&dialogs);
    InstallScaleDisclaimerForm();
}
