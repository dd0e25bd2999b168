#pragma once
// The page data of an advanced crash report: the files of the page's folder
// and of every folder up to its job, and everything under the job's
// "AutoLists", "RememberValues" and "Takeoff" folders, zipped in memory with
// the package's password and enciphered with RC4 under the SHA-1 digest of
// the page pass phrase.
#include <QByteArray>
#include <QString>
#include <QStringList>

class TqvTreeObject;

// The files gathered for the page (in order); empty with AError when the
// page data cannot be gathered (no page, not in a folder storage, no file).
QStringList GatherPageFiles(TqvTreeObject* APage, QString& AJobFolder, QString& AError);
// The enciphered page archive; empty with AError when it cannot be made.
// AFiles receives the gathered files.
QByteArray GetPageStructure(TqvTreeObject* APage, QStringList& AFiles, QString& AError);
