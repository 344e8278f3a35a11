// What differs between the Lua versions the module builds for: 5.1 and LuaJIT (which shares 5.1's
// API), 5.2, 5.3 and 5.4. The rest of the module is written once, against the 5.2 API; this is the
// only file that names a version.
#ifndef RIRERUVE_LUA_LUA_VERSIONS_H
#define RIRERUVE_LUA_LUA_VERSIONS_H

#include <lua.hpp>

#if LUA_VERSION_NUM == 501

#ifndef LUA_OK  // LuaJIT has it
#define LUA_OK 0
#endif

#define lua_rawlen lua_objlen

inline int lua_absindex(lua_State* L, int index) {
    return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(L) + index + 1;
}

#endif

namespace rireruve::lua {

// Raises a Lua error naming both versions when the state's core is not the Lua whose headers the
// module was built with (luaL_checkversion; 5.2 and later). 5.1 and LuaJIT offer no such check:
// there a module of another version fails at load, for want of a symbol.
inline void checkLuaVersion(lua_State* L) {
#if LUA_VERSION_NUM >= 502
    luaL_checkversion(L);
#else
    static_cast<void>(L);
#endif
}

}  // namespace rireruve::lua

#endif
