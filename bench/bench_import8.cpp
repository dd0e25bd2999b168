// 10,000 version-8 estimating item files (".est") read into an arranging
// tree (the anchor), beside arranging the same items by their parent GUIDs
// and sorting every level. The arranging must cost less than the reading,
// so it stays linear in the number of items: a thousand folders of nine
// items each, with the children's files listed before their parents' and a
// few cycles and missing parents among them.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "qvBenchMain.h"
#include "jobs/import8/qvImport8Tree.h"

namespace {

const int kItems = 10000;

struct TItemSet
{
    QTemporaryDir Dir;
    QStringList Files;
};

QString ParentOf(int AIndex)
{
    if (AIndex % 10 == 0)
        return AIndex % 1000 == 0 ? QStringLiteral("{missing}") : QString();
    if (AIndex % 997 == 1)
        return QStringLiteral("{%1}").arg(AIndex + 1); // with the next one, a cycle
    if (AIndex % 997 == 2)
        return QStringLiteral("{%1}").arg(AIndex - 1);
    return QStringLiteral("{%1}").arg(AIndex - AIndex % 10);
}

TItemSet& Items()
{
    static TItemSet s = [] {
        TItemSet r;
        for (int i = kItems - 1; i >= 0; --i) {
            const QString name = r.Dir.filePath(QStringLiteral("%1.est").arg(i, 5, 10, QLatin1Char('0')));
            QFile f(name);
            if (!f.open(QIODevice::WriteOnly))
                std::abort();
            f.write(QStringLiteral(
                        R"(<?xml version="1.0"?><EstimatingItem GUID="{%1}" ParentGUID="%2" Title="Item %1" OrderIndex="%3" ItemType="1" PartType="1">)"
                        R"(<DigitizerObject Type="0" Color="255" Visible="True"><section GUID="{S%1}" PageGUID="{P}">)"
                        R"(<node X="0" Y="0"/><node X="10" Y="0"/><node X="10" Y="10"/><node X="0" Y="10"/></section></DigitizerObject>)"
                        R"(<ItemProperty Property="Qty" Value="[Area]" ValueType="0" Units="sf"/>)"
                        R"(<ItemProperty Property="Cost" Value="12,5" ValueType="0"/></EstimatingItem>)")
                        .arg(i)
                        .arg(ParentOf(i))
                        .arg((i * 7919) % 101)
                        .toUtf8());
            r.Files << name;
        }
        return r;
    }();
    return s;
}

void BM_Read10000EstFilesAnchor(benchmark::State& state)
{
    TItemSet& set = Items();
    for (auto _ : state) {
        Tqv8ArrangingTree tree;
        tree.LoadFiles(set.Files, false);
        benchmark::DoNotOptimize(tree.Count());
    }
}
BENCHMARK(BM_Read10000EstFilesAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Arrange10000EstItems(benchmark::State& state)
{
    TItemSet& set = Items();
    // Read once; each round arranges a fresh tree of the same items.
    Tqv8ArrangingTree read;
    read.LoadFiles(set.Files, false);
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<Tqv8ArrangingTree>();
        for (int i = 0; i < read.TopCount(); ++i) {
            const Tqv8EstimatingItem* from = read.Top(i)->GetEst8Item();
            Tqv8EstimatingItem* to = tree->Add()->GetEst8Item();
            to->GUID = from->GUID;
            to->ParentGUID = from->ParentGUID;
            to->OrderIndex = from->OrderIndex;
        }
        state.ResumeTiming();
        tree->Arrange([](int, int) { return true; });
        tree->Sort();
        benchmark::DoNotOptimize(tree->Top(0)->AbsoluteIndex());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Arrange10000EstItems)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return RunDrawingBenchmarks(argc, argv, [] {});
}
