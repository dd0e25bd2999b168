/*
 * Listens on a local socket, reads requests framed by lines and runs them one at a time from the
 * event loop. Accept checks the peer and makes a connection record, Read parses the bytes, Enqueue
 * adds to a queue shared by the connections, and RunNext takes the front request once no modal
 * state is active and writes the answer. The Busy flag stops reading between Enqueue and the
 * answer, so a client's answers keep the order of its requests. Copy-data text passes through
 * ProcessCopyData and ProcessXMLData to ProcessScriptNode, which runs the inline scripts.
 */
#include "shell/qvMessagingInterface.h"

#include "base/qvActionLog.h"
#include "base/qvBaseServices.h"
#include "base/qvExceptions.h"
#include "model/qvServices.h"
#include "model/qvSettings.h"
#include "platform/qvPeerCredentials.h"
#include "shell/MainUnit.h"
#include "shell/qvIdleEvents.h"
#include "shell/qvInstanceHandover.h"
#include "shell/qvModalState.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <memory>
#include <unistd.h>

namespace {
const QByteArray cPrefix = QByteArrayLiteral("QVMESSAGING ");
// Built from cPrefix, which must stay defined above: objects in one source file are initialised
// from top to bottom.
const QByteArray cProbeLine = cPrefix + QByteArray::number(WM_HEYISTHATYOU);
const QByteArray cCloseLine = cPrefix + QByteArrayLiteral("CLOSE");
const QByteArray cCopyDataWord = cPrefix + QByteArrayLiteral("COPYDATA ");
// The longest request line read.
constexpr int cMaxLineBytes = 64;
// A request not complete within this time (and a connection idle for it)
// is dropped; a request waiting for its turn or running has no limit.
constexpr int cMessagingReceiveTimeoutMs = 10000;

std::unique_ptr<TqvMessagingServer> gServer;

const char* messageName(TqvMessagingServer::TqvMessage AMessage)
{
    switch (AMessage) {
    case TqvMessagingServer::msgProbe: return "probe";
    case TqvMessagingServer::msgClose: return "close";
    case TqvMessagingServer::msgCopyData: return "copy data";
    }
    return "";
}

// The element's text: every text and CDATA part below it, in order.
void appendText(const pugi::xml_node& ANode, QByteArray& AText)
{
    // Descends into nested elements, so "a<b>c</b>d" gives "acd"; comments and processing
    // instructions add nothing.
    for (pugi::xml_node child = ANode.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            AText += child.value();
        else if (child.type() == pugi::node_element)
            appendText(child, AText);
    }
}
} // namespace

QString MessagingSocketName(const QString& AFolder)
{
    return QDir(AFolder).filePath(QString::fromLatin1(cMessagingSocketName));
}

// ---- The server -----------------------------------------------------------------------

TqvMessagingServer::TqvMessagingServer(const QString& AFolder, QObject* AParent)
    : QObject(AParent), FName(MessagingSocketName(AFolder))
{
    // Single shot, so a request starts from the event loop after Read has returned, not inside the
    // socket's signal.
    FPump = new QTimer(this);
    FPump->setSingleShot(true);
    connect(FPump, &QTimer::timeout, this, &TqvMessagingServer::RunNext);
    if (AFolder.isEmpty()) {
        AddToActionLog(QStringLiteral("***Messaging socket not opened: no runtime folder"));
        return;
    }
    QDir().mkpath(AFolder);
    if (QFileInfo::exists(FName)) {
        // Another instance keeps its socket; a file left by one that died
        // is taken over.
        QLocalSocket probe;
        probe.connectToServer(FName);
        // A connection within half a second means a live owner. Returning here leaves FServer
        // null, and IsListening answers false.
        if (probe.waitForConnected(500)) {
            AddToActionLog(QStringLiteral("***Messaging socket in use: ") + FName);
            return;
        }
        QLocalServer::removeServer(FName);
    }
    FServer = new QLocalServer(this);
    // Must be set before listen, which creates the socket file with these access rights.
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(FName)) {
        AddToActionLog(QStringLiteral("***Messaging socket not opened: ") + FServer->errorString());
        return;
    }
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so all pending ones are taken.
        while (QLocalSocket* socket = FServer->nextPendingConnection())
            Accept(socket);
    });
}

TqvMessagingServer::~TqvMessagingServer()
{
    // The sockets are children of the server and go with it; their
    // connection records must not be reached from their signals meanwhile.
    for (auto& [socket, connection] : FConnections)
        socket->disconnect(this);
    FConnections.clear();
    if (FServer)
        FServer->close();
}

// Both tests are needed: there is no server without a folder or when the name is in use, and after
// a failed listen it exists but does not listen.
bool TqvMessagingServer::IsListening() const { return FServer && FServer->isListening(); }

void TqvMessagingServer::Accept(QLocalSocket* ASocket)
{
    const qintptr descriptor = ASocket->socketDescriptor();
    const qint64 pid = PeerProcessId(descriptor);
    const qint64 uid = PeerUserId(descriptor);
    // The peer is checked before a connection record exists or a byte of its request is read.
    if (uid != qint64(::geteuid())) {
        AddToActionLog(QStringLiteral("***Messaging refused: process %1 runs as another user (%2)").arg(pid).arg(uid));
        ASocket->abort();
        ASocket->deleteLater();
        return;
    }
    // Room for the longest request and its line, no more: a stray client
    // cannot fill the memory.
    ASocket->setReadBufferSize(cHandoverMaxBytes + 2 * cMaxLineBytes);
    // References into this map stay valid when other connections are added; only erasing this
    // entry ends them.
    TConnection& connection = FConnections[ASocket];
    connection.Pid = pid;
    connection.Timeout = new QTimer(ASocket);
    connection.Timeout->setSingleShot(true);
    connection.Timeout->setInterval(cMessagingReceiveTimeoutMs);
    // The abort emits disconnected, which deletes the socket later, and its destroyed signal then
    // erases the record. The timer is the socket's child and goes with it.
    connect(connection.Timeout, &QTimer::timeout, ASocket, [ASocket] { ASocket->abort(); });
    connection.Timeout->start();
    connect(ASocket, &QObject::destroyed, this, [this, ASocket] { FConnections.erase(ASocket); });
    connect(ASocket, &QLocalSocket::disconnected, ASocket, &QObject::deleteLater);
    connect(ASocket, &QLocalSocket::readyRead, this, [this, ASocket] { Read(ASocket); });
    // Bytes that came before readyRead was connected might not be signalled again, so they are
    // read now.
    if (ASocket->bytesAvailable() > 0)
        Read(ASocket);
}

void TqvMessagingServer::Read(QLocalSocket* ASocket)
{
    auto it = FConnections.find(ASocket);
    if (it == FConnections.end())
        return;
    TConnection& c = it->second;
    // The loop goes on through requests already buffered until one is queued, more bytes are
    // needed or the connection ends. An abort in here deletes the socket only later, so the record
    // stays valid until this method returns.
    while (!c.Busy && ASocket->state() == QLocalSocket::ConnectedState) {
        if (c.State == 0) {
            if (!ASocket->canReadLine()) {
                // Without a line end, up to 64 bytes may still become a valid line; more cannot,
                // and the connection ends.
                if (ASocket->bytesAvailable() > cMaxLineBytes)
                    ASocket->abort();
                return;
            }
            // Trimming drops the line end, so a line closed by CR LF is accepted as well.
            const QByteArray line = ASocket->readLine(cMaxLineBytes + 1).trimmed();
            if (line == cProbeLine) {
                AddToActionLog(QStringLiteral("Messaging request from process %1: probe").arg(c.Pid));
                // Answered at once, as the main window answers it: the
                // probe runs nothing.
                ASocket->write(cPrefix + QByteArray::number(cHeyIsThatYouReply) + '\n');
                // The idle time starts anew after the answer, so a client that keeps probing stays
                // connected.
                c.Timeout->start();
            } else if (line == cCloseLine) {
                Enqueue(ASocket, c, msgClose, QByteArray());
            } else if (line.startsWith(cCopyDataWord)) {
                bool ok = false;
                // "QVMESSAGING COPYDATA 12" leaves "12", a size of 12. The word ends in a space,
                // so a trimmed line without a count does not match it and is refused as unknown.
                const qint64 size = line.mid(cCopyDataWord.size()).toLongLong(&ok);
                // A number too large for 64 bits also clears ok.
                if (!ok || size < 0 || size > cHandoverMaxBytes) {
                    AddToActionLog(QStringLiteral("***Messaging request from process %1 refused: bad size").arg(c.Pid));
                    ASocket->abort();
                    return;
                }
                // The timeout is not restarted: the line and its data must both arrive within the
                // same ten seconds.
                c.Size = size;
                c.State = 1;
            } else {
                AddToActionLog(QStringLiteral("***Messaging request from process %1 refused: unknown request").arg(c.Pid));
                ASocket->abort();
                return;
            }
        } else {
            // Nothing is taken until all the data is there; readyRead calls again. A size of 0
            // passes at once and queues an empty request.
            if (ASocket->bytesAvailable() < c.Size)
                return;
            QByteArray data = ASocket->read(c.Size);
            // Back to expecting a line, as the bytes behind the data begin the next request.
            c.State = 0;
            Enqueue(ASocket, c, msgCopyData, std::move(data));
        }
    }
}

void TqvMessagingServer::Enqueue(QLocalSocket* ASocket, TConnection& AConnection, TqvMessage AMessage, QByteArray AData)
{
    QString what = QString::fromLatin1(messageName(AMessage));
    if (AMessage == msgCopyData)
        what += QStringLiteral(" (%1 bytes)").arg(AData.size());
    AddToActionLog(QStringLiteral("Messaging request from process %1: %2").arg(AConnection.Pid).arg(what));
    AConnection.Busy = true;
    // Waiting for its turn must not count as idleness; RunNext starts the timer again after the
    // answer.
    AConnection.Timeout->stop();
    // The queue holds a guarded pointer: when the client leaves early, the request still runs but
    // nobody is answered.
    FQueue.push_back({ASocket, AMessage, std::move(AData)});
    Schedule(0);
}

void TqvMessagingServer::Schedule(int ADelayMs)
{
    // A running timer keeps its delay, so a request that comes during a retry wait does not
    // shorten it.
    if (!FPump->isActive())
        FPump->start(ADelayMs);
}

void TqvMessagingServer::RunNext()
{
    // A script may run an event loop in which this timer fires again. Leaving without a new timer
    // is enough, because the outer call schedules whatever is queued when it ends.
    if (FRunning || FQueue.empty())
        return;
    // Whatever a modal window, a nested loop or a running script holds
    // could be changed or freed behind it: the request waits its turn.
    if (StartingUp || ModalStateActive()) {
        // The request is still at the front of the queue, so waiting does not change the order.
        Schedule(cModalRetryMs);
        return;
    }
    // Taken out before it runs, because other connections may add to the queue meanwhile.
    TRequest request = std::move(FQueue.front());
    FQueue.pop_front();
    FRunning = true;
    // Stays 1 when the request throws: the error is handled here and the client still gets its
    // answer.
    int result = 1;
    try {
        result = MessagingInterfaceWndProc(request.Message, request.Data);
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    FRunning = false;
    if (QLocalSocket* socket = request.Socket.data()) {
        if (socket->state() == QLocalSocket::ConnectedState) {
            socket->write(QByteArray::number(result) + '\n');
            socket->flush();
        }
        // Looked up afresh, since connections may have come and gone while the request ran.
        auto it = FConnections.find(socket);
        if (it != FConnections.end()) {
            it->second.Busy = false;
            it->second.Timeout->start();
            // A request sent behind this one is read now.
            if (socket->bytesAvailable() > 0)
                QTimer::singleShot(0, socket, [this, socket] { Read(socket); });
        }
    }
    if (!FQueue.empty())
        Schedule(0);
}

// ---- Start-up and end -------------------------------------------------------------------

void AllocateMessagingHWND(const QString& AFolder)
{
    // A server made again first lets go of the socket it had.
    gServer.reset();
    // Built only after the reset: otherwise its probe would reach the old server and take the name
    // for in use.
    gServer = std::make_unique<TqvMessagingServer>(AFolder);
}

void DeallocateMessagingHWND() { gServer.reset(); }

TqvMessagingServer* MessagingHWND() { return gServer.get(); }

// ---- The receiver's work ----------------------------------------------------------------

int MessagingInterfaceWndProc(TqvMessagingServer::TqvMessage AMessage, const QByteArray& AData)
{
    switch (AMessage) {
    // Read answers probes itself without queueing them, so this case serves direct callers.
    case TqvMessagingServer::msgProbe: return int(cHeyIsThatYouReply);
    case TqvMessagingServer::msgClose:
        // As the main window's close box: the program ends once the
        // window has closed.
        if (MainForm)
            MainForm->close();
        // Also the answer when there is no main window to close.
        return 1;
    case TqvMessagingServer::msgCopyData: ProcessCopyData(AData); return 1;
    }
    return 0;
}

void ProcessCopyData(const QByteArray& AData)
{
    // Allows a sender to count its string's closing NUL in the size; anything behind it is
    // ignored.
    const qsizetype nul = AData.indexOf('\0');
    ProcessXMLData(QString::fromUtf8(nul >= 0 ? AData.left(nul) : AData));
}

QString PrepareMessagingXML(const QString& AText)
{
    QString text = AText;
    // CR LF is reduced first, or its CR would turn into a second line break. "a CR LF b CR c"
    // becomes "a LF b LF c" and then has CR LF in both places.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // Sets existing "&amp;" aside so that the next step does not escape it twice. "a & b &amp; c"
    // becomes "a &amp; b &amp; c", while "&lt;" becomes "&amp;lt;" and is read by the parser as
    // the literal text "&lt;".
    const QString placeholder = QStringLiteral("<!!was-amp!!>");
    text.replace(QStringLiteral("&amp;"), placeholder, Qt::CaseInsensitive);
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(placeholder, QStringLiteral("&amp;"));
    return text;
}

void ProcessXMLData(const QString& AText)
{
    const QByteArray xml = PrepareMessagingXML(AText).toUtf8();
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.constData(), size_t(xml.size()),
                                                          pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        // The offset counts bytes of the prepared UTF-8 text, which may be longer than what was
        // sent.
        DialogService()->ShowMessage(QString::fromUtf8(parsed.description()) + QStringLiteral(" at offset ")
                                     + QString::number(parsed.offset));
        return;
    }
    const pugi::xml_node root = doc.child("XMLMessagingInterface");
    // A text with another top-level element, or this name in another case, is ignored without a
    // message.
    if (!root)
        return;
    for (pugi::xml_node child = root.child("Script"); child; child = child.next_sibling("Script"))
        ProcessScriptNode(child);
}

void ProcessScriptNode(const pugi::xml_node& AElement)
{
    // A missing "inline" counts as false, so such an element is skipped silently.
    if (QString::fromUtf8(AElement.name()).compare(QStringLiteral("Script"), Qt::CaseInsensitive) != 0
        || !BoolAttribute(AElement, QStringLiteral("inline"), false))
        return;
    const pugi::xml_attribute language = AElement.attribute("language");
    if (!language)
        return;
    const bool basic = QString::fromUtf8(language.value()).compare(QStringLiteral("basic"), Qt::CaseInsensitive) == 0;
    QByteArray source;
    appendText(AElement, source);
    // Errors caught here end this script only. Anything thrown that is neither kind passes up to
    // RunNext and ends the rest of the text.
    try {
        std::unique_ptr<IqvScript> script = ScriptService()->CreateScript(basic ? sdBasic : sdPascal);
        script->SourceCode = QString::fromUtf8(source);
        script->Execute(QStringList(), true, true, false);
    } catch (const EqvException& e) {
        // The script showed its own errors; this is one of the program's
        // (no engine): shown the same way, and the next script still runs.
        DialogService()->ShowMessage(e.Message());
    } catch (const std::exception& e) {
        DialogService()->ShowMessage(QString::fromUtf8(e.what()));
    }
}

bool BoolAttribute(const pugi::xml_node& AElement, const QString& AName, bool ADefault)
{
    bool result = ADefault;
    // There is no early exit, so the last match decides: inline="true" Inline="false" gives false.
    // A value such as "1" also gives false, even when ADefault is true.
    for (pugi::xml_attribute a = AElement.first_attribute(); a; a = a.next_attribute())
        if (QString::fromUtf8(a.name()).compare(AName, Qt::CaseInsensitive) == 0)
            result = QString::fromUtf8(a.value()).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    return result;
}
