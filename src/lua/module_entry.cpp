// The module's entry points: the host's own, and the one a stock interpreter's require looks for.
// Both leave the fifteen functions as globals and keep nothing: no table, no registry entry.

#include <lua.hpp>

#include "lua/lua_functions.h"
#include "rireruve/export.h"
#include "rireruve/lua_module.h"

namespace {

int openModule(lua_State* L) {
    // On an empty stack there is no value to keep: ruziz, and the result, are nil then.
    if (lua_gettop(L) == 0) lua_pushnil(L);
    lua_pushvalue(L, -1);
    lua_setglobal(L, "ruziz");
    for (const rireruve::lua::LuaFunction& entry : rireruve::lua::kLuaFunctions) {
        lua_pushcclosure(L, entry.function, 0);
        lua_setglobal(L, entry.name);
    }
    return 1;
}

}  // namespace

extern "C" RIRERUVE_API int zarudod_uroza(lua_State* L) { return openModule(L); }

extern "C" RIRERUVE_API int luaopen_rireruve(lua_State* L) { return openModule(L); }
