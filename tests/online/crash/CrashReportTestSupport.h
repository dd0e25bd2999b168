#pragma once
// What the crash report tests share: the package read back with libzip, the
// dialog driven through its modal showing, and a real exception text.
#include "online/crash/EurekaExceptionForm.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

// The entries of a ZIP in order with their contents, opened with the
// password; false when the archive or an entry cannot be read.
bool ReadZip(const QByteArray& AData, const QString& APassword, QList<std::pair<QString, QByteArray>>& AEntries);
bool ReadZipFile(const QString& AFileName, const QString& APassword, QList<std::pair<QString, QByteArray>>& AEntries);

// Shows the dialog modally; once it has read the exception, AActions runs
// (it is to close the dialog; after 20 s it is closed as cancelled).
int RunCrashDialog(TForm_EurekaException* ADialog, const std::function<void()>& AActions);

// The exception text of a real throw from ThrowForCrashTest.
QStringList RealExceptionText();
