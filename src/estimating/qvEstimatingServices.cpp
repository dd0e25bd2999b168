#include "estimating/qvEstimatingServices.h"

#include "estimating/EstimatingForm.h"
#include "model/qvJobDialogService.h"
#include "model/qvTreeObjects.h"

void TqvEstimatingWindow::SetFocus()
{
    if (EstimatingForm)
        EstimatingForm->SetFocus();
}

void TqvProgramPlanViewCommands::GoToItemInEstimating(TqvObject* AItem)
{
    if (EstimatingForm)
        EstimatingForm->GoToItem(AsTreeObject(AItem));
}

void TqvProgramPlanViewCommands::Print() { JobDialogs()->Print(); }

void InstallEstimatingServices()
{
    static TqvEstimatingWindow window;
    static TqvProgramPlanViewCommands commands;
    SetEstimatingWindow(&window);
    SetPlanViewCommands(&commands);
}
