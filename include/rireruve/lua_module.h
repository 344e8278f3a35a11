// The Lua module's entry points, for a host that embeds Lua and opens the module itself.
// Each has the form of a lua_CFunction; a host pushes it and calls it as require calls a loader,
// with the module name and the library's file name (docs/lua-hosts.md, "Embedding in a host").
// Plain C, so that C and C++ hosts alike can include it, before or after Lua's lua.h.
#ifndef RIRERUVE_LUA_MODULE_H
#define RIRERUVE_LUA_MODULE_H

#include "rireruve/export.h"

// Lua's own state type: lua.h names it `lua_State`, a typedef of this struct, and C99 allows no
// second typedef of it, so the declarations below use the struct itself.
struct lua_State;

#ifdef __cplusplus
extern "C" {
#endif

// The host's entry point: registers the fifteen Lua functions as globals of L, and leaves the
// module's table (the functions, settimeout and outcome) in package.loaded.rireruve.
RIRERUVE_API int zarudod_uroza(struct lua_State* L);

// The entry point that a stock interpreter's `require "rireruve"` looks for.
RIRERUVE_API int luaopen_rireruve(struct lua_State* L);

#ifdef __cplusplus
}
#endif

#endif
