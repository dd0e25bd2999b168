#pragma once
// The main of a drawing benchmark: a GUI application (offscreen unless a
// platform is set), the action log in a temporary folder, the program's
// wiring, the benchmarks, then AFinish to free the scene while the
// application still stands.
#include "app/qvStartup.h"
#include "base/qvActionLog.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>

template <class TApplication = QGuiApplication>
int RunDrawingBenchmarks(int argc, char** argv, const std::function<void()>& AFinish)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    QTemporaryDir log;
    SetActionLogFolder(log.path());
    InitializeProgramCore();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AFinish();
    return 0;
}
