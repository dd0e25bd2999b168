#pragma once
// The synchronous HTTP client of the main thread: a GET runs in a local event
// loop, so the window stays alive while it waits, and the work events report
// the transfer. The proxy comes from the settings, no User-Agent is sent,
// "https" peers are verified, and every transfer (http and https alike) ends
// when it stalls (TqvTransferWatch) or the program closes. A body written to a stream
// stops at cMaxDownloadBytes, one kept in memory at cMaxTextBytes. Every
// network, HTTP status, size or TLS failure raises EqvException naming the
// address and the reason.
#include "base/qvExceptions.h"

#include <QObject>
#include <QString>
#include <functional>

class QHttpMultiPart;
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

// Raised by a GET that Disconnect ended; callers that stopped it ignore it.
class EqvHTTPDisconnected : public EqvException
{
public:
    using EqvException::EqvException;
};

class TqvHTTP : public QObject
{
    Q_OBJECT
public:
    TqvHTTP();
    ~TqvHTTP() override;

    // The body as UTF-8 text.
    QString Get(const QString& AURL);
    // The body written to AStream as it arrives.
    void Get(const QString& AURL, QIODevice* AStream);
    // Posts a multipart form; the reply's body as UTF-8 text. Same checks
    // and failures as a GET.
    QString Post(const QString& AURL, QHttpMultiPart* AForm);
    // Ends a running GET; it then raises EqvHTTPDisconnected.
    void Disconnect();
    bool Busy() const { return FReply != nullptr; }

    // The transfer's total when announced (else 0), the bytes so far, the end.
    std::function<void(qint64 AMax)> OnWorkBegin;
    std::function<void(qint64 APosition)> OnWork;
    std::function<void()> OnWorkEnd;

    // The stall window of every transfer (TqvTransferWatch::StallWindowMs).
    static int& TransferTimeoutMs;
    // The largest body written to a stream, and kept in memory.
    static constexpr qint64 cMaxDownloadBytes = qint64(2) * 1024 * 1024 * 1024;
    static constexpr qint64 cMaxTextBytes = qint64(64) * 1024 * 1024;
    static qint64 MaxDownloadBytes;
    static qint64 MaxTextBytes;

private:
    QByteArray Request(const QString& AURL, QIODevice* AStream, QHttpMultiPart* AForm = nullptr);
    QNetworkAccessManager* FManager;
    QNetworkReply* FReply = nullptr;
    bool FDisconnected = false;
};
