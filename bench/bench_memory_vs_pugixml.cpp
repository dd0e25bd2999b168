// Heap held by a tree loaded from object XML, against pugixml's DOM (and its
// copy of the buffer) of the same bytes, at 1,000, 10,000 and 100,000 items;
// and the heap of plain number properties ("Length" = "12.5") with their
// names, formulas, GUIDs and list slots. Heap figures are the change of
// glibc's allocated bytes (mallinfo2, mapped blocks included) and count every
// allocation's header.
#include "qvBenchTree.h"

#include "model/qvNumberProperty.h"

#include <malloc.h>

namespace {

// Bytes in use, counting the large blocks glibc maps on their own.
size_t HeapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The heap of the loaded tree (the document it was read from already freed)
// and of pugixml's document of the same bytes, per object.
void BM_LoadedTreeHeap(benchmark::State& state)
{
    const int items = int(state.range(0));
    const QByteArray& bytes = BenchTree().Bytes(items);
    double tree = 0, dom = 0;
    int count = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        TqvTreeObject* root = nullptr;
        {
            pugi::xml_document doc;
            doc.load_buffer(bytes.constData(), size_t(bytes.size()), cqvXMLParseOptions, pugi::encoding_utf8);
            count = 0;
            LoadTreeXML(doc.document_element(), nullptr, root, count);
        }
        tree = double(HeapInUse() - before);
        delete root;

        const size_t before2 = HeapInUse();
        {
            pugi::xml_document doc;
            doc.load_buffer(bytes.constData(), size_t(bytes.size()), cqvXMLParseOptions, pugi::encoding_utf8);
            dom = double(HeapInUse() - before2);
            benchmark::DoNotOptimize(doc.document_element());
        }
    }
    state.counters["objects"] = count;
    state.counters["tree_B_per_obj"] = tree / count;
    state.counters["dom_B_per_obj"] = dom / count;
    state.counters["ratio"] = tree / dom;
    state.counters["xml_B_per_obj"] = double(bytes.size()) / count;
}
BENCHMARK(BM_LoadedTreeHeap)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// N plain number properties, each named and given a formula from texts of
// its own (as reading makes them), calculated, with a GUID and a list slot.
void BM_NumberPropertyHeap(benchmark::State& state)
{
    const int n = int(state.range(0));
    double perProperty = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        QList<TqvProperty*> list;
        list.reserve(n);
        for (int i = 0; i < n; ++i) {
            TqvProperty* p = TqvProperty::NewOf(TqvNumberProperty::StaticClass());
            p->SetName(QString::fromUtf8("Length"));
            p->SetFormula(QString::fromUtf8("12.5"));
            benchmark::DoNotOptimize(p->GetResultValue());
            list.append(p);
        }
        perProperty = double(HeapInUse() - before) / n;
        qDeleteAll(list);
    }
    state.counters["B_per_property"] = perProperty;
    state.counters["sizeof_TqvObject"] = double(sizeof(TqvObject));
    state.counters["sizeof_TqvTreeObject"] = double(sizeof(TqvTreeObject));
    state.counters["sizeof_TqvProperty"] = double(sizeof(TqvProperty));
    state.counters["sizeof_TqvNumberProperty"] = double(sizeof(TqvNumberProperty));
}
BENCHMARK(BM_NumberPropertyHeap)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
