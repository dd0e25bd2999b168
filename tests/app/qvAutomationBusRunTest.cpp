// The built program on the test's session bus, as outside programs see it:
// its close is announced before it ends (closed by the messaging CLOSE
// request and by SIGTERM, which closes the main window as its close button
// does), and a second instance queued for the service name gets it when the
// first one quits.
#include "TempDataDir.h"
#include "app/gui/qvProgramStartup.h"
#include "model/qvSettings.h"
#include "scripting/com/qvAutomationEvents.h"
#include "shell/qvMessagingInterface.h"
#include "storage/qvRoot.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace automation_bus_run {

const QString cBusProgram = QStringLiteral(QV_PROGRAM_PATH);

// One run of the program with its own environment in a shared home.
class BusProgram
{
public:
    explicit BusProgram(const TempDataDir& AHome) : FHome(AHome) {}
    ~BusProgram()
    {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
    void Start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QString::fromLatin1(cProgramHomeVariable), FHome.path());
        env.insert(QStringLiteral("HOME"), FHome.filePath(QStringLiteral("user")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), FHome.path());
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(cBusProgram, {QStringLiteral("-nosplash")});
        ASSERT_TRUE(FProcess.waitForStarted(10000));
    }
    // This run's own name on the bus.
    QString InstanceName() const
    {
        return QString::fromLatin1(cAutomationService) + QStringLiteral(".Instance") + QString::number(FProcess.processId());
    }
    // Waits until the run owns its instance name and has shown its window
    // (ATimes windows shown in the shared log).
    bool WaitUntilUp(int ATimes = 1)
    {
        return QTest::qWaitFor(
            [&] {
                return Owner(InstanceName()).startsWith(QLatin1Char(':')) &&
                       Read(QStringLiteral("actionlog.log")).count(QStringLiteral("Main Form Shown")) >= ATimes;
            },
            30000);
    }
    int Finish(int ATimeout = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (FProcess.state() != QProcess::NotRunning && t.elapsed() < ATimeout)
            FProcess.waitForFinished(50);
        if (FProcess.state() != QProcess::NotRunning)
            return -1;
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -2;
    }
    void Terminate() { FProcess.terminate(); }
    int Stop()
    {
        Terminate();
        return Finish();
    }
    QString Read(const QString& AFile) const
    {
        QFile f(FHome.filePath(AFile));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static QString Owner(const QString& AName)
    {
        const QDBusReply<QString> r = QDBusConnection::sessionBus().interface()->serviceOwner(AName);
        return r.isValid() ? r.value() : QString();
    }

private:
    const TempDataDir& FHome;
    QProcess FProcess;
};

// Records the close event of one instance.
class CloseListener : public QObject
{
    Q_OBJECT
public:
    explicit CloseListener(const QString& AService)
    {
        QDBusConnection::sessionBus().connect(AService, QString::fromLatin1(cAutomationPath),
                                              QString::fromLatin1(cAutomationEventsInterface), QStringLiteral("OnClose"),
                                              this, SLOT(OnClose()));
        // The daemon has the match rule before the close is asked for.
        QDBusConnection::sessionBus().interface()->isServiceRegistered(AService);
    }
    int Closes = 0;
public slots:
    void OnClose() { ++Closes; }
};

// The test program's own events (when an earlier test installed them) give
// the service name up while a test runs programs, and queue again after.
class ServiceNameLent
{
public:
    ServiceNameLent()
    {
        if (TqvAutomationEventReceiver* r = TqvAutomationEvents::ProgramReceiver())
            r->ReleaseServiceName();
    }
    ~ServiceNameLent()
    {
        if (TqvAutomationEventReceiver* r = TqvAutomationEvents::ProgramReceiver())
            r->RequestServiceName();
    }
};

// A home whose settings let several instances run.
void allowInstances(const TempDataDir& AHome)
{
    InitializeRoot(AHome.filePath(QStringLiteral("Data")));
    Settings()->SetSetting(QStringLiteral("MAXINSTANCES"), Value(int32_t(0)), false);
    Settings()->Save();
    FinalizeRoot();
}

QByteArray askToClose(const QString& AHome)
{
    QLocalSocket socket;
    socket.connectToServer(MessagingSocketName(AHome));
    if (!socket.waitForConnected(3000))
        return QByteArray();
    socket.write("QVMESSAGING CLOSE\n");
    QElapsedTimer t;
    t.start();
    while (!socket.canReadLine() && t.elapsed() < 30000)
        socket.waitForReadyRead(100);
    return socket.canReadLine() ? socket.readLine().trimmed() : QByteArray();
}

TEST(AutomationBusRun, TheCloseIsAnnouncedOnTheBusBeforeTheProgramEnds)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    for (const char* how : {"messaging", "SIGTERM"}) {
        SCOPED_TRACE(how);
        TempDataDir home;
        BusProgram run(home);
        run.Start();
        ASSERT_TRUE(run.WaitUntilUp());
        CloseListener listener(run.InstanceName());
        if (QByteArray(how) == "messaging")
            EXPECT_EQ(askToClose(home.path()), "1");
        else
            run.Terminate();
        EXPECT_EQ(run.Finish(), 0);
        // The signal left the program before it ended: it is here to read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return listener.Closes == 1; }, 5000));
    }
}

TEST(AutomationBusRun, ASecondInstanceGetsTheServiceNameWhenTheFirstQuits)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    ServiceNameLent lent;
    const QString service = QString::fromLatin1(cAutomationService);
    ASSERT_EQ(BusProgram::Owner(service), QString()) << "another program holds the name on this bus";
    TempDataDir home;
    allowInstances(home);
    BusProgram first(home), second(home);
    first.Start();
    ASSERT_TRUE(first.WaitUntilUp());
    second.Start();
    ASSERT_TRUE(second.WaitUntilUp(2));
    const QString firstOwner = BusProgram::Owner(first.InstanceName());
    const QString secondOwner = BusProgram::Owner(second.InstanceName());
    EXPECT_EQ(BusProgram::Owner(service), firstOwner);
    EXPECT_EQ(first.Stop(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return BusProgram::Owner(service) == secondOwner; }, 10000))
        << BusProgram::Owner(service).toStdString();
    EXPECT_EQ(second.Stop(), 0);
}

} // namespace automation_bus_run

#include "qvAutomationBusRunTest.moc"
