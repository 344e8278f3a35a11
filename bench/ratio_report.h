// The console report of every benchmark, kept as it runs, and at the end the one table of ratios
// against the targets.
#ifndef RIRERUVE_BENCH_RATIO_REPORT_H
#define RIRERUVE_BENCH_RATIO_REPORT_H

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace rireruve::bench {

class RatioReport : public benchmark::ConsoleReporter {
public:
    explicit RatioReport(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override;

    // Prints the table in Markdown; `cores` bounds the thread counts that the throughput targets
    // cover. False when a benchmark that a row needs ended with an error.
    bool printTable(std::ostream& out, int cores) const;

private:
    struct Result {
        bool failed = false;
        std::map<std::string, double> counters;
    };
    const Result* find(const std::string& name, int threads = 1) const;

    std::map<std::pair<std::string, int>, Result> results_;
};

}  // namespace rireruve::bench

#endif
