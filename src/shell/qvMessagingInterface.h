#pragma once
// The messaging socket: the user's own programs make the running program
// run inline scripts by sending it a short XML text. It listens from the
// start of the program to its end on "quarvelle-messaging" in the program's
// runtime folder, for the same user only (the socket file is the user's
// alone and the peer's user id is checked), and is independent of the main
// window and of the automation events.
//
// Wire exchange, in the hand-over's style (each line ends with "\n"; a
// connection may send any number of requests, each answered in turn):
//   "QVMESSAGING 1135"                  -> "QVMESSAGING <fixed reply>"
//   "QVMESSAGING CLOSE"                 -> "1" once the main window was closed
//   "QVMESSAGING COPYDATA <byte count>" + the bytes
//                                       -> "1" once every script of the text ended
// A line it does not know, or a byte count above cHandoverMaxBytes, ends the
// connection.
//
// The text of a copy-data request is its bytes up to the first NUL, as
// UTF-8: a root element "XMLMessagingInterface" whose "Script" children
// (inline="true", language "basic" or any other for the Pascal-like dialect)
// run in document order, errors shown in a message box.
//
// Requests run one after the other on the main thread, in the order they
// came. A request waits while start-up is under way, a modal window or a
// nested event loop is open or a script runs (an earlier request's script
// waiting in a message box included), and runs once none is.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <unordered_map>

#include <pugixml.hpp>

class QLocalServer;
class QLocalSocket;
class QTimer;

inline constexpr char cMessagingSocketName[] = "quarvelle-messaging";

// The socket's full name in AFolder.
QString MessagingSocketName(const QString& AFolder);

class TqvMessagingServer : public QObject
{
    Q_OBJECT
public:
    enum TqvMessage { msgProbe, msgClose, msgCopyData };

    explicit TqvMessagingServer(const QString& AFolder, QObject* AParent = nullptr);
    ~TqvMessagingServer() override;
    bool IsListening() const;
    QString SocketName() const { return FName; }
    // Requests received and not yet answered (waiting or running).
    int PendingRequests() const { return int(FQueue.size()) + (FRunning ? 1 : 0); }

private:
    struct TConnection
    {
        qint64 Pid = -1;
        // 0: a request line, 1: the data of a copy-data request.
        int State = 0;
        qint64 Size = 0;
        // A request of this connection waits or runs: nothing more is read.
        bool Busy = false;
        QTimer* Timeout = nullptr;
    };
    struct TRequest
    {
        QPointer<QLocalSocket> Socket;
        TqvMessage Message = msgProbe;
        QByteArray Data;
    };
    void Accept(QLocalSocket* ASocket);
    void Read(QLocalSocket* ASocket);
    void Enqueue(QLocalSocket* ASocket, TConnection& AConnection, TqvMessage AMessage, QByteArray AData);
    void Schedule(int ADelayMs);
    void RunNext();

    QString FName;
    QLocalServer* FServer = nullptr;
    QTimer* FPump = nullptr;
    std::unordered_map<QLocalSocket*, TConnection> FConnections;
    std::deque<TRequest> FQueue;
    bool FRunning = false;
};

// ---- Start-up and end ---------------------------------------------------------------

// Opens the messaging socket in AFolder (the program's start-up, before the
// main window exists). When another instance listens there already, this
// one runs without it (the action log says so).
void AllocateMessagingHWND(const QString& AFolder);
// Closes the socket (the program's shut-down).
void DeallocateMessagingHWND();
// The open server; nil before the start-up and after the end.
TqvMessagingServer* MessagingHWND();

// ---- The receiver's work -------------------------------------------------------------

// What a request does once its turn has come; the answer is 1 for close and
// copy-data. Close closes the main window as its close box does.
int MessagingInterfaceWndProc(TqvMessagingServer::TqvMessage AMessage, const QByteArray& AData);
// The data's bytes up to the first NUL (all of them without one), as UTF-8,
// to ProcessXMLData.
void ProcessCopyData(const QByteArray& AData);
// Line breaks become CR LF; every "&" that does not begin "&amp;" (any case)
// becomes "&amp;"; the text is parsed (a parse error shows the parser's
// message and ends here); each "Script" child of the top-level element
// "XMLMessagingInterface" goes to ProcessScriptNode in document order.
void ProcessXMLData(const QString& AText);
// The text after the line-break and ampersand steps of ProcessXMLData.
QString PrepareMessagingXML(const QString& AText);
// Runs an element named "Script" (any case) whose "inline" attribute is true
// and that has a "language" attribute: "basic" (any case) the Basic-like
// dialect, any other the Pascal-like one; its text is the source; errors are
// shown in a message box.
void ProcessScriptNode(const pugi::xml_node& AElement);
// Scans the element's attributes in order: each whose name equals AName
// without regard to case makes the result whether its value is "true" (any
// case). ADefault without one.
bool BoolAttribute(const pugi::xml_node& AElement, const QString& AName, bool ADefault);
