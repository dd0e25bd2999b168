#include "app/gui/qvProgramStartup.h"

#include "app/qvStartup.h"
#include "autocount/SymbolCountWizardUnit.h"
#include "jobs/qvJobLocations.h"
#include "autocount/qvSampleEditor.h"
#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "base/qvTransferWatch.h"
#include "base/qvWindows.h"
#include "editing/PropertiesForm.h"
#include "base/gui/qvFileChoosers.h"
#include "editing/qvColorPopup.h"
#include "editing/qvPropertyCommands.h"
#include "estimating/EstimatingForm.h"
#include "estimating/reports/ReportsForm.h"
#include "estimating/qvEstimatingServices.h"
#include "estimating/templates/ListsForm.h"
#include "estimating/templates/TemplatesForm.h"
#include "editing/settings/SettingsForm.h"
#include "jobs/qvArchiveImports.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvProperties.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "platform/qvKeySynth.h"
#include "platform/qvRegistry.h"
#include "scripting/com/gui/qvQuarvelleWindows.h"
#include "scripting/qvScriptRunWatch.h"
#include "scripting/gui/qvScriptWindowFunctions.h"
#include "scripting/gui/qvProgramScriptWindows.h"
#include "scripting/gui/qvScriptEditorForm.h"
#include "scripting/gui/qvScriptWaitWindow.h"
#include "scripting/developer/gui/UnderTheHoodForm.h"
#include "scripting/plugins/gui/qvPluginTools.h"
#include "shell/qvProgramRestart.h"
#include "shell/MainUnit.h"
#include "shell/forms/qvForm.h"
#include "shell/qvDialogs.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvImageLists.h"
#include "shell/qvInstanceHandover.h"
#include "shell/qvInstances.h"
#include "shell/qvKeyRouting.h"
#include "shell/qvMessagingInterface.h"
#include "shell/qvProgramServices.h"
#include "online/crash/EurekaExceptionForm.h"
#include "shell/qvCrashHooks.h"
#include "shell/qvUpdateCheck.h"
#include "shell/qvScriptHTTPServer.h"
#include "shell/qvShellServices.h"
#include "shell/forms/HelpForm.h"
#include "shell/forms/qvDockForm.h"
#include "shell/qvSplash.h"
#include "pages/qvStandardTypes.h"
#include "storage/qvJobLocks.h"
#include "storage/qvRoot.h"
#include "workspace/sidebars/qvTakeoffSidePanels.h"
#include "workspace/ImageForm.h"
#include "workspace/TakeoffForm.h"
#include "workspace/qvJobDialogs.h"
#include "workspace/tools/qvPointerToolsService.h"
#include "workspace/qvTabletControl.h"
#include "workspace/tools/qvPickTools.h"
#include "workspace/sidebars/AttachmentsForm.h"
#include "workspace/gui/qvPlanFileDialog.h"
#include "workspace/sidebars/BookmarksForm.h"
#include "workspace/gui/OverlayForm.h"
#include "workspace/gui/qvWorkspacePageObjectDialogs.h"
#include "workspace/gui/ProgressWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

bool IsQuickApp = false;
bool IsFirstRun = false;
QString ParamExt;
bool ParamIsPlanroomFile = false;
bool ParamIsVorneJobFile = false;
bool ParamIsVorneOLTFile = false;
bool LoadJob = false;
bool bLoaded = false;

namespace {
// Set when the application is told to end before its message loop runs.
bool gTerminated = false;

QString programHome() { return qEnvironmentVariable(cProgramHomeVariable); }

// Runs the function when the scope is left, also by an exception.
template <class F>
class AtExit
{
public:
    explicit AtExit(F AFunc) : FFunc(std::move(AFunc)) {}
    ~AtExit() { FFunc(); }
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;

private:
    F FFunc;
};

// SIGTERM and SIGINT close the main window (as its close button does), so
// a session's end or a test's stop shuts down in order. Modal windows and
// popup menus open at that moment are closed first, the innermost first,
// since each runs an event loop of its own that the main window waits for;
// a script running is stopped.
int gSignalPipe[2] = {-1, -1};

void closeForTermination()
{
    AbortRunningScripts();
    // A download's wait would hold the windows' loops open.
    TqvTransferWatch::SetProgramClosing(true);
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        // A window that ignores its close keeps the others open: hide it so
        // the next one is reached.
        if (QApplication::activeModalWidget() == modal && !ScriptRunning())
            modal->hide();
    } else if (!ScriptRunning()) {
        if (MainForm && !MainForm->isHidden())
            MainForm->close();
        else
            gTerminated = true;
        return;
    }
    // Each closed window's loop ends once control returns to it: go on from
    // the main loop.
    QTimer::singleShot(50, qApp, closeForTermination);
}

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &c, 1);
}

void installTerminationSignals()
{
    if (gSignalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(gSignalPipe[0], &c, 1);
        AddToActionLog(QStringLiteral("Termination requested"));
        closeForTermination();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

void deleteFirstRunFlag()
{
    TqvRegistry reg(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(QStringLiteral("\\") + ProgramRegistryKey(), false)) {
        reg.DeleteValue(QStringLiteral("FirstRun"));
        reg.Flush();
    }
}

// Step 15: no job is open (the alias's link goes) or the last job opens.
void loadLastJob()
{
    TqvJobAlias* job = Job();
    const bool altHeld = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    if (!LoadJob || altHeld) {
        if (job) {
            job->BreakLink();
            job->SetLoaded(true);
            job->OwnProperties()->SetValue(QStringLiteral("Link"), Value(QString()));
        }
        return;
    }
    SetSplashStatus(QStringLiteral("Loading Job..."), true);
    PushCursor(crHourGlass);
    AtExit restore([] { PopCursor(); });
    QCoreApplication::processEvents();
    if (job)
        job->Load();
}

void openCommandLineFile(const QStringList& AArguments)
{
    const QString fileArg = AArguments.value(0);
    IqvProgramServices* services = ProgramServices();
    if (ParamIsVorneOLTFile) {
        services->ImportOnlineTakeoffJob(fileArg);
    } else if (ParamIsPlanroomFile) {
        services->OpenPlanroomLinkFile(fileArg);
    } else if (ParamIsVorneJobFile) {
        services->ImportJobArchive(fileArg);
    } else if (ParamExt == QStringLiteral(".vorneimages")) {
        services->ImportImageBundle(fileArg);
    } else {
        // A plan file (first, or after the switch "add") joins the open
        // job's pages, as it does when handed to a running instance.
        QString file = HandoverText(AArguments);
        if (file.left(5).compare(QStringLiteral("/add "), Qt::CaseInsensitive) == 0)
            file.remove(0, 5);
        if (!file.isEmpty())
            AddPlanFileToOpenJob(file);
    }
}
}

void InitializeProgram()
{
    InitializeProgramCore();
    InstallDialogService();
    // The real broadcaster in place of the headless core's none, the idle
    // queue behind the model's idle seam, and the one key filter.
    InstallFormList();
    InstallShellServices();
    InstallIdleEvents();
    // Exceptions that leave an idle event, a posted event or a queued call
    // reach the crash hooks (the report with the backtrace of the throw).
    SetApplicationExceptionHandler([](std::exception_ptr AException) { ExceptionNotify(AException); });
    InstallKeyRouting();
    InstallProgramServices();
    // The usage report, update check and crash-package clean-up at start-up,
    // the error box until the crash report dialog exists, and the Help work
    // area.
    InstallOnlineProgramServices();
    InstallErrorBoxCrashDialog();
    RegisterHelpForm();
    // The Takeoff tab's summary, inputs, notes, parts and attachments side
    // panels.
    RegisterTakeoffSidePanels();
    RegisterAttachmentsSidebarForm();
    // Add Pages of the Takeoff tab and of the pages panel opens the add
    // pages wizard.
    InstallPlanFileDialog();
    RegisterBookmarksSidebarForm();
    // The pointer-tool stack and the active view answer the model's
    // pointer-tools seam.
    InstallPointerTools();
    // The symbol count wizard's pencil and eraser cursors, and the wizard
    // behind the Takeoff tab's "Auto Count".
    RegisterSampleCursors();
    InstallSymbolCountWizard();
    // The main window's image lists: the pointer tools' icons beside the
    // cursor and the pictures windows draw by index.
    InstallImageLists();
    // The plan views: pans, their page for the broadcaster, the tool answers
    // of page drawing.
    InstallPlanViews();
    // The Takeoff tab: its image tabs take the new plan views.
    RegisterTakeoffForm();
    InstallTakeoffImageTabs();
    // The Estimating tab (its side panels are the takeoff side panels'
    // estimating copies, registered above).
    RegisterEstimatingForm();
    // The Reports tab.
    RegisterReportsForm();
    // The Takeoff tab's hot key and the plan view's "Go To Item in
    // Estimating" reach the Estimating tab.
    InstallEstimatingServices();
    // The Lists tab.
    RegisterListsForm();
    // The Templates tab (its side panel is the templates panel's third copy,
    // registered above).
    RegisterTemplatesForm();
    // The Settings tab.
    RegisterSettingsForm();
    // The developer object browser, shown while "Show Under The Hood Screen"
    // is on.
    RegisterUnderTheHoodForm();
    // Its "Plugin Tools" open the plugin manager; plugins place their ribbon
    // buttons and plan-view menu entries.
    InstallPluginTools();
    // Item properties: every DoEdit and EditProperties opens the
    // properties dialog.
    InstallPropertyEditing();
    // The Advanced page's Ctrl+Up, Ctrl+Down, Ctrl+C and Ctrl+V.
    InstallPropertyGridCommands();
    // The colour popup of the tree lists' colour cells.
    InstallColorPopup();
    // The file, folder and picture choosers of the property editors.
    InstallFileChoosers();
    // The digitizer tablet reads the pen through Qt's tablet events; the
    // pick tools answer the model's line pick.
    InstallTablet(std::make_unique<TqvQtTabletSource>());
    InstallPickTools();
    // Script windows: the engine's forms, controls, dialogs, graphics and
    // clipboard libraries, and the window service of NewForm and the
    // NewLabel ... NewComboBox functions.
    InstallScriptForms();
    // A script that runs longer than a second shows a window whose Cancel
    // stops it.
    InstallScriptWaitWindow();
    // The script window functions reach the plan view, the program's own
    // windows, typed keys and the item chooser; script properties open the
    // plain script editor.
    InstallProgramScriptWindows();
    // The automation object's windows: About, the main window, the plan
    // view's zoom and screenshots, and the modal state that makes outside
    // callers only read.
    InstallQuarvelleWindows();
    // Send Data and SwitchProgram go back to the window of another program
    // that was active last (X11 only; nothing elsewhere).
    TrackActiveWindows();
    InstallProgramScriptService();
    // The overlay wizard of the New Overlay command; the dimension
    // confirmation and the auto-scale disclaimer windows of the page objects.
    InstallOverlayWizard();
    InstallWorkspacePageObjectDialogs();
    // The job commands' New and Open (the other job dialogs are not
    // available yet).
    InstallJobDialogs();
    // The Unzip command, a job or template archive on the command line or
    // handed over: the archive imports.
    InstallArchiveImports();
    // Progress windows of long commands (sending pages to a mobile device).
    InstallProgressWindows();
}

// ---- Folders ---------------------------------------------------------------------------

void ApplyProgramHome()
{
    const QString home = programHome();
    if (home.isEmpty())
        return;
    QDir().mkpath(home);
    // Everything the program writes on its own goes there: the data folder,
    // the logs, the count library, working folders.
    SetProgramHomeFolder(home);
    // Qt's own user settings (the file dialogs keep their state there) too.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home);
    SetActionLogFolder(home);
    TqvRegistry::SetRegistryFileName(QDir(home).filePath(QStringLiteral("registry.ini")));
    // Crash reports, the signal path's included, stay in the home too, where
    // the next start looks for them.
    const QString crashFolder = QDir(home).filePath(QStringLiteral("Crash Reports"));
    QDir().mkpath(crashFolder);
    SetCrashPackageFolder(crashFolder);
}

void ResetProgramHome()
{
    SetProgramHomeFolder(QString());
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    SetActionLogFolder(QString());
    TqvRegistry::SetRegistryFileName(QString());
}

QString ProgramDataFolderForRoot()
{
    const QString home = programHome();
    return home.isEmpty() ? QString() : QDir(home).filePath(QStringLiteral("Data"));
}

QString ProgramRuntimeFolder()
{
    const QString home = programHome();
    if (!home.isEmpty())
        return home;
    return UserRuntimeFolder();
}

QString StartupLogFileName()
{
    QString folder = programHome();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("QVStartupLog.txt"));
}

// ---- Command line ----------------------------------------------------------------------

bool FindSwitch(const QStringList& AArguments, const QString& ASwitch)
{
    for (const QString& a : AArguments)
        if ((a.startsWith(QLatin1Char('-')) || a.startsWith(QLatin1Char('/')))
            && a.mid(1).compare(ASwitch, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool FindQuickSwitch(const QStringList& AArguments, const QString& ASwitch)
{
    if (FindSwitch(AArguments, ASwitch))
        return true;
    for (const QString& a : AArguments)
        if (a.startsWith(QLatin1String("--")) && a.mid(2).compare(ASwitch, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool QuickAppSwitches(const QStringList& AArguments)
{
    for (const char* s : {"regserver", "unregserver", "upload", "init"})
        if (FindQuickSwitch(AArguments, QString::fromLatin1(s)))
            return true;
    return false;
}

QString ProgramRegistryKey()
{
    return QStringLiteral("Software\\Quarvelle") + Version().section(QLatin1Char('.'), 0, 0);
}

// ---- Early stage -------------------------------------------------------------------------

bool RunEarlyStage(const QStringList& AArguments)
{
    const QString first = AArguments.value(0);
    // The hand-over sockets live beside the instance locks.
    SetHandoverFolder(ProgramRuntimeFolder());
    if (first.compare(QStringLiteral("-logstartup"), Qt::CaseInsensitive) == 0)
        OpenStartupLog(StartupLogFileName());
    else if ((!first.isEmpty() && first.contains(QLatin1Char('.'))) || FindSwitch(AArguments, QStringLiteral("add")))
        if (ProgramServices()->HandOverToRunningInstance(AArguments))
            return false;
    IsQuickApp = QuickAppSwitches(AArguments);
    if (IsQuickApp || FindSwitch(AArguments, QStringLiteral("nosplash")))
        return true;
    CreateSplashWindow();
    return true;
}

// ---- Main block -------------------------------------------------------------------------------

namespace {
// Set when the main window closed (its close button, a session's end).
bool gMainClosed = false;
}

TqvStartUpOutcome StartUpProgram(const QStringList& AArguments)
{
    // 1.
    {
        TqvRegistry reg(HKEY_LOCAL_MACHINE);
        IsFirstRun = reg.OpenKey(QStringLiteral("\\") + ProgramRegistryKey(), false)
                     && reg.ReadBool(QStringLiteral("FirstRun"), false);
    }
    // 3. Floating point needs nothing: SSE masks every exception.
    // 4.
    AddToActionLog(QStringLiteral("***APPLICATION START UP"));
    AddToActionLog(QStringLiteral("***") + EditionLabel() + QLatin1Char(' ') + Version());
    // 5., 6.
    const QString fileArg = AArguments.value(0);
    const QString suffix = QFileInfo(fileArg).suffix();
    ParamExt = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toLower();
    QCoreApplication::processEvents();
    ParamIsPlanroomFile = ParamExt == QStringLiteral(".osx") || ParamExt == QStringLiteral(".vornelink")
                          || ParamExt == QStringLiteral(".vornepass") || ParamExt == QStringLiteral(".qvx");
    ParamIsVorneJobFile = ParamExt == QStringLiteral(".vornejob");
    ParamIsVorneOLTFile = ParamExt == QStringLiteral(".vorneolt");
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quarvelle"));
    // 7.
    if (!IsQuickApp)
        deleteFirstRunFlag();
    // 8. The loop ends when the main window closes, not with the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    // Other programs' scripts reach the program from here to its end; they
    // wait until the start-up has ended.
    AllocateMessagingHWND(ProgramRuntimeFolder());

    gMainClosed = false;
    TqvTransferWatch::SetProgramClosing(false);
    bool failed = false;
    // The step under way, named in the message of a failed start.
    QString step = QStringLiteral("Preparing the start-up");
    QString failure;
    bool instanceLimit = false;
    try {
        // 9.
        LockChanges(true);
        AtExit unlockChanges([] { LockChanges(false); });
        // 10.
        TqvFormList* forms = InstallFormList();
        forms->LockMessages(true);
        // 19. Whatever happens in 11 to 18.
        AtExit endStartUp([forms] {
            QCoreApplication::processEvents();
            if (MainForm)
                MainForm->setEnabled(true);
            EndProgramStartup();
            forms->LockMessages(false);
            forms->RefreshForms();
            bLoaded = true;
            // The last job opened while the messages were locked: the forms
            // hear of it now, as after any other open (the pages panel
            // reaches the job's plan room).
            if (TqvJobAlias* job = Job(); job && job->LinkedObject()) {
                try {
                    forms->AliasLinked(job);
                } catch (...) {
                    HandleApplicationException(std::current_exception());
                }
            }
        });
        // 11.
        step = QStringLiteral("Opening the data folder");
        InitializeRoot(ProgramDataFolderForRoot());
        for (const char* s : {"regserver", "unregserver", "upload"})
            if (FindQuickSwitch(AArguments, QString::fromLatin1(s)) && ProgramServices()->RunQuickSwitch(QString::fromLatin1(s)))
                gTerminated = true;
        // A quick run has done its work: no main window, no job, no file.
        if (gTerminated)
            return suStarted;
        // 12.
        step = QStringLiteral("Applying the first-run settings");
        if (IsFirstRun && Settings()) {
            TqvRegistry reg(HKEY_LOCAL_MACHINE);
            const bool key = reg.OpenKey(QStringLiteral("\\") + ProgramRegistryKey(), false);
            const QString english = QStringLiteral("English");
            Settings()->SetSetting(QStringLiteral("Language"),
                                   Value(key ? reg.ReadString(QStringLiteral("DefaultLanguage"), english) : english));
            Settings()->SetSetting(
                QStringLiteral("Default Measurement Type"),
                Value(key ? reg.ReadString(QStringLiteral("DefaultMeasurementType"), english) : english));
        }
        // A data folder without types gets the standard ones, in the units of
        // the measurement type just settled.
        step = QStringLiteral("Adding the standard types");
        EnsureStandardTypes();
        // The base types the annotations look up and the length units.
        EnsureBaseTypesAndUnits();
        // A fresh data folder gets the storage "Local" for its jobs.
        step = QStringLiteral("Adding the local job storage");
        EnsureLocalJobStorage();
        // 13.
        step = QStringLiteral("Reading the settings");
        LoadJob = Settings() ? Settings()->GetSettingAsBoolean(QStringLiteral("AUTOOPENLASTJOB"), true) : true;
        if (ParamIsPlanroomFile)
            LoadJob = false;
        if (LoadJob)
            IncrementSplashProgressMax(1);
        // 14. The crash-report window comes with its own subsystem.
        // The work areas register now that a quick run is known; the main
        // window creates them.
        step = QStringLiteral("Creating the main window");
        RunDockFormRegistrars();
        TMainForm::SetInstancesFolder(ProgramRuntimeFolder());
        // Instances allowed side by side never write one job at once.
        InstallJobLocks(ProgramRuntimeFolder());
        TMainForm::SetScriptEndpointPort(TqvScriptHTTPServer::DefaultPort);
        if (!programHome().isEmpty())
            SetUserScriptFolder(QDir(programHome()).filePath(QStringLiteral("Scripts")));
        MainForm = TMainForm::CreateMainForm();
        // The crash report dialog, hidden, in place of the error box (a
        // caller's own dialog stays).
        if (CrashDialogIsErrorBox())
            InstallCrashDialogService();
        QObject::connect(MainForm, &TMainForm::Closed, MainForm, [] {
            gMainClosed = true;
            // Every download ends now: one still waiting would keep the
            // program from ending.
            TqvTransferWatch::SetProgramClosing(true);
        });
        if (MainForm->InstanceLimitReached()) {
            instanceLimit = true;
        } else {
            ConnectTabletOnStartup();
            MainForm->setEnabled(false);
            MainForm->show();
            // A run that died on a signal left its report: it is offered now.
            ReportEarlierSignalCrash();
            // 15., 16.
            step = QStringLiteral("Opening the last job");
            loadLastJob();
            // Until the pages panel: the job's first page in a plan view.
            ShowFirstJobPage();
            QCoreApplication::processEvents();
            step = QStringLiteral("Showing the main window");
            // 17. At least 2000 ms from the splash's appearance.
            if (SplashVisible()) {
                while (SplashElapsed() < 2000) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                    QThread::msleep(5);
                }
                MainForm->repaint();
                CloseSplashWindow();
            }
            // 18.
            step = QStringLiteral("Starting the plugins");
            ProgramServices()->InitializePlugins();
            ProgramServices()->FirePluginEvent(QStringLiteral("OnStartup"));
        }
    } catch (...) {
        failed = true;
        failure = StartUpFailureMessage(step, std::current_exception());
        HandleApplicationException(std::current_exception());
    }
    CloseSplashWindow();
    if (failed) {
        AddToActionLog(QStringLiteral("***") + failure);
        DialogService()->MessageDlg(failure, mtError, mbOK);
        return suFailed;
    }
    if (instanceLimit)
        return suInstanceLimit;
    // 20.
    openCommandLineFile(AArguments);
    // 21. There is no marketplace host here.
    // 22.
    if (IsFirstRun && Settings())
        Settings()->Save();
    return suStarted;
}

QString StartUpFailureMessage(const QString& AStep, std::exception_ptr AException)
{
    QString reason;
    try {
        std::rethrow_exception(AException);
    } catch (const EqvException& e) {
        reason = e.Message();
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        reason = QStringLiteral("Unknown error");
    }
    return QStringLiteral("Quarvelle could not start. Step failed: %1.\n%2").arg(AStep, reason);
}

void ShutDownProgram(TqvStartUpOutcome AOutcome)
{
    // 23. After the message loop.
    if (AOutcome == suStarted && !gTerminated) {
        if (TqvFormList* forms = FormList())
            forms->AppClosing();
        AddToActionLog(QStringLiteral("***APPLICATION SHUT DOWN"));
        AddToActionLog(QStringLiteral("------------------------"));
    }
    DeallocateMessagingHWND();
    // An instance over the limit ends at once: another one came forward.
    delete MainForm;
    if (Form_EurekaException)
        ReleaseCrashDialogService();
    // 24. and the units' finalization.
    MainForm = nullptr;
    FinalizeRoot();
    InstallJobLocks(QString());
    FinalizeProgramCore();
    ClearEventList();
    ClearCursorStack();
    CloseStartupLog();
    ParamExt.clear();
}

void InstallTerminationSignals() { installTerminationSignals(); }

void RunMessageLoop()
{
    if (gTerminated || gMainClosed || !MainForm)
        return;
    QEventLoop loop;
    QObject::connect(MainForm, &TMainForm::Closed, &loop, &QEventLoop::quit);
    loop.exec();
}

int RunMainBlock(const QStringList& AArguments)
{
    // 2. The firewall has nothing to open here: the switch only ends the run.
    if (FindSwitch(AArguments, QStringLiteral("init")))
        return 0;
    InstallTerminationSignals();
    RootTerminationRequested = [] { return gTerminated; };
    const TqvStartUpOutcome outcome = StartUpProgram(AArguments);
    // 23.
    if (outcome == suStarted)
        RunMessageLoop();
    ShutDownProgram(outcome);
    RootTerminationRequested = nullptr;
    StartRequestedRestart();
    return outcome == suFailed ? 1 : 0;
}
