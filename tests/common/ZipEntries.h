#pragma once
// Reading archives back in tests.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The entries of an archive in order, with their bytes; empty when the file
// is no archive.
QList<QPair<QString, QByteArray>> ZipEntries(const QString& AFileName);
