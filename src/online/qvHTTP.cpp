#include "online/qvHTTP.h"

#include "online/qvThreadedHTTP.h"

#include <QBuffer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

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
    // (the network access manager's default); a failure ends the request.
    if (url.scheme() == QLatin1String("https"))
        request.setTransferTimeout(cHttpsTimeoutMs);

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
    reply->disconnect(this);
    if (reply->bytesAvailable() > 0 && !failed) {
        const QByteArray rest = reply->readAll();
        if (AStream)
            AStream->write(rest);
        else
            body += rest;
    }
    reply->deleteLater();
    if (begun && OnWorkEnd)
        OnWorkEnd();
    if (FDisconnected)
        throw EqvHTTPDisconnected(QStringLiteral("%1: the transfer was stopped").arg(AURL));
    if (reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QString reason = reply->errorString();
        if (status >= 400)
            reason = QStringLiteral("HTTP %1 %2").arg(status).arg(
                reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        throw EqvException(QStringLiteral("%1 (%2): %3").arg(AURL, url.host(), reason));
    }
    return body;
}
