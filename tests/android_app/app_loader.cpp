// Opens an app's native libraries as Android opens them, and runs a script through the app:
//
//   app_loader DIR SCRIPT EXPECTED LIBRARY...
//
// Each LIBRARY is opened from DIR in the order given, as the app's System.loadLibrary calls do:
// every symbol bound at once and nothing put into the global scope (RTLD_NOW | RTLD_LOCAL), so a
// library finds another's symbols only by recording it as needed. Then the last library's
// appRunScript runs SCRIPT. Exits 0 when that printed EXPECTED; EXPECTED "refused: NAME" instead
// expects the loader to refuse a library for want of the needed library NAME.
// This program links no Lua and none of the app's libraries.
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace {

using RunScript = int(const char* script, char* out, std::size_t size);

// What opening the libraries and running the script gave: its result, or why there is none.
std::string outcome(const std::string& dir, const char* script, char** libraries, int count) {
    void* last = nullptr;
    for (int i = 0; i < count; ++i) {
        const std::string path = dir + "/" + libraries[i];
        last = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (last == nullptr) return std::string("refused: ") + dlerror();
    }
    auto* run = reinterpret_cast<RunScript*>(dlsym(last, "appRunScript"));
    if (run == nullptr) return "no appRunScript in " + std::string(libraries[count - 1]);
    char result[512];
    const int status = run(script, result, sizeof result);
    return (status == 0 ? "" : "script failed: ") + std::string(result);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s DIR SCRIPT EXPECTED LIBRARY...\n", argv[0]);
        return 2;
    }
    const std::string expected = argv[3];
    const std::string got = outcome(argv[1], argv[2], argv + 4, argc - 4);
    std::printf("%s\n", got.c_str());
    const std::string refusedPrefix = "refused: ";
    if (expected.rfind(refusedPrefix, 0) == 0) {
        // dlerror names the library it could not find: "NAME: cannot open shared object file".
        const std::string missing = expected.substr(refusedPrefix.size()) + ": cannot open";
        return got.rfind(refusedPrefix, 0) == 0 && got.find(missing) != std::string::npos ? 0 : 1;
    }
    return got == expected ? 0 : 1;
}
