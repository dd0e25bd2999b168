#pragma once
// What the start-up, the main window and its application menu call in the
// subsystems that stand beside the shell: plugins, the imports of files given
// on the command line, the job dialogs, printing, the update check, the
// crash-package clean-up and the hand-over to a running instance. The
// program installs TqvProgramServices, whose operations do the little that
// can be done while those subsystems are missing; each subsystem replaces
// the operations it owns, and tests install recording ones.
#include <QString>
#include <QStringList>

class IqvProgramServices
{
public:
    virtual ~IqvProgramServices() = default;

    // ---- Start-up ------------------------------------------------------------
    // Offers the command line to a running instance; true when one took it
    // (this process then ends at once).
    virtual bool HandOverToRunningInstance(const QStringList& AArguments) = 0;
    // Runs the work of a quick-run switch ("regserver", "unregserver",
    // "upload"); true when the application is to end without its message loop.
    virtual bool RunQuickSwitch(const QString& ASwitch) = 0;
    virtual void InitializePlugins() = 0;
    // Fires a plugin event ("OnStartup") on every plugin.
    virtual void FirePluginEvent(const QString& AEventName) = 0;
    // The files given on the command line, by kind.
    virtual void ImportOnlineTakeoffJob(const QString& AFileName) = 0;
    virtual void OpenPlanroomLinkFile(const QString& AFileName) = 0;
    virtual void ImportJobArchive(const QString& AFileName) = 0;
    virtual void ImportImageBundle(const QString& AFileName) = 0;

    // ---- Main window -----------------------------------------------------------
    virtual void StartCrashPackageCleanUp() = 0;
    virtual void SendUsageReport() = 0;
    virtual void CheckForUpdates() = 0;
    // "Automatic Update Available": asks, and runs the updater when accepted.
    virtual void ShowAutoUpdate() = 0;
    // Runs the updater at once.
    virtual void DoAutoUpdate() = 0;

    // ---- Application menu --------------------------------------------------------
    virtual void NewJobWizard() = 0;
    virtual void OpenJobDialog() = 0;
    virtual void PrintDialog() = 0;
    virtual void ImportJobsAndTemplates() = 0;
};

// Stands in for the missing subsystems (the hand-over, the online-takeoff
// and image-bundle imports are real): the quick-run switches have nothing to register or upload (the run ends),
// the plugins run, there is no update service and no crash packages, and
// the files of missing imports are only logged. The new job wizard, the open
// job dialog and printing are the job dialogs' (JobDialogs()); the import of
// jobs and templates is the version-8 import wizard.
class TqvProgramServices : public IqvProgramServices
{
public:
    // Offers the first argument to the running instances (qvInstanceHandover).
    bool HandOverToRunningInstance(const QStringList& AArguments) override;
    // "regserver" writes the automation service's activation file,
    // "unregserver" removes it; every switch ends the run.
    bool RunQuickSwitch(const QString& ASwitch) override;
    // The plugins' start-up pass and events (scripting/plugins).
    void InitializePlugins() override;
    void FirePluginEvent(const QString& AEventName) override;
    void ImportOnlineTakeoffJob(const QString& AFileName) override;
    void OpenPlanroomLinkFile(const QString& AFileName) override;
    void ImportJobArchive(const QString& AFileName) override;
    void ImportImageBundle(const QString& AFileName) override;
    void StartCrashPackageCleanUp() override {}
    void SendUsageReport() override {}
    void CheckForUpdates() override {}
    void ShowAutoUpdate() override {}
    void DoAutoUpdate() override {}
    void NewJobWizard() override;
    void OpenJobDialog() override;
    void PrintDialog() override;
    void ImportJobsAndTemplates() override;
};

// The installed services; the do-little ones when none is installed.
IqvProgramServices* ProgramServices();
void SetProgramServices(IqvProgramServices* AServices);
// Installs TqvProgramServices (start-up).
void InstallProgramServices();
