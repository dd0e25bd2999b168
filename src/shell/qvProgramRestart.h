#pragma once
// Starting the program again (after item types were installed): the new run
// starts only once this one has shut down, so that it finds the instance
// lock free and the automation service name given up, and does not end at
// once as a second instance over the limit.

// Asks for a new run once this one has shut down.
void RequestProgramRestart();
bool ProgramRestartRequested();
// Called by the main block after the shut-down: when a restart was asked
// for, gives the service name up (waiting a bounded time for the bus to
// confirm) and starts the program's own executable without arguments.
void StartRequestedRestart();
