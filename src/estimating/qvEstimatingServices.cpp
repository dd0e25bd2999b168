/*
 * Passes requests from other work areas on to the estimating form, the plugins and the job
 * dialogs, through two objects that InstallEstimatingServices registers.
 */
#include "estimating/qvEstimatingServices.h"

#include "estimating/EstimatingForm.h"
#include "model/qvJobDialogService.h"
#include "model/qvTreeObjects.h"
#include "scripting/plugins/qvPlugins.h"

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

void TqvProgramPlanViewCommands::SetupPluginMenuItems(QObject* AMenu) { ::SetupPluginMenuItems(AMenu); }
void TqvProgramPlanViewCommands::Print() { JobDialogs()->Print(); }

void InstallEstimatingServices()
{
    // Static, because the setters receive bare addresses that must outlive this call.
    static TqvEstimatingWindow window;
    static TqvProgramPlanViewCommands commands;
    SetEstimatingWindow(&window);
    SetPlanViewCommands(&commands);
}
