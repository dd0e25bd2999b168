// A plan file of 200 PDF pages dropped on the pages panel: CreatePagesFromFile
// into a folder storage (an image item holding the file once, 200 pages with
// "..\Image", every record written), beside QtPdf opening the same file and
// counting its pages (the anchor: the least any reader pays for the file);
// 300 pages added to an empty job beside the same into a job of 2,400; and
// a 150-page DjVu added with its reading on a worker beside the same all on
// the main thread.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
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

// A 150-page DjVu set (bitonal letter sheets at 300 dpi, made with
// djvulibre's cjb2 and djvm) added as Add Pages adds it: read on a worker
// while the main thread waits in its event loop, then the pages made. CPU
// time is the main thread's; beside it the same file read and added on the
// main thread alone, as before.
namespace {
const int kDjVuPages = 150;

const QString& DjVuSetOf150()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString folder = dir.path();
        const int w = 2550, h = 3300, row = (w + 7) / 8;
        QByteArray pbm = QByteArray("P4\n") + QByteArray::number(w) + ' ' + QByteArray::number(h) + '\n';
        QByteArray bits(row * h, '\0');
        for (int y = 300; y < 3000; y += 40)
            for (int x = 300 / 8; x < 2200 / 8; ++x)
                bits[y * row + x] = char(0xff);
        QFile sheet(folder + QStringLiteral("/sheet.pbm"));
        if (!sheet.open(QIODevice::WriteOnly) || sheet.write(pbm + bits) < 0)
            return QString();
        sheet.close();
        const QString page = folder + QStringLiteral("/sheet.djvu");
        if (QProcess::execute(QStringLiteral("cjb2"), {QStringLiteral("-dpi"), QStringLiteral("300"), sheet.fileName(),
                                                       page}) != 0)
            return QString();
        QStringList args{QStringLiteral("-c"), folder + QStringLiteral("/Set.djvu")};
        for (int i = 0; i < kDjVuPages; ++i) {
            const QString copy = folder + QStringLiteral("/p%1.djvu").arg(i, 3, 10, QLatin1Char('0'));
            QFile::copy(page, copy);
            args << copy;
        }
        if (QProcess::execute(QStringLiteral("djvm"), args) != 0)
            return QString();
        return args[1];
    }();
    return path;
}

void AddDjVuSet(benchmark::State& state, bool AInBackground)
{
    QTemporaryDir log;
    SetActionLogFolder(log.path());
    InitializeProgramCore();
    const QString set = DjVuSetOf150();
    if (set.isEmpty()) {
        state.SkipWithError("cjb2 and djvm are needed to make the DjVu set");
        return;
    }
    int pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto data = std::make_unique<QTemporaryDir>();
        auto* store = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), QStringLiteral("Data"));
        store->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(data->filePath(QStringLiteral("store")));
        store->SaveTree();
        state.ResumeTiming();
        NewChangeGroup(cgsAddPage);
        TqvTreeObject* item = nullptr;
        if (AInBackground) {
            TqvPlanFileRead read = ReadPlanFileInBackground(set);
            item = CreatePagesFromRead(store, maIntoBottom, read, true);
        } else {
            item = CreatePagesFromFile(store, maIntoBottom, set, true);
        }
        PostChanges();
        state.PauseTiming();
        pages = item ? item->Items()->Count() : 0;
        delete store;
        data.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = pages;
    SetActionLogFolder(QString());
}
} // namespace

static void BM_AddDjVu150PagesReadOnAWorker(benchmark::State& state) { AddDjVuSet(state, true); }
BENCHMARK(BM_AddDjVu150PagesReadOnAWorker)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_AddDjVu150PagesAllOnTheMainThread(benchmark::State& state) { AddDjVuSet(state, false); }
BENCHMARK(BM_AddDjVu150PagesAllOnTheMainThread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
