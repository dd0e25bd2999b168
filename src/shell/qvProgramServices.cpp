/*
 * Carries the shell's calls to the subsystems through one replaceable pointer. ProgramServices()
 * returns the installed object or the built-in TqvProgramServices, whose methods forward to free
 * functions, forms and service objects, or log the name of a file that cannot be opened.
 */
#include "shell/qvProgramServices.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "jobs/import8/Import8Unit.h"
#include "model/qvJobDialogService.h"
#include "model/qvServices.h"
#include "online/OLTImportForm.h"
#include "scripting/com/qvAutomationRegistration.h"
#include "scripting/plugins/qvPlugins.h"
#include "shell/qvInstanceHandover.h"

#include <QCoreApplication>
#include <cstdio>

namespace {
// Not owned: nothing here deletes it, so an installed object must outlive its use. Null stands for
// the defaults, so SetProgramServices(nullptr) undoes an installation.
IqvProgramServices* gProgramServices = nullptr;

TqvProgramServices& defaultServices()
{
    // Built on first use, so ProgramServices() works even before InstallProgramServices() has run.
    static TqvProgramServices services;
    return services;
}

void fileNotOpened(const QString& AKind, const QString& AFileName)
{
    // A file named at start-up that no subsystem can open yet is only logged:
    // the start must not stop at a message box.
    AddToActionLog(QStringLiteral("***") + AKind + QStringLiteral(" not opened (not available in this version): ")
                   + AFileName);
}
}

void TqvProgramServices::ImportOnlineTakeoffJob(const QString& AFileName) { TForm_OLTImport::Execute(AFileName); }

void TqvProgramServices::OpenPlanroomLinkFile(const QString& AFileName)
{
    fileNotOpened(QStringLiteral("Plan room link"), AFileName);
}

void TqvProgramServices::ImportJobArchive(const QString& AFileName)
{
    IqvJobArchiveImport* import = JobArchiveImport();
    if (!import->Available()) {
        fileNotOpened(QStringLiteral("Job archive"), AFileName);
        return;
    }
    import->Execute(AFileName);
}

void TqvProgramServices::ImportImageBundle(const QString& AFileName) { ImportVorneImages(AFileName); }

bool TqvProgramServices::RunQuickSwitch(const QString& ASwitch)
{
    QString error;
    bool done = true;
    // A switch matching neither name, such as "upload", does no work and leaves done true, so the
    // run ends without a message.
    if (ASwitch == QLatin1String("regserver"))
        done = RegisterAutomationServer(QCoreApplication::applicationFilePath(), error);
    else if (ASwitch == QLatin1String("unregserver"))
        done = UnregisterAutomationServer(error);
    if (!done) {
        AddToActionLog(error);
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    }
    // The result says that the run ends, not that the work succeeded: a failed registration shows
    // itself in the log and on stderr.
    return true;
}

bool TqvProgramServices::HandOverToRunningInstance(const QStringList& AArguments)
{
    return SendToRunningInstance(HandoverFolder(), HandoverText(AArguments));
}

// The leading :: picks the free function; without it the method would call itself without end.
void TqvProgramServices::InitializePlugins() { ::InitializePlugins(); }
void TqvProgramServices::FirePluginEvent(const QString& AEventName) { FireEventPlugins(AEventName); }

// The job commands' dialogs answer the application menu too, print included.
void TqvProgramServices::NewJobWizard() { JobDialogs()->NewJob(); }
void TqvProgramServices::OpenJobDialog() { JobDialogs()->OpenJob(); }
void TqvProgramServices::PrintDialog() { JobDialogs()->Print(); }
// The version-8 import wizard.
void TqvProgramServices::ImportJobsAndTemplates() { TImport8Form::Execute(); }

IqvProgramServices* ProgramServices() { return gProgramServices ? gProgramServices : &defaultServices(); }
void SetProgramServices(IqvProgramServices* AServices) { gProgramServices = AServices; }
void InstallProgramServices() { SetProgramServices(&defaultServices()); }
