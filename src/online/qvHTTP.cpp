#include "online/qvHTTP.h"

#include "online/qvThreadedHTTP.h"

#include <QBuffer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

int TqvHTTP::TransferTimeoutMs = TqvHTTP::cTransferTimeoutMs;
qint64 TqvHTTP::MaxDownloadBytes = TqvHTTP::cMaxDownloadBytes;
qint64 TqvHTTP::MaxTextBytes = TqvHTTP::cMaxTextBytes;

TqvHTTP::TqvHTTP() : FManager(new QNetworkAccessManager(this)) { ApplyProxySettings(FManager); }

TqvHTTP::~TqvHTTP()
{
    // A GET still waiting (the client freed from one of its work events)
    // leaves its local loop and raises.
    Disconnect();
}

QString TqvHTTP::Get(const QString& AURL) { return QString::fromUtf8(Request(AURL, nullptr)); }

void TqvHTTP::Get(const QString& AURL, QIODevice* AStream) { Request(AURL, AStream); }

QString TqvHTTP::Post(const QString& AURL, QHttpMultiPart* AForm)
{
    return QString::fromUtf8(Request(AURL, nullptr, AForm));
}

void TqvHTTP::Disconnect()
{
    if (!FReply)
        return;
    FDisconnected = true;
    FReply->abort();
}

QByteArray TqvHTTP::Request(const QString& AURL, QIODevice* AStream, QHttpMultiPart* AForm)
{
    if (FReply)
        throw EqvException(QStringLiteral("%1: a request is already running").arg(AURL));
    const QUrl url(AURL);
    if (!url.isValid() || url.host().isEmpty())
        throw EqvException(QStringLiteral("%1: not a valid address").arg(AURL));
    QNetworkRequest request(url);
    ClearUserAgent(request);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The peer's certificate is checked against the system's authorities
    // (the network access manager's default); a failure ends the request. A
    // server that stops sending ends it too, whatever the scheme.
    request.setTransferTimeout(TransferTimeoutMs);
    const qint64 limit = AStream ? MaxDownloadBytes : MaxTextBytes;
    bool tooLarge = false;
    qint64 received = 0;

    FDisconnected = false;
    QByteArray body;
    bool failed = false;
    QPointer<TqvHTTP> self(this);
    QNetworkReply* reply = AForm ? FManager->post(request, AForm) : FManager->get(request);
    FReply = reply;
    bool begun = false;
    auto begin = [&](qint64 ATotal) {
        if (begun)
            return;
        begun = true;
        if (OnWorkBegin)
            OnWorkBegin(qMax<qint64>(ATotal, 0));
    };
    connect(reply, &QIODevice::readyRead, this, [&] {
        const QByteArray data = reply->readAll();
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400) {
            failed = true;
            return;
        }
        if (tooLarge)
            return;
        received += data.size();
        if (received > limit) {
            tooLarge = true;
            reply->abort();
            return;
        }
        if (AStream)
            AStream->write(data);
        else
            body += data;
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [&](qint64 AReceived, qint64 ATotal) {
        begin(ATotal);
        if (OnWork)
            OnWork(AReceived);
    });
    // The transfer time-out of our own as well: it also covers the steps of
    // a redirect, which the request's own may not.
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(TransferTimeoutMs);
    bool timedOut = false;
    connect(&idle, &QTimer::timeout, this, [&] {
        timedOut = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::downloadProgress, &idle, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::uploadProgress, &idle, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::redirected, &idle, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::metaDataChanged, &idle, qOverload<>(&QTimer::start));
    idle.start();
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    if (!self) {
        // The client was freed from inside a work event, and the reply with
        // its manager.
        throw EqvHTTPDisconnected(QStringLiteral("%1: the client was closed").arg(AURL));
    }
    FReply = nullptr;
    idle.stop();
    reply->disconnect(this);
    if (reply->bytesAvailable() > 0 && !failed && !tooLarge) {
        const QByteArray rest = reply->readAll();
        received += rest.size();
        if (received > limit)
            tooLarge = true;
        else if (AStream)
            AStream->write(rest);
        else
            body += rest;
    }
    reply->deleteLater();
    if (begun && OnWorkEnd)
        OnWorkEnd();
    if (FDisconnected)
        throw EqvHTTPDisconnected(QStringLiteral("%1: the transfer was stopped").arg(AURL));
    if (tooLarge)
        throw EqvException(QStringLiteral("%1 (%2): the reply is larger than %3 MB")
                               .arg(AURL, url.host())
                               .arg(double(limit) / (1024 * 1024)));
    if (reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QString reason = reply->errorString();
        // Nothing else aborts a reply here: the transfer time-out did.
        if (timedOut || reply->error() == QNetworkReply::OperationCanceledError ||
            reply->error() == QNetworkReply::TimeoutError)
            reason = QStringLiteral("nothing was received for %1 s").arg(double(TransferTimeoutMs) / 1000.0);
        if (status >= 400)
            reason = QStringLiteral("HTTP %1 %2").arg(status).arg(
                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        throw EqvException(QStringLiteral("%1 (%2): %3").arg(AURL, url.host(), reason));
    }
    return body;
}
