// Two processes: this test is the running instance (its own hand-over
// receiver with a job open), and the built program started with "/add" and a
// PDF is the second start, on the offscreen platform with the same home.
#include "PdfFixtures.h"
#include "TempDataDir.h"
#include "app/gui/qvProgramStartup.h"
#include "base/qvActionLog.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "shell/qvInstanceHandover.h"
#include "storage/qvRoot.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvHandoverRunTestFile {

namespace {

const QString cProgram = QStringLiteral(QV_PROGRAM_PATH);

class HandoverRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetActionLogFolder(Log.path());
        InitializeRoot(Data.path());
        WithoutUndo([this] {
            Jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
            House = TqvTreeObject::New<TqvItem>(Jobs, false, QString(), QStringLiteral("House"));
        });
        Pdf = Files.filePath(QStringLiteral("Ground Floor.pdf"));
        ASSERT_TRUE(MakePdfFixture(Pdf, {PdfFixturePage{}, PdfFixturePage{}}));
        Receiver = std::make_unique<TqvHandoverServer>(Home.path(), 1);
        ASSERT_TRUE(Receiver->IsListening());
        Receiver->OnReceive = ReceiveHandedOverText;
    }
    void TearDown() override
    {
        Receiver.reset();
        FinalizeRoot();
        SetActionLogFolder(QString());
    }
    // Runs the second start to its end while this process serves the
    // hand-over; the exit code, -1 when it did not end in time.
    int RunSecondStart(const QStringList& AArguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QString::fromLatin1(cProgramHomeVariable), Home.path());
        env.insert(QStringLiteral("HOME"), Home.filePath(QStringLiteral("user")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Home.path());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        process.start(cProgram, AArguments);
        if (!process.waitForStarted(10000))
            return -1;
        loop.exec();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        // The import runs from the queued call after the answer.
        QCoreApplication::processEvents();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    TempDataDir Home, Data, Log, Files;
    std::unique_ptr<TqvHandoverServer> Receiver;
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* House = nullptr;
    QString Pdf;
};

TEST_F(HandoverRunTest, ASecondStartWithAddHandsThePdfToTheOpenJobAndEnds)
{
    Job()->Open(House);
    const int groups = ChangeGroupList()->Count();
    EXPECT_EQ(RunSecondStart({QStringLiteral("/add"), Pdf}), 0);
    TqvTreeObject* pages = House->Items()->ByName(QStringLiteral("Pages"));
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->Items()->Count(), 1);
    EXPECT_EQ(pages->Items()->GetItem(0)->Items()->Count(), 2);
    QStringList names;
    for (int i = groups; i < ChangeGroupList()->Count(); ++i)
        names << ChangeGroupList()->Item(i)->Name;
    EXPECT_EQ(names.count(QStringLiteral("Add Page")), 1) << names.join(QLatin1Char(',')).toStdString();
    // The second start made nothing of its own in the home.
    EXPECT_FALSE(QFileInfo::exists(Home.filePath(QStringLiteral("Data"))));
}

TEST_F(HandoverRunTest, WithoutAnOpenJobTheSecondStartStillEnds)
{
    EXPECT_EQ(RunSecondStart({QStringLiteral("/add"), Pdf}), 0);
    EXPECT_EQ(House->Items()->ByName(QStringLiteral("Pages")), nullptr);
    // A plugin package is swallowed: the start ends and nothing opens.
    Job()->Open(House);
    const QString plugins = Files.writeFile(QStringLiteral("Tools.vorneplugins"), "PK");
    EXPECT_EQ(RunSecondStart({plugins}), 0);
    EXPECT_EQ(House->Items()->ByName(QStringLiteral("Pages")), nullptr);
}

} // namespace

} // namespace qvHandoverRunTestFile
