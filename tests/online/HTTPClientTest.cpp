// The main thread's synchronous client against the fake server: bodies into
// text and streams, its work events, every failure raised naming the address,
// and verified TLS on a certificate the test makes.
#include "FakeHttpServer.h"
#include "TempDataDir.h"
#include "online/qvHTTP.h"

#include <QBuffer>
#include <QFile>
#include <QSslConfiguration>
#include <QTest>
#include <gtest/gtest.h>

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
