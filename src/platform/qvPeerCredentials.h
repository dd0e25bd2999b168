#pragma once
// Who is at the other end of a connected local socket: the user and process
// ids the kernel recorded when the peer connected (SO_PEERCRED). The local
// sockets of the program (the hand-over, the messaging socket, the instance
// limiter) answer the same user only.
#include <QtGlobal>
#include <functional>

// The user id of the peer, -1 when unknown. Tests replace the reader to
// fake another user.
using TPeerUserIdReader = std::function<qint64(qintptr ASocketDescriptor)>;
void SetPeerUserIdReader(TPeerUserIdReader AReader);
qint64 PeerUserId(qintptr ASocketDescriptor);
// True when the peer runs as this process's effective user.
bool PeerIsSameUser(qintptr ASocketDescriptor);
// The process id of the peer, -1 when unknown.
qint64 PeerProcessId(qintptr ASocketDescriptor);
