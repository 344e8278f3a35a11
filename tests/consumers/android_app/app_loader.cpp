// Loads an app's native libraries as Android's loader does from minSdk 21 on, and runs a script:
//
//   app_loader DIR NAME SCRIPT EXPECTED
//
// System.loadLibrary(NAME) alone: DIR/libNAME.so opened with RTLD_NOW | RTLD_LOCAL, its needed
// libraries found on the loader's search path, which holds the app's library folder (run with
// LD_LIBRARY_PATH=DIR and nothing else of the app on it). Nothing is put into the global scope, so
// each library's symbols resolve from the load root's tree of needed libraries.
//   NAME app:      the app's own JNI library; its appRunScript runs SCRIPT in the app's Lua.
//   NAME rireruve: an app without a JNI library of its own, whose Lua host comes as liblua.so:
//                  the Lua API and the module's entry point are both taken from the tree that
//                  loading the module alone brought in.
// Exits 0 when that printed EXPECTED; EXPECTED "refused: WORDS" instead expects the loader to refuse
// in a message that holds WORDS (a missing FILE: "FILE: cannot open", a missing symbol: its name).
// This program links no Lua and none of the app's libraries; it reads the app's Lua headers for the
// API's types only.
#include <dlfcn.h>
#include <lua.hpp>

#include <cstddef>
#include <cstdio>
#include <string>

namespace {

using RunScript = int(const char* script, char* out, std::size_t size);

template <typename Function>
Function* symbol(void* library, const char* name) {
    return reinterpret_cast<Function*>(dlsym(library, name));
}

// The host that an app without a JNI library of its own has: the app's Lua, reached through the
// module's handle, opening the module as a host does and running the script.
std::string runInLuaOfTree(void* module, const char* script) {
    auto* newState = symbol<decltype(luaL_newstate)>(module, "luaL_newstate");
    auto* openLibs = symbol<decltype(luaL_openlibs)>(module, "luaL_openlibs");
    auto* pushClosure = symbol<decltype(lua_pushcclosure)>(module, "lua_pushcclosure");
    auto* pushString = symbol<decltype(lua_pushstring)>(module, "lua_pushstring");
    auto* loadString = symbol<decltype(luaL_loadstring)>(module, "luaL_loadstring");
    auto* protectedCall = symbol<decltype(lua_pcallk)>(module, "lua_pcallk");
    auto* toText = symbol<decltype(lua_tolstring)>(module, "lua_tolstring");
    auto* close = symbol<decltype(lua_close)>(module, "lua_close");
    auto* openModule = symbol<int(lua_State*)>(module, "zarudod_uroza");
    if (!newState || !openLibs || !pushClosure || !pushString || !loadString || !protectedCall || !toText || !close ||
        !openModule) {
        return "the Lua API or the module's entry point is missing from the tree";
    }
    lua_State* L = newState();
    if (L == nullptr) return "no Lua state";
    openLibs(L);
    pushClosure(L, openModule, 0);
    pushString(L, "rireruve");
    pushString(L, "librireruve.so");
    int status = protectedCall(L, 2, 0, 0, 0, nullptr);
    if (status == LUA_OK) status = loadString(L, script);
    if (status == LUA_OK) status = protectedCall(L, 0, 1, 0, 0, nullptr);
    const char* text = toText(L, -1, nullptr);
    std::string result =
        (status == LUA_OK ? "" : "script failed: ") + std::string(text != nullptr ? text : "(no text)");
    close(L);
    return result;
}

// What loading the library and running the script gave: its result, or why there is none.
std::string outcome(const std::string& dir, const std::string& name, const char* script) {
    const std::string path = dir + "/lib" + name + ".so";
    void* root = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (root == nullptr) return std::string("refused: ") + dlerror();
    if (name != "app") return runInLuaOfTree(root, script);
    auto* run = symbol<RunScript>(root, "appRunScript");
    if (run == nullptr) return "no appRunScript in " + path;
    char result[512];
    const int status = run(script, result, sizeof result);
    return (status == 0 ? "" : "script failed: ") + std::string(result);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DIR NAME SCRIPT EXPECTED\n", argv[0]);
        return 2;
    }
    const std::string expected = argv[4];
    const std::string got = outcome(argv[1], argv[2], argv[3]);
    std::printf("%s\n", got.c_str());
    const std::string refusedPrefix = "refused: ";
    if (expected.rfind(refusedPrefix, 0) == 0) {
        const std::string words = expected.substr(refusedPrefix.size());
        return got.rfind(refusedPrefix, 0) == 0 && got.find(words) != std::string::npos ? 0 : 1;
    }
    return got == expected ? 0 : 1;
}
