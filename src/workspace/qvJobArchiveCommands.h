#pragma once
// The Takeoff tab's "Zip VorneJob" and "Unzip VorneJob" commands: the open
// job written to an archive file the user names, and an archive handed to
// the job archive import.
class QWidget;

// Asks for the target file (the dialog remembers the last folder and name)
// and writes the open job there; errors are shown. Without an open job it
// shows "No job is currently open.".
void ZipJobCommand(QWidget* AParent);
// Whether the import is there: the unzip command is disabled without it.
bool UnzipJobAvailable();
// Asks for an archive and hands it to the import; nothing without one.
void UnzipJobCommand(QWidget* AParent);
