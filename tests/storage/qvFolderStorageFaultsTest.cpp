// The folder storage when the disk or the files work against it: a full
// disk during a save, records and payloads that are links, pipes or devices,
// what a killed run leaves behind, objects that cannot be stored, garbage
// records, and saves killed at random moments.
#include "app/qvStartup.h"
#include "ScriptedDialogService.h"
#include "qvFolderStorageFixture.h"
#include "TempDataDir.h"
#include "base/qvActionLog.h"
#include "base/qvFiles.h"
#include "base/qvNumberFormat.h"
#include "base/qvWholeFile.h"
#include "model/qvItems.h"
#include "model/qvObjectXML.h"
#include "model/qvPropertyKinds.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvRoot.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// This file's declarations stay in a namespace of their own: the test
// programs compile several files as one unit.
namespace qvFolderStorageFaultsTestFile {

namespace {

// Runs AWork in a forked child and gives its exit code (-1 when it did not
// exit by itself). The child never returns into the test.
int RunInChild(const std::function<int()>& AWork)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = AWork();
        } catch (...) {
            code = 98;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FolderStorageFaultsTest : public FolderStorageFixture
{
protected:
    // A storage on the same folder that has read nothing yet: the next start.
    void Restart()
    {
        delete Store;
        Store = FreshStorage(Root);
    }
    static QByteArray ReadBytes(const QString& AFile)
    {
        QFile f(AFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int BoxesContaining(const QString& AText) const
    {
        int n = 0;
        for (const auto& c : Dialogs.Calls)
            n += c.Msg.contains(AText) ? 1 : 0;
        return n;
    }
    static QStringList NamesOf(TqvTreeObject* AObject)
    {
        QStringList names;
        for (int i = 0; i < AObject->Items()->Count(); ++i)
            names << AObject->Items()->GetItem(i)->GetName();
        names.sort();
        return names;
    }

    ScriptedDialogService Dialogs;
    TempDataDir Outside;
};

// ---- A full disk -----------------------------------------------------------------------------

// The child fills the disk while it saves; it reports through its exit code:
// bit 0 the object is on the retry list with a reason, bit 1 exactly one
// message, bit 2 the object is still modified.
int SaveOnAFullDisk(TqvTreeObject* AWalls, const ScriptedDialogService& ADialogs)
{
    AWalls->Properties()->New(TqvTextProperty::StaticClass(), "Note", QString(64 * 1024, QLatin1Char('x')));
    AWalls->Save();
    int code = 0;
    if (CouldntSaveList().contains(AWalls->GetGUID()) && !CouldntSaveReason(AWalls->GetGUID()).isEmpty())
        code |= 1;
    if (ADialogs.Calls.size() == 1 && ADialogs.Calls.first().Msg.contains("Unable to save file: "))
        code |= 2;
    if (AWalls->GetModified())
        code |= 4;
    return code;
}

TEST_F(FolderStorageFaultsTest, AFullDiskKeepsTheOldRecordAndListsTheObject)
{
    TqvTreeObject* walls = Item(Store, "Walls");
    walls->Properties()->New(TqvTextProperty::StaticClass(), "Note", "old");
    walls->Save();
    const QString file = Folder("Walls/Data.xml");
    const QByteArray before = Data.readFile("store/Walls/Data.xml");
    ASSERT_FALSE(before.isEmpty());

    // A file size limit stands for the full disk: writes beyond it fail.
    const int code = RunInChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {16 * 1024, 16 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return SaveOnAFullDisk(walls, Dialogs);
    });
    EXPECT_EQ(code, 7);
    EXPECT_EQ(Data.readFile("store/Walls/Data.xml"), before);
    EXPECT_EQ(StoredFormula(file, "Note"), "old");
    EXPECT_EQ(QDir(Folder("Walls")).entryList(QDir::Files | QDir::Hidden), QStringList{"Data.xml"});
}

TEST_F(FolderStorageFaultsTest, AFullFileSystemKeepsTheOldRecordAndListsTheObject)
{
    // A small file system of its own, where mounting is allowed.
    const QString mountPoint = Data.filePath("small");
    QDir().mkpath(mountPoint);
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "mounting a small file system needs privileges this run does not have";
    struct Unmount
    {
        QString Path;
        ~Unmount() { ::umount2(QFile::encodeName(Path).constData(), MNT_DETACH); }
    } unmount{mountPoint};
    delete Store;
    Root = mountPoint + QStringLiteral("/store");
    Store = NewStorage(Root);
    TqvTreeObject* walls = Item(Store, "Walls");
    walls->Properties()->New(TqvTextProperty::StaticClass(), "Note", "old");
    walls->Save();
    const QString file = Folder("Walls/Data.xml");
    QFile before(file);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();
    // Fill what is left.
    {
        QFile filler(mountPoint + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    EXPECT_EQ(SaveOnAFullDisk(walls, Dialogs), 7);
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
}

// ---- Links, pipes and devices ------------------------------------------------------------------

struct SpecialRecordCase
{
    const char* Label;
    // Makes the special file at APath; AOutside is a file outside the data
    // folder the case may point at.
    std::function<bool(const QString& APath, const QString& AOutside)> Make;
};

const SpecialRecordCase cSpecialRecords[] = {
    {"outside link",
     [](const QString& APath, const QString& AOutside) { return QFile::link(AOutside, APath); }},
    {"pipe", [](const QString& APath, const QString&) { return ::mkfifo(QFile::encodeName(APath), 0666) == 0; }},
    {"device link", [](const QString& APath, const QString&) { return QFile::link("/dev/null", APath); }},
};

TEST_F(FolderStorageFaultsTest, RecordsThatAreLinksPipesOrDevicesAreKeptAsideUnread)
{
    const QByteArray outsideText = "<Item Class=\"Item\" Name=\"Outside\"/>";
    const QString outside = Outside.writeFile("target.xml", outsideText);
    for (const auto& c : cSpecialRecords) {
        SCOPED_TRACE(c.Label);
        const QString sub = QString::fromUtf8(c.Label).replace(' ', '_');
        QDir().mkpath(Folder(sub));
        ASSERT_TRUE(c.Make(Folder(sub + "/Data.xml"), outside));
    }
    // The load neither blocks on the pipe nor reads through the links.
    Restart();
    Store->LoadTree();
    for (const auto& c : cSpecialRecords) {
        SCOPED_TRACE(c.Label);
        const QString sub = QString::fromUtf8(c.Label).replace(' ', '_');
        EXPECT_EQ(FileKindOf(Folder(sub + "/Data.unreadable.xml")), fkSpecial);
        EXPECT_EQ(BoxesContaining(Folder(sub + "/Data.xml")), 1);
        // Saved afresh as a plain record of its own.
        TqvTreeObject* o = Store->FindObject(sub);
        ASSERT_NE(o, nullptr);
        o->SetModified(true);
        o->Save();
        EXPECT_EQ(FileKindOf(Folder(sub + "/Data.xml")), fkRegular);
    }
    EXPECT_EQ(Outside.readFile("target.xml"), outsideText);
    struct stat st;
    ASSERT_EQ(::lstat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(FolderStorageFaultsTest, SavingNeverWritesThroughALinkOrIntoADevice)
{
    const QByteArray outsideText = "outside, untouched";
    const QString outside = Outside.writeFile("target.xml", outsideText);
    TqvTreeObject* walls = Item(Store, "Walls");
    walls->Save();
    for (const auto& c : cSpecialRecords) {
        SCOPED_TRACE(c.Label);
        const QString record = Folder("Walls/Data.xml");
        QFile::remove(record);
        ASSERT_TRUE(c.Make(record, outside));
        walls->SetModified(true);
        walls->Save();
        EXPECT_EQ(FileKindOf(record), fkRegular);
        EXPECT_EQ(StoredFormula(record, "Name"), "Walls");
        EXPECT_EQ(BoxesContaining(record), 1);
        Dialogs.Calls.clear();
        for (const QString& kept : QDir(Folder("Walls")).entryList({"Data.unreadable*"}, QDir::System | QDir::Files))
            QFile::remove(Folder("Walls/" + kept));
    }
    EXPECT_EQ(Outside.readFile("target.xml"), outsideText);
    struct stat st;
    ASSERT_EQ(::lstat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A payload file that is a link is replaced, never written through.
    LargePropertyHooks().FileType = [](TqvLargeFileProperty*) { return QStringLiteral("pdf"); };
    auto* plan = static_cast<TqvLargeFileProperty*>(
        walls->Properties()->New(TqvLargeFileProperty::StaticClass(), "Plan", QString()));
    const QString payload = Folder("Walls/" + plan->GetGUID() + ".pdf");
    ASSERT_TRUE(QFile::link(outside, payload));
    QByteArray bytes("%PDF-1.4 payload");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Store->SaveLargeFile(plan, &buffer);
    EXPECT_EQ(FileKindOf(payload), fkRegular);
    EXPECT_EQ(Data.readFile("store/Walls/" + plan->GetGUID() + ".pdf"), bytes);
    EXPECT_EQ(Outside.readFile("target.xml"), outsideText);
}

TEST_F(FolderStorageFaultsTest, StartUpDoesNotBlockOnAPipeInTheRootFolder)
{
    QDir().mkpath(Data.filePath("root/Pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(Data.filePath("root/Pipe/Data.xml")), 0666), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(Data.filePath("root/Data.xml")), 0666), 0);
    InitializeRoot(Data.filePath("root"));
    ASSERT_NE(::Root(), nullptr);
    EXPECT_NE(::Root()->FindObject("Settings"), nullptr);
    EXPECT_EQ(BoxesContaining(Data.filePath("root/Pipe/Data.xml")), 1);
    EXPECT_EQ(BoxesContaining(Data.filePath("root/Data.xml")), 1);
    FinalizeRoot();
}

// ---- What a killed run leaves ------------------------------------------------------------------

TEST_F(FolderStorageFaultsTest, LeftoversOfAKilledRunGoAtTheNextStartOthersStay)
{
    TqvTreeObject* walls = Item(Store, "Walls");
    Store->SaveTree();
    walls->Save();
    Data.writeFile("store/Walls/Data.xml.Ab12Cd", "half a record");
    Data.writeFile("store/Data.xml.q9Z8x7", "half a record");
    Data.writeFile("store/.new:abcd1234/Data.xml", "<Item Class=\"Item\" Name=\"Half\"/>");
    Data.writeFile("store/.trash:session/{11111111-2222-3333-4444-555555555555}/Data.xml", "<Item/>");
    // Names that are not this program's own stay.
    Data.writeFile("store/Walls/Data.xml.bak", "user's copy");
    Data.writeFile("store/Walls/notes.txt.Ab12Cd", "user's file");
    Data.writeFile("store/Walls/Data.xml.toolong1", "user's file");
    Restart();
    Store->LoadTree();
    EXPECT_EQ(NamesOf(Store), QStringList{"Walls"});
    EXPECT_FALSE(QFileInfo::exists(Folder("Walls/Data.xml.Ab12Cd")));
    EXPECT_FALSE(QFileInfo::exists(Folder("Data.xml.q9Z8x7")));
    EXPECT_FALSE(QFileInfo::exists(Folder(".new:abcd1234")));
    EXPECT_FALSE(QFileInfo::exists(Folder(".trash:session")));
    EXPECT_TRUE(QFileInfo::exists(Folder("Walls/Data.xml.bak")));
    EXPECT_TRUE(QFileInfo::exists(Folder("Walls/notes.txt.Ab12Cd")));
    EXPECT_TRUE(QFileInfo::exists(Folder("Walls/Data.xml.toolong1")));
}

TEST_F(FolderStorageFaultsTest, ANewObjectsFolderAppearsWithItsRecord)
{
    // Whatever saves first, the record or a payload, the folder that
    // appears holds the record; nothing is left under a working name.
    LargePropertyHooks().FileType = [](TqvLargeFileProperty*) { return QStringLiteral("pdf"); };
    TqvTreeObject* jobs = Item(Store, "Jobs");
    TqvTreeObject* smith = Item(jobs, "Smith");
    auto* plan = static_cast<TqvLargeFileProperty*>(
        smith->Properties()->New(TqvLargeFileProperty::StaticClass(), "Plan", QString()));
    QByteArray bytes("%PDF-1.4");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Store->SaveLargeFile(plan, &buffer);
    EXPECT_TRUE(QFileInfo(Folder("Jobs/Data.xml")).isFile());
    EXPECT_TRUE(QFileInfo(Folder("Jobs/Smith/Data.xml")).isFile());
    Item(smith, "Walls")->Save();
    EXPECT_TRUE(QFileInfo(Folder("Jobs/Smith/Walls/Data.xml")).isFile());
    QDirIterator it(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        EXPECT_FALSE(it.next().contains(".new:")) << it.filePath().toStdString();
}

// A stored object staged again takes every write into a copy of its folder:
// its own folder stays as it was until the commit swaps the two in one
// step, and an abort drops the copy.
TEST_F(FolderStorageFaultsTest, AStagedStoredObjectChangesOutOfSightUntilItsCommit)
{
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "commit" : "abort");
        TqvTreeObject* walls = Item(Store, "Walls");
        TqvTreeObject* door = Item(walls, "Door");
        TqvProperty* mark = door->Properties()->New(TqvTextProperty::StaticClass(), "Mark", "stored");
        Store->SaveTree();
        walls->SaveTree();
        const QByteArray doorBefore = ReadBytes(Folder("Walls/Door/Data.xml"));
        ASSERT_FALSE(doorBefore.isEmpty());
        {
            TqvStagedObject staged(walls);
            mark->SetFormula("staged");
            door->Save();
            Item(walls, "Window")->Save();
            EXPECT_EQ(ReadBytes(Folder("Walls/Door/Data.xml")), doorBefore);
            EXPECT_FALSE(QFileInfo::exists(Folder("Walls/Window")));
            if (commit)
                staged.Commit();
            else
                staged.Abort();
        }
        EXPECT_EQ(QFileInfo::exists(Folder("Walls/Window/Data.xml")), commit);
        EXPECT_EQ(QDir(Root).entryList({".new:*", ".old:*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        EXPECT_EQ(StoredFormula(Folder("Walls/Door/Data.xml"), "Mark"), commit ? "staged" : "stored");
        // The object is stored in its own folder again.
        mark->SetFormula("later");
        door->Save();
        EXPECT_EQ(StoredFormula(Folder("Walls/Door/Data.xml"), "Mark"), "later");
        Restart();
        Store->LoadTree();
        EXPECT_EQ(NamesOf(Store), QStringList{"Walls"});
        DelTreeW(Folder("Walls"));
        Restart();
    }
}

// Where the file system cannot swap two folders, the stored folder steps
// aside as ".old:<name>" for a moment: a run killed then gets it back at
// the next start, and one killed after the swap loses only the old copy.
TEST_F(FolderStorageFaultsTest, AFolderSetAsideForItsCopyIsBackAfterAKill)
{
    struct Case
    {
        const char* Name;
        bool CopyInPlace;
        const char* Expected;
    } cases[] = {{"killed between the renames", false, "old"}, {"killed after the swap", true, "new"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TqvTreeObject* walls = Item(Store, "Walls");
        TqvProperty* mark = walls->Properties()->New(TqvTextProperty::StaticClass(), "Mark", "old");
        Store->SaveTree();
        ASSERT_TRUE(QDir().mkdir(Folder(".old:Walls")));
        ASSERT_TRUE(QFile::copy(Folder("Walls/Data.xml"), Folder(".old:Walls/Data.xml")));
        if (c.CopyInPlace) {
            mark->SetFormula("new");
            walls->Save();
        } else
            ASSERT_TRUE(DelTreeW(Folder("Walls")));
        Restart();
        Store->LoadTree();
        EXPECT_EQ(NamesOf(Store), QStringList{"Walls"});
        EXPECT_EQ(StoredFormula(Folder("Walls/Data.xml"), "Mark"), QString::fromLatin1(c.Expected));
        EXPECT_FALSE(QFileInfo::exists(Folder(".old:Walls")));
        DelTreeW(Folder("Walls"));
        Restart();
    }
}

// ---- Objects that cannot be stored -----------------------------------------------------------

TEST_F(FolderStorageFaultsTest, AnObjectWhoseFolderCannotBeMadeIsListedAndReported)
{
    // A regular file where a folder must go stops even the superuser.
    delete Store;
    Data.writeFile("blocker", "a file");
    Root = Data.filePath("blocker/store");
    Store = NewStorage(Root);
    TqvTreeObject* walls = Item(Store, "Walls");
    walls->Save();
    EXPECT_TRUE(CouldntSaveList().contains(walls->GetGUID()));
    EXPECT_FALSE(CouldntSaveReason(walls->GetGUID()).isEmpty());
    EXPECT_TRUE(walls->GetModified());
    EXPECT_EQ(BoxesContaining("Unable to save file: " + Folder("Walls/Data.xml")), 1);
    EXPECT_EQ(Data.readFile("blocker"), "a file");
}

TEST_F(FolderStorageFaultsTest, ANameWithANulCharacterIsRefused)
{
    TqvTreeObject* walls = Item(Store, "Walls");
    walls->SetName(QStringLiteral("Wa") + QChar(0) + QStringLiteral("lls"));
    EXPECT_EQ(walls->GetName(), "Walls");
    EXPECT_EQ(BoxesContaining("NUL"), 1);
    walls->SetNameUnique(QStringLiteral("Door") + QChar(0));
    EXPECT_EQ(walls->GetName(), "Walls");
    EXPECT_EQ(BoxesContaining("NUL"), 2);
    walls->Save();
    EXPECT_TRUE(QFileInfo(Folder("Walls/Data.xml")).isFile());
    // A name that reached the record otherwise never cuts the folder path.
    EXPECT_EQ(FolderNameForName(QStringLiteral("A") + QChar(0) + QStringLiteral("B")), "A%00B");
    // Nor does any other control character (names given by other programs).
    EXPECT_EQ(FolderNameForName(QStringLiteral("A\tB\x1B[2JC\x7F")), "A%09B%1B[2JC%7F");
}

// ---- Saves killed at random moments ------------------------------------------------------------

TEST_F(FolderStorageFaultsTest, SavesKilledAtRandomLeaveOldOrNewRecordsOnly)
{
    const QStringList fixed{"Alpha", "Beta", "Gamma"};
    for (const QString& name : fixed) {
        TqvTreeObject* o = Item(Store, name);
        o->Properties()->New(TqvTextProperty::StaticClass(), "Gen", "0");
        o->Properties()->New(TqvTextProperty::StaticClass(), "Body", "0;");
    }
    TqvTreeObject* added = Item(Store, "Added");
    Store->SaveTree();
    auto body = [](const QString& AGen) { return QString(AGen + QLatin1Char(';')).repeated(400); };

    QElapsedTimer clock;
    clock.start();
    constexpr int cTrials = 50;
    for (int trial = 0; trial < cTrials; ++trial) {
        SCOPED_TRACE(trial);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The program: saving in a loop until it is killed.
            ::close(ready[0]);
            const QString prefix = QString::number(trial) + QLatin1Char('-');
            if (::write(ready[1], "r", 1) != 1)
                ::_exit(97);
            for (int gen = 1;; ++gen) {
                for (int i = 0; i < Store->Items()->Count(); ++i) {
                    TqvTreeObject* o = Store->Items()->GetItem(i);
                    if (o == added)
                        continue;
                    const QString g = prefix + QString::number(gen);
                    o->Properties()->ByName("Gen")->SetFormula(g);
                    o->Properties()->ByName("Body")->SetFormula(body(g));
                    o->Save();
                }
                Item(added, prefix + QString::number(gen))->Save();
            }
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::usleep(useconds_t(QRandomGenerator::global()->bounded(1000, 30000)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        // The next start.
        Restart();
        Store->LoadTree();
        EXPECT_EQ(NamesOf(Store), (QStringList{"Added", "Alpha", "Beta", "Gamma"}));
        for (const QString& name : fixed) {
            TqvTreeObject* o = Store->FindObject(name);
            ASSERT_NE(o, nullptr);
            ASSERT_TRUE(o->Loaded());
            const QString gen = o->Properties()->GetFormula("Gen");
            EXPECT_EQ(o->Properties()->GetFormula("Body"), gen == "0" ? QStringLiteral("0;") : body(gen)) << name.toStdString();
        }
        added = Store->FindObject("Added");
        ASSERT_NE(added, nullptr);
        // Every added object is one the program made: its class and record.
        for (int i = 0; i < added->Items()->Count(); ++i) {
            TqvTreeObject* o = added->Items()->GetItem(i);
            EXPECT_TRUE(o->InheritsFrom(TqvItem::StaticClass())) << o->GetName().toStdString();
            EXPECT_TRUE(o->GetName().contains('-')) << o->GetName().toStdString();
        }
        QDirIterator it(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            EXPECT_FALSE(it.fileName().startsWith(".new:") ||
                         IsWholeFileTempName(it.fileName(), QStringLiteral("Data.xml")))
                << path.toStdString();
        }
        if (HasFailure())
            break;
    }
    EXPECT_LT(clock.elapsed(), 60000);
}

} // namespace

} // namespace qvFolderStorageFaultsTestFile
