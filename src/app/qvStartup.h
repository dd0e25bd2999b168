#pragma once
// The program's start-up wiring of the headless core: every class, hook,
// service and source that the model, the storages and the page model call.
// `main` and the test fixtures call the same routine, so the program runs
// with everything the tests run with.

// Registers the classes and installs the hooks and sources. Calling it again
// changes nothing. It leaves the start-up cursor on; `EndProgramStartup`
// takes it off.
void InitializeProgramCore();

// The end of start-up: the start-up cursor goes and `StartingUp` is cleared.
void EndProgramStartup();

// The shut-down of the headless core, after FinalizeRoot has freed the tree:
// the object units' own shut-down (FinalizeObjectUnit). InitializeProgramCore
// sets everything up again.
void FinalizeProgramCore();
