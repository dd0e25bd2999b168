// The peer of a real connected local socket pair: this process's user and
// process; a descriptor that is no socket gives -1; a test's reader stands
// in for the user id until it is taken away again.
#include "platform/qvPeerCredentials.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

TEST(PeerCredentials, AConnectedPairNamesThisUserAndProcess)
{
    int fds[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    for (const int fd : fds) {
        EXPECT_EQ(PeerUserId(fd), qint64(::geteuid()));
        EXPECT_EQ(PeerProcessId(fd), qint64(::getpid()));
        EXPECT_TRUE(PeerIsSameUser(fd));
    }
    const qint64 other = qint64(::geteuid()) + 1000;
    SetPeerUserIdReader([other](qintptr) { return other; });
    EXPECT_EQ(PeerUserId(fds[0]), other);
    EXPECT_FALSE(PeerIsSameUser(fds[0]));
    EXPECT_EQ(PeerProcessId(fds[0]), qint64(::getpid())) << "the process id is always the kernel's";
    SetPeerUserIdReader(nullptr);
    EXPECT_TRUE(PeerIsSameUser(fds[0]));
    ::close(fds[0]);
    ::close(fds[1]);

    // A pipe is no socket: nothing is known of its other end.
    int pipeFds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_EQ(PeerUserId(pipeFds[0]), -1);
    EXPECT_EQ(PeerProcessId(pipeFds[0]), -1);
    EXPECT_FALSE(PeerIsSameUser(pipeFds[0]));
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}
