// The instance limiter's socket: its folder is private to the user, and a
// process of another user cannot bring an instance forward.
#include "TempDataDir.h"
#include "shell/qvInstanceHandover.h"
#include "shell/qvInstances.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Asks lstat, so a link is described as itself and not as what it points to. Only the nine
// permission bits are kept, and a failed call gives 0, which cannot pass for the 0700 the test
// expects.
mode_t modeOf(const QString& APath)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(APath).constData(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

struct FolderCase
{
    // Also becomes the end of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* Name;
    // Prepares what already stands at the folder's name.
    void (*Prepare)(const QString& APath, const QString& AOther);
    // When true, the folder must come back with mode 0700, even if it stood open before. When
    // false, the answer must be an empty path.
    bool Usable;
};

class PrivateFolders : public ::testing::TestWithParam<FolderCase>
{
};

TEST_P(PrivateFolders, AreTheUsersAloneOrRefused)
{
    TempDataDir parent, other;
    // Must match the name PrivateFolder builds for the effective user. Otherwise Prepare would put
    // its obstacle where nothing looks for it.
    const QString expected = QDir(parent.path()).filePath(QStringLiteral("quarvelle-%1").arg(::geteuid()));
    GetParam().Prepare(expected, other.path());
    const QString folder = PrivateFolder(parent.path());
    if (!GetParam().Usable) {
        EXPECT_TRUE(folder.isEmpty()) << folder.toStdString();
        return;
    }
    EXPECT_EQ(folder, expected);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(modeOf(folder), mode_t(0700));
}

INSTANTIATE_TEST_SUITE_P(
    Instances, PrivateFolders,
    ::testing::Values(FolderCase{"New", [](const QString&, const QString&) {}, true},
                      FolderCase{"OursButOpen",
                                 [](const QString& APath, const QString&) {
                                     // The umask trims the mode of a folder mkpath makes, so chmod
                                     // sets 0777 afterwards to have it really open.
                                     QDir().mkpath(APath);
                                     ::chmod(QFile::encodeName(APath).constData(), 0777);
                                 },
                                 true},
                      FolderCase{"ALinkElsewhere",
                                 [](const QString& APath, const QString& AOther) { QFile::link(AOther, APath); },
                                 false},
                      FolderCase{"AFile",
                                 [](const QString& APath, const QString&) {
                                     QFile f(APath);
                                     ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                                 },
                                 false}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(Instances, AnotherUsersProcessCannotBringAnInstanceForward)
{
    TempDataDir folder;
    TqvAppInstances first(folder.path());
    ASSERT_EQ(first.Number(), 1);
    int activated = 0;
    first.OnActivate = [&activated] { ++activated; };
    TqvAppInstances second(folder.path());
    ASSERT_EQ(second.Number(), 2);

    // The refused round comes first because the counter is not reset between rounds: it must still
    // be 0 after the other user and 1 after the own user.
    for (const bool otherUser : {true, false}) {
        SetPeerUserIdReader([otherUser](qintptr) { return otherUser ? qint64(::geteuid()) + 1 : qint64(::geteuid()); });
        // The second start asks from its own thread, as another process would.
        std::atomic<bool> done{false};
        bool allowed = true;
        std::thread ask([&] {
            allowed = second.Check(1);
            done = true;
        });
        // The first instance lives in this thread, so its events must be served while the other
        // thread asks. Joining at once would leave the request unanswered. The plain bool is read
        // after the join, which makes its value visible here.
        while (!done)
            QTest::qWait(10);
        ask.join();
        EXPECT_FALSE(allowed) << "over the limit either way";
        EXPECT_EQ(activated, otherUser ? 0 : 1) << "other user " << otherUser;
    }
    // The reader is shared by the whole process, so the fake is taken out for the tests that
    // follow.
    SetPeerUserIdReader(nullptr);
}

} // namespace
