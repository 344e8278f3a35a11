#include "ratio_report.h"

#include <cstdio>

#include "alternating_pair.h"
#include "bench_names.h"

namespace rireruve::bench {

namespace {

enum class Measure {
    pairedSpeedup,  // one alternating benchmark: baseline / subject, by medians
    pairedMedian,   // one alternating benchmark: subject / baseline, by medians
    pairedMean,     // the same by means
    againstBare,    // sendMsg's items/s with N threads / the bare client's with N threads
    scaling,        // items/s with N threads / (N x items/s with one thread)
};

enum class Goal { atLeast, above, atMost, none };

struct Row {
    const char* label;
    Measure measure;
    std::string benchmark;
    int threads;
    Goal goal;
    double target;
};

std::string sample(const char* group, const char* name) { return std::string(group) + "/" + name; }

// Each target guards one property that a change could lose unnoticed:
// - getJson against FastWriter with its fix-ups, >= 3: the request text is written straight from
//   the record in one go. A writer that built a value tree, or mended another writer's output,
//   would fall to about FastWriter's speed.
// - setJson against a bare Json::Reader parse, >= 3: the reply is read without a value tree, with
//   the service's own JSON library as the yardstick.
// - setJson against simdjson's on-demand parser, >= 1 (at most its time): a reader that knows its
//   eleven fields and leaves the bytes unvalidated must stay the fastest, which holds only while
//   plain bytes are scanned a block at a time and nothing is read twice.
// - setJson against RapidJSON's DOM, > 1: no allocation per value; each field's text is allocated
//   once, when the record takes it.
// - sendMsg against the bare client, <= 1.05, typical and 4 KiB: the exchange makes no system call
//   beyond the least one needs, and the JSON work stays small beside the kernel's. The 4 KiB
//   reply is the most JSON work a reply can bring.
// - The exchange within a deadline against the bare client: no target, for reference. Its
//   non-blocking socket and a poll before each wait are what a caller pays for the limit.
// - Lua openVPN against native getQKOpenVPN, <= 1.10: the Lua boundary (argument checks, pushing
//   the results) stays thin.
// - sendMsg's exchanges per second against the bare client's at each thread count, >= 1: the
//   library adds no lock and no shared state. Both are bounded by the kernel's search for an
//   ephemeral port, so their scaling (the reference rows) is the machine's, not the library's.
const std::vector<Row>& rows() {
    using names::kExchange;
    using names::kLuaCall;
    static const std::vector<Row> table = {
        {"getJson, openVPN request, vs FastWriter + fix-ups", Measure::pairedSpeedup,
         sample(names::kGetJsonVsExactFastWriter, "openVPN"), 1, Goal::atLeast, 3},
        {"getJson, addNote request (UTF-8, line feed), vs FastWriter + fix-ups", Measure::pairedSpeedup,
         sample(names::kGetJsonVsExactFastWriter, "addNote"), 1, Goal::atLeast, 3},
        {"getJson, openVPN request, vs FastWriter as it writes", Measure::pairedSpeedup,
         sample(names::kGetJsonVsFastWriter, "openVPN"), 1, Goal::none, 0},
        {"getJson, addNote request, vs FastWriter as it writes", Measure::pairedSpeedup,
         sample(names::kGetJsonVsFastWriter, "addNote"), 1, Goal::none, 0},
        {"setJson, typical reply, vs bare Json::Reader parse", Measure::pairedSpeedup,
         sample(names::kSetJsonVsReader, "typical"), 1, Goal::atLeast, 3},
        {"setJson, 4 KiB reply, vs bare Json::Reader parse", Measure::pairedSpeedup,
         sample(names::kSetJsonVsReader, "4KiB"), 1, Goal::atLeast, 3},
        {"setJson, typical reply, vs simdjson on-demand filling a record", Measure::pairedSpeedup,
         sample(names::kSetJsonVsSimdjson, "typical"), 1, Goal::atLeast, 1},
        {"setJson, 4 KiB reply, vs simdjson on-demand filling a record", Measure::pairedSpeedup,
         sample(names::kSetJsonVsSimdjson, "4KiB"), 1, Goal::atLeast, 1},
        {"setJson, typical reply, vs RapidJSON DOM filling a record", Measure::pairedSpeedup,
         sample(names::kSetJsonVsRapidJson, "typical"), 1, Goal::above, 1},
        {"setJson, 4 KiB reply, vs RapidJSON DOM filling a record", Measure::pairedSpeedup,
         sample(names::kSetJsonVsRapidJson, "4KiB"), 1, Goal::above, 1},
        {"sendMsg / bare client, median exchange", Measure::pairedMedian, sample(kExchange, "typical"), 1, Goal::atMost,
         1.05},
        {"sendMsg / bare client, mean exchange", Measure::pairedMean, sample(kExchange, "typical"), 1, Goal::atMost,
         1.05},
        {"sendMsg / bare client, 4 KiB reply, median exchange", Measure::pairedMedian, sample(kExchange, "4KiB"), 1,
         Goal::atMost, 1.05},
        {"exchange with a deadline / bare client, median exchange", Measure::pairedMedian,
         sample(names::kExchangeWithDeadline, "typical"), 1, Goal::none, 0},
        {"exchange with a deadline / bare client, mean exchange", Measure::pairedMean,
         sample(names::kExchangeWithDeadline, "typical"), 1, Goal::none, 0},
        {"Lua openVPN / native getQKOpenVPN, median call", Measure::pairedMedian, kLuaCall, 1, Goal::atMost, 1.10},
        {"Lua openVPN / native getQKOpenVPN, mean call", Measure::pairedMean, kLuaCall, 1, Goal::atMost, 1.10},
        {"sendMsg exchanges/s / bare client's, 1 thread", Measure::againstBare, names::kThroughput, 1, Goal::atLeast,
         1},
        {"sendMsg exchanges/s / bare client's, 2 threads", Measure::againstBare, names::kThroughput, 2, Goal::atLeast,
         1},
        {"sendMsg exchanges/s / bare client's, 4 threads", Measure::againstBare, names::kThroughput, 4, Goal::atLeast,
         1},
        {"sendMsg exchanges/s / bare client's, 8 threads", Measure::againstBare, names::kThroughput, 8, Goal::atLeast,
         1},
        {"sendMsg exchanges/s, 2 threads / (2 x 1 thread)", Measure::scaling, names::kThroughput, 2, Goal::none, 0},
        {"sendMsg exchanges/s, 4 threads / (4 x 1 thread)", Measure::scaling, names::kThroughput, 4, Goal::none, 0},
        {"sendMsg exchanges/s, 8 threads / (8 x 1 thread)", Measure::scaling, names::kThroughput, 8, Goal::none, 0},
        {"bare client exchanges/s, 2 threads / (2 x 1 thread)", Measure::scaling, names::kBareThroughput, 2, Goal::none,
         0},
        {"bare client exchanges/s, 4 threads / (4 x 1 thread)", Measure::scaling, names::kBareThroughput, 4, Goal::none,
         0},
        {"bare client exchanges/s, 8 threads / (8 x 1 thread)", Measure::scaling, names::kBareThroughput, 8, Goal::none,
         0},
    };
    return table;
}

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string duration(double microseconds) {
    return microseconds < 10 ? formatted("%.0f ns", microseconds * 1000) : formatted("%.1f us", microseconds);
}

struct Cells {
    std::string subject, baseline, ratio;
    double value;
};

Cells paired(const std::map<std::string, double>& counters, Measure measure) {
    const bool median = measure != Measure::pairedMean;
    const double subject = counters.at(median ? kSubjectMedian : kSubjectMean);
    const double baseline = counters.at(median ? kBaselineMedian : kBaselineMean);
    if (measure == Measure::pairedSpeedup) {
        const double speedup = 1 / counters.at(kRatioOfMedians);
        const std::string ratio =
            speedup >= 1 ? formatted("%.2fx faster", speedup) : formatted("%.2fx slower", 1 / speedup);
        return {duration(subject), duration(baseline), ratio, speedup};
    }
    const double ratio = counters.at(median ? kRatioOfMedians : kRatioOfMeans);
    return {duration(subject), duration(baseline), formatted("%.3f", ratio), ratio};
}

std::string targetText(const Row& row) {
    switch (row.goal) {
        case Goal::atLeast:
            return formatted(">= %g", row.target);
        case Goal::above:
            return formatted("> %g", row.target);
        case Goal::atMost:
            return formatted("<= %g", row.target);
        case Goal::none:
            break;
    }
    return "-";
}

}  // namespace

void RatioReport::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // With repetitions only the median stands for the benchmark.
        if (run.run_type == Run::RT_Aggregate ? run.aggregate_name != "median" : run.repetitions > 1) {
            continue;
        }
        Result& result = results_[{run.run_name.function_name, static_cast<int>(run.threads)}];
        result.failed = run.error_occurred;
        if (run.error_occurred) continue;
        for (const auto& [name, counter] : run.counters) result.counters[name] = counter.value;
    }
}

const RatioReport::Result* RatioReport::find(const std::string& name, int threads) const {
    const auto found = results_.find({name, threads});
    return found == results_.end() ? nullptr : &found->second;
}

bool RatioReport::printTable(std::ostream& out, int cores) const {
    bool complete = true;
    out << "\n| Measure | Subject | Baseline | Ratio | Target | Verdict |\n"
        << "|---|---|---|---|---|---|\n";
    for (const Row& row : rows()) {
        const Result* subject = find(row.benchmark, row.threads);
        const Result* baseline = row.measure == Measure::scaling       ? find(row.benchmark, 1)
                                 : row.measure == Measure::againstBare ? find(names::kBareThroughput, row.threads)
                                                                       : subject;
        Cells cells{"", "", "-", 0};
        std::string verdict;
        if (subject == nullptr || baseline == nullptr) {
            verdict = "not run";
        } else if (subject->failed || baseline->failed) {
            verdict = "FAILED to run";
            complete = false;
        } else {
            if (row.measure == Measure::scaling || row.measure == Measure::againstBare) {
                const double rate = subject->counters.at("items_per_second");
                const double base =
                    baseline->counters.at("items_per_second") * (row.measure == Measure::scaling ? row.threads : 1);
                cells = {formatted("%.0f /s", rate), formatted("%.0f /s", base), formatted("%.2f", rate / base),
                         rate / base};
            } else {
                cells = paired(subject->counters, row.measure);
            }
            const bool met = row.goal == Goal::atLeast ? cells.value >= row.target
                             : row.goal == Goal::above ? cells.value > row.target
                                                       : cells.value <= row.target;
            if (row.goal == Goal::none) {
                verdict = "(for reference)";
            } else if (row.threads > cores) {
                verdict = std::string(met ? "met" : "missed") + ", beyond the " + std::to_string(cores) + " cores";
            } else {
                verdict = met ? "met" : "MISSED";
            }
        }
        out << "| " << row.label << " | " << cells.subject << " | " << cells.baseline << " | " << cells.ratio << " | "
            << targetText(row) << " | " << verdict << " |\n";
    }
    out << "\nCores this process may run on: " << cores << "\n";
    return complete;
}

}  // namespace rireruve::bench
