#pragma once
// What other work areas reach in the Estimating tab: the Takeoff tab's hot
// key brings it forward, and the plan view's "Go To Item in Estimating"
// shows a takeoff item's row. The program installs one object behind each
// seam; the plan-view commands object is shared, and printing and the
// plugins fill their operations in it.
#include "base/qvBaseServices.h"
#include "model/qvServices.h"

class TqvEstimatingWindow : public IqvEstimatingWindow
{
public:
    // Brings the Estimating tab to the front (nothing while it does not exist).
    void SetFocus() override;
};

class TqvProgramPlanViewCommands : public IqvPlanViewCommands
{
public:
    // The takeoff item's row in the Estimating tab (the tab comes forward
    // also when the item has no row).
    void GoToItemInEstimating(TqvObject* AItem) override;
    // The plugins' entries of the popup menu (scripting/plugins).
    void SetupPluginMenuItems(QObject* AMenu) override;
    // Ctrl+P in a plan view: the job dialogs' print dialog.
    void Print() override;
};

// Installs both objects (once, at start-up).
void InstallEstimatingServices();
