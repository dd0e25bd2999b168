// The program's own start-up on an empty home: the installs of every
// service and work area, then the start-up routine up to the main window
// shown and painted, as the program runs them (no splash: its wait is no
// work). Each iteration starts on a new empty home in the same process and
// ends the program untimed; the first start of the process, which meets
// every first-use cost, is the counter "first start ms", the median of the
// later ones "later starts ms". The aim: the first start within 0.4 s.
#include <benchmark/benchmark.h>

#include "app/gui/qvProgramStartup.h"
#include "base/qvNumberFormat.h"
#include "base/qvProgramHome.h"
#include "shell/qvCrashHooks.h"
#include "shell/forms/qvForm.h"
#include "shell/MainUnit.h"

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <vector>

namespace {

void BM_StartUpOnAnEmptyHome(benchmark::State& AState)
{
    std::vector<double> times;
    for (auto _ : AState) {
        AState.PauseTiming();
        QTemporaryDir home;
        qputenv(cProgramHomeVariable, QFile::encodeName(home.path()));
        ApplyProgramHome();
        AState.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        InitializeProgram();
        const TqvStartUpOutcome outcome = StartUpProgram({});
        QApplication::processEvents();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        AState.PauseTiming();
        if (outcome != suStarted || !MainForm)
            AState.SkipWithError("the program did not start");
        ShutDownProgram(outcome);
        FreeFormList();
        ResetProgramHome();
        qunsetenv(cProgramHomeVariable);
        AState.ResumeTiming();
    }
    if (times.empty())
        return;
    AState.counters["first start ms"] = times.front() * 1e3;
    std::vector<double> later(times.begin() + 1, times.end());
    if (!later.empty()) {
        std::sort(later.begin(), later.end());
        AState.counters["later starts ms"] = later[later.size() / 2] * 1e3;
    }
}
BENCHMARK(BM_StartUpOnAnEmptyHome)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program's main: the web engine refuses to run as root inside
    // its sandbox, and shares the application's OpenGL contexts.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TqvApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quarvelle"));
    QApplication::setOrganizationName(QStringLiteral("Quarvelle"));
    CaptureSystemNumberFormat();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
