// The rules every outside caller meets on the session bus (the tests run
// under dbus-run-session), called through the generated client proxy from a
// second connection while a third one records the event signals of this
// instance: reads change and announce nothing, a write is posted and stored
// when its call returns, a failed OpenJob keeps the open job, nothing is made
// under the unlinked job alias, a paused debug run makes writes wait, every
// object has an item path, and blank pages of no size or too many pixels are
// refused.
#include "qvScriptFunctionsTestSupport.h"
#include "qvBusCaller.h"
#include "Quarvelle9Enums.h"
#include "Quarvelle9Proxy.h"
#include "base/qvActionLog.h"
#include "model/qvChangeGroups.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "platform/scripter/qsDebugger.h"
#include "scripting/com/qvAutomationEvents.h"
#include "scripting/com/qvAutomationService.h"
#include "storage/qvFolderStorage.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusVariant>
#include <QtTest/QTest>

namespace automation_bus_rules {

using Caller = BusCaller;

// Records every event signal and broadcast of this instance.
class SignalRecorder : public QObject
{
    Q_OBJECT
public:
    // Opens a connection of its own under the given name and subscribes to each event number from
    // 0 to 15 that has a name, and to the broadcast signal. The name must differ from that of
    // other open connections, because connectToBus would return the existing one.
    explicit SignalRecorder(const QString& AName)
        : FName(AName), FBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, AName))
    {
        // Listens to this instance's own service name, so signals of another running instance are
        // not recorded.
        const QString service = TqvAutomationEventReceiver::InstanceServiceName();
        for (int n = 0; n <= 15; ++n)
            if (const QString name = AutomationEventName(n); !name.isEmpty())
                FBus.connect(service, QString::fromLatin1(cAutomationPath), QString::fromLatin1(cAutomationEventsInterface),
                             name, this, SLOT(OnSignal(QDBusMessage)));
        FBus.connect(service, QString::fromLatin1(cAutomationPath), QString::fromLatin1(cAutomationBroadcastInterface),
                     QString::fromLatin1(cAutomationBroadcastSignal), this, SLOT(OnBroadcast(QDBusMessage)));
        // The answer is not used. The call waits for the bus, which handles a connection's
        // messages in order, so the subscriptions are in place when the constructor returns.
        FBus.interface()->isServiceRegistered(service);
    }
    ~SignalRecorder() override { QDBusConnection::disconnectFromBus(FName); }
    // Waits until a marker event posted now has arrived, so that every
    // signal sent before it has; returns the event signals that came before
    // the marker. Broadcasts counts those before the marker's own.
    QStringList Settle()
    {
        // Counts across all recorders of the program, so no marker text is used twice and a late
        // marker cannot be mistaken for a new one.
        static int n = 0;
        const QString text = QStringLiteral("rules marker %1").arg(++n);
        // Written exactly as OnSignal records it, since the wait compares whole strings.
        const QString marker = QStringLiteral("OnNewChangeGroup(") + text + QLatin1Char(')');
        AutomationEvents()->PostEvent(14, text);
        // The wait runs the event loop, which both sends the posted event and delivers the signals
        // to the slots.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Signals.contains(marker); }, 5000)) << Signals.join(' ').toStdString();
        // Without the marker indexOf gives -1, and mid then returns the whole list, so a failed
        // wait still shows what was heard.
        const QStringList before = Signals.mid(0, Signals.indexOf(marker));
        Signals.clear();
        // The marker brings a broadcast of its own, which is taken off: three received mean two
        // from the test. Read Broadcasts after Settle, as it is set only here.
        Broadcasts = std::max(0, FBroadcasts - 1);
        FBroadcasts = 0;
        return before;
    }
    QStringList Signals;
    int Broadcasts = 0;

public slots:
    void OnSignal(const QDBusMessage& AMessage)
    {
        // A signal is kept as its name with the arguments in brackets, joined by commas, such as
        // OnNewChangeGroup(SetPropertyFormula), or OnJobOpen() when it has none.
        QStringList args;
        for (const QVariant& a : AMessage.arguments())
            args << a.toString();
        Signals << AMessage.member() + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    void OnBroadcast(const QDBusMessage&) { ++FBroadcasts; }

private:
    int FBroadcasts = 0;
    QString FName;
    QDBusConnection FBus;
};

class AutomationBusRulesTest : public ScriptFunctionsTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since it makes the tree that Takeoff and House belong to.
        ScriptFunctionsTest::SetUp();
        ResetChangeGroups();
        // A failed assertion here makes googletest skip the test body, so no test goes on to call
        // a service that is not there.
        ASSERT_TRUE(AutomationService() && AutomationService()->Registered()) << "no session bus: run under dbus-run-session";
        Wall = NewItem(Takeoff, QStringLiteral("Wall"));
        Wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QStringLiteral("before"));
        // Posts before saving, so that the tests start with no open change group and with a record
        // of Wall on disk that holds the note before.
        PostChanges();
        House->SaveTree();
        // The job's opening and the fixture's objects announced themselves
        // before anyone listens.
        QCoreApplication::sendPostedEvents();
    }
    void TearDown() override
    {
        ResetChangeGroups();
        ScriptFunctionsTest::TearDown();
    }
    // The stored record of an object, as on disk now.
    static QByteArray Record(TqvTreeObject* AObject)
    {
        // Reads the file itself and not the object in memory, which is what proves a write was
        // stored. On failure it returns a readable placeholder, so a contains check fails with a
        // message that says why.
        QString folder;
        auto* storage = dynamic_cast<TqvFolderStorage*>(TqvStorage::NearestStorage(AObject, true));
        if (!storage || !storage->GetFolderPathToObject(AObject, folder, false))
            return QByteArray("<no folder>");
        QFile f(QDir(folder).filePath(QStringLiteral("Data.xml")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no record>");
    }
    static bool GroupOpen()
    {
        // Looks at the last group only; an empty history counts as no open group.
        TChangeGroup* last = ChangeGroupList()->Last();
        return last && last->Open();
    }
    TqvTreeObject* Wall = nullptr;
};

TEST_F(AutomationBusRulesTest, AFailedOpenJobKeepsTheJobAndTheNextWriteIsStoredWhenItsCallReturns)
{
    SignalRecorder events(QStringLiteral("rules-open-events"));
    Caller c(QStringLiteral("rules-open"));
    // Drops what was announced before, so the later Settle returns only what this test caused.
    events.Settle();
    // A path that leads nowhere, the job alias itself and an empty path: each is refused with the
    // answer false, not with a bus error.
    for (const char* path : {"\\Nope\\Nothing", "\\Job", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Caller::Ok(c.App->OpenJob(QLatin1String(path))).value());
        EXPECT_EQ(Job()->LinkedObject(), House);
        EXPECT_FALSE(GroupOpen());
    }
    Caller::Ok(c.App->SetPropertyFormula(Path(Wall), QStringLiteral("Note"), QStringLiteral("after")));
    EXPECT_FALSE(GroupOpen());
    // Nothing is posted or saved between the call and this check, so the service must have done
    // both before it answered.
    EXPECT_TRUE(Record(Wall).contains("after")) << Record(Wall).toStdString();
    const QStringList heard = events.Settle();
    // The change group carries the name of the called method, and it is announced both when it is
    // made and when it is posted.
    EXPECT_TRUE(heard.contains(QStringLiteral("OnNewChangeGroup(SetPropertyFormula)"))) << heard.join(' ').toStdString();
    EXPECT_TRUE(heard.contains(QStringLiteral("OnPostChanges(SetPropertyFormula)"))) << heard.join(' ').toStdString();
    // The three refused opens must not announce a job, and no group may go out under the
    // placeholder name NONAME.
    EXPECT_FALSE(heard.contains(QStringLiteral("OnJobOpen()"))) << heard.join(' ').toStdString();
    EXPECT_TRUE(heard.filter(QStringLiteral("NONAME")).isEmpty()) << heard.join(' ').toStdString();
    // A write that fails still leaves no group open.
    EXPECT_TRUE(Caller::Done(c.App->NewBlankPage(QStringLiteral("P"), -1, 1, 100, QString())).isError());
    // The negative width makes the call fail, and the group must be closed on that path too.
    EXPECT_FALSE(GroupOpen());
}

TEST_F(AutomationBusRulesTest, WithoutAJobNothingIsMadeUnderTheJobAlias)
{
    Caller c(QStringLiteral("rules-nojob"));
    Caller::Ok(c.App->CloseJob());
    ASSERT_FALSE(Job()->LinkedObject());
    // Remembered because the alias object could itself take a property; the count must be the same
    // after the refused write.
    const int before = Job()->OwnProperties()->Count();
    // Done hands back the reply even when it is an error, which this test needs in order to look
    // at the error name.
    const QDBusPendingReply<QDBusObjectPath> made = Caller::Done(c.App->NewItem(QStringLiteral("\\Job"), QString(), QStringLiteral("Stray")));
    ASSERT_TRUE(made.isError());
    EXPECT_EQ(made.error().name(), QLatin1String(cAutomationNoJobError));
    const QDBusPendingReply<> set =
        Caller::Done(c.App->SetPropertyFormula(QStringLiteral("\\Job"), QStringLiteral("Stray"), QStringLiteral("x")));
    ASSERT_TRUE(set.isError());
    EXPECT_EQ(set.error().name(), QLatin1String(cAutomationNoJobError));
    // The same attempt through the alias's own item object, so the refusal does not depend on
    // going through the application object.
    const QDBusMessage child = c.CallItem(TqvAutomationService::ItemPath(Job()), QStringLiteral("NewItem"), {QString(), QStringLiteral("Stray")});
    EXPECT_EQ(child.errorName(), QLatin1String(cAutomationNoJobError));
    // The alias may have no item list at all, which is as good as an empty one.
    EXPECT_TRUE(!Job()->Items() || Job()->Items()->Count() == 0);
    EXPECT_EQ(Job()->OwnProperties()->Count(), before);
    // Memory is not enough here: a folder left on disk would show that the object was stored after
    // all.
    EXPECT_FALSE(QDir(Data.filePath(QStringLiteral("Job/Stray"))).exists());
    EXPECT_FALSE(GroupOpen());
}

// Only a job opens: a standard folder, the settings or a plain folder of
// jobs is refused whether a job is open (it stays open) or not (none opens),
// and the next write under the job alias then makes nothing anywhere.
TEST_F(AutomationBusRulesTest, OpenJobOpensOnlyAJob)
{
    Caller c(QStringLiteral("rules-only-jobs"));
    // Each of these exists in the tree, so a refusal is due to its kind and not to a path that was
    // not found.
    const char* const notJobs[] = {"\\Types", "\\Settings", "\\Plugins", "\\Storages", "\\Jobs"};
    for (const char* path : notJobs) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Caller::Ok(c.App->OpenJob(QLatin1String(path))).value());
        EXPECT_EQ(Job()->LinkedObject(), House);
    }
    // The second half repeats the attempts with no job open, where a wrongly accepted folder would
    // become the target of the alias.
    Caller::Ok(c.App->CloseJob());
    ASSERT_FALSE(Job()->LinkedObject());
    for (const char* path : notJobs) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Caller::Ok(c.App->OpenJob(QLatin1String(path))).value());
        EXPECT_FALSE(Job()->LinkedObject());
        EXPECT_FALSE(Caller::Ok(c.App->IsJobOpen()).value());
        const QDBusPendingReply<QDBusObjectPath> made =
            Caller::Done(c.App->NewItem(QStringLiteral("\\Job"), QString(), QStringLiteral("Stray")));
        EXPECT_TRUE(made.isError());
        // Had the open linked the alias to this folder, the new item would have landed here, so
        // the folder is found by its real path and searched.
        TqvTreeObject* target = Root()->FindObject(QLatin1String(path));
        ASSERT_TRUE(target);
        EXPECT_FALSE(target->Items()->ByName(QStringLiteral("Stray")));
    }
    // Searches the whole data folder as well, in case the item was stored in a place the loop
    // above did not look at.
    for (QDirIterator it(Data.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext();)
        EXPECT_NE(QFileInfo(it.next()).fileName(), QStringLiteral("Stray")) << it.filePath().toStdString();
    // A job still opens.
    EXPECT_TRUE(Caller::Ok(c.App->OpenJob(Path(House))).value());
    EXPECT_EQ(Job()->LinkedObject(), House);
}

// Names that reach the tree from the bus lose control and direction
// characters, whichever route names the object or property.
TEST_F(AutomationBusRulesTest, NamesFromTheBusLoseControlAndDirectionCharacters)
{
    Caller c(QStringLiteral("rules-names"));
    // Holds a right-to-left override, a bell character and a right-to-left mark. Without them the
    // name reads Wallgpj. The digit added for each route tells the results apart: 1 and 2 create
    // items, 3 and 4 rename them, 5 names a property.
    const QString sly = QStringLiteral("Wall") + QChar(0x202E) + QChar(0x07) + QStringLiteral("gpj") + QChar(0x200F);
    const QString clean = QStringLiteral("Wallgpj");
    Caller::Ok(c.App->NewItem(Path(Takeoff), QString(), sly + QStringLiteral("1")));
    EXPECT_TRUE(c.CallItem(TqvAutomationService::ItemPath(Takeoff), QStringLiteral("NewItem"), {QString(), sly + QStringLiteral("2")})
                    .errorName()
                    .isEmpty());
    // Renaming goes through the Name property's formula here, so the general property route must
    // clean names as well.
    TqvTreeObject* item = NewItem(Takeoff, QStringLiteral("Renamed"));
    PostChanges();
    Caller::Ok(c.App->SetPropertyFormula(Path(item), QStringLiteral("Name"), sly + QStringLiteral("3")));
    TqvTreeObject* other = NewItem(Takeoff, QStringLiteral("Other"));
    PostChanges();
    // Sets Name through the standard D-Bus property interface, built by hand. The value has to be
    // wrapped in a QDBusVariant, as Set takes a variant.
    QDBusMessage set = QDBusMessage::createMethodCall(Caller::Service(), TqvAutomationService::ItemPath(other),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set.setArguments({QStringLiteral("org.quarvelle.Quarvelle9.IItem"), QStringLiteral("Name"),
                      QVariant::fromValue(QDBusVariant(sly + QStringLiteral("4")))});
    QDBusPendingCall setCall = c.Bus.asyncCall(set);
    // The service answers from this same process, so the test must keep the event loop running
    // while it waits and cannot block on the reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return setCall.isFinished(); }, 10000));
    EXPECT_FALSE(setCall.isError()) << setCall.error().message().toStdString();
    EXPECT_TRUE(c.CallItem(TqvAutomationService::ItemPath(Wall), QStringLiteral("NewProperty"),
                           {sly + QStringLiteral("5"), QStringLiteral("x"), 2})
                    .errorName()
                    .isEmpty());
    // Routes 1 to 4 end as items of Takeoff; the property made by route 5 is looked up on Wall
    // below.
    for (const char* n : {"1", "2", "3", "4"}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(Takeoff->Items()->ByName(clean + QLatin1String(n)));
    }
    EXPECT_TRUE(Wall->Properties()->ByName(clean + QStringLiteral("5")));
    // Finding the clean names does not rule out a second item with the raw one, so the children
    // are checked one by one too.
    for (int i = 0; i < Takeoff->Items()->Count(); ++i)
        EXPECT_FALSE(Takeoff->Items()->GetItem(i)->GetName().contains(QChar(0x202E)));
}

TEST_F(AutomationBusRulesTest, AHundredReadsEmitNothingAndLeaveTheHistoryAlone)
{
    // Posts what is pending first, so that a signal heard later can only come from the reads.
    PostChanges();
    SignalRecorder events(QStringLiteral("rules-read-events"));
    Caller c(QStringLiteral("rules-read"));
    events.Settle();
    const int groups = ChangeGroupList()->Count();
    const QString wallPath = TqvAutomationService::ItemPath(Wall);
    // Twenty rounds of five reads make the hundred, split between the application object and the
    // item objects.
    for (int i = 0; i < 20; ++i) {
        EXPECT_TRUE(Caller::Ok(c.App->IsJobOpen()).value());
        EXPECT_EQ(Caller::Ok(c.App->GetItem(Path(Wall))).value().path(), wallPath);
        EXPECT_EQ(Caller::Ok(c.App->GetPropertyFormula(Path(Wall), QStringLiteral("Note"))).value(), QStringLiteral("before"));
        EXPECT_EQ(c.CallItem(wallPath, QStringLiteral("FullPath")).arguments().value(0).toString(), Path(Wall));
        // Wall is the one child Takeoff has here.
        EXPECT_EQ(c.CallItem(TqvAutomationService::ItemPath(Takeoff), QStringLiteral("ChildCount")).arguments().value(0).toInt(), 1);
    }
    // Settle has to come before the next line, because it sets Broadcasts.
    EXPECT_EQ(events.Settle(), QStringList());
    EXPECT_EQ(events.Broadcasts, 0);
    // Reads must not open a change group, not even one that is dropped without an announcement.
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
}

TEST_F(AutomationBusRulesTest, APausedDebugRunMakesWritesBusyAndReadsStillAnswer)
{
    Caller c(QStringLiteral("rules-debug"));
    TqsEngine engine(qdPascal);
    engine.SetSource(QStringLiteral("var i: Integer;\nbegin\n  i := 1;\n  i := 2;\nend.\n"));
    TqsDebugger debugger(engine);
    // The program is compiled before the breakpoint is set, and both must succeed or the run would
    // never stop and the Wait below would not be tested.
    ASSERT_TRUE(debugger.Compile());
    ASSERT_TRUE(debugger.SetBreakpoint(3));
    QString writeError;
    bool read = false;
    int runs = 0;
    // Called by the debugger while the run is stopped. The calls are made inside it because the
    // busy state exists only for that time; the results are kept in locals and checked after the
    // run.
    debugger.Wait = [&] {
        // Taken during the stop, where the paused run must be counted as active.
        runs = TqsDebugger::ActiveRuns();
        // Both calls are sent before waiting, so the write and the read meet the same pause.
        QDBusPendingReply<QDBusObjectPath> write = c.App->NewItem(Path(Takeoff), QString(), QStringLiteral("While Paused"));
        QDBusPendingReply<bool> open = c.App->IsJobOpen();
        // The stop's own wait handles the bus as the editor's does.
        EXPECT_TRUE(QTest::qWaitFor([&] { return write.isFinished() && open.isFinished(); }, 10000));
        // An answered write leaves a text that matches no error name, so the check below fails and
        // shows it.
        writeError = write.isError() ? write.error().name() : QStringLiteral("<answered>");
        read = open.isValid() && !open.isError() && open.value();
        // Ends the run, so Run returns instead of going on to the second assignment.
        debugger.Halt();
    };
    debugger.Run();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(writeError, QLatin1String(cAutomationBusyError));
    EXPECT_TRUE(read);
    // The refused write must not have been kept for later and made once the run ended.
    EXPECT_FALSE(Takeoff->Items()->ByName(QStringLiteral("While Paused")));
    // The count must fall back to 0, or writes would stay refused; the write after this shows that
    // they go through again.
    EXPECT_EQ(TqsDebugger::ActiveRuns(), 0);
    // After the run the same write goes through.
    EXPECT_NE(Caller::Ok(c.App->NewItem(Path(Takeoff), QString(), QStringLiteral("After"))).value().path(), QStringLiteral("/"));
}

TEST_F(AutomationBusRulesTest, EveryGUIDTheTreeUsesHasAnItemPath)
{
    TqvTreeObject* odd = NewItem(Takeoff, QStringLiteral("Odd"));
    // Not in the usual form of 8, 4, 4, 4 and 12 digits, so an item path built on that form would
    // fail for this object.
    odd->ForceGUID(QStringLiteral("{1-2-3-4-5}"));
    Caller c(QStringLiteral("rules-paths"));
    struct Case
    {
        const char* Path;
        TqvTreeObject* Object;
    } cases[] = {{"\\Settings", Settings()}, {"\\Types", Root()->FindObject(QStringLiteral("\\Types"))},
                 {"\\Job\\Takeoff\\Odd", odd}, {"\\Job\\Takeoff\\Wall", Wall}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Path);
        // Stops at a null object, since the loop reads its GUID further down.
        ASSERT_TRUE(k.Object);
        const QString path = Caller::Ok(c.App->GetItem(QLatin1String(k.Path))).value().path();
        // A single slash is the path that stands for no object.
        EXPECT_NE(path, QStringLiteral("/"));
        EXPECT_EQ(path, TqvAutomationService::ItemPath(k.Object));
        // Calls the object at the returned path, which shows that the path is answered by the same
        // object and is not merely well formed.
        EXPECT_EQ(c.CallItem(path, QStringLiteral("GUID")).arguments().value(0).toString(), k.Object->GetGUID());
    }
}

TEST_F(AutomationBusRulesTest, BlankPagesOfNoSizeOrTooManyPixelsAreRefused)
{
    Caller c(QStringLiteral("rules-blank"));
    struct Case
    {
        // The first four each have one value that is zero or negative. The last has three positive
        // values and is refused for the number of pixels they make.
        int Width, Height, DPI;
    } cases[] = {{-5, 5, 100}, {5, 0, 100}, {5, 5, 0}, {5, 5, -100}, {3400, 2200, 100}};
    for (const Case& k : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2 at %3").arg(k.Width).arg(k.Height).arg(k.DPI).toStdString());
        const QDBusPendingReply<QDBusObjectPath> r =
            Caller::Done(c.App->NewBlankPage(QStringLiteral("Refused"), k.Width, k.Height, k.DPI, QString()));
        ASSERT_TRUE(r.isError());
        // The standard D-Bus error for bad arguments, so a caller can tell a wrong size from a
        // missing job or a busy program.
        EXPECT_EQ(r.error().name(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
        // The refusal is also written to the action log with the three values as given, for
        // example NewBlankPage(5, 0, 100) refused.
        EXPECT_TRUE(GetActionLogText().contains(QStringLiteral("NewBlankPage(%1, %2, %3) refused: ").arg(k.Width).arg(k.Height).arg(k.DPI)));
        // The job may have no Pages folder, and then there is no refused page either.
        TqvTreeObject* pages = House->Items()->ByName(QStringLiteral("Pages"));
        EXPECT_TRUE(!pages || !pages->Items()->ByName(QStringLiteral("Refused")));
    }
    // The script function keeps the same limits.
    for (TqsDialect d : cDialects)
        EXPECT_THROW(Eval(d, QStringLiteral("NewBlankPage('S', 3400, 2200, 100, '')")), std::exception);
}

TEST_F(AutomationBusRulesTest, TheApplicationObjectIntrospectsItsEventSignals)
{
    Caller c(QStringLiteral("rules-introspect"));
    // Asks by the standard introspection call, as general D-Bus tools do. The generated proxy
    // knows its interface beforehand and would not show whether the signals are described.
    QDBusMessage m = QDBusMessage::createMethodCall(Caller::Service(), QStringLiteral("/Quarvelle"),
                                                    QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    QDBusPendingCall call = c.Bus.asyncCall(m);
    ASSERT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 10000));
    // A failed call has no XML argument; the text is then empty and the checks below fail.
    const QString xml = call.reply().arguments().value(0).toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<interface name=\"org.quarvelle.Quarvelle9.IQuarvelleEvents\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<signal name=\"OnPostChanges\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<signal name=\"QV9_COMEVENT\">"))) << xml.toStdString();
}

TEST_F(AutomationBusRulesTest, AReleasedServiceNameGoesToTheNextInstanceInTheQueue)
{
    const QString service = QString::fromLatin1(cAutomationService);
    // Asks the bus who owns the name, so the receivers' own view can be compared with it.
    auto owner = [&] { return QDBusConnection::sessionBus().interface()->serviceOwner(service).value(); };
    auto* program = dynamic_cast<TqvAutomationEvents*>(AutomationEvents());
    ASSERT_TRUE(program);
    // This test program's own events give the name up for the test.
    ASSERT_TRUE(program->Receiver()->ReleaseServiceName());
    {
        // Two connections are needed because the bus gives names to connections, each known by a
        // unique name that baseService returns.
        QDBusConnection a = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("rules-name-a"));
        QDBusConnection b = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("rules-name-b"));
        // The order matters: first asks for the name while it is free and gets it, second asks
        // after it and waits in the queue.
        TqvAutomationEventReceiver first(a), second(b);
        ASSERT_TRUE(first.OwnsServiceName()) << owner().toStdString();
        EXPECT_FALSE(second.OwnsServiceName()) << "queued behind the first";
        EXPECT_EQ(owner(), a.baseService());
        EXPECT_TRUE(first.ReleaseServiceName());
        EXPECT_FALSE(first.OwnsServiceName());
        // The bus hands the name on by itself and tells the new owner by a message, so second
        // knows of it only after the event loop has run.
        EXPECT_TRUE(QTest::qWaitFor([&] { return second.OwnsServiceName(); }, 5000));
        EXPECT_EQ(owner(), b.baseService());
    }
    // Done after the block, when the receivers and the local connection objects that use these
    // names are gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("rules-name-a"));
    QDBusConnection::disconnectFromBus(QStringLiteral("rules-name-b"));
    // Takes the name back and waits for it, since tests that run later in this program call the
    // service by that name.
    program->Receiver()->RequestServiceName();
    EXPECT_TRUE(QTest::qWaitFor([&] { return program->Receiver()->OwnsServiceName(); }, 5000));
}

} // namespace automation_bus_rules

#include "qvAutomationBusRulesTest.moc"
