#pragma once
// Runs one disabled test of this test program in a child process, as a
// program killed part-way would be: the child prints "READY" when its work
// starts and "DONE" when it ended of itself.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// Starts the test AFilter ("Suite.DISABLED_Name") with AEnvironment added to
// this process's environment; kills it with SIGKILL ADelayMs after "READY"
// (lets it finish when negative, and expects "DONE"). Returns the
// milliseconds from "READY" to the child's end.
qint64 RunChildKilledAfter(const QString& AFilter, const QProcessEnvironment& AEnvironment, int ADelayMs);
// The same with ASignal in place of SIGKILL (as a session's end sends
// SIGTERM); AOutput, when given, gets all the child printed, and
// ASignalledAt the wall-clock time (ms since the epoch) the signal went.
qint64 RunChildSignalledAfter(const QString& AFilter, const QProcessEnvironment& AEnvironment, int ADelayMs,
                              int ASignal, QByteArray* AOutput = nullptr, qint64* ASignalledAt = nullptr);

#include <QStringList>
#include <functional>

class TqvTreeObject;

// What the next start finds after a killed child: a folder storage on
// AFolder that has read nothing; AVisit gets the object AName in its child
// list AList, or the list itself when AName is empty (null when either is
// missing). The storage is freed after.
void VisitAtNextStart(const QString& AFolder, const QString& AList, const QString& AName,
                      const std::function<void(TqvTreeObject*)>& AVisit);
// The objects below AObject, loaded from its storage.
int StoredObjectsBelow(TqvTreeObject* AObject);
// Paths below AFolder whose file name holds AText.
QStringList PathsNamed(const QString& AFolder, const QString& AText);
