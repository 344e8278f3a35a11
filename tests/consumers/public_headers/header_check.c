/* The public C headers as a host includes them: alone, or with Lua's lua.h before or after. This
 * file is compiled as C99, C11 and C++ with warnings as errors, so it is written in the part of C
 * that is C++ too. Compiling is the check: nothing here runs. */
#if defined(RIRERUVE_CHECK_LUA_FIRST)
#include <lua.h>
#endif

#include <rireruve/lua_module.h>
#include <rireruve/version.h>

#if defined(RIRERUVE_CHECK_LUA_AFTER)
#include <lua.h>
#endif

#if !defined(RIRERUVE_VERSION_MAJOR) || !defined(RIRERUVE_VERSION_MINOR) || !defined(RIRERUVE_VERSION_PATCH) || \
    !defined(RIRERUVE_VERSION)
#error "<rireruve/version.h> lacks a version macro"
#endif

/* The parts are numbers that the preprocessor can compare, and the text is a string literal. */
#if RIRERUVE_VERSION_MAJOR < 1 || RIRERUVE_VERSION_MINOR < 0 || RIRERUVE_VERSION_PATCH < 0
#error "<rireruve/version.h> states no version of this library"
#endif
static const char kVersion[] = RIRERUVE_VERSION;

#if defined(RIRERUVE_CHECK_LUA_FIRST) || defined(RIRERUVE_CHECK_LUA_AFTER)
/* Where lua.h is seen, the entry points are lua_CFunctions, as a host pushes them. */
static const lua_CFunction kEntryPoints[] = {zarudod_uroza, luaopen_rireruve};
#else
static int (*const kEntryPoints[])(struct lua_State*) = {zarudod_uroza, luaopen_rireruve};
#endif

/* Uses the checks above, so that no compiler finds them unused. */
int rireruve_header_check(void);
int rireruve_header_check(void) { return kVersion[0] + (kEntryPoints[1] != 0); }
