#pragma once
// One background HTTP GET that reports on the main thread through events.
// The network access manager never blocks the main thread, so the request
// needs no thread of its own; every event runs from the main event loop.
// Each request ends in exactly one of OnException, OnSuccess and OnCancel.
#include "base/qvExceptions.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QHttpMultiPart;
class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

class TThreadedHTTP : public QObject
{
    Q_OBJECT
public:
    using TDataReceivedEvent = std::function<void(const QString& AText, void* AParam1, void* AParam2)>;
    using THTTPExceptionEvent = std::function<void(const EqvException& AException, void* AParam1, void* AParam2)>;
    using TThreadedHTTPEvent = std::function<void(TThreadedHTTP* AThread, void* AParam1, void* AParam2)>;

    // Starts a GET of AURL that frees itself when done; the caller keeps no
    // reference. AReceiver, when given, guards the events: once it is gone
    // none of them runs.
    static void Get(const QString& AURL, TDataReceivedEvent AOnDataReceived, THTTPExceptionEvent AOnException,
                    void* AParam1 = nullptr, void* AParam2 = nullptr, QObject* AReceiver = nullptr);
    // A request not yet started; the caller sets its fields and calls Start.
    // With AFreeOnTerminate it frees itself after its end event, and the
    // caller drops its reference in that event.
    static TThreadedHTTP* Create(bool AFreeOnTerminate);
    ~TThreadedHTTP() override;

    QString URL;
    // When set the body goes here instead of RecievedText, and OnDataReceived
    // is not raised. Not owned.
    QPointer<QIODevice> Stream;
    // Any object with the "value" and "maximum" properties (a progress bar);
    // follows the transfer. Not owned.
    QPointer<QObject> ProgressBar;
    void* Param1 = nullptr;
    void* Param2 = nullptr;
    TDataReceivedEvent OnDataReceived;
    THTTPExceptionEvent OnException;
    TThreadedHTTPEvent OnSuccess;
    TThreadedHTTPEvent OnCancel;
    // Guards the events as in Get.
    void SetReceiver(QObject* AReceiver);

    // The body when no stream is set (spelled so).
    QString RecievedText;

    void Start();
    // Stops the transfer; the request then ends in OnCancel only, which runs
    // from the event loop after Terminate returned.
    void Terminate();
    bool Terminated() const { return FTerminated; }
    bool Finished() const { return FFinished; }
    // Clears every event, so that a caller that goes away is never called.
    void Detach();

    // What a failed request without OnException reports (the main window's
    // "disconnected" state); set by the program's start-up.
    static void SetInternetDisconnectedHandler(std::function<void()> AHandler);

private:
    explicit TThreadedHTTP(bool AFreeOnTerminate);
    void ReadyRead();
    void Progress(qint64 AReceived, qint64 ATotal);
    void ReplyFinished();
    void SetBar(const char* AProperty, qint64 AValue);
    bool ReceiverAlive() const { return !FGuarded || FReceiver; }
    void End(const TThreadedHTTPEvent& AEvent);

    bool FFreeOnTerminate;
    bool FTerminated = false;
    bool FStarted = false;
    bool FFinished = false;
    bool FGuarded = false;
    QPointer<QObject> FReceiver;
    QNetworkAccessManager* FManager = nullptr;
    QNetworkReply* FReply = nullptr;
    QByteArray FBody;
    qint64 FReceived = 0;
    bool FTooLarge = false;
};

// The proxy the settings give ("USEIEPROXY" with the proxy host and port),
// or no proxy; applied to a network access manager.
void ApplyProxySettings(QNetworkAccessManager* AManager);

// Makes the request name no client program (an empty User-Agent).
void ClearUserAgent(QNetworkRequest& ARequest);

// Starts a GET of AURL, or a POST of AForm, as every HTTP helper sends it:
// no User-Agent, redirects followed unless they lead from https to http, and
// the transfer under its TqvTransferWatch (stall, memory, program close).
QNetworkReply* SendHTTPRequest(QNetworkAccessManager* AManager, const QString& AURL, QHttpMultiPart* AForm = nullptr);
