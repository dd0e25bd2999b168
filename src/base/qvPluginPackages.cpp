/*
 * Keeps the current plugin service behind one pointer, which starts at a static default object
 * whose operations only show a message.
 */
#include "base/qvPluginPackages.h"

#include "base/qvBaseServices.h"

const QString gsPluginToolsNotAvailable = QStringLiteral("The plugin tools are not available yet.");

void IqvPluginPackages::ExecuteManager() { DialogService()->ShowMessage(gsPluginToolsNotAvailable); }

bool IqvPluginPackages::ExecuteExport(QString& AFileName, bool& AUpload)
{
    // Both outputs are reset, so no earlier file name or upload choice survives a false result.
    AFileName.clear();
    AUpload = false;
    DialogService()->ShowMessage(gsPluginToolsNotAvailable);
    return false;
}

void IqvPluginPackages::ExecuteImport(const QString& AFileName)
{
    Q_UNUSED(AFileName);
    DialogService()->ShowMessage(gsPluginToolsNotAvailable);
}

namespace {
IqvPluginPackages gDefaultPluginPackages;
IqvPluginPackages* gPluginPackages = &gDefaultPluginPackages;
}

IqvPluginPackages* PluginPackages() { return gPluginPackages; }

void SetPluginPackages(IqvPluginPackages* APackages)
{
    // The object is not owned: it must stay alive while installed.
    gPluginPackages = APackages ? APackages : &gDefaultPluginPackages;
}
