// The boundary between Lua and C++ for one call of the service.
//
// Lua raises errors with longjmp, C++ with exceptions, and neither may cross the other: a
// longjmp skips destructors, an exception through the interpreter's C frames is undefined. So a
// call goes in three beats. The Lua arguments are read first, while no C++ object lives. The C++
// work runs inside a try block, and an exception becomes a Lua error only once everything of it
// is destroyed. The results are pushed under lua_pcall, so that a Lua memory error while pushing
// cannot skip the release of the reply record; the function that pushes them goes on the stack
// in the first beat, because some Lua versions allocate a C function when it is pushed.
#ifndef RIRERUVE_LUA_SERVICE_CALL_H
#define RIRERUVE_LUA_SERVICE_CALL_H

#include <cerrno>
#include <cstddef>
#include <exception>

#include "lua/lua_versions.h"
#include "lua/state_calls.h"
#include "rireruve/Bean.h"
#include "rireruve/outcome.h"

namespace rireruve::lua {

// Which reply fields a Lua function hands back, in order.
enum class Results {
    message,         // msg1
    flagAndMessage,  // flag, msg1
    balance,         // flag, msg1, msg2, msg3, and x as a boolean (non-zero is true)
};

// Pushes the function that deliverReply calls; it may raise a Lua memory error.
void pushDelivery(lua_State* L);

// With pushDelivery's function on top, pushes the results of `reply` under protection, deletes
// the reply and returns the count.
int deliverReply(lua_State* L, Bean* reply, Results results);

// Raises a Lua error with `message`; does not return.
int raiseFailure(lua_State* L, const char* message);

// Runs `call` (which takes the state's call options and returns an owned::Answer), records its
// outcome for the state and delivers its reply; an exception out of it becomes a Lua error
// carrying its message.
template <typename Call>
int callService(lua_State* L, Results results, const Call& call) {
    pushDelivery(L);
    StateCalls* const calls = stateCalls(L);
    Bean* reply = nullptr;
    char failure[256] = "unknown C++ exception";
    try {
        owned::Answer answer = call(optionsOf(calls));
        recordOutcome(calls, answer.outcome, answer.error);
        reply = answer.reply.release();
    } catch (const std::exception& error) {
        // Memory is all that the exchange's C++ work can run out of.
        recordOutcome(calls, Outcome::outOfResources, ENOMEM);
        const char* what = error.what();
        std::size_t i = 0;
        for (; what[i] != '\0' && i + 1 < sizeof failure; ++i) failure[i] = what[i];
        failure[i] = '\0';
    } catch (...) {
    }
    if (reply == nullptr) return raiseFailure(L, failure);
    return deliverReply(L, reply, results);
}

}  // namespace rireruve::lua

#endif
