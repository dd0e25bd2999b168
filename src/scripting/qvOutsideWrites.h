#pragma once
// Changes that outside programs ask for: the calls of the automation bus and
// the scripts sent to the local script endpoint. Each runs in a change group
// of its own that is posted before the caller hears back, so an answer means
// the change is on disk. Nobody is asked about a record that cannot be
// written: the posting stops at the first one, everything the request changed
// is undone (the tree shows what the disk holds) and EqvWriteFailed, naming
// the file and the reason, goes to the caller.
#include "storage/qvStorage.h"

#include <functional>

// Runs ACall in a new change group named AGroupName and posts it, with any
// group ACall opened itself. An exception of ACall goes on to the caller
// after the posting; a group that changed nothing leaves no undo entry.
void RunOutsideWrite(const QString& AGroupName, const std::function<void()>& ACall);

// Whether the program cannot take a write from outside now: it is starting
// up or has change recording locked, so a change would be made and never
// written.
bool OutsideWritesMustWait();
