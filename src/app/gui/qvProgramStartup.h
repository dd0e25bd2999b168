#pragma once
// The start-up wiring of the whole program: the headless core's, then the
// services that need windows.

// Calls InitializeProgramCore, then installs the window services: the
// message boxes and input dialogs, the form broadcaster, the idle and
// posted events behind the model's idle seam, and the key routing.
void InitializeProgram();
