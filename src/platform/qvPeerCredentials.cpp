/*
 * Asks the kernel who is at the other end of a local socket; a reader that has been set replaces
 * that query for user ids but not for process ids.
 */
#include "platform/qvPeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

namespace {
TPeerUserIdReader gPeerReader;

bool readCredentials(qintptr ADescriptor, struct ucred& ACred)
{
    socklen_t len = sizeof(ACred);
    return ::getsockopt(int(ADescriptor), SOL_SOCKET, SO_PEERCRED, &ACred, &len) == 0 && len == sizeof(ACred);
}
} // namespace

void SetPeerUserIdReader(TPeerUserIdReader AReader) { gPeerReader = std::move(AReader); }

qint64 PeerUserId(qintptr ASocketDescriptor)
{
    if (gPeerReader)
        return gPeerReader(ASocketDescriptor);
    struct ucred cred = {};
    return readCredentials(ASocketDescriptor, cred) ? qint64(cred.uid) : -1;
}

// An unknown peer gives -1, which equals no effective user id, so it counts as another user.
bool PeerIsSameUser(qintptr ASocketDescriptor) { return PeerUserId(ASocketDescriptor) == qint64(::geteuid()); }

qint64 PeerProcessId(qintptr ASocketDescriptor)
{
    struct ucred cred = {};
    return readCredentials(ASocketDescriptor, cred) && cred.pid > 0 ? qint64(cred.pid) : -1;
}
