#include "FakeHttpServer.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

FakeHttpServer::FakeHttpServer() : FServer(new QTcpServer(this))
{
    FServer->listen(QHostAddress::LocalHost, 0);
    connect(FServer, &QTcpServer::newConnection, this, &FakeHttpServer::Accept);
}

FakeHttpServer::~FakeHttpServer() = default;

quint16 FakeHttpServer::Port() const { return FServer->serverPort(); }

QString FakeHttpServer::Address() const { return QStringLiteral("http://127.0.0.1:%1").arg(Port()); }

void FakeHttpServer::Accept()
{
    while (QTcpSocket* socket = FServer->nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
            Requests << QString::fromLatin1(first.value(1));
            const QByteArray reply = "HTTP/1.1 " + QByteArray::number(Status) + " X\r\nContent-Type: text/html\r\n" +
                                     "Content-Length: " + QByteArray::number(Body.size()) +
                                     "\r\nConnection: close\r\n\r\n" + Body;
            socket->write(reply);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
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
