// One exchange through the library against the bare client, turn by turn against one service,
// with a typical reply and with the largest; and the same exchange within a deadline, whose
// non-blocking socket and polls are its cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alternating_pair.h"
#include "bare_client.h"
#include "bench_names.h"
#include "bench_registry.h"
#include "bench_service.h"
#include "exchange/service_channel.h"
#include "record/reply_reader.h"
#include "rireruve/outcome.h"
#include "sample_messages.h"

namespace rireruve::bench {

namespace {

// Only the seam lets the library read a port file of the benchmark's choosing; otherwise it is
// sendMsg itself.
void exchangeBench(benchmark::State& state, const std::string& replyBytes,
                   std::optional<std::chrono::milliseconds> deadline) {
    const BenchService service(replyBytes, 0, 1);
    const Bean request = openVpnRequest();
    const std::string requestText = request.getJson();
    std::vector<char> replyText(replyBytes.begin(), replyBytes.end());
    replyText.push_back('\0');
    Bean expected(0);
    expected.setJson(replyText.data());
    char received[record::kReplyCapacity];

    CallOptions options;
    options.deadline = deadline;
    auto library = [&] {
        if (!deadline) {
            const std::unique_ptr<Bean> reply(exchange::exchangeWith(request, service.portFile()));
            return reply->flag == expected.flag && reply->msg1 == expected.msg1 && reply->msg2 == expected.msg2;
        }
        const owned::Answer answer = exchange::exchangeWith(request, service.portFile(), options);
        const Bean& reply = *answer.reply;
        return answer.outcome == Outcome::answered && reply.flag == expected.flag && reply.msg1 == expected.msg1 &&
               reply.msg2 == expected.msg2;
    };
    auto bare = [&] {
        return bareExchange(service.portFile(), requestText.data(), requestText.size(), received, sizeof received) ==
               static_cast<long>(replyBytes.size());
    };
    runAlternating(state, library, bare);
}

}  // namespace

void registerExchangeBenchmarks() {
    benchmark::RegisterBenchmark((std::string(names::kExchange) + "/typical").c_str(), exchangeBench, kTypicalReply,
                                 std::nullopt);
    // The largest reply shows the most that the library's JSON work can weigh in an exchange.
    benchmark::RegisterBenchmark((std::string(names::kExchange) + "/4KiB").c_str(), exchangeBench, fourKibReply(),
                                 std::nullopt);
    // A deadline no exchange here comes near: only its bookkeeping is measured.
    benchmark::RegisterBenchmark((std::string(names::kExchangeWithDeadline) + "/typical").c_str(), exchangeBench,
                                 kTypicalReply, std::chrono::milliseconds(10000));
}

}  // namespace rireruve::bench
