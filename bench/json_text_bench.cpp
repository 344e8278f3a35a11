// The library's JSON texts against JsonCpp's, on the same records and reply texts, each pair
// timed turn by turn in blocks of calls.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "alternating_pair.h"
#include "bench_names.h"
#include "bench_registry.h"
#include "jsoncpp_baseline.h"
#include "sample_messages.h"

namespace rireruve::bench {

namespace {

// Calls per timed block: enough that reading the clock is lost in the work.
constexpr int kBlock = 32;

template <typename Call>
bool repeat(const Call& call) {
    for (int i = 0; i < kBlock; ++i) call();
    return true;
}

using MakeRequest = Bean (*)();

void requestTextBench(benchmark::State& state, MakeRequest make, bool fixUps) {
    const Bean record = make();
    Json::FastWriter writer;
    // A baseline that wrote other bytes would not be doing the same work.
    if (fixUps && exactFastWriterText(writer, record) != record.getJson()) {
        state.SkipWithError("FastWriter with its fix-ups does not give the request text");
        return;
    }
    auto library = [&] {
        return repeat([&] {
            std::string text = record.getJson();
            benchmark::DoNotOptimize(text.data());
        });
    };
    auto jsonCpp = [&] {
        return repeat([&] {
            std::string text = fixUps ? exactFastWriterText(writer, record) : fastWriterText(writer, record);
            benchmark::DoNotOptimize(text.data());
        });
    };
    runAlternating(state, library, jsonCpp, kBlock);
}

void replyTextBench(benchmark::State& state, const std::string& text) {
    std::vector<char> writable(text.begin(), text.end());
    writable.push_back('\0');
    Json::Reader reader;
    Json::Value root;
    Bean check(0);
    check.setJson(writable.data());
    // Both must read the reply, and read it alike, or the comparison means nothing.
    if (!readerParse(reader, text, root) || check.msg1 != root["msg1"].asString() ||
        check.flag != root["flag"].asBool() || check.type != root["type"].asInt64()) {
        state.SkipWithError("setJson and Json::Reader do not read the same reply");
        return;
    }
    auto library = [&] {
        return repeat([&] {
            Bean reply(0);
            reply.setJson(writable.data());
            benchmark::DoNotOptimize(reply);
        });
    };
    auto jsonCpp = [&] {
        return repeat([&] {
            Json::Value parsed;
            const bool ok = readerParse(reader, text, parsed);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(parsed);
        });
    };
    runAlternating(state, library, jsonCpp, kBlock);
}

std::string named(const char* group, const char* sample) { return std::string(group) + "/" + sample; }

}  // namespace

void registerJsonTextBenchmarks() {
    const struct {
        const char* name;
        MakeRequest make;
    } requests[] = {{"openVPN", openVpnRequest}, {"addNote", addNoteRequest}};
    for (const auto& request : requests) {
        benchmark::RegisterBenchmark(named(names::kGetJsonVsExactFastWriter, request.name).c_str(),
                                     requestTextBench, request.make, true);
        benchmark::RegisterBenchmark(named(names::kGetJsonVsFastWriter, request.name).c_str(),
                                     requestTextBench, request.make, false);
    }
    const struct {
        const char* name;
        std::string text;
    } replies[] = {{"typical", kTypicalReply}, {"4KiB", fourKibReply()}};
    for (const auto& reply : replies) {
        benchmark::RegisterBenchmark(named(names::kSetJsonVsReader, reply.name).c_str(), replyTextBench,
                                     reply.text);
    }
}

}  // namespace rireruve::bench
