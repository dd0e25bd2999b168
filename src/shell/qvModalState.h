#pragma once
// One rule for input from outside the program (the script endpoint, the
// hand-over): nothing runs while a modal window or a nested event loop is
// open, or while a script runs or a debug run is paused, because whatever
// that window or script holds could be changed or freed behind it.
#include <functional>

// True while a modal window (or popup menu) is open, an event loop runs
// inside the main one, or a script runs (a debug run too, also paused).
bool ModalStateActive();
// Runs ACall from the event loop as soon as no modal state is active.
void RunWhenNotModal(std::function<void()> ACall);
// How often a waiting call checks again.
inline constexpr int cModalRetryMs = 200;
