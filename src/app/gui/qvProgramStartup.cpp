#include "app/gui/qvProgramStartup.h"

#include "app/qvStartup.h"
#include "shell/forms/qvForm.h"
#include "shell/qvDialogs.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvKeyRouting.h"
#include "shell/qvShellServices.h"

void InitializeProgram()
{
    InitializeProgramCore();
    InstallDialogService();
    // The real broadcaster in place of the headless core's none, the idle
    // queue behind the model's idle seam, and the one key filter.
    InstallFormList();
    InstallShellServices();
    InstallIdleEvents();
    InstallKeyRouting();
}
