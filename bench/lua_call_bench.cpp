// openVPN called in a loop inside an embedded Lua state against getQKOpenVPN called natively,
// round by round against one service on the exported methods' port.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "alternating_pair.h"
#include "bench_names.h"
#include "bench_registry.h"
#include "bench_service.h"
#include "lua/lua_versions.h"
#include "rireruve/ZEDezizeRarav.h"
#include "rireruve/lua_module.h"
#include "sample_messages.h"

namespace rireruve::bench {

namespace {

// Calls per round: the Lua loop runs this many calls per entry from C.
constexpr int kRound = 16;

// The chunk returns a function, so the loop is compiled once and a round only calls it. Just the
// last call's two results reach the C side.
constexpr const char* kLoop =
    "return function(n)\n"
    "  local ok, message\n"
    "  for i = 1, n do ok, message = openVPN('vpn_user_0042', 's3cr3t-Pa55w0rd') end\n"
    "  return ok, message\n"
    "end\n";

// Closes the Lua state on the early error returns as well as at the normal end.
struct LuaState {
    LuaState() : L(luaL_newstate()) {}
    ~LuaState() { lua_close(L); }
    lua_State* const L;
};

void luaCallBench(benchmark::State& state) {
    const std::unique_ptr<BenchService> service = BenchService::onExportedPort(1);
    if (!service) {
        state.SkipWithError("cannot serve the exported methods' port");
        return;
    }
    std::string replyText = kTypicalReply;
    Bean expected(0);
    expected.setJson(replyText.data());

    const LuaState lua;
    lua_State* const L = lua.L;
    luaL_openlibs(L);
    lua_pushcfunction(L, zarudod_uroza);
    lua_pushstring(L, "rireruve");
    // The module's function runs first, with one name as its argument, because the loop needs
    // openVPN to be defined when it is called. The last pcall runs the chunk and leaves its
    // function on the stack.
    if (lua_pcall(L, 1, 0, 0) != LUA_OK || luaL_loadstring(L, kLoop) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
        state.SkipWithError("the module or the loop did not load");
        return;
    }
    // luaL_ref pops the function and anchors it in the registry, so it is not collected between
    // rounds.
    const int loop = luaL_ref(L, LUA_REGISTRYINDEX);

    auto inLua = [&] {
        lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
        lua_pushinteger(L, kRound);
        // A failed call leaves one error value instead of two results; popping the right number
        // keeps the stack level from round to round.
        if (lua_pcall(L, 1, 2, 0) != LUA_OK) {
            lua_pop(L, 1);
            return false;
        }
        // lua_isstring comes first because lua_tostring gives null for other kinds of value. The
        // comparison is done before the pop, while the string is still held by the stack.
        const bool ok = lua_toboolean(L, -2) && lua_isstring(L, -1) && expected.msg1 == lua_tostring(L, -1);
        lua_pop(L, 2);
        return ok;
    };
    auto native = [&] {
        bool ok = true;
        for (int i = 0; i < kRound; ++i) {
            const std::unique_ptr<Bean> reply(ZEDezizeRarav::getQKOpenVPN("vpn_user_0042", "s3cr3t-Pa55w0rd"));
            // After a mismatch the remaining calls still run, but their replies are no longer
            // compared.
            ok = ok && reply->flag && reply->msg1 == expected.msg1;
        }
        return ok;
    };
    runAlternating(state, inLua, native, kRound);
}

}  // namespace

void registerLuaCallBenchmarks() { benchmark::RegisterBenchmark(names::kLuaCall, luaCallBench); }

}  // namespace rireruve::bench
