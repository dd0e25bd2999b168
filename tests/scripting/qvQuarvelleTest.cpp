// The application object on the session bus, called as another program
// would: a second bus connection through the generated client proxy, on a
// job in the root folder storage (the tests run under dbus-run-session).
// Every call goes to this instance's own unique name: the shared bus may
// have other instances that own the service name.
#include "qvScriptFunctionsTestSupport.h"
#include "Quarvelle9Enums.h"
#include "Quarvelle9Proxy.h"
#include "model/qvChangeGroups.h"
#include "model/qvNumberProperty.h"
#include "model/qvTextProperty.h"
#include "model/qvTreeObjects.h"
#include "pages/qvArea.h"
#include "pages/qvGraphic.h"
#include "pages/qvPage.h"
#include "pages/qvPoints.h"
#include "pages/qvSegment.h"
#include "scripting/com/qvAutomationObjects.h"
#include "scripting/com/qvAutomationService.h"
#include "scripting/com/qvQuarvelle.h"
#include "scripting/qvScriptWindows.h"

#include <QEventLoop>
#include <QTimer>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusVariant>
#include <QtTest/QTest>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvQuarvelleTestFile {

namespace {

using QuarvelleProxy = org::quarvelle::Quarvelle9::IQuarvelle;
using ItemProxy = org::quarvelle::Quarvelle9::IItem;

// A second connection to the session bus: an outside program.
class Client
{
public:
    // The connection gets the name AName within this process. Two clients alive together need
    // different names, because connectToBus with a name already in use gives back the existing
    // connection instead of a new one.
    explicit Client(const QString& AName)
        : FName(AName), Bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, AName)),
          App(std::make_unique<QuarvelleProxy>(Service(), QStringLiteral("/Quarvelle"), Bus))
    {
        // The proxy's own time limit is lifted, so that the wait in Wait decides how long a call
        // may take.
        App->setTimeout(Quarvelle9::NoTimeout);
    }
    // Runs harmlessly after an explicit Leave: App is already null by then and the empty FName
    // skips the disconnect.
    ~Client() { Leave(); }
    // Closes the connection as a killed client's closes.
    void Leave()
    {
        // QDBusConnection is reference counted, and disconnectFromBus closes the connection only
        // when no object refers to it any more. The proxy holds one reference and Bus another, so
        // both must go before the name is given up.
        App.reset();
        // Assigning an object for a name that has no connection drops the reference held in Bus.
        // From here on Bus is not connected and has no base service.
        Bus = QDBusConnection(QStringLiteral("left"));
        if (!FName.isEmpty())
            QDBusConnection::disconnectFromBus(FName);
        // The empty name marks the client as gone, so a second Leave does not disconnect again.
        FName.clear();
    }
    static QString Service() { return QDBusConnection::sessionBus().baseService(); }
    // The called object lives in this same process, so a blocking call would keep it from ever
    // answering. qWaitFor runs the event loop until the reply is there. Copies of a pending reply
    // share one call, so passing AReply by value is fine. A timeout or an error reply fails the
    // test but does not end it, and an error reply carries a default value.
    template <class R>
    static R Wait(R AReply)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return AReply.isFinished(); }, 10000));
        EXPECT_FALSE(AReply.isError()) << AReply.error().message().toStdString();
        return AReply;
    }
    // A D-Bus object path cannot be empty, so "no object" travels as "/". The tests compare with
    // that for a nil result.
    static QString PathOf(const QDBusPendingReply<QDBusObjectPath>& AReply) { return Wait(AReply).value().path(); }
    // Reads or writes the plain property Zoom through the properties interface.
    QDBusMessage Property(const QString& AMember, const QVariantList& AArgs)
    {
        // Sent as a plain asynchronous message, since property access through a
        // QDBusAbstractInterface blocks. Get takes the interface and the property name, and Set
        // takes a QDBusVariant as well. Only a missing reply fails here: an error stays in the
        // returned message for the caller to check.
        QDBusMessage m = QDBusMessage::createMethodCall(Service(), QStringLiteral("/Quarvelle"),
                                                        QStringLiteral("org.freedesktop.DBus.Properties"), AMember);
        m.setArguments(AArgs);
        QDBusPendingCall call = Bus.asyncCall(m);
        EXPECT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 10000));
        return call.reply();
    }

    QString FName;
    // Must stay declared before App: members are built in this order and the proxy is made from
    // Bus.
    QDBusConnection Bus;
    std::unique_ptr<QuarvelleProxy> App;
};

// Counts each form's update bracket as the broadcaster does: never below 0.
class CountingForms : public IqvFormBroadcaster
{
public:
    void BeginUpdate() override { ++Count; }
    // An EndUpdate without a matching BeginUpdate is absorbed: at Count 0 it gives max(0, -1) = 0.
    void EndUpdate() override { Count = std::max(0, Count - 1); }
    // Open brackets of all clients together, since the fixture sets up one CountingForms for the
    // whole program.
    int Count = 0;
};

// A point pick that waits in a nested event loop, as the pick tool does,
// and runs During from inside it before it picks (12.5, 40).
class WaitingPick : public IqvScriptWindows
{
public:
    // Stands in for a user's click. The bus call that asked for the point stays unanswered until
    // the nested loop ends, while other bus messages are still delivered through that loop.
    bool GetPoint(const QString& AHint, double& X, double& Y) override
    {
        Hint = AHint;
        QEventLoop loop;
        // The zero timer fires only once loop.exec() is running, so During really runs inside the
        // wait. quit() comes after During has returned, which keeps the pick open for all of its
        // checks.
        QTimer::singleShot(0, &loop, [&] {
            if (During)
                During();
            loop.quit();
        });
        loop.exec();
        X = 12.5;
        Y = 40;
        return true;
    }
    QString Hint;
    // Optional: when it is empty, the pick ends on the first turn of the loop.
    std::function<void()> During;
};

// Starts from the base fixture's open job, House, with its Takeoff folder. The tests change the
// model directly and through bus clients, and compare both views. That works because the service
// runs in this process.
class QuarvelleTest : public ScriptFunctionsTest
{
protected:
    void SetUp() override
    {
        ScriptFunctionsTest::SetUp();
        ResetChangeGroups();
        // A fatal failure in SetUp skips the test body, so without a bus the tests stop here with
        // one clear message instead of waiting for replies. TearDown still runs.
        ASSERT_TRUE(AutomationService() && AutomationService()->Registered()) << "no session bus: run under dbus-run-session";
        SetFormBroadcaster(&Forms);
    }
    void TearDown() override
    {
        // A test may have set a WaitingPick that is a local of its body, so the pointer must not
        // stay for the next test.
        SetScriptWindows(nullptr);
        ResetChangeGroups();
        ScriptFunctionsTest::TearDown();
    }
    TqvTreeObject* Child(TqvTreeObject* AParent, const QString& AName) const
    {
        // An item without a child list gives nullptr, the same as a name that is not found.
        return AParent->Items() ? AParent->Items()->ByName(AName) : nullptr;
    }
    CountingForms Forms;
};

// House is closed in between, so that the last OpenJob has to link it again and cannot pass merely
// because the job was still open.
TEST_F(QuarvelleTest, OpenJobOfAPathThatNamesNoJobKeepsTheOpenOneAndGivesFalse)
{
    Client c(QStringLiteral("open"));
    ASSERT_TRUE(Client::Wait(c.App->IsJobOpen()).value());
    EXPECT_FALSE(Client::Wait(c.App->OpenJob(QStringLiteral("\\Jobs\\Nowhere"))).value());
    EXPECT_EQ(Job()->LinkedObject(), House);
    EXPECT_TRUE(Client::Wait(c.App->IsJobOpen()).value());
    Client::Wait(c.App->CloseJob());
    EXPECT_FALSE(Job()->LinkedObject());
    EXPECT_TRUE(Client::Wait(c.App->OpenJob(Path(House))).value());
    EXPECT_EQ(Job()->LinkedObject(), House);
}

TEST_F(QuarvelleTest, PropertyResultsConvertOrGiveTheDefault)
{
    TqvTreeObject* wall = NewItem(Takeoff, QStringLiteral("Wall"));
    wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Label"), QStringLiteral("north side"));
    wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QStringLiteral("4"));
    Client c(QStringLiteral("results"));
    const QString path = Path(wall);
    struct Case
    {
        const char* Name;
        int Default;
        int Expected;
    } cases[] = {{"Label", 7, 7}, {"Qty", 7, 4}, {"Missing", -3, -3}};
    // "north side" is no number, so Label gives the default 7. Qty has the formula "4" and gives
    // 4, not the default 7. Missing does not exist and gives its default -3.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        EXPECT_EQ(Client::Wait(c.App->GetPropertyResultAsInteger(path, QLatin1String(k.Name), k.Default)).value(), k.Expected);
    }
    EXPECT_EQ(Client::Wait(c.App->GetPropertyResultAsFloat(path, QStringLiteral("Label"), 1.5)).value(), 1.5);
    EXPECT_EQ(Client::Wait(c.App->GetPropertyResultAsString(path, QStringLiteral("Missing"), QStringLiteral("none"))).value(),
              QStringLiteral("none"));
    // A trailing "\" on the item path joins without a second one.
    EXPECT_EQ(Client::Wait(c.App->GetPropertyFormula(path + QLatin1Char('\\'), QStringLiteral("Qty"))).value(), QStringLiteral("4"));
}

TEST_F(QuarvelleTest, SetPropertyFormulaMakesAMissingTextPropertyAndLeavesALockedOne)
{
    TqvTreeObject* wall = NewItem(Takeoff, QStringLiteral("Wall"));
    TqvProperty* locked = wall->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Locked"), QStringLiteral("1"));
    locked->SetSystemLocked(true);
    // Posts the setup on its own, so that the undo at the end concerns what the client's calls
    // changed and leaves the wall in place.
    PostChanges();
    Client c(QStringLiteral("formula"));
    Client::Wait(c.App->SetPropertyFormula(Path(wall), QStringLiteral("Note"), QStringLiteral("hello")));
    // Wait also expects no error here: a locked property is left alone silently. This call comes
    // after the one for Note on purpose. Had it made an undo step, the single undo below would
    // take that one back and Note would remain.
    Client::Wait(c.App->SetPropertyFormula(Path(wall), QStringLiteral("Locked"), QStringLiteral("2")));
    TqvProperty* note = wall->Properties()->ByName(QStringLiteral("Note"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(dynamic_cast<TqvTextProperty*>(note));
    EXPECT_EQ(note->GetFormula(), QStringLiteral("hello"));
    EXPECT_EQ(locked->GetFormula(), QStringLiteral("1"));
    // One undo step takes the new property away again.
    ChangeGroupList()->UndoButtonClick();
    EXPECT_FALSE(wall->Properties()->ByName(QStringLiteral("Note")));
}

TEST_F(QuarvelleTest, NewItemOfAnUnknownTypeIsAPlainItemOnDiskAndOneUndoStep)
{
    Client c(QStringLiteral("newitem"));
    const QString path = Client::PathOf(c.App->NewItem(QStringLiteral("\\Job\\Takeoff"), QStringLiteral("NoSuchType"), QStringLiteral("A")));
    TqvTreeObject* a = Child(Takeoff, QStringLiteral("A"));
    ASSERT_TRUE(a);
    EXPECT_EQ(path, TqvAutomationService::ItemPath(a));
    // An unknown type name does not stop the creation: the class falls back to the plain TqvItem,
    // while the item type keeps the name as it was given.
    EXPECT_EQ(a->ClassType(), TqvItem::StaticClass());
    EXPECT_EQ(a->ItemType(), QStringLiteral("NoSuchType"));
    EXPECT_EQ(ChangeGroupList()->Last()->Name, QStringLiteral("NewItem"));
    // Posted: a fresh load of the folder finds it.
    Takeoff->Unload();
    // Unload discards the loaded children, so the earlier pointer must not be used again and the
    // item is looked up anew.
    a = Child(Takeoff, QStringLiteral("A"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ItemType(), QStringLiteral("NoSuchType"));
    // A parent that is not there gives nil and makes nothing.
    EXPECT_EQ(Client::PathOf(c.App->NewItem(QStringLiteral("\\Job\\Nowhere"), QStringLiteral("Wall"), QStringLiteral("B"))),
              QStringLiteral("/"));
}

TEST_F(QuarvelleTest, CopyItemLeavesChildrenOutByDefaultAndSkipsSections)
{
    auto* page = TqvTreeObject::New<TqvPage>(House, false, QString(), QStringLiteral("Page 1"));
    auto* area = TqvTreeObject::New<TqvArea>(Takeoff, false, QString(), QStringLiteral("Floor"));
    // The area now has two children, a section drawn on the page and the plain item Finish, so the
    // copies can show which kind is taken along.
    TqvDrawObject::NewOnPage<TqvAreaSection>(area, page, QStringLiteral("Section"));
    NewItem(area, QStringLiteral("Finish"));
    TqvTreeObject* target = TqvTreeObject::New<TqvFolder>(House, false, QString(), QStringLiteral("Copies"));
    PostChanges();
    Client c(QStringLiteral("copy"));
    // With the two paths only.
    QDBusMessage m = QDBusMessage::createMethodCall(Client::Service(), QStringLiteral("/Quarvelle"),
                                                    QStringLiteral("org.quarvelle.Quarvelle9.IQuarvelle"), QStringLiteral("CopyItem"));
    // Built by hand to leave out the last two arguments, so that the defaults on the service's
    // side are what is tested.
    m.setArguments({Path(area), Path(target)});
    QDBusPendingReply<QDBusObjectPath> bare = c.Bus.asyncCall(m);
    ASSERT_NE(Client::PathOf(bare), QStringLiteral("/"));
    ASSERT_EQ(target->Items()->Count(), 1);
    EXPECT_EQ(target->Items()->GetItem(0)->Items()->Count(), 0);
    // With the children: the plain child comes, the section does not.
    const QString withChildren = Client::PathOf(c.App->CopyItem(Path(area), Path(target), true, true));
    ASSERT_EQ(target->Items()->Count(), 2);
    // The first copy is at index 0 and stays there, so the copy with children is the one at index
    // 1.
    TqvTreeObject* copy = target->Items()->GetItem(1);
    EXPECT_EQ(withChildren, TqvAutomationService::ItemPath(copy));
    ASSERT_EQ(copy->Items()->Count(), 1);
    EXPECT_EQ(copy->Items()->GetItem(0)->GetName(), QStringLiteral("Finish"));
}

TEST_F(QuarvelleTest, JobTotalSumsATypeAndItsHeirsInNestedFoldersAndMissingCountsZero)
{
    TqvTreeObject* types = Child(Root(), QStringLiteral("Types"));
    ASSERT_TRUE(types);
    NewItem(types, QStringLiteral("Wall"));
    // The third argument is the item's type. Exterior Wall is itself of type Wall, which makes it
    // an heir of Wall for the totals.
    NewItem(types, QStringLiteral("Exterior Wall"), QStringLiteral("Wall"));
    TqvTreeObject* inner = TqvTreeObject::New<TqvFolder>(TqvTreeObject::New<TqvFolder>(Takeoff, false, QString(), QStringLiteral("Level 1")),
                                                         false, QString(), QStringLiteral("East"));
    NewItem(Takeoff, QStringLiteral("w1"), QStringLiteral("Wall"))->Properties()->SetValue(QStringLiteral("Qty"), Value(2.0));
    NewItem(inner, QStringLiteral("w2"), QStringLiteral("Exterior Wall"))->Properties()->SetValue(QStringLiteral("Qty"), Value(3.5));
    NewItem(inner, QStringLiteral("w3"), QStringLiteral("Wall"));
    // The large value of another type would show at once in a total that did not filter by type.
    NewItem(inner, QStringLiteral("d1"), QStringLiteral("Door"))->Properties()->SetValue(QStringLiteral("Qty"), Value(100.0));
    PostChanges();
    Client c(QStringLiteral("total"));
    // w1 gives 2.0, w2 two folders down gives 3.5 through its inherited type, and w3 without a Qty
    // gives 0, together 5.5. Asking for Exterior Wall finds w2 alone, 3.5, because heirs count for
    // their base type but not the other way round.
    EXPECT_DOUBLE_EQ(Client::Wait(c.App->GetJobTotal(QStringLiteral("Qty"), QStringLiteral("Wall"))).value(), 5.5);
    EXPECT_DOUBLE_EQ(Client::Wait(c.App->GetJobTotal(QStringLiteral("Qty"), QStringLiteral("Exterior Wall"))).value(), 3.5);
    // Without a job there is no "\Job\Takeoff".
    Job()->Close();
    EXPECT_DOUBLE_EQ(Client::Wait(c.App->GetJobTotal(QStringLiteral("Qty"), QStringLiteral("Wall"))).value(), 0);
}

// The second BeginUpdate of a client that already has a bracket adds nothing, so Count goes 1, 1,
// then 2 with the other client. The EndUpdate calls bring it to 1 and 0, and the surplus one
// leaves it at 0.
TEST_F(QuarvelleTest, UpdateBracketIsOnePerClientAndNeverBelowZero)
{
    Client a(QStringLiteral("bracketA")), b(QStringLiteral("bracketB"));
    Client::Wait(a.App->BeginUpdate());
    Client::Wait(a.App->BeginUpdate());
    EXPECT_EQ(Forms.Count, 1);
    Client::Wait(b.App->BeginUpdate());
    EXPECT_EQ(Forms.Count, 2);
    Client::Wait(b.App->EndUpdate());
    Client::Wait(a.App->EndUpdate());
    Client::Wait(a.App->EndUpdate());
    EXPECT_EQ(Forms.Count, 0);
}

TEST_F(QuarvelleTest, AClientThatLeavesWithItsBracketOpenLeavesNoFormFrozen)
{
    auto a = std::make_unique<Client>(QStringLiteral("leaver"));
    Client::Wait(a->App->BeginUpdate());
    // Read before Leave, after which Bus no longer has a name on the bus.
    const QString owner = a->Bus.baseService();
    ASSERT_TRUE(AutomationService()->ClientObject(owner));
    EXPECT_EQ(Forms.Count, 1);
    a->Leave();
    // The service learns of the closed connection through the event loop, some time after Leave
    // returns, so the count has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Forms.Count == 0; }, 5000));
    EXPECT_FALSE(AutomationService()->ClientObject(owner));
}

TEST_F(QuarvelleTest, LayoutOnAnAreaItemGivesFalseAndOpensNoGroup)
{
    auto* area = TqvTreeObject::New<TqvArea>(Takeoff, false, QString(), QStringLiteral("Floor"));
    PostChanges();
    Client c(QStringLiteral("layout"));
    // Two lines from a pick-free source: the viewport of no page.
    const QDBusObjectPath line = Client::Wait(c.App->CurrentViewport()).value();
    // The handle must not be nil, or the layout calls below would end at the missing line and
    // never get as far as the area item.
    ASSERT_TRUE(line.path().startsWith(QLatin1String("/Quarvelle/Handle/")));
    const int groups = ChangeGroupList()->Count();
    EXPECT_FALSE(Client::Wait(c.App->DrawOneWayLayout(Path(area), line, line, true, false, 16, QString())).value());
    EXPECT_FALSE(Client::Wait(c.App->GetTwoWayLayout(Path(area), QStringLiteral("span"), QStringLiteral("run"), true, false, 16,
                                                     QString())).value());
    EXPECT_EQ(ChangeGroupList()->Count(), groups);
    // A missing line ends before the bracket.
    EXPECT_FALSE(Client::Wait(c.App->DrawOneWayLayout(Path(area), QDBusObjectPath(QStringLiteral("/")), line, true, false, 16,
                                                      QString())).value());
    // Zero after all three refused calls: none of them left a form update bracket open.
    EXPECT_EQ(Forms.Count, 0);
}

TEST_F(QuarvelleTest, RefreshStoragesClosesTheJobForGood)
{
    Client c(QStringLiteral("refresh"));
    // The result true tells that the refresh went through, not that a job is open. Neither the
    // empty name nor "none" brings House back.
    EXPECT_TRUE(Client::Wait(c.App->RefreshStorages(QString())).value());
    EXPECT_FALSE(Job()->LinkedObject());
    EXPECT_TRUE(Client::Wait(c.App->RefreshStorages(QStringLiteral("none"))).value());
    EXPECT_FALSE(Job()->LinkedObject());
}

TEST_F(QuarvelleTest, NewBlankPageIsAOneBitPictureOfWidthTimesDPIAndScaled)
{
    Client c(QStringLiteral("blank"));
    const QString path = Client::PathOf(c.App->NewBlankPage(QStringLiteral("P"), 10, 8, 100, QStringLiteral("1\"=1'")));
    TqvTreeObject* pages = Child(House, QStringLiteral("Pages"));
    ASSERT_TRUE(pages);
    auto* page = dynamic_cast<TqvPage*>(Child(pages, QStringLiteral("P")));
    ASSERT_TRUE(page);
    EXPECT_EQ(path, TqvAutomationService::ItemPath(page));
    // 10 by 8 at 100 DPI gives 1000 by 800 pixels.
    EXPECT_EQ(page->ImageWidth(), 1000);
    EXPECT_EQ(page->ImageHeight(), 800);
    EXPECT_GT(page->GetScaleX(), 0);
    std::shared_ptr<TqvGraphic> graphic = page->GetImage();
    ASSERT_TRUE(graphic);
    // A depth of 1 means one bit per pixel.
    EXPECT_EQ(graphic->ToImage().depth(), 1);
    // Without a job nothing is made.
    Job()->Close();
    EXPECT_EQ(Client::PathOf(c.App->NewBlankPage(QStringLiteral("Q"), 10, 8, 100, QString())), QStringLiteral("/"));
}

// No script windows are set here, so there is no view to zoom and nobody to pick. Writing Zoom is
// still answered with a normal reply, not an error, and reading it afterwards gives 0 instead of
// the 150 that was written.
TEST_F(QuarvelleTest, HeadlessZoomReadsZeroAndPicksGiveNil)
{
    Client c(QStringLiteral("headless"));
    const QDBusMessage set = c.Property(QStringLiteral("Set"), {QStringLiteral("org.quarvelle.Quarvelle9.IQuarvelle"), QStringLiteral("Zoom"),
                                                                QVariant::fromValue(QDBusVariant(150.0))});
    EXPECT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
    const QDBusMessage zoom = c.Property(QStringLiteral("Get"), {QStringLiteral("org.quarvelle.Quarvelle9.IQuarvelle"), QStringLiteral("Zoom")});
    EXPECT_EQ(zoom.arguments().value(0).value<QDBusVariant>().variant().toDouble(), 0.0);
    EXPECT_EQ(Client::Wait(c.App->GetPoint(QStringLiteral("Corner"))).value().path(), QStringLiteral("/"));
    EXPECT_EQ(Client::Wait(c.App->GetRect(QStringLiteral("Box"))).value().path(), QStringLiteral("/"));
    EXPECT_EQ(Client::Wait(c.App->Handle()).value(), 0);
    // The parts compare as numbers: 10 is above 9, although as text "10" would sort before "9".
    // The next line shows that a fifth part is not looked at: 7 against 1 still counts as equal.
    EXPECT_EQ(Client::Wait(c.App->CompareVersion(QStringLiteral("9.1.2.10"), QStringLiteral("9.1.2.9"))).value(), 1);
    EXPECT_EQ(Client::Wait(c.App->CompareVersion(QStringLiteral("9.1.2.3.7"), QStringLiteral("9.1.2.3.1"))).value(), 0);
}

TEST_F(QuarvelleTest, WhileOneClientWaitsOthersOnlyRead)
{
    WaitingPick pick;
    SetScriptWindows(&pick);
    TqvTreeObject* wall = NewItem(Takeoff, QStringLiteral("Wall"));
    PostChanges();
    Client first(QStringLiteral("picker")), second(QStringLiteral("other"));
    const int before = Takeoff->Items()->Count();
    bool ran = false;
    // Runs inside the first client's pending GetPoint. It waits with qWaitFor directly, because
    // Client::Wait would report the refusals expected here as failures.
    pick.During = [&] {
        ran = true;
        // Reading is answered while the pick waits.
        QDBusPendingReply<QDBusObjectPath> item = second.App->GetItem(Path(wall));
        EXPECT_TRUE(QTest::qWaitFor([&] { return item.isFinished(); }, 5000));
        EXPECT_EQ(item.value().path(), TqvAutomationService::ItemPath(wall));
        // Changing is refused and changes nothing.
        QDBusPendingReply<QDBusObjectPath> made = second.App->NewItem(Path(Takeoff), QStringLiteral("Wall"), QStringLiteral("B"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return made.isFinished(); }, 5000));
        EXPECT_EQ(made.error().name(), QLatin1String(Quarvelle9::BusyError));
        // ... on the item objects too.
        ItemProxy itemProxy(Client::Service(), TqvAutomationService::ItemPath(Takeoff), second.Bus);
        QDBusPendingReply<QDBusObjectPath> child = itemProxy.NewItem(QStringLiteral("Wall"), QStringLiteral("C"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return child.isFinished(); }, 5000));
        EXPECT_EQ(child.error().name(), QLatin1String(Quarvelle9::BusyError));
        EXPECT_EQ(Takeoff->Items()->Count(), before);
    };
    // This only sends the call. The pick starts when PathOf runs the event loop, so the waits
    // nest: PathOf, the pick's own loop, then the waits in During.
    QDBusPendingReply<QDBusObjectPath> picked = first.App->GetPoint(QStringLiteral("Corner"));
    const QString point = Client::PathOf(picked);
    // Without this check a GetPoint that never reached the pick would skip all the checks in
    // During unnoticed.
    EXPECT_TRUE(ran);
    EXPECT_EQ(pick.Hint, QStringLiteral("Corner"));

    // The pick ended: the first client has its point, the second may change.
    ASSERT_TRUE(point.startsWith(QLatin1String("/Quarvelle/Handle/"))) << point.toStdString();
    const QDBusMessage x = [&] {
        QDBusMessage m = QDBusMessage::createMethodCall(Client::Service(), point, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
        m.setArguments({QStringLiteral("org.quarvelle.Quarvelle9.IPoint"), QStringLiteral("X")});
        QDBusPendingCall call = first.Bus.asyncCall(m);
        EXPECT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 5000));
        return call.reply();
    }();
    EXPECT_EQ(x.arguments().value(0).value<QDBusVariant>().variant().toDouble(), 12.5);
    // The same call that was refused during the pick now makes the item, so the busy state ended
    // together with the pick.
    EXPECT_NE(Client::PathOf(second.App->NewItem(Path(Takeoff), QStringLiteral("Wall"), QStringLiteral("B"))), QStringLiteral("/"));
}

TEST_F(QuarvelleTest, ScriptsReachTheProgramsApplicationObject)
{
    TqvTreeObject* wall = NewItem(Takeoff, QStringLiteral("Wall"));
    wall->Properties()->SetValue(QStringLiteral("Qty"), Value(3.0));
    PostChanges();
    ASSERT_TRUE(AQuarvelle());
    for (TqsDialect d : cDialects) {
        SCOPED_TRACE(int(d));
        // Qty gives 3 and version 2 against 1 gives 1, together 4. The sum uses both names,
        // Application and Quarvelle, so each must reach the object in every dialect of cDialects.
        EXPECT_EQ(Eval(d, QStringLiteral("Application.GetPropertyResultAsFloat('%1', 'Qty', 0) + Quarvelle.CompareVersion('2', '1')")
                              .arg(Path(wall)))
                      .toDouble(),
                  4.0);
        EXPECT_EQ(Eval(d, QStringLiteral("Application.IsJobOpen")).toBool(), true);
    }
}

} // namespace

} // namespace qvQuarvelleTestFile
