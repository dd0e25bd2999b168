#include "workspace/gui/VerifyEntryForm.h"

// Placeholder until the dialog itself is built: every exact entry is cancelled.
bool TVerifyEntryForm::Execute(const TFloatPoint&, TFloatPoint&) { return false; }
bool TVerifyEntryForm::IsShowing() { return false; }
