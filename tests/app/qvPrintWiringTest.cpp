// The print commands of the application menu, the Takeoff tab and the plan
// view reach the print dialog through the objects the start-up installs,
// and what those objects answered before still answers.
#include "TempDataDir.h"
#include "WhenModal.h"
#include "app/gui/qvProgramStartup.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "estimating/PrintForm.h"
#include "estimating/qvEstimatingServices.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "model/qvJobDialogService.h"
#include "model/qvServices.h"
#include "shell/forms/qvForm.h"
#include "shell/qvProgramServices.h"
#include "shell/qvShellServices.h"
#include "storage/qvRoot.h"
#include "workspace/gui/qvPlanFileDialog.h"
#include "workspace/qvJobDialogs.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Brings up the program's core and then its windows on a temporary data folder, opens a job and
// prints by three routes: the program services, the plan view commands and the job dialogs. A
// handler queued ahead of each command closes the dialog and notes its title, so the list at the
// end shows what each route opened. The installed objects are global to the process, so the
// fixture takes them down again.
class PrintWiringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeProgramCore();
        SetActionLogFolder(Log.path());
        InitializeRoot(Data.path());
    }
    void TearDown() override
    {
        FinalizeRoot();
        EndProgramStartup();
        FreeFormList();
        SetShellServices(nullptr);
        SetFormBroadcaster(nullptr);
        SetActionLogFolder(QString());
    }
    TempDataDir Data;
    TempDataDir Log;
};

TEST_F(PrintWiringTest, EveryPrintCommandOpensThePrintDialogThroughTheInstalledObjects)
{
    InitializeProgram();
    ASSERT_NE(dynamic_cast<TqvProgramServices*>(ProgramServices()), nullptr);
    ASSERT_NE(dynamic_cast<TqvProgramPlanViewCommands*>(PlanViewCommands()), nullptr);
    ASSERT_NE(dynamic_cast<TqvProgramJobDialogs*>(JobDialogs()), nullptr);
    ASSERT_NE(dynamic_cast<TqvPlanFileDialogServices*>(PagesPanelServices()), nullptr);
    // No job is open yet. The same question is asked again after Open below and must then give
    // true, so the answer has to follow the open job.
    EXPECT_FALSE(JobDialogs()->PrintAvailable());

    TqvTreeObject* house = nullptr;
    WithoutUndo([&] {
        TqvTreeObject* jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        house = TqvTreeObject::New<TqvItem>(jobs, false, QString(), QStringLiteral("House"));
    });
    Job()->Open(house);
    // What earlier work filled in these objects still answers.
    EXPECT_TRUE(JobDialogs()->PrintAvailable());
    EXPECT_TRUE(JobDialogs()->SendFileAvailable());
    EXPECT_TRUE(JobDialogs()->AddPagesAvailable());
    EXPECT_TRUE(JobDialogs()->PlanroomAvailable());
    PlanViewCommands()->GoToItemInEstimating(nullptr);

    QStringList shown;
    // Must be called before each print command: a modal dialog keeps the command from returning
    // until something closes it. A window other than TPrintForm is closed too, so a wrong dialog
    // shows up as a wrong title in the list and not as a hang.
    const auto closeNext = [&shown] {
        whenModal([&shown](QWidget* w) {
            shown << w->windowTitle();
            if (auto* f = qobject_cast<TPrintForm*>(w))
                f->btnClose->click();
            else
                w->close();
        });
    };
    closeNext();
    ProgramServices()->PrintDialog();
    closeNext();
    PlanViewCommands()->Print();
    closeNext();
    JobDialogs()->Print();
    EXPECT_EQ(shown, QStringList({"Print", "Print", "Print"}));
    Job()->Close();
}

} // namespace
