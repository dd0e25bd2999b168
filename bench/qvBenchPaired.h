#pragma once
// Our step and its anchor timed back to back in each iteration. On a shared
// machine the speed of both changes from one second to the next, so the
// ratio of two runs made apart moves with it; the two steps of a pair run
// under the same conditions. They take turns at going first, so that neither
// always finds the heap as the other left it. The median of the pairs'
// ratios (ours / anchor) is the counter cPairedRatio; the medians of the two
// steps' times are counters too. Meant for steps whose data does not stay in
// the caches from one run to the next (a load into new memory): a step that
// reuses its data warm would find it taken by the other, unless it warms
// them untimed first: a step that returns a number is taken to have timed
// itself, and the number is its time in seconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr const char* cPairedRatio = "paired ratio";

// AOurs and AAnchor are the timed steps; AAfter runs untimed after each pair
// (freeing what the steps made, checking results).
template <class TOurs, class TAnchor, class TAfter>
void TimePairs(benchmark::State& AState, TOurs AOurs, TAnchor AAnchor, TAfter AAfter)
{
    const auto seconds = [](auto& AStep) {
        if constexpr (std::is_same_v<decltype(AStep()), double>) {
            return AStep();
        } else {
            const auto start = std::chrono::steady_clock::now();
            AStep();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    };
    std::vector<double> ratios, oursTimes, anchorTimes;
    for (auto _ : AState) {
        double ours = 0, anchor = 0;
        if (ratios.size() % 2 == 0) {
            ours = seconds(AOurs);
            anchor = seconds(AAnchor);
        } else {
            anchor = seconds(AAnchor);
            ours = seconds(AOurs);
        }
        AState.PauseTiming();
        AAfter();
        AState.ResumeTiming();
        ratios.push_back(anchor > 0 ? ours / anchor : 0);
        oursTimes.push_back(ours);
        anchorTimes.push_back(anchor);
    }
    if (ratios.empty())
        return;
    const auto median = [](std::vector<double>& AValues) {
        std::sort(AValues.begin(), AValues.end());
        const size_t n = AValues.size();
        return n % 2 ? AValues[n / 2] : (AValues[n / 2 - 1] + AValues[n / 2]) / 2;
    };
    AState.counters[cPairedRatio] = median(ratios);
    AState.counters["ours ms"] = median(oursTimes) * 1e3;
    AState.counters["anchor ms"] = median(anchorTimes) * 1e3;
}

// The paired ratio of each run that has one, by run name.
inline void KeepPairedRatios(const std::vector<benchmark::BenchmarkReporter::Run>& AReports,
                             std::map<std::string, double>& ARatios)
{
    for (const auto& r : AReports) {
        const auto c = r.counters.find(cPairedRatio);
        if (r.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration && !r.error_occurred &&
            c != r.counters.end())
            ARatios[r.run_name.function_name] = c->second.value;
    }
}

} // namespace
