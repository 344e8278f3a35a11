// Exchanges per second with several threads calling sendMsg at once against one service, and
// the bare client's the same way, to tell the library's share in the scaling from the machine's.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bare_client.h"
#include "bench_names.h"
#include "bench_registry.h"
#include "bench_service.h"
#include "exchange/service_channel.h"
#include "record/reply_reader.h"
#include "rireruve/ZEDezizeRarav.h"
#include "sample_messages.h"

namespace rireruve::bench {

namespace {

constexpr int kThreadCounts[] = {1, 2, 4, 8};
// As many service workers as the most client threads, whatever the run, so that the service is
// the same for every thread count.
constexpr unsigned kWorkers = 8;

std::unique_ptr<BenchService> service;

// Set-up cannot report an error; the benchmark finds no service and does.
void startService(const benchmark::State&) { service = BenchService::onExportedPort(kWorkers); }
void stopService(const benchmark::State&) { service.reset(); }

bool haveService(benchmark::State& state) {
    if (service) return true;
    state.SkipWithError("cannot serve the exported methods' port");
    return false;
}

void throughputBench(benchmark::State& state) {
    if (!haveService(state)) return;
    Bean request = openVpnRequest();
    for (auto _ : state) {
        const std::unique_ptr<Bean> reply(ZEDezizeRarav::sendMsg(&request));
        if (!reply->flag) {
            state.SkipWithError("an exchange got the default reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void bareThroughputBench(benchmark::State& state) {
    if (!haveService(state)) return;
    const std::string request = openVpnRequest().getJson();
    char received[record::kReplyCapacity];
    for (auto _ : state) {
        if (bareExchange(service->portFile(), request.data(), request.size(), received, sizeof received) !=
            static_cast<long>(kTypicalReply.size())) {
            state.SkipWithError("an exchange did not get the whole reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

// Each thread count runs the library and then the bare client, so that the two rates compared
// in a row are taken as close together as they can be.
void registerThroughputBenchmarks() {
    for (const int threads : kThreadCounts) {
        for (auto* benchmark : {benchmark::RegisterBenchmark(names::kThroughput, throughputBench),
                                benchmark::RegisterBenchmark(names::kBareThroughput, bareThroughputBench)}) {
            benchmark->Setup(startService)->Teardown(stopService)->UseRealTime()->Threads(threads);
        }
    }
}

}  // namespace rireruve::bench
