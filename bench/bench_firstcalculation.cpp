// The first calculation of every property of a job just loaded, against a
// full recalculation of the same job (every property invalidated, then every
// result read), at 10,000 and 100,000 items of the shared job (ten
// properties per item, four of them formulas of four distinct texts). Both
// sides are timed in pairs (qvBenchPaired.h), each over a job of its own
// loaded untimed from the same object XML: the first calculation's job is
// new each pair, the recalculation's job was calculated before. The aim: the
// first calculation within 1.5 times the recalculation.
#include "qvBenchTree.h"

#include "model/qvProperties.h"

#include <memory>

namespace {

std::unique_ptr<TqvTreeObject> LoadJob(int N)
{
    pugi::xml_document doc;
    const QByteArray& bytes = BenchTree().Bytes(N);
    doc.load_buffer(bytes.constData(), size_t(bytes.size()));
    TqvTreeObject* root = nullptr;
    int count = 0;
    LoadTreeXML(doc.document_element(), nullptr, root, count);
    return std::unique_ptr<TqvTreeObject>(root);
}

template <class TStep>
void ForEachObject(TqvTreeObject* AObject, TStep AStep)
{
    AStep(AObject);
    for (int i = 0; i < TqvObjectList::Count(AObject->Items()); ++i)
        ForEachObject(AObject->Items()->GetItem(i), AStep);
}

// Reads every property's result; answers the sum of the number results, so
// that both sides can be checked against each other.
double ReadAll(TqvTreeObject* ARoot)
{
    double sum = 0;
    ForEachObject(ARoot, [&sum](TqvTreeObject* O) {
        TqvPropertyList* list = O->Properties();
        for (int i = 0; i < list->Count(); ++i) {
            const Value& v = list->GetProperty(i)->ResultInPlace();
            if (v.VType() == varDouble)
                sum += v.AsRawFloat();
        }
    });
    return sum;
}

void InvalidateAll(TqvTreeObject* ARoot)
{
    InvalidateLock();
    ForEachObject(ARoot, [](TqvTreeObject* O) { O->Properties()->InvalidateAll(); });
    InvalidateUnlock();
}

void FirstCalculationVsRecalculation(benchmark::State& AState, int N)
{
    std::unique_ptr<TqvTreeObject> fresh = LoadJob(N);
    std::unique_ptr<TqvTreeObject> calculated = LoadJob(N);
    const double expected = ReadAll(calculated.get());
    double first = 0, again = 0;
    TimePairs(
        AState, [&] { first = ReadAll(fresh.get()); },
        [&] {
            InvalidateAll(calculated.get());
            again = ReadAll(calculated.get());
        },
        [&] {
            if (first != expected || again != expected)
                AState.SkipWithError("the sides' results differ");
            fresh.reset();
            fresh = LoadJob(N);
        });
    AState.counters["items"] = N;
}

} // namespace

int main(int argc, char** argv)
{
    BenchTree();
    for (int n : {10000, 100000})
        RegisterSizedBenchmark("BM_FirstCalculation_VsFullRecalculation", FirstCalculationVsRecalculation, n,
                               n >= 100000 ? 5 : 15);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
