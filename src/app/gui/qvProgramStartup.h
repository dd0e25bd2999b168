#pragma once
// The program's start-up and shut-down: the wiring of every service, the
// early stage (start-up log, hand-over to a running instance, quick-run
// switches, splash) and the main block (model, broadcaster, main window,
// last job, plugins, the file given on the command line, the message loop
// and shut-down).
#include "base/qvProgramHome.h"

#include <QString>
#include <QStringList>
#include <exception>

// Calls InitializeProgramCore, then installs the window services: the
// message boxes and input dialogs, the form broadcaster, the idle and
// posted events behind the model's idle seam, the key routing and the
// services of the subsystems beside the shell.
void InitializeProgram();

// The program home (cProgramHomeVariable, base/qvProgramHome.h) holds
// everything the program writes: "Data" (the root storage), "actionlog.log",
// "registry.ini", the start-up log, the instance lock files and "Exports".
// Applies the variable (when set) to everything the program writes on its
// own: the program folder (data folder, count library, logs), the action
// log, the registry file and Qt's user settings.
void ApplyProgramHome();
// Undoes ApplyProgramHome (tests that start the program in their process).
void ResetProgramHome();
// The root storage's folder: "Data" in the program home, else the default.
QString ProgramDataFolderForRoot();
// Where the instance lock files and sockets live: the program home, else
// the user's runtime folder.
QString ProgramRuntimeFolder();
// The start-up log: in the program home, else in the user's data folder.
QString StartupLogFileName();

// ---- Command line ----------------------------------------------------------------
// True when an argument begins with "-" or "/" and the rest equals ASwitch
// (ASCII letter case ignored).
bool FindSwitch(const QStringList& AArguments, const QString& ASwitch);
// FindSwitch, or the switch after "--" as other programs' command lines
// write it (the quick-run switches only).
bool FindQuickSwitch(const QStringList& AArguments, const QString& ASwitch);
// True for the switches of a quick run: "regserver", "unregserver",
// "upload", "init".
bool QuickAppSwitches(const QStringList& AArguments);

// ---- State -------------------------------------------------------------------------
extern bool IsQuickApp;
extern bool IsFirstRun;
extern QString ParamExt;
extern bool ParamIsPlanroomFile;
extern bool ParamIsVorneJobFile;
extern bool ParamIsVorneOLTFile;
extern bool LoadJob;
extern bool bLoaded;

// The registry key of the first-run values: "Software\Quarvelle" and the
// major version.
QString ProgramRegistryKey();

// The early stage, on the arguments after the program name. Returns false
// when a running instance took the command line (the process ends with 0).
bool RunEarlyStage(const QStringList& AArguments);

enum TqvStartUpOutcome { suStarted, suInstanceLimit, suFailed };
// The main block up to its message loop: the first-run flag, the model and
// broadcaster, the main window, the last job, plugins, the unlocking that
// ends start-up (also after a failure), then the file of the command line
// (the four import kinds, or a plan file added to the open job's pages).
// A failure goes to the crash hooks and shows a message naming its step.
TqvStartUpOutcome StartUpProgram(const QStringList& AArguments);
// The message a failed start shows: the step that failed and the error.
QString StartUpFailureMessage(const QString& AStep, std::exception_ptr AException);
// What follows the message loop: the closing broadcast and its log lines
// (after a start that ran), the main window freed, the units finalized.
void ShutDownProgram(TqvStartUpOutcome AOutcome);
// SIGTERM and SIGINT close the program as its main window's close button
// does, its modal windows first (the main block installs them; once is
// enough).
void InstallTerminationSignals();
// The main block's message loop: runs until the main window has closed.
void RunMessageLoop();
// The main block; returns the process's exit code.
int RunMainBlock(const QStringList& AArguments);
