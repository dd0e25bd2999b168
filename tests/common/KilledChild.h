#pragma once
// Runs one disabled test of this test program in a child process, as a
// program killed part-way would be: the child prints "READY" when its work
// starts and "DONE" when it ended of itself.
#include <QProcessEnvironment>
#include <QString>

// Starts the test AFilter ("Suite.DISABLED_Name") with AEnvironment added to
// this process's environment; kills it with SIGKILL ADelayMs after "READY"
// (lets it finish when negative, and expects "DONE"). Returns the
// milliseconds from "READY" to the child's end.
qint64 RunChildKilledAfter(const QString& AFilter, const QProcessEnvironment& AEnvironment, int ADelayMs);
