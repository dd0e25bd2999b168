#include "workspace/gui/AddLineForm.h"

// Placeholder until the dialog itself is built: every typed line is cancelled.
bool TAddLineForm::ExecuteTypedLine(TqvPage*, double, const TFloatPoint&, TFloatPoint&, bool&) { return false; }
bool TAddLineForm::IsShowing() { return false; }
