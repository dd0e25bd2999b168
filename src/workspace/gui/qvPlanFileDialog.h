#pragma once
// The pages panel's services as the program installs them: plan files are
// picked in a file dialog (until the add-pages wizard exists).
#include "model/qvServices.h"

class TqvPlanFileDialogServices : public IqvPagesPanelServices
{
public:
    QStringList AskForPlanFiles() override;
};

// Installs the file dialog as the pages panel's services (program set-up).
void InstallPlanFileDialog();
