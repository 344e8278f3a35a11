// The benchmarks that go through the exported methods serve the port those methods use.
#ifndef RIRERUVE_BENCH_EXPORTED_PORT_SERVICE_H
#define RIRERUVE_BENCH_EXPORTED_PORT_SERVICE_H

#include <benchmark/benchmark.h>

#include <exception>
#include <memory>

#include "bench_service.h"
#include "sample_messages.h"
#include "support/test_service.h"

namespace rireruve::bench {

// A service on the port the exported methods use, or null with the benchmark ended in an error
// when that port cannot be had.
inline std::unique_ptr<BenchService> serveExportedPort(benchmark::State& state, unsigned workers) {
    try {
        return std::make_unique<BenchService>(kTypicalReply, rireruve::testing::exportedPort(), workers);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return nullptr;
    }
}

}  // namespace rireruve::bench

#endif
