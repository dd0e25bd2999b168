// The upload run as the send wizard starts it: the built program with the
// switch "-Upload" and its arguments as a list, on the offscreen platform
// with its own home, against the fake file-share service. The run shows no
// main window; its "Send Status" dialog is closed by SIGTERM, as a session's
// end closes it.
#include "FakeHttpServer.h"
#include "TempDataDir.h"
#include "app/gui/qvProgramStartup.h"
#include "model/qvSettings.h"
#include "online/UploadAppForm.h"
#include "storage/qvRoot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {
const QString cProgram = QStringLiteral(QV_PROGRAM_PATH);

QString readFile(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
}

TEST(UploadRun, TheProgramPostsTheFileWithTheTextsUnchangedAndDeletesItsCopy)
{
    TempDataDir home;
    FakeHttpServer server;
    server.SetReply("GET", QStringLiteral("/status/"), {200, "Available=1\nUpLoadLimit=100\n"});
    server.SetReply("POST", QStringLiteral("/uploadfile.php"), {200, "<html>Sent</html>"});
    // The run reads the service and the send folder from the home's settings.
    const QString temp = home.filePath(QStringLiteral("tmp"));
    QString sendFolder;
    InitializeRoot(home.filePath(QStringLiteral("Data")));
    Settings()->SetSetting(QStringLiteral("FILESHAREADDRESS"), Value(server.Address()), false);
    Settings()->SetSetting(QStringLiteral("TEMPPATH"), Value(temp), false);
    Settings()->SetSetting(QStringLiteral("MyAffiliateID"), Value(QStringLiteral("R-7")), false);
    Settings()->Save();
    sendFolder = SendFolder();
    FinalizeRoot();
    QDir().mkpath(sendFolder);
    const QString file = QDir(sendFolder).filePath(QStringLiteral("House.VorneJob"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK archive bytes");
    }
    const QString name = QStringLiteral("Ann \"The Estimator\" \\ O'Neil");

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QString::fromLatin1(cProgramHomeVariable), home.path());
    env.insert(QStringLiteral("HOME"), home.filePath(QStringLiteral("user")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(cProgram, {QStringLiteral("-Upload"), file, QStringLiteral("Plan"), QString(), QStringLiteral("House"),
                         name, QStringLiteral("ann@example.com"), QStringLiteral("a@b;c@d;"),
                         QStringLiteral("Two\nlines")});
    ASSERT_TRUE(run.waitForStarted(10000));
    ASSERT_TRUE(server.WaitForRequests(2, 30000)) << "the status request and the POST";
    // The reply is shown: closed as a session's end closes it.
    QTest::qWait(500);
    ASSERT_EQ(run.state(), QProcess::Running) << "the run waits in its status dialog";
    run.terminate();
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);

    ASSERT_EQ(server.Received.size(), 2);
    EXPECT_EQ(server.Received[1].Method, "POST");
    const QByteArray body = server.Received[1].Body;
    for (const QByteArray& expected :
         {QByteArray("name=\"From\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n") + name.toUtf8() + "\r\n",
          QByteArray("name=\"SendTo\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\na@b;c@d;\r\n"),
          QByteArray("name=\"Message\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nTwo\nlines\r\n"),
          QByteArray("name=\"MyAID\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nR-7\r\n"),
          QByteArray("PK archive bytes")})
        EXPECT_TRUE(body.contains(expected)) << expected.constData();
    EXPECT_FALSE(QFile::exists(file)) << "the wizard's copy is deleted when the run ends";
    const QString log = readFile(home.filePath(QStringLiteral("actionlog.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("Upload Started")));
    EXPECT_FALSE(log.contains(QStringLiteral("Main Form Shown"))) << "no main window in an upload run";
}
