// Each group of benchmarks registers itself here, in the order the run takes them.
#ifndef RIRERUVE_BENCH_BENCH_REGISTRY_H
#define RIRERUVE_BENCH_BENCH_REGISTRY_H

namespace rireruve::bench {

void registerJsonTextBenchmarks();
void registerExchangeBenchmarks();
void registerLuaCallBenchmarks();
void registerThroughputBenchmarks();

}  // namespace rireruve::bench

#endif
