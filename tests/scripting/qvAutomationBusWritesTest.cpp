// Writes of outside callers on the session bus (the tests run under
// dbus-run-session) reach the disk before their calls answer: jobs, folders
// and templates made in a nested folder storage outside any job, a job made
// and filled call after call, writes while the program cannot write yet,
// and writes whose record cannot be written, which fail with an error that
// names the file and leave the tree as the disk has it.
#include "qvScriptFunctionsTestSupport.h"
#include "qvBusCaller.h"
#include "Quarvelle9Proxy.h"
#include "base/qvActionLog.h"
#include "model/qvChangeGroups.h"
#include "model/qvSettings.h"
#include "model/qvTextProperty.h"
#include "scripting/com/qvAutomationService.h"
#include "storage/qvFolderStorage.h"
#include "storage/qvXMLStorage.h"

#include <QDir>
#include <QFile>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusPendingReply>
#include <QtTest/QTest>

#include <functional>

namespace automation_bus_writes {

using Client = BusCaller;

// A data folder with a nested folder storage "Local" holding "Jobs" and
// "Templates\Standard", as a fresh installation has it, stored on disk and
// read back as the program reads it at its start.
class AutomationBusWritesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeRoot(Data.path());
        TqvTreeObject* storages = Root()->Items()->FindOrNew(QStringLiteral("Storages"), TqvFolder::StaticClass());
        auto* local = TqvTreeObject::New<TqvFolderStorage>(storages, false, QString(), QStringLiteral("Local"));
        local->Properties()->SetValue(QStringLiteral("Folder"), Value(Data.filePath(QStringLiteral("Local Jobs"))));
        local->Items()->FindOrNew(QStringLiteral("Jobs"), TqvFolder::StaticClass());
        TqvTreeObject* templates = local->Items()->FindOrNew(QStringLiteral("Templates"), TqvFolder::StaticClass());
        templates->Items()->FindOrNew(QStringLiteral("Standard"), TqvItem::StaticClass());
        PostChanges();
        Restart();
        ResetChangeGroups();
        ASSERT_TRUE(AutomationService() && AutomationService()->Registered()) << "no session bus: run under dbus-run-session";
    }
    void TearDown() override
    {
        ResetChangeGroups();
        FinalizeRoot();
    }
    // A fresh start on the same data folder.
    void Restart()
    {
        FinalizeRoot();
        InitializeRoot(Data.path());
    }
    // The folder a stored object's record lies in, found by walking the
    // records on disk by their names (nothing of the tree in memory is used).
    QString StoredFolder(const QString& ABase, const QStringList& ANames) const
    {
        QString folder = ABase;
        for (const QString& name : ANames) {
            QString found;
            for (const QString& sub : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QString record = QDir(folder).filePath(sub + QStringLiteral("/Data.xml"));
                if (StoredName(record) == name)
                    found = QDir(folder).filePath(sub);
            }
            if (found.isEmpty())
                return QString();
            folder = found;
        }
        return folder;
    }
    static QString StoredName(const QString& AFile)
    {
        QFile f(AFile);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        const QByteArray text = f.readAll();
        const qsizetype at = text.indexOf(" Name=\"");
        if (at < 0)
            return QString();
        const qsizetype end = text.indexOf('"', at + 7);
        return QString::fromUtf8(text.mid(at + 7, end - at - 7));
    }
    // Whether the record of an object below the local storage holds a text.
    bool StoredLocally(const QStringList& ANames, const QByteArray& AText = QByteArray()) const
    {
        const QString folder = StoredFolder(Data.filePath(QStringLiteral("Local Jobs")), ANames);
        if (folder.isEmpty())
            return false;
        QFile f(QDir(folder).filePath(QStringLiteral("Data.xml")));
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(AText);
    }
    static TqvTreeObject* At(const QString& APath) { return Root()->FindObject(APath); }

    TempDataDir Data;
    ScriptedDialogService Dialogs;
};

TEST_F(AutomationBusWritesTest, JobsMadeOutsideAJobAreStoredWhenTheirCallsAnswerWhateverThePause)
{
    Client c(QStringLiteral("writes-jobs"));
    const QStringList names{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")};
    for (const QString& name : names) {
        const QString made = Client::Ok(c.App->NewItem(QStringLiteral("\\Storages\\Local\\Jobs"), QStringLiteral("Job"), name)).value().path();
        EXPECT_NE(made, QStringLiteral("/"));
        EXPECT_TRUE(StoredLocally({QStringLiteral("Jobs"), name})) << name.toStdString();
        // A pause between calls, the program's loop running meanwhile.
        QTest::qWait(300);
    }
    Restart();
    for (const QString& name : names)
        EXPECT_TRUE(At(QStringLiteral("\\Storages\\Local\\Jobs\\") + name)) << name.toStdString();
    EXPECT_TRUE(Dialogs.Calls.isEmpty());
}

TEST_F(AutomationBusWritesTest, AJobMadeAndFilledWithoutPausesIsStored)
{
    Client c(QStringLiteral("writes-filled"));
    Client::Ok(c.App->NewItem(QStringLiteral("\\Storages\\Local\\Jobs"), QStringLiteral("Job"), QStringLiteral("Alpha")));
    EXPECT_TRUE(Client::Ok(c.App->OpenJob(QStringLiteral("\\Storages\\Local\\Jobs\\Alpha"))).value());
    Client::Ok(c.App->NewItem(QStringLiteral("\\Job"), QStringLiteral("Wall"), QStringLiteral("Wall")));
    Client::Ok(c.App->SetPropertyFormula(QStringLiteral("\\Job\\Wall"), QStringLiteral("Height"), QStringLiteral("12")));
    EXPECT_TRUE(StoredLocally({QStringLiteral("Jobs"), QStringLiteral("Alpha"), QStringLiteral("Wall")}, "12"));
    Client::Ok(c.App->CloseJob());
    EXPECT_TRUE(StoredLocally({QStringLiteral("Jobs"), QStringLiteral("Alpha"), QStringLiteral("Wall")}, "12"));
    Restart();
    TqvTreeObject* wall = At(QStringLiteral("\\Storages\\Local\\Jobs\\Alpha\\Wall"));
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->Properties()->GetFormula(QStringLiteral("Height")), QStringLiteral("12"));
    EXPECT_FALSE(GetActionLogText().contains(QStringLiteral("GetFolderPathToObject returned false in DoLoadObjectChildrenNXML: \\Storages\\Local\\Jobs\\Alpha")));
}

TEST_F(AutomationBusWritesTest, AFolderAndATemplateMadeBackToBackAreStored)
{
    Client c(QStringLiteral("writes-folder"));
    Client::Ok(c.App->NewItem(QStringLiteral("\\Storages\\Local\\Jobs"), QStringLiteral("Folder"), QStringLiteral("Archive")));
    Client::Ok(c.App->NewItem(QStringLiteral("\\Storages\\Local\\Templates\\Standard"), QStringLiteral("Template"),
                              QStringLiteral("Footing")));
    EXPECT_TRUE(StoredLocally({QStringLiteral("Jobs"), QStringLiteral("Archive")}));
    EXPECT_TRUE(StoredLocally({QStringLiteral("Templates"), QStringLiteral("Standard"), QStringLiteral("Footing")}));
    Restart();
    EXPECT_TRUE(At(QStringLiteral("\\Storages\\Local\\Jobs\\Archive")));
    EXPECT_TRUE(At(QStringLiteral("\\Storages\\Local\\Templates\\Standard\\Footing")));
}

// A storage that writes one file for all its records writes it at the end
// of the posting: a file that cannot be written still fails the call, with
// no box holding it, and the object made is taken back.
TEST_F(AutomationBusWritesTest, AnXMLStoragesFailedWriteAnswersAnErrorAndIsUndone)
{
    const QString blocked = Data.filePath(QStringLiteral("blocked"));
    {
        QFile f(blocked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString file = blocked + QStringLiteral("/notes.xml");
    TqvTreeObject* storages = At(QStringLiteral("\\Storages"));
    auto* notes = TqvTreeObject::New<TqvXMLStorage>(storages, false, QString(), QStringLiteral("Notes"));
    notes->Properties()->ByName(QStringLiteral("FileName"))->SetFormula(file);
    ResetChangeGroups();
    Dialogs.Calls.clear();

    Client c(QStringLiteral("writes-xml"));
    for (int round = 0; round < 2; ++round) {
        const QDBusPendingReply<QDBusObjectPath> r =
            Client::Done(c.App->NewItem(QStringLiteral("\\Storages\\Notes"), QString(), QStringLiteral("Door")));
        ASSERT_TRUE(r.isError());
        EXPECT_EQ(r.error().name(), QLatin1String("org.quarvelle.Quarvelle9.Error.WriteFailed"));
        EXPECT_TRUE(r.error().message().contains(file)) << r.error().message().toStdString();
        EXPECT_FALSE(notes->Items()->ByName(QStringLiteral("Door")));
    }
    EXPECT_TRUE(Dialogs.Calls.isEmpty()) << Dialogs.Calls.first().Msg.toStdString();
    EXPECT_FALSE(ChangeGroupList()->Last() && ChangeGroupList()->Last()->Open());
}

// The open job House with Takeoff\Wall (its "Note" reads "before"), stored.
class AutomationBusOpenJobTest : public AutomationBusWritesTest
{
public:
    void SetUp() override
    {
        AutomationBusWritesTest::SetUp();
        TqvTreeObject* jobs = At(QStringLiteral("\\Storages\\Local\\Jobs"));
        ASSERT_TRUE(jobs);
        House = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
        TqvTreeObject* takeoff = TqvTreeObject::New<TqvFolder>(House, false, QString(), QStringLiteral("Takeoff"));
        Wall = TqvTreeObject::New<TqvItem>(takeoff, false, QString(), QStringLiteral("Wall"));
        Wall->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), QStringLiteral("before"));
        PostChanges();
        Job()->Open(House);
        PostChanges();
        ResetChangeGroups();
        Dialogs.Calls.clear();
    }
    void TearDown() override
    {
        StartingUp = false;
        if (Job() && Job()->LinkedObject())
            Job()->Close();
        AutomationBusWritesTest::TearDown();
    }
    QString FolderOf(TqvTreeObject* AObject) const
    {
        QString folder;
        auto* storage = dynamic_cast<TqvFolderStorage*>(TqvStorage::NearestStorage(AObject, true));
        return storage && storage->GetFolderPathToObject(AObject, folder, false) ? folder : QString();
    }
    QByteArray Record(TqvTreeObject* AObject) const
    {
        QFile f(QDir(FolderOf(AObject)).filePath(QStringLiteral("Data.xml")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no record>");
    }
    QString Note() const { return Wall->Properties()->GetFormula(QStringLiteral("Note")); }
    TqvTreeObject* House = nullptr;
    TqvTreeObject* Wall = nullptr;
};

// While the program starts up it opens the last job with change recording
// locked: a write then would be made in memory and never stored.
TEST_F(AutomationBusOpenJobTest, AWriteWhileTheProgramStartsUpIsBusyOrStored)
{
    Client c(QStringLiteral("writes-startup"));
    StartingUp = true;
    LockChanges(true);
    EXPECT_TRUE(Client::Ok(c.App->IsJobOpen()).value());
    const QDBusPendingReply<> early =
        Client::Done(c.App->SetPropertyFormula(QStringLiteral("\\Job\\Takeoff\\Wall"), QStringLiteral("Note"), QStringLiteral("early")));
    LockChanges(false);
    StartingUp = false;
    if (early.isError()) {
        EXPECT_EQ(early.error().name(), QLatin1String(cAutomationBusyError));
        EXPECT_EQ(Note(), QStringLiteral("before"));
    } else {
        EXPECT_TRUE(Record(Wall).contains("early")) << "answered but not stored: " << Record(Wall).toStdString();
    }
    // Once the program has started, the same write is stored when it answers.
    Client::Ok(c.App->SetPropertyFormula(QStringLiteral("\\Job\\Takeoff\\Wall"), QStringLiteral("Note"), QStringLiteral("later")));
    EXPECT_TRUE(Record(Wall).contains("later")) << Record(Wall).toStdString();
}

// A storage whose writes fail, as a read-only folder or a full disk makes
// it: the tests run as root, whom permissions do not stop, so the place of
// a record or a folder is taken by something that cannot be written over (a
// folder where the record file goes, a file where a folder goes).
struct FailingWriteCase
{
    const char* Label;
    // Makes the writes below the job fail; gives the file the error names.
    std::function<QString(AutomationBusOpenJobTest&)> Break;
    // The call, and whether the tree shows what the disk holds afterwards.
    std::function<QDBusPendingReply<>(Client&)> Call;
    std::function<bool(AutomationBusOpenJobTest&)> AsStored;
};

TEST_F(AutomationBusOpenJobTest, AWriteThatFailsAnswersAnErrorNamingTheFileAndIsUndone)
{
    const FailingWriteCase cases[] = {
        {"record taken by a folder",
         [](AutomationBusOpenJobTest& t) {
             const QString record = QDir(t.FolderOf(t.Wall)).filePath(QStringLiteral("Data.xml"));
             QFile::remove(record);
             QDir().mkpath(record + QStringLiteral("/held"));
             return record;
         },
         [](Client& c) {
             return c.App->SetPropertyFormula(QStringLiteral("\\Job\\Takeoff\\Wall"), QStringLiteral("Note"), QStringLiteral("after"));
         },
         [](AutomationBusOpenJobTest& t) { return t.Note() == QStringLiteral("before"); }},
        {"folder taken by a file",
         [](AutomationBusOpenJobTest& t) {
             TqvTreeObject* takeoff = t.Wall->Parent();
             const QString folder = t.FolderOf(takeoff);
             QDir(folder).removeRecursively();
             QFile f(folder);
             f.open(QIODevice::WriteOnly);
             return folder;
         },
         [](Client& c) {
             QDBusPendingReply<QDBusObjectPath> made =
                 c.App->NewItem(QStringLiteral("\\Job\\Takeoff"), QString(), QStringLiteral("Door"));
             return QDBusPendingReply<>(made);
         },
         [](AutomationBusOpenJobTest& t) { return !t.Wall->Parent()->Items()->ByName(QStringLiteral("Door")); }},
    };
    Client c(QStringLiteral("writes-failing"));
    for (const FailingWriteCase& k : cases) {
        SCOPED_TRACE(k.Label);
        const QString file = k.Break(*this);
        // Asked twice: no question holds either call.
        for (int round = 0; round < 2; ++round) {
            const QDBusPendingReply<> r = Client::Done(k.Call(c));
            ASSERT_TRUE(r.isError());
            EXPECT_EQ(r.error().name(), QLatin1String("org.quarvelle.Quarvelle9.Error.WriteFailed"));
            EXPECT_TRUE(r.error().message().contains(file)) << r.error().message().toStdString();
            EXPECT_TRUE(k.AsStored(*this));
        }
        EXPECT_TRUE(Dialogs.Calls.isEmpty()) << Dialogs.Calls.first().Msg.toStdString();
        EXPECT_FALSE(ChangeGroupList()->Last() && ChangeGroupList()->Last()->Open());
    }
}

} // namespace automation_bus_writes
