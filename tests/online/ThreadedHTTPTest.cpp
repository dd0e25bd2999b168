// Background requests against the fake server: which events a reply, a
// failure or a stop raises, that each request ends exactly once, the
// progress bar, the proxy of the settings, and callers that went away.
#include "FakeHttpServer.h"
#include "StallingPeers.h"
#include "TempDataDir.h"
#include "base/qvTransferWatch.h"
#include "model/qvSettings.h"
#include "online/qvHTTP.h"
#include "online/qvThreadedHTTP.h"
#include "storage/qvRoot.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTimer>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// What one request reported.
struct Outcome
{
    // Data stays out of Ends because a body is not an end: a request that delivers one still has
    // to raise its own end event afterwards.
    int Data = 0, Exceptions = 0, Successes = 0, Cancels = 0;
    QString Text, Error;
    int Ends() const { return Exceptions + Successes + Cancels; }
};

// Each test gets a fresh data root, its own server and its own Disconnected count. The handler for
// lost connections is set on the class, not on a request, so it has to be put in place and removed
// around every test.
class ThreadedHTTPTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeRoot(Data.path());
        // The handler holds the fixture by this, so it must not outlive it; TearDown clears it for
        // that reason.
        TThreadedHTTP::SetInternetDisconnectedHandler([this] { ++Disconnected; });
    }
    void TearDown() override
    {
        TThreadedHTTP::SetInternetDisconnectedHandler(nullptr);
        FinalizeRoot();
    }
    // The returned handler keeps a reference to AOut, so the Outcome must live until the request
    // has ended. It also checks that both pointers come back as given, so a request using it must
    // be started with &Param1 and &Param2.
    TThreadedHTTP::TDataReceivedEvent dataEvent(Outcome& AOut)
    {
        return [this, &AOut](const QString& AText, void* P1, void* P2) {
            ++AOut.Data;
            AOut.Text = AText;
            EXPECT_EQ(P1, &Param1);
            EXPECT_EQ(P2, &Param2);
        };
    }
    // Unlike dataEvent this one ignores the two pointers, so it also suits requests that set none.
    TThreadedHTTP::THTTPExceptionEvent exceptionEvent(Outcome& AOut)
    {
        return [&AOut](const EqvException& E, void*, void*) {
            ++AOut.Exceptions;
            AOut.Error = E.Message();
        };
    }

    TempDataDir Data;
    FakeHttpServer Server;
    int Disconnected = 0;
    // Only the addresses of these two count; their values are never read.
    int Param1 = 1, Param2 = 2;
};

TEST_F(ThreadedHTTPTest, RepliesAndFailuresRaiseTheirEventsAndEndOnce)
{
    FakeHttpServer::Reply empty;
    FakeHttpServer::Reply text{200, "Version=9.1\r\n"};
    FakeHttpServer::Reply missing{404, "<html>not here</html>"};
    Server.SetReply("GET", QStringLiteral("/empty"), empty);
    Server.SetReply("GET", QStringLiteral("/text"), text);
    Server.SetReply("GET", QStringLiteral("/missing"), missing);
    // The loop compares a case's address with this one to know that its request never shows up in
    // Server.Received.
    const QString closed = QStringLiteral("http://127.0.0.1:%1/x").arg(FakeHttpServer::ClosedPort());

    // The three numbers are the expected event counts. A 404 still has a body, yet Data stays 0
    // for it: the failure goes to OnException if that is set, otherwise to the disconnected
    // handler. The reply set for "/text" also answers "/text?a=1".
    const struct
    {
        const char* Name;
        QString URL;
        bool WithExceptionEvent;
        int Data, Exceptions, Disconnected;
    } cases[] = {
        {"an empty body raises nothing", Server.Address() + QStringLiteral("/empty"), true, 0, 0, 0},
        {"a body reaches OnDataReceived", Server.Address() + QStringLiteral("/text?a=1"), true, 1, 0, 0},
        {"a 404 without OnException marks disconnected", Server.Address() + QStringLiteral("/missing"), false, 0, 0, 1},
        {"a closed port without OnException marks disconnected", closed, false, 0, 0, 1},
        {"a 404 with OnException leaves the flag", Server.Address() + QStringLiteral("/missing"), true, 0, 1, 0},
        {"a closed port with OnException leaves the flag", closed, true, 0, 1, 0},
    };
    // Every case runs twice. Get hands back no object here, so only data, exceptions and the
    // disconnected count can be seen; Create also lets the test watch OnSuccess and OnCancel.
    for (const bool viaCreate : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(viaCreate ? "Create: " : "Get: ") + c.Name);
            Disconnected = 0;
            Outcome out;
            // Received keeps growing over the cases, so a new request shows only as a count above
            // this one.
            const qsizetype before = Server.Received.size();
            if (viaCreate) {
                // An object created with true frees itself after its end, so the pointer is not
                // used once the wait below has begun.
                TThreadedHTTP* thread = TThreadedHTTP::Create(true);
                thread->URL = c.URL;
                thread->Param1 = &Param1;
                thread->Param2 = &Param2;
                thread->OnDataReceived = dataEvent(out);
                if (c.WithExceptionEvent)
                    thread->OnException = exceptionEvent(out);
                thread->OnSuccess = [&out](TThreadedHTTP*, void*, void*) { ++out.Successes; };
                thread->OnCancel = [&out](TThreadedHTTP*, void*, void*) { ++out.Cancels; };
                thread->Start();
                ASSERT_TRUE(QTest::qWaitFor([&] { return out.Ends() > 0; }, 5000));
                // A failure reported to OnException ends there; anything else
                // ends in OnSuccess.
                EXPECT_EQ(out.Successes, c.Exceptions ? 0 : 1);
            } else {
                TThreadedHTTP::Get(c.URL, dataEvent(out), c.WithExceptionEvent ? exceptionEvent(out) : nullptr,
                                   &Param1, &Param2);
                // Without an end event to wait for, the expected counts serve instead. For the
                // empty body they add up to 0, and 0 >= 0 holds at once, so the request must also
                // have reached the server. The closed port is exempt, as nothing arrives there.
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return out.Data + out.Exceptions + Disconnected >= c.Data + c.Exceptions + c.Disconnected &&
                                 (c.URL == closed || Server.Received.size() > before); },
                    5000));
            }
            // Nothing more comes later.
            QTest::qWait(100);
            EXPECT_EQ(out.Data, c.Data);
            EXPECT_EQ(out.Exceptions, c.Exceptions);
            EXPECT_EQ(Disconnected, c.Disconnected);
            EXPECT_EQ(out.Cancels, 0);
            if (viaCreate) {
                // Get sets no OnSuccess here, so a good reply would leave Ends at 0; only the
                // Create route can be checked for exactly one end.
                EXPECT_EQ(out.Ends(), 1);
            }
            if (c.Data) {
                EXPECT_EQ(out.Text, QStringLiteral("Version=9.1\r\n"));
            }
            if (c.Exceptions) {
                EXPECT_TRUE(out.Error.contains(c.URL)) << out.Error.toStdString();
            }
        }
    }
    // No request named a client program.
    ASSERT_FALSE(Server.Received.isEmpty());
    for (const auto& request : Server.Received)
        EXPECT_TRUE(request.Headers.value("user-agent").isEmpty()) << request.Headers.value("user-agent").data();
}

// A stream download stopped half-way ends in OnCancel alone; the bar followed
// the transfer and is back at 0.
// A body past the limit ends the request with OnException naming the limit,
// kept in memory or streamed; nothing past it is kept.
TEST_F(ThreadedHTTPTest, ABodyPastItsLimitFailsWithItsReason)
{
    // The limits are static and would carry over into later tests. The object reads the old values
    // when it is declared, so it must stand before the lines that lower them, and its destructor
    // restores them even when an ASSERT leaves the test early.
    struct Restore
    {
        qint64 Text = TqvHTTP::MaxTextBytes;
        qint64 Download = TqvHTTP::MaxDownloadBytes;
        ~Restore()
        {
            TqvHTTP::MaxTextBytes = Text;
            TqvHTTP::MaxDownloadBytes = Download;
        }
    } restore;
    TqvHTTP::MaxTextBytes = 64 * 1024;
    TqvHTTP::MaxDownloadBytes = 128 * 1024;
    // The body is larger than both limits, so the same reply serves both rounds: 524288 bytes
    // against 65536 in memory and 131072 streamed.
    Server.SetReply("GET", QStringLiteral("/big"), {200, QByteArray(512 * 1024, 'b'), 16 * 1024, 1});
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "in memory");
        Outcome out;
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        TThreadedHTTP* request = TThreadedHTTP::Create(true);
        request->URL = Server.Address() + QStringLiteral("/big");
        // Setting a stream is what moves the request from the text limit to the download limit.
        if (streamed)
            request->Stream = &stream;
        request->OnDataReceived = dataEvent(out);
        request->OnException = exceptionEvent(out);
        request->Param1 = &Param1;
        request->Param2 = &Param2;
        request->OnSuccess = [&out](TThreadedHTTP*, void*, void*) { ++out.Successes; };
        request->Start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return out.Ends() > 0; }, 10000));
        EXPECT_EQ(out.Exceptions, 1);
        // The part received before the limit is not handed over as data, and the request does not
        // count as a success.
        EXPECT_EQ(out.Data + out.Successes, 0);
        // The limits appear in units of 1048576 bytes: 131072 / 1048576 = 0.125 and 65536 /
        // 1048576 = 0.0625. Changing the limits above means changing these texts.
        const QString reason = streamed ? QStringLiteral("larger than 0.125 MB") : QStringLiteral("larger than 0.0625 MB");
        EXPECT_TRUE(out.Error.contains(reason)) << out.Error.toStdString();
        EXPECT_LE(stream.data().size(), TqvHTTP::MaxDownloadBytes);
    }
}

TEST_F(ThreadedHTTPTest, TerminateDuringASlowBodyEndsInOnCancelOnly)
{
    // 40000 bytes in pieces of 1000 make 40 pieces, which leaves time to stop after the second
    // one.
    FakeHttpServer::Reply slow{200, QByteArray(40000, 'x'), 1000, 40};
    Server.SetReply("GET", QStringLiteral("/setup.bin"), slow);
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    QProgressBar bar;
    // The range starts at 1 so that a maximum of 40000 can only come from the request.
    bar.setRange(0, 1);
    Outcome out;
    // The bar is back at 0 by the end, so its highest value is recorded on the way as proof that
    // it moved.
    int highest = 0;
    QObject::connect(&bar, &QProgressBar::valueChanged, [&](int AValue) { highest = qMax(highest, AValue); });

    // With false the object stays with the test, which still asks it for Terminated after the end
    // and then deletes it.
    TThreadedHTTP* thread = TThreadedHTTP::Create(false);
    thread->URL = Server.Address() + QStringLiteral("/setup.bin");
    thread->Stream = &stream;
    thread->ProgressBar = &bar;
    thread->OnException = exceptionEvent(out);
    thread->OnSuccess = [&out](TThreadedHTTP*, void*, void*) { ++out.Successes; };
    thread->OnCancel = [&out](TThreadedHTTP*, void*, void*) { ++out.Cancels; };
    thread->Start();
    // The bar takes the announced total with the first progress report;
    // the report of a piece may come just after the piece itself.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return stream.size() >= 2000 && bar.maximum() == 40000 && highest >= 2000; }, 5000));
    thread->Terminate();
    // The caller's Terminate returns before any event runs.
    EXPECT_EQ(out.Ends(), 0);
    // The end event arrives while this wait runs the event loop; the further 200 ms would let a
    // second, unwanted one show itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return out.Ends() > 0; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(out.Cancels, 1);
    EXPECT_EQ(out.Exceptions, 0);
    EXPECT_EQ(out.Successes, 0);
    EXPECT_EQ(Disconnected, 0);
    // At least 2000 bytes were written before the stop, and fewer than 40000 shows that the
    // transfer really was cut short.
    EXPECT_LT(stream.size(), 40000);
    EXPECT_GE(highest, 2000);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_TRUE(thread->Terminated());
    delete thread;
}

// The update check and download: a drip and a redirect to a silent peer
// end in OnException alone, naming the address, once a stall window has
// passed; closing the program ends a request in OnCancel at once.
TEST_F(ThreadedHTTPTest, StalledRequestsFailAndClosingCancels)
{
    // The closing flag belongs to the whole program. Left on, it would cancel the requests of
    // later tests, so the destructor clears it on every way out.
    struct Reopen
    {
        ~Reopen() { TqvTransferWatch::SetProgramClosing(false); }
    } reopen;
    const StalledDownloads stalls(QStringLiteral("/autoupdate/"));
    // The closing case has an empty Reason because the loop moves on before reading it.
    const struct
    {
        const char* Name;
        QString URL;
        bool Stream;
        bool Close;
        const char* Reason;
    } cases[] = {
        {"drip into a stream", stalls.Drip.Address() + QStringLiteral("/setup.bin"), true, false,
         StalledDownloads::cDripReason},
        {"check redirected to a silent peer", stalls.Redirect.Address() + QStringLiteral("/autoupdate/"), false, false,
         StalledDownloads::cSilentReason},
        {"closed during a drip", stalls.Drip.Address() + QStringLiteral("/setup.bin"), true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        Outcome out;
        TThreadedHTTP* thread = TThreadedHTTP::Create(true);
        thread->URL = c.URL;
        if (c.Stream)
            thread->Stream = &stream;
        thread->OnException = exceptionEvent(out);
        thread->OnSuccess = [&out](TThreadedHTTP*, void*, void*) { ++out.Successes; };
        thread->OnCancel = [&out](TThreadedHTTP*, void*, void*) { ++out.Cancels; };
        // The clock starts before the request, so its readings cover the whole run and also the
        // 100 ms wait after the end.
        QElapsedTimer clock;
        clock.start();
        thread->Start();
        if (c.Close)
            QTimer::singleShot(200, [] { TqvTransferWatch::SetProgramClosing(true); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return out.Ends() > 0; }, 6000)) << "the request never ended";
        QTest::qWait(100);
        EXPECT_EQ(out.Ends(), 1);
        if (c.Close) {
            EXPECT_EQ(out.Cancels, 1);
            // Of these 900 ms, 200 pass before closing and 100 after the end, which leaves about
            // 600 for the cancel itself.
            EXPECT_LT(clock.elapsed(), 900);
            TqvTransferWatch::SetProgramClosing(false);
            continue;
        }
        EXPECT_EQ(out.Exceptions, 1);
        // After a redirect the message still names the address first asked for, not the one
        // redirected to.
        EXPECT_TRUE(out.Error.contains(c.URL)) << out.Error.toStdString();
        EXPECT_TRUE(out.Error.contains(QString::fromLatin1(c.Reason))) << out.Error.toStdString();
        EXPECT_GE(clock.elapsed(), 900);
    }
}

// A whole stream download fills the stream before OnSuccess runs.
TEST_F(ThreadedHTTPTest, AStreamDownloadIsCompleteWhenOnSuccessRuns)
{
    FakeHttpServer::Reply slow{200, QByteArray(6000, 'y'), 2000, 10};
    Server.SetReply("GET", QStringLiteral("/setup.bin"), slow);
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    // -1 means OnSuccess has not run. A size of 0 would end the wait too and then fail the
    // comparison, so an early OnSuccess is caught.
    qint64 sizeAtSuccess = -1;
    TThreadedHTTP* thread = TThreadedHTTP::Create(true);
    thread->URL = Server.Address() + QStringLiteral("/setup.bin");
    thread->Stream = &stream;
    thread->OnSuccess = [&](TThreadedHTTP*, void*, void*) { sizeAtSuccess = stream.size(); };
    thread->Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sizeAtSuccess >= 0; }, 5000));
    EXPECT_EQ(sizeAtSuccess, 6000);
}

// With the proxy setting on, the request goes to the proxy, which is asked
// for the full address.
TEST_F(ThreadedHTTPTest, TheSettingsProxyCarriesTheRequest)
{
    // A second server plays the proxy. No reply is set for the address asked, so it answers with
    // Body.
    FakeHttpServer proxy;
    proxy.Body = "via proxy";
    // The environment is shared by the whole process, so the old value is kept and put back below.
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(proxy.Port()).toLatin1());
    Settings()->SetSetting(QStringLiteral("USEIEPROXY"), Value(true), false);
    QString host;
    int port = 0;
    bool enabled = false;
    Settings()->GetProxySettings(host, port, enabled);
    ASSERT_TRUE(enabled);

    Outcome out;
    // Names under .invalid never resolve, so an answer can only have come through the proxy.
    const QString url = QStringLiteral("http://plans.example.invalid/list?id=4");
    TThreadedHTTP::Get(url, dataEvent(out), exceptionEvent(out), &Param1, &Param2);
    // The result is only stored here and asserted after the setting and the environment are
    // restored, so a timeout does not leave the proxy on for other tests.
    const bool answered = QTest::qWaitFor([&] { return out.Data + out.Exceptions > 0; }, 5000);
    Settings()->SetSetting(QStringLiteral("USEIEPROXY"), Value(false), false);
    if (saved.isEmpty())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);
    ASSERT_TRUE(answered);
    EXPECT_EQ(out.Text, QStringLiteral("via proxy"));
    ASSERT_EQ(proxy.Received.size(), 1);
    EXPECT_EQ(proxy.Received[0].Target, url);
    EXPECT_TRUE(proxy.Received[0].Headers.value("user-agent").isEmpty());
    EXPECT_TRUE(Server.Received.isEmpty());
}

// A caller that goes away while its request runs is never called: it
// detaches in its destructor, or it was given as the events' receiver.
class Caller : public QObject
{
public:
    // Thread is null once the request has ended, since each end handler clears it; the object
    // frees itself then, and Detach must not be called on it.
    ~Caller() override
    {
        if (Thread)
            Thread->Detach();
    }
    // AStream is used by the request, not owned by the caller, and must outlive the request even
    // when the caller is already gone.
    void Start(const QString& AURL, QIODevice* AStream)
    {
        Thread = TThreadedHTTP::Create(true);
        Thread->URL = AURL;
        Thread->Stream = AStream;
        Thread->OnSuccess = [this](TThreadedHTTP*, void*, void*) { Ends.push_back(1); Thread = nullptr; };
        Thread->OnCancel = [this](TThreadedHTTP*, void*, void*) { Ends.push_back(2); Thread = nullptr; };
        Thread->OnException = [this](const EqvException&, void*, void*) { Ends.push_back(3); Thread = nullptr; };
        Thread->Start();
    }
    TThreadedHTTP* Thread = nullptr;
    std::vector<int> Ends;
};

TEST_F(ThreadedHTTPTest, ACallerThatWentAwayIsNeverCalled)
{
    FakeHttpServer::Reply slow{200, QByteArray(8000, 'z'), 1000, 20};
    Server.SetReply("GET", QStringLiteral("/slow"), slow);
    const QString url = Server.Address() + QStringLiteral("/slow");

    // The stream belongs to the test rather than to the Caller, because the detached request goes
    // on writing to it.
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    auto* detaching = new Caller;
    detaching->Start(url, &stream);
    // Waiting for the first bytes makes sure that the caller is deleted in the middle of the
    // transfer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stream.size() > 0; }, 5000));
    // After Detach no event tells of the end, so the test watches the object itself: a QPointer
    // turns null when its object is destroyed. It has to be taken before the caller is deleted.
    QPointer<TThreadedHTTP> thread(detaching->Thread);
    delete detaching;

    int calls = 0;
    auto* receiver = new QObject;
    TThreadedHTTP::Get(url, [&calls](const QString&, void*, void*) { ++calls; },
                       [&calls](const EqvException&, void*, void*) { ++calls; }, nullptr, nullptr, receiver);
    // The receiver goes before the event loop runs again, so no event can have been delivered to
    // it yet.
    delete receiver;

    // The detached request runs to its end and frees itself; neither request
    // reaches its gone caller (a call would write into freed memory).
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 5000));
    // Both requests must have reached the server; otherwise zero calls would prove nothing about
    // the second one.
    ASSERT_TRUE(Server.WaitForRequests(2));
    QTest::qWait(300);
    EXPECT_EQ(calls, 0);
}

} // namespace
