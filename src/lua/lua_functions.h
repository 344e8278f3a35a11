// The fifteen Lua functions, in the order the module registers them.
#ifndef RIRERUVE_LUA_LUA_FUNCTIONS_H
#define RIRERUVE_LUA_LUA_FUNCTIONS_H

#include <lua.hpp>

namespace rireruve::lua {

struct LuaFunction {
    const char* name;
    lua_CFunction function;
};

extern const LuaFunction kLuaFunctions[15];

}  // namespace rireruve::lua

#endif
