// One run of every benchmark, then the ratio table. The Lua and throughput benchmarks serve the
// library's fixed port, so the run takes a network namespace of its own where it can, as the tests
// that serve that port do; elsewhere it needs that port free.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "bench_registry.h"
#include "ratio_report.h"
#include "support/private_network.h"

namespace {

int usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string why = rireruve::testing::enterPrivateNetwork();
    if (!why.empty()) std::cerr << "rireruve_bench: on the machine's own network, as it has " << why << '\n';
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    rireruve::bench::registerJsonTextBenchmarks();
    rireruve::bench::registerExchangeBenchmarks();
    rireruve::bench::registerLuaCallBenchmarks();
    rireruve::bench::registerThroughputBenchmarks();

    using Options = benchmark::ConsoleReporter::OutputOptions;
    rireruve::bench::RatioReport report(isatty(STDOUT_FILENO) ? Options::OO_ColorTabular : Options::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&report);
    const bool complete = report.printTable(std::cout, usableCores());
    benchmark::Shutdown();
    return complete ? 0 : 1;
}
