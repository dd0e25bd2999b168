// The hand-over between two starts: the socket exchange (a sender on its own
// thread against a receiver in this one), the same-user check, stale
// sockets, the receiver's table by extension, plan files added to the open
// job, and the image-bundle and script-file imports.
#include "PdfFixtures.h"
#include "ScriptedDialogService.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "model/qvAlias.h"
#include "model/qvChangeGroups.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvItems.h"
#include "model/qvObjects.h"
#include "model/qvSettings.h"
#include "shell/qvInstanceHandover.h"
#include "shell/qvModalState.h"
#include "shell/qvProgramServices.h"
#include "storage/qvRoot.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QTest>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

namespace {

// Sends from another thread while this one serves the receiver; every wait
// is bounded.
bool sendFromOtherThread(const QString& AFolder, const QString& AText)
{
    // The flag is atomic because the sender thread sets it while this thread polls it. The result
    // can be a plain bool: it is read only after join, which orders the two threads.
    std::atomic<bool> done{false};
    bool result = false;
    std::thread sender([&] {
        result = SendToRunningInstance(AFolder, AText, 3000);
        done = true;
    });
    QElapsedTimer t;
    t.start();
    // The receiver lives in this thread, so its socket events are delivered only while the loop
    // runs. Joining at once would leave the sender waiting for an answer nobody gives.
    while (!done && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    sender.join();
    return result;
}

// A file that cannot be opened reads as an empty string, the same as an empty file, so a
// comparison with expected text fails instead of crashing.
QString readFile(const QString& AFile)
{
    QFile f(AFile);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(HandoverExchange, ALongNameArrivesWholeAndTheAnswerEndsTheSender)
{
    TempDataDir dir;
    // The socket name comes from the folder and the number, so a temporary folder keeps the
    // exchange apart from the sockets of other tests.
    TqvHandoverServer server(dir.path(), 1);
    ASSERT_TRUE(server.IsListening());
    QStringList received;
    server.OnReceive = [&](const QString& AText) {
        received << AText;
        return 1;
    };
    // The name is 7 + 150 + 1 + 150 + 4 = 312 characters. The second run is é, two bytes each in
    // UTF-8, so as UTF-8 the name takes 462 bytes; a mix-up of characters and bytes would cut it
    // short.
    const QString longPath = QStringLiteral("/plans/") + QString(150, QLatin1Char('a')) + QLatin1Char('/')
                             + QString(150, QChar(0x00e9)) + QStringLiteral(".pdf");
    ASSERT_GT(longPath.size(), 300);
    EXPECT_TRUE(sendFromOtherThread(dir.path(), QStringLiteral("/add ") + longPath));
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), QStringLiteral("/add ") + longPath);

    // An answer other than 1: the sender starts on its own.
    server.OnReceive = [](const QString&) { return 0; };
    EXPECT_FALSE(sendFromOtherThread(dir.path(), QStringLiteral("x.pdf")));
}

TEST(HandoverExchange, TheTextIsTheFirstArgumentOrTheFileAfterTheAddSwitch)
{
    // Only the first argument counts here; the switch behind it is dropped.
    EXPECT_EQ(HandoverText({QStringLiteral("/tmp/a.pdf"), QStringLiteral("-nosplash")}), QStringLiteral("/tmp/a.pdf"));
    // The switch is matched without regard to case and comes out as a lower-case "/add", whichever
    // form was given. The space inside the file name is kept, since everything after the first
    // space belongs to the name.
    EXPECT_EQ(HandoverText({QStringLiteral("/ADD"), QStringLiteral("/tmp/a b.pdf")}), QStringLiteral("/add /tmp/a b.pdf"));
    // A relative name is made full where it was given: the running instance
    // has another working folder.
    EXPECT_EQ(HandoverText({QStringLiteral("-add"), QStringLiteral("x.pdf")}),
              QStringLiteral("/add ") + QDir::current().absoluteFilePath(QStringLiteral("x.pdf")));
    EXPECT_EQ(HandoverText({QStringLiteral("y.vornejob")}), QDir::current().absoluteFilePath(QStringLiteral("y.vornejob")));
    // Switch and name given as one argument pass through unchanged, so the relative name in it is
    // not made full here.
    EXPECT_EQ(HandoverText({QStringLiteral("/add x.pdf")}), QStringLiteral("/add x.pdf"));
}

TEST(HandoverExchange, AnotherUsersPeerIsRefused)
{
    TempDataDir dir;
    // The refusal is checked through the action log, so the log goes to the test's own folder
    // before the server can write to it.
    SetActionLogFolder(dir.path());
    TqvHandoverServer server(dir.path(), 1);
    ASSERT_TRUE(server.IsListening());
    int received = 0;
    server.OnReceive = [&](const QString&) {
        ++received;
        return 1;
    };
    // The sum is taken in 64 bits, so it cannot wrap round and is certain to differ from this
    // process's own user id.
    const qint64 other = qint64(::geteuid()) + 1000;
    // The replaced reader reports every peer as the other user, whatever the real credentials say.
    // Sender and receiver run in one process, so one replacement covers the checks on both sides.
    SetPeerUserIdReader([other](qintptr) { return other; });
    const bool sent = sendFromOtherThread(dir.path(), QStringLiteral("a.pdf"));
    // The receiver's check also holds when the sender skips its own.
    QLocalSocket raw;
    raw.connectToServer(server.SocketName());
    ASSERT_TRUE(raw.waitForConnected(2000));
    // The raw socket opens with the probe word as a real sender would, so a receiver that skipped
    // its check would have something to reply to.
    raw.write("QVHANDOVER 1135\n");
    raw.flush();
    QElapsedTimer t;
    t.start();
    // The loop ends when the server drops the connection. Events must be processed meanwhile,
    // because both the server and this socket are served by this thread.
    while (raw.state() == QLocalSocket::ConnectedState && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // A null reader brings back the real credentials check, which the last part of the test
    // depends on.
    SetPeerUserIdReader(nullptr);
    EXPECT_FALSE(sent);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(raw.readAll(), QByteArray()) << "no probe reply to another user";
    EXPECT_TRUE(readFile(ActionLogFileName()).contains(QStringLiteral("***Hand-over refused: the caller runs as another user")));
    SetActionLogFolder(QString());

    // The real check reads the peer's credentials: this process's own user.
    EXPECT_TRUE(sendFromOtherThread(dir.path(), QStringLiteral("a.pdf")));
    // The count was still 0 after both refused attempts, so 1 means that exactly this last text
    // arrived.
    EXPECT_EQ(received, 1);
}

TEST(HandoverExchange, AStaleSocketIsRemovedOnlyAfterItsConnectFailed)
{
    TempDataDir dir;
    // A socket file no process listens on (an instance that died).
    const QString stale = HandoverSocketName(dir.path(), 1);
    {
        // Plain socket calls are used because closing a bound Unix socket leaves its file behind,
        // while QLocalServer removes its own file on closing. The socket never listens, so a later
        // connect to the file is refused.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(stale);
        // The comparison is strict to leave room for the closing zero byte. The address was zeroed
        // above, so the copied name ends properly without writing that byte.
        ASSERT_LT(size_t(name.size()), sizeof(addr.sun_path));
        memcpy(addr.sun_path, name.constData(), size_t(name.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFileInfo::exists(stale));
    // A listener of another program that does not give the fixed reply.
    QLocalServer stranger;
    ASSERT_TRUE(stranger.listen(HandoverSocketName(dir.path(), 2)));
    int strangerGotData = 0;
    QObject::connect(&stranger, &QLocalServer::newConnection, [&] {
        QLocalSocket* s = stranger.nextPendingConnection();
        QObject::connect(s, &QLocalSocket::readyRead, [s, &strangerGotData] {
            // The reply begins like a genuine one but is not the expected text. Anything else that
            // arrives counts as data sent to a stranger, which must not happen.
            const QByteArray in = s->readAll();
            if (in.startsWith("QVHANDOVER"))
                s->write("QVHANDOVER 1\n");
            else
                ++strangerGotData;
        });
    });
    TqvHandoverServer live(dir.path(), 3);
    ASSERT_TRUE(live.IsListening());
    QStringList received;
    live.OnReceive = [&](const QString& AText) {
        received << AText;
        return 1;
    };
    // The stranger and the live receiver both run in this thread, so the event loop inside the
    // helper serves the two of them during this one send.
    EXPECT_TRUE(sendFromOtherThread(dir.path(), QStringLiteral("b.pdf")));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_EQ(strangerGotData, 0) << "a window that does not answer the probe never receives the file";
    EXPECT_EQ(received, QStringList{QStringLiteral("b.pdf")});

    // A receiver does not take over a socket someone answers on.
    TqvHandoverServer second(dir.path(), 3);
    EXPECT_FALSE(second.IsListening());
    EXPECT_TRUE(live.IsListening());
}

// ---- The receiver's work ------------------------------------------------------------------

class RecordingProgramServices : public TqvProgramServices
{
public:
    void ImportOnlineTakeoffJob(const QString& F) override { Calls << QStringLiteral("OLT ") + F; }
    void OpenPlanroomLinkFile(const QString& F) override { Calls << QStringLiteral("Planroom ") + F; }
    void ImportJobArchive(const QString& F) override { Calls << QStringLiteral("JobArchive ") + F; }
    // This wizard takes no folder. It has a tag of its own, so an image bundle sent to it by
    // mistake would show up in the calls.
    void NewJobWizard() override { Calls << QStringLiteral("PlainWizard"); }
    QStringList Calls;
};

// Stands in for the receiver's own services. The wizard call has to look into its folder at once,
// because the importer removes the folder as soon as the call returns.
class RecordingHandoverServices : public IqvHandoverServices
{
public:
    void ImportTemplateArchive(const QString& F) override { Calls << QStringLiteral("Templates ") + F; }
    void NewJobWizard(const QString& AName, const QString& AFolder) override
    {
        Calls << QStringLiteral("Wizard ") + AName;
        WizardFolder = AFolder;
        // Files are listed through all subfolders with names relative to the folder. Folders
        // themselves are left out, and the list is sorted below because the iterator promises no
        // order. The list grows with each wizard call; it is not cleared.
        QDirIterator it(AFolder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            WizardFiles << QDir(AFolder).relativeFilePath(it.next());
        WizardFiles.sort();
    }
    QStringList Calls;
    QString WizardFolder;
    QStringList WizardFiles;
};

// Sets up a root with one job, "House", which is not yet open, and puts recorders in place of the
// imports and dialogs. A test that needs an open job opens it itself.
class HandoverReceiverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetActionLogFolder(Log.path());
        InitializeRoot(Data.path());
        SetProgramServices(&Program);
        SetHandoverServices(&Services);
        WithoutUndo([this] {
            Jobs = Root()->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
            House = TqvTreeObject::New<TqvItem>(Jobs, false, QString(), QStringLiteral("House"));
        });
        OldTemp = qgetenv("TMPDIR");
        // The temporary folder is a subfolder of Temp rather than Temp itself, so that a file
        // written one level above it still lands where TempEntries sees it.
        QDir().mkpath(Temp.filePath(QStringLiteral("tmp")));
        qputenv("TMPDIR", QFile::encodeName(Temp.filePath(QStringLiteral("tmp"))));
    }
    void TearDown() override
    {
        // A null value means the variable was not set at all, which differs from set but empty;
        // only then is it removed instead of written back.
        if (OldTemp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", OldTemp);
        // The services are members of this fixture and die after TearDown, so the global pointers
        // to them must be cleared first or they would dangle.
        SetHandoverServices(nullptr);
        SetProgramServices(nullptr);
        SetUserScriptFolder(QString());
        FinalizeRoot();
        SetActionLogFolder(QString());
    }
    // Hands the text over as the socket does and runs the queued import.
    int Receive(const QString& AText)
    {
        // The answer comes back before the import has run, so it says nothing about the import's
        // success. Processing the events then runs the queued import, and the caller can check its
        // effects.
        const int r = ReceiveHandedOverText(AText);
        QCoreApplication::processEvents();
        return r;
    }
    // Writes a zip with the entries under exactly the names given, including names that lead out
    // of the folder. A name in ALinkEntry adds a symbolic link as the last entry. The path is
    // returned even when the archive could not be opened, but the test has failed by then.
    QString MakeBundle(const QString& AName, const QList<QPair<QByteArray, QByteArray>>& AEntries,
                       const QByteArray& ALinkEntry = QByteArray())
    {
        const QString file = Files.filePath(AName);
        int error = 0;
        zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(z, nullptr);
        if (!z)
            return file;
        // libzip does not copy the buffers and reads them only in zip_close. The list keeps the
        // bytes alive until then; without it the link's target, a temporary, would be gone too
        // early.
        QList<QByteArray> keep;
        auto add = [&](const QByteArray& AEntry, const QByteArray& AData) -> zip_int64_t {
            keep << AData;
            zip_source_t* src = zip_source_buffer(z, keep.last().constData(), zip_uint64_t(keep.last().size()), 0);
            return zip_file_add(z, AEntry.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        };
        for (const auto& [entry, data] : AEntries)
            EXPECT_GE(add(entry, data), 0) << entry.constData();
        if (!ALinkEntry.isEmpty()) {
            // In a zip a symbolic link is an entry whose content is the target path and whose Unix
            // mode says link. The mode sits in the upper 16 bits of the external attributes:
            // S_IFLNK | 0777 is 0xA1FF, so the value stored is 0xA1FF0000.
            const zip_int64_t i = add(ALinkEntry, Files.filePath(QStringLiteral("target")).toUtf8());
            zip_file_set_external_attributes(z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFLNK | 0777) << 16);
        }
        EXPECT_EQ(zip_close(z), 0);
        return file;
    }
    // Lists everything below Temp, hidden entries and subfolders included. After a clean import
    // the result is exactly "tmp", so any leftover or stray file shows up.
    QStringList TempEntries() const
    {
        QStringList r;
        QDirIterator it(Temp.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            r << QDir(Temp.path()).relativeFilePath(it.next());
        r.sort();
        return r;
    }

    // Input files are kept in Files, apart from Temp, so the bundles a test makes never appear
    // among the TempEntries.
    TempDataDir Data, Log, Files, Temp;
    QByteArray OldTemp;
    ScriptedDialogService Dialogs;
    RecordingProgramServices Program;
    RecordingHandoverServices Services;
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* House = nullptr;
};

TEST_F(HandoverReceiverTest, APlanFileGoesToPagesInOneAddPageGroupAsTheOnlySelection)
{
    // The upper-case extension and the space in the name are part of the test: the kind must be
    // recognised without regard to case, and the name must not be cut at the space.
    const QString pdf = Files.filePath(QStringLiteral("Plans 2.PDF"));
    ASSERT_TRUE(MakePdfFixture(pdf, {PdfFixturePage{}, PdfFixturePage{}}));
    Job()->Open(House);
    SelectedObjects()->SetSelectedObject(House);
    // Groups that exist already are skipped by starting the search below at this count.
    const int groups = ChangeGroupList()->Count();

    // Answered at once; the import runs from the event loop.
    EXPECT_EQ(ReceiveHandedOverText(QStringLiteral("/ADD ") + pdf), 1);
    EXPECT_EQ(House->Items()->ByName(QStringLiteral("Pages")), nullptr);
    QCoreApplication::processEvents();

    TqvTreeObject* pages = House->Items()->ByName(QStringLiteral("Pages"));
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->InheritsFrom(TqvFolder::StaticClass()));
    ASSERT_EQ(pages->Items()->Count(), 1);
    TqvTreeObject* made = pages->Items()->GetItem(0);
    EXPECT_EQ(made->Items()->Count(), 2) << "one page per sheet";
    // One "Add Page" group holds the folder and the pages (selecting a page
    // may add a group of its own after it).
    TChangeGroup* group = nullptr;
    QStringList names;
    for (int i = groups; i < ChangeGroupList()->Count(); ++i) {
        names << ChangeGroupList()->Item(i)->Name;
        if (ChangeGroupList()->Item(i)->Name == QStringLiteral("Add Page"))
            group = ChangeGroupList()->Item(i);
    }
    EXPECT_EQ(names.count(QStringLiteral("Add Page")), 1) << names.join(QLatin1Char(',')).toStdString();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->Find(ctAdded, made));
    EXPECT_TRUE(group->Posted);
    EXPECT_TRUE(group->Find(ctAdded, pages)) << "the new folder is in the same group";
    ASSERT_EQ(SelectedObjects()->Count(), 1);
    EXPECT_EQ((*SelectedObjects())[0], made);

    // A second file goes below the first in the same folder.
    EXPECT_EQ(Receive(pdf), 1);
    // The same file handed over again makes a second item; it is not matched with the first one.
    ASSERT_EQ(pages->Items()->Count(), 2);
    EXPECT_EQ((*SelectedObjects())[0], pages->Items()->GetItem(1));
}

TEST_F(HandoverReceiverTest, EveryKindThePagesReadIsAPlanFileAndKindsWithoutAReaderAreLeft)
{
    Job()->Open(House);
    QImage sheet(200, 100, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    const QString png = Files.filePath(QStringLiteral("Sketch.png"));
    ASSERT_TRUE(sheet.save(png));
    EXPECT_EQ(Receive(png), 1);
    TqvTreeObject* pages = House->Items()->ByName(QStringLiteral("Pages"));
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->Items()->Count(), 1);
    // The item takes the file's name without its extension.
    EXPECT_EQ(pages->Items()->GetItem(0)->GetName(), QStringLiteral("Sketch"));
    // A kind without a reader is still answered with 1, so the sender does not start on its own,
    // and it adds no item and shows no message.
    EXPECT_EQ(Receive(Files.writeFile(QStringLiteral("Old.dwf"), "x")), 1);
    EXPECT_EQ(pages->Items()->Count(), 1);
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

TEST_F(HandoverReceiverTest, WithoutAJobOrForAFileOfNoKnownKindNothingHappensAndTheAnswerIs1)
{
    const QString pdf = Files.filePath(QStringLiteral("a.pdf"));
    // The file is a sound PDF, so the missing job is the only reason nothing happens in the first
    // call.
    ASSERT_TRUE(MakePdfFixture(pdf, {PdfFixturePage{}}));
    EXPECT_EQ(Receive(QStringLiteral("/add ") + pdf), 1);
    Job()->Open(House);
    EXPECT_EQ(Receive(Files.writeFile(QStringLiteral("notes.txt"), "x")), 1);
    EXPECT_EQ(Receive(Files.filePath(QStringLiteral("missing.pdf"))), 1);
    EXPECT_EQ(Receive(QString()), 1);
    // A missing Pages folder and an empty one are both accepted; what matters is that no item was
    // added.
    EXPECT_EQ(House->Items()->ByName(QStringLiteral("Pages")) ? House->Items()->ByName(QStringLiteral("Pages"))->Items()->Count() : 0, 0);
    EXPECT_TRUE(Program.Calls.isEmpty());
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

// One file name and the tag of the import it must reach. The names mix upper and lower case
// because the extension is matched without regard to case.
struct DispatchCase
{
    const char* File;
    const char* Call; // empty: nothing at all
};

class HandoverDispatch : public HandoverReceiverTest, public ::testing::WithParamInterface<DispatchCase>
{
};

TEST_P(HandoverDispatch, EachKindGoesToItsImport)
{
    Job()->Open(House);
    // The path need not exist, as the recorders only note it. For "a.QVX" the expected call is
    // "Planroom /in/a.QVX": the extension chooses the import, while the path arrives with its case
    // unchanged.
    const QString file = QStringLiteral("/in/") + QString::fromLatin1(GetParam().File);
    EXPECT_EQ(Receive(QStringLiteral("/Add ") + file), 1);
    // The calls of both recorders are joined, so a file that reached a second import as well would
    // fail the comparison.
    QStringList calls = Program.Calls + Services.Calls;
    const QString expected = QString::fromLatin1(GetParam().Call);
    if (expected.isEmpty())
        EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char(',')).toStdString();
    else
        EXPECT_EQ(calls, QStringList{expected + QLatin1Char(' ') + file});
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Handover, HandoverDispatch,
    ::testing::Values(DispatchCase{"a.osx", "Planroom"}, DispatchCase{"a.VorneLink", "Planroom"},
                      DispatchCase{"a.vornepass", "Planroom"}, DispatchCase{"a.QVX", "Planroom"},
                      DispatchCase{"a.VorneJob", "JobArchive"}, DispatchCase{"a.vorneolt", "OLT"},
                      DispatchCase{"a.VorneTemplates", "Templates"}, DispatchCase{"a.vorneitems", ""},
                      DispatchCase{"a.VornePlugin", ""}, DispatchCase{"a.vorneplugins", ""}),
    [](const auto& AInfo) {
        // Test names may hold only letters, digits and underscores, so the dot is removed: "a.osx"
        // becomes "aosx".
        QString n = QString::fromLatin1(AInfo.param.File);
        n.remove(QLatin1Char('.'));
        return n.toStdString();
    });

TEST_F(HandoverReceiverTest, ARelativeNameIsRefusedWithAMessageAndNothingIsImported)
{
    Job()->Open(House);
    const QString pdf = Files.filePath(QStringLiteral("a.pdf"));
    ASSERT_TRUE(MakePdfFixture(pdf, {PdfFixturePage{}}));
    // Even a name that exists in this process's working folder.
    const QString cwd = QDir::currentPath();
    // With this working folder "a.pdf" does name an existing file, so the refusal must rest on the
    // form of the name and not on a failed lookup.
    QDir::setCurrent(Files.path());
    for (const QString& text : {QStringLiteral("a.pdf"), QStringLiteral("/add a.pdf"), QStringLiteral("in/b.vornejob")}) {
        Dialogs.Calls.clear();
        EXPECT_EQ(Receive(text), 1);
        ASSERT_EQ(Dialogs.Calls.size(), 1) << text.toStdString();
        EXPECT_EQ(Dialogs.Calls.at(0).Type, mtError);
        EXPECT_TRUE(Dialogs.Calls.at(0).Msg.contains(QStringLiteral("not a full path"))) << Dialogs.Calls.at(0).Msg.toStdString();
        // The part after the last space is the bare name: "/add a.pdf" gives "a.pdf", and a text
        // without a space gives itself. The message must therefore name the file without the
        // switch.
        EXPECT_TRUE(Dialogs.Calls.at(0).Msg.endsWith(text.section(QLatin1Char(' '), -1)));
    }
    QDir::setCurrent(cwd);
    EXPECT_TRUE(Program.Calls.isEmpty());
    EXPECT_EQ(House->Items()->ByName(QStringLiteral("Pages")), nullptr);
}

TEST_F(HandoverReceiverTest, TheImportWaitsUntilTheModalWindowHasClosed)
{
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    // The dialog is shown, not executed, so the test goes on while the window counts as modal.
    dialog.show();
    EXPECT_EQ(Receive(QStringLiteral("/in/a.vornejob")), 1);
    // Three retry intervals give the waiting import several chances to run too early.
    QTest::qWait(3 * cModalRetryMs);
    EXPECT_TRUE(Program.Calls.isEmpty()) << "an import never runs behind a modal window";
    dialog.close();
    QElapsedTimer t;
    t.start();
    // The import runs on a later retry, not on closing itself, so the test waits for it, but for 5
    // seconds at most.
    while (Program.Calls.isEmpty() && t.elapsed() < 5000)
        QTest::qWait(20);
    EXPECT_EQ(Program.Calls, QStringList{QStringLiteral("JobArchive /in/a.vornejob")});
}

TEST_F(HandoverReceiverTest, ASoundImageBundleReachesTheWizardAndItsFolderGoesAfter)
{
    // Only the last extension is dropped for the job's name, so "Second Floor.v2.vorneimages" must
    // give "Second Floor.v2".
    const QString bundle = MakeBundle(QStringLiteral("Second Floor.v2.vorneimages"),
                                      {{"plan1.png", "one"}, {"sub/", ""}, {"sub/plan2.png", "two"}});
    EXPECT_EQ(Receive(QStringLiteral("/add ") + bundle), 1);
    EXPECT_EQ(Services.Calls, QStringList{QStringLiteral("Wizard Second Floor.v2")});
    // The name is copied because the second import below overwrites the recorded folder.
    const QString first = Services.WizardFolder;
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("VorneImageImport-"))) << first.toStdString();
    EXPECT_EQ(QFileInfo(first).absolutePath(), QDir(Temp.filePath(QStringLiteral("tmp"))).absolutePath());
    // The entry "sub/" is a folder and adds no file of its own. This check comes before the second
    // import, which would append its files to the same list.
    EXPECT_EQ(Services.WizardFiles, (QStringList{QStringLiteral("plan1.png"), QStringLiteral("sub/plan2.png")}));
    EXPECT_FALSE(QFileInfo::exists(first)) << "removed after the wizard";
    EXPECT_TRUE(Dialogs.Calls.isEmpty());

    // The folder's name cannot be guessed: one made beforehand under the old
    // fixed name is neither used nor removed.
    QDir().mkpath(Temp.filePath(QStringLiteral("tmp/VorneImageImport")));
    ImportVorneImages(bundle);
    EXPECT_NE(Services.WizardFolder, first);
    EXPECT_NE(QFileInfo(Services.WizardFolder).fileName(), QStringLiteral("VorneImageImport"));
    EXPECT_EQ(TempEntries(), (QStringList{QStringLiteral("tmp"), QStringLiteral("tmp/VorneImageImport")}));
}

TEST_F(HandoverReceiverTest, ABundleBeyondTheSettingsLimitsIsRefusedWithoutExtractingAnything)
{
    ASSERT_NE(Settings(), nullptr);
    // The limits are lowered to 3 entries and 1 MB so that small bundles can exceed them.
    WithoutUndo([] {
        Settings()->SetSetting(QStringLiteral("ImageBundleMaxEntries"), Value(int32_t(3)));
        Settings()->SetSetting(QStringLiteral("ImageBundleMaxMegabytes"), Value(int32_t(1)));
    });
    struct Case
    {
        const char* Name;
        QList<QPair<QByteArray, QByteArray>> Entries;
        // Each case breaks one limit. "Large" has one entry of 1048577 bytes, one over 1 MB; it is
        // all zeros and packs to very little, so the unpacked size must count. "Together" has two
        // entries of 716800 bytes, each within the limit, but their sum of 1433600 is not.
        const char* Why;
    } cases[] = {
        {"Many.vorneimages", {{"a.png", "a"}, {"b.png", "b"}, {"c.png", "c"}, {"d.png", "d"}}, "more than 3 files"},
        {"Large.vorneimages", {{"a.png", "a"}, {"big.png", QByteArray(1024 * 1024 + 1, '\0')}}, "more than 1 MB"},
        {"Together.vorneimages",
         {{"a.png", QByteArray(700 * 1024, 'a')}, {"b.png", QByteArray(700 * 1024, 'b')}},
         "more than 1 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs.Calls.clear();
        const QString bundle = MakeBundle(QLatin1String(c.Name), c.Entries);
        ImportVorneImages(bundle);
        ASSERT_EQ(Dialogs.Calls.size(), 1);
        EXPECT_EQ(Dialogs.Calls.first().Msg, QStringLiteral("The image bundle ") + bundle +
                                                 QStringLiteral(" is not extracted: it holds ") +
                                                 QLatin1String(c.Why) + QLatin1Char('.'));
        EXPECT_EQ(Dialogs.Calls.first().Type, mtError);
        EXPECT_TRUE(Services.Calls.isEmpty()) << "no wizard";
        EXPECT_EQ(TempEntries(), QStringList{QStringLiteral("tmp")});
    }
    // Within the limits the same bundle is extracted.
    WithoutUndo([] { Settings()->SetSetting(QStringLiteral("ImageBundleMaxEntries"), Value(int32_t(4))); });
    Dialogs.Calls.clear();
    ImportVorneImages(MakeBundle(QStringLiteral("Many.vorneimages"), cases[0].Entries));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
    // Four entries pass a limit of 4, so the limit itself is still allowed. No wizard ran before
    // this, so the count comes from this bundle alone.
    EXPECT_EQ(Services.WizardFiles.size(), 4);
}

struct BadEntryCase
{
    const char* Name;
    QByteArray Entry; // "<abs>" stands for an absolute path outside the folder
    bool Link;
};

class BadImageBundles : public HandoverReceiverTest, public ::testing::WithParamInterface<BadEntryCase>
{
};

TEST_P(BadImageBundles, WriteNothingAndShowTheExtractionError)
{
    // An entry "../escape.txt" would land in "tmp", beside the import folder, and the absolute one
    // directly in Temp. Both places are covered by the TempEntries check below.
    const QString outside = Temp.filePath(QStringLiteral("escape.txt"));
    QByteArray entry = GetParam().Entry;
    // The absolute path is known only once the fixture has its folder, so the parameter carries a
    // placeholder that is filled in here.
    entry.replace("<abs>", QFile::encodeName(outside));
    // A sound entry comes first, to show that one bad entry rejects the whole bundle and that
    // nothing of the good one remains.
    QList<QPair<QByteArray, QByteArray>> entries{{"good.png", "good"}};
    if (!GetParam().Link)
        entries.append({entry, "evil"});
    const QString bundle = MakeBundle(QStringLiteral("Bad.vorneimages"), entries, GetParam().Link ? entry : QByteArray());
    Dialogs.answer(mrOk);
    EXPECT_EQ(Receive(bundle), 1);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls.first().Msg, QStringLiteral("Error extracting file:\n") + bundle + QStringLiteral("\nFile may be corrupt."));
    EXPECT_EQ(Dialogs.Calls.first().Type, mtError);
    EXPECT_EQ(Dialogs.Calls.first().Buttons, TMsgDlgButtons(mbOK));
    EXPECT_TRUE(Services.Calls.isEmpty()) << "no wizard";
    // No temporary folder is left, and nothing beside it.
    EXPECT_EQ(TempEntries(), QStringList{QStringLiteral("tmp")});
    EXPECT_FALSE(QFileInfo::exists(outside));
}

// The first two cases climb out by "..", the second only after entering a subfolder. A backslash
// is an ordinary character in a Unix file name, yet such an entry must be refused as well.
INSTANTIATE_TEST_SUITE_P(Handover, BadImageBundles,
                         ::testing::Values(BadEntryCase{"ParentFolder", "../escape.txt", false},
                                           BadEntryCase{"DeepParent", "sub/../../escape.txt", false},
                                           BadEntryCase{"Backslashes", "..\\escape.txt", false},
                                           BadEntryCase{"Absolute", "<abs>", false},
                                           BadEntryCase{"Link", "link.png", true}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST_F(HandoverReceiverTest, ACorruptBundleOrAFolderThatCannotBeMadeShowsItsError)
{
    const QString corrupt = Files.writeFile(QStringLiteral("Broken.vorneimages"), "not a zip");
    ImportVorneImages(corrupt);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls.first().Msg, QStringLiteral("Error extracting file:\n") + corrupt + QStringLiteral("\nFile may be corrupt."));

    // The temporary folder is a file: the folder cannot be made.
    const QString notAFolder = Files.writeFile(QStringLiteral("tmpfile"), "x");
    // No folder can be made below a regular file, whatever rights the user has, so this fails even
    // for root. TearDown puts the variable back.
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
    // The bundle is the corrupt one again, yet the folder's error is expected: the folder is made
    // before the archive's content is judged.
    ImportVorneImages(corrupt);
    ASSERT_EQ(Dialogs.Calls.size(), 2);
    EXPECT_EQ(Dialogs.Calls.last().Msg, QStringLiteral("Error creating temporary folder: \n") + notAFolder
                                            + QStringLiteral("\nYou may not have sufficient rights."));
    EXPECT_TRUE(Services.Calls.isEmpty());
}

TEST_F(HandoverReceiverTest, AScriptFileIsCopiedIntoTheScriptFolderAfterAskingToOverwrite)
{
    // The test does not make this folder itself, so the import has to create it before copying.
    const QString folder = Files.filePath(QStringLiteral("Scripts"));
    SetUserScriptFolder(folder);
    const QString script = Files.writeFile(QStringLiteral("in/Tool.vornescript"), "first");
    EXPECT_EQ(Receive(script), 1);
    const QString target = QDir(folder).filePath(QStringLiteral("Tool.vornescript"));
    EXPECT_EQ(readFile(target), QStringLiteral("first"));
    EXPECT_TRUE(Dialogs.Calls.isEmpty());

    // The source now differs from the copy, so the target's content tells whether it was
    // overwritten.
    Files.writeFile(QStringLiteral("in/Tool.vornescript"), "second");
    // The answer must be set before the hand-over, because the question is asked while Receive
    // runs the import.
    Dialogs.answer(mrNo);
    EXPECT_EQ(Receive(script), 1);
    ASSERT_EQ(Dialogs.Calls.size(), 1);
    EXPECT_EQ(Dialogs.Calls.first().Msg, QStringLiteral("File already exists.\nTool.vornescript\nOverwrite?"));
    EXPECT_EQ(Dialogs.Calls.first().Type, mtConfirmation);
    EXPECT_EQ(Dialogs.Calls.first().Buttons, TMsgDlgButtons(mbYes | mbNo));
    EXPECT_EQ(readFile(target), QStringLiteral("first"));

    Dialogs.answer(mrYes);
    EXPECT_EQ(Receive(script), 1);
    EXPECT_EQ(readFile(target), QStringLiteral("second"));
}

} // namespace
