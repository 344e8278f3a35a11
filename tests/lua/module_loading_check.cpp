// Loads the built module as a host process does whose Lua interpreter lives in a library of its own:
//
//   module_loading_check MODULE LUA_LIBRARY global|local answers|refused
//
// `global` puts the interpreter's library into the global symbol scope, as a host executable that
// exports its interpreter does; `local` keeps it out, as Android's loader does for an app's own
// libraries. The module is opened with every symbol bound at once (Android's loader binds nothing
// lazily), its functions registered in a new state and VPNSOVersion called. Exits 0 when the
// outcome is the expected one: the version answered, or the module refused for want of a Lua
// symbol. This program links no Lua library, so that nothing else can supply the symbols.
#include <dlfcn.h>

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

template <typename Function>
Function* symbol(void* library, const char* name) {
    return reinterpret_cast<Function*>(dlsym(library, name));
}

// The module's answer to VPNSOVersion(), or why there is none.
std::string versionThroughModule(const char* modulePath, const char* luaPath, bool global) {
    void* lua = dlopen(luaPath, RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
    if (lua == nullptr) return std::string("no Lua library: ") + dlerror();
    void* module = dlopen(modulePath, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return std::string("refused: ") + dlerror();

    auto* newState = symbol<decltype(luaL_newstate)>(lua, "luaL_newstate");
    auto* load = symbol<decltype(luaL_loadstring)>(lua, "luaL_loadstring");
#if LUA_VERSION_NUM >= 502  // lua_pcall became a macro over lua_pcallk
    auto* call = symbol<decltype(lua_pcallk)>(lua, "lua_pcallk");
    const auto callChunk = [call](lua_State* state) { return call(state, 0, 1, 0, 0, nullptr); };
#else
    auto* call = symbol<decltype(lua_pcall)>(lua, "lua_pcall");
    const auto callChunk = [call](lua_State* state) { return call(state, 0, 1, 0); };
#endif
    auto* toText = symbol<decltype(lua_tolstring)>(lua, "lua_tolstring");
    auto* close = symbol<decltype(lua_close)>(lua, "lua_close");
    auto* open = symbol<std::remove_pointer_t<lua_CFunction>>(module, "zarudod_uroza");
    if (!newState || !load || !call || !toText || !close || !open) return "a symbol is missing";

    lua_State* L = newState();
    std::string answer = "no answer";
    if (open(L) >= 0 && load(L, "return VPNSOVersion()") == 0 && callChunk(L) == 0) {
        const char* text = toText(L, -1, nullptr);
        answer = text ? std::string("answered ") + text : "answered nothing";
    }
    close(L);
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::strcmp(argv[3], "global") != 0 && std::strcmp(argv[3], "local") != 0) ||
        (std::strcmp(argv[4], "answers") != 0 && std::strcmp(argv[4], "refused") != 0)) {
        std::fprintf(stderr, "usage: %s MODULE LUA_LIBRARY global|local answers|refused\n", argv[0]);
        return 2;
    }
    const std::string outcome = versionThroughModule(argv[1], argv[2], std::strcmp(argv[3], "global") == 0);
    std::printf("%s\n", outcome.c_str());
    const bool refusedForLua =
        outcome.rfind("refused: ", 0) == 0 && (outcome.find("undefined symbol: lua_") != std::string::npos ||
                                               outcome.find("undefined symbol: luaL_") != std::string::npos);
    const bool expected = std::strcmp(argv[4], "answers") == 0 ? outcome == "answered 1.0.1" : refusedForLua;
    return expected ? 0 : 1;
}
