// The module opened in an embedded Lua state the way a host opens it: the standard libraries,
// then the module's entry point called with the module's name. Only the test programs that link
// an interpreter include this.
#ifndef RIRERUVE_TESTS_EMBEDDED_LUA_H
#define RIRERUVE_TESTS_EMBEDDED_LUA_H

#include "lua/lua_versions.h"
#include "rireruve/lua_module.h"

namespace rireruve::testing {

// LUA_OK once the module's functions are globals of `L`, the stack as it was; any other status
// leaves the error message on top of the stack.
inline int openModule(lua_State* L) {
    luaL_openlibs(L);
    lua_pushcfunction(L, zarudod_uroza);
    lua_pushstring(L, "rireruve");
    return lua_pcall(L, 1, 0, 0);
}

}  // namespace rireruve::testing

#endif
