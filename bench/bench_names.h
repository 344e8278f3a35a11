// The benchmarks' names, shared by the code that registers them and the ratio table that reads
// their results.
#ifndef RIRERUVE_BENCH_BENCH_NAMES_H
#define RIRERUVE_BENCH_BENCH_NAMES_H

namespace rireruve::bench::names {

// Each followed by "/" and the sample: "openVPN", "addNote".
inline constexpr const char* kGetJsonVsExactFastWriter = "request_text/getJson_vs_FastWriter+fixups";
inline constexpr const char* kGetJsonVsFastWriter = "request_text/getJson_vs_FastWriter";

// Followed by "/" and the sample: "typical", "4KiB".
inline constexpr const char* kSetJsonVsReader = "reply_text/setJson_vs_Json::Reader";
inline constexpr const char* kSetJsonVsSimdjson = "reply_text/setJson_vs_simdjson_ondemand";
inline constexpr const char* kSetJsonVsRapidJson = "reply_text/setJson_vs_RapidJSON_DOM";

// Followed by "/" and the reply: "typical", "4KiB".
inline constexpr const char* kExchange = "exchange/sendMsg_vs_bare_client";
inline constexpr const char* kExchangeWithDeadline = "exchange/with_a_deadline_vs_bare_client";
inline constexpr const char* kLuaCall = "lua/openVPN_vs_native_getQKOpenVPN";
inline constexpr const char* kThroughput = "throughput/sendMsg";
inline constexpr const char* kBareThroughput = "throughput/bare_client";

}  // namespace rireruve::bench::names

#endif
