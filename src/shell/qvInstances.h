#pragma once
// The instance limiter. Each running instance holds one numbered lock file
// in the user's runtime folder (the lowest number free) and listens on a
// local socket of the same number that only the same user reaches (the
// socket file is the user's alone and the peer's user id is checked). A start
// over the limit asks the lowest-numbered running instance to come to the
// front and ends. A lock left by a process that died is taken over.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// The user's runtime folder or, when the desktop gives none, a private
// folder of our own in the temporary folder. Empty when neither can be had
// safely (the sockets are then not opened).
QString UserRuntimeFolder();
// "quarvelle-<user id>" in AParent, made readable by the user only; empty
// when it exists as another user's, as a link or not as a folder.
QString PrivateFolder(const QString& AParent);

class QLocalServer;
class QLockFile;

class TqvAppInstances : public QObject
{
    Q_OBJECT
public:
    // Takes the lowest free number in AFolder (created when missing).
    explicit TqvAppInstances(const QString& AFolder, QObject* AParent = nullptr);
    ~TqvAppInstances() override;

    // This instance's number from 1; 0 when no lock could be taken.
    int Number() const { return FNumber; }
    // True when this instance may run under the limit AMax (0: no limit).
    // Otherwise asks the first running instance to come to the front and
    // answers false.
    bool Check(int AMax);
    // Called when another start asks this instance to come to the front.
    std::function<void()> OnActivate;

    static QString LockFileName(const QString& AFolder, int ANumber);
    static QString SocketName(const QString& AFolder, int ANumber);
    // The most instances counted.
    static constexpr int MaxNumber = 64;

private:
    bool ActivateFirstInstance();
    void Listen();
    QString FFolder;
    int FNumber = 0;
    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
};
