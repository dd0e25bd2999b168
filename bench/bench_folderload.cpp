// Loading a job of 1,000, 10,000 and 100,000 items through the folder
// storage (one folder and one Data.xml per object), against an anchor that
// finds the same Data.xml files by a directory walk, reads, parses and walks
// each with pugixml. The table at the end gives nanoseconds per object, the
// ratio to the anchor (of the two runs, and the median of loads timed in
// pairs with the anchor's) and the growth of our cost per object against the
// smallest size.
#include "base/qvHeapPolicy.h"
#include "qvBenchTree.h"

#include "model/qvItems.h"
#include "storage/qvFolderStorage.h"

#include <filesystem>

namespace {

TqvFolderStorage* NewStorage(const QString& AFolder)
{
    auto* s = TqvTreeObject::New<TqvFolderStorage>(nullptr, false, QString(), QStringLiteral("Data"));
    s->Properties()->ByName(QStringLiteral("Folder"))->SetFormula(AFolder);
    return s;
}

// N / 100 areas of 100 items, each item with the properties of the shared
// job (ten, four of them formulas), saved once.
void MakeJob(const QString& AFolder, int N)
{
    TqvFolderStorage* store = NewStorage(AFolder);
    for (int f = 0; f < N / cItemsPerFolder; ++f) {
        TqvTreeObject* area = TqvTreeObject::New<TqvItem>(store, false, QString(), QStringLiteral("Area %1").arg(f));
        for (int i = 0; i < cItemsPerFolder; ++i) {
            FillBenchItem(
                TqvTreeObject::New<TqvItem>(area, false, QStringLiteral("Wall"), QStringLiteral("Wall %1").arg(i)), i);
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

void Ours(benchmark::State& state, int N)
{
    const QString& folder = Jobs().Folder(N);
    TimeStorageLoads(state, [&] { return NewStorage(folder); });
}

size_t Walk(pugi::xml_node ANode)
{
    size_t n = strlen(ANode.name()) + strlen(ANode.value());
    for (pugi::xml_attribute a : ANode.attributes())
        n += strlen(a.name()) + strlen(a.value());
    for (pugi::xml_node c : ANode.children())
        n += Walk(c);
    return n;
}

// Finds every Data.xml below the folder, reads it whole, parses it and
// touches every element, attribute and text; the number of files.
size_t AnchorLoad(const std::filesystem::path& AFolder)
{
    size_t files = 0;
    std::vector<char> buffer;
    for (const auto& e : std::filesystem::recursive_directory_iterator(AFolder)) {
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
        benchmark::DoNotOptimize(Walk(doc));
        ++files;
    }
    return files;
}

void Anchor(benchmark::State& state, int N)
{
    const std::filesystem::path folder = Jobs().Folder(N).toStdString();
    size_t files = 0;
    for (auto _ : state)
        files = AnchorLoad(folder);
    state.counters["files"] = double(files);
}

// Our load and the anchor's, timed in pairs.
void Paired(benchmark::State& state, int N)
{
    const QString& qfolder = Jobs().Folder(N);
    const std::filesystem::path folder = qfolder.toStdString();
    TqvFolderStorage* store = nullptr;
    TimePairs(
        state,
        [&] {
            store = NewStorage(qfolder);
            store->SetLoaded(false);
            store->SetChildListLoaded(false);
            store->LoadTree();
        },
        [&] { benchmark::DoNotOptimize(AnchorLoad(folder)); },
        [&] {
            delete store;
            store = nullptr;
        });
}

// Objects below the storage: its areas and their items.
int Objects(int N) { return N / cItemsPerFolder + N; }

} // namespace

int main(int argc, char** argv)
{
    // The heap as the program's start-up sets it.
    ApplyHeapPolicy();
    for (int n : cBenchSizes) {
        const int iterations = n >= 100000 ? 2 : n >= 10000 ? 4 : 0;
        RegisterSizedBenchmark("folder", Ours, n, iterations);
        RegisterSizedBenchmark("pugixml", Anchor, n, iterations);
        RegisterSizedBenchmark("paired", Paired, n, n >= 100000 ? 3 : n >= 10000 ? 7 : 15);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TqvBenchTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Times are seconds per iteration; shown as nanoseconds per object.
    std::printf("\n%-8s %9s %14s %14s %8s %8s %10s\n", "items", "objects", "folder ns/obj", "pugixml ns/obj", "ratio",
                "paired", "vs 1,000");
    double first = 0;
    for (int n : cBenchSizes) {
        const auto o = reporter.Times.find(BenchRunName("folder", n));
        const auto m = reporter.Times.find(BenchRunName("pugixml", n));
        if (o == reporter.Times.end() || m == reporter.Times.end())
            continue;
        const double objects = Objects(n);
        const double ours = o->second * 1e9 / objects;
        const double theirs = m->second * 1e9 / objects;
        if (first == 0)
            first = ours;
        const auto p = reporter.PairedRatios.find(BenchRunName("paired", n));
        std::printf("%-8d %9d %14.0f %14.0f %8.2f %8.2f %10.2f\n", n, int(objects), ours, theirs, ours / theirs,
                    p == reporter.PairedRatios.end() ? 0.0 : p->second, ours / first);
    }
    benchmark::Shutdown();
    return 0;
}
