/*
 * Checks an action log that keeps a bounded list in memory, newest line first, and a file on disk,
 * oldest line first. Each test starts from an empty list and a temporary folder set by the
 * fixture, because the list, the folder and the separators are shared by the whole process. Lines
 * logged on the main thread are gathered and written a little later, so a test that looks at the
 * file either drives the event loop, flushes, or reads the log through the unit first. Other tests
 * cover write failures, time formatting, logging from several threads and a change of folder.
 */
#include "base/qvActionLog.h"

#include "TempDataDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
class ActionLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetActionLogFolder(dir.path());
        // Fixed separators make the date and time patterns below hold whatever an earlier test has
        // set.
        SetActionLogSeparators(QLatin1Char('/'), QLatin1Char(':'));
        ActionLogList()->Clear();
    }
    void TearDown() override
    {
        ActionLogList()->Clear();
        // The folder setting outlives the fixture, so it is taken back before the temporary folder
        // goes out of use.
        SetActionLogFolder(QString());
    }
    QStringList fileLines() const
    {
        const QString text = QString::fromUtf8(dir.readFile(QStringLiteral("actionlog.log")));
        // Each line ends in CR LF, so the split leaves an empty item after the last one: "a\r\n"
        // gives "a" and "". An empty file gives a single empty item, which is dropped too, leaving
        // an empty list.
        QStringList lines = text.split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    TempDataDir dir;
};
}

TEST_F(ActionLogTest, KeepsNewestThousandInMemoryAndEveryLineInFile)
{
    EXPECT_EQ(GetActionLogText(), QString());
    EXPECT_FALSE(QFile::exists(ActionLogFileName()));
    // One line more than the list holds, so exactly one, the oldest, has to fall out of memory
    // while the file keeps all 1001.
    for (int i = 1; i <= 1001; ++i)
        AddToActionLog(QStringLiteral("line %1").arg(i), false);

    ASSERT_EQ(ActionLogList()->Count(), 1000);
    EXPECT_EQ((*ActionLogList())[0], QStringLiteral("line 1001")); // newest first
    EXPECT_EQ((*ActionLogList())[999], QStringLiteral("line 2"));  // line 1 pushed out

    const QStringList file = fileLines();
    ASSERT_EQ(file.size(), 1001);
    EXPECT_EQ(file.first(), QStringLiteral("line 1")); // oldest first
    EXPECT_EQ(file.last(), QStringLiteral("line 1001"));
    EXPECT_TRUE(GetActionLogText().startsWith(QStringLiteral("line 1001\r\nline 1000\r\n")));
    EXPECT_TRUE(GetActionLogText().endsWith(QStringLiteral("line 2\r\n")));
}

TEST_F(ActionLogTest, TimedLinesCarryDateTimeAndKeepOrderWithinOneSecond)
{
    AddToActionLog(QStringLiteral("first"));
    AddToActionLog(QStringLiteral("second"));
    const QRegularExpression re(QStringLiteral(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d [AP]M - second$)"));
    EXPECT_TRUE(re.match((*ActionLogList())[0]).hasMatch()) << qPrintable((*ActionLogList())[0]);
    // Both lines usually carry the same second, so their order must come from the order of the
    // calls and not from the time text.
    EXPECT_TRUE((*ActionLogList())[1].endsWith(QStringLiteral(" - first")));
    const QStringList file = fileLines();
    ASSERT_EQ(file.size(), 2);
    EXPECT_TRUE(file[0].endsWith(QStringLiteral(" - first")));
    EXPECT_TRUE(file[1].endsWith(QStringLiteral(" - second")));
}

TEST_F(ActionLogTest, UnwritableFileNeverReachesTheCaller)
{
    // A folder that is really a file: the log file cannot be opened (for
    // root too).
    const QString notAFolder = dir.writeFile(QStringLiteral("plainfile"), "x");
    SetActionLogFolder(notAFolder);
    EXPECT_NO_THROW(AddToActionLog(QStringLiteral("lost on disk"), false));
    EXPECT_NO_THROW(AddToActionLog(QStringLiteral("again"), false));
    EXPECT_EQ((*ActionLogList())[0], QStringLiteral("again"));
    EXPECT_EQ((*ActionLogList())[1], QStringLiteral("lost on disk"));
    // The failure is kept as a text to ask for, since the calls themselves report nothing.
    EXPECT_FALSE(ActionLogFileError().isEmpty());

    SetActionLogFolder(dir.path());
    AddToActionLog(QStringLiteral("written"), false);
    // A successful write clears the earlier error. The two lines that failed are not written
    // later: the file holds just the new one.
    EXPECT_TRUE(ActionLogFileError().isEmpty());
    EXPECT_EQ(fileLines(), QStringList{QStringLiteral("written")});
}

TEST_F(ActionLogTest, TimeFormatUsesTwelveHourClockAndSeparators)
{
    struct Case
    {
        QDateTime Time;
        QChar DateSep, TimeSep;
        const char* Expected;
    } cases[] = {
        {QDateTime(QDate(2024, 3, 7), QTime(0, 5, 9)), '/', ':', "03/07/2024 12:05:09 AM"},
        {QDateTime(QDate(2024, 12, 31), QTime(12, 0, 0)), '/', ':', "12/31/2024 12:00:00 PM"},
        {QDateTime(QDate(2024, 1, 2), QTime(13, 45, 1)), '.', '.', "01.02.2024 01.45.01 PM"},
        {QDateTime(QDate(2024, 1, 2), QTime(11, 59, 59)), '-', ':', "01-02-2024 11:59:59 AM"},
    };
    // Hour 0 prints as 12 AM, hour 12 as 12 PM and hour 13 as 01 PM. Month comes before day, and
    // parts below ten get a leading zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        SetActionLogSeparators(c.DateSep, c.TimeSep);
        EXPECT_EQ(FormatActionLogTime(c.Time), QString::fromLatin1(c.Expected));
    }
}

namespace {
// The file's text as it stands on disk, read without this unit (which would
// write the gathered lines first).
QByteArray rawFile(const TempDataDir& ADir)
{
    QFile f(ADir.filePath(QStringLiteral("actionlog.log")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
}

TEST_F(ActionLogTest, BurstIsWrittenTogetherAfterAMomentInOrder)
{
    for (int i = 1; i <= 3; ++i)
        AddToActionLog(QStringLiteral("burst %1").arg(i), false);
    // Gathered, not yet on disk.
    EXPECT_EQ(rawFile(dir), QByteArray());
    QElapsedTimer t;
    t.start();
    // Processing events lets the delayed write run. The five second limit turns a write that does
    // not come into a failed comparison instead of an endless loop.
    while (rawFile(dir).isEmpty() && t.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    // The loop ends as soon as the file has content, so finding three lines here means they
    // arrived in one go.
    EXPECT_EQ(rawFile(dir), QByteArray("burst 1\r\nburst 2\r\nburst 3\r\n"));
}

TEST_F(ActionLogTest, LineFromAnotherThreadFollowsTheGatheredLines)
{
    AddToActionLog(QStringLiteral("main"), false);
    std::thread worker([] { AddToActionLog(QStringLiteral("worker"), false); });
    worker.join();
    // Off the main thread a line is written at once, after those before it.
    EXPECT_EQ(rawFile(dir), QByteArray("main\r\nworker\r\n"));
}

// Worker threads log while the main thread does: every line arrives whole,
// in the list and in the file.
TEST_F(ActionLogTest, LinesFromSeveralThreadsAtOnceAllArriveWhole)
{
    constexpr int cThreads = 4, cLines = 200;
    std::vector<std::thread> workers;
    // The thread number is captured by value, because the loop changes t while the workers are
    // already running.
    for (int t = 0; t < cThreads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < cLines; ++i)
                AddToActionLog(QStringLiteral("worker %1 line %2").arg(t).arg(i), false);
        });
    for (int i = 0; i < cLines; ++i)
        AddToActionLog(QStringLiteral("main line %1").arg(i), false);
    for (std::thread& w : workers)
        w.join();
    // Called for its effect, not its result: reading the log through the unit writes the gathered
    // lines first.
    GetActionLogText();
    const QStringList file = fileLines();
    EXPECT_EQ(file.size(), (cThreads + 1) * cLines);
    // Anchored at both ends, so two lines run together or a torn one cannot match. The order
    // between threads is left open.
    const QRegularExpression whole(QStringLiteral("^(worker \\d|main) line \\d+$"));
    for (const QString& line : file)
        ASSERT_TRUE(whole.match(line).hasMatch()) << line.toStdString();
    EXPECT_EQ(ActionLogList()->Count(), std::min(TActionLogList::MaxLines, (cThreads + 1) * cLines));
}

TEST_F(ActionLogTest, GatheredLinesStayWithTheFolderTheyWereLoggedFor)
{
    TempDataDir other;
    AddToActionLog(QStringLiteral("first folder"), false);
    // The folder set when a line is added decides its file, even if the writing happens after the
    // change.
    SetActionLogFolder(other.path());
    AddToActionLog(QStringLiteral("second folder"), false);
    FlushActionLog();
    EXPECT_EQ(rawFile(dir), QByteArray("first folder\r\n"));
    EXPECT_EQ(rawFile(other), QByteArray("second folder\r\n"));
}
