#pragma once
// Dialogs that edit a model object keep it through a guarded reference and
// end with Cancel when the object is destroyed while they are open (an undo,
// a script, a broadcast that deleted it), so nothing reaches freed memory.
#include <functional>

class TqvForm;

// Checks AGone a few times a second while AForm lives; once it answers true
// the form ends with mrCancel.
void CancelWhenGone(TqvForm* AForm, std::function<bool()> AGone);
inline constexpr int cObjectWatchIntervalMs = 200;
