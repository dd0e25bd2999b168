#pragma once
// The plugin tools of the settings work area: the plugin manager and the
// export and import of plugin packages. Installed once at start-up as the
// program's plugin tools service, together with the plugins' ribbon buttons
// and plan-view menu entries.
#include "base/qvPluginPackages.h"

class TqvPluginTools : public IqvPluginPackages
{
public:
    bool ManagerAvailable() override { return true; }
    // Shows the plugin manager (TPluginManagerForm::Execute).
    void ExecuteManager() override;
    bool PackagesAvailable() override { return true; }
    // The export wizard (TExportPluginPackageForm::Execute).
    bool ExecuteExport(QString& AFileName, bool& AUpload) override;
    // The import of the package file (TImportPluginPackageForm::Execute).
    void ExecuteImport(const QString& AFileName) override;
};

// Installs TqvPluginTools behind SetPluginPackages and the plugins' windows
// (InstallPluginBars).
void InstallPluginTools();
