// The window start-up installs the main window's image lists: the pointer
// tools, side panels and menus that draw by index get the pictures without
// any test installing them.
#include "app/gui/qvProgramStartup.h"
#include "shell/forms/qvForm.h"
#include "shell/qvImageLists.h"
#include "shell/qvShellServices.h"
#include "workspace/tools/qvMouseAction.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgramStartup, InstallsTheImageListsTheWindowsDrawBy)
{
    SetToolBarImages(nullptr);
    ASSERT_TRUE(ToolBarImage(119).isNull());
    InitializeProgram();
    for (int index : ToolBarImages().Indexes()) {
        SCOPED_TRACE(index);
        const QImage image = ToolBarImage(index);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image, ToolBarImages().Image(index));
    }
    EXPECT_TRUE(ToolBarImage(3).isNull());
    SetToolBarImages(nullptr);
    FreeFormList();
    SetShellServices(nullptr);
}

} // namespace
