// The messaging socket with the real script engine, asked by real
// QLocalSocket clients on their own threads while this thread serves: the
// probe, the XML text's rules (a table), scripts that change the job (on
// disk after their post, undone to the job as it was), data cut at its
// count or its NUL, the bounds, another user's peer, requests in turn while
// a script's message box, a modal window or a nested event loop is open,
// and the wait window's Cancel of an endless script.
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "WhenModal.h"
#include "base/qvActionLog.h"
#include "model/qvChangeGroups.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "model/qvObjects.h"
#include "platform/qvPeerCredentials.h"
#include "scripting/gui/qvScriptWaitWindow.h"
#include "shell/qvInstanceHandover.h"
#include "shell/qvMessagingInterface.h"
#include "storage/qvRoot.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvMessagingInterfaceTestFile {

namespace {

// A copy-data request for AText (its bytes as given, no NUL added).
QByteArray copyData(const QByteArray& AText)
{
    // The count is in bytes, not characters: "hello" is sent as "QVMESSAGING COPYDATA 5", a line
    // feed and the five bytes.
    return "QVMESSAGING COPYDATA " + QByteArray::number(AText.size()) + '\n' + AText;
}

QByteArray messagingXML(const QByteArray& AScripts)
{
    return "<XMLMessagingInterface>" + AScripts + "</XMLMessagingInterface>";
}

QByteArray pascal(const QByteArray& ASource)
{
    // The source goes in unescaped, so a test decides for itself how ampersands and quotes reach
    // the server.
    return "<Script inline=\"true\" language=\"pascal\">" + ASource + "</Script>";
}

// One client connection on a thread of its own: writes its bytes, then reads
// AAnswers lines (or until the server closes the connection). Every wait is
// bounded.
class TClient
{
public:
    // The thread starts in the constructor's body, when the members it writes to are already
    // initialized. It holds a pointer to this object, which therefore must stay where it is until
    // the join. Name and bytes are handed over by value and may be temporaries of the caller.
    TClient(const QString& ASocketName, QByteArray ABytes, int AAnswers)
    {
        FThread = std::thread([this, name = ASocketName, bytes = std::move(ABytes), AAnswers] {
            QLocalSocket socket;
            socket.connectToServer(name);
            if (socket.waitForConnected(3000)) {
                Connected = true;
                socket.write(bytes);
                socket.waitForBytesWritten(3000);
                QElapsedTimer t;
                t.start();
                // A complete line is taken before the connection state is looked at, so answers
                // that came just before the server closed are not lost.
                while (Answers.size() < AAnswers && t.elapsed() < 20000) {
                    if (socket.canReadLine()) {
                        Answers << socket.readLine().trimmed();
                        continue;
                    }
                    if (socket.state() != QLocalSocket::ConnectedState)
                        break;
                    socket.waitForReadyRead(50);
                }
                // With answers still missing, one more short wait lets a late close be noticed. A
                // client that got its answers skips it, so ClosedByServer is telling mainly where
                // an answer was expected and did not come.
                if (Answers.size() < AAnswers)
                    socket.waitForReadyRead(100);
                ClosedByServer = socket.state() != QLocalSocket::ConnectedState;
            }
            // Set last, and also after a failed connection, so that Wait does not run to its
            // limit.
            Done = true;
        });
    }
    // Destroying a std::thread that was not joined would end the program, so leaving a test early
    // through an ASSERT must join as well.
    ~TClient() { Wait(); }
    // Serves the events of this thread until the client has finished.
    void Wait()
    {
        // The server runs on this thread and can answer only while events are served here, so
        // joining at once would stall both sides. The 30 seconds exceed the client's own limits of
        // 3 + 3 + 20 seconds, so the join that follows is short even when nothing was answered.
        QElapsedTimer t;
        t.start();
        while (!Done && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (FThread.joinable())
            FThread.join();
    }
    // Serves events for AMs while the client runs.
    static void Spin(int AMs)
    {
        // Runs its full time whatever happens. The tests use it to give something that must not
        // happen the chance to happen.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < AMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Serves events until APredicate holds (at most 10 s).
    static bool SpinUntil(const std::function<bool()>& APredicate)
    {
        QElapsedTimer t;
        t.start();
        while (!APredicate() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asked once more after the loop, so a condition met by the last round of events still
        // counts and a timeout gives false.
        return APredicate();
    }

    // The one member that both threads use at the same time. The plain ones below are written by
    // the client thread and should be read after Wait has joined it.
    std::atomic<bool> Done{false};
    bool Connected = false;
    bool ClosedByServer = false;
    QList<QByteArray> Answers;

private:
    std::thread FThread;
};

// Returns fewer lines than asked for, perhaps none, when the server closes the connection or the
// time runs out.
QList<QByteArray> exchange(const QString& ASocketName, const QByteArray& ABytes, int AAnswers = 1)
{
    TClient client(ASocketName, ABytes, AAnswers);
    client.Wait();
    return client.Answers;
}

class MessagingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The log folder is redirected before anything else starts, so entries made during the
        // set-up already land in the temporary folder.
        SetActionLogFolder(Log.path());
        InitializeRoot(Data.path());
        // Created outside undo, so the job itself leaves no change group for the tests to count or
        // cancel.
        WithoutUndo([this] {
            Jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
            House = TqvTreeObject::New<TqvItem>(Jobs, false, QString(), QStringLiteral("House"));
        });
        Server = std::make_unique<TqvMessagingServer>(Runtime.path());
        ASSERT_TRUE(Server->IsListening());
    }
    void TearDown() override
    {
        // The server goes first, so no request can start a script on a root that is being taken
        // down. Wait window and peer reader are shared by the process and are reset here, which
        // also covers tests that stop early.
        Server.reset();
        SetScriptWaitWindow(nullptr);
        SetPeerUserIdReader(nullptr);
        FinalizeRoot();
        SetActionLogFolder(QString());
    }
    QString Name() const { return Server->SocketName(); }
    QString ActionLog() const
    {
        // Reads the file anew at every call and gives an empty string when it cannot be opened, so
        // a missing log fails a search for text instead of stopping the test.
        QFile f(ActionLogFileName());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QStringList Children(TqvTreeObject* AObject) const
    {
        // A freshly loaded object reads its children when first asked.
        if (!AObject->GetChildListLoaded())
            AObject->LoadChildren();
        QStringList r;
        for (int i = 0; i < AObject->Items()->Count(); ++i)
            r << AObject->Items()->GetItem(i)->GetName();
        return r;
    }

    TempDataDir Runtime, Data, Log;
    ScriptedDialogService Dialogs;
    std::unique_ptr<TqvMessagingServer> Server;
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* House = nullptr;
};

TEST_F(MessagingTest, TheProbeGetsTheFixedReplyAndTheSocketIsTheUsersAlone)
{
    EXPECT_EQ(exchange(Name(), "QVMESSAGING 1135\n"),
              QList<QByteArray>{"QVMESSAGING " + QByteArray::number(cHeyIsThatYouReply)});
    EXPECT_EQ(Name(), MessagingSocketName(Runtime.path()));
    EXPECT_TRUE(Name().endsWith(QStringLiteral("/quarvelle-messaging")));
    // Masks out the owner's rights and asks that nothing remains for the group or for others.
    EXPECT_EQ(QFile::permissions(Name()) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_TRUE(ActionLog().contains(QStringLiteral("Messaging request from process %1: probe").arg(::getpid())))
        << "the peer's process id is logged";
    // A second server in the same folder leaves the first its socket.
    TqvMessagingServer second(Runtime.path());
    EXPECT_FALSE(second.IsListening());
    // The second server is still alive here, so this shows that its failed start neither removed
    // nor took over the first one's socket.
    EXPECT_EQ(exchange(Name(), "QVMESSAGING 1135\n").size(), 1);
}

TEST_F(MessagingTest, TwoScriptsRunInDocumentOrderTheirItemsAreOnDiskAndUndoRestoresTheJob)
{
    const QByteArray path = House->FullPath().toUtf8();
    // Builds a script that opens a change group, adds one item, posts and then shows the name. The
    // message comes after the post, so seeing "A" means that item A was already posted.
    const auto addItem = [&](const QByteArray& AName) {
        return pascal("NewChangeGroup('Add " + AName + "'); NewItem('" + path + "', '', '" + AName
                      + "'); PostChanges; ShowMessage('" + AName + "');");
    };
    // Groups that exist already are skipped below, so the names collected are those the two
    // scripts made.
    const int groups = ChangeGroupList()->Count();
    const QList<QByteArray> answers = exchange(Name(), copyData(messagingXML(addItem("A") + addItem("B"))));
    EXPECT_EQ(answers, QList<QByteArray>{"1"}) << "answered after both scripts";
    EXPECT_EQ(Dialogs.Messages, QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(Children(House), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    QStringList names;
    for (int i = groups; i < ChangeGroupList()->Count(); ++i) {
        names << ChangeGroupList()->Item(i)->Name;
        EXPECT_TRUE(ChangeGroupList()->Item(i)->Posted);
    }
    EXPECT_EQ(names, QStringList({QStringLiteral("Add A"), QStringLiteral("Add B")}));
    // FinalizeRoot ends the tree that House points into. The path is kept as text to find the
    // object again after the reload.
    const QString housePath = House->FullPath();

    // Posted means stored: a fresh load of the data folder has both.
    FinalizeRoot();
    InitializeRoot(Data.path());
    House = Root()->FindObject(housePath);
    ASSERT_NE(House, nullptr);
    EXPECT_EQ(Children(House), QStringList({QStringLiteral("A"), QStringLiteral("B")}));

    // Undone, the job is as it was, on disk too.
    const QList<QByteArray> again = exchange(Name(), copyData(messagingXML(addItem("C"))));
    EXPECT_EQ(again, QList<QByteArray>{"1"});
    EXPECT_EQ(Children(House), QStringList({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // Takes back "Add C" although it was already posted. The reload that follows shows that the
    // undo reached the disk and not just the objects in memory.
    CancelChanges();
    EXPECT_EQ(Children(House), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
    FinalizeRoot();
    InitializeRoot(Data.path());
    House = Root()->FindObject(housePath);
    ASSERT_NE(House, nullptr);
    EXPECT_EQ(Children(House), QStringList({QStringLiteral("A"), QStringLiteral("B")}));
}

// The text's rules: what reaches the scripts, and what runs.
struct TextCase
{
    // Also the end of the test's name, so it must be unique and free of blanks.
    const char* Name;
    QByteArray Text;
    // The messages expected, in order. An empty list means that no script ran, which the sender
    // cannot tell from its answer.
    QStringList Messages;
    // The one message is the parser's.
    bool ParseError = false;
};

// MessagingTest is already a gtest fixture, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class MessagingText : public MessagingTest, public ::testing::WithParamInterface<TextCase>
{
};

TEST_P(MessagingText, RunsWhatTheRulesSay)
{
    const TextCase& c = GetParam();
    // The answer is "1" even for text that does not parse. It says that the request was dealt
    // with, not that a script succeeded.
    EXPECT_EQ(exchange(Name(), copyData(c.Text)), QList<QByteArray>{"1"});
    if (c.ParseError) {
        // Must stop the test on an empty list, because first() needs an element.
        ASSERT_EQ(Dialogs.Messages.size(), 1) << Dialogs.Messages.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(Dialogs.Messages.first().contains(QStringLiteral(" at offset "))) << Dialogs.Messages.first().toStdString();
    } else {
        EXPECT_EQ(Dialogs.Messages, c.Messages);
    }
}

// The table shows which names are matched exactly and which are not: the root, Script and language
// must be spelled as they are, while inline and its value may be in any case. Text such as "&lt;"
// stays four characters because its ampersand is escaped before parsing, and "&amp;" ends up as a
// single ampersand.
INSTANTIATE_TEST_SUITE_P(
    Messaging, MessagingText,
    ::testing::Values(
        TextCase{"BareAmpersand", messagingXML(pascal("ShowMessage('a & b')")), {QStringLiteral("a & b")}},
        TextCase{"CharacterReferenceStaysFourCharacters", messagingXML(pascal("ShowMessage('&lt;')")),
                 {QStringLiteral("&lt;")}},
        TextCase{"EscapedAmpersandInAnyCase", messagingXML(pascal("ShowMessage('x &amp; y &AMP; z')")),
                 {QStringLiteral("x & y & z")}},
        TextCase{"LowerCaseRootRunsNothing",
                 "<xmlmessaginginterface>" + pascal("ShowMessage('no')") + "</xmlmessaginginterface>", {}},
        TextCase{"InlineInAnyCase",
                 messagingXML("<Script INLINE=\"TRUE\" language=\"pascal\">ShowMessage('upper')</Script>"),
                 {QStringLiteral("upper")}},
        TextCase{"InlineMissingOrNotTrue",
                 messagingXML("<Script language=\"pascal\">ShowMessage('none')</Script>"
                              "<Script inline=\"yes\" language=\"pascal\">ShowMessage('yes')</Script>"
                              "<Script inline=\"false\" language=\"pascal\">ShowMessage('false')</Script>"),
                 {}},
        TextCase{"TheLastInlineAttributeDecides",
                 messagingXML("<Script inline=\"false\" Inline=\"true\" language=\"pascal\">ShowMessage('last')</Script>"
                               "<Script inline=\"true\" INLINE=\"no\" language=\"pascal\">ShowMessage('not')</Script>"),
                 {QStringLiteral("last")}},
        TextCase{"WithoutLanguageSkipped",
                 messagingXML("<Script inline=\"true\">ShowMessage('skipped')</Script>"
                              "<Script inline=\"true\" Language=\"pascal\">ShowMessage('exact name')</Script>"),
                 {}},
        TextCase{"BasicInAnyCaseElsePascal",
                 messagingXML("<Script inline=\"true\" language=\"BASIC\">ShowMessage(\"basic\")</Script>"
                              "<Script inline=\"true\" language=\"anything\">ShowMessage('pascal')</Script>"),
                 {QStringLiteral("basic"), QStringLiteral("pascal")}},
        TextCase{"OnlyScriptChildrenExactlyNamed",
                 messagingXML("<script inline=\"true\" language=\"pascal\">ShowMessage('lower')</script>"
                              "<Other inline=\"true\" language=\"pascal\">ShowMessage('other')</Other>"
                              + pascal("ShowMessage('real')")),
                 {QStringLiteral("real")}},
        TextCase{"LineBreaksAndTextAroundTheRoot",
                 "<?xml version=\"1.0\"?>\r\n<XMLMessagingInterface>\r" + pascal("ShowMessage('one');\rShowMessage('two')")
                     + "\n</XMLMessagingInterface>\n",
                 {QStringLiteral("one"), QStringLiteral("two")}},
        TextCase{"BadXMLRunsNothing", "<XMLMessagingInterface>" + pascal("ShowMessage('x')"), {}, true},
        TextCase{"NotXMLAtAll", "hello", {}, true}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(MessagingTest, AScriptErrorIsShownAndTheScriptsAfterItRun)
{
    // The unknown name spoils the first script alone. Its error arrives as a message, the second
    // script runs, and the sender still gets "1".
    EXPECT_EQ(exchange(Name(), copyData(messagingXML(pascal("ShowMessage(Undeclared)") + pascal("ShowMessage('next')")))),
              QList<QByteArray>{"1"});
    ASSERT_EQ(Dialogs.Messages.size(), 2);
    EXPECT_TRUE(Dialogs.Messages.first().contains(QStringLiteral("Undeclared"))) << Dialogs.Messages.first().toStdString();
    EXPECT_EQ(Dialogs.Messages.last(), QStringLiteral("next"));
}

TEST_F(MessagingTest, DataIsReadToItsCountOrItsFirstNul)
{
    // Without a NUL the count ends the data: the next request follows on the
    // same connection.
    const QByteArray text = messagingXML(pascal("ShowMessage('counted')"));
    // The client waits for two lines. If the server read past the count, the probe's header would
    // be swallowed and the second answer would be missing.
    EXPECT_EQ(exchange(Name(), copyData(text) + "QVMESSAGING 1135\n", 2),
              QList<QByteArray>({"1", "QVMESSAGING " + QByteArray::number(cHeyIsThatYouReply)}));
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("counted")});
    // Whatever follows a NUL inside the count is not read as text.
    Dialogs.Messages.clear();
    // The length 8 is the NUL and the seven characters of "<broken". It has to be given, because a
    // byte array made from the literal alone would end at the NUL. Read as XML, the tail would
    // produce a parser message.
    EXPECT_EQ(exchange(Name(), copyData(text + QByteArray("\0<broken", 8))), QList<QByteArray>{"1"});
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("counted")});
    // UTF-8 text arrives as written.
    Dialogs.Messages.clear();
    // The literal is split because the a after the escape is itself a hex digit and would be taken
    // into it.
    EXPECT_EQ(exchange(Name(), copyData(messagingXML(pascal("ShowMessage('Fa\xc3\xa7" "ade')")))), QList<QByteArray>{"1"});
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("Fa\u00e7ade")});
}

TEST_F(MessagingTest, MalformedRequestsEndTheConnectionAndRunNothing)
{
    const QByteArray script = messagingXML(pascal("ShowMessage('ran')"));
    // A count one byte over the limit, a negative one, one that is no number, an unknown verb, a
    // line without the prefix, and 200 bytes with no line end. The oversized request is refused
    // from its header: far fewer bytes follow than it announces, and the server closes without
    // waiting for them.
    for (const QByteArray& bytes :
         {QByteArray("QVMESSAGING COPYDATA ") + QByteArray::number(cHandoverMaxBytes + 1) + '\n' + script,
          QByteArray("QVMESSAGING COPYDATA -1\n") + script, QByteArray("QVMESSAGING COPYDATA x\n") + script,
          QByteArray("QVMESSAGING RUN\n"), QByteArray("1135\n"), QByteArray(200, 'x')}) {
        // Asks for one answer that must not come, which keeps the client reading until it sees the
        // server close the connection.
        TClient client(Name(), bytes, 1);
        client.Wait();
        EXPECT_TRUE(client.Connected);
        EXPECT_TRUE(client.Answers.isEmpty()) << bytes.left(40).constData();
        EXPECT_TRUE(client.ClosedByServer) << bytes.left(40).constData();
    }
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
    EXPECT_EQ(Server->PendingRequests(), 0);
    // The largest text allowed is taken.
    QByteArray large = script;
    // Fills up with blanks to exactly the limit. White space after the root element is valid XML,
    // so the script still runs once.
    large.append(QByteArray(cHandoverMaxBytes - large.size(), ' '));
    EXPECT_EQ(exchange(Name(), copyData(large)), QList<QByteArray>{"1"});
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("ran")});
}

TEST_F(MessagingTest, AnotherUsersPeerIsRefused)
{
    const qint64 other = qint64(::geteuid()) + 1000;
    // The server has been listening since the set-up, so this also shows that the reader is asked
    // when a client connects and not when the server starts.
    SetPeerUserIdReader([other](qintptr) { return other; });
    TClient client(Name(), "QVMESSAGING 1135\n" + copyData(messagingXML(pascal("ShowMessage('ran')"))), 2);
    client.Wait();
    EXPECT_TRUE(client.Answers.isEmpty()) << "not even the probe is answered";
    EXPECT_TRUE(client.ClosedByServer);
    EXPECT_TRUE(Dialogs.Messages.isEmpty());
    // Only the user id is faked. The client is a thread of this process, so the process id in the
    // log is the test's own.
    EXPECT_TRUE(ActionLog().contains(QStringLiteral("***Messaging refused: process %1 runs as another user (%2)")
                                         .arg(::getpid())
                                         .arg(other)));
    // The real check reads the peer's credentials: this process's own user.
    SetPeerUserIdReader(nullptr);
    EXPECT_EQ(exchange(Name(), copyData(messagingXML(pascal("ShowMessage('ran')")))), QList<QByteArray>{"1"});
    EXPECT_EQ(Dialogs.Messages, QStringList{QStringLiteral("ran")});
}

// A message box that is a real modal window with its own loop, closed by
// the test once it has looked around.
class ModalBoxDialogs : public ScriptedDialogService
{
public:
    // Called once the box is open. While it is empty, messages are recorded and no window opens.
    std::function<void()> WhileUp;
    void ShowMessage(const QString& AMsg) override
    {
        ScriptedDialogService::ShowMessage(AMsg);
        // The message is recorded before this check, so it is already in the list while the box is
        // up. Only "first" opens a box: the others would run the callback again and start another
        // client.
        if (AMsg != QStringLiteral("first") || !WhileUp)
            return;
        QDialog box;
        box.setWindowModality(Qt::ApplicationModal);
        // Queued before exec, so it fires inside the box's loop. Without the accept the box would
        // stay open and the script would not go on.
        QTimer::singleShot(0, &box, [&] {
            WhileUp();
            box.accept();
        });
        box.exec();
    }
};

TEST_F(MessagingTest, ARequestSentWhileAScriptWaitsInABoxRunsAfterIt)
{
    ModalBoxDialogs dialogs;
    // Declared outside the callback because the client must outlive the box. Destroyed inside, it
    // would wait there for an answer that cannot come before the box closes.
    std::unique_ptr<TClient> second;
    QStringList seenWhileUp;
    int pendingWhileUp = 0;
    dialogs.WhileUp = [&] {
        second = std::make_unique<TClient>(Name(), copyData(messagingXML(pascal("ShowMessage('second')"))), 1);
        // The request arrives and is read while the box is up, and stays.
        EXPECT_TRUE(TClient::SpinUntil([&] { return Server->PendingRequests() == 2; }));
        // The request has been read by now. The extra time would let a script that starts too
        // early show its message.
        TClient::Spin(300);
        seenWhileUp = dialogs.Messages;
        // Two, because the request whose script is showing the box still counts until it has been
        // answered.
        pendingWhileUp = Server->PendingRequests();
        EXPECT_FALSE(second->Done) << "the second sender still waits";
    };
    TClient first(Name(), copyData(messagingXML(pascal("ShowMessage('first'); ShowMessage('first done')"))), 1);
    // Serves the events in which the first script runs, and with it the box and its callback. When
    // it returns, the second client has been created.
    first.Wait();
    ASSERT_NE(second, nullptr);
    second->Wait();
    EXPECT_EQ(seenWhileUp, QStringList{QStringLiteral("first")}) << "nothing ran inside the box";
    EXPECT_EQ(pendingWhileUp, 2);
    EXPECT_EQ(first.Answers, QList<QByteArray>{"1"});
    EXPECT_EQ(second->Answers, QList<QByteArray>{"1"});
    // "first done" before "second" shows that the first script ran to its end before the next
    // request began.
    EXPECT_EQ(dialogs.Messages,
              QStringList({QStringLiteral("first"), QStringLiteral("first done"), QStringLiteral("second")}));
    EXPECT_EQ(Server->PendingRequests(), 0);
}

// What holds the program while requests come: each is open when they
// arrive, and they run once it has closed, in the order they came.
struct HoldCase
{
    const char* Name;
    // Opens what holds the program, calls the function it is given once while that is open, and
    // returns after it has closed.
    std::function<void(const std::function<void()>& AWhileHeld)> Hold;
};

class HeldMessages : public MessagingTest, public ::testing::WithParamInterface<HoldCase>
{
};

TEST_P(HeldMessages, WaitUntilItClosesAndRunInTurn)
{
    std::unique_ptr<TClient> one, two;
    QStringList seenWhileHeld;
    // The second client starts only after the first one's request is counted, which fixes the
    // order of arrival that the messages are checked against. No script is running here, so the
    // count goes from 1 to 2.
    GetParam().Hold([&] {
        one = std::make_unique<TClient>(Name(), copyData(messagingXML(pascal("ShowMessage('one')"))), 1);
        EXPECT_TRUE(TClient::SpinUntil([&] { return Server->PendingRequests() == 1; }));
        two = std::make_unique<TClient>(Name(), copyData(messagingXML(pascal("ShowMessage('two')"))), 1);
        EXPECT_TRUE(TClient::SpinUntil([&] { return Server->PendingRequests() == 2; }));
        TClient::Spin(400);
        seenWhileHeld = Dialogs.Messages;
    });
    // The clients are waited for outside the hold, since their scripts may start only after it has
    // closed. Waiting inside would run into the time limit.
    one->Wait();
    two->Wait();
    EXPECT_TRUE(seenWhileHeld.isEmpty()) << seenWhileHeld.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(Dialogs.Messages, QStringList({QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(one->Answers, QList<QByteArray>{"1"});
    EXPECT_EQ(two->Answers, QList<QByteArray>{"1"});
}

INSTANTIATE_TEST_SUITE_P(
    Messaging, HeldMessages,
    ::testing::Values(HoldCase{"ModalDialog",
                               [](const std::function<void()>& AWhileHeld) {
                                   QDialog dialog;
                                   dialog.setWindowModality(Qt::ApplicationModal);
                                   // Runs within the dialog's loop, so the requests arrive while
                                   // exec is still on the stack.
                                   QTimer::singleShot(0, &dialog, [&] {
                                       AWhileHeld();
                                       dialog.reject();
                                   });
                                   dialog.exec();
                               }},
                      HoldCase{"ModalWithoutItsOwnLoop",
                               [](const std::function<void()>& AWhileHeld) {
                                   QDialog dialog;
                                   dialog.setWindowModality(Qt::ApplicationModal);
                                   // Returns at once and opens no loop. Events are served by the
                                   // waiting inside AWhileHeld, so here the modal window alone has
                                   // to hold the requests back.
                                   dialog.show();
                                   AWhileHeld();
                                   dialog.close();
                               }},
                      HoldCase{"NestedEventLoop",
                               [](const std::function<void()>& AWhileHeld) {
                                   // A command waiting in a loop of its own:
                                   // the program's loop is the first level.
                                   QEventLoop main;
                                   // The requests arrive two loops deep. The inner loop is ended
                                   // first, and the outer one is told to quit after the inner exec
                                   // has returned.
                                   QTimer::singleShot(0, &main, [&] {
                                       QEventLoop nested;
                                       QTimer::singleShot(0, &nested, [&] {
                                           AWhileHeld();
                                           nested.quit();
                                       });
                                       nested.exec();
                                       main.quit();
                                   });
                                   main.exec();
                               }}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(MessagingTest, TheWaitWindowsCancelStopsAnEndlessScriptAndTheNextRequestRuns)
{
    TqvScriptWaitWindow window;
    SetScriptWaitWindow(&window);
    QElapsedTimer t;
    t.start();
    // Stays -1 if the dialog is never seen, which fails the comparison with the delay below.
    qint64 shownAfter = -1;
    QTimer watch;
    watch.setInterval(20);
    // Polls because the dialog may not exist yet or may still be hidden. The timer belongs to the
    // thread that runs the script, so it can fire only if events are served while the script
    // loops.
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        TqvScriptWaitDialog* dialog = window.Dialog();
        if (!dialog || !dialog->isVisible())
            return;
        shownAfter = t.elapsed();
        // Stopped before the click, so that a further tick cannot press Cancel again or overwrite
        // the measured time.
        watch.stop();
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
    });
    watch.start();
    // Has no way out of its loop, so an answer can come only through Cancel. The script behind it
    // in the same request shows that the abort ends one script and not the request.
    const QByteArray endless = pascal("var i: Integer;\ni := 0;\nwhile True do\n  i := i + 1;");
    EXPECT_EQ(exchange(Name(), copyData(messagingXML(endless + pascal("ShowMessage('after')")))),
              QList<QByteArray>{"1"});
    // The clock started before the request was sent, so the measured time includes the connection.
    // It shows that the dialog did not come too early, not how late it may come.
    EXPECT_GE(shownAfter, cScriptWaitDelayMs);
    ASSERT_EQ(Dialogs.Messages.size(), 2) << Dialogs.Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Dialogs.Messages.first().contains(QStringLiteral("Script aborted"))) << Dialogs.Messages.first().toStdString();
    EXPECT_EQ(Dialogs.Messages.last(), QStringLiteral("after"));
    EXPECT_EQ(window.Dialog(), nullptr);
}

TEST(MessagingStartUp, AllocatedAgainItListensAgainAndItsEndRemovesTheSocket)
{
    TempDataDir runtime;
    // The second round allocates without a deallocation in between. It must listen on the same
    // socket name, although a second server beside a living first one does not get it.
    for (int i = 0; i < 2; ++i) {
        AllocateMessagingHWND(runtime.path());
        ASSERT_NE(MessagingHWND(), nullptr);
        EXPECT_TRUE(MessagingHWND()->IsListening()) << "allocation " << i;
        EXPECT_EQ(exchange(MessagingSocketName(runtime.path()), "QVMESSAGING 1135\n").size(), 1);
    }
    DeallocateMessagingHWND();
    EXPECT_EQ(MessagingHWND(), nullptr);
    // The socket's file must be gone as well, not just the object.
    EXPECT_FALSE(QFileInfo::exists(MessagingSocketName(runtime.path())));
}

TEST(MessagingRules, BoolAttributeScansEveryAttributeInOrder)
{
    struct Case
    {
        const char* Xml;
        bool Default;
        bool Expected;
    };
    // The default counts only where the attribute is missing: "1" is not true and gives false even
    // with a default of true. With inline="true" followed by INLINE="", the later one decides and
    // the result is false.
    for (const Case& c : {Case{"<S/>", false, false}, Case{"<S/>", true, true}, Case{"<S inline=\"True\"/>", false, true},
                          Case{"<S InLine=\"TRUE\"/>", false, true}, Case{"<S inline=\"1\"/>", true, false},
                          Case{"<S inline=\"true\" INLINE=\"\"/>", false, false},
                          Case{"<S other=\"true\"/>", false, false}}) {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.Xml));
        EXPECT_EQ(BoolAttribute(doc.first_child(), QStringLiteral("inline"), c.Default), c.Expected) << c.Xml;
    }
}

TEST(MessagingRules, TheTextIsPreparedWithCrLfAndAmpersandsEscaped)
{
    // A lone line feed and a lone carriage return both become the pair, and an existing pair is
    // not doubled.
    EXPECT_EQ(PrepareMessagingXML(QStringLiteral("a\nb\r\nc\rd")), QStringLiteral("a\r\nb\r\nc\r\nd"));
    // An escaped ampersand in any case becomes "&amp;" and is not escaped twice. Every other
    // ampersand is escaped, so "&lt;" turns into "&amp;lt;" and the parser gives back the four
    // characters that were sent.
    EXPECT_EQ(PrepareMessagingXML(QStringLiteral("a & b &amp; c &AmP; &lt; &#60;")),
              QStringLiteral("a &amp; b &amp; c &amp; &amp;lt; &amp;#60;"));
}

} // namespace

} // namespace qvMessagingInterfaceTestFile
