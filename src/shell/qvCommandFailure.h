#pragma once
// Commands run from Qt's event handlers must not throw through Qt: their
// failure is shown to the user instead.
#include <functional>

// Runs the command; an exception is shown in an error box (when the program
// has a dialog service) and goes no further.
void RunShowingFailure(const std::function<void()>& ACommand);
