#pragma once
// Where version-8 data is found: the folders named under the registry key
// "Software\Quarvelle8" of HKEY_LOCAL_MACHINE (read only), and the layout of
// a version-8 job folder: its plan images, the page data files beside them
// and the sub-folders of estimating items, notes, dimensions, overlays and
// attachments. Folder and file names compare ignoring case, as on the
// system that wrote them.
#include <QString>
#include <QStringList>
#include <array>

// The registry key and its five folder values; a missing key or value reads
// as empty.
struct Tqv8Locations
{
    QString LocalPath;
    QString NetworkPath;
    QString ArchivePath;
    QString LocalDataPath;
    QString NetworkDataPath;
};
extern const char* const cQuarvelle8Key;
Tqv8Locations ReadQuarvelle8Locations();

// The plan image extensions of version 8.
extern const std::array<const char*, 13> Valid8Extentions;
bool IsValid8Extention(const QString& AFileName);

// The job folders of a location: its sub-folders (no recursion), sorted by
// name. Links are not followed.
QStringList Quarvelle8JobFolders(const QString& ALocation);

// The plan images below a job folder: files with a valid extension anywhere
// below, except in the job folder's own "attachments" and "estimating" and
// in any folder named "recycle". Links are neither listed nor followed, so
// the listing stays inside the job folder. Files of a folder come before
// its sub-folders, each sorted by name.
QStringList Quarvelle8PlanImages(const QString& AJobFolder);

// The page data file of a single-page image: "<path without extension>.pagedata",
// else "<path without extension> - Page 1.pagedata" when the first is missing.
QString PageDataFileName8(const QString& AImageFile);
// The page data file of page APage (from 1) of a multi-page image.
QString PageDataFileName8(const QString& AImageFile, int APage);

// The sub-folder of that name (ignoring case) of AFolder; empty when none.
QString Find8SubFolder(const QString& AFolder, const QString& AName);
// The job data file "plan.data" of a version-8 job folder, in any letter
// case; empty when the folder has none.
QString Find8JobDataFile(const QString& AJobFolder);
// The regular files directly in AFolder whose names end with AExtension
// (ignoring case; empty: every file), sorted by name, as full paths.
QStringList Quarvelle8Files(const QString& AFolder, const QString& AExtension);
// The ".est" files of a job folder's "Estimating" sub-folder, or of a data
// folder's (the templates).
QStringList Quarvelle8EstimatingFiles(const QString& AFolder);
