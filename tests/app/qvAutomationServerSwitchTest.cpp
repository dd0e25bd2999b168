// The switches that register the automation service with the session bus:
// the built program run with its own home and data folder, as a user runs
// it from a terminal.
#include "TempDataDir.h"
#include "app/gui/qvProgramStartup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvAutomationServerSwitchTestFile {

namespace {

const QString cProgram = QStringLiteral(QV_PROGRAM_PATH);

// Runs the program to its end; the exit code, -1 when it hung.
int runProgram(const TempDataDir& AHome, const QStringList& AArguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QString::fromLatin1(cProgramHomeVariable), AHome.path());
    env.insert(QStringLiteral("HOME"), AHome.filePath(QStringLiteral("user")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), AHome.filePath(QStringLiteral("share")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), AHome.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(cProgram, AArguments);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

TEST(AutomationServerSwitches, RegserverWritesTheActivationFileAndUnregserverRemovesIt)
{
    for (const char* prefix : {"--", "-"}) {
        SCOPED_TRACE(prefix);
        TempDataDir home;
        const QString file = home.filePath(QStringLiteral("share/dbus-1/services/org.quarvelle.Quarvelle9.service"));
        ASSERT_EQ(runProgram(home, {QLatin1String(prefix) + QStringLiteral("regserver")}), 0);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(text.startsWith(QLatin1String("[D-BUS Service]\n"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("\nName=org.quarvelle.Quarvelle9\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"%1\"\n").arg(QFileInfo(cProgram).absoluteFilePath()))) << text.toStdString();
        f.close();
        ASSERT_EQ(runProgram(home, {QLatin1String(prefix) + QStringLiteral("unregserver")}), 0);
        EXPECT_FALSE(QFile::exists(file));
    }
}

} // namespace

} // namespace qvAutomationServerSwitchTestFile
