#pragma once
// libzip's error texts and the one way the program creates an archive.
#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

struct zip;
typedef struct zip zip_t;

// The text libzip gives for one of its error codes.
QString ZipErrorText(int ACode);

// Creates (or truncates) the archive AFileName. libzip writes it to a
// temporary file beside the target and renames that over the target only
// when the archive is closed complete. Throws EqvException "Unable to create
// "<file>": <reason>" when it cannot.
zip_t* CreateZipArchive(const QString& AFileName);

// A ZIP in memory with the entries in order, each under traditional PKWARE
// encryption with the password (none when empty). ALevel: deflate level
// (1 fastest, 9 best); AArchiveAttribute marks each entry with the DOS
// archive attribute. Raises EqvException when libzip fails.
QByteArray ZipInMemory(const std::vector<std::pair<QString, QByteArray>>& AEntries, const QString& APassword,
                       int ALevel, bool AArchiveAttribute = true);
