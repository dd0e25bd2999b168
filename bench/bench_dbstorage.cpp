// Loading a job of 10,000 items (100 areas of 100 walls, two properties
// each) from a SQLite database storage, beside the same job loaded from the
// folder storage (the anchor), in one run. Each iteration opens a storage
// that has read nothing yet and loads its whole tree. Aim: the database is
// no slower than the folders.
#include "qvBenchTree.h"

#include "app/qvStartup.h"
#include "model/qvItems.h"
#include "model/qvPropertyKinds.h"
#include "storage/qvADOStorage.h"
#include "storage/qvFolderStorage.h"

#include <QCoreApplication>
#include <QTemporaryDir>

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

struct Jobs
{
    QTemporaryDir Data;
    QTemporaryDir Log;
    QString Folder;
    QString Connection;

    Jobs()
    {
        InitializeProgramCore();
        SetActionLogFolder(Log.path());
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

void BM_LoadJobOf10000Items_FolderStorage(benchmark::State& state)
{
    Jobs& jobs = SharedJobs();
    TimeStorageLoads(state, [&]() -> TqvStorage* {
        auto* s = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), QStringLiteral("Data"));
        s->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(jobs.Folder);
        return s;
    });
}
BENCHMARK(BM_LoadJobOf10000Items_FolderStorage)->Unit(benchmark::kMillisecond);

void BM_LoadJobOf10000Items_SQLiteStorage(benchmark::State& state)
{
    Jobs& jobs = SharedJobs();
    TimeStorageLoads(state, [&]() -> TqvStorage* {
        auto* s = TqvTreeObject::New<TqvADOStorage>(nullptr, false, QString(), QStringLiteral("Data"));
        s->Properties()->ByName(QStringLiteral("Connection String"))->SetFormula(jobs.Connection);
        return s;
    });
}
BENCHMARK(BM_LoadJobOf10000Items_SQLiteStorage)->Unit(benchmark::kMillisecond);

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
