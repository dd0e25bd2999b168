#pragma once
// Where jobs live: the storages under "\Storages" that hold a "Jobs" folder,
// and the temporary folder storage "$ACTemp" through which a job in any
// folder on disk is created or opened.
#include <QList>
#include <QString>

class TqvTreeObject;

inline constexpr char cTempStorageName[] = "$ACTemp";
// The root's folder of storages, and each storage's folder of jobs.
inline const QString cStoragesFolderName = QStringLiteral("Storages");
inline const QString cJobsFolderName = QStringLiteral("Jobs");

// The root's "Storages" folder, made outside the undo history when missing
// (with ACreate), its child list loaded when it holds nothing yet.
TqvTreeObject* StoragesFolder(bool ACreate = true);
// The direct child of that name (blanks around names and case ignored),
// its children read first; nil when none. Names from files are looked up
// so, never as paths.
TqvTreeObject* ChildNamed(TqvTreeObject* AParent, const QString& AName);
// The storages under "Storages" that hold a "Jobs" folder, in storage order,
// without "$ACTemp".
QList<TqvTreeObject*> JobLocations();
// The storage's "Jobs" folder (its child list loaded first); nil when none.
TqvTreeObject* JobsFolderOf(TqvTreeObject* AStorage);
// The nearest storage at or above the object.
TqvTreeObject* StorageOf(TqvTreeObject* AObject);
bool IsTempStorage(const TqvTreeObject* AObject);

// Points "$ACTemp" (made as a folder storage when missing) at AFolder in a
// change group of AGroupName, posts, and has every "$ACTemp" under
// "Storages" read its folder anew. The temporary storage is never deleted:
// deleting it would delete the jobs it holds from the disk. When the open
// job lives in it, the job is closed first, so that the alias never keeps a
// freed job. Nil when the root has no "Storages" and ACreateStorages is off.
TqvTreeObject* PointTempStorageAt(const QString& AFolder, const QString& AGroupName, bool ACreateStorages);

// A fresh data folder holds no storage for jobs: the folder storage
// "Local" with its "Jobs" folder and a "Templates" folder holding a tab of
// the standard types is made on the folder "Local Jobs" beside the root's
// own records (stored relative to the data folder), outside the undo
// history. Nothing happens when a storage under "Storages" holds jobs
// already.
void EnsureLocalJobStorage();
