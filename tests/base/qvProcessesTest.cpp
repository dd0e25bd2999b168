/*
 * Runs real programs and document openings in a temporary folder and checks what reached the other
 * side. Small shell scripts write their arguments, output or process id to files there, and the
 * tests read those files back, so a Unix-like system is needed. Openings are caught by a URL
 * handler registered for "file", which keeps a desktop viewer from starting. That registration is
 * process-wide and has to be removed before the handler object goes away. Asynchronous openings
 * arrive only while the event loop is being run.
 */
#include "base/qvProcesses.h"

#include "TempDataDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {
class ProcessesTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp makes the framework skip the test body, so no program runs without
    // a valid folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // A program that writes each of its arguments as "[arg]" on a line of
    // "args.txt" in its working folder.
    QString argsProgram(const QString& AName) const
    {
        // Quoting "$@" keeps an argument with spaces or quotes in one piece, and the brackets make
        // its exact borders visible.
        const QString name = dir.writeFile(AName, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args.txt\n");
        // The file needs the execute permission before it can be started by name.
        QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return name;
    }
    QStringList readArgs() const
    {
        // Lines stand for arguments, so a test argument must not contain a line break. An empty
        // argument would still count, as "[]".
        return QString::fromUtf8(dir.readFile(QStringLiteral("args.txt"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    TempDataDir dir;
};
} // namespace

TEST_F(ProcessesTest, ExecAndWaitReturnsAfterTheProgramEnded)
{
    // The pause makes an early return show up as a missing out.txt. Exit code 3 still gives true:
    // the result says that the program ran, not that it succeeded.
    EXPECT_TRUE(ExecAndWait(QStringLiteral("/bin/sh"), dir.path(),
                            QStringList{QStringLiteral("-c"), QStringLiteral("sleep 0.3; echo done > out.txt; exit 3")}));
    EXPECT_EQ(dir.readFile(QStringLiteral("out.txt")), QByteArray("done\n"));
    EXPECT_TRUE(ExecAndWait(QStringLiteral("/bin/true"), QString(), QString()));
    EXPECT_FALSE(ExecAndWait(dir.filePath(QStringLiteral("no-such-program")), dir.path(), QString()));
    EXPECT_FALSE(ExecAndWait(QString(), dir.path(), QString()));
}

TEST_F(ProcessesTest, NamesWithQuotesAndSemicolonsReachTheProgramAsOneArgument)
{
    // The program's own name would break a command line for a shell, and so
    // would the arguments.
    const QString program = argsProgram(QStringLiteral("run \"me\"; touch hacked.sh"));
    const QString weird = QStringLiteral("plan \"A\"; rm -rf x $(touch hacked) `touch hacked`.pdf");

    // The list form hands over its entries unsplit, so the quotes, semicolon, $( ) and backticks
    // must arrive unchanged.
    ASSERT_TRUE(ExecAndWait(program, dir.path(), QStringList{weird, QStringLiteral("-x")}));
    EXPECT_EQ(readArgs(), (QStringList{QLatin1Char('[') + weird + QLatin1Char(']'), QStringLiteral("[-x]")}));

    // A parameter text is split by the Windows command-line rules.
    QFile::remove(dir.filePath(QStringLiteral("args.txt")));
    // In the text form a backslash before a quote makes it literal, plain quotes hold spaces
    // together, and a run of spaces separates just once. Three arguments result.
    ASSERT_TRUE(ExecAndWait(program, dir.path(),
                            QStringLiteral(" \"my \\\"file\\\"; echo hacked.pdf\" /quiet  \"two words\"")));
    EXPECT_EQ(readArgs(), (QStringList{QStringLiteral("[my \"file\"; echo hacked.pdf]"), QStringLiteral("[/quiet]"),
                                       QStringLiteral("[two words]")}));
    // These files would appear if a shell had interpreted the names or arguments.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("hacked"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("hacked.sh"))));
}

TEST_F(ProcessesTest, SplitParamsFollowsTheWindowsRules)
{
    // Two backslashes before a quote become one and the quote still opens a group, so a\\"b c" is
    // the single argument a\b c. Backslashes not followed by a quote, as in a path, stay as they
    // are.
    struct Case
    {
        QString Params;
        QStringList Args;
    } cases[] = {
        {QString(), {}},
        {QStringLiteral("  a  b "), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("\"C:\\Program Files\\x\" /s"), {QStringLiteral("C:\\Program Files\\x"), QStringLiteral("/s")}},
        {QStringLiteral("a\\\\\"b c\""), {QStringLiteral("a\\b c")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitParams(c.Params), c.Args) << c.Params.toStdString();
}

TEST_F(ProcessesTest, ExecAndGetProcessIDGivesTheIdOfTheStartedProgram)
{
    // $$ is the shell's own process id. It is written to a temporary name and then renamed, so the
    // waiting loop cannot see pid.txt half written.
    const int64_t pid = ExecAndGetProcessID(QStringLiteral("/bin/sh"), dir.path(),
                                            QStringList{QStringLiteral("-c"), QStringLiteral("echo $$ > pid.tmp; mv pid.tmp pid.txt")});
    ASSERT_GT(pid, 0);
    // The call returns while the program may still be running, so the file is polled for up to ten
    // seconds.
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(dir.filePath(QStringLiteral("pid.txt"))) && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_EQ(dir.readFile(QStringLiteral("pid.txt")).trimmed().toLongLong(), pid);
    EXPECT_EQ(ExecAndGetProcessID(dir.filePath(QStringLiteral("missing")), dir.path(), QString()), 0);
}

namespace {
// Stands in for the desktop's handler of "file:" addresses.
class FileUrlHandler : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Opened;
    QThread* OpenedOn = nullptr;
public slots:
    // Must remain a slot with this name, because setUrlHandler invokes it by the text "open".
    void open(const QUrl& AUrl)
    {
        Opened.append(AUrl);
        OpenedOn = QThread::currentThread();
    }
};
} // namespace

// The caller does not wait: the opening comes from the event loop, on the
// application's thread (the desktop services are not thread-safe), also when
// the request was made on a worker.
TEST_F(ProcessesTest, ShellExecuteAsyncOpensFromTheEventLoopOnTheApplicationsThread)
{
    FileUrlHandler handler;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &handler, "open");
    const QString doc = dir.writeFile(QStringLiteral("Plans/plan \"1\".pdf"), "%PDF");

    // The name is relative and resolves against the folder given; the parameter text leaves the
    // opened address unchanged.
    ShellExecuteAsync(QStringLiteral("plan \"1\".pdf"), dir.filePath(QStringLiteral("Plans")), QStringLiteral("/p"));
    // No events have run since the request, so an opening seen here would have happened inside the
    // call.
    EXPECT_TRUE(handler.Opened.isEmpty());
    std::unique_ptr<QThread> worker(QThread::create([&] { ShellExecuteAsync(doc); }));
    worker->start();
    // The lambda refers to doc, and the thread object must not be destroyed while running, so the
    // worker ends first. Waiting does not process this thread's events.
    worker->wait();
    const QDeadlineTimer deadline(10000);
    while (handler.Opened.size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Comes before the ASSERT, which may leave the test early and destroy the handler while it is
    // still registered.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(handler.Opened.size(), 2);
    EXPECT_EQ(handler.Opened[0], QUrl::fromLocalFile(doc));
    EXPECT_EQ(handler.Opened[1], QUrl::fromLocalFile(doc));
    EXPECT_EQ(handler.OpenedOn, QThread::currentThread());
}

TEST(ProcessesTarget, AddressesStayAddressesAndNamesBecomeFiles)
{
    // Text with a scheme is kept as an address. A relative name is joined to the folder, and an
    // absolute path ignores it.
    EXPECT_EQ(TShellExecuteAsync::TargetUrl(QStringLiteral("https://example.org/a?b=1"), QString()),
              QUrl(QStringLiteral("https://example.org/a?b=1")));
    EXPECT_EQ(TShellExecuteAsync::TargetUrl(QStringLiteral("mailto:x@example.org"), QString()).scheme(),
              QStringLiteral("mailto"));
    EXPECT_EQ(TShellExecuteAsync::TargetUrl(QStringLiteral("a b.pdf"), QStringLiteral("/tmp/w")),
              QUrl::fromLocalFile(QStringLiteral("/tmp/w/a b.pdf")));
    EXPECT_EQ(TShellExecuteAsync::TargetUrl(QStringLiteral("/abs/x.pdf"), QStringLiteral("/tmp/w")),
              QUrl::fromLocalFile(QStringLiteral("/abs/x.pdf")));
}

#include "qvProcessesTest.moc"
