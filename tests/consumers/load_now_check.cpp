// Opens the C++ library as a plugin host would, with every symbol bound at once (RTLD_NOW), in a
// process that holds no Lua, and asks it its version:
//
//   load_now_check LIBRARY
//
// Exits 0 when the library loads and answers the version this program was compiled with; a library
// that referred to a symbol nothing here defines (a Lua function, say) would be refused.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "rireruve/version.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "refused: %s\n", dlerror());
        return 1;
    }
    using VersionFunction = const char* (*)();
    const auto version = reinterpret_cast<VersionFunction>(dlsym(library, "rireruve_version"));
    if (version == nullptr || std::strcmp(version(), RIRERUVE_VERSION) != 0) {
        std::fprintf(stderr, "no version %s from %s\n", RIRERUVE_VERSION, argv[1]);
        return 1;
    }
    std::printf("loaded with every symbol bound: %s\n", version());
    return 0;
}
