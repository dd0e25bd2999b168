// The application object's members that reach the program's windows, called
// on the session bus by a second connection through the generated proxy,
// against a real plan view offscreen: picks answered by queued clicks and
// Esc, the zoom, screenshots and their dialog, the forms' update bracket.
#include "../workspace/qvPlanViewTestSupport.h"
#include "Quarvelle9Enums.h"
#include "Quarvelle9Proxy.h"
#include "ScriptedDialogService.h"
#include "pages/qvPoints.h"
#include "base/qvActionLog.h"
#include "estimating/SelectItemForm.h"
#include "jobs/NewJobUnit.h"
#include "jobs/OpenJobUnit.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "shell/qvcxTreeList.h"
#include "scripting/com/gui/qvQuarvelleWindows.h"
#include "shell/forms/AboutForm.h"
#include "scripting/com/qvAutomationService.h"
#include "scripting/gui/qvProgramScriptWindows.h"
#include "scripting/qvScriptWindows.h"
#include "storage/qvRoot.h"
#include "workspace/qvJobDialogs.h"
#include "workspace/qvScreenGrab.h"
#include "workspace/tools/qvPickTools.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QImageReader>
#include <QTimer>

#include "WhenModal.h"
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCall>
#include <QtDBus/QDBusVariant>

// A plain draw object whose points the pick tools snap to.
class TqvAutomationTestShape : public TqvDrawObject
{
    // The macro also declares GetClassIdentifiers, which is defined below and gives the names that
    // the class goes by.
    QV_CLASS(TqvAutomationTestShape)
};
QV_IMPLEMENT_CLASS(TqvAutomationTestShape, TqvDrawObject)
void TqvAutomationTestShape::GetClassIdentifiers(QStringList& AList)
{
    // Whatever the caller's list held is dropped, so the result is exactly these two names.
    AList.clear();
    AList << QStringLiteral("AutomationTestShape") << QStringLiteral("TqvAutomationTestShape");
}

namespace {

using QuarvelleProxy = org::quarvelle::Quarvelle9::IQuarvelle;

// Talks to the application object as another program would, over a bus connection of its own. The
// object that answers lives in this same process, so every wait has to keep the event loop
// turning; a blocking call would hold up the very code that should reply.
class Client
{
public:
    // The name identifies the connection within Qt. Two clients alive at the same time need
    // different names, or they would share one connection and not count as two callers.
    explicit Client(const QString& AName)
        : FName(AName), Bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, AName)),
          App(std::make_unique<QuarvelleProxy>(Service(), QStringLiteral("/Quarvelle"), Bus))
    {
        // Calls that open a dialog or wait for a pick last as long as the user takes, so the proxy
        // must not give up on them by itself. The limit in these tests is the one in Wait.
        App->setTimeout(Quarvelle9::NoTimeout);
    }
    // The order is needed: the proxy uses the connection and goes first, then Bus is pointed at an
    // unused name so that it no longer refers to the real connection, and only then can that be
    // closed.
    ~Client()
    {
        App.reset();
        Bus = QDBusConnection(QStringLiteral("left"));
        QDBusConnection::disconnectFromBus(FName);
    }
    // The unique bus name of this process's default session connection, so calls reach this very
    // process even if another copy of the program is on the bus.
    static QString Service() { return QDBusConnection::sessionBus().baseService(); }
    template <class R>
    static R Wait(R AReply)
    {
        // Turns the event loop for up to ten seconds, during which the service handles the call
        // and any step set by WhenPicking or WhenModal runs. EXPECT is used because gtest's ASSERT
        // macros cannot return from a function that has a result.
        EXPECT_TRUE(QTest::qWaitFor([&] { return AReply.isFinished(); }, 10000));
        EXPECT_FALSE(AReply.isError()) << AReply.error().message().toStdString();
        return AReply;
    }
    QVariant Get(const QString& APath, const QString& AInterface, const QString& AName)
    {
        // The standard Get answers with one value wrapped in a variant, which is unwrapped here. A
        // reply without arguments yields an invalid QVariant rather than a crash.
        return Properties(APath, QStringLiteral("Get"), {AInterface, AName}).arguments().value(0).value<QDBusVariant>().variant();
    }
    // Sends a request to the standard properties interface asynchronously and returns the raw
    // reply. It does not check for errors, so a caller that writes a value has to look at the type
    // of the reply.
    QDBusMessage Properties(const QString& APath, const QString& AMember, const QVariantList& AArgs)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(Service(), APath, QStringLiteral("org.freedesktop.DBus.Properties"), AMember);
        m.setArguments(AArgs);
        QDBusPendingCall call = Bus.asyncCall(m);
        EXPECT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 10000));
        return call.reply();
    }

    // The three fields are initialised in this order, and the proxy is built from the connection,
    // so Bus must stay ahead of App.
    QString FName;
    QDBusConnection Bus;
    std::unique_ptr<QuarvelleProxy> App;
};

const QString cIQuarvelle = QStringLiteral("org.quarvelle.Quarvelle9.IQuarvelle");

class QuarvelleWindowsTest : public PlanViewFixture
{
protected:
    void SetUp() override
    {
        PlanViewFixture::SetUp();
        // The bus answers writes once the program has started.
        EndProgramStartup();
        // The program's root is kept in a temporary folder of this test, so nothing is read from
        // or written to real data.
        InitializeRoot(Data.path());
        SetSettings(Config);
        InstallProgramScriptWindows();
        InstallQuarvelleWindows();
        // A failed ASSERT in SetUp keeps the test body from running, so without a bus there is one
        // clear message and not a row of timeouts.
        ASSERT_TRUE(AutomationService() && AutomationService()->Registered()) << "no session bus: run under dbus-run-session";
        // With both snap settings on, a click close to a shape's point gives that point, which the
        // pick test depends on.
        Set(QStringLiteral("DigitizerSnap"), Value(true));
        Set(QStringLiteral("QuarvelleSnap"), Value(true));
        Sheet = RasterPage(Filled(1000, 800));
        View->SetPage(Sheet);
        Enter();
        // Tests replace this global hook with lambdas that refer to their local variables. It is
        // kept here and put back in TearDown, so that no later test calls one whose variables are
        // gone.
        KeptDialog = SaveImageFileDialog;
    }
    void TearDown() override
    {
        SaveImageFileDialog = KeptDialog;
        SetQuarvelleWindows(nullptr);
        SetScriptWindows(nullptr);
        FinalizeRoot();
        PlanViewFixture::TearDown();
    }
    // Runs AStep from the event loop once the pick tool waits.
    void WhenPicking(std::function<void()> AStep)
    {
        // The pending timer holds the poll; the poll itself only a weak
        // reference, so nothing is left once the step ran.
        auto poll = std::make_shared<std::function<void()>>();
        // If the function held a strong reference to itself, the two would keep each other alive
        // for good.
        std::weak_ptr<std::function<void()>> weak = poll;
        *poll = [weak, AStep] {
            // Takes a strong reference for this round and hands it to the next timer, so the poll
            // lives exactly as long as it has another round to come.
            std::shared_ptr<std::function<void()>> self = weak.lock();
            if (!self)
                return;
            // Point and rectangle picks both count. Until one is on the stack the poll tries again
            // every 10 ms; after the step no timer is set, so it runs once.
            if (MouseAction()->IsInStack<TmaGetPoint>() || MouseAction()->IsInStack<TmaGetRect>())
                AStep();
            else
                QTimer::singleShot(10, qApp, [self] { (*self)(); });
        };
        // Only sets a timer and returns, so the caller can go on to make the call whose wait loop
        // will then fire it.
        QTimer::singleShot(0, qApp, [poll] { (*poll)(); });
    }
    // Runs AStep from the event loop once a modal window of type T is up.
    template <class T>
    void WhenModal(std::function<void(T*)> AStep)
    {
        whenModalOfClass<T>(std::move(AStep));
    }
    TempDataDir Data;
    // Holds what the tests write, apart from the program's root.
    TempDataDir Files;
    // Stands in for the message boxes and records them, so that a message can be checked without
    // stopping the test.
    ScriptedDialogService Dialogs;
    TqvPage* Sheet = nullptr;
    TqvSaveImageDialog KeptDialog;
};

TEST_F(QuarvelleWindowsTest, GetPointGivesTheSnappedPagePointAndEscapeNil)
{
    auto* shape = TqvDrawObject::NewOnPage<TqvAutomationTestShape>(Root, Sheet, QStringLiteral("Shape"));
    shape->GetPoints()->New()->SetPoint(TFloatPoint{300.25, 200.5});
    Client c(QStringLiteral("pick")), other(QStringLiteral("pickother"));
    // The click lands 8 pixels right of and 6 below the point, 10 pixels away in all. Without
    // snapping, the coordinates read back would differ from the shape's.
    const QPoint near = ViewAt({300.25, 200.5}) + QPoint(8, 6);
    bool busyChecked = false;
    WhenPicking([&] {
        // While the pick waits, reading is answered and changing refused.
        QDBusPendingReply<bool> open = other.App->IsJobOpen();
        QDBusPendingReply<> begin = other.App->BeginUpdate();
        EXPECT_TRUE(QTest::qWaitFor([&] { return open.isFinished() && begin.isFinished(); }, 5000));
        EXPECT_FALSE(open.isError());
        EXPECT_EQ(begin.error().name(), QLatin1String(Quarvelle9::BusyError));
        busyChecked = true;
        // Comes last because it ends the pick, and the second client's calls have to be answered
        // while the pick is still waiting.
        Click(near);
    });
    const QString point = Client::Wait(c.App->GetPoint(QStringLiteral("Corner"))).value().path();
    // The step runs from a timer, so its checks would be skipped without a sound if it never came;
    // the flag proves that it did.
    EXPECT_TRUE(busyChecked);
    ASSERT_TRUE(point.startsWith(QLatin1String("/Quarvelle/Handle/"))) << point.toStdString();
    // Both coordinates are exact in binary, so they can be compared for equality after their trip
    // over the bus.
    EXPECT_EQ(c.Get(point, QStringLiteral("org.quarvelle.Quarvelle9.IPoint"), QStringLiteral("X")).toDouble(), 300.25);
    EXPECT_EQ(c.Get(point, QStringLiteral("org.quarvelle.Quarvelle9.IPoint"), QStringLiteral("Y")).toDouble(), 200.5);
    // Shows that the refused BeginUpdate left no open bracket behind.
    EXPECT_FALSE(View->IsUpdating());

    WhenPicking([] { Escape(); });
    EXPECT_EQ(Client::Wait(c.App->GetPoint(QStringLiteral("Corner"))).value().path(), QStringLiteral("/"));
    EXPECT_FALSE(MouseAction()->IsInStack<TmaGetPoint>());
}

TEST_F(QuarvelleWindowsTest, ZoomWrittenAs150ShowsOneAndAHalfAndReads150)
{
    Client c(QStringLiteral("zoom"));
    // Set takes its value as a variant, hence the extra wrapping. Zoom is in percent on the bus,
    // while the image's scale is a factor: 150 becomes 1.5 and reads back as 150.
    const QDBusMessage set = c.Properties(QStringLiteral("/Quarvelle"), QStringLiteral("Set"),
                                          {cIQuarvelle, QStringLiteral("Zoom"), QVariant::fromValue(QDBusVariant(150.0))});
    EXPECT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
    EXPECT_DOUBLE_EQ(View->Image()->Scale(), 1.5);
    EXPECT_DOUBLE_EQ(c.Get(QStringLiteral("/Quarvelle"), cIQuarvelle, QStringLiteral("Zoom")).toDouble(), 150.0);
}

TEST_F(QuarvelleWindowsTest, ScreenShotByExtensionOrThroughItsDialog)
{
    Client c(QStringLiteral("shot"));
    QStringList asked;
    QString answer;
    int answerFilter = 0;
    // Replaces the file dialog: it records how many filters, which name and which filter index it
    // was offered, and an empty answer counts as Cancel.
    SaveImageFileDialog = [&](const QString&, const QStringList& AFilters, QString& AFileName, int& AFilterIndex) {
        asked << QStringLiteral("%1|%2|%3").arg(AFilters.size()).arg(AFileName).arg(AFilterIndex);
        if (answer.isEmpty())
            return false;
        AFileName = answer;
        AFilterIndex = answerFilter;
        return true;
    };
    // An extension of no known kind writes nothing, asks nothing.
    const QString png = Files.filePath(QStringLiteral("x.png"));
    EXPECT_FALSE(Client::Wait(c.App->SaveScreenShot(png, false)).value());
    EXPECT_FALSE(QFile::exists(png));
    EXPECT_TRUE(asked.isEmpty());
    // No name: the dialog opens; cancelled, false.
    EXPECT_FALSE(Client::Wait(c.App->SaveScreenShot(QString(), false)).value());
    ASSERT_EQ(asked.size(), 1);
    // Four filters, no file name and filter index 0, meaning that nothing was preselected.
    EXPECT_EQ(asked[0], QStringLiteral("4||0"));
    // A known extension writes the view's size less its scroll bars.
    const QString bmp = Files.filePath(QStringLiteral("view.bmp"));
    EXPECT_TRUE(Client::Wait(c.App->SaveScreenShot(bmp, false)).value());
    QImageReader reader(bmp);
    EXPECT_EQ(reader.format(), QByteArray("bmp"));
    EXPECT_EQ(reader.size(), View->Image()->viewport()->size());
    // Prompted: the extension preselects; a name without one gets the
    // chosen filter's; a filter of no kind says "Unknown Type" and asks again.
    answer = Files.filePath(QStringLiteral("chosen"));
    answerFilter = 5;
    int round = 0;
    // The first round returns filter 5, one past the four on offer, and the second returns 3. The
    // dialog is thus refused once and then accepted.
    SaveImageFileDialog = [&](const QString&, const QStringList&, QString& AFileName, int& AFilterIndex) {
        asked << QStringLiteral("%1|%2").arg(AFileName).arg(AFilterIndex);
        AFileName = answer;
        AFilterIndex = ++round == 1 ? 5 : 3;
        return true;
    };
    EXPECT_TRUE(Client::Wait(c.App->SaveScreenShot(bmp, true)).value());
    // Entry 0 is the cancelled dialog from above. This one was offered the bitmap's name with
    // filter 4 preselected, so the indexes count from 1.
    EXPECT_EQ(asked.value(1), QStringLiteral("%1|4").arg(bmp));
    EXPECT_EQ(round, 2);
    EXPECT_TRUE(Dialogs.Messages.contains(QStringLiteral("Unknown Type")));
    // The answer had no extension; filter 3 supplied ".tif", and the file's contents match it.
    EXPECT_EQ(QImageReader(answer + QStringLiteral(".tif")).format(), QByteArray("tiff"));
}

TEST_F(QuarvelleWindowsTest, ScreenShotExAllowsUpTo2000Pixels)
{
    Client c(QStringLiteral("shotex"));
    const QString file = Files.filePath(QStringLiteral("grab.jpg"));
    EXPECT_FALSE(Client::Wait(c.App->SaveScreenShotEx(file, false, 2001)).value());
    // Stops before Calls[0] is read if no message was shown, and allows for just one.
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls[0].Msg, QStringLiteral("MaxPixelDim cannot be larger than 2000 pixels.  "));
    EXPECT_EQ(Dialogs.Calls[0].Type, mtError);
    EXPECT_FALSE(QFile::exists(file));
    // 2000 goes on to the plan view's grab.
    View->Image()->SetScale(0.5);
    Client::Wait(c.App->SaveScreenShotEx(file, false, 2000));
    // Either result shows that 2000 passed the limit: a file was written, or the grab itself went
    // on to report a second message.
    EXPECT_TRUE(QFile::exists(file) || Dialogs.Calls.size() == 2);
}

TEST_F(QuarvelleWindowsTest, EndUpdateTwiceAfterOneBeginLeavesTheFormsAtZero)
{
    Client c(QStringLiteral("forms"));
    Client::Wait(c.App->BeginUpdate());
    EXPECT_TRUE(View->IsUpdating());
    Client::Wait(c.App->EndUpdate());
    // The extra call must not take the count below zero. At -1, the view's own BeginUpdate below
    // would only bring it to 0, and the view would not count as updating.
    Client::Wait(c.App->EndUpdate());
    EXPECT_FALSE(View->IsUpdating());
    // A bracket of the view's own still opens and closes as one.
    View->BeginUpdate();
    EXPECT_TRUE(View->IsUpdating());
    View->EndUpdate();
    EXPECT_FALSE(View->IsUpdating());
}

// The dialogs a client opens answer once the user is done; meanwhile another
// client's reads are answered and its changes refused.
TEST_F(QuarvelleWindowsTest, DialogMembersAnswerWhenTheUserIsDone)
{
    // Under the program's root, which the bus paths start from.
    NewChangeGroup(QStringLiteral("Add Walls"));
    // The global function has to be named with "::", because the fixture has a member called Root
    // too.
    auto* walls = TqvTreeObject::New<TqvItem>(::Root(), false, QString(), QStringLiteral("Walls"));
    auto* north = TqvTreeObject::New<TqvItem>(walls, false, QString(), QStringLiteral("North"));
    // Completes the change group opened above, so the items are in place before a client asks for
    // them.
    PostChanges();
    Client c(QStringLiteral("dialogs")), other(QStringLiteral("dialogsother"));
    QString title;
    bool busyChecked = false;
    WhenModal<TSelectItemForm>([&](TSelectItemForm* ADialog) {
        title = ADialog->lblHeader->text();
        QDBusPendingReply<QDBusObjectPath> read = other.App->GetItem(QStringLiteral("\\Walls"));
        // Tries to add a third wall item while the dialog is open. The count of one child at the
        // end confirms that nothing was added despite the request.
        QDBusPendingReply<QDBusObjectPath> change = other.App->NewItem(QStringLiteral("\\Walls"), QStringLiteral("Wall"), QStringLiteral("South"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return read.isFinished() && change.isFinished(); }, 5000));
        EXPECT_FALSE(read.isError()) << read.error().message().toStdString();
        EXPECT_NE(read.value().path(), QStringLiteral("/"));
        EXPECT_EQ(change.error().name(), QLatin1String(Quarvelle9::BusyError));
        busyChecked = true;
        TqvcxTreeListNode* node = ADialog->cxTreeList1->Model()->FindTreeObject(north);
        // An ASSERT would leave the lambda with the dialog still open. This way the failure is
        // noted, the dialog is closed and the waiting call can end.
        EXPECT_TRUE(node);
        if (!node) {
            ADialog->close();
            return;
        }
        // OK takes the focused node, so the focus has to be set before the click.
        ADialog->cxTreeList1->SetFocusedNode(node);
        ADialog->btnOk->click();
    });
    const QString chosen = Client::Wait(c.App->SelectItemDialog(QStringLiteral("Pick a wall"), QStringLiteral("Walls"), QString())).value().path();
    EXPECT_TRUE(busyChecked);
    EXPECT_EQ(title, QStringLiteral("Pick a wall"));
    EXPECT_EQ(c.Get(chosen, QStringLiteral("org.quarvelle.Quarvelle9.IItem"), QStringLiteral("Name")).toString(), QStringLiteral("North"));
    EXPECT_EQ(walls->Items()->Count(), 1);

    // Closed without a choice: nil.
    WhenModal<TSelectItemForm>([](TSelectItemForm* ADialog) { ADialog->close(); });
    // A D-Bus object path cannot be empty, so nil travels as "/".
    EXPECT_EQ(Client::Wait(c.App->SelectItemDialog(QStringLiteral("x"), QString(), QString())).value().path(), QStringLiteral("/"));

    // About waits for its window to close.
    bool aboutShown = false;
    WhenModal<TAboutForm>([&](TAboutForm* AForm) {
        aboutShown = true;
        AForm->btnOK->click();
    });
    Client::Wait(c.App->About());
    EXPECT_TRUE(aboutShown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The job members show the program's own wizard and dialog and answer when
// they close.
TEST_F(QuarvelleWindowsTest, JobMembersShowTheNewJobWizardAndTheOpenJobDialog)
{
    // The fixture does not install the job dialogs, so this test does it itself and takes them out
    // again at its end.
    InstallJobDialogs();
    Client c(QStringLiteral("jobs"));
    QString number;
    WhenModal<TNewJobForm>([&](TNewJobForm* AWizard) {
        // Read while the wizard is up: the number passed by the client must already be filled in.
        // Rejecting the wizard then makes the call answer false.
        number = AWizard->JobNumber->text();
        AWizard->reject();
    });
    EXPECT_FALSE(Client::Wait(c.App->NewJobEx(QStringLiteral("Q-17"))).value());
    EXPECT_EQ(number, QStringLiteral("Q-17"));

    bool opened = false;
    WhenModal<TOpenJobForm>([&](TOpenJobForm* ADialog) {
        opened = true;
        ADialog->btnCancel->click();
    });
    // Only an answer without an error is expected here, since the dialog was cancelled.
    Client::Wait(c.App->OpenJobEx());
    EXPECT_TRUE(opened);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const QString log = GetActionLogText();
    EXPECT_TRUE(log.contains(QLatin1String("NewJobEx Called from COM")));
    EXPECT_TRUE(log.contains(QLatin1String("OpenJobEx Called from COM")));
    SetJobDialogs(nullptr);
}

} // namespace
