// The library's JSON texts against JsonCpp's, on the same records and reply texts, and its reply
// reader against simdjson's and RapidJSON's, each pair timed turn by turn in blocks of calls.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "alternating_pair.h"
#include "bench_names.h"
#include "bench_registry.h"
#include "jsoncpp_baseline.h"
#include "rapidjson_baseline.h"
#include "sample_messages.h"
#include "simdjson_baseline.h"
#include "support/bean_text.h"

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

// A reply text in the form each reader takes it: setJson's writable characters, simdjson's padded
// copy (made once, outside the timed calls) and the bytes themselves.
struct ReplyForms {
    explicit ReplyForms(const std::string& text) : bytes(text), writable(text.begin(), text.end()), padded(text) {
        writable.push_back('\0');
    }
    const std::string bytes;
    std::vector<char> writable;
    const simdjson::padded_string padded;
};

// Every reader must fill the same record from the reply, field by field, or the comparison means
// nothing. JsonCpp's bare parse fills none, so its tree is read into a record for the check alone.
std::string disagreement(ReplyForms& reply) {
    Bean library(0), simdjsonRecord(0), rapidJsonRecord(0), jsonCppRecord(0);
    library.setJson(reply.writable.data());
    simdjson::ondemand::parser parser;
    Json::Reader reader;
    Json::Value root;
    if (!simdjsonFill(parser, reply.padded, simdjsonRecord)) return "simdjson refuses the reply";
    if (!rapidJsonFill(reply.bytes.data(), reply.bytes.size(), rapidJsonRecord)) return "RapidJSON refuses the reply";
    if (!readerParse(reader, reply.bytes, root)) return "Json::Reader refuses the reply";
    fillFromTree(root, jsonCppRecord);
    const std::string expected = testing::fieldsOf(library);
    if (testing::fieldsOf(simdjsonRecord) != expected) return "simdjson reads " + testing::fieldsOf(simdjsonRecord);
    if (testing::fieldsOf(rapidJsonRecord) != expected) return "RapidJSON reads " + testing::fieldsOf(rapidJsonRecord);
    if (testing::fieldsOf(jsonCppRecord) != expected) return "JsonCpp reads " + testing::fieldsOf(jsonCppRecord);
    if (expected == testing::fieldsOf(Bean(0))) return "setJson reads nothing";
    return "";
}

enum class ReplyBaseline { jsonCppReader, simdjsonOnDemand, rapidJsonDom };

void replyTextBench(benchmark::State& state, const std::string& text, ReplyBaseline baseline) {
    ReplyForms reply(text);
    if (const std::string why = disagreement(reply); !why.empty()) {
        state.SkipWithError(("the readers do not fill the same record: " + why).c_str());
        return;
    }
    auto library = [&] {
        return repeat([&] {
            Bean record(0);
            record.setJson(reply.writable.data());
            benchmark::DoNotOptimize(record);
        });
    };
    Json::Reader reader;
    auto jsonCpp = [&] {
        return repeat([&] {
            Json::Value parsed;
            const bool ok = readerParse(reader, reply.bytes, parsed);
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(parsed);
        });
    };
    simdjson::ondemand::parser parser;
    bool filled = true;
    auto simdjson = [&] {
        return repeat([&] {
                   Bean record(0);
                   filled &= simdjsonFill(parser, reply.padded, record);
                   benchmark::DoNotOptimize(record);
               }) &&
               filled;
    };
    auto rapidJson = [&] {
        return repeat([&] {
                   Bean record(0);
                   filled &= rapidJsonFill(reply.bytes.data(), reply.bytes.size(), record);
                   benchmark::DoNotOptimize(record);
               }) &&
               filled;
    };
    switch (baseline) {
        case ReplyBaseline::jsonCppReader:
            runAlternating(state, library, jsonCpp, kBlock);
            break;
        case ReplyBaseline::simdjsonOnDemand:
            runAlternating(state, library, simdjson, kBlock);
            break;
        case ReplyBaseline::rapidJsonDom:
            runAlternating(state, library, rapidJson, kBlock);
            break;
    }
}

std::string named(const char* group, const char* sample) { return std::string(group) + "/" + sample; }

}  // namespace

void registerJsonTextBenchmarks() {
    const struct {
        const char* name;
        MakeRequest make;
    } requests[] = {{"openVPN", openVpnRequest}, {"addNote", addNoteRequest}};
    for (const auto& request : requests) {
        benchmark::RegisterBenchmark(named(names::kGetJsonVsExactFastWriter, request.name).c_str(), requestTextBench,
                                     request.make, true);
        benchmark::RegisterBenchmark(named(names::kGetJsonVsFastWriter, request.name).c_str(), requestTextBench,
                                     request.make, false);
    }
    const struct {
        const char* name;
        std::string text;
    } replies[] = {{"typical", kTypicalReply}, {"4KiB", fourKibReply()}};
    const struct {
        const char* group;
        ReplyBaseline baseline;
    } readers[] = {{names::kSetJsonVsReader, ReplyBaseline::jsonCppReader},
                   {names::kSetJsonVsSimdjson, ReplyBaseline::simdjsonOnDemand},
                   {names::kSetJsonVsRapidJson, ReplyBaseline::rapidJsonDom}};
    for (const auto& reader : readers) {
        for (const auto& reply : replies) {
            benchmark::RegisterBenchmark(named(reader.group, reply.name).c_str(), replyTextBench, reply.text,
                                         reader.baseline);
        }
    }
}

}  // namespace rireruve::bench
