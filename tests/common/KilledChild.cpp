/*
 * Re-runs this test executable as a child, interrupts it by signal, and then looks at what it left
 * on disk. The child's standard output is the only channel back: "READY" starts the clock and the
 * delay, "DONE" is expected when no signal is sent. The other functions read the folder
 * afterwards, through a fresh storage or as plain paths.
 */
#include "KilledChild.h"

#include "StorageTestFixture.h"
#include "model/qvChangeGroups.h"
#include "model/qvObjects.h"
#include "storage/qvFolderStorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QDateTime>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

qint64 RunChildKilledAfter(const QString& AFilter, const QProcessEnvironment& AEnvironment, int ADelayMs)
{
    return RunChildSignalledAfter(AFilter, AEnvironment, ADelayMs, SIGKILL);
}

qint64 RunChildSignalledAfter(const QString& AFilter, const QProcessEnvironment& AEnvironment, int ADelayMs,
                              int ASignal, QByteArray* AOutput, qint64* ASignalledAt)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Variables in AEnvironment win over inherited ones of the same name.
    env.insert(AEnvironment);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + AFilter});
    QByteArray out;
    // Ends at "READY", or when the child exits or stays silent for 60 seconds; the check below
    // then reports the missing word.
    while (!out.contains("READY") && p.waitForReadyRead(60000))
        out += p.readAllStandardOutput();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(out.contains("READY")) << out.constData();
    if (ADelayMs >= 0) {
        QThread::msleep(ulong(ADelayMs));
        if (ASignalledAt)
            *ASignalledAt = QDateTime::currentMSecsSinceEpoch();
        ::kill(pid_t(p.processId()), ASignal);
    }
    // Whatever it prints meanwhile is kept (its pipe never fills).
    QElapsedTimer waited;
    waited.start();
    while (p.state() != QProcess::NotRunning && waited.elapsed() < 120000) {
        p.waitForFinished(50);
        out += p.readAllStandardOutput();
    }
    EXPECT_EQ(p.state(), QProcess::NotRunning) << "the child ended";
    const qint64 elapsed = clock.elapsed();
    // A child that outlasts the 120 seconds has failed the check above and is killed here, so that
    // it does not outlive the test.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
    }
    out += p.readAllStandardOutput();
    if (AOutput)
        *AOutput = out;
    if (ADelayMs < 0) {
        EXPECT_TRUE(out.contains("DONE")) << out.constData();
    }
    return elapsed;
}

void VisitAtNextStart(const QString& AFolder, const QString& AList, const QString& AName,
                      const std::function<void(TqvTreeObject*)>& AVisit)
{
    TqvFolderStorage* fresh = NewFolderStorage(AFolder);
    fresh->SetLoaded(false);
    fresh->SetChildListLoaded(false);
    fresh->LoadChildrenList();
    TqvTreeObject* found = nullptr;
    if (TqvTreeObject* list = fresh->Items()->ByName(AList)) {
        list->LoadChildrenList();
        found = AName.isEmpty() ? list : list->Items()->ByName(AName);
    }
    // The object belongs to the tree of fresh, deleted below, so AVisit must not keep the pointer.
    AVisit(found);
    LockChanges(true);
    delete fresh;
    LockChanges(false);
}

// AObject itself is not counted: two children, one of them with a child of its own, give 3. Each
// level is loaded before its items are counted.
int StoredObjectsBelow(TqvTreeObject* AObject)
{
    AObject->LoadTree();
    int n = 0;
    for (int i = 0; i < AObject->Items()->Count(); ++i)
        n += 1 + StoredObjectsBelow(AObject->Items()->GetItem(i));
    return n;
}

QStringList PathsNamed(const QString& AFolder, const QString& AText)
{
    QStringList found;
    // Hidden and System bring in dot files and special entries, which a plain listing would leave
    // out.
    QDirIterator it(AFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        if (const QString path = it.next(); QFileInfo(path).fileName().contains(AText))
            found << path;
    return found;
}
