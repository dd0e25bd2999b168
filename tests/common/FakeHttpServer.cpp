/*
 * Serves canned HTTP replies inside the test's own event loop. Accept passes each pending socket
 * to Serve, whose readyRead handler gathers bytes until a request is complete, records it, picks a
 * reply and closes the connection after that one answer. The reply starts from Status and Body, is
 * replaced by a match in FReplies, and goes last through Handler. UseTls swaps the listening
 * server for another on a new port, so Address must be read after it.
 */
#include "FakeHttpServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {
// The method is upper-cased but the path is kept as given, so "get" and "/a" make "GET /a", while
// "/A" is a different key.
QString replyKey(const QByteArray& AMethod, const QString& APath)
{
    return QString::fromLatin1(AMethod.toUpper()) + QLatin1Char(' ') + APath;
}
}

FakeHttpServer::FakeHttpServer() : FServer(new QTcpServer(this))
{
    // Port 0 lets the system choose a free port, which Port then reads back.
    FServer->listen(QHostAddress::LocalHost, 0);
    connect(FServer, &QTcpServer::newConnection, this, &FakeHttpServer::Accept);
}

FakeHttpServer::~FakeHttpServer() = default;

quint16 FakeHttpServer::Port() const { return FServer->serverPort(); }

QString FakeHttpServer::Address() const
{
    // The https form uses the name, since MakeTestCertificate issues its certificate for
    // DNS:localhost and not for the IP address.
    return FTls ? QStringLiteral("https://localhost:%1").arg(Port())
                : QStringLiteral("http://127.0.0.1:%1").arg(Port());
}

void FakeHttpServer::SetReply(const QByteArray& AMethod, const QString& APath, const Reply& AReply)
{
    FReplies.insert(replyKey(AMethod, APath), AReply);
}

bool FakeHttpServer::UseTls(const QString& ACertificateFile, const QString& AKeyFile)
{
    QFile certFile(ACertificateFile), keyFile(AKeyFile);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    // The key is read as RSA, so a PEM key of another algorithm comes out null and gives false.
    const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
    if (certificate.isNull() || key.isNull())
        return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(certificate);
    config.setPrivateKey(key);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Reached once both files have parsed: an earlier return leaves the plain server listening as
    // before.
    delete FServer;
    auto* server = new QSslServer(this);
    server->setSslConfiguration(config);
    FServer = server;
    FTls = true;
    // This signal comes when the socket is queued, after the TLS handshake; newConnection could
    // come while nextPendingConnection still has nothing to give.
    connect(server, &QSslServer::pendingConnectionAvailable, this, &FakeHttpServer::Accept);
    return server->listen(QHostAddress::LocalHost, 0);
}

void FakeHttpServer::Accept()
{
    // One signal may stand for several queued connections, so the queue is emptied.
    while (QTcpSocket* socket = FServer->nextPendingConnection())
        Serve(socket);
}

void FakeHttpServer::Serve(QTcpSocket* ASocket)
{
    // The handler runs once per arriving piece, so what it has gathered and whether it has
    // answered must outlive a single call. Its captures hold both for as long as the connection
    // exists.
    auto buffer = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    connect(ASocket, &QTcpSocket::readyRead, ASocket, [this, ASocket, buffer, answered] {
        buffer->append(ASocket->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0 || *answered)
            return;
        Request request;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.Method = first.value(0);
        request.Target = QString::fromLatin1(first.value(1));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // Splitting at the first colon keeps later ones in the value: "Host: localhost:8080"
            // gives "localhost:8080". A repeated header keeps its last value.
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.Headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.Headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line's "\r\n\r\n". With end at 100 and a length of 20, the request is
        // complete at 124 bytes; until then each new piece parses the headers afresh. A missing
        // Content-Length counts as 0.
        if (buffer->size() - end - 4 < length)
            return;
        request.Body = buffer->mid(end + 4, length);
        *answered = true;
        Requests << request.Target;
        Received << request;

        Reply reply;
        reply.Status = Status;
        reply.Body = Body;
        const QString path = request.Target.section(QLatin1Char('?'), 0, 0);
        const auto found = FReplies.constFind(replyKey(request.Method, path));
        // The stored reply replaces the default whole, so its own Status applies even where it was
        // left at 200.
        if (found != FReplies.constEnd())
            reply = *found;
        if (Handler)
            Handler(request, reply);
        // A larger announced length than the body, say 1000 for 400 bytes, lets a test play a
        // download that breaks off.
        const qint64 announced = reply.AnnouncedLength >= 0 ? reply.AnnouncedLength : reply.Body.size();
        ASocket->write("HTTP/1.1 " + QByteArray::number(reply.Status) +
                       " X\r\nContent-Type: text/html\r\nContent-Length: " +
                       QByteArray::number(announced) + "\r\nConnection: close\r\n\r\n");
        if (reply.ChunkSize <= 0) {
            ASocket->write(reply.Body);
            // The socket closes after its pending bytes are written, so the body is not cut.
            ASocket->disconnectFromHost();
            return;
        }
        // The body in pieces, one per timer tick, while the client listens.
        auto offset = std::make_shared<qsizetype>(0);
        auto* timer = new QTimer(ASocket);
        QPointer<QTcpSocket> socket(ASocket);
        connect(timer, &QTimer::timeout, ASocket, [socket, timer, reply, offset] {
            if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
                return;
            }
            // mid clips at the end: 10 bytes in chunks of 4 go out as 4, 4 and 2, and the offset
            // of 12 then ends the loop.
            socket->write(reply.Body.mid(*offset, reply.ChunkSize));
            *offset += reply.ChunkSize;
            if (*offset >= reply.Body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(reply.ChunkDelayMs);
    });
    connect(ASocket, &QTcpSocket::disconnected, ASocket, &QObject::deleteLater);
}

bool FakeHttpServer::WaitForRequests(int ACount, int ATimeoutMs)
{
    return QTest::qWaitFor([&] { return Requests.size() >= ACount; }, ATimeoutMs);
}

quint16 FakeHttpServer::ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

bool MakeTestCertificate(const QString& AFolder, QString& ACertificateFile, QString& AKeyFile)
{
    ACertificateFile = QDir(AFolder).filePath(QStringLiteral("localhost.crt"));
    AKeyFile = QDir(AFolder).filePath(QStringLiteral("localhost.key"));
    QProcess openssl;
    // The key is written without a passphrase (-nodes), as UseTls gives none when reading it.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:localhost"), QStringLiteral("-keyout"), AKeyFile,
                   QStringLiteral("-out"), ACertificateFile});
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0 &&
           QFile::exists(ACertificateFile);
}
