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
#include <cmath>
#include <functional>
#include <vector>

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

// The snapping anchor: for each query, the nearest of the points closer than
// ARadius found by a plain loop over one array. Returns how many queries found
// one.
template <class TPoint>
int PlainNearestPointLoop(const std::vector<TPoint>& AQueries, const std::vector<TPoint>& APoints, double ARadius)
{
    int found = 0;
    for (const TPoint& q : AQueries) {
        double best = ARadius;
        TPoint nearest = q;
        bool hit = false;
        for (const TPoint& p : APoints) {
            const double d = std::hypot(p.X - q.X, p.Y - q.Y);
            if (d < best) {
                best = d;
                nearest = p;
                hit = true;
            }
        }
        found += hit;
        benchmark::DoNotOptimize(nearest);
    }
    return found;
}
