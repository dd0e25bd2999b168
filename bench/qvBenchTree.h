#pragma once
// The job the loading, memory and folder-storage benchmarks share: N / 100
// folders of 100 "Wall" items, each with ten properties of which four are
// formulas; its object XML text; a plain recursive load of that text; and a
// console reporter that keeps each run's time for the table a benchmark
// prints at its end. Each benchmark program is one source file, so this
// header is included once per program.
#include <benchmark/benchmark.h>

#include "qvBenchPaired.h"

#include "base/qvActionLog.h"
#include "model/qvObjectXML.h"
#include "model/qvPropertyKinds.h"
#include "model/qvTreeLoading.h"

#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const int cBenchSizes[] = {1000, 10000, 100000};
const int cItemsPerFolder = 100;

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

// The properties of item I of a folder, as a user's item has them: ten, of
// which four are formulas (three numbers and a text) reading the others.
inline void FillBenchItem(TqvTreeObject* AItem, int I)
{
    TqvPropertyList* p = AItem->Properties();
    const auto number = [p](const char* AName, const QString& AFormula) {
        return p->New(TqvNumberProperty::StaticClass(), QString::fromLatin1(AName), AFormula);
    };
    const auto text = [p](const char* AName, const QString& AFormula) {
        return p->New(TqvTextProperty::StaticClass(), QString::fromLatin1(AName), AFormula);
    };
    number("Length", QString::number(I * 1.5))->SetUnits(QStringLiteral("ft"));
    number("Height", QStringLiteral("9"))->SetIsInput(true);
    number("Thickness", QStringLiteral("0.625"))->SetUnits(QStringLiteral("in"));
    number("Waste", QStringLiteral("10"))->SetIsInput(true);
    text("Material", QStringLiteral("Gypsum board 5/8\""));
    text("Notes", QStringLiteral("North side & <trim>"));
    number("Area", QStringLiteral("[Length]*[Height]"))->SetUnits(QStringLiteral("sq ft"));
    number("Volume", QStringLiteral("[Area]*[Thickness]/12"))->SetUnits(QStringLiteral("cu ft"));
    number("Order", QStringLiteral("[Area]*(1+[Waste]/100)"))->SetDecimalPlaces(QStringLiteral("0"));
    text("Label", QStringLiteral("[Material], [Length] ft"));
}

inline void SaveTreeXML(TqvTreeObject* AObject, pugi::xml_node ANode)
{
    AObject->SaveToNXML(ANode, false);
    if (AObject->Items()->Count() == 0)
        return;
    pugi::xml_node items = ANode.append_child("Items");
    for (int i = 0; i < AObject->Items()->Count(); ++i)
        SaveTreeXML(AObject->Items()->GetItem(i), items.append_child("Item"));
}

// A distinct GUID text per call, in the form the program writes.
inline std::string NextGUID()
{
    static unsigned long long n = 0;
    ++n;
    char buf[48];
    std::snprintf(buf, sizeof(buf), "{%08llX-0000-4000-8000-%012llX}", n >> 32, n);
    return buf;
}

// Gives every "GUID" attribute, and the text of every "GUID" property, a new
// GUID: an item's GUID property holds the item's own GUID.
inline void RenewGUIDs(pugi::xml_node AItem)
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

inline void SetItemName(pugi::xml_node AItem, const char* AName)
{
    AItem.attribute("Name").set_value(AName);
    for (pugi::xml_node p : AItem.child("Properties").children("Property"))
        if (strcmp(p.attribute("Name").value(), "Name") == 0)
            p.text().set(AName);
}

// The object XML of the job of N items. One folder is made and saved by the
// model; the others are its copies under their own names and GUIDs.
inline QByteArray MakeTreeXML(int N)
{
    TqvTreeObject* root = TqvTreeObject::New<TqvBenchItem>(nullptr, false, QString(), QStringLiteral("Job"));
    TqvTreeObject* folder = TqvTreeObject::New<TqvBenchItem>(root, false, QString(), QStringLiteral("Area 0"));
    for (int i = 0; i < cItemsPerFolder; ++i)
        FillBenchItem(TqvTreeObject::New<TqvBenchItem>(folder, false, QStringLiteral("Wall"),
                                                      QStringLiteral("Wall %1").arg(i)),
                      i);
    pugi::xml_document doc;
    SaveTreeXML(root, doc.append_child("Item"));
    delete root;
    pugi::xml_node items = doc.document_element().child("Items");
    const pugi::xml_node first = items.first_child();
    for (int f = 1; f < N / cItemsPerFolder; ++f) {
        pugi::xml_node copy = items.append_copy(first);
        SetItemName(copy, ("Area " + std::to_string(f)).c_str());
        RenewGUIDs(copy);
    }
    return XMLDocumentText(doc, true).toUtf8();
}

inline void LoadTreeXML(pugi::xml_node ANode, TqvTreeObject* AParent, TqvTreeObject*& ARoot, int& ACount)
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

// The objects below AObject.
inline int CountTree(TqvTreeObject* AObject)
{
    int n = 0;
    for (int i = 0; i < TqvObjectList::Count(AObject->Items()); ++i)
        n += 1 + CountTree(AObject->Items()->GetItem(i));
    return n;
}

// Times loading the whole tree of a storage that has read nothing yet:
// AMake gives a new storage each iteration; its objects are counted into the
// "tree_items" counter and it is freed untimed.
template <class Make>
void TimeStorageLoads(benchmark::State& state, Make AMake)
{
    int items = 0;
    for (auto _ : state) {
        auto* store = AMake();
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

// The action log, the loading hooks and the item class; the job's text per
// size, made on first use.
struct TqvBenchTreeSetup
{
    TqvBenchTreeSetup()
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
inline TqvBenchTreeSetup& BenchTree()
{
    static TqvBenchTreeSetup s;
    return s;
}

// Keeps each run's time per iteration (seconds) and paired ratio for the
// table, and prints as usual.
class TqvBenchTableReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> Times;
    std::map<std::string, double> PairedRatios;

    void ReportRuns(const std::vector<Run>& AReports) override
    {
        for (const Run& r : AReports)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                Times[r.run_name.function_name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
        KeepPairedRatios(AReports, PairedRatios);
        ConsoleReporter::ReportRuns(AReports);
    }
};

inline std::string BenchRunName(const char* AWhat, int N) { return std::string(AWhat) + "/" + std::to_string(N); }

// Registers AFunction as "AWhat/N" in milliseconds, with a fixed number of
// iterations when AIterations is not 0.
inline void RegisterSizedBenchmark(const char* AWhat, void (*AFunction)(benchmark::State&, int), int N, int AIterations)
{
    auto* b = benchmark::RegisterBenchmark(BenchRunName(AWhat, N).c_str(), AFunction, N);
    b->Unit(benchmark::kMillisecond);
    if (AIterations)
        b->Iterations(AIterations);
}

} // namespace
