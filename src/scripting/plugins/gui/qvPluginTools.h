#pragma once
// The plugin tools of the settings work area: the plugin manager (package
// export and import are added here by their own subsystem). Installed once
// at start-up as the program's plugin tools service, together with the
// plugins' ribbon buttons and plan-view menu entries.
#include "base/qvPluginPackages.h"

class TqvPluginTools : public IqvPluginPackages
{
public:
    bool ManagerAvailable() override { return true; }
    // Shows the plugin manager (TPluginManagerForm::Execute).
    void ExecuteManager() override;
};

// Installs TqvPluginTools behind SetPluginPackages and the plugins' windows
// (InstallPluginBars).
void InstallPluginTools();
