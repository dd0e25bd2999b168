// A one-line script property run 10,000 times, each run making, executing
// and freeing its own script (as event scripts and buttons run), beside the
// same text run 10,000 times through the shared formula script, whose engine
// is configured once (the anchor). Both run against a real root with its
// settings folder "Settings\Scripting", in both dialects.
//
// Script properties make their engines from a configured prototype per
// dialect, so a run does not add the libraries, classes, constants and global
// functions again. Measured (RelWithDebInfo, 10,000 runs each, on a machine
// loaded by other builds):
//   Pascal: script property 405 ms, without its action-log line 91 ms,
//           shared formula script (anchor) 22 ms: 4.1x without the log line
//   Basic:  script property 436 ms, without its action-log line 93 ms,
//           shared formula script (anchor) 28 ms: 3.3x without the log line
// The "Script Executed: Run" line (the log file is opened, appended and closed
// per line) costs about 31 us of the 40 us of a logged run. What is left
// above the anchor is making and freeing the engine (constants copied, the
// shape of its own registrations) per run.
#include <benchmark/benchmark.h>

#include "app/qvStartup.h"
#include "base/qvActionLog.h"
#include "model/qvFormulaTags.h"
#include "model/qvItems.h"
#include "model/qvPropertyKinds.h"
#include "model/qvScriptProperty.h"
#include "model/qvServices.h"
#include "storage/qvRoot.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

constexpr int Runs = 10000;

struct Fixture
{
    QTemporaryDir Data;
    TqvTreeObject* Item = nullptr;
    Fixture()
    {
        InitializeProgramCore();
        EndProgramStartup();
        InitializeRoot(Data.path());
        SetActionLogFolder(Data.path());
        Item = TqvTreeObject::New<TqvItem>(Root(), false, QString(), QStringLiteral("Bench"));
    }
    ~Fixture() { FinalizeRoot(); }
    TqvScriptProperty* Script(TScriptLanguage ALanguage, const QString& ASource)
    {
        auto* p = static_cast<TqvScriptProperty*>(
            Item->Properties()->New(TqvScriptProperty::StaticClass(), QStringLiteral("Run"), ASource));
        p->SetScriptLanguage(ALanguage);
        return p;
    }
};

Fixture* gFixture = nullptr;
Fixture& fixture() { return *gFixture; }

const QString kPascal = QStringLiteral("Result := 6 * 7;");
const QString kBasic = QStringLiteral("Result = 6 * 7");

// The property's own Execute: make, run and free a script; the run also
// writes its "Script Executed: Run" line to the action log file.
void ScriptProperty(benchmark::State& AState, TScriptLanguage ALanguage, const QString& ASource)
{
    TqvScriptProperty* p = fixture().Script(ALanguage, ASource);
    for (auto _ : AState) {
        for (int i = 0; i < Runs; ++i) {
            Value r;
            p->Execute(QStringList(), r);
            benchmark::DoNotOptimize(r);
        }
    }
}

// The same without the action-log line: what making a script from the
// prototype costs beside the shared formula script.
void ScriptPropertyUnlogged(benchmark::State& AState, TScriptLanguage ALanguage, const QString& ASource)
{
    TqvScriptProperty* p = fixture().Script(ALanguage, ASource);
    for (auto _ : AState) {
        for (int i = 0; i < Runs; ++i) {
            std::unique_ptr<IqvScript> s = p->CreateScript();
            s->Name.clear();
            s->Execute(QStringList(), false, false, false);
            benchmark::DoNotOptimize(s->ScriptResult);
        }
    }
}

void SharedFormulaScript(benchmark::State& AState, TScriptLanguage ALanguage, const QString& ASource)
{
    TqvScriptProperty* p = fixture().Script(ALanguage, ASource);
    // The formula script's dialect follows the expression type.
    p->SetExpressionType(ALanguage == qvlBasic ? etBasic : etPascal);
    for (auto _ : AState) {
        for (int i = 0; i < Runs; ++i) {
            Value r = RunFormulaScript(p, ASource);
            benchmark::DoNotOptimize(r);
        }
    }
}

void BM_ScriptPropertyPascal(benchmark::State& s) { ScriptProperty(s, qvlPascal, kPascal); }
void BM_ScriptPropertyUnloggedPascal(benchmark::State& s) { ScriptPropertyUnlogged(s, qvlPascal, kPascal); }
void BM_SharedFormulaScriptPascal(benchmark::State& s) { SharedFormulaScript(s, qvlPascal, kPascal); }
void BM_ScriptPropertyBasic(benchmark::State& s) { ScriptProperty(s, qvlBasic, kBasic); }
void BM_ScriptPropertyUnloggedBasic(benchmark::State& s) { ScriptPropertyUnlogged(s, qvlBasic, kBasic); }
void BM_SharedFormulaScriptBasic(benchmark::State& s) { SharedFormulaScript(s, qvlBasic, kBasic); }

BENCHMARK(BM_ScriptPropertyPascal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptPropertyUnloggedPascal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedFormulaScriptPascal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptPropertyBasic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptPropertyUnloggedBasic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedFormulaScriptBasic)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Fixture f;
    gFixture = &f;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
