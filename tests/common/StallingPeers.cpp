/*
 * Runs small HTTP servers inside the test's own event loop, so that loop must turn for them to
 * answer. A connection gathers bytes until a request head is complete, is counted, and is then
 * answered once by Serve according to the mode. StalledDownloads joins three such peers with a
 * shortened global stall window and puts the old window back at the end.
 */
#include "StallingPeers.h"

#include "base/qvTransferWatch.h"

#include <QTcpSocket>
#include <QTimer>

StallingPeer::StallingPeer(TMode AMode, int AIntervalMs, const QString& ALocation)
    : FMode(AMode), FIntervalMs(AIntervalMs), FLocation(ALocation)
{
    // No port is given, so the system picks a free one and several peers can run side by side.
    FServer.listen(QHostAddress::LocalHost);
    connect(&FServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = FServer.nextPendingConnection()) {
            FSockets << s;
            QPointer<QTcpSocket> guarded(s);
            QTimer::singleShot(cLifetimeMs, s, [guarded] {
                if (guarded)
                    guarded->abort();
            });
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                // A head may arrive in pieces, so the bytes gather in a property of the socket
                // until the blank line that ends it.
                QByteArray head = s->property("head").toByteArray() + s->readAll();
                s->setProperty("head", head);
                if (head.contains("\r\n\r\n") && !s->property("served").toBool()) {
                    // Later bytes would find the blank line again; the mark keeps it to one answer
                    // and one count per connection.
                    s->setProperty("served", true);
                    ++FRequests;
                    Serve(s);
                }
            });
        }
    });
}

StallingPeer::~StallingPeer()
{
    // The sockets go before the members do, since their handlers use this object. Those already
    // deleted read as null.
    for (const QPointer<QTcpSocket>& s : std::as_const(FSockets))
        if (s) {
            s->abort();
            delete s.data();
        }
}

QString StallingPeer::Address() const { return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort()); }

void StallingPeer::Serve(QTcpSocket* ASocket)
{
    switch (FMode) {
    case pmSilent:
        return;
    case pmRedirect:
        ASocket->write("HTTP/1.1 302 Found\r\nLocation: " + FLocation.toUtf8() + "\r\nContent-Length: 0\r\n\r\n");
        return;
    case pmDrip: {
        // At one byte every 100 ms, the 10 s lifetime allows about 100 bytes of the 1000000
        // announced, so the body never completes.
        ASocket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 1000000\r\n\r\n");
        // Owned by the socket, so the dripping ends with it.
        auto* timer = new QTimer(ASocket);
        QPointer<QTcpSocket> s(ASocket);
        connect(timer, &QTimer::timeout, ASocket, [this, s] {
            if (s && s->state() == QAbstractSocket::ConnectedState) {
                s->write("x");
                ++FDripped;
            }
        });
        timer->start(FIntervalMs);
        return;
    }
    }
}

// Members are built in the order they are declared: Silent must come before Redirect, whose target
// is made from Silent's address.
StalledDownloads::StalledDownloads(const QString& AFile)
    : FSavedWindow(TqvTransferWatch::StallWindowMs),
      FFile(AFile),
      Drip(StallingPeer::pmDrip, 100),
      Silent(StallingPeer::pmSilent),
      Redirect(StallingPeer::pmRedirect, 0, Silent.Address() + AFile)
{
    // The reason texts in the header say "1 s" and must change together with this value.
    TqvTransferWatch::StallWindowMs = 1000;
}

StalledDownloads::~StalledDownloads() { TqvTransferWatch::StallWindowMs = FSavedWindow; }

QList<StalledDownloads::Case> StalledDownloads::Cases() const
{
    return {{"drip", Drip.Address() + FFile, cDripReason},
            {"redirect to a silent peer", Redirect.Address() + FFile, cSilentReason}};
}
