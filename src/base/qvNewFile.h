#pragma once
#include <QByteArray>
#include <QString>

// Writes a file that does not exist yet, in place: for a folder still being
// made under a working name, whose rename is what puts the file where it is
// found (a name that exists, a link among them, is never opened). Raises
// EFCreateError or EInOutError with the system's reason; a file it began is
// then gone.
void WriteNewFile(const QString& AFileName, const QByteArray& AData);
