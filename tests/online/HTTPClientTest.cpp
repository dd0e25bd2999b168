// The main thread's synchronous client against the fake server: bodies into
// text and streams, its work events, every failure raised naming the address,
// and verified TLS on a certificate the test makes.
#include "FakeHttpServer.h"
#include "StallingPeers.h"
#include "TempDataDir.h"
#include "base/qvTransferWatch.h"
#include "online/qvHTTP.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QFile>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(HTTPClient, GetsTextAndStreamsAndReportsTheTransfer)
{
    FakeHttpServer server;
    server.SetReply("GET", QStringLiteral("/link"), {200, "https://plans.example/job/7"});
    server.SetReply("GET", QStringLiteral("/page.pdf"), {200, QByteArray(5000, 'p'), 1000, 5});
    TqvHTTP http;
    EXPECT_EQ(http.Get(server.Address() + QStringLiteral("/link")), QStringLiteral("https://plans.example/job/7"));

    QList<qint64> begins, positions;
    int ends = 0;
    http.OnWorkBegin = [&](qint64 AMax) { begins << AMax; };
    http.OnWork = [&](qint64 APosition) { positions << APosition; };
    http.OnWorkEnd = [&] { ++ends; };
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    http.Get(server.Address() + QStringLiteral("/page.pdf"), &stream);
    EXPECT_EQ(stream.data(), QByteArray(5000, 'p'));
    EXPECT_EQ(begins, QList<qint64>{5000});
    ASSERT_FALSE(positions.isEmpty());
    EXPECT_EQ(positions.last(), 5000);
    EXPECT_EQ(ends, 1);
    for (const auto& request : server.Received)
        EXPECT_TRUE(request.Headers.value("user-agent").isEmpty());
}

TEST(HTTPClient, EveryFailureRaisesNamingTheAddressAndTheReason)
{
    FakeHttpServer server;
    server.SetReply("GET", QStringLiteral("/gone"), {404, "<html>missing</html>"});
    server.SetReply("GET", QStringLiteral("/broken"), {500, "oops"});
    const struct
    {
        const char* Name;
        QString URL;
        const char* Reason;
    } cases[] = {
        {"HTTP 404", server.Address() + QStringLiteral("/gone"), "404"},
        {"HTTP 500", server.Address() + QStringLiteral("/broken"), "500"},
        {"closed port", QStringLiteral("http://127.0.0.1:%1/x").arg(FakeHttpServer::ClosedPort()), "refused"},
        {"no host", QStringLiteral("nonsense"), "not a valid address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TqvHTTP http;
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        try {
            http.Get(c.URL, &stream);
            ADD_FAILURE() << "no exception";
        } catch (const EqvException& E) {
            EXPECT_TRUE(E.Message().contains(c.URL)) << E.Message().toStdString();
            EXPECT_TRUE(E.Message().contains(QString::fromLatin1(c.Reason), Qt::CaseInsensitive))
                << E.Message().toStdString();
        }
        // An error page is not the body.
        EXPECT_TRUE(stream.data().isEmpty());
    }
}

// A peer that answers each connection with raw bytes from AAnswer (given the
// request head), then, when AFeed, keeps sending it until the client leaves.
class HTTPClientRawPeer
{
public:
    HTTPClientRawPeer(std::function<QByteArray(const QByteArray&)> AAnswer, QByteArray AFeed = {})
        : FAnswer(std::move(AAnswer)), FFeed(std::move(AFeed))
    {
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] {
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                // Every request on the connection is answered (a client
                // keeps it for the next one).
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    QByteArray head = s->property("head").toByteArray() + s->readAll();
                    for (qsizetype end = head.indexOf("\r\n\r\n"); end >= 0; end = head.indexOf("\r\n\r\n")) {
                        s->write(FAnswer(head.left(end + 4)));
                        head.remove(0, end + 4);
                        if (!FFeed.isEmpty())
                            Feed(s);
                    }
                    s->setProperty("head", head);
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString Address() const { return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort()); }

private:
    void Feed(QTcpSocket* ASocket)
    {
        QPointer<QTcpSocket> s(ASocket);
        QObject::connect(ASocket, &QTcpSocket::bytesWritten, ASocket, [this, s] {
            if (s && s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 4 * FFeed.size())
                s->write(FFeed);
        });
        ASocket->write(FFeed);
    }
    QTcpServer FServer;
    std::function<QByteArray(const QByteArray&)> FAnswer;
    QByteArray FFeed;
};

// Peers that stall, send without end or redirect without end: each request
// ends with a message naming the address and why, and nothing past the
// limit is kept.
TEST(HTTPClient, StallingEndlessAndRedirectingPeersEndWithAMessage)
{
    struct Restore
    {
        int Timeout = TqvHTTP::TransferTimeoutMs;
        qint64 Text = TqvHTTP::MaxTextBytes;
        qint64 Download = TqvHTTP::MaxDownloadBytes;
        ~Restore()
        {
            TqvHTTP::TransferTimeoutMs = Timeout;
            TqvHTTP::MaxTextBytes = Text;
            TqvHTTP::MaxDownloadBytes = Download;
        }
    } restore;
    TqvHTTP::TransferTimeoutMs = 500;
    TqvHTTP::MaxTextBytes = 1024 * 1024;
    TqvHTTP::MaxDownloadBytes = 4 * 1024 * 1024;
    HTTPClientRawPeer stalled([](const QByteArray&) { return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"); });
    HTTPClientRawPeer endless([](const QByteArray&) { return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n"); },
                              QByteArray(64 * 1024, 'x'));
    HTTPClientRawPeer redirecting([](const QByteArray& AHead) {
        // Each answer sends the client one step further.
        const QByteArray path = AHead.mid(4, AHead.indexOf(' ', 4) - 4);
        return "HTTP/1.1 302 Found\r\nLocation: " + path + "x\r\nContent-Length: 0\r\n\r\n";
    });
    const struct
    {
        const char* Name;
        QString URL;
        bool Stream;
        const char* Reason;
    } cases[] = {
        {"stalled", stalled.Address() + QStringLiteral("/s"), false, "less than 1 KB was received"},
        {"stalled into a stream", stalled.Address() + QStringLiteral("/s"), true, "less than 1 KB was received"},
        {"endless text", endless.Address() + QStringLiteral("/e"), false, "larger than 1 MB"},
        {"endless download", endless.Address() + QStringLiteral("/e"), true, "larger than 4 MB"},
        {"redirects", redirecting.Address() + QStringLiteral("/r"), false, "redirect"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TqvHTTP http;
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        QElapsedTimer clock;
        clock.start();
        try {
            if (c.Stream)
                http.Get(c.URL, &stream);
            else
                http.Get(c.URL);
            ADD_FAILURE() << "no exception";
        } catch (const EqvException& E) {
            EXPECT_TRUE(E.Message().contains(c.URL)) << E.Message().toStdString();
            EXPECT_TRUE(E.Message().contains(QString::fromLatin1(c.Reason), Qt::CaseInsensitive))
                << E.Message().toStdString();
        }
        EXPECT_LE(stream.data().size(), TqvHTTP::MaxDownloadBytes);
        EXPECT_LT(clock.elapsed(), 10000);
    }
}

// A peer that drips a byte at a time, and a redirect to a peer that sends
// nothing, end once a stall window has passed with less than a kilobyte,
// with a message naming the address; never before the window.
TEST(HTTPClient, ADripAndASilentRedirectTargetEndAfterOneStallWindow)
{
    StalledDownloads stalls(QStringLiteral("/plan.pdf"));
    const struct
    {
        const char* Name;
        QString URL;
        bool Stream;
        const char* Reason;
    } cases[] = {
        {"drip", stalls.Drip.Address() + QStringLiteral("/plan.pdf"), true, StalledDownloads::cDripReason},
        {"drip as text", stalls.Drip.Address() + QStringLiteral("/project.xml"), false, StalledDownloads::cDripReason},
        {"redirect to a silent peer", stalls.Redirect.Address() + QStringLiteral("/plan.pdf"), true,
         StalledDownloads::cSilentReason},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TqvHTTP http;
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        QElapsedTimer clock;
        clock.start();
        try {
            if (c.Stream)
                http.Get(c.URL, &stream);
            else
                http.Get(c.URL);
            ADD_FAILURE() << "no exception";
        } catch (const EqvException& E) {
            EXPECT_TRUE(E.Message().contains(c.URL)) << E.Message().toStdString();
            EXPECT_TRUE(E.Message().contains(QString::fromLatin1(c.Reason))) << E.Message().toStdString();
        }
        EXPECT_GE(clock.elapsed(), 900);
        EXPECT_LT(clock.elapsed(), 5000);
    }
    EXPECT_GT(stalls.Drip.Dripped(), 0);
    EXPECT_EQ(stalls.Silent.Requests(), 1) << "the redirect was followed";
}

// Once the program closes, a running transfer ends at once (as a stop, not
// a failure), and so does every one started after.
TEST(HTTPClient, ClosingTheProgramEndsEveryTransferAtOnce)
{
    struct Reopen
    {
        ~Reopen() { TqvTransferWatch::SetProgramClosing(false); }
    } reopen;
    StallingPeer drip(StallingPeer::pmDrip, 100);
    TqvHTTP http;
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    QTimer::singleShot(300, [] { TqvTransferWatch::SetProgramClosing(true); });
    for (const char* when : {"running", "started after"}) {
        SCOPED_TRACE(when);
        QElapsedTimer clock;
        clock.start();
        try {
            http.Get(drip.Address() + QStringLiteral("/plan.pdf"), &stream);
            ADD_FAILURE() << "no exception";
        } catch (const EqvHTTPDisconnected& E) {
            EXPECT_TRUE(E.Message().contains(QStringLiteral("as the program closed"))) << E.Message().toStdString();
        } catch (const EqvException& E) {
            ADD_FAILURE() << E.Message().toStdString();
        }
        EXPECT_LT(clock.elapsed(), 3000);
    }
}

// The peer's certificate is checked: an untrusted one fails naming the host;
// once the test's certificate is trusted the body comes through. Plain http
// needs no TLS at all.
TEST(HTTPClient, HttpsVerifiesThePeer)
{
    TempDataDir dir;
    QString certificate, key;
    ASSERT_TRUE(MakeTestCertificate(dir.path(), certificate, key));
    FakeHttpServer tls;
    ASSERT_TRUE(tls.UseTls(certificate, key));
    tls.Body = "secure body";
    const QString url = tls.Address() + QStringLiteral("/planroom");
    ASSERT_TRUE(url.startsWith(QStringLiteral("https://localhost:")));

    TqvHTTP http;
    try {
        http.Get(url);
        ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const EqvException& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("localhost"))) << E.Message().toStdString();
        EXPECT_FALSE(dynamic_cast<const EqvHTTPDisconnected*>(&E));
    }

    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificates(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    QString body;
    try {
        TqvHTTP trustingClient;
        body = trustingClient.Get(url);
    } catch (const EqvException& E) {
        ADD_FAILURE() << E.Message().toStdString();
    }
    QSslConfiguration::setDefaultConfiguration(saved);
    EXPECT_EQ(body, QStringLiteral("secure body"));

    FakeHttpServer plain;
    plain.Body = "plain body";
    EXPECT_EQ(http.Get(plain.Address() + QStringLiteral("/x")), QStringLiteral("plain body"));
}

// Disconnect from a work event ends the GET with the silent exception, which
// callers that stopped it ignore.
TEST(HTTPClient, DisconnectEndsTheTransferSilently)
{
    FakeHttpServer server;
    server.SetReply("GET", QStringLiteral("/big"), {200, QByteArray(50000, 'b'), 1000, 20});
    TqvHTTP http;
    http.OnWork = [&](qint64 APosition) {
        if (APosition >= 2000)
            http.Disconnect();
    };
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    EXPECT_THROW(http.Get(server.Address() + QStringLiteral("/big"), &stream), EqvHTTPDisconnected);
    EXPECT_LT(stream.size(), 50000);
    EXPECT_FALSE(http.Busy());
}

} // namespace
