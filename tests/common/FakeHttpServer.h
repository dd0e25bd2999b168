#pragma once
// A tiny HTTP server on 127.0.0.1 for tests of the online services: it
// answers every request with the set status and body, or with the reply set
// for its method and path, and records each request's target (path and
// query) in arrival order, and in Received its method, headers and body.
// With UseTls it speaks https on a certificate and key given in PEM files.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

class QTcpServer;

class FakeHttpServer : public QObject
{
    Q_OBJECT
public:
    FakeHttpServer();
    ~FakeHttpServer() override;
    quint16 Port() const;
    // "http://127.0.0.1:<port>", or "https://localhost:<port>" in TLS mode.
    QString Address() const;
    int Status = 200;
    QByteArray Body;
    QStringList Requests;

    // The reply to one method and path (the target without its query).
    struct Reply
    {
        int Status = 200;
        QByteArray Body;
        // Sent in pieces of ChunkSize bytes, ChunkDelayMs apart; 0 sends the
        // body at once.
        int ChunkSize = 0;
        int ChunkDelayMs = 0;
        // The total announced in Content-Length; -1 announces the body's
        // size.
        qint64 AnnouncedLength = -1;
    };
    void SetReply(const QByteArray& AMethod, const QString& APath, const Reply& AReply);

    struct Request
    {
        QByteArray Method;
        QString Target;
        // Header names in lower case.
        QHash<QByteArray, QByteArray> Headers;
        QByteArray Body;
    };
    QList<Request> Received;
    // Called last for every request: may change the reply (answers that
    // depend on the query).
    std::function<void(const Request&, Reply&)> Handler;

    // Switches to https on the PEM certificate and key; false when they
    // cannot be read.
    bool UseTls(const QString& ACertificateFile, const QString& AKeyFile);

    // Waits (with the event loop running) until ACount requests arrived.
    bool WaitForRequests(int ACount, int ATimeoutMs = 5000);
    // A port on 127.0.0.1 with nothing listening.
    static quint16 ClosedPort();

private:
    void Accept();
    void Serve(class QTcpSocket* ASocket);
    QTcpServer* FServer = nullptr;
    QHash<QString, Reply> FReplies;
    bool FTls = false;
};

// Makes a self-signed certificate for "localhost" and its key with the
// openssl command in AFolder; false when the command failed.
bool MakeTestCertificate(const QString& AFolder, QString& ACertificateFile, QString& AKeyFile);
