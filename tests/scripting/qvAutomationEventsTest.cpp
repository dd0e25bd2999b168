// Automation events on a real session bus (the tests run under
// dbus-run-session): a second bus connection subscribes to this process's
// instance name as an outside program would and records the signals of the
// events interface and the broadcast. The posters are the real model code
// where this test program has it.
#include "qvScriptFunctionsTestSupport.h"
#include "base/qvActionLog.h"
#include "model/qvChangeGroups.h"
#include "scripting/com/qvAutomationEvents.h"
#include "scripting/com/qvEventQue.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QProcess>
#include <QtTest/QTest>

namespace {

// One client connection of its own, subscribed to every event signal and the
// broadcast of AService.
class EventClient : public QObject
{
    Q_OBJECT
public:
    EventClient(const QString& AConnectionName, const QString& AService)
        : FName(AConnectionName), FBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, AConnectionName))
    {
        for (int n = 0; n <= 15; ++n) {
            const QString name = AutomationEventName(n);
            if (!name.isEmpty())
                FBus.connect(AService, QString::fromLatin1(cAutomationPath), QString::fromLatin1(cAutomationEventsInterface),
                             name, this, SLOT(OnEvent(QDBusMessage)));
        }
        FBus.connect(AService, QString::fromLatin1(cAutomationPath), QString::fromLatin1(cAutomationBroadcastInterface),
                     QString::fromLatin1(cAutomationBroadcastSignal), this, SLOT(OnBroadcast(QDBusMessage)));
        // A round trip: the daemon has the match rules before anything is
        // posted.
        FBus.interface()->isServiceRegistered(AService);
    }
    ~EventClient() override { QDBusConnection::disconnectFromBus(FName); }
    bool Connected() const { return FBus.isConnected(); }
    QDBusConnection& Bus() { return FBus; }

    // "Name(arg)" per signal, in arrival order.
    QStringList Events;
    QList<QPair<int, int>> Broadcasts;

public slots:
    void OnEvent(const QDBusMessage& AMessage)
    {
        QStringList args;
        for (const QVariant& a : AMessage.arguments())
            args << a.toString();
        Events << AMessage.member() + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    void OnBroadcast(const QDBusMessage& AMessage)
    {
        const QVariantList a = AMessage.arguments();
        if (a.size() == 2)
            Broadcasts << qMakePair(a[0].toInt(), a[1].toInt());
    }

private:
    QString FName;
    QDBusConnection FBus;
};

class AutomationEventsTest : public ScriptFunctionsTest
{
protected:
    void SetUp() override
    {
        ScriptFunctionsTest::SetUp();
        ResetChangeGroups();
        InstallAutomationEvents();
        Events = dynamic_cast<TqvAutomationEvents*>(AutomationEvents());
        ASSERT_NE(Events, nullptr);
        ASSERT_TRUE(Events->Receiver()->Available()) << "no session bus: run under dbus-run-session";
        // The job's opening posted its events: out before any client listens.
        QCoreApplication::sendPostedEvents();
    }
    void TearDown() override
    {
        ResetChangeGroups();
        ScriptFunctionsTest::TearDown();
    }
    static QString Service() { return TqvAutomationEventReceiver::InstanceServiceName(); }

    // Posts a marker event and waits until every client has it: everything
    // posted before has been delivered (or dropped) by then. The marker and
    // its broadcast are removed.
    static void Settle(std::initializer_list<EventClient*> AClients)
    {
        static int n = 0;
        const QString text = QStringLiteral("marker %1").arg(++n);
        const QString marker = QStringLiteral("OnNewChangeGroup(") + text + QLatin1Char(')');
        AutomationEvents()->PostEvent(14, text);
        for (EventClient* c : AClients) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return c->Events.contains(marker); }, 5000)) << c->Events.join(' ').toStdString();
            c->Events.removeAll(marker);
            ASSERT_FALSE(c->Broadcasts.isEmpty());
            c->Broadcasts.removeLast();
        }
    }
    static void Settle(EventClient& AClient) { Settle({&AClient}); }
    TqvAutomationEvents* Events = nullptr;
};

TEST_F(AutomationEventsTest, EveryInstanceOwnsItsNameAndTheFirstTheServiceName)
{
    EventClient client(QStringLiteral("names"), Service());
    ASSERT_TRUE(client.Connected());
    EXPECT_TRUE(client.Bus().interface()->isServiceRegistered(Service()).value());
    // The service name belongs to whichever instance on this bus came first.
    // Other test programs may share the session bus when run side by side and
    // may have ended since, leaving the name without an owner; an instance
    // that took it keeps it, one that did not never gets it later.
    const QString owner = client.Bus().interface()->serviceOwner(QString::fromLatin1(cAutomationService)).value();
    EXPECT_EQ(owner == QDBusConnection::sessionBus().baseService(), Events->Receiver()->OwnsServiceName()) << owner.toStdString();
    EXPECT_EQ(client.Bus().interface()->serviceOwner(Service()).value(), QDBusConnection::sessionBus().baseService());
}

TEST_F(AutomationEventsTest, UnnamedGroupReportsNonameWhenOpenedAndPosted)
{
    EventClient client(QStringLiteral("groups"), Service());
    NewChangeGroup(QString());
    PostChanges();
    Settle(client);
    EXPECT_EQ(client.Events, QStringList({QStringLiteral("OnNewChangeGroup(NONAME)"), QStringLiteral("OnPostChanges(NONAME)")}));
}

TEST_F(AutomationEventsTest, DeletedItemReportsItsGuidInBraces)
{
    TqvTreeObject* item = NewItem(Takeoff, QStringLiteral("Wall"));
    const QString guid = item->GetGUID();
    ASSERT_TRUE(guid.startsWith(QLatin1Char('{')) && guid.endsWith(QLatin1Char('}'))) << guid.toStdString();
    EventClient client(QStringLiteral("delete"), Service());
    NewChangeGroup(QStringLiteral("Delete Wall"));
    item->Delete();
    PostChanges();
    Settle(client);
    EXPECT_TRUE(client.Events.contains(QStringLiteral("OnItemDelete(") + guid + QLatin1Char(')'))) << client.Events.join(' ').toStdString();
    EXPECT_EQ(client.Events.last(), QStringLiteral("OnPostChanges(Delete Wall)"));
}

// Each post, and the signal it gives; empty: no signal at all.
TEST_F(AutomationEventsTest, NumbersAndTextsBecomeTheirSignals)
{
    struct Case { int Number; QString Text; QString Signal; };
    const Case cases[] = {
        {0, QString(), QStringLiteral("OnClose()")},
        {1, QString(), QStringLiteral("OnJobOpen()")},
        {2, QString(), QStringLiteral("OnJobClose()")},
        {4, QStringLiteral("{B}"), QStringLiteral("OnItemChange({B})")},
        {7, QStringLiteral("{C}"), QStringLiteral("OnDoneRecordingDigitizer({C})")},
        {11, QStringLiteral("{D}"), QStringLiteral("OnDigitizerSectionDelete({D})")},
        {15, QStringLiteral("a=b"), QStringLiteral("OnPostChanges(a=b)")},
        {8, QString(), QString()}, // no active page any more
        {3, QString(), QString()},
        {-1, QString(), QString()},
        {12, QStringLiteral("x"), QString()},
        {13, QStringLiteral("x"), QString()},
        {16, QStringLiteral("x"), QString()},
    };
    EventClient client(QStringLiteral("numbers"), Service());
    QStringList expected;
    for (const Case& c : cases) {
        AutomationEvents()->PostEvent(c.Number, c.Text);
        if (!c.Signal.isEmpty())
            expected << c.Signal;
    }
    // An id this process never handed out reaches nobody. Received here at
    // once, so its broadcast goes out before those of the posts above, which
    // wait for the event loop; only the close went out at once, when posted.
    const int unknown = EventQue().FID + 1000;
    Events->Receiver()->Receive(5, unknown);
    Settle(client);
    EXPECT_EQ(client.Events, expected);
    // The broadcast goes out for every post, with the number as posted.
    ASSERT_EQ(client.Broadcasts.size(), int(std::size(cases)) + 1);
    EXPECT_EQ(client.Broadcasts[0], qMakePair(0, 0));
    EXPECT_EQ(client.Broadcasts[1], qMakePair(5, unknown));
    for (size_t i = 1; i < std::size(cases); ++i)
        EXPECT_EQ(client.Broadcasts[int(i) + 1].first, cases[i].Number);
}

TEST_F(AutomationEventsTest, TwoClientsBothGetEachSignalAndTheBroadcastCarriesTheId)
{
    EventClient first(QStringLiteral("first"), Service());
    EventClient second(QStringLiteral("second"), Service());
    const int id = AutomationEvents()->PostEvent(14, QStringLiteral("Two"));
    EXPECT_EQ(EventQue().Event(id), QStringLiteral("Two"));
    AutomationEvents()->PostEvent(1, QString());
    Settle({&first, &second});
    for (EventClient* c : {&first, &second}) {
        EXPECT_EQ(c->Events, QStringList({QStringLiteral("OnNewChangeGroup(Two)"), QStringLiteral("OnJobOpen()")}));
        ASSERT_GE(c->Broadcasts.size(), 2);
        EXPECT_EQ(c->Broadcasts[0], qMakePair(14, id));
        EXPECT_EQ(c->Broadcasts[1], qMakePair(1, 0));
    }
}

// The other instance of the test below: the same test program run again,
// posting one event and waiting until the bus has it.
TEST(AutomationEventsOtherInstance, PostsOneEvent)
{
    if (qEnvironmentVariableIsEmpty("QV_EVENTS_OTHER_INSTANCE"))
        GTEST_SKIP() << "run by AutomationEventsTest.AnotherInstancesPostsNeverReachThisOne";
    EventClient self(QStringLiteral("self"), TqvAutomationEventReceiver::InstanceServiceName());
    AutomationEvents()->PostEvent(15, QStringLiteral("from the other instance"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !self.Events.isEmpty(); }, 5000));
}

TEST_F(AutomationEventsTest, AnotherInstancesPostsNeverReachThisOne)
{
    EventClient mine(QStringLiteral("mine"), Service());
    // Every sender's signals: shows that the other instance did post.
    EventClient anyone(QStringLiteral("anyone"), QString());
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_EVENTS_OTHER_INSTANCE"), QStringLiteral("1"));
    other.setProcessEnvironment(env);
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AutomationEventsOtherInstance.*")});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAll().toStdString();
    const QString theirs = QStringLiteral("OnPostChanges(from the other instance)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return anyone.Events.contains(theirs); }, 5000));
    Settle({&mine, &anyone});
    EXPECT_TRUE(mine.Events.isEmpty()) << mine.Events.join(' ').toStdString();
}

// The child of the test below: the same test program without a session
// bus, its action log in the folder it is given.
TEST(AutomationEventsWithoutBus, PostsAreDropped)
{
    const QString folder = qEnvironmentVariable("QV_EVENTS_NO_BUS_LOG");
    if (folder.isEmpty())
        GTEST_SKIP() << "run by AutomationEventsTest.WithoutASessionBusPostsAreDroppedAfterOneLogLine";
    // The start-up's receiver was made before the log had its folder: one
    // made now says it into the folder.
    SetActionLogFolder(folder);
    TqvAutomationEventReceiver receiver;
    InstallAutomationEvents();
    for (const int n : {14, 15, 4}) {
        const int id = AutomationEvents()->PostEvent(n, QStringLiteral("{X}"));
        EXPECT_NE(id, 0) << "queued all the same";
        receiver.Receive(n, id);
    }
    AutomationEvents()->PostEvent(0, QString());
    receiver.Receive(0, 0);
    QTest::qWait(200);
    SetActionLogFolder(QString());
}

TEST_F(AutomationEventsTest, WithoutASessionBusPostsAreDroppedAfterOneLogLine)
{
    TempDataDir log;
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_EVENTS_NO_BUS_LOG"), log.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + log.filePath(QStringLiteral("no-bus")));
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=AutomationEventsWithoutBus.*")});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAll().toStdString();
    const QString text = QString::fromUtf8(log.readFile(QStringLiteral("actionlog.log")));
    EXPECT_EQ(text.count(QStringLiteral("Automation events not available: ")), 1) << text.toStdString();
}

} // namespace

#include "qvAutomationEventsTest.moc"
