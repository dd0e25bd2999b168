// A plan file of 200 PDF pages dropped on the pages panel: CreatePagesFromFile
// into a folder storage (an image item holding the file once, 200 pages with
// "..\Image", every record written), beside QtPdf opening the same file and
// counting its pages (the anchor: the least any reader pays for the file);
// and 300 pages added to an empty job beside the same into a job of 2,400.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <memory>

#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "base/qvLocalize.h"
#include "model/qvChangeGroups.h"
#include "model/qvProperties.h"
#include "pages/qvPageCreation.h"
#include "storage/qvFolderStorage.h"

namespace {

const int kPages = 200;

// Letter pages with a few boxes and lines each.
QString MakePlanFile(const QString& AFolder)
{
    const QString path = AFolder + QStringLiteral("/Site.pdf");
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&writer);
    for (int i = 0; i < kPages; ++i) {
        if (i > 0)
            writer.newPage();
        p.fillRect(QRectF(40 + i % 50, 60, 120, 80), Qt::black);
        for (int k = 0; k < 40; ++k)
            p.drawLine(QPointF(20, 200 + k * 10), QPointF(580, 200 + k * 10 + i % 7));
        p.drawText(QPointF(40, 740), QStringLiteral("Sheet %1").arg(i + 1));
    }
    p.end();
    return path;
}

struct Fixture
{
    QTemporaryDir Files;
    QString Plan;
    Fixture() { Plan = MakePlanFile(Files.path()); }
};

Fixture& Plan()
{
    static Fixture f;
    return f;
}

} // namespace

static void BM_CreatePagesFromFile200PagePdf(benchmark::State& state)
{
    QTemporaryDir log;
    SetActionLogFolder(log.path());
    InitializeProgramCore();
    const QString plan = Plan().Plan;
    int pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Freed with the timing paused: removing a job of thousands of
        // page folders is no part of adding pages.
        auto data = std::make_unique<QTemporaryDir>();
        auto* store = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), QStringLiteral("Data"));
        store->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(data->filePath(QStringLiteral("store")));
        store->SaveTree();
        state.ResumeTiming();
        TqvTreeObject* item = CreatePagesFromFile(store, maIntoBottom, plan, true);
        store->SaveTree();
        state.PauseTiming();
        pages = item ? item->Items()->Count() : 0;
        delete store;
        data.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    SetActionLogFolder(QString());
}
BENCHMARK(BM_CreatePagesFromFile200PagePdf)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_QtPdfLoadAndPageCountAnchor(benchmark::State& state)
{
    const QString plan = Plan().Plan;
    int pages = 0;
    for (auto _ : state) {
        QPdfDocument doc;
        doc.load(plan);
        pages = doc.pageCount();
        benchmark::DoNotOptimize(pages);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_QtPdfLoadAndPageCountAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

// 300 pages added to a job that already holds 0 or 2,400 pages (eight files
// of 300): the add should cost the same whatever the job holds. Timed: the
// add and its posting in a change group, as Add Pages does them.
namespace {
const int kAddPages = 300;

const QString& PlanOf300()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.path() + QStringLiteral("/Set.pdf");
        QPdfWriter writer(p);
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF()));
        QPainter painter(&writer);
        for (int i = 0; i < kAddPages; ++i) {
            if (i > 0)
                writer.newPage();
            painter.fillRect(QRectF(40 + i % 50, 60, 120, 80), Qt::black);
        }
        painter.end();
        return p;
    }();
    return path;
}
} // namespace

static void BM_Add300PagesToJobHolding(benchmark::State& state)
{
    QTemporaryDir log;
    SetActionLogFolder(log.path());
    InitializeProgramCore();
    const QString plan = PlanOf300();
    for (auto _ : state) {
        state.PauseTiming();
        // Freed with the timing paused: removing a job of thousands of
        // page folders is no part of adding pages.
        auto data = std::make_unique<QTemporaryDir>();
        auto* store = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), QStringLiteral("Data"));
        store->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(data->filePath(QStringLiteral("store")));
        for (int held = 0; held < state.range(0); held += kAddPages)
            CreatePagesFromFile(store, maIntoBottom, plan, true);
        store->SaveTree();
        state.ResumeTiming();
        // As Add Pages does it: one change group for the file, whose posting
        // writes what the add made.
        NewChangeGroup(cgsAddPage);
        CreatePagesFromFile(store, maIntoBottom, plan, true);
        PostChanges();
        state.PauseTiming();
        delete store;
        data.reset();
        state.ResumeTiming();
    }
    state.counters["held"] = double(state.range(0));
    SetActionLogFolder(QString());
}
BENCHMARK(BM_Add300PagesToJobHolding)->Arg(0)->Arg(2400)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
