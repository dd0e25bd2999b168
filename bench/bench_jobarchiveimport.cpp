// Importing a job archive of 10,000 items into another storage's jobs (the
// Import Vorne Job dialog's OK, new GUIDs and formula rewriting included,
// without the opening of the imported job) against writing the same job with
// the archive writer (the anchor). The aim: the import within twice the
// writing.
#include "qvBenchMain.h"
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

namespace {
constexpr int cItems = 10000;

// The imported job is not opened: the measure is the import itself.
class TNoOpen : public IqvJobDialogs
{
public:
    void OpenJobFromDialog(TqvTreeObject*) override {}
};

struct TScene
{
    QTemporaryDir Data;
    QTemporaryDir Out;
    TqvTreeObject* Jobs = nullptr;
    TqvTreeObject* House = nullptr;
    QString Archive;
    TScene()
    {
        InitializeRoot(Data.path());
        NewChangeGroup(QStringLiteral("Bench"));
        TqvTreeObject* storages = Root()->Items()->FindOrNew(QStringLiteral("Storages"), TqvFolder::StaticClass());
        TqvTreeObject* local = TqvTreeObject::New<TqvFolder>(storages, false, QString(), QStringLiteral("Local"));
        Jobs = TqvTreeObject::New<TqvFolder>(local, false, QString(), QStringLiteral("Jobs"));
        House = TqvTreeObject::New<TqvItem>(Jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
        auto* takeoff = TqvTreeObject::New<TqvFolder>(House, false, QString(), QStringLiteral("Takeoff"));
        TqvTreeObject* first = nullptr;
        for (int i = 0; i < cItems; ++i) {
            auto* o = TqvTreeObject::New<TqvItem>(takeoff, false, QString(), QStringLiteral("Item %1").arg(i));
            if (!first)
                first = o;
            TqvPropertyList* p = o->Properties();
            p->New(TqvTextProperty::StaticClass(), QStringLiteral("Description"), QStringLiteral("Wall %1").arg(i % 97));
            p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QString::number(i * 1.5));
            p->New(TqvTextProperty::StaticClass(), QStringLiteral("Ref"), first->GetGUID());
        }
        PostChanges();
        Root()->SaveTree();
        Archive = Out.filePath(QStringLiteral("House.VorneJob"));
        WriteJobArchive(House, Archive);
    }
};

TScene& Scene()
{
    static TScene scene;
    return scene;
}

void BM_WriteJobArchive(benchmark::State& state)
{
    TScene& s = Scene();
    const QString file = s.Out.filePath(QStringLiteral("Anchor.VorneJob"));
    for (auto _ : state)
        WriteJobArchive(s.House, file);
    state.SetItemsProcessed(state.iterations() * cItems);
}
BENCHMARK(BM_WriteJobArchive)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ImportJobArchive(benchmark::State& state)
{
    TScene& s = Scene();
    TNoOpen noOpen;
    SetJobDialogs(&noOpen);
    int n = 0;
    for (auto _ : state) {
        TqvArchiveTreeReader reader;
        reader.Open(s.Archive);
        reader.LoadXML();
        TImportVorneJobForm form;
        form.FZip = &reader;
        form.cmbJobLocations->setCurrentIndex(0);
        form.Edit1->setText(QStringLiteral("Copy %1").arg(++n));
        form.btnOkClick();
        state.PauseTiming();
        if (TqvTreeObject* copy = form.ImportedJob()) {
            NewChangeGroup(QStringLiteral("Bench"));
            copy->Delete();
            PostChanges();
        }
        state.ResumeTiming();
    }
    SetJobDialogs(nullptr);
    state.SetItemsProcessed(state.iterations() * cItems);
}
BENCHMARK(BM_ImportJobArchive)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return RunDrawingBenchmarks<QApplication>(argc, argv, [] { FinalizeRoot(); });
}
