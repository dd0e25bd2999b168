// The job locks over a real root: a job whose lock another live process
// holds does not open (the open job stays, nothing is asked while a caller
// answers for itself), a lock whose process died is taken over, and a job
// closed gives its lock up.
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "storage/qvJobLocks.h"
#include "storage/qvRoot.h"
#include "storage/qvStorage.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QLockFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace job_locks_test {

class JobLocksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeRoot(Data.path());
        TqvTreeObject* jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        House = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
        Barn = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("Barn"));
        PostChanges();
        InstallJobLocks(Locks.path());
    }
    void TearDown() override
    {
        if (Job()->LinkedObject())
            Job()->Close();
        InstallJobLocks(QString());
        FinalizeRoot();
    }
    QString LockOf(TqvTreeObject* AJob) const { return JobLockFileName(Locks.path(), AJob->GetGUID()); }
    // A lock file as the program AProgram with that process id leaves it.
    void WriteLockOf(TqvTreeObject* AJob, qint64 APid, const QByteArray& AProgram) const
    {
        QFile f(LockOf(AJob));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(APid) + '\n' + AProgram + '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    }

    TempDataDir Data;
    TempDataDir Locks;
    ScriptedDialogService Dialogs;
    TqvTreeObject* House = nullptr;
    TqvTreeObject* Barn = nullptr;
};

TEST_F(JobLocksTest, AJobAnotherLiveProgramHoldsDoesNotOpenAndTheOpenJobStays)
{
    Job()->Open(Barn);
    ASSERT_EQ(Job()->LinkedObject(), Barn);
    // Another program holds House: a lock of a live process (a child of ours).
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted());
    WriteLockOf(House, holder.processId(), "sleep");
    struct Case
    {
        const char* Label;
        TqvWriteFailureMode Mode;
        int Boxes;
    } cases[] = {{"asked by the user", wfAsk, 1}, {"asked by a caller that answers itself", wfQuiet, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Label);
        Dialogs.Calls.clear();
        TqvWriteFailureScope mode(k.Mode);
        Job()->Open(House);
        EXPECT_EQ(Job()->LinkedObject(), Barn);
        ASSERT_EQ(Dialogs.Calls.size(), k.Boxes);
        if (k.Boxes) {
            EXPECT_TRUE(Dialogs.Calls[0].Msg.contains(QStringLiteral("process %1").arg(holder.processId())))
                << Dialogs.Calls[0].Msg.toStdString();
        }
    }
    holder.kill();
    holder.waitForFinished();
    // Its process gone, the lock is taken over.
    Job()->Open(House);
    EXPECT_EQ(Job()->LinkedObject(), House);
}

TEST_F(JobLocksTest, AnOpenJobHoldsItsLockUntilItCloses)
{
    Job()->Open(House);
    ASSERT_EQ(Job()->LinkedObject(), House);
    {
        QLockFile other(LockOf(House));
        other.setStaleLockTime(0);
        EXPECT_FALSE(other.tryLock(0));
        EXPECT_EQ(other.error(), QLockFile::LockFailedError);
    }
    // Opening another job gives the first one's lock up.
    Job()->Open(Barn);
    EXPECT_EQ(Job()->LinkedObject(), Barn);
    EXPECT_FALSE(QFile::exists(LockOf(House)));
    EXPECT_TRUE(QFile::exists(LockOf(Barn)));
    Job()->Close();
    EXPECT_FALSE(QFile::exists(LockOf(Barn)));
}

} // namespace job_locks_test
