// Loading a job of 1,000, 10,000 and 100,000 items through the folder
// storage (one folder and one Data.xml per object), against an anchor that
// finds the same Data.xml files by a directory walk, reads and parses each
// with pugixml. The table at the end gives nanoseconds per object, the ratio
// to the anchor and the growth of our cost per object against the smallest
// size.
#include <benchmark/benchmark.h>

#include "base/qvActionLog.h"
#include "model/qvItems.h"
#include "model/qvObjectXML.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeLoading.h"
#include "storage/qvFolderStorage.h"

#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace {

const int Sizes[] = {1000, 10000, 100000};
const int ItemsPerFolder = 100;

TqvFolderStorage* NewStorage(const QString& AFolder)
{
    auto* s = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), QStringLiteral("Data"));
    s->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(AFolder);
    return s;
}

// N / 100 areas of 100 items, each item with a few properties of its own,
// saved once.
void MakeJob(const QString& AFolder, int N)
{
    TqvFolderStorage* store = NewStorage(AFolder);
    for (int f = 0; f < N / ItemsPerFolder; ++f) {
        TqvTreeObject* area = TqvTreeObject::New<TqvItem>(store, false, QString(), QStringLiteral("Area %1").arg(f));
        for (int i = 0; i < ItemsPerFolder; ++i) {
            TqvTreeObject* item =
                TqvTreeObject::New<TqvItem>(area, false, QStringLiteral("Wall"), QStringLiteral("Wall %1").arg(i));
            TqvPropertyList* p = item->Properties();
            p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Length"), QString::number(i * 1.5))
                ->SetUnits(QStringLiteral("ft"));
            p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("9"))->SetIsInput(true);
            p->New(TqvTextProperty::StaticClass(), QStringLiteral("Notes"), QStringLiteral("North side & <trim>"));
        }
    }
    store->SaveTree();
    delete store;
}

struct Setup
{
    Setup()
    {
        SetActionLogFolder(Log.path());
        InstallTreeLoadingHooks();
        RegisterItemClasses();
        RegisterFolderStorageClass();
    }
    const QString& Folder(int N)
    {
        QString& f = Folders[N];
        if (f.isEmpty()) {
            f = Data.filePath(QStringLiteral("job%1").arg(N));
            MakeJob(f, N);
        }
        return f;
    }
    QTemporaryDir Log;
    QTemporaryDir Data;
    std::map<int, QString> Folders;
};
Setup& Jobs()
{
    static Setup s;
    return s;
}

int CountTree(TqvTreeObject* AObject)
{
    int n = 0;
    for (int i = 0; i < TqvObjectList::Count(AObject->Items()); ++i)
        n += 1 + CountTree(AObject->Items()->GetItem(i));
    return n;
}

void Ours(benchmark::State& state, int N)
{
    const QString& folder = Jobs().Folder(N);
    int items = 0;
    for (auto _ : state) {
        TqvFolderStorage* store = NewStorage(folder);
        store->SetLoaded(false);
        store->SetChildListLoaded(false);
        store->LoadTree();
        state.PauseTiming();
        items = CountTree(store);
        delete store;
        state.ResumeTiming();
    }
    state.counters["tree_items"] = items;
}

// Finds every Data.xml below the folder, reads it whole and parses it.
void Anchor(benchmark::State& state, int N)
{
    const std::filesystem::path folder = Jobs().Folder(N).toStdString();
    size_t files = 0;
    for (auto _ : state) {
        files = 0;
        std::vector<char> buffer;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
            if (!e.is_regular_file() || e.path().filename() != "Data.xml")
                continue;
            FILE* f = std::fopen(e.path().c_str(), "rb");
            if (!f)
                continue;
            buffer.resize(size_t(e.file_size()));
            const size_t read = std::fread(buffer.data(), 1, buffer.size(), f);
            std::fclose(f);
            pugi::xml_document doc;
            doc.load_buffer(buffer.data(), read, cqvXMLParseOptions, pugi::encoding_auto);
            benchmark::DoNotOptimize(doc.document_element());
            ++files;
        }
    }
    state.counters["files"] = double(files);
}

// Keeps each run's time per iteration for the table, and prints as usual.
class TableReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> Times;

    void ReportRuns(const std::vector<Run>& AReports) override
    {
        for (const Run& r : AReports)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                Times[r.run_name.function_name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(AReports);
    }
};

std::string RunName(const char* AWhat, int N) { return std::string(AWhat) + "/" + std::to_string(N); }

// Objects below the storage: its areas and their items.
int Objects(int N) { return N / ItemsPerFolder + N; }

} // namespace

int main(int argc, char** argv)
{
    for (int n : Sizes) {
        const int iterations = n >= 100000 ? 2 : n >= 10000 ? 4 : 0;
        auto add = [&](const char* AWhat, void (*AFunction)(benchmark::State&, int)) {
            auto* b = benchmark::RegisterBenchmark(RunName(AWhat, n).c_str(), AFunction, n);
            b->Unit(benchmark::kMillisecond);
            if (iterations)
                b->Iterations(iterations);
        };
        add("folder", Ours);
        add("pugixml", Anchor);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Times are seconds per iteration; shown as nanoseconds per object.
    std::printf("\n%-8s %9s %14s %14s %8s %10s\n", "items", "objects", "folder ns/obj", "pugixml ns/obj", "ratio",
                "vs 1,000");
    double first = 0;
    for (int n : Sizes) {
        const auto o = reporter.Times.find(RunName("folder", n));
        const auto m = reporter.Times.find(RunName("pugixml", n));
        if (o == reporter.Times.end() || m == reporter.Times.end())
            continue;
        const double objects = Objects(n);
        const double ours = o->second * 1e9 / objects;
        const double theirs = m->second * 1e9 / objects;
        if (first == 0)
            first = ours;
        std::printf("%-8d %9d %14.0f %14.0f %8.2f %10.2f\n", n, int(objects), ours, theirs, ours / theirs,
                    ours / first);
    }
    benchmark::Shutdown();
    return 0;
}
