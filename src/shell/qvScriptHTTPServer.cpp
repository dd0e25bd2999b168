/*
 * Runs scripts sent as GET requests to a port on the local host and answers with their result.
 * Accept wires up a new connection, Read gathers the request head, Handle checks it, RunRequest
 * executes the script and Answer writes the reply and closes. Start makes a random token and
 * writes it to a file; a request must carry that token, and Stop removes it. The state of a
 * connection lives in properties on its socket (qvHead, qvTaken, qvRunning), while FProcessing
 * lets one request run at a time.
 */
#include "shell/qvScriptHTTPServer.h"

#include "base/qvActionLog.h"
#include "base/qvExceptions.h"
#include "base/qvStrings.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "scripting/qvOutsideWrites.h"
#include "scripting/qvPC1.h"
#include "platform/scripter/qsErrors.h"
#include "scripting/qvScriptRunWatch.h"
#include "shell/forms/HTTPServerLogUnit.h"
#include "shell/qvModalState.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// A request head larger than this is refused (the source of a script sent
// encrypted is at most 33000 letters).
constexpr qsizetype cMaxHead = 512 * 1024;

const char* reason(int AStatus)
{
    switch (AStatus) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Error";
    }
}

bool isTrue(const QString& AValue) { return AValue.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0; }

// The first parameter of that name wins, case ignored. A missing one reads as an empty string, so
// callers cannot tell it from one sent without a value.
QString param(const QList<QPair<QString, QString>>& AParameters, const QString& AName)
{
    for (const auto& [name, value] : AParameters)
        if (name.compare(AName, Qt::CaseInsensitive) == 0)
            return value;
    return QString();
}

// Compares without stopping at the first difference, so the time taken
// tells nothing about the token.
bool sameToken(const QString& AGiven, const QString& AToken)
{
    const QByteArray a = AGiven.toUtf8();
    const QByteArray b = AToken.toUtf8();
    // Lengths may differ openly, since the token's length is fixed. The empty test matters once
    // Stop has cleared the token: an empty one would otherwise equal a request without a token.
    if (a.size() != b.size() || b.isEmpty())
        return false;
    unsigned char diff = 0;
    // Each pair of differing bytes leaves bits set in diff, and later equal bytes cannot clear
    // them.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= uchar(a[i] ^ b[i]);
    return diff == 0;
}

void logLines(const QString& AHeader, const QString& AText)
{
    THTTPServerLogForm::AddText(AHeader + QLatin1Char('\n') + AText + QLatin1Char('\n'));
}
} // namespace

// Milliseconds a connection has to send its whole request head; read anew for each accepted
// connection.
int TqvScriptHTTPServer::RequestTimeoutMs = 15000;

TqvScriptHTTPServer::TqvScriptHTTPServer(QObject* AParent) : QObject(AParent) {}

TqvScriptHTTPServer::~TqvScriptHTTPServer() { Stop(); }

QString TqvScriptHTTPServer::TokenFileName(const QString& AFolder)
{
    return QDir(AFolder).filePath(QStringLiteral("quarvelle-script-token"));
}

bool TqvScriptHTTPServer::Start(quint16 APort, const QString& ATokenFolder)
{
    // Starting again first drops the old server, its connections and its token file.
    Stop();
    FServer = new QTcpServer(this);
    if (!FServer->listen(QHostAddress::LocalHost, APort)) {
        AddToActionLog(QStringLiteral("***Error connecting to socket for HTTP Server."));
        delete FServer;
        FServer = nullptr;
        return false;
    }
    // One signal may stand for several waiting connections, so the queue is emptied until it
    // returns null.
    connect(FServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = FServer->nextPendingConnection())
            Accept(socket);
    });
    // Eight words of 32 bits from the system's generator make 32 bytes, written as 64 hex letters.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    FToken = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex());
    // The file is made anew, readable by the user only from its creation.
    QDir().mkpath(ATokenFolder);
    FTokenFile = TokenFileName(ATokenFolder);
    // NewOnly refuses a file that already exists, so one left over from an earlier run has to go
    // first.
    QFile::remove(FTokenFile);
    QFile file(FTokenFile);
    // The flush belongs to the test: write may only fill the buffer, and a full disk would show
    // itself no sooner than here.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(FToken.toLatin1()) != FToken.size() || !file.flush()) {
        AddToActionLog(QStringLiteral("***HTTP Server token file not written: ") + FTokenFile);
        // Closed before Stop removes the file, because Windows does not let an open file be
        // deleted. Without a token file no client could learn the token, so the server does not
        // stay up either.
        file.close();
        Stop();
        return false;
    }
    return true;
}

void TqvScriptHTTPServer::Stop()
{
    // Deleting the server deletes its accepted sockets as well, since they are its children; Read
    // allows for that while a script runs. Repeated calls do no harm: the pointer, file name and
    // token are all reset.
    if (FServer) {
        FServer->close();
        delete FServer;
        FServer = nullptr;
    }
    if (!FTokenFile.isEmpty())
        QFile::remove(FTokenFile);
    FTokenFile.clear();
    FToken.clear();
}

bool TqvScriptHTTPServer::IsListening() const { return FServer && FServer->isListening(); }

// When Start was given port 0 the system picks a free one, and this tells which. 0 means that
// there is no server.
quint16 TqvScriptHTTPServer::Port() const { return FServer ? FServer->serverPort() : 0; }

// ---- Connections ---------------------------------------------------------------------

void TqvScriptHTTPServer::Accept(QTcpSocket* ASocket)
{
    // A socket whose request runs stays until its answer is given, even when
    // its peer goes: the run's stack still reads it.
    connect(ASocket, &QTcpSocket::disconnected, ASocket, [ASocket] {
        if (!ASocket->property("qvRunning").toBool())
            ASocket->deleteLater();
    });
    // Only a connection still sending its request is dropped; one whose
    // script runs is answered when the script ends (or at its time limit).
    QTimer::singleShot(RequestTimeoutMs, ASocket, [ASocket] {
        if (!ASocket->property("qvTaken").toBool())
            ASocket->abort();
    });
    connect(ASocket, &QTcpSocket::readyRead, this, [this, ASocket] { Read(ASocket); });
    // Bytes that arrived before the connection to readyRead raise no new signal, so they are read
    // here at once.
    if (ASocket->bytesAvailable() > 0)
        Read(ASocket);
}

void TqvScriptHTTPServer::Read(QTcpSocket* ASocket)
{
    // A connection serves one request; whatever follows the first complete head is ignored.
    if (ASocket->property("qvTaken").toBool())
        return;
    // Joined with what came earlier, so a blank line split between two packets is still found.
    QByteArray head = ASocket->property("qvHead").toByteArray() + ASocket->readAll();
    qsizetype end = head.indexOf("\r\n\r\n");
    // A head whose lines end in a bare line feed is accepted too, but only when no CRLF blank line
    // is there.
    if (end < 0)
        end = head.indexOf("\n\n");
    if (end < 0) {
        if (head.size() > cMaxHead) {
            // Marked as taken before answering, so further data from the peer does not lead to a
            // second answer.
            ASocket->setProperty("qvTaken", true);
            Answer(ASocket, {431, {}, {}});
        } else {
            ASocket->setProperty("qvHead", head);
        }
        return;
    }
    ASocket->setProperty("qvTaken", true);
    ASocket->setProperty("qvHead", QVariant());
    head.truncate(end);
    // Only the server's end (its owner) frees the socket while the request
    // runs; the pointer says so.
    QPointer<QTcpSocket> socket(ASocket);
    // Handle may run events while the script executes. The mark makes the disconnected handler
    // leave the socket alone if the peer goes meanwhile; a Stop during the run still deletes it,
    // and then nothing is left to answer.
    ASocket->setProperty("qvRunning", true);
    const TResponse response = Handle(head, ASocket);
    if (!socket)
        return;
    socket->setProperty("qvRunning", false);
    Answer(socket, response);
}

void TqvScriptHTTPServer::Answer(QTcpSocket* ASocket, const TResponse& AResponse)
{
    ASocket->setProperty("qvAnswered", true);
    // A peer that left while its request ran gets nothing.
    if (ASocket->state() != QAbstractSocket::ConnectedState) {
        // The disconnected handler passed this socket over while qvRunning was set, so it is freed
        // here instead.
        ASocket->deleteLater();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(AResponse.Status) + ' ' + reason(AResponse.Status) + "\r\n";
    if (!AResponse.ContentType.isEmpty())
        out += "Content-Type: " + AResponse.ContentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(AResponse.Body.size()) + "\r\nConnection: close\r\n\r\n";
    out += AResponse.Body;
    ASocket->write(out);
    // Closes after the pending bytes are sent; the disconnected handler then frees the socket, as
    // qvRunning is no longer set.
    ASocket->disconnectFromHost();
}

// ---- Requests ---------------------------------------------------------------------------

TqvScriptHTTPServer::TResponse TqvScriptHTTPServer::Handle(const QByteArray& AHead, QTcpSocket* ASocket)
{
    // One request at a time, and none while a modal window, a nested event
    // loop or a script is open (what they hold could change behind them) or
    // while a change could not be written yet.
    if (FProcessing || ModalStateActive() || OutsideWritesMustWait())
        return {503, "text/plain", "busy"};
    FProcessing = true;
    // Clears the flag on each way out, the early returns and exceptions included. A path that left
    // it set would have later requests answered with 503.
    struct Reset
    {
        bool& Flag;
        ~Reset() { Flag = false; }
    } reset{FProcessing};

    // Splitting at the line feed leaves a carriage return at the end of each line, which the
    // trimming of the request line takes off.
    const QList<QByteArray> lines = AHead.split('\n');
    const QString requestLine = QString::fromUtf8(lines.value(0)).trimmed();
    // Logged before the checks below, so refused requests show up too, with the token masked.
    logLines(QStringLiteral("RECIEVED:"), MaskToken(requestLine));
    const QStringList parts = requestLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return {400, {}, {}};
    if (parts.at(0) != QStringLiteral("GET"))
        return {405, {}, {}};
    if (ASocket->peerAddress() != QHostAddress(QHostAddress::LocalHost))
        return {204, {}, {}};
    // A browser names the page that sent the request: no web page may run
    // scripts here, however the header is spaced or cased.
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (IsOriginHeader(lines.at(i)))
            return {403, {}, {}};
    QList<QPair<QString, QString>> parameters;
    const QString target = parts.at(1);
    const qsizetype question = target.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        try {
            // The text is cut at & and = before decoding, so an encoded & inside a script does not
            // end its parameter. Only the first = separates: "data=x=1" gives the name "data" and
            // the value "x=1".
            for (const QString& pair : target.mid(question + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
                const qsizetype eq = pair.indexOf(QLatin1Char('='));
                parameters.append({UrlDecode(eq < 0 ? pair : pair.left(eq)), eq < 0 ? QString() : UrlDecode(pair.mid(eq + 1))});
            }
        } catch (const EConvertError&) {
            return {400, {}, {}};
        }
    }
    if (!sameToken(param(parameters, QStringLiteral("token")), FToken))
        return {403, {}, {}};
    return RunRequest(requestLine, parameters);
}

TqvScriptHTTPServer::TResponse TqvScriptHTTPServer::RunRequest(const QString& ARequestLine,
                                                               const QList<QPair<QString, QString>>& AParameters)
{
    TResponse response;
    const QString action = param(AParameters, QStringLiteral("action"));
    if (action.isEmpty())
        return response;
    // Without "respond" the script's result and its error text are dropped, but the 500 and 504
    // answers below are sent in either case.
    const bool respond = isTrue(param(AParameters, QStringLiteral("respond")));
    if (respond) {
        response.Status = 200;
        response.ContentType = "text/html";
    }
    QString text;
    if (action.compare(QStringLiteral("script"), Qt::CaseInsensitive) == 0) {
        try {
            QString source = param(AParameters, QStringLiteral("data"));
            if (isTrue(param(AParameters, QStringLiteral("encrypted")))) {
                const QString key = Settings() ? Settings()->GetSettingAsString(QStringLiteral("HTTP Script Key"),
                                                                                QStringLiteral("Q"))
                                               : QStringLiteral("Q");
                // Only the "data" text is decrypted, with the key from the settings; the params_
                // values are taken as they come.
                source = qvPC1::Decrypt(source, key);
            }
            // A missing or unknown language counts as Pascal.
            const bool basic = param(AParameters, QStringLiteral("language")).compare(QStringLiteral("basic"),
                                                                                     Qt::CaseInsensitive) == 0;
            std::unique_ptr<IqvScript> script = ScriptService()->CreateScript(basic ? sdBasic : sdPascal);
            script->SourceCode = BuildScriptSource(source, AParameters, basic);
            if (isTrue(param(AParameters, QStringLiteral("showcode"))))
                AddToActionLog(MaskToken(ARequestLine));
            const int limit = Settings() ? Settings()->GetSettingAsInteger(QString::fromLatin1(cTimeLimitSetting),
                                                                           cDefaultTimeLimitSeconds)
                                         : cDefaultTimeLimitSeconds;
            // Seconds become milliseconds, 30 giving 30000, and a setting of 0 or below passes 0.
            // Declared outside the inner try, so that its handler can still ask whether the time
            // ran out.
            TqvScriptTimeLimit timeLimit(limit > 0 ? limit * 1000 : 0);
            try {
                // What the script changed is on disk before the answer goes.
                RunOutsideWrite(QStringLiteral("HTTP Script"),
                                [&] { script->Execute(QStringList(), false, true, true); });
            } catch (const EqvWriteFailed& e) {
                // Undone: the caller hears which file could not be written.
                response.Status = 500;
                response.ContentType = "text/plain";
                response.Body = e.Message().toUtf8();
                logLines(QStringLiteral("REPLY:"), e.Message());
                return response;
            } catch (const EqsScriptError& e) {
                // An error not caused by the time limit leaves for the outer handlers, which turn
                // the exceptions they catch into an ErrorAnswer.
                if (!timeLimit.TimedOut())
                    throw;
                // A script past its time is stopped; the answer says where.
                response.Status = 504;
                response.ContentType = "text/plain";
                response.Body = TimeLimitAnswer(limit, e.Line(), e.Column()).toUtf8();
                logLines(QStringLiteral("REPLY:"), QString::fromUtf8(response.Body));
                return response;
            }
            // A script that set no result gives an empty body, not an error.
            if (respond && script->ScriptResult.isValid() && !script->ScriptResult.isNull())
                text = script->ScriptResult.toString();
        } catch (const EqvException& e) {
            if (respond)
                text = ErrorAnswer(e.Message());
        } catch (const std::exception& e) {
            if (respond)
                text = ErrorAnswer(QString::fromUtf8(e.what()));
        }
    }
    if (respond)
        response.Body = text.toUtf8();
    logLines(QStringLiteral("REPLY:"), text);
    return response;
}

// Puts a line for each "params_" parameter above the script, so it can use them as variables. For
// Pascal, "params_x=5" becomes "var x: Variant = 5;", for Basic "x = 5". The value goes in as
// script text, so a string has to arrive with its quotes.
QString TqvScriptHTTPServer::BuildScriptSource(const QString& ASource, const QList<QPair<QString, QString>>& AParameters,
                                               bool ABasic)
{
    QString source = ASource;
    for (const auto& [name, value] : AParameters) {
        if (!name.startsWith(QStringLiteral("params_"), Qt::CaseInsensitive))
            continue;
        // 7 is the length of "params_"; longer names are cut to 255 letters.
        const QString variable = name.mid(7).left(255);
        const QString line = ABasic ? variable + QStringLiteral(" = ") + value
                                    : QStringLiteral("var ") + variable + QStringLiteral(": Variant = ") + value
                                          + QLatin1Char(';');
        // Each line goes on top of the earlier ones, so the last parameter ends up first and the
        // script's own lines move down by one for each.
        source = line + QLatin1Char('\n') + source;
    }
    // The CRLF pair is tried first; otherwise its two characters would each become a line break
    // and blank lines would appear.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    source.replace(breaks, QStringLiteral("\r\n"));
    return source;
}

QString TqvScriptHTTPServer::TimeLimitAnswer(int ASeconds, int ALine, int AColumn)
{
    return QStringLiteral("Script stopped after its time limit of %1 s at line %2, column %3")
        .arg(ASeconds)
        .arg(ALine)
        .arg(AColumn);
}

bool TqvScriptHTTPServer::IsOriginHeader(const QByteArray& ALine)
{
    const qsizetype colon = ALine.indexOf(':');
    // Only the part before the colon counts, trimmed and with case ignored: " ORIGIN : x" is
    // found, while "X-Origin: x" is not.
    return colon >= 0 && ALine.left(colon).trimmed().compare("origin", Qt::CaseInsensitive) == 0;
}

// Wraps the message in a JavaScript assignment on one line: bad "x" becomes var errorvar = "bad
// \"x\"".
QString TqvScriptHTTPServer::ErrorAnswer(const QString& AMessage)
{
    QString m = AMessage;
    // The CRLF pair goes first, so that it yields one \n and not two.
    m.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
    m.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    m.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
    m.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QStringLiteral("var errorvar = \"") + m + QLatin1Char('"');
}

QString TqvScriptHTTPServer::MaskToken(const QString& ARequestLine)
{
    // The group keeps the separator and the name, and the value runs up to the next &, # or space:
    // "GET /?token=ab12&action=script" is logged as "GET /?token=***&action=script".
    static const QRegularExpression token(QStringLiteral("([?&]token=)[^&\\s#]*"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString r = ARequestLine;
    r.replace(token, QStringLiteral("\\1***"));
    return r;
}
