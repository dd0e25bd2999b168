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
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "model/qvAlias.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusReply>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cstdio>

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
    void Kill() { FProcess.kill(); }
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

// ---- Writes while the program starts ----------------------------------------------------------

const QString cBusyError = QStringLiteral("org.quarvelle.Quarvelle9.Error.Busy");

// One call of the run's application object, waited for.
QDBusMessage CallApp(const QString& AService, const QString& AMember, const QVariantList& AArgs)
{
    QDBusMessage m = QDBusMessage::createMethodCall(AService, QString::fromLatin1(cAutomationPath),
                                                    QStringLiteral("org.quarvelle.Quarvelle9.IQuarvelle"), AMember);
    m.setArguments(AArgs);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 20000);
}

// The same, asked again while the program answers that it is busy (as it
// does until its start has ended).
QDBusMessage CallAppWhenFree(const QString& AService, const QString& AMember, const QVariantList& AArgs)
{
    QElapsedTimer clock;
    clock.start();
    QDBusMessage r = CallApp(AService, AMember, AArgs);
    while (r.type() == QDBusMessage::ErrorMessage && r.errorName() == cBusyError && clock.elapsed() < 30000) {
        QThread::msleep(20);
        r = CallApp(AService, AMember, AArgs);
    }
    return r;
}

// The folder below ABase whose record names each of ANames in turn, as the
// next start finds it on disk; empty when there is none.
QString StoredFolder(const QString& ABase, const QStringList& ANames)
{
    QString folder = ABase;
    for (const QString& name : ANames) {
        QString found;
        for (const QString& sub : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(QDir(folder).filePath(sub + QStringLiteral("/Data.xml")));
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(" Name=\"" + name.toUtf8() + '"'))
                found = QDir(folder).filePath(sub);
        }
        if (found.isEmpty())
            return QString();
        folder = found;
    }
    return folder;
}

QByteArray StoredRecord(const QString& ABase, const QStringList& ANames)
{
    const QString folder = StoredFolder(ABase, ANames);
    QFile f(QDir(folder).filePath(QStringLiteral("Data.xml")));
    return !folder.isEmpty() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A client that calls as soon as the program is on the bus, from the first
// moment of its start to a while after its window is up: every job it was
// told is made is stored; a call the program cannot write yet is busy.
TEST(AutomationBusRun, JobsAnsweredFromTheFirstMomentOfTheStartAreStored)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    TempDataDir home;
    BusProgram run(home);
    run.Start();
    QStringList made;
    int calls = 0, busy = 0, afterUp = 0;
    QElapsedTimer clock;
    clock.start();
    while (afterUp < 3 && clock.elapsed() < 60000) {
        const bool up = run.Read(QStringLiteral("actionlog.log")).contains(QStringLiteral("Main Form Shown"));
        if (BusProgram::Owner(run.InstanceName()).startsWith(QLatin1Char(':'))) {
            const QString name = QStringLiteral("Early %1").arg(++calls);
            const QDBusMessage r = CallApp(run.InstanceName(), QStringLiteral("NewItem"),
                                           {QStringLiteral("\\Storages\\Local\\Jobs"), QStringLiteral("Job"), name});
            if (r.type() == QDBusMessage::ErrorMessage) {
                EXPECT_EQ(r.errorName(), cBusyError) << r.errorMessage().toStdString();
                ++busy;
            } else if (r.arguments().value(0).value<QDBusObjectPath>().path() != QStringLiteral("/")) {
                made << name;
            }
            afterUp += up ? 1 : 0;
        }
        QThread::msleep(10);
    }
    EXPECT_EQ(afterUp, 3) << "the program did not come up";
    const QString jobs = home.filePath(QStringLiteral("Data/Local Jobs"));
    for (const QString& name : std::as_const(made))
        EXPECT_FALSE(StoredFolder(jobs, {QStringLiteral("Jobs"), name}).isEmpty()) << name.toStdString() << " answered, not stored";
    EXPECT_EQ(run.Stop(), 0);
    for (const QString& name : std::as_const(made))
        EXPECT_FALSE(StoredFolder(jobs, {QStringLiteral("Jobs"), name}).isEmpty()) << name.toStdString() << " lost at the close";
    std::printf("%d calls: %d busy, %d jobs made\n", calls, busy, int(made.size()));
}

// A home whose last job, House with Takeoff\Wall of "Height" 9, opens at
// the start.
void homeWithOpenJob(const TempDataDir& AHome)
{
    InitializeRoot(AHome.filePath(QStringLiteral("Data")));
    NewChangeGroup(QStringLiteral("Fixture"));
    TqvTreeObject* storages = Root()->Items()->FindOrNew(QStringLiteral("Storages"), TqvFolder::StaticClass());
    auto* local = TqvTreeObject::New<TqvFolderStorage>(storages, false, QString(), QStringLiteral("Local"));
    local->Properties()->SetValue(QStringLiteral("Folder"), Value(AHome.filePath(QStringLiteral("Data/Local Jobs"))));
    TqvTreeObject* jobs = TqvTreeObject::New<TqvFolder>(local, false, QString(), QStringLiteral("Jobs"));
    TqvTreeObject* house = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
    TqvTreeObject* takeoff = TqvTreeObject::New<TqvFolder>(house, false, QString(), QStringLiteral("Takeoff"));
    TqvTreeObject* wall = TqvTreeObject::New<TqvItem>(takeoff, false, QString(), QStringLiteral("Wall"));
    wall->Properties()->SetValue(QStringLiteral("Height"), Value(QStringLiteral("9")));
    PostChanges();
    Job()->Open(house);
    PostChanges();
    FinalizeRoot();
}

// The write goes the moment the reopened job answers as open: it is busy
// until the program can write it, and stored when it answers.
TEST(AutomationBusRun, AWriteSentWhenTheJobIsOpenIsStoredWhenItAnswers)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    TempDataDir home;
    homeWithOpenJob(home);
    const QString jobs = home.filePath(QStringLiteral("Data/Local Jobs"));
    const QStringList wall{QStringLiteral("Jobs"), QStringLiteral("House"), QStringLiteral("Takeoff"), QStringLiteral("Wall")};
    ASSERT_TRUE(StoredRecord(jobs, wall).contains("9"));
    BusProgram run(home);
    run.Start();
    QElapsedTimer clock;
    clock.start();
    bool open = false;
    while (!open && clock.elapsed() < 60000) {
        if (BusProgram::Owner(run.InstanceName()).startsWith(QLatin1Char(':')))
            open = CallApp(run.InstanceName(), QStringLiteral("IsJobOpen"), {}).arguments().value(0).toBool();
        else
            QThread::msleep(2);
    }
    ASSERT_TRUE(open) << "the last job never opened";
    QDBusMessage r;
    int busy = 0;
    do {
        r = CallApp(run.InstanceName(), QStringLiteral("SetPropertyFormula"),
                    {QStringLiteral("\\Job\\Takeoff\\Wall"), QStringLiteral("Height"), QStringLiteral("12")});
        if (r.type() == QDBusMessage::ErrorMessage && r.errorName() == cBusyError) {
            ++busy;
            QThread::msleep(20);
        }
    } while (r.type() == QDBusMessage::ErrorMessage && r.errorName() == cBusyError && clock.elapsed() < 60000);
    ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
    EXPECT_TRUE(StoredRecord(jobs, wall).contains("12")) << busy << " busy answers first; stored: " << StoredRecord(jobs, wall).constData();
    EXPECT_EQ(run.Stop(), 0);
    EXPECT_TRUE(StoredRecord(jobs, wall).contains("12"));
}

// ---- One job, two instances ---------------------------------------------------------------------

// Two instances on one data folder: the second cannot open the job the first
// holds, so only the first writes it; once the first has closed it the
// second opens it; a holder killed with SIGKILL leaves a lock that does not
// stop the next start from reopening the job.
TEST(AutomationBusRun, OneJobIsWrittenByOneInstanceAtATime)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    ServiceNameLent lent;
    TempDataDir home;
    homeWithOpenJob(home);
    allowInstances(home);
    const QString jobs = home.filePath(QStringLiteral("Data/Local Jobs"));
    const QStringList wall{QStringLiteral("Jobs"), QStringLiteral("House"), QStringLiteral("Takeoff"), QStringLiteral("Wall")};
    const QString house = QStringLiteral("\\Storages\\Local\\Jobs\\House");
    auto isOpen = [](BusProgram& ARun) {
        return CallAppWhenFree(ARun.InstanceName(), QStringLiteral("IsJobOpen"), {}).arguments().value(0).toBool();
    };
    auto set = [](BusProgram& ARun, const QString& AName, const QString& AValue) {
        return CallAppWhenFree(ARun.InstanceName(), QStringLiteral("SetPropertyFormula"),
                       {QStringLiteral("\\Job\\Takeoff\\Wall"), AName, AValue});
    };
    // Up, and past its start: a write is taken.
    auto started = [](BusProgram& ARun, int ATimes) {
        return ARun.WaitUntilUp(ATimes) &&
               CallAppWhenFree(ARun.InstanceName(), QStringLiteral("PostChanges"), {}).type() == QDBusMessage::ReplyMessage;
    };
    BusProgram first(home), second(home);
    first.Start();
    ASSERT_TRUE(started(first, 1));
    ASSERT_TRUE(isOpen(first));
    second.Start();
    ASSERT_TRUE(started(second, 2));
    // The second start finds the job held: it opens none, and asked, still none.
    EXPECT_FALSE(isOpen(second));
    EXPECT_FALSE(CallAppWhenFree(second.InstanceName(), QStringLiteral("OpenJob"), {house}).arguments().value(0).toBool());
    EXPECT_FALSE(isOpen(second));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return second.Read(QStringLiteral("actionlog.log")).contains(QStringLiteral("is open in another Quarvelle window")); },
        5000));
    // Without the job the second one's write reaches nothing.
    set(second, QStringLiteral("Width"), QStringLiteral("4"));
    EXPECT_EQ(set(first, QStringLiteral("Height"), QStringLiteral("12")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(StoredRecord(jobs, wall).contains("12"));
    EXPECT_FALSE(StoredRecord(jobs, wall).contains("Width"));
    // The first closes the job: now the second may open and write it.
    EXPECT_EQ(CallAppWhenFree(first.InstanceName(), QStringLiteral("CloseJob"), {}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(CallAppWhenFree(second.InstanceName(), QStringLiteral("OpenJob"), {house}).arguments().value(0).toBool());
    EXPECT_EQ(set(second, QStringLiteral("Width"), QStringLiteral("4")).type(), QDBusMessage::ReplyMessage);
    const QByteArray both = StoredRecord(jobs, wall);
    EXPECT_TRUE(both.contains("12") && both.contains("Width")) << both.constData();
    EXPECT_EQ(first.Stop(), 0);
    // The holder dies without its end: the next start opens the job.
    second.Kill();
    EXPECT_EQ(second.Finish(), -2);
    BusProgram third(home);
    third.Start();
    ASSERT_TRUE(started(third, 3));
    EXPECT_TRUE(CallAppWhenFree(third.InstanceName(), QStringLiteral("OpenJob"), {house}).arguments().value(0).toBool());
    EXPECT_TRUE(isOpen(third));
    EXPECT_EQ(third.Stop(), 0);
}

} // namespace automation_bus_run

#include "qvAutomationBusRunTest.moc"
