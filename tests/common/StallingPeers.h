#pragma once
// Peers on 127.0.0.1 that hold a download open without ending it: one that
// drips a byte of its body now and then, one that accepts and sends nothing,
// and one that redirects every request elsewhere. Each drops its
// connections after cLifetimeMs, so that a client that never gives up still
// ends (and its test fails rather than hangs). StalledDownloads sets up the
// three for a download test.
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

// The stalled downloads of the download tests: while it lives the stall
// window is 1 s (then restored), a peer drips a byte every 100 ms, a silent
// peer sends nothing, and a third redirects every request to the silent
// one's AFile. Cases() gives AFile on the dripping peer and through the
// redirect, with what the client's message says of each.
class StalledDownloads
{
public:
    struct Case
    {
        const char* Name;
        QString URL;
        const char* Reason;
    };
    static constexpr char cDripReason[] = "less than 1 KB was received in 1 s";
    static constexpr char cSilentReason[] = "nothing was received for 1 s";

    // AFile: the path every case asks for, "/" first.
    explicit StalledDownloads(const QString& AFile);
    ~StalledDownloads();
    QList<Case> Cases() const;

private:
    int FSavedWindow;
    QString FFile;

public:
    StallingPeer Drip;
    StallingPeer Silent;
    StallingPeer Redirect;
};
