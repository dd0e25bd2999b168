#pragma once
// A tiny HTTP server on 127.0.0.1 for tests of the online services: it
// answers every GET with the set status and body and records each request's
// target (path and query) in arrival order.
#include <QByteArray>
#include <QObject>
#include <QStringList>

class QTcpServer;

class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    FakeHttpServer();
    ~FakeHttpServer() override;
    quint16 Port() const;
    // "http://127.0.0.1:<port>"
    QString Address() const;
    int Status = 200;
    QByteArray Body;
    QStringList Requests;
    // Waits (with the event loop running) until ACount requests arrived.
    bool WaitForRequests(int ACount, int ATimeoutMs = 5000);
    // A port on 127.0.0.1 with nothing listening.
    static quint16 ClosedPort();

private:
    void Accept();
    QTcpServer* FServer = nullptr;
};
