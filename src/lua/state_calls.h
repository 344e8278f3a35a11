// What a Lua state keeps of its calls: the deadline its scripts chose and the outcome of its last
// call, in a userdata of the state's registry. Each state has its own, so two states never see
// each other's, and nothing of it lives outside the states.
#ifndef RIRERUVE_LUA_STATE_CALLS_H
#define RIRERUVE_LUA_STATE_CALLS_H

#include "lua/lua_versions.h"
#include "rireruve/outcome.h"

namespace rireruve::lua {

struct StateCalls {
    bool hasDeadline;
    long long deadlineMilliseconds;
    bool called;  // whether any call has ended yet, so that `last` means something
    Outcome last;
    int error;
};

// Gives the state its record unless it has one; may raise a Lua memory error.
void openStateCalls(lua_State* L);

// The state's record, or null where the module was never opened in it. Allocates nothing and
// raises nothing, so it may run where C++ objects are alive.
StateCalls* stateCalls(lua_State* L) noexcept;

// The options of the state's calls.
CallOptions optionsOf(const StateCalls* calls) noexcept;

// Records how the state's call ended.
void recordOutcome(StateCalls* calls, Outcome outcome, int error) noexcept;

// The module's fields beside the fifteen functions: settimeout(seconds), with nil for none, and
// outcome(), the last call's outcome as a word and the errno's text (nil where there was none;
// both nil before the state's first call).
int settimeout(lua_State* L);
int outcome(lua_State* L);

}  // namespace rireruve::lua

#endif
