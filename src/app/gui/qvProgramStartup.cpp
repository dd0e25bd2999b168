#include "app/gui/qvProgramStartup.h"

#include "app/qvStartup.h"
#include "shell/qvDialogs.h"

void InitializeProgram()
{
    InitializeProgramCore();
    InstallDialogService();
}
