#pragma once
// The pages panel's services as the program installs them: Add Pages (the
// Takeoff tab's and the pages panel's) opens the add pages wizard; plan
// files are picked in a file dialog where a single pick is wanted;
// bookmarks, the overlay alignment and the CAD layers window come from their
// own units.
#include "model/qvServices.h"

class TqvPlanFileDialogServices : public IqvPagesPanelServices
{
public:
    QStringList AskForPlanFiles() override;
    void AddPages() override;
    // The open job's plan room (online/qvPlanRoom).
    void ConnectToPlanroom() override;
    void GetMorePages() override;
    void NewBookmark() override;
    bool LayersWindowExists() override;
    void ShowLayersWindow(TqvObject* APage) override;
    void CloseLayersWindow() override;
    bool OverlayAlignmentRunning() override;
    void StartOverlayAlignment(TqvObject* AOverlay) override;
};

// Installs these as the pages panel's services (program set-up).
void InstallPlanFileDialog();
