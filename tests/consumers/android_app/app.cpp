// The app's own native library, as its JNI code would be: it embeds the app's Lua, opens the module
// in each new state as a host does and runs a script there. Java would reach appRunScript through a
// JNI method; the loader check (app_loader.cpp) calls it directly.
#include <rireruve/lua_module.h>
#include <lua.hpp>

#include <cstddef>
#include <cstdio>

// What the script returned as text, or the Lua error it raised, into out (always terminated).
// Returns 0 when the script ran.
extern "C" __attribute__((visibility("default"))) int appRunScript(const char* script, char* out, std::size_t size) {
    lua_State* L = luaL_newstate();
    if (L == nullptr) return -1;
    luaL_openlibs(L);
    lua_pushcfunction(L, zarudod_uroza);
    lua_pushstring(L, "rireruve");
    lua_pushstring(L, "librireruve.so");
    int status = lua_pcall(L, 2, 0, 0);
    if (status == LUA_OK) status = luaL_loadstring(L, script);
    if (status == LUA_OK) status = lua_pcall(L, 0, 1, 0);
    const char* text = lua_tostring(L, -1);
    std::snprintf(out, size, "%s", text != nullptr ? text : "(no text)");
    lua_close(L);
    return status == LUA_OK ? 0 : 1;
}
