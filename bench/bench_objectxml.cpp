// Loading a tree of 1,000, 10,000 and 100,000 items from object XML (every
// "Item" made from its class, every property read), against a plain pugixml
// parse and walk of the same text that touches every element, attribute and
// text; and freeing a loaded tree ("delete root"), against its load. The table
// at the end gives nanoseconds per object, the ratio to pugixml and the growth
// of our cost per object against the smallest size.
#include <benchmark/benchmark.h>

#include "base/qvActionLog.h"
#include "model/qvObjectXML.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeLoading.h"

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

namespace {

const int Sizes[] = {1000, 10000, 100000};
const int ItemsPerFolder = 100;

class TqvBenchItem : public TqvTreeObject
{
    QV_CLASS(TqvBenchItem)
};
QV_IMPLEMENT_CLASS(TqvBenchItem, TqvTreeObject)
void TqvBenchItem::GetClassIdentifiers(QStringList& AList)
{
    AList.clear();
    AList << QStringLiteral("Item");
}

void SaveTreeXML(TqvTreeObject* AObject, pugi::xml_node ANode)
{
    AObject->SaveToNXML(ANode, false);
    if (AObject->Items()->Count() == 0)
        return;
    pugi::xml_node items = ANode.append_child("Items");
    for (int i = 0; i < AObject->Items()->Count(); ++i)
        SaveTreeXML(AObject->Items()->GetItem(i), items.append_child("Item"));
}

// A distinct GUID text per call, in the form the program writes.
std::string NextGUID()
{
    static unsigned long long n = 0;
    ++n;
    char buf[48];
    std::snprintf(buf, sizeof(buf), "{%08llX-0000-4000-8000-%012llX}", n >> 32, n);
    return buf;
}

// Gives every "GUID" attribute, and the text of every "GUID" property, a new
// GUID: an item's GUID property holds the item's own GUID.
void RenewGUIDs(pugi::xml_node AItem)
{
    const std::string guid = NextGUID();
    AItem.attribute("GUID").set_value(guid.c_str());
    for (pugi::xml_node p : AItem.child("Properties").children("Property")) {
        p.attribute("GUID").set_value(NextGUID().c_str());
        if (strcmp(p.attribute("Name").value(), "GUID") == 0)
            p.text().set(guid.c_str());
    }
    for (pugi::xml_node c : AItem.child("Items").children("Item"))
        RenewGUIDs(c);
}

void SetItemName(pugi::xml_node AItem, const char* AName)
{
    AItem.attribute("Name").set_value(AName);
    for (pugi::xml_node p : AItem.child("Properties").children("Property"))
        if (strcmp(p.attribute("Name").value(), "Name") == 0)
            p.text().set(AName);
}

// N / 100 folders of 100 items, each item with a few properties of its own.
// One folder is made and saved by the model; the others are its copies under
// their own names and GUIDs.
QByteArray MakeTreeXML(int N)
{
    TqvTreeObject* root = TqvTreeObject::New<TqvBenchItem>(nullptr, false, QString(), QStringLiteral("Job"));
    TqvTreeObject* folder = TqvTreeObject::New<TqvBenchItem>(root, false, QString(), QStringLiteral("Area 0"));
    for (int i = 0; i < ItemsPerFolder; ++i) {
        TqvTreeObject* item =
            TqvTreeObject::New<TqvBenchItem>(folder, false, QStringLiteral("Wall"), QStringLiteral("Wall %1").arg(i));
        TqvPropertyList* p = item->Properties();
        p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Length"), QString::number(i * 1.5))
            ->SetUnits(QStringLiteral("ft"));
        p->New(TqvNumberProperty::StaticClass(), QStringLiteral("Height"), QStringLiteral("9"))->SetIsInput(true);
        p->New(TqvTextProperty::StaticClass(), QStringLiteral("Notes"), QStringLiteral("North side & <trim>"));
    }
    pugi::xml_document doc;
    SaveTreeXML(root, doc.append_child("Item"));
    delete root;
    pugi::xml_node items = doc.document_element().child("Items");
    const pugi::xml_node first = items.first_child();
    for (int f = 1; f < N / ItemsPerFolder; ++f) {
        pugi::xml_node copy = items.append_copy(first);
        SetItemName(copy, ("Area " + std::to_string(f)).c_str());
        RenewGUIDs(copy);
    }
    return XMLDocumentText(doc, true).toUtf8();
}

void LoadTreeXML(pugi::xml_node ANode, TqvTreeObject* AParent, TqvTreeObject*& ARoot, int& ACount)
{
    TqvTreeObject* o = TqvTreeObject::CreateFromNXML(ANode);
    if (!o)
        return;
    ++ACount;
    o->BeginLoading();
    if (AParent)
        AParent->Items()->Add(o);
    else
        ARoot = o;
    o->LoadFromNXML(ANode);
    for (pugi::xml_node c : ANode.child("Items").children("Item"))
        LoadTreeXML(c, o, ARoot, ACount);
    o->EndLoading();
    o->SetLoaded(true);
    o->SetChildListLoaded(true);
}

TqvTreeObject* LoadTree(const QByteArray& ABytes, int& ACount)
{
    auto doc = std::make_unique<pugi::xml_document>();
    doc->load_buffer(ABytes.constData(), size_t(ABytes.size()), cqvXMLParseOptions, pugi::encoding_utf8);
    TqvTreeObject* root = nullptr;
    ACount = 0;
    LoadTreeXML(doc->document_element(), nullptr, root, ACount);
    return root;
}

struct Setup
{
    Setup()
    {
        SetActionLogFolder(Log.path());
        InstallTreeLoadingHooks();
        RegisterQvClass(TqvBenchItem::StaticClass());
    }
    const QByteArray& Bytes(int N)
    {
        QByteArray& b = Texts[N];
        if (b.isEmpty())
            b = MakeTreeXML(N);
        return b;
    }
    QTemporaryDir Log;
    std::map<int, QByteArray> Texts;
};
Setup& Data()
{
    static Setup s;
    return s;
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
    const QByteArray& bytes = Data().Bytes(N);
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
    const QByteArray& bytes = Data().Bytes(N);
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
    const QByteArray& bytes = Data().Bytes(N);
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_buffer(bytes.constData(), size_t(bytes.size()), cqvXMLParseOptions, pugi::encoding_utf8);
        benchmark::DoNotOptimize(Walk(doc));
    }
    state.counters["bytes"] = double(bytes.size());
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

// Objects in a tree of N items: the root, its folders and the items.
int Objects(int N) { return 1 + N / ItemsPerFolder + N; }

} // namespace

int main(int argc, char** argv)
{
    for (int n : Sizes) {
        const int iterations = n >= 100000 ? 3 : n >= 10000 ? 8 : 0;
        auto add = [&](const char* AWhat, void (*AFunction)(benchmark::State&, int)) {
            auto* b = benchmark::RegisterBenchmark(RunName(AWhat, n).c_str(), AFunction, n);
            b->Unit(benchmark::kMillisecond);
            if (iterations)
                b->Iterations(iterations);
        };
        add("load", Ours);
        add("pugixml", Pugixml);
        add("free", Free);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Times are seconds per iteration; shown as nanoseconds per object.
    std::printf("\n%-8s %9s %12s %14s %8s %12s %12s %10s\n", "items", "objects", "load ns/obj", "pugixml ns/obj",
                "ratio", "vs 1,000", "free ns/obj", "free/load");
    double first = 0;
    for (int n : Sizes) {
        const auto o = reporter.Times.find(RunName("load", n));
        const auto m = reporter.Times.find(RunName("pugixml", n));
        const auto f = reporter.Times.find(RunName("free", n));
        if (o == reporter.Times.end() || m == reporter.Times.end())
            continue;
        const double objects = Objects(n);
        const double ours = o->second * 1e9 / objects;
        const double theirs = m->second * 1e9 / objects;
        const double freeing = f == reporter.Times.end() ? 0 : f->second * 1e9 / objects;
        if (first == 0)
            first = ours;
        std::printf("%-8d %9d %12.0f %14.0f %8.2f %12.2f %12.0f %10.2f\n", n, int(objects), ours, theirs,
                    ours / theirs, ours / first, freeing, freeing / ours);
    }
    benchmark::Shutdown();
    return 0;
}
