// A 200 x 200 pixel region hatched at spacing 0.00001 beside the same region
// at 0.125 (scale 10: 1.25 pixels apart, every line drawn). Lines closer than
// a pixel fill the polygon instead, so the fine spacing may cost at most ten
// times the coarse one: the run fails when the paired ratio is above 10.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include "qvBenchPaired.h"
#include "pages/qvHatchPattern.h"

namespace {

const int kSize = 200;
const double kScale = 10;
const TFloatRect kView{0, 0, double(kSize), double(kSize)};
const double kGoal = 10;

// An octagon a little larger than the region, with a square hole.
TArrayOfArrayOfFloatPoint Contours()
{
    return {{{60, -10}, {140, -10}, {210, 60}, {210, 140}, {140, 210}, {60, 210}, {-10, 140}, {-10, 60}},
            {{80, 80}, {120, 80}, {120, 120}, {80, 120}}};
}

void Hatch(QImage& ABuffer, const TPatternFillLines& ALines)
{
    ABuffer.fill(Qt::white);
    PatternFill(ABuffer, Contours(), ALines, 0xFF3060A0, kScale, kView);
}

void fine_vs_coarse(benchmark::State& AState, const char* AFine, const char* ACoarse)
{
    const TPatternFillLines fine = ParsePatternLines(QLatin1String(AFine));
    const TPatternFillLines coarse = ParsePatternLines(QLatin1String(ACoarse));
    QImage a(kSize, kSize, QImage::Format_ARGB32_Premultiplied), b = a;
    TimePairs(AState, [&] { Hatch(a, fine); }, [&] { Hatch(b, coarse); }, [] {});
    const auto r = AState.counters.find(cPairedRatio);
    if (r != AState.counters.end() && r->second.value > kGoal)
        AState.SkipWithError("the fine spacing costs more than ten times the coarse one");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::RegisterBenchmark("solid_lines", fine_vs_coarse, "45,0,0,0,0.00001", "45,0,0,0,0.125")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(50);
    benchmark::RegisterBenchmark("dashed_lines", fine_vs_coarse, "30,0,0,0,0.00001,0.5,-0.25",
                                 "30,0,0,0,0.125,0.5,-0.25")
        ->Unit(benchmark::kMillisecond)
        ->Iterations(50);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
