#!/usr/bin/env bash
# Installs the library into a temporary prefix, then builds tests/consumers/consumer against it both ways a
# user would, find_package and pkg-config, and tests/consumers/consumer_subproject from the source tree with
# add_subdirectory and with FetchContent, and runs each build against the installed stand-in tool.
# The same for a build without the Lua module (RIRERUVE_LUA=OFF), configured with no Lua looked
# for, and for it taken into an Android-like build. Every consumer is a native program without
# Lua, built with the project's strictest warnings and linked with -z now; the pkg-config one is
# linked with GNU ld and with lld. A program linked beside a library that lacks a symbol must fail
# to link, with the CMake package and with the pkg-config flags alike. So must a native program that
# links the Lua module by rireruve::rireruve, rireruve.pc or -lrireruve, GNU ld and gold warning that
# it wants rireruve::cpp, while a Lua host links the module by them without a word.
# Also checks that the CMake package, the pkg-config files, <rireruve/version.h>, the run-time
# version and the Lua module state the same version, that a version the package does not offer is
# refused, that the installed README's links hold, and that removing the files install_manifest.txt
# lists leaves nothing of the install.
#
#   scripts/check-consumer.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib/project-facts.sh
version=$(project_version)

work=$(mktemp -d "${TMPDIR:-/tmp}/rireruve-consumer-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

# A build without the tests: the package must not need the test frameworks.
cmake -S . -B build/consumer-library -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DRIRERUVE_BUILD_TESTS=OFF -DRIRERUVE_WARNINGS_AS_ERRORS=ON
cmake --build build/consumer-library
cmake --install build/consumer-library --prefix "$prefix"
# The installed README's links find the pages installed beside it.
bash scripts/check-links.sh "$(find "$prefix" -path '*/doc/rireruve/README.md')"

pc_dir=$(dirname "$(find "$prefix" -name rireruve.pc)")
lua_module=$(find "$prefix" -path '*/lua/5.2/rireruve.so')
export PKG_CONFIG_PATH="$pc_dir"

echo "consumer: find_package(rireruve 2.0) must be refused"
if cmake -S tests/consumers/consumer -B "$work/wrong-version" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
         -DRIRERUVE_VERSION_WANTED=2.0 >"$work/wrong-version.log" 2>&1; then
  echo "consumer: the package accepted a request for version 2.0" >&2
  exit 1
fi
grep -q "version: $version" "$work/wrong-version.log"

# The warnings the project's own code is built with (cmake/Warnings.cmake), as errors.
strict=(-std=c++17 -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
        -Wnon-virtual-dtor -Wcast-qual -Wformat=2 -Werror)

# consumer_with_pkg_config OUTPUT LINKER: tests/consumers/consumer/main.cpp through rireruve-cpp.pc.
consumer_with_pkg_config() {
  # shellcheck disable=SC2046  # pkg-config's flags are meant to split into words
  g++ "${strict[@]}" tests/consumers/consumer/main.cpp -o "$1" -fuse-ld="$2" -Wl,-z,now \
      $(pkg-config --cflags --libs rireruve-cpp) -Wl,-rpath,"$(pkg-config --variable=libdir rireruve-cpp)"
}

# must_not_link LOG PATTERN COMMAND...: a link that must fail, saying what PATTERN matches.
must_not_link() {
  local log=$1 pattern=$2
  shift 2
  if "$@" >"$log" 2>&1; then
    echo "consumer: a link that must fail succeeded: $*" >&2
    exit 1
  fi
  if ! grep -q -- "$pattern" "$log"; then
    echo "consumer: the link failed, but its output does not match $pattern: $*" >&2
    cat "$log" >&2
    exit 1
  fi
}

cmake -S tests/consumers/consumer -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$work/cmake"
for linker in bfd lld; do
  consumer_with_pkg_config "$work/consumer-pkg-config-$linker" "$linker"
done

echo "consumer: a library with a missing symbol beside this one must fail the link"
must_not_link "$work/broken-cmake.log" rireruve_consumer_missing_function \
  cmake --build "$work/cmake" --target consumer_beside_broken
g++ -shared -fPIC tests/consumers/consumer/broken.cpp -o "$work/libbroken.so"
for linker in bfd lld; do
  # shellcheck disable=SC2046  # pkg-config's flags are meant to split into words
  must_not_link "$work/broken-pkg-config-$linker.log" rireruve_consumer_missing_function \
    g++ -std=c++17 -fuse-ld="$linker" tests/consumers/consumer/broken_user.cpp -o "$work/broken-user" \
        $(pkg-config --cflags --libs rireruve-cpp) -L"$work" -lbroken
done

# The names a native program reaches for first, rireruve::rireruve, rireruve.pc and -lrireruve, are
# the Lua module in this build: the link fails on the Lua symbols, and GNU ld and gold warn, at each
# call into the C++ API, that the program wants rireruve::cpp. lld gives the undefined symbols alone.
echo "consumer: a native program that links the Lua module must be told to link rireruve::cpp"
told_cpp="warning: .*rireruve::cpp"
cmake -S tests/consumers/consumer -B "$work/cmake-rireruve" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DRIRERUVE_CONSUMER_LINKS=rireruve::rireruve >/dev/null
must_not_link "$work/module-cmake.log" "$told_cpp" cmake --build "$work/cmake-rireruve"
# shellcheck disable=SC2046  # pkg-config's flags are meant to split into words
must_not_link "$work/module-pkg-config.log" "$told_cpp" \
  g++ -std=c++17 tests/consumers/consumer/main.cpp -o "$work/module-user" $(pkg-config --cflags --libs rireruve)
linkers=(bfd lld)
if command -v ld.gold >/dev/null; then
  linkers+=(gold)
fi
for linker in "${linkers[@]}"; do
  pattern=$told_cpp
  if [ "$linker" = lld ]; then
    pattern="undefined reference to lua_"
  fi
  must_not_link "$work/module-l-$linker.log" "$pattern" \
    g++ -std=c++17 -fuse-ld="$linker" tests/consumers/consumer/main.cpp -o "$work/module-user" \
        -I"$prefix/include" -L"$(pkg-config --variable=libdir rireruve)" -lrireruve
done
# A Lua host, which calls only the entry points, links the module by the same names without a word.
# shellcheck disable=SC2046  # pkg-config's flags are meant to split into words
if ! gcc -std=c99 examples/host.c -o "$work/lua-host" $(pkg-config --cflags --libs rireruve lua5.2) \
         >"$work/lua-host.log" 2>&1 || [ -s "$work/lua-host.log" ]; then
  echo "consumer: a Lua host that links the module is not linked silently:" >&2
  cat "$work/lua-host.log" >&2
  exit 1
fi

for taken_with in add_subdirectory FetchContent; do
  cmake -S tests/consumers/consumer_subproject -B "$work/$taken_with" -G Ninja \
        -DRIRERUVE_TAKEN_WITH="$taken_with" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build "$work/$taken_with"
done

# The directories the .pc files name are plain paths of the install, fit for an rpath.
for pc in rireruve rireruve-cpp; do
  for variable in libdir includedir; do
    dir=$(pkg-config --variable="$variable" "$pc")
    if [ "$dir" != "$(cd "$dir" && pwd -P)" ] || [ "${dir#"$prefix"/}" = "$dir" ]; then
      echo "consumer: $pc.pc's $variable is no plain directory of the install: $dir" >&2
      exit 1
    fi
  done
done

cmake_version=$(cat "$work/cmake/rireruve-version.txt")
pc_version=$(pkg-config --modversion rireruve)
if [ "$(pkg-config --modversion rireruve-cpp)" != "$pc_version" ]; then
  echo "consumer: rireruve.pc and rireruve-cpp.pc disagree on the version" >&2
  exit 1
fi
header_version=$(sed -n 's/^#define RIRERUVE_VERSION "\(.*\)"$/\1/p' \
                     "$prefix/include/rireruve/version.h")
lua_version=$(lua5.2 -e "package.cpath = '${lua_module%rireruve.so}?.so'
                         require 'rireruve'; io.write(VPNSOVersion())")
echo "consumer: versions: CMake package $cmake_version, pkg-config $pc_version," \
     "<rireruve/version.h> $header_version, VPNSOVersion $lua_version"
if [ "$cmake_version" != "$version" ] || [ "$cmake_version" != "$pc_version" ] ||
   [ "$pc_version" != "$header_version" ] || [ "$header_version" != "$lua_version" ]; then
  echo "consumer: the installed files disagree on the version" >&2
  exit 1
fi

# The installed tool takes a free port and shows each program a private port file naming it, so
# that whatever listens on the library's own port stays out of the run.
ctest --test-dir "$work/cmake" --output-on-failure
for program in consumer-pkg-config-bfd consumer-pkg-config-lld add_subdirectory/consumer \
               FetchContent/consumer; do
  LD_BIND_NOW=1 "$prefix/bin/rireruve-standin" --port 0 -- "$work/$program"
done

# Without the Lua module. Asked for with RIRERUVE_LUA=OFF, configure looks for no Lua at all.
echo "consumer: the library without Lua"
no_lua="$work/no-lua"
cmake -S . -B "$work/lua-off" -G Ninja -DRIRERUVE_LUA=OFF -DRIRERUVE_BUILD_STANDIN=OFF >/dev/null
# What looking for Lua leaves in the cache (cmake/LuaVersion.cmake): its headers, version,
# interpreter and pkg-config module.
lua_entries='^(RIRERUVE_LUA_INCLUDE_DIR|RIRERUVE_LUA_VERSION|RIRERUVE_LUA_ABI|LUA_INTERPRETER|RIRERUVE_HOST_LUA)'
if grep -E "$lua_entries" "$work/lua-off/CMakeCache.txt" >&2; then
  echo "consumer: a build without Lua looked for Lua (above)" >&2
  exit 1
fi
# As on a machine with nothing but a compiler and CMake: every Lua header folder and pkg-config
# hidden, nothing asked for. The default configure builds the C++ library alone and says so, and
# looks for no test or benchmark framework. Built, installed and used as above; the stand-in tool
# comes from the first install.
lua_headers=$(find /usr/include /usr/local/include -maxdepth 1 -name 'lua*' -type d | paste -sd ';')
rm -f build/consumer-no-lua/CMakeCache.txt
cmake -S . -B build/consumer-no-lua -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_IGNORE_PATH="$lua_headers" -DPKG_CONFIG_EXECUTABLE=/nonexistent \
      -DRIRERUVE_BUILD_STANDIN=OFF -DRIRERUVE_WARNINGS_AS_ERRORS=ON | tee "$work/no-lua-configure.log"
grep -q "building the C++ library alone, without the Lua module" "$work/no-lua-configure.log"
grep -qx 'RIRERUVE_LUA:BOOL=OFF' build/consumer-no-lua/CMakeCache.txt
if grep -E '^(GTest|benchmark|jsoncpp|simdjson|RapidJSON)_DIR' build/consumer-no-lua/CMakeCache.txt >&2; then
  echo "consumer: a configure without Lua looked for the tests' or benchmarks' frameworks (above)" >&2
  exit 1
fi
cmake --build build/consumer-no-lua
cmake -DLIBRARY="$(ls build/consumer-no-lua/src/librireruve-cpp.so)" -DNM=nm -DREADELF=readelf \
      -DLUA_MODULE=OFF -DVERSION_NODE=RIRERUVE_CPP_1 -P tests/checks/check_library_surface.cmake
if [ -e build/consumer-no-lua/src/librireruve.so ]; then
  echo "consumer: a build without Lua made a librireruve.so, the Lua module's name" >&2
  exit 1
fi
cmake --install build/consumer-no-lua --prefix "$no_lua/prefix"
if [ -n "$(find "$no_lua/prefix" -name lua_module.h)" ]; then
  echo "consumer: an install without Lua holds the Lua module's header" >&2
  exit 1
fi
# The names a native program reaches for first, rireruve::rireruve, rireruve.pc and -lrireruve,
# are the C++ library in this build.
for target in rireruve::cpp rireruve::rireruve; do
  cmake -S tests/consumers/consumer -B "$no_lua/cmake-${target//::/-}" -G Ninja -DCMAKE_PREFIX_PATH="$no_lua/prefix" \
        -DRIRERUVE_CONSUMER_LINKS="$target" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build "$no_lua/cmake-${target//::/-}"
done
no_lua_pc=$(dirname "$(find "$no_lua/prefix" -name rireruve-cpp.pc)")
PKG_CONFIG_PATH=$no_lua_pc consumer_with_pkg_config "$no_lua/consumer-pkg-config" bfd
# shellcheck disable=SC2046  # pkg-config's flags are meant to split into words
PKG_CONFIG_PATH=$no_lua_pc g++ "${strict[@]}" tests/consumers/consumer/main.cpp -o "$no_lua/consumer-rireruve-pc" \
  -Wl,-z,now $(PKG_CONFIG_PATH=$no_lua_pc pkg-config --cflags --libs rireruve) -Wl,-rpath,"$no_lua_pc/.."
g++ "${strict[@]}" tests/consumers/consumer/main.cpp -o "$no_lua/consumer-l" -I"$no_lua/prefix/include" \
    -Wl,-z,now -L"$no_lua_pc/.." -lrireruve -Wl,-rpath,"$no_lua_pc/.."
# Taken as a subproject on that machine, it asks for nothing either.
cmake -S tests/consumers/consumer_subproject -B "$no_lua/add_subdirectory" -G Ninja \
      -DCMAKE_IGNORE_PATH="$lua_headers" -DPKG_CONFIG_EXECUTABLE=/nonexistent \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON | tee "$work/no-lua-subproject.log"
grep -q "building the C++ library alone, without the Lua module" "$work/no-lua-subproject.log"
cmake --build "$no_lua/add_subdirectory"
# As an Android app that uses the C++ API alone takes it: no Lua anywhere, the NDK's checks on.
source scripts/lib/android-like.sh
android_like_build tests/consumers/consumer_subproject "$no_lua/android-like" -DRIRERUVE_LUA=OFF
for program in cmake-rireruve-cpp/consumer cmake-rireruve-rireruve/consumer consumer-pkg-config \
               consumer-rireruve-pc consumer-l add_subdirectory/consumer; do
  LD_BIND_NOW=1 "$prefix/bin/rireruve-standin" --port 0 -- "$no_lua/$program"
done
LD_LIBRARY_PATH="$no_lua/android-like/rireruve/src" \
  "$prefix/bin/rireruve-standin" --port 0 -- "$no_lua/android-like/consumer"

echo "consumer: removing every file that install_manifest.txt lists"
# One path a line, blanks and all: the prefix may hold a space.
xargs -d '\n' rm -- < build/consumer-library/install_manifest.txt
left=$(find "$prefix" ! -type d)
if [ -n "$left" ]; then
  echo "consumer: install_manifest.txt does not list these installed files:" >&2
  echo "$left" >&2
  exit 1
fi
echo "consumer: nothing of the install is left"
