/*
 * Runs one HTTP request at a time and makes it look synchronous. The public Get and Post calls all
 * go through Request, which starts the transfer, waits in a local event loop while its handlers
 * collect the body, and then returns it or raises. Because events run during the wait, other code
 * can call Disconnect or even free the client meanwhile; FReply marks the running request and
 * FDisconnected a wanted stop.
 */
#include "online/qvHTTP.h"

#include "base/qvTransferWatch.h"
#include "online/qvThreadedHTTP.h"

#include <QBuffer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

// A reference, not a copy: assigning to it changes the stall window of TqvTransferWatch itself.
int& TqvHTTP::TransferTimeoutMs = TqvTransferWatch::StallWindowMs;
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
    // The flag lets Request raise EqvHTTPDisconnected instead of the network error that abort()
    // leaves in the reply.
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
    const qint64 limit = AStream ? MaxDownloadBytes : MaxTextBytes;
    bool tooLarge = false;
    qint64 received = 0;

    FDisconnected = false;
    QByteArray body;
    bool failed = false;
    // Tells after the wait whether the client still exists. Until that is checked, neither a
    // member nor the reply may be touched.
    QPointer<TqvHTTP> self(this);
    QNetworkReply* reply = SendHTTPRequest(FManager, AURL, AForm);
    FReply = reply;
    bool begun = false;
    auto begin = [&](qint64 ATotal) {
        if (begun)
            return;
        begun = true;
        // Qt gives a total of -1 when the size is unknown; it is passed on as 0.
        if (OnWorkBegin)
            OnWorkBegin(qMax<qint64>(ATotal, 0));
    };
    // The body goes to the stream as it arrives.
    auto take = [&](const QByteArray& AData) {
        if (failed || tooLarge)
            return;
        received += AData.size();
        if (received > limit) {
            // Set before abort(), so data handed in from then on is dropped and the limit is
            // reported as the cause.
            tooLarge = true;
            reply->abort();
            return;
        }
        if (AStream)
            AStream->write(AData);
        else
            body += AData;
    };
    connect(reply, &QIODevice::readyRead, this, [&] {
        const QByteArray data = reply->readAll();
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400) {
            failed = true;
            return;
        }
        take(data);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [&](qint64 AReceived, qint64 ATotal) {
        begin(ATotal);
        if (OnWork)
            OnWork(AReceived);
    });
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished sends no further signal, and the loop would then wait
    // forever.
    if (!reply->isFinished())
        loop.exec();
    if (!self) {
        // The client was freed from inside a work event, and the reply with
        // its manager.
        throw EqvHTTPDisconnected(QStringLiteral("%1: the client was closed").arg(AURL));
    }
    FReply = nullptr;
    // The handlers capture locals of this call by reference, so they must not outlive it.
    reply->disconnect(this);
    if (reply->bytesAvailable() > 0)
        take(reply->readAll());
    reply->deleteLater();
    if (begun && OnWorkEnd)
        OnWorkEnd();
    const TqvTransferWatch* watch = TqvTransferWatch::Of(reply);
    const TqvTransferWatch::TEnd end = watch ? watch->End() : TqvTransferWatch::teRunning;
    // The specific causes come before the general reply error, because an aborted reply also
    // carries an error and would otherwise be reported as merely cancelled.
    if (FDisconnected || end == TqvTransferWatch::teClosing)
        throw EqvHTTPDisconnected(end == TqvTransferWatch::teClosing ? watch->Failure()
                                                                     : QStringLiteral("%1: the transfer was stopped").arg(AURL));
    if (tooLarge)
        throw EqvException(QStringLiteral("%1 (%2): the reply is larger than %3 MB")
                               .arg(AURL, url.host())
                               .arg(double(limit) / (1024 * 1024)));
    if (end == TqvTransferWatch::teStalled)
        throw EqvException(watch->Failure());
    if (reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QString reason = reply->errorString();
        if (status >= 400)
            reason = QStringLiteral("HTTP %1 %2").arg(status).arg(
                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        throw EqvException(QStringLiteral("%1 (%2): %3").arg(AURL, url.host(), reason));
    }
    // Empty when the body went to AStream.
    return body;
}
