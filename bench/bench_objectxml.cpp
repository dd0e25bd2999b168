// Loading a tree of 1,000, 10,000 and 100,000 items from object XML (every
// "Item" made from its class, every property read), against a plain pugixml
// parse and walk of the same text that touches every element, attribute and
// text; and freeing a loaded tree ("delete root"), against its load. The table
// at the end gives nanoseconds per object, the ratio to pugixml (of the two
// runs, and the median of loads timed in pairs with pugixml's) and the growth
// of our cost per object against the smallest size: from the two runs, and
// timed in pairs (N items against N / 1,000 loads of 1,000 items), beside
// pugixml's own growth timed the same way.
#include "base/qvHeapPolicy.h"
#include "qvBenchTree.h"

#include <chrono>
#include <memory>

namespace {

TqvTreeObject* LoadTree(const QByteArray& ABytes, int& ACount)
{
    auto doc = std::make_unique<pugi::xml_document>();
    doc->load_buffer(ABytes.constData(), size_t(ABytes.size()), cqvXMLParseOptions, pugi::encoding_utf8);
    TqvTreeObject* root = nullptr;
    ACount = 0;
    LoadTreeXML(doc->document_element(), nullptr, root, ACount);
    return root;
}

// One load and free before timing: every size is timed on a heap that has
// held a tree once, not on what making the text left behind.
void WarmUp(const QByteArray& ABytes)
{
    int count = 0;
    delete LoadTree(ABytes, count);
}

void Ours(benchmark::State& state, int N)
{
    const QByteArray& bytes = BenchTree().Bytes(N);
    WarmUp(bytes);
    int count = 0;
    for (auto _ : state) {
        TqvTreeObject* root = LoadTree(bytes, count);
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        delete root;
        state.ResumeTiming();
    }
    state.counters["objects"] = count;
}

// The time of deleting a loaded tree; the load is not timed.
void Free(benchmark::State& state, int N)
{
    const QByteArray& bytes = BenchTree().Bytes(N);
    int count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TqvTreeObject* root = LoadTree(bytes, count);
        state.ResumeTiming();
        delete root;
    }
    state.counters["objects"] = count;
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

void Pugixml(benchmark::State& state, int N)
{
    const QByteArray& bytes = BenchTree().Bytes(N);
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(bytes.constData(), size_t(bytes.size()), cqvXMLParseOptions, pugi::encoding_utf8);
        benchmark::DoNotOptimize(Walk(doc));
    }
    state.counters["bytes"] = double(bytes.size());
}

// Our load and pugixml's parse and walk, timed in pairs.
void Paired(benchmark::State& state, int N)
{
    const QByteArray& bytes = BenchTree().Bytes(N);
    WarmUp(bytes);
    TqvTreeObject* root = nullptr;
    int count = 0;
    TimePairs(
        state, [&] { root = LoadTree(bytes, count); },
        [&] {
            pugi::xml_document doc;
            doc.load_buffer(bytes.constData(), size_t(bytes.size()), cqvXMLParseOptions, pugi::encoding_utf8);
            benchmark::DoNotOptimize(Walk(doc));
        },
        [&] {
            delete root;
            root = nullptr;
        });
    state.counters["objects"] = count;
}

// Objects in a tree of N items: the root, its folders and the items.
int Objects(int N) { return 1 + N / cItemsPerFolder + N; }

// The cost per object of N items against that of 1,000, timed in pairs: the
// smaller text is loaded (and freed, untimed) N / 1,000 times, so that both
// steps make as many objects under the same load of the machine. The paired
// ratio is per object. ALarge is the large load, ASmall one small load that
// returns its seconds.
template <class TLarge, class TSmall>
void TimeGrowth(benchmark::State& state, int N, TLarge ALarge, TSmall ASmall)
{
    const int repeats = N / cBenchSizes[0];
    const double perObject = double(Objects(cBenchSizes[0])) * repeats / Objects(N);
    TimePairs(
        state, ALarge,
        [&] {
            double seconds = 0;
            for (int r = 0; r < repeats; ++r)
                seconds += ASmall();
            return seconds * perObject;
        },
        [] {});
}

// Our growth: a load of N items against N / 1,000 loads of 1,000.
void Growth(benchmark::State& state, int N)
{
    const QByteArray& large = BenchTree().Bytes(N);
    const QByteArray& small = BenchTree().Bytes(cBenchSizes[0]);
    WarmUp(large);
    WarmUp(small);
    int count = 0;
    TimeGrowth(
        state, N,
        [&] {
            const auto start = std::chrono::steady_clock::now();
            TqvTreeObject* root = LoadTree(large, count);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            delete root;
            return seconds;
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            TqvTreeObject* root = LoadTree(small, count);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            delete root;
            return seconds;
        });
}

// pugixml's own growth, timed the same way: the anchor's figure to hold ours against.
void PugixmlGrowth(benchmark::State& state, int N)
{
    const QByteArray& large = BenchTree().Bytes(N);
    const QByteArray& small = BenchTree().Bytes(cBenchSizes[0]);
    const auto parseWalk = [](const QByteArray& ABytes) {
        const auto start = std::chrono::steady_clock::now();
        {
            pugi::xml_document doc;
            doc.load_buffer(ABytes.constData(), size_t(ABytes.size()), cqvXMLParseOptions, pugi::encoding_utf8);
            benchmark::DoNotOptimize(Walk(doc));
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    TimeGrowth(state, N, [&] { return parseWalk(large); }, [&] { return parseWalk(small); });
}

} // namespace

int main(int argc, char** argv)
{
    // The heap as the program's start-up sets it.
    ApplyHeapPolicy();
    for (int n : cBenchSizes) {
        const int iterations = n >= 100000 ? 3 : n >= 10000 ? 8 : 0;
        RegisterSizedBenchmark("load", Ours, n, iterations);
        RegisterSizedBenchmark("pugixml", Pugixml, n, iterations);
        RegisterSizedBenchmark("free", Free, n, iterations);
        RegisterSizedBenchmark("paired", Paired, n, n >= 100000 ? 5 : n >= 10000 ? 15 : 0);
        if (n > cBenchSizes[0]) {
            RegisterSizedBenchmark("growth", Growth, n, n >= 100000 ? 5 : 9);
            RegisterSizedBenchmark("pugixml growth", PugixmlGrowth, n, n >= 100000 ? 5 : 9);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TqvBenchTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Times are seconds per iteration; shown as nanoseconds per object.
    std::printf("\n%-8s %9s %12s %14s %8s %8s %12s %8s %8s %12s %10s\n", "items", "objects", "load ns/obj",
                "pugixml ns/obj", "ratio", "paired", "vs 1,000", "growth", "pugixml", "free ns/obj", "free/load");
    double first = 0;
    for (int n : cBenchSizes) {
        const auto o = reporter.Times.find(BenchRunName("load", n));
        const auto m = reporter.Times.find(BenchRunName("pugixml", n));
        const auto f = reporter.Times.find(BenchRunName("free", n));
        if (o == reporter.Times.end() || m == reporter.Times.end())
            continue;
        const double objects = Objects(n);
        const double ours = o->second * 1e9 / objects;
        const double theirs = m->second * 1e9 / objects;
        const double freeing = f == reporter.Times.end() ? 0 : f->second * 1e9 / objects;
        const auto p = reporter.PairedRatios.find(BenchRunName("paired", n));
        const double paired = p == reporter.PairedRatios.end() ? 0 : p->second;
        const auto g = reporter.PairedRatios.find(BenchRunName("growth", n));
        const auto pg = reporter.PairedRatios.find(BenchRunName("pugixml growth", n));
        const double growth = g == reporter.PairedRatios.end() ? 1 : g->second;
        const double anchorGrowth = pg == reporter.PairedRatios.end() ? 1 : pg->second;
        if (first == 0)
            first = ours;
        std::printf("%-8d %9d %12.0f %14.0f %8.2f %8.2f %12.2f %8.2f %8.2f %12.0f %10.2f\n", n, int(objects), ours,
                    theirs, ours / theirs, paired, ours / first, growth, anchorGrowth, freeing, freeing / ours);
    }
    benchmark::Shutdown();
    return 0;
}
