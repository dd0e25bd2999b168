#include "KilledChild.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

qint64 RunChildKilledAfter(const QString& AFilter, const QProcessEnvironment& AEnvironment, int ADelayMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(AEnvironment);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + AFilter});
    QByteArray out;
    while (!out.contains("READY") && p.waitForReadyRead(60000))
        out += p.readAllStandardOutput();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(out.contains("READY")) << out.constData();
    if (ADelayMs >= 0) {
        QThread::msleep(ulong(ADelayMs));
        ::kill(pid_t(p.processId()), SIGKILL);
    }
    EXPECT_TRUE(p.waitForFinished(120000));
    const qint64 elapsed = clock.elapsed();
    out += p.readAllStandardOutput();
    if (ADelayMs < 0) {
        EXPECT_TRUE(out.contains("DONE")) << out.constData();
    }
    return elapsed;
}
