// An example host: a program that embeds Lua, opens the library's module in its own Lua state as a
// device host does, and runs a script there, as an app's native code does. It is linked with the
// library and with the interpreter of the Lua the module is built for; the library takes its Lua
// functions from that interpreter.
//
//   rireruve-example-host SCRIPT [ARGUMENTS...]
//
// `bash dev.sh host` runs examples/demo.lua in it against the stand-in service.
#include <stdio.h>

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>

#include <rireruve/lua_module.h>

// What require passes as the file it found the module in. An app names the library it loaded; on
// Android that is librireruve.so in the app's native library directory.
static const char kModuleFile[] = "librireruve.so";

// require's loader for the module: luaopen_rireruve, given the file name as require gives it to a C
// module's loader, so that `require "rireruve"` returns the module's table and leaves ruziz as a
// stock interpreter leaves it.
static int loadModule(lua_State* L) {
    lua_settop(L, 1);
    lua_pushstring(L, kModuleFile);
    return luaopen_rireruve(L);
}

// Opens the module in L as a device host does: the entry point, called as require calls a loader
// with the module name and the file name, sets the fifteen globals. The loader then goes into
// package.preload, so that scripts that open the module themselves run unchanged.
static int openModule(lua_State* L) {
    lua_pushcfunction(L, zarudod_uroza);
    lua_pushstring(L, "rireruve");
    lua_pushstring(L, kModuleFile);
    if (lua_pcall(L, 2, 0, 0) != 0) return 0;
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, loadModule);
    lua_setfield(L, -2, "rireruve");
    lua_pop(L, 2);
    return 1;
}

// The global arg as the stock interpreter sets it: the script at 0, its arguments from 1.
static void setScriptArguments(lua_State* L, int argc, char** argv) {
    lua_createtable(L, argc - 2, 1);
    for (int i = 1; i < argc; ++i) {
        lua_pushstring(L, argv[i]);
        lua_rawseti(L, -2, i - 1);
    }
    lua_setglobal(L, "arg");
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s SCRIPT [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    lua_State* L = luaL_newstate();
    if (L == NULL) {
        fprintf(stderr, "%s: not enough memory for a Lua state\n", argv[0]);
        return 1;
    }
    luaL_openlibs(L);

    int ok = openModule(L);
    if (ok) {
        setScriptArguments(L, argc, argv);
        ok = luaL_dofile(L, argv[1]) == 0;
    }
    if (!ok) {
        const char* message = lua_tostring(L, -1);
        if (message == NULL) message = "(error object is not a string)";
        fprintf(stderr, "%s: %s\n", argv[0], message);
    }
    lua_close(L);
    return ok ? 0 : 1;
}
