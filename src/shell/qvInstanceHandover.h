#pragma once
// Hand-over of a file to the running instance. A start with a file (or the
// switch "add") offers its first argument to every running instance of the
// same user over a local socket in the user's runtime folder; the first that
// answers 1 takes it and this process ends. The running instance answers at
// once and imports the file from a queued call, so the sender never waits on
// an import's dialog. Only the same user reaches the socket: the socket file
// is the user's alone and both sides check the peer's user id.
//
// Wire exchange (each line ends with "\n"):
//   sender:   "QVHANDOVER 1135"            receiver: "QVHANDOVER <fixed reply>"
//   sender:   "54325 <byte count>" + the UTF-8 text
//   receiver: "<result>"                   (1 for a file taken)
#include "platform/qvPeerCredentials.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

// The probe and the data kind of the hand-over.
inline constexpr int WM_HEYISTHATYOU = 1135;
inline constexpr int cHandoverDataKind = 54325;
// The fixed reply that identifies a running main window of this program.
inline constexpr quint32 cHeyIsThatYouReply = 0x51564831u;
// The longest text taken (a path is far shorter; the bound keeps a stray
// client from filling memory).
inline constexpr int cHandoverMaxBytes = 1 << 20;

// Where the hand-over sockets live: set by the start-up (the program's
// runtime folder), else the user's runtime folder.
void SetHandoverFolder(const QString& AFolder);
QString HandoverFolder();
QString HandoverSocketName(const QString& AFolder, int ANumber);

// The text a start sends: its first argument, or "/add " and the argument
// after a leading "add" switch; a relative file name is made full against
// the sender's working folder.
QString HandoverText(const QStringList& AArguments);
// The sending side: offers AText to each running instance in AFolder in
// order; true when one answered 1. A socket file no one listens on is
// removed after the connect to it failed. Every wait is bounded.
bool SendToRunningInstance(const QString& AFolder, const QString& AText, int ATimeoutMs = 5000);

// The receiving side: listens on the socket of number ANumber in AFolder for
// the same user only and answers each hand-over with OnReceive's result.
class TqvHandoverServer : public QObject
{
    Q_OBJECT
public:
    TqvHandoverServer(const QString& AFolder, int ANumber, QObject* AParent = nullptr);
    ~TqvHandoverServer() override;
    bool IsListening() const;
    QString SocketName() const { return FName; }
    // The answer to a handed-over text; without one, 1.
    std::function<int(const QString&)> OnReceive;

private:
    void Accept(QLocalSocket* ASocket);
    void Read(QLocalSocket* ASocket);
    QString FName;
    QLocalServer* FServer = nullptr;
};

// ---- The receiver's work ---------------------------------------------------------

// The main window's answer to a hand-over (WMCopyData): "/add " (any case)
// is stripped, the file is queued for ProcessHandedOverFile (run once no
// modal window, nested event loop or script is open), and the answer is 1
// in every case. A relative name is refused with a message.
int ReceiveHandedOverText(const QString& AText);
// The message a relative handed-over name gets.
QString HandoverRelativePathMessage(const QString& AFileName);
// Acts on a handed-over file by its extension (imports through their
// services, plan files added to the open job's "Pages").
void ProcessHandedOverFile(const QString& AFileName);
// A plan file of a kind the program reads becomes pages at the bottom of
// the open job's "Pages" (made when missing) in one "Add Page" change group,
// selected and shown in the active plan view. Without an open job, or for a
// file that cannot be read, nothing happens.
void AddPlanFileToOpenJob(const QString& AFileName);
// Unpacks an image bundle into a new temporary folder, runs the new-job
// wizard on it and removes the folder. Entries that would land outside the
// folder (".." parts, absolute paths, links) stop the import.
void ImportVorneImages(const QString& AFileName);
// Copies a script file into the user's script folder, asking before it
// overwrites one of the same name.
void ImportScriptFile(const QString& AFileName);

// The user's script folder: set by the start-up, else "Scripts" in the
// user's data folder.
void SetUserScriptFolder(const QString& AFolder);
QString UserScriptFolder();

// What the hand-over needs from subsystems beside the shell. The defaults
// log the file and say the import is not available yet; the wizard's opens
// the job dialogs' new job wizard on the folder.
class IqvHandoverServices
{
public:
    virtual ~IqvHandoverServices() = default;
    virtual void ImportTemplateArchive(const QString& AFileName);
    // The new-job wizard with a default job name and a folder to browse for
    // its pages.
    virtual void NewJobWizard(const QString& ADefaultName, const QString& ABrowseFolder);
};
IqvHandoverServices* HandoverServices();
// Nil: the defaults.
void SetHandoverServices(IqvHandoverServices* AServices);
