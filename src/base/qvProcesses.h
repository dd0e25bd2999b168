#pragma once
// Starting other programs, with or without waiting, and opening files or
// addresses with the desktop's handler.
//
// Programs always get an argument list, never a command line for a shell:
// a file name holding quotes, blanks or ";" reaches the program as one
// argument. The forms taking a parameter text split it by the Windows
// command-line rules (GetNextParam), as the stored settings were written for.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>

// Show commands of the window-state arguments. A program's windows are its
// own business here: the value is accepted and not used.
enum : int16_t { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOW = 5 };

// The arguments of a parameter text (Windows command-line rules).
QStringList SplitParams(const QString& AParams);

// Starts the program in AWorkingDir (the current folder when empty) and waits
// until it ends. Its output is discarded (it had its own console). False when
// it could not be started.
bool ExecAndWait(const QString& AFileName, const QString& AWorkingDir, const QStringList& AArguments,
                 int16_t AWindowState = SW_SHOWNORMAL);
bool ExecAndWait(const QString& AFileName, const QString& AWorkingDir, const QString& AParams,
                 int16_t AWindowState = SW_SHOWNORMAL);
// Starts the program so that it outlives the caller and returns its process
// id at once (there is no "waiting for input" to wait for); 0 when it did not
// start.
int64_t ExecAndGetProcessID(const QString& AFileName, const QString& AWorkingDir, const QStringList& AArguments,
                            int16_t AWindowState = SW_SHOWNORMAL);
int64_t ExecAndGetProcessID(const QString& AFileName, const QString& AWorkingDir, const QString& AParams,
                            int16_t AWindowState = SW_SHOWNORMAL);

// Opens a file (relative names against the working folder) or an address
// with the desktop's handler; returns at once and learns nothing of the
// outcome. The opening is queued to the application's thread: the desktop
// services are not thread-safe (a worker calling them could crash while the
// main thread used them), and they start the handler detached, so nothing
// waits. The desktop's "open" takes no parameters: AParams is kept for the
// callers' sake and not passed on.
void ShellExecuteAsync(const QString& AFileName, const QString& AWorkingDir = QString(),
                       const QString& AParams = QString(), int16_t AWindowState = SW_SHOWNORMAL);

// Opens a file the program has just written with the desktop's program for
// it, queued as ShellExecuteAsync does. When the desktop opens nothing, the
// user is told the file's name and folder, so that it can be found by hand.
void OpenWrittenFile(const QString& AFileName);

// Whether the desktop would run the file rather than show it: a program,
// script or launcher by its suffix, or any file marked executable.
bool IsProgramFile(const QString& APath);

namespace TShellExecuteAsync {
// The address the desktop is asked to open.
QUrl TargetUrl(const QString& AFileName, const QString& AWorkingDir);
}
