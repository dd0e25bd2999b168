#include "storage/qvJobLocks.h"

#include "base/qvActionLog.h"
#include "base/qvWindows.h"
#include "model/qvAlias.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "storage/qvStorage.h"

#include <QDir>
#include <QHash>
#include <QLockFile>

#include <memory>

namespace {
struct TJobLocks
{
    QString Folder;
    // The locks this instance holds, by upper-case GUID.
    QHash<QString, std::shared_ptr<QLockFile>> Held;
};

TJobLocks& jobLocks()
{
    static TJobLocks locks;
    return locks;
}

QString holderOf(QLockFile& ALock)
{
    qint64 pid = 0;
    QString host, application;
    if (ALock.getLockInfo(&pid, &host, &application))
        return QStringLiteral("process %1 on %2").arg(pid).arg(host);
    return QStringLiteral("another program");
}

bool mayOpen(TqvTreeObject* AJob)
{
    TJobLocks& locks = jobLocks();
    const QString guid = AJob->GetGUID().toUpper();
    if (locks.Folder.isEmpty() || guid.isEmpty() || locks.Held.contains(guid))
        return true;
    QDir().mkpath(locks.Folder);
    auto lock = std::make_shared<QLockFile>(JobLockFileName(locks.Folder, guid));
    // Held as long as the job is open, however long: only a dead holder
    // makes a lock stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        locks.Held.insert(guid, lock);
        return true;
    }
    if (lock->error() != QLockFile::LockFailedError) {
        // The lock cannot be made here at all: the job opens unguarded
        // rather than not at all.
        AddToActionLog(QStringLiteral("***Unable to lock the job ") + AJob->FullPath() + QStringLiteral(" in ") +
                       locks.Folder);
        return true;
    }
    const QString text = QStringLiteral("The job \"%1\" is open in another Quarvelle window (%2); a job opens in "
                                        "one window at a time. Close it there first.")
                             .arg(AJob->GetName().trimmed(), holderOf(*lock));
    AddToActionLog(QStringLiteral("***") + text);
    // A caller that answers for itself (a bus call) hears it without a box;
    // the last job, reopened at the start, is left closed with the log line.
    if (WriteFailureMode() == wfAsk && !StartingUp)
        DialogService()->MessageDlg(text, mtWarning, mbOK);
    return false;
}

void closed(TqvTreeObject* AJob)
{
    if (AJob)
        jobLocks().Held.remove(AJob->GetGUID().toUpper());
}
} // namespace

QString JobLockFileName(const QString& AFolder, const QString& AGUID)
{
    QString name = AGUID.toUpper();
    name.remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    return QDir(AFolder).filePath(QStringLiteral("job-") + name + QStringLiteral(".lock"));
}

void InstallJobLocks(const QString& AFolder)
{
    TJobLocks& locks = jobLocks();
    locks.Folder = AFolder;
    if (AFolder.isEmpty()) {
        locks.Held.clear();
        JobOpenHooks() = TqvJobOpenHooks();
        return;
    }
    JobOpenHooks().MayOpen = mayOpen;
    JobOpenHooks().Closed = closed;
}
