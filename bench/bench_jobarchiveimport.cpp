// Importing a job archive into another storage's jobs (the Import Vorne Job
// dialog's OK: the archive read, new GUIDs, formula rewriting and the new
// job stored, without the opening of the imported job) paired with writing
// the same job with the archive writer (the anchor), both in one process,
// taking turns, at 1,000, 10,000 and 100,000 items. "paired ratio" is the
// median of import / write over the pairs; the aim is at most 2 at each
// size (flat with size).
#include "qvBenchMain.h"
#include "qvBenchPaired.h"
#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "jobs/ImportVorneJobUnit.h"
#include "jobs/qvArchiveTreeReader.h"
#include "model/qvChangeGroupSteps.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvJobDialogService.h"
#include "model/qvNumberProperty.h"
#include "model/qvTextProperty.h"
#include "storage/qvRoot.h"
#include "workspace/qvJobArchive.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <map>

namespace {

// The imported job is not opened: the measure is the import itself.
class TNoOpen : public IqvJobDialogs
{
public:
    void OpenJobFromDialog(TqvTreeObject*) override {}
};

// The data folder with one storage's jobs folder; a job of each size is
// made in it and written to an archive once.
struct TScene
{
    QTemporaryDir Data;
    QTemporaryDir Out;
    TqvTreeObject* Jobs = nullptr;
    TScene()
    {
        InitializeRoot(Data.path());
        NewChangeGroup(QStringLiteral("Bench"));
        TqvTreeObject* storages = Root()->Items()->FindOrNew(QStringLiteral("Storages"), TqvFolder::StaticClass());
        TqvTreeObject* local = TqvTreeObject::New<TqvFolder>(storages, false, QString(), QStringLiteral("Local"));
        Jobs = TqvTreeObject::New<TqvFolder>(local, false, QString(), QStringLiteral("Jobs"));
        PostChanges();
        Root()->SaveTree();
    }
};

TScene& Scene()
{
    static TScene scene;
    return scene;
}

struct TJob
{
    TqvTreeObject* House = nullptr;
    QString Archive;
};

// A job of AItems takeoff items with three properties each (one a GUID
// reference, rewritten by the import), stored and written to an archive.
const TJob& JobOf(int AItems)
{
    static std::map<int, TJob> jobs;
    TJob& job = jobs[AItems];
    if (job.House)
        return job;
    TScene& s = Scene();
    NewChangeGroup(QStringLiteral("Bench"));
    job.House = TqvTreeObject::New<TqvItem>(s.Jobs, false, QStringLiteral("Job"), QStringLiteral("House %1").arg(AItems));
    auto* takeoff = TqvTreeObject::New<TqvFolder>(job.House, false, QString(), QStringLiteral("Takeoff"));
    TqvTreeObject* first = nullptr;
    for (int i = 0; i < AItems; ++i) {
        auto* o = TqvTreeObject::New<TqvItem>(takeoff, false, QString(), QStringLiteral("Item %1").arg(i));
        if (!first)
            first = o;
        TqvPropertyList* p = o->Properties();
        p->New(TqvTextProperty::StaticClass(), QStringLiteral("Description"), QStringLiteral("Wall %1").arg(i % 97));
        p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QString::number(i * 1.5));
        p->New(TqvTextProperty::StaticClass(), QStringLiteral("Ref"), first->GetGUID());
    }
    PostChanges();
    job.House->SaveTree();
    job.Archive = s.Out.filePath(QStringLiteral("House %1.VorneJob").arg(AItems));
    WriteJobArchive(job.House, job.Archive);
    return job;
}

void BM_ImportJobArchive_VsWriteJobArchive(benchmark::State& state)
{
    const int items = int(state.range(0));
    const TJob& job = JobOf(items);
    TScene& s = Scene();
    const QString anchorFile = s.Out.filePath(QStringLiteral("Anchor.VorneJob"));
    TNoOpen noOpen;
    SetJobDialogs(&noOpen);
    TqvTreeObject* copy = nullptr;
    int n = 0;
    bool imported = true;
    TimePairs(
        state,
        [&] {
            TqvArchiveTreeReader reader;
            reader.Open(job.Archive);
            reader.LoadXML();
            TImportVorneJobForm form;
            form.FZip = &reader;
            form.cmbJobLocations->setCurrentIndex(form.cmbJobLocations->findData(s.Jobs->GetGUID()));
            form.Edit1->setText(QStringLiteral("Copy %1").arg(++n));
            form.btnOkClick();
            copy = form.ImportedJob();
        },
        [&] { WriteJobArchive(job.House, anchorFile); },
        [&] {
            imported = imported && copy && copy->Items()->Count() == 1 &&
                       copy->Items()->GetItem(0)->Items()->Count() == items;
            if (copy) {
                NewChangeGroup(QStringLiteral("Bench"));
                copy->Delete();
                PostChanges();
                copy = nullptr;
            }
        });
    SetJobDialogs(nullptr);
    if (!imported)
        state.SkipWithError("the import did not make the whole job");
    state.counters["items"] = items;
}
BENCHMARK(BM_ImportJobArchive_VsWriteJobArchive)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
// The large job in fewer pairs: each takes some seconds.
BENCHMARK(BM_ImportJobArchive_VsWriteJobArchive)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunDrawingBenchmarks<QApplication>(argc, argv, [] { FinalizeRoot(); });
}
