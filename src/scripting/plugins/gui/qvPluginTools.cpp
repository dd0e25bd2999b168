/*
 * Forwards the program's plugin manager, export and import requests to the matching dialogs;
 * InstallPluginTools publishes one static object for this before it installs the plugins' bars.
 */
#include "scripting/plugins/gui/qvPluginTools.h"

#include "scripting/plugins/gui/ExportPluginPackageForm.h"
#include "scripting/plugins/gui/ImportPluginPackageForm.h"
#include "scripting/plugins/gui/PluginManagerForm.h"
#include "scripting/plugins/gui/qvPluginBars.h"

void TqvPluginTools::ExecuteManager() { TPluginManagerForm::Execute(); }

bool TqvPluginTools::ExecuteExport(QString& AFileName, bool& AUpload)
{
    AFileName = TExportPluginPackageForm::Execute(AUpload);
    // An empty file name from the wizard becomes false.
    return !AFileName.isEmpty();
}

void TqvPluginTools::ExecuteImport(const QString& AFileName) { TImportPluginPackageForm::Execute(AFileName); }

void InstallPluginTools()
{
    static TqvPluginTools tools;
    SetPluginPackages(&tools);
    InstallPluginBars();
}
