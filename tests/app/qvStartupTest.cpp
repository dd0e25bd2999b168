// The program's start-up wiring: everything main installs is there for the
// program, not only for tests that install it themselves.
#include "estimating/qvEstimatingServices.h"
#include "TempDataDir.h"
#include "app/gui/qvProgramStartup.h"
#include "shell/forms/qvForm.h"
#include "shell/qvIdleEvents.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "base/qvSystem.h"
#include "base/qvWindows.h"
#include "jobs/AddPagesUnit.h"
#include "jobs/NewJobUnit.h"
#include "jobs/import8/Import8Unit.h"
#include "jobs/OpenJobUnit.h"
#include "jobs/qvJobLocations.h"
#include "jobs/qvArchiveImports.h"
#include "shell/qvInstanceHandover.h"
#include "shell/qvProgramServices.h"
#include <QLineEdit>
#include "model/qvAlias.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvJobDialogService.h"
#include "model/qvServices.h"
#include "workspace/gui/qvPlanFileDialog.h"
#include "workspace/qvJobDialogs.h"
#include "model/qvItems.h"
#include "model/qvNumberProperty.h"
#include "model/qvSettings.h"
#include "model/qvTreeLoading.h"
#include "pages/qvDrawObjects.h"
#include "pages/qvPage.h"
#include "scripting/qvScript.h"
#include "scripting/plugins/gui/qvPluginBars.h"
#include "scripting/plugins/gui/qvPluginTools.h"
#include "scripting/plugins/qvPlugins.h"
#include "base/qvPluginPackages.h"
#include "model/qvScriptProperty.h"
#include "shell/qvProgramServices.h"
#include <typeinfo>
#include "storage/qvRoot.h"

#include <gtest/gtest.h>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

class CountingForms : public IqvFormBroadcaster
{
public:
    int LocalizeCount = 0;
    void Localize() override { ++LocalizeCount; }
};

class StartupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeProgramCore();
        SetActionLogFolder(Log.path());
        // As main does: the wiring, then the root on the data folder.
        InitializeRoot(Data.path());
    }
    void TearDown() override
    {
        FinalizeRoot();
        EndProgramStartup();
        SetFormBroadcaster(nullptr);
        SetActionLogFolder(QString());
    }
    TempDataDir Data;
    TempDataDir Log;
};

TEST_F(StartupTest, StartUpShowsTheWaitCursorUntilItEnds)
{
    EXPECT_EQ(ScreenCursor(), crWaitGreenSticky);
    EndProgramStartup();
    EXPECT_EQ(ScreenCursor(), crDefault);
    EXPECT_FALSE(StartingUp);
}

TEST_F(StartupTest, SettingsReachTheUnitsBelowThem)
{
    ASSERT_NE(Settings(), nullptr);
    Settings()->SetSetting(QStringLiteral("CUSTOMERNUM"), Value(QStringLiteral("C-77")), false);
    EXPECT_TRUE(CommonUrlParams(false).contains(QStringLiteral("Customer=C-77"))) << CommonUrlParams(false).toStdString();

    auto* item = TqvTreeObject::New<TqvItem>(Root(), false, QString(), QStringLiteral("Colours"));
    auto* colour = item->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("C"),
                                           QStringLiteral("[!RandomColor]"));
    EXPECT_NE(colour->ResultAsFloat(), 0.0) << "the colour cycle of the settings";

    Settings()->SetSetting(QStringLiteral("NODESIZE"), Value(9), false);
    auto* page = TqvTreeObject::New<TqvPage>(item, false, QString(), QStringLiteral("P1"));
    auto* mark = TqvDrawObject::NewOnPage<TqvDrawObject>(item, page, QStringLiteral("Mark"));
    EXPECT_EQ(mark->GetNodeSize(), 9);
    TqvSimpleTreeObjectList onPage;
    item->GetAllDrawObjectChildrenOnPage(page, &onPage);
    EXPECT_EQ(onPage.Count(), 1);
}

TEST_F(StartupTest, LoadingStaysResponsiveWhileStartingAndLanguageReachesTheForms)
{
    ASSERT_TRUE(ProcessMessagesWhileLoadingTreeHook);
    EXPECT_TRUE(ProcessMessagesWhileLoadingTreeHook()) << "the program is starting";
    EndProgramStartup();
    EXPECT_FALSE(ProcessMessagesWhileLoadingTreeHook());
    ProcessMessagesWhileLoadingTree = true;
    EXPECT_TRUE(ProcessMessagesWhileLoadingTreeHook());
    ProcessMessagesWhileLoadingTree = false;

    CountingForms forms;
    SetFormBroadcaster(&forms);
    SetLanguage(QStringLiteral("English"));
    EXPECT_EQ(forms.LocalizeCount, 1);
}

TEST_F(StartupTest, ScriptsRunOnTheEngine)
{
    ASSERT_NE(dynamic_cast<TqvEngineScriptService*>(ScriptService()), nullptr);
    TqvProperty* p = nullptr;
    WithoutUndo([&] {
        auto* item = TqvTreeObject::New<TqvItem>(Root(), false, QString(), QStringLiteral("Scripted"));
        p = item->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Q"),
                                    QStringLiteral("Result := 3 * 4;"));
        p->SetExpression(true);
    });
    EXPECT_DOUBLE_EQ(p->ResultAsFloat(), 12.0);
}

// A job's tree freed from the heap's top stays with the process for the next
// one: no page of it is given back to be handed out and zeroed again.
// (AddressSanitizer keeps a heap of its own.)
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
TEST_F(StartupTest, FreedJobMemoryStaysForTheNextJob)
{
    std::vector<char*> blocks;
    for (int i = 0; i < 96 * 1024; ++i) {
        blocks.push_back(static_cast<char*>(malloc(1000)));
        blocks.back()[0] = char(i);
        asm volatile("" : : "r"(blocks.back()) : "memory");
    }
    const size_t grown = mallinfo2().arena;
    // Freed in their order, the blocks join the heap's free top.
    for (char* b : blocks)
        free(b);
    EXPECT_GE(mallinfo2().arena, grown - (1u << 20)) << "the freed 96 MB went back to the system";
}

// A buffer of a few tiles comes from the heap, not from pages mapped and
// zeroed afresh each time it is made.
TEST_F(StartupTest, TileSizedBuffersComeFromTheHeap)
{
    for (const size_t size : {size_t(256) << 10, size_t(4) << 20}) {
        const size_t mapped = mallinfo2().hblkhd;
        char* block = static_cast<char*>(malloc(size));
        block[0] = 1;
        asm volatile("" : : "r"(block) : "memory");
        EXPECT_EQ(mallinfo2().hblkhd, mapped) << size << " bytes mapped apart";
        free(block);
    }
}
#endif

} // namespace

// Add Pages of the Takeoff tab and of the pages panel reach the wizard
// through the objects the start-up installs, which still answer for what
// they did before.
TEST_F(StartupTest, AddPagesOpensTheWizardThroughTheInstalledServices)
{
    InitializeProgram();
    auto* panel = dynamic_cast<TqvPlanFileDialogServices*>(PagesPanelServices());
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(dynamic_cast<TqvProgramJobDialogs*>(JobDialogs()), nullptr);
    EXPECT_FALSE(panel->LayersWindowExists());
    EXPECT_FALSE(panel->OverlayAlignmentRunning());
    EXPECT_TRUE(JobDialogs()->AddPagesAvailable());
    EXPECT_TRUE(JobDialogs()->PlanroomAvailable());

    TqvTreeObject* house = nullptr;
    WithoutUndo([&] {
        TqvTreeObject* jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        house = TqvTreeObject::New<TqvItem>(jobs, false, QString(), QStringLiteral("House"));
    });
    Job()->Open(house);
    QStringList opened;
    TAddPagesForm::OnShow = [&](TAddPagesForm* AForm) {
        opened << AForm->windowTitle();
        QMetaObject::invokeMethod(AForm, "reject", Qt::QueuedConnection);
    };
    JobDialogs()->AddPages();
    PagesPanelServices()->AddPages();
    TAddPagesForm::OnShow = nullptr;
    Job()->Close();
    EXPECT_EQ(opened, (QStringList{QStringLiteral("Add Pages"), QStringLiteral("Add Pages")}));
    FreeFormList();
    SetShellServices(nullptr);
}

// The application menu's New, Open and Import Jobs and Templates, the Takeoff tab's buttons and the
// image-bundle hand-over reach the new job wizard, the open job dialog and the import wizard
// through the objects the start-up installs; what those objects answered
// before still answers.
TEST_F(StartupTest, NewAndOpenReachTheJobDialogsThroughTheInstalledObjects)
{
    InitializeProgram();
    ASSERT_NE(dynamic_cast<TqvProgramJobDialogs*>(JobDialogs()), nullptr);
    EXPECT_TRUE(JobDialogs()->AddPagesAvailable());
    EXPECT_FALSE(JobDialogs()->SendFileAvailable()) << "no job open";
    EXPECT_TRUE(JobDialogs()->PlanroomAvailable());
    EXPECT_TRUE(ProgramServices()->RunQuickSwitch(QStringLiteral("none"))) << "the quick switches still end the run";
    EnsureLocalJobStorage();
    EXPECT_EQ(JobLocations().size(), 1) << "a fresh data folder gets its local job storage";

    QStringList shown;
    TNewJobForm::OnShow = [&](TNewJobForm* AForm) {
        shown << QStringLiteral("New ") + AForm->JobNumber->text() + QLatin1Char(' ') + AForm->FDefaultBrowseFolder;
        QMetaObject::invokeMethod(AForm, [AForm] { AForm->reject(); }, Qt::QueuedConnection);
    };
    TOpenJobForm::OnShow = [&](TOpenJobForm* AForm) {
        shown << QStringLiteral("Open");
        QMetaObject::invokeMethod(AForm, [AForm] { AForm->SetModalResult(mrCancel); }, Qt::QueuedConnection);
    };
    TImport8Form::OnShow = [&](TImport8Form* AForm) {
        shown << AForm->windowTitle();
        QMetaObject::invokeMethod(AForm, [AForm] { AForm->reject(); }, Qt::QueuedConnection);
    };
    ProgramServices()->NewJobWizard();
    ProgramServices()->OpenJobDialog();
    HandoverServices()->NewJobWizard(QStringLiteral("Bundle"), Data.path());
    ProgramServices()->ImportJobsAndTemplates();
    TNewJobForm::OnShow = nullptr;
    TOpenJobForm::OnShow = nullptr;
    TImport8Form::OnShow = nullptr;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("New  "), QStringLiteral("Open"),
                                  QStringLiteral("New Bundle ") + Data.path(),
                                  QStringLiteral("Quarvelle - Import Jobs and Templates")}));
    FreeFormList();
    SetShellServices(nullptr);
}

TEST(ProgramStartup, WindowStartUpInstallsTheBroadcasterAndTheIdleQueue)
{
    InitializeProgram();
    ASSERT_NE(FormList(), nullptr);
    EXPECT_EQ(qvFormList(), FormList());
    bool ran = false;
    ShellServices()->RegisterIdleEvent([&] { ran = true; });
    EXPECT_FALSE(ran) << "deferred to the idle queue, not run at once";
    ExecuteIdleEvents();
    EXPECT_TRUE(ran);
    FreeFormList();
    SetShellServices(nullptr);
}

// The Takeoff tab's hot key and the plan view's "Go To Item in Estimating"
// reach the Estimating tab through one object each; the services other
// work areas filled before still answer.
TEST(ProgramStartup, TheEstimatingTabIsReachedThroughOneObjectPerSeam)
{
    InitializeProgram();
    EXPECT_NE(dynamic_cast<TqvEstimatingWindow*>(EstimatingWindow()), nullptr);
    EXPECT_NE(dynamic_cast<TqvProgramPlanViewCommands*>(PlanViewCommands()), nullptr);
    EXPECT_NE(dynamic_cast<TqvPlanFileDialogServices*>(PagesPanelServices()), nullptr);
    EXPECT_NE(dynamic_cast<TqvProgramJobDialogs*>(JobDialogs()), nullptr);
    EXPECT_TRUE(JobDialogs()->AddPagesAvailable());
    // Without the tab both do nothing.
    EstimatingWindow()->SetFocus();
    PlanViewCommands()->GoToItemInEstimating(nullptr);
    FreeFormList();
    SetShellServices(nullptr);
}

// The plugins fill their operations in the objects the start-up installs for
// the program services and the plan-view commands, and install the plugin
// tools; what earlier work areas filled in those objects still answers.
TEST_F(StartupTest, ThePluginsAnswerThroughTheObjectsTheStartUpInstalls)
{
    InitializeProgram();
    EXPECT_EQ(FindQvClass(QStringLiteral("Plugin")), TqvPlugin::StaticClass());
    EXPECT_NE(dynamic_cast<TqvPluginTools*>(PluginPackages()), nullptr);
    EXPECT_TRUE(PluginPackages()->ManagerAvailable());
    EXPECT_NE(dynamic_cast<TqvPluginBars*>(PluginBars()), nullptr);
    EXPECT_NE(dynamic_cast<TqvProgramPlanViewCommands*>(PlanViewCommands()), nullptr);
    PlanViewCommands()->GoToItemInEstimating(nullptr);
    // The online services (update check, usage report) stay installed.
    ASSERT_NE(dynamic_cast<TqvProgramServices*>(ProgramServices()), nullptr);
    EXPECT_NE(typeid(*ProgramServices()), typeid(TqvProgramServices));
    EXPECT_NE(dynamic_cast<TqvPlanFileDialogServices*>(PagesPanelServices()), nullptr);
    EXPECT_NE(dynamic_cast<TqvProgramJobDialogs*>(JobDialogs()), nullptr);
    EXPECT_TRUE(JobDialogs()->AddPagesAvailable());

    TqvTreeObject* plugin = nullptr;
    WithoutUndo([&] {
        TqvTreeObject* plugins = Root()->Items()->FindOrNew(QStringLiteral("Plugins"), TqvFolder::StaticClass());
        plugin = TqvTreeObject::New<TqvPlugin>(plugins, false, QStringLiteral("Plugin"), QStringLiteral("Starter"));
        plugin->Properties()->SetValue(QStringLiteral("OnStartup"), Value(true));
        plugin->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Run"),
                                  QStringLiteral("NewChangeGroup('Started'); SetPropertyFormula('', 'Ran', 'yes'); PostChanges;"));
    });
    ProgramServices()->InitializePlugins();
    ProgramServices()->FirePluginEvent(QStringLiteral("OnStartup"));
    EXPECT_EQ(plugin->Properties()->GetValueStringFlat(QStringLiteral("RAN"), QString()), QStringLiteral("yes"));
    FreeFormList();
    SetShellServices(nullptr);
    SetPluginPackages(nullptr);
    SetPluginBars(nullptr);
}

// The archive imports answer the Unzip command, the command line and the
// hand-over through one object; the program services, job dialogs and
// pages panel services filled before still answer, and the open job dialog
// service opens a job.
TEST_F(StartupTest, TheArchiveImportsAreOneObjectBesideTheServicesFilledBefore)
{
    InitializeProgram();
    EXPECT_NE(dynamic_cast<TqvArchiveImports*>(JobArchiveImport()), nullptr);
    EXPECT_TRUE(JobArchiveImport()->Available());
    EXPECT_NE(dynamic_cast<TqvProgramServices*>(ProgramServices()), nullptr);
    EXPECT_NE(dynamic_cast<TqvProgramJobDialogs*>(JobDialogs()), nullptr);
    EXPECT_NE(dynamic_cast<TqvPlanFileDialogServices*>(PagesPanelServices()), nullptr);
    EXPECT_TRUE(JobDialogs()->AddPagesAvailable());
    TqvTreeObject* house = nullptr;
    WithoutUndo([&] {
        TqvTreeObject* jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        house = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
    });
    JobDialogs()->OpenJobFromDialog(house);
    EXPECT_EQ(Job()->LinkedObject(), house);
    Job()->Close();
    SetJobArchiveImport(nullptr);
    FreeFormList();
    SetShellServices(nullptr);
}
