// Loading a job of 10,000 items (100 areas of 100 walls, two properties
// each) from a SQLite database storage, paired with the same job loaded
// from the folder storage (the anchor) in one process, taking turns. Each
// load opens a storage that has read nothing yet and loads its whole tree.
// Aim: "paired ratio" at most 1, the database no slower than the folders.
//
// Saving one changed property in such a job on SQLite and on PostgreSQL
// (a server named by QV_TEST_PGHOST, QV_TEST_PGPORT, QV_TEST_PGUSER, as
// scripts/test starts one), paired with the same save in the folder storage
// (the anchor). Aim: "paired ratio" at most 2. Both databases commit as the
// folder storage writes: a committed save survives the program's crash and
// is never half written, and a crash of the machine may lose the latest
// (SQLite logs ahead with synchronous NORMAL, PostgreSQL sessions commit
// without waiting for the log's sync). A commit that waited for the disk
// would take one sync of it each, about 4 ms here against the folder
// storage's half a millisecond.
#include "qvBenchPaired.h"
#include "qvBenchTree.h"

#include "app/qvStartup.h"
#include "model/qvItems.h"
#include "model/qvPropertyKinds.h"
#include "storage/qvADOStorage.h"
#include "storage/qvFolderStorage.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>

namespace {

void FillJob(TqvTreeObject* AStore)
{
    for (int f = 0; f < 100; ++f) {
        TqvTreeObject* area = TqvTreeObject::New<TqvItem>(AStore, false, QString(), QStringLiteral("Area %1").arg(f));
        for (int i = 0; i < 100; ++i) {
            TqvTreeObject* item =
                TqvTreeObject::New<TqvItem>(area, false, QStringLiteral("Wall"), QStringLiteral("Wall %1").arg(i));
            item->Properties()->New(TqvNumberProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("9"));
            item->Properties()->New(TqvTextProperty::StaticClass(), QStringLiteral("Notes"), QStringLiteral("North"));
        }
    }
}

// The program's core, with the action log in a folder of its own.
void StartCore()
{
    static QTemporaryDir log;
    static const bool started = [] {
        InitializeProgramCore();
        SetActionLogFolder(log.path());
        return true;
    }();
    (void)started;
}

struct Jobs
{
    QTemporaryDir Data;
    QString Folder;
    QString Connection;

    Jobs()
    {
        StartCore();
        Folder = Data.filePath(QStringLiteral("store"));
        auto* folder = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), QStringLiteral("Data"));
        folder->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(Folder);
        FillJob(folder);
        folder->SaveTree();
        delete folder;

        const QString file = Data.filePath(QStringLiteral("jobs.db"));
        CreateAccessDatabase(file);
        Connection = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file;
        auto* db = TqvTreeObject::New<TqvADOStorage>(nullptr, false, QString(), QStringLiteral("Data"));
        db->Properties()->ByName(QStringLiteral("Connection String"))->SetFormula(Connection);
        db->MakeCompatibleDatabase();
        {
            // One transaction for the whole fill: the set-up, not the subject.
            TqvDBConnection* c = db->Connection();
            c->ExecDirect(QStringLiteral("PRAGMA synchronous = OFF"));
        }
        FillJob(db);
        db->SaveTree();
        delete db;
    }
};

Jobs& SharedJobs()
{
    static Jobs jobs;
    return jobs;
}

// One whole load of the job from a storage that has read nothing yet; its
// time in seconds (the storage's freeing is left out).
template <class Make>
double TimedTreeLoad(Make AMake, int& AItems)
{
    TqvStorage* store = AMake();
    store->SetLoaded(false);
    store->SetChildListLoaded(false);
    const auto start = std::chrono::steady_clock::now();
    store->LoadTree();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    AItems = CountTree(store);
    delete store;
    return seconds;
}

void BM_LoadJobOf10000Items_SQLiteVsFolder(benchmark::State& state)
{
    Jobs& jobs = SharedJobs();
    int dbItems = 0, folderItems = 0;
    TimePairs(
        state,
        [&] {
            return TimedTreeLoad(
                [&]() -> TqvStorage* {
                    auto* s = TqvTreeObject::New<TqvADOStorage>(nullptr, false, QString(), QStringLiteral("Data"));
                    s->Properties()->ByName(QStringLiteral("Connection String"))->SetFormula(jobs.Connection);
                    return s;
                },
                dbItems);
        },
        [&] {
            return TimedTreeLoad(
                [&]() -> TqvStorage* {
                    auto* s = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), QStringLiteral("Data"));
                    s->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(jobs.Folder);
                    return s;
                },
                folderItems);
        },
        [] {});
    if (dbItems != folderItems)
        state.SkipWithError("the two storages loaded different trees");
    state.counters["tree_items"] = dbItems;
}
BENCHMARK(BM_LoadJobOf10000Items_SQLiteVsFolder)->Unit(benchmark::kMillisecond)->Iterations(15);

// A job of 10,000 items in a storage, with the one wall whose height the
// saves change.
struct OpenJob
{
    TqvStorage* Store = nullptr;
    TqvProperty* Height = nullptr;
    TqvTreeObject* Target = nullptr;
    int Turn = 0;

    explicit OpenJob(TqvStorage* AStore) : Store(AStore)
    {
        FillJob(Store);
        Store->SaveTree();
        Target = Store->Items()->ByName(QStringLiteral("Area 50"))->Items()->ByName(QStringLiteral("Wall 50"));
        Height = Target->Properties()->ByName(QStringLiteral("Height"));
    }
    ~OpenJob() { delete Store; }
    void SaveOneChange()
    {
        Height->SetFormula(QString::number(11 + (Turn++ % 2)));
        Target->Save();
    }
};

void TimeOneChangeSaves(benchmark::State& state, TqvStorage* ADatabase)
{
    QTemporaryDir data;
    auto* folder = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), QStringLiteral("Data"));
    folder->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(data.filePath(QStringLiteral("store")));
    OpenJob anchor(folder);
    OpenJob ours(ADatabase);
    TimePairs(state, [&] { ours.SaveOneChange(); }, [&] { anchor.SaveOneChange(); }, [] {});
    state.counters["tree_items"] = 10000;
}

void BM_SaveOneChangedPropertyIn10000Items_SQLiteVsFolder(benchmark::State& state)
{
    StartCore();
    QTemporaryDir data;
    const QString file = data.filePath(QStringLiteral("save.db"));
    CreateAccessDatabase(file);
    auto* db = TqvTreeObject::New<TqvADOStorage>(nullptr, false, QString(), QStringLiteral("Data"));
    db->Properties()
        ->ByName(QStringLiteral("Connection String"))
        ->SetFormula(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + file);
    db->MakeCompatibleDatabase();
    TimeOneChangeSaves(state, db);
}
BENCHMARK(BM_SaveOneChangedPropertyIn10000Items_SQLiteVsFolder)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_SaveOneChangedPropertyIn10000Items_PostgreSQLVsFolder(benchmark::State& state)
{
    StartCore();
    const QString host = qEnvironmentVariable("QV_TEST_PGHOST");
    if (host.isEmpty()) {
        state.SkipWithError("no PostgreSQL server: set QV_TEST_PGHOST (and QV_TEST_PGPORT, QV_TEST_PGUSER)");
        return;
    }
    const QString server = QStringLiteral("Host=") + host + QStringLiteral(";Port=") +
                           qEnvironmentVariable("QV_TEST_PGPORT") + QStringLiteral(";User ID=") +
                           qEnvironmentVariable("QV_TEST_PGUSER", QStringLiteral("qvtest")) +
                           QStringLiteral(";Database=");
    const QString name = QStringLiteral("qvbench_%1").arg(QCoreApplication::applicationPid());
    try {
        TqvDBConnection admin(server + QStringLiteral("postgres"));
        admin.ExecDirect(QStringLiteral("DROP DATABASE IF EXISTS ") + name);
        admin.ExecDirect(QStringLiteral("CREATE DATABASE ") + name);
    } catch (const EqvException& e) {
        state.SkipWithError(e.Message().toStdString().c_str());
        return;
    }
    {
        auto* db = TqvTreeObject::New<TqvADOStorage>(nullptr, false, QString(), QStringLiteral("Data"));
        db->Properties()->ByName(QStringLiteral("Connection String"))->SetFormula(server + name);
        db->MakeCompatibleDatabase();
        TimeOneChangeSaves(state, db);
    }
    try {
        TqvDBConnection admin(server + QStringLiteral("postgres"));
        admin.ExecDirect(QStringLiteral("DROP DATABASE IF EXISTS ") + name + QStringLiteral(" WITH (FORCE)"));
    } catch (const EqvException&) {
    }
}
BENCHMARK(BM_SaveOneChangedPropertyIn10000Items_PostgreSQLVsFolder)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    // QtSql needs an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
