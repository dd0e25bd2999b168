#pragma once
// The program's progress window behind the model's progress seam: a
// QProgressDialog with two status lines, a bar and Cancel, shown without
// being modal over its owner.
class IqvProgress;

// The service that opens such windows.
IqvProgress* ProgressWindows();
// Installs it (the program's start-up).
void InstallProgressWindows();
