// The plugin tools service: until the plugin subsystem installs its own,
// nothing is offered and an operation called anyway says so and does
// nothing; installing nil brings the default back.
#include "ScriptedDialogService.h"
#include "base/qvPluginPackages.h"

#include <gtest/gtest.h>

namespace {

class OfferedPackages : public IqvPluginPackages
{
public:
    bool PackagesAvailable() override { return true; }
};

TEST(PluginPackages, TheDefaultOffersNothingAndSaysSo)
{
    ScriptedDialogService dialogs;
    IqvPluginPackages* tools = PluginPackages();
    ASSERT_NE(tools, nullptr);
    EXPECT_FALSE(tools->ManagerAvailable());
    EXPECT_FALSE(tools->PackagesAvailable());
    QString file = QStringLiteral("stale.VornePluginPackage");
    bool upload = true;
    EXPECT_FALSE(tools->ExecuteExport(file, upload));
    EXPECT_TRUE(file.isEmpty());
    EXPECT_FALSE(upload);
    tools->ExecuteManager();
    tools->ExecuteImport(QStringLiteral("x.VornePluginPackage"));
    EXPECT_EQ(dialogs.Messages, QStringList(3, gsPluginToolsNotAvailable));

    OfferedPackages offered;
    SetPluginPackages(&offered);
    EXPECT_TRUE(PluginPackages()->PackagesAvailable());
    SetPluginPackages(nullptr);
    EXPECT_FALSE(PluginPackages()->PackagesAvailable());
}

} // namespace
