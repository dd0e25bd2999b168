#pragma once
// Peers on 127.0.0.1 that hold a download open without ending it: one that
// drips a byte of its body now and then, one that accepts and sends nothing,
// and one that redirects every request elsewhere. Each drops its
// connections after cLifetimeMs, so that a client that never gives up still
// ends (and its test fails rather than hangs).
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class StallingPeer : public QObject
{
    Q_OBJECT
public:
    enum TMode
    {
        // Headers announcing a large body, then one byte every IntervalMs.
        pmDrip,
        // Accepts the connection and sends nothing.
        pmSilent,
        // "302 Found" to Location for every request.
        pmRedirect,
    };
    static constexpr int cLifetimeMs = 10000;
    explicit StallingPeer(TMode AMode, int AIntervalMs = 200, const QString& ALocation = QString());
    ~StallingPeer() override;
    // "http://127.0.0.1:<port>"
    QString Address() const;
    // Requests whose head has arrived.
    int Requests() const { return FRequests; }
    // Body bytes dripped so far.
    qint64 Dripped() const { return FDripped; }

private:
    void Serve(QTcpSocket* ASocket);
    TMode FMode;
    int FIntervalMs;
    QString FLocation;
    QTcpServer FServer;
    QList<QPointer<QTcpSocket>> FSockets;
    int FRequests = 0;
    qint64 FDripped = 0;
};
