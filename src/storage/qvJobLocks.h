#pragma once
// A job is written by one program at a time. The instance whose job alias
// opens a job holds a lock file named after the job's GUID in the folder
// its instances share; another instance that opens the same job is refused,
// told which process holds it, and keeps what it had open. A lock left by a
// process that died is taken over.
#include <QString>

// Installs the locks in AFolder (the program's start-up, with the folder of
// its instance locks); an empty folder takes the locks away.
void InstallJobLocks(const QString& AFolder);
// The lock file of the job with that GUID in AFolder.
QString JobLockFileName(const QString& AFolder, const QString& AGUID);
