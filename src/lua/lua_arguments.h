// Turning Lua arguments into the values the request builders take.
//
// Lua raises its errors with longjmp, which skips C++ destructors. Everything here that can raise
// (a number's conversion to text allocates) is therefore called while no C++ object with a
// destructor is alive, and hands back plain views into strings that Lua owns.
#ifndef RIRERUVE_LUA_LUA_ARGUMENTS_H
#define RIRERUVE_LUA_LUA_ARGUMENTS_H

#include <lua.hpp>

#include <cstddef>
#include <string>

namespace rireruve::lua {

// A text owned by the Lua stack; valid while its value stays there.
struct TextView {
    const char* data = "";
    std::size_t size = 0;

    std::string toString() const { return std::string(data, size); }
};

// A string or number argument as its text, up to the first zero byte; any other value, or a
// position past the last argument, is the empty text. Never an argument error.
TextView textArgument(lua_State* L, int index);

// Lua numbers are doubles: truncated toward zero, NaN as 0, beyond the 32-bit range the nearest
// 32-bit limit.
int toInt32(lua_Number number);

// Pushes the answer to too few arguments, false and "参数传递有误！", and returns its count.
int pushArgumentError(lua_State* L);

}  // namespace rireruve::lua

#endif
