/*
 * Gives each running process a number by locking the lowest free lock file in a shared folder, and
 * lets a surplus process wake an earlier one. The constructor takes the number and then listens on
 * the socket that goes with it. Check compares the number with the allowed maximum and, when it is
 * too high, asks another instance through that socket to come forward. The lock guards the socket
 * name, so it must be held before Listen runs. PrivateFolder and UserRuntimeFolder supply a folder
 * for such sockets.
 */
#include "shell/qvInstances.h"

#include "base/qvActionLog.h"
#include "platform/qvPeerCredentials.h"
#include "shell/qvInstanceHandover.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray cActivate = QByteArrayLiteral("ACTIVATE\n");
const QByteArray cDone = QByteArrayLiteral("OK\n");
}

TqvAppInstances::TqvAppInstances(const QString& AFolder, QObject* AParent) : QObject(AParent), FFolder(AFolder)
{
    QDir().mkpath(FFolder);
    for (int n = 1; n <= MaxNumber; ++n) {
        auto lock = std::make_unique<QLockFile>(LockFileName(FFolder, n));
        // A live instance's lock never ages out; a dead one's is taken over.
        lock->setStaleLockTime(0);
        // Does not wait: a number in use is passed over at once. With 1 and 3 locked, this process
        // becomes 2.
        if (lock->tryLock(0)) {
            FNumber = n;
            FLock = std::move(lock);
            Listen();
            return;
        }
    }
}

TqvAppInstances::~TqvAppInstances()
{
    // The body runs before the members are destroyed, so the socket is closed while the lock is
    // still held and a successor to the number cannot have its new socket removed.
    if (FServer)
        FServer->close();
}

QString TqvAppInstances::LockFileName(const QString& AFolder, int ANumber)
{
    return QDir(AFolder).filePath(QStringLiteral("quarvelle-instance-%1.lock").arg(ANumber));
}

QString TqvAppInstances::SocketName(const QString& AFolder, int ANumber)
{
    return QDir(AFolder).filePath(QStringLiteral("quarvelle-instance-%1.sock").arg(ANumber));
}

void TqvAppInstances::Listen()
{
    const QString name = SocketName(FFolder, FNumber);
    // The number's lock is ours, so a socket file under that name is left
    // over from a process that died.
    QLocalServer::removeServer(name);
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // A failure here costs only the activation: the number and its lock are kept.
    if (!FServer->listen(name))
        return;
    connect(FServer, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = FServer->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Another user's process is not answered.
            if (PeerUserId(socket->socketDescriptor()) != qint64(::geteuid())) {
                AddToActionLog(QStringLiteral("***Instance request refused: the caller runs as another user"));
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                const QByteArray line = socket->readLine(256);
                if (line == cActivate) {
                    if (OnActivate)
                        OnActivate();
                    socket->write(cDone);
                    socket->flush();
                }
                // Reached for an unknown line too, which is thus closed without "OK". Pending
                // output is still sent before the connection closes.
                socket->disconnectFromServer();
            });
        }
    });
}

bool TqvAppInstances::Check(int AMax)
{
    // Zero or less means no limit. With AMax 1, instance 1 may go on while instance 2 wakes
    // another and gets false, whether or not that one answered.
    if (AMax <= 0)
        return true;
    if (FNumber > 0 && FNumber <= AMax)
        return true;
    ActivateFirstInstance();
    return false;
}

bool TqvAppInstances::ActivateFirstInstance()
{
    for (int n = 1; n <= MaxNumber; ++n) {
        // Its own socket must be left out: this process is busy in this loop and could not answer
        // itself.
        if (n == FNumber)
            continue;
        QLocalSocket socket;
        socket.connectToServer(SocketName(FFolder, n));
        if (!socket.waitForConnected(500))
            continue;
        socket.write(cActivate);
        socket.waitForBytesWritten(1000);
        while (!socket.canReadLine() && socket.waitForReadyRead(3000)) {
        }
        // The first instance that accepts the connection decides the result; later numbers are not
        // tried. A missing or partial line differs from cDone and gives false.
        return socket.readLine(16) == cDone;
    }
    return false;
}

QString PrivateFolder(const QString& AParent)
{
    const QString folder = QDir(AParent).filePath(QStringLiteral("quarvelle-%1").arg(::geteuid()));
    const QByteArray path = QFile::encodeName(folder);
    // An existing entry is no error yet; the checks below decide whether it can be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    // Never one that someone else made or that leads elsewhere.
    struct stat st = {};
    // lstat does not follow a symbolic link, so a link fails the directory test even when it
    // points to a folder of this user.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return QString();
    // Any right for group or others is taken away: 0755 & 077 is 055, so the mode is set to 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return QString();
    return folder;
}

QString UserRuntimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    const QString own = PrivateFolder(QDir::tempPath());
    if (own.isEmpty())
        AddToActionLog(QStringLiteral("***No private runtime folder: the instance sockets are not opened"));
    // May be empty, which SendToRunningInstance takes as nobody to ask.
    return own;
}
