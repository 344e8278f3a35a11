// Two ways of doing the same work, timed turn by turn in one benchmark: machine drift, cache
// state and TIME_WAIT build-up then weigh on both alike, which running them as two benchmarks one
// after the other would not give. The order within a turn swaps every turn.
#ifndef RIRERUVE_BENCH_ALTERNATING_PAIR_H
#define RIRERUVE_BENCH_ALTERNATING_PAIR_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace rireruve::bench {

// The counters a paired benchmark reports; the ratio table reads them by these names.
inline constexpr const char* kRatioOfMedians = "ratio_median";
inline constexpr const char* kRatioOfMeans = "ratio_mean";
// Microseconds per operation.
inline constexpr const char* kSubjectMedian = "subject_median_us";
inline constexpr const char* kBaselineMedian = "baseline_median_us";
inline constexpr const char* kSubjectMean = "subject_mean_us";
inline constexpr const char* kBaselineMean = "baseline_mean_us";

// Runs `subject` and `baseline` once each per iteration (each returns false on a failed round,
// which ends the benchmark with an error) and reports both medians and means in microseconds per
// operation (a round holds `roundSize` of them), and subject / baseline.
template <typename Subject, typename Baseline>
void runAlternating(benchmark::State& state, Subject&& subject, Baseline&& baseline, int roundSize = 1) {
    using Clock = std::chrono::steady_clock;
    std::vector<double> subjectTimes;
    std::vector<double> baselineTimes;
    auto timed = [](auto& work, std::vector<double>& times) {
        const auto start = Clock::now();
        const bool ok = work();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        return ok;
    };
    bool subjectFirst = true;
    for (auto _ : state) {
        const bool ok = subjectFirst ? timed(subject, subjectTimes) && timed(baseline, baselineTimes)
                                     : timed(baseline, baselineTimes) && timed(subject, subjectTimes);
        if (!ok) {
            state.SkipWithError("a round failed: the reply was not the one the service sends");
            return;
        }
        subjectFirst = !subjectFirst;
    }
    auto median = [](std::vector<double>& times) {
        std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
        return times[times.size() / 2];
    };
    auto mean = [](const std::vector<double>& times) {
        double sum = 0;
        for (const double t : times) sum += t;
        return sum / static_cast<double>(times.size());
    };
    if (subjectTimes.empty()) return;
    const double perRound = static_cast<double>(roundSize);
    const double subjectMedian = median(subjectTimes), baselineMedian = median(baselineTimes);
    const double subjectMean = mean(subjectTimes), baselineMean = mean(baselineTimes);
    state.counters[kSubjectMedian] = subjectMedian / perRound;
    state.counters[kBaselineMedian] = baselineMedian / perRound;
    state.counters[kSubjectMean] = subjectMean / perRound;
    state.counters[kBaselineMean] = baselineMean / perRound;
    state.counters[kRatioOfMedians] = subjectMedian / baselineMedian;
    state.counters[kRatioOfMeans] = subjectMean / baselineMean;
}

}  // namespace rireruve::bench

#endif
