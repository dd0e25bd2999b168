#pragma once
// The local script endpoint: an HTTP server on 127.0.0.1 (port 7939 in the
// program) that runs scripts sent by the user's own tools as GET requests.
// A request must carry the session's token (parameter "token"), which is
// made at start and kept in a file only the user can read in the user's
// runtime folder (removed when the server stops); a request with an Origin
// header (a web page in a browser) is refused. The server runs in the main
// thread, so scripts run where the object tree lives; a request arriving
// while a script runs, a modal window or a nested event loop is open is
// answered 503 "busy" and not run. A script stops at the time limit of the
// setting "HTTP Script Time Limit" (seconds, 0: none) and is answered 504
// with the line and column where it stopped.
//
// Parameters (names in any case): action ("script" runs one), respond
// ("true": 200 "text/html" with the result, else 204), data (the source),
// encrypted ("true": data is PC1 letters, key from the setting "HTTP Script
// Key"), "params_" + name (a script variable set in front of the source,
// the last parameter first), language ("basic": the Basic-like dialect),
// showcode ("true": the request line goes to the action log).
#include <QObject>
#include <QList>
#include <QPair>
#include <QString>

class QTcpServer;
class QTcpSocket;

class TqvScriptHTTPServer : public QObject
{
    Q_OBJECT
public:
    static constexpr quint16 DefaultPort = 7939;
    static constexpr const char* cTimeLimitSetting = "HTTP Script Time Limit";
    static constexpr int cDefaultTimeLimitSeconds = 60;
    // A connection that has not sent its whole request head in this time is
    // dropped (a request already running is never cut).
    static int RequestTimeoutMs;

    explicit TqvScriptHTTPServer(QObject* AParent = nullptr);
    ~TqvScriptHTTPServer() override;

    // Listens on 127.0.0.1 at APort (0: any free port) and writes the token
    // file into ATokenFolder. False when the port cannot be opened: the
    // action log says so and the program runs without the endpoint.
    bool Start(quint16 APort, const QString& ATokenFolder);
    // Stops listening and removes the token file.
    void Stop();
    bool IsListening() const;
    quint16 Port() const;
    QString Token() const { return FToken; }
    QString TokenFile() const { return FTokenFile; }
    static QString TokenFileName(const QString& AFolder);
    // True while a request is being handled.
    bool Processing() const { return FProcessing; }

    // The script text for the parameters: the "params_" assignments in front
    // of ASource (the last one first), every line break as CR LF. The Pascal
    // form declares each name ("var Name: Variant = value;"), the Basic form
    // assigns it ("Name = value"), so that either dialect takes the prefix.
    static QString BuildScriptSource(const QString& ASource, const QList<QPair<QString, QString>>& AParameters,
                                     bool ABasic);
    // The one-line answer to a failed script: var errorvar = "message".
    static QString ErrorAnswer(const QString& AMessage);
    // The answer to a script stopped at its time limit.
    static QString TimeLimitAnswer(int ASeconds, int ALine, int AColumn);
    // True for a header line whose name is "Origin" in any case, with any
    // blanks around it.
    static bool IsOriginHeader(const QByteArray& ALine);
    // The request line with every token value replaced by "***".
    static QString MaskToken(const QString& ARequestLine);

private:
    struct TResponse
    {
        int Status = 204;
        QByteArray ContentType;
        QByteArray Body;
    };
    void Accept(QTcpSocket* ASocket);
    void Read(QTcpSocket* ASocket);
    TResponse Handle(const QByteArray& AHead, QTcpSocket* ASocket);
    TResponse RunRequest(const QString& ARequestLine, const QList<QPair<QString, QString>>& AParameters);
    static void Answer(QTcpSocket* ASocket, const TResponse& AResponse);

    QTcpServer* FServer = nullptr;
    QString FToken;
    QString FTokenFile;
    bool FProcessing = false;
};
