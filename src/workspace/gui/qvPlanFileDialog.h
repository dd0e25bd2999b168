#pragma once
// The pages panel's services as the program installs them: plan files are
// picked in a file dialog (until the add-pages wizard exists); bookmarks,
// the overlay alignment and the CAD layers window come from their own units.
#include "model/qvServices.h"

class TqvPlanFileDialogServices : public IqvPagesPanelServices
{
public:
    QStringList AskForPlanFiles() override;
    void NewBookmark() override;
    bool LayersWindowExists() override;
    void ShowLayersWindow(TqvObject* APage) override;
    void CloseLayersWindow() override;
    bool OverlayAlignmentRunning() override;
    void StartOverlayAlignment(TqvObject* AOverlay) override;
};

// Installs the file dialog as the pages panel's services (program set-up).
void InstallPlanFileDialog();
