#pragma once
// The jobs the job archive benchmarks write and import: a data folder with
// one storage's jobs folder, and jobs of many items made there once each,
// stored and written with the archive writer. Each benchmark program is one
// source file, so this header is included once per program.
#include "jobs/ImportVorneJobUnit.h"
#include "jobs/qvArchiveTreeReader.h"
#include "model/qvChangeGroups.h"
#include "model/qvItems.h"
#include "model/qvJobDialogService.h"
#include "model/qvNumberProperty.h"
#include "model/qvTextProperty.h"
#include "storage/qvRoot.h"
#include "workspace/qvJobArchive.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>

#include <map>
#include <utility>

namespace {

// The data folder with the jobs folder of its storage "Local", and the
// folder the archives go to.
struct TqvBenchJobScene
{
    QTemporaryDir Data;
    QTemporaryDir Out;
    TqvTreeObject* Jobs = nullptr;
    TqvBenchJobScene()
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

TqvBenchJobScene& BenchJobScene()
{
    static TqvBenchJobScene scene;
    return scene;
}

// What each item of a benchmark job holds.
enum class TqvBenchItems
{
    // A kind, a size formula and a note of about a kilobyte, as a measured
    // job's items: 100,000 of them give about 140 MB of XML.
    Measured,
    // A description, a quantity and the GUID of the job's first item, which
    // an import rewrites.
    Referenced,
};

struct TqvBenchJob
{
    TqvTreeObject* House = nullptr;
    QString Archive;
};

// A job of AItems items of the kind, shared out over AFolders folders
// ("Floor 0", "Floor 1", ...), stored and written to an archive in the
// scene's output folder; made once for each kind, size and folder count.
const TqvBenchJob& BenchJob(TqvBenchItems AKind, int AItems, int AFolders)
{
    static std::map<std::pair<int, std::pair<int, int>>, TqvBenchJob> jobs;
    TqvBenchJob& job = jobs[{int(AKind), {AItems, AFolders}}];
    if (job.House)
        return job;
    TqvBenchJobScene& scene = BenchJobScene();
    const QString name = QStringLiteral("House %1 %2 in %3").arg(int(AKind)).arg(AItems).arg(AFolders);
    const QString note = QStringLiteral("Check the wall against the structural set before ordering. ").repeated(18);
    NewChangeGroup(QStringLiteral("Bench"));
    job.House = TqvTreeObject::New<TqvItem>(scene.Jobs, false, QStringLiteral("Job"), name);
    TqvTreeObject* first = nullptr;
    for (int f = 0; f < AFolders; ++f) {
        auto* floor = TqvTreeObject::New<TqvFolder>(job.House, false, QString(), QStringLiteral("Floor %1").arg(f));
        for (int i = 0; i < AItems / AFolders; ++i) {
            TqvTreeObject* item = TqvTreeObject::New<TqvItem>(floor, false, QString(), QStringLiteral("Item %1").arg(i));
            if (!first)
                first = item;
            TqvPropertyList* p = item->Properties();
            if (AKind == TqvBenchItems::Measured) {
                p->New(TqvTextProperty::StaticClass(), QStringLiteral("Kind"), QStringLiteral("Wall"));
                p->New(TqvTextProperty::StaticClass(), QStringLiteral("Size"), QStringLiteral("%1 * 2.5 + 0.125").arg(i));
                p->New(TqvTextProperty::StaticClass(), QStringLiteral("Note"), note + QString::number(i));
            } else {
                p->New(TqvTextProperty::StaticClass(), QStringLiteral("Description"), QStringLiteral("Wall %1").arg(i % 97));
                p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Qty"), QString::number(i * 1.5));
                p->New(TqvTextProperty::StaticClass(), QStringLiteral("Ref"), first->GetGUID());
            }
        }
    }
    PostChanges();
    job.House->SaveTree();
    job.Archive = scene.Out.filePath(name + QStringLiteral(".VorneJob"));
    WriteJobArchive(job.House, job.Archive);
    return job;
}

// The archive imported into the scene's jobs under AName through the
// Import Vorne Job dialog's OK, without opening the new job (the measure is
// the import itself). The new job; nil when the tree was not read.
TqvTreeObject* BenchImportJob(const QString& AArchive, const QString& AName)
{
    class TNoOpen : public IqvJobDialogs
    {
    public:
        void OpenJobFromDialog(TqvTreeObject*) override {}
    } noOpen;
    SetJobDialogs(&noOpen);
    TqvArchiveTreeReader reader;
    reader.Open(AArchive);
    TqvTreeObject* copy = nullptr;
    if (reader.LoadXML()) {
        TImportVorneJobForm form;
        form.FZip = &reader;
        form.cmbJobLocations->setCurrentIndex(form.cmbJobLocations->findData(BenchJobScene().Jobs->GetGUID()));
        form.Edit1->setText(AName);
        form.btnOkClick();
        copy = form.ImportedJob();
    }
    SetJobDialogs(nullptr);
    return copy;
}

} // namespace
