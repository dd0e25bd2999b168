#pragma once
// The plugin tools of the settings work area as a service: the plugin
// manager and the export and import of plugin packages belong to the plugin
// subsystem, which installs its own implementation. Until it does, the
// default answers that they are not available, so the buttons stay disabled,
// and an operation called anyway says so.
#include <QString>

class IqvPluginPackages
{
public:
    virtual ~IqvPluginPackages() = default;
    // Whether the plugin manager can be shown.
    virtual bool ManagerAvailable() { return false; }
    // Shows the plugin manager (a single window that does not block).
    virtual void ExecuteManager();
    // Whether packages can be exported and imported.
    virtual bool PackagesAvailable() { return false; }
    // Runs the export wizard; true when a package was written, its file in
    // AFileName and in AUpload whether the user asked to upload it.
    virtual bool ExecuteExport(QString& AFileName, bool& AUpload);
    // Runs the import wizard on the package file.
    virtual void ExecuteImport(const QString& AFileName);
};
// Never nil: the default is not available.
IqvPluginPackages* PluginPackages();
// Nil installs the default.
void SetPluginPackages(IqvPluginPackages* APackages);

// What the default says when one of its operations is called anyway.
extern const QString gsPluginToolsNotAvailable;
