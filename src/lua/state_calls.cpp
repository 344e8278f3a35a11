#include "lua/state_calls.h"

#include <cmath>
#include <cstring>

namespace rireruve::lua {

namespace {

// The registry key: this variable's address, which no other library's key can be.
const char kStateCallsKey = 0;

void pushKey(lua_State* L) { lua_pushlightuserdata(L, const_cast<char*>(&kStateCallsKey)); }

// A wait beyond this is no limit that a script could mean; it keeps the milliseconds exact.
constexpr lua_Number kLongestWaitSeconds = 1e12;

// The errno's text on either strerror_r: the GNU one answers a pointer, the POSIX one an int.
[[maybe_unused]] const char* errorText(int result, const char* buffer) {
    return result == 0 ? buffer : "unknown error";
}
[[maybe_unused]] const char* errorText(const char* text, const char*) { return text; }

}  // namespace

void openStateCalls(lua_State* L) {
    if (stateCalls(L) != nullptr) return;
    pushKey(L);
    auto* calls = static_cast<StateCalls*>(lua_newuserdata(L, sizeof(StateCalls)));
    *calls = StateCalls{false, 0, false, Outcome::answered, 0};
    lua_rawset(L, LUA_REGISTRYINDEX);
}

StateCalls* stateCalls(lua_State* L) noexcept {
    pushKey(L);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* calls = static_cast<StateCalls*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return calls;
}

CallOptions optionsOf(const StateCalls* calls) noexcept {
    CallOptions options;
    if (calls != nullptr && calls->hasDeadline)
        options.deadline = std::chrono::milliseconds(calls->deadlineMilliseconds);
    return options;
}

void recordOutcome(StateCalls* calls, Outcome outcome, int error) noexcept {
    if (calls == nullptr) return;
    calls->called = true;
    calls->last = outcome;
    calls->error = error;
}

int settimeout(lua_State* L) {
    StateCalls* const calls = stateCalls(L);
    if (calls == nullptr) return luaL_error(L, "rireruve: the module is not open in this state");
    if (lua_isnoneornil(L, 1)) {
        calls->hasDeadline = false;
        return 0;
    }
    const lua_Number seconds = luaL_checknumber(L, 1);
    // NaN fails the test as well.
    luaL_argcheck(L, seconds >= 0, 1, "seconds expected: a number not below 0, or nil for no limit");
    calls->hasDeadline = true;
    const lua_Number wait = seconds < kLongestWaitSeconds ? seconds : kLongestWaitSeconds;
    // Rounded up, so that a wait never ends sooner than asked.
    calls->deadlineMilliseconds = static_cast<long long>(std::ceil(wait * 1000));
    return 0;
}

int outcome(lua_State* L) {
    const StateCalls* const calls = stateCalls(L);
    if (calls == nullptr || !calls->called) {
        lua_pushnil(L);
        lua_pushnil(L);
        return 2;
    }
    lua_pushstring(L, outcomeWord(calls->last));
    if (calls->error == 0) {
        lua_pushnil(L);
        return 2;
    }
    char buffer[256] = "";
    lua_pushstring(L, errorText(strerror_r(calls->error, buffer, sizeof buffer), buffer));
    return 2;
}

}  // namespace rireruve::lua
