#include "online/qvThreadedHTTP.h"

#include "base/qvTransferWatch.h"
#include "model/qvSettings.h"
#include "online/qvHTTP.h"

#include <QHttpMultiPart>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
std::function<void()>& disconnectedHandler()
{
    static std::function<void()> handler;
    return handler;
}
}

void ApplyProxySettings(QNetworkAccessManager* AManager)
{
    QString host;
    int port = 0;
    bool enabled = false;
    if (Settings())
        Settings()->GetProxySettings(host, port, enabled);
    // Without the setting no proxy at all, also none from the environment.
    AManager->setProxy(enabled && !host.isEmpty()
                           ? QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port))
                           : QNetworkProxy(QNetworkProxy::NoProxy));
}

void ClearUserAgent(QNetworkRequest& ARequest)
{
    // The network layer puts in a browser's name when the header is missing
    // or empty; a blank value reaches the server as an empty header.
    ARequest.setRawHeader("User-Agent", " ");
}

QNetworkReply* SendHTTPRequest(QNetworkAccessManager* AManager, const QString& AURL, QHttpMultiPart* AForm)
{
    QNetworkRequest request{QUrl(AURL)};
    ClearUserAgent(request);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = AForm ? AManager->post(request, AForm) : AManager->get(request);
    TqvTransferWatch::Watch(reply, AURL, true);
    return reply;
}

void TThreadedHTTP::SetInternetDisconnectedHandler(std::function<void()> AHandler)
{
    disconnectedHandler() = std::move(AHandler);
}

TThreadedHTTP::TThreadedHTTP(bool AFreeOnTerminate) : FFreeOnTerminate(AFreeOnTerminate) {}

TThreadedHTTP::~TThreadedHTTP()
{
    if (FReply) {
        FReply->disconnect(this);
        FReply->abort();
    }
}

void TThreadedHTTP::Get(const QString& AURL, TDataReceivedEvent AOnDataReceived, THTTPExceptionEvent AOnException,
                        void* AParam1, void* AParam2, QObject* AReceiver)
{
    TThreadedHTTP* thread = Create(true);
    thread->URL = AURL;
    thread->OnDataReceived = std::move(AOnDataReceived);
    thread->OnException = std::move(AOnException);
    thread->Param1 = AParam1;
    thread->Param2 = AParam2;
    if (AReceiver)
        thread->SetReceiver(AReceiver);
    thread->Start();
}

TThreadedHTTP* TThreadedHTTP::Create(bool AFreeOnTerminate) { return new TThreadedHTTP(AFreeOnTerminate); }

void TThreadedHTTP::SetReceiver(QObject* AReceiver)
{
    FReceiver = AReceiver;
    FGuarded = AReceiver != nullptr;
}

void TThreadedHTTP::Detach()
{
    OnDataReceived = nullptr;
    OnException = nullptr;
    OnSuccess = nullptr;
    OnCancel = nullptr;
    ProgressBar = nullptr;
}

void TThreadedHTTP::Start()
{
    if (FStarted)
        return;
    FStarted = true;
    FManager = new QNetworkAccessManager(this);
    ApplyProxySettings(FManager);
    FReply = SendHTTPRequest(FManager, URL);
    SetBar("value", 0);
    connect(FReply, &QIODevice::readyRead, this, &TThreadedHTTP::ReadyRead);
    connect(FReply, &QNetworkReply::downloadProgress, this, &TThreadedHTTP::Progress);
    connect(FReply, &QNetworkReply::finished, this, &TThreadedHTTP::ReplyFinished);
}

void TThreadedHTTP::Terminate()
{
    if (FTerminated || FFinished)
        return;
    FTerminated = true;
    // The transfer stops now; OnCancel runs from the event loop, never from
    // inside the caller's Terminate.
    if (FReply) {
        FReply->disconnect(this);
        FReply->abort();
        FReply->deleteLater();
        FReply = nullptr;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            SetBar("value", 0);
            End(OnCancel);
        },
        Qt::QueuedConnection);
}

void TThreadedHTTP::ReadyRead()
{
    const QByteArray data = FReply->readAll();
    // A failed reply's body (an error page) is not the answer.
    if (FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400 || FTooLarge)
        return;
    // A body past its limit ends the transfer; it fails with its reason.
    FReceived += data.size();
    if (FReceived > (Stream ? TqvHTTP::MaxDownloadBytes : TqvHTTP::MaxTextBytes)) {
        FTooLarge = true;
        FBody.clear();
        FReply->abort();
        return;
    }
    if (Stream)
        Stream->write(data);
    else
        FBody += data;
}

void TThreadedHTTP::Progress(qint64 AReceived, qint64 ATotal)
{
    if (ATotal > 0)
        SetBar("maximum", ATotal);
    SetBar("value", AReceived);
}

void TThreadedHTTP::SetBar(const char* AProperty, qint64 AValue)
{
    if (ProgressBar && ReceiverAlive())
        ProgressBar->setProperty(AProperty, int(qMin<qint64>(AValue, INT_MAX)));
}

void TThreadedHTTP::ReplyFinished()
{
    // What is left is read while the reply is still the current one.
    if (FReply->bytesAvailable() > 0)
        ReadyRead();
    QNetworkReply* reply = FReply;
    FReply = nullptr;
    reply->deleteLater();
    SetBar("value", 0);
    const TqvTransferWatch* watch = TqvTransferWatch::Of(reply);
    if (FTerminated || (watch && watch->End() == TqvTransferWatch::teClosing)) {
        // Whatever failed after Terminate is swallowed; closing the program
        // ends a request as Terminate does.
        End(OnCancel);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        if (OnException) {
            QString reason = reply->errorString();
            QString message = QStringLiteral("%1: %2").arg(URL, reason);
            if (FTooLarge)
                message = QStringLiteral("%1: the reply is larger than %2 MB")
                              .arg(URL)
                              .arg(double(Stream ? TqvHTTP::MaxDownloadBytes : TqvHTTP::MaxTextBytes) / (1024 * 1024));
            else if (watch && watch->End() == TqvTransferWatch::teStalled)
                message = watch->Failure();
            const EqvException error(message);
            FFinished = true;
            const bool freeIt = FFreeOnTerminate;
            QPointer<TThreadedHTTP> self(this);
            if (ReceiverAlive())
                OnException(error, Param1, Param2);
            // The handler may have freed a request it made with Create.
            if (self && freeIt)
                deleteLater();
            return;
        }
        if (disconnectedHandler())
            disconnectedHandler()();
    } else if (!Stream) {
        RecievedText = QString::fromUtf8(FBody);
        FBody.clear();
        // An empty body raises no event.
        QPointer<TThreadedHTTP> self(this);
        if (!RecievedText.isEmpty() && OnDataReceived && ReceiverAlive())
            OnDataReceived(RecievedText, Param1, Param2);
        if (!self)
            return;
    }
    End(OnSuccess);
}

void TThreadedHTTP::End(const TThreadedHTTPEvent& AEvent)
{
    if (FFinished)
        return;
    FFinished = true;
    // A copy: the event may detach or free the caller that holds it.
    const TThreadedHTTPEvent event = AEvent;
    const bool freeIt = FFreeOnTerminate;
    QPointer<TThreadedHTTP> self(this);
    if (event && ReceiverAlive())
        event(this, Param1, Param2);
    if (self && freeIt)
        deleteLater();
}
