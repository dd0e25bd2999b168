// A property summed over 10,000 items of a job's takeoff folder by a Pascal
// loop of ChildItem and GetResultAsFloat (one call each per item, paths from
// Root), beside GetJobTotal, which walks the same folder natively (the
// anchor), both in one script run of the real engine against a real root.
//
// Measured (RelWithDebInfo, 10,000 items, on a machine loaded by other
// builds): script loop 30.4 ms, GetJobTotal 15.2 ms: the loop costs 2.0x the
// native walk. Both read every item's property, so the property reads and
// the path lookups by GUID dominate; the loop adds two calls per item.
#include <benchmark/benchmark.h>

#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "model/qvAlias.h"
#include "model/qvItems.h"
#include "model/qvProperties.h"
#include "scripting/qvScript.h"
#include "storage/qvRoot.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

constexpr int Items = 10000;

struct Fixture
{
    QTemporaryDir Data;
    Fixture()
    {
        InitializeProgramCore();
        EndProgramStartup();
        InitializeRoot(Data.path());
        SetActionLogFolder(Data.path());
        TqvTreeObject* jobs = TqvTreeObject::New<TqvFolder>(Root(), false, QString(), QStringLiteral("Jobs"));
        TqvTreeObject* house = TqvTreeObject::New<TqvItem>(jobs, false, QStringLiteral("Job"), QStringLiteral("House"));
        TqvTreeObject* takeoff = TqvTreeObject::New<TqvFolder>(house, false, QString(), QStringLiteral("Takeoff"));
        for (int i = 0; i < Items; ++i)
            TqvTreeObject::New<TqvItem>(takeoff, false, QStringLiteral("Wall"), QStringLiteral("W%1").arg(i))
                ->Properties()
                ->SetValue(QStringLiteral("Qty"), Value(QString::number(i % 7)));
        Job()->Open(house);
    }
    ~Fixture() { FinalizeRoot(); }
};

double runPascal(const QString& ASource)
{
    TScript s(&TatPascalScripter);
    s.SourceCode = ASource;
    s.Execute(QStringList(), false, false, true);
    return s.ScriptResult.toDouble();
}

const QString kLoop = QStringLiteral(
    "var i, n: Integer; t: Double; f: string; begin f := '\\Job\\Takeoff'; n := ChildCount(f); t := 0; "
    "for i := 0 to n - 1 do t := t + GetResultAsFloat(ChildItem(f, i), 'Qty'); Result := t; end.");
const QString kNative = QStringLiteral("Result := GetJobTotal('Qty', 'Wall');");

void BM_ScriptLoopSum(benchmark::State& AState)
{
    for (auto _ : AState)
        benchmark::DoNotOptimize(runPascal(kLoop));
}

void BM_GetJobTotal(benchmark::State& AState)
{
    for (auto _ : AState)
        benchmark::DoNotOptimize(runPascal(kNative));
}

BENCHMARK(BM_ScriptLoopSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetJobTotal)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture f;
    // Both sums must agree before they are timed.
    const double loop = runPascal(kLoop), native = runPascal(kNative);
    if (loop != native) {
        fprintf(stderr, "sums differ: %g %g\n", loop, native);
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
