#include "scripting/plugins/gui/qvPluginTools.h"

#include "scripting/plugins/gui/PluginManagerForm.h"
#include "scripting/plugins/gui/qvPluginBars.h"

void TqvPluginTools::ExecuteManager() { TPluginManagerForm::Execute(); }

void InstallPluginTools()
{
    static TqvPluginTools tools;
    SetPluginPackages(&tools);
    InstallPluginBars();
}
