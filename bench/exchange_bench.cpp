// One exchange through the library against the bare client, turn by turn against one service,
// with a typical reply and with the largest.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "alternating_pair.h"
#include "bare_client.h"
#include "bench_names.h"
#include "bench_registry.h"
#include "bench_service.h"
#include "exchange/service_channel.h"
#include "record/reply_reader.h"
#include "sample_messages.h"

namespace rireruve::bench {

namespace {

// Only the seam lets the library read a port file of the benchmark's choosing; otherwise it is
// sendMsg itself.
void exchangeBench(benchmark::State& state, const std::string& replyBytes) {
    const BenchService service(replyBytes, 0, 1);
    const Bean request = openVpnRequest();
    const std::string requestText = request.getJson();
    std::vector<char> replyText(replyBytes.begin(), replyBytes.end());
    replyText.push_back('\0');
    Bean expected(0);
    expected.setJson(replyText.data());
    char received[record::kReplyCapacity];

    auto library = [&] {
        const std::unique_ptr<Bean> reply(exchange::exchangeWith(request, service.portFile()));
        return reply->flag == expected.flag && reply->msg1 == expected.msg1 && reply->msg2 == expected.msg2;
    };
    auto bare = [&] {
        return bareExchange(service.portFile(), requestText.data(), requestText.size(), received, sizeof received) ==
               static_cast<long>(replyBytes.size());
    };
    runAlternating(state, library, bare);
}

}  // namespace

void registerExchangeBenchmarks() {
    benchmark::RegisterBenchmark((std::string(names::kExchange) + "/typical").c_str(), exchangeBench, kTypicalReply);
    // The largest reply shows the most that the library's JSON work can weigh in an exchange.
    benchmark::RegisterBenchmark((std::string(names::kExchange) + "/4KiB").c_str(), exchangeBench, fourKibReply());
}

}  // namespace rireruve::bench
