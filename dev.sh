#!/usr/bin/env bash
# The project's commands, for a newcomer and for CI alike. Each installs what is missing first.
#
#   bash dev.sh demo       build, then run examples/demo.lua against the stand-in service
#   bash dev.sh host       the same demo in the example host examples/host.c, which embeds Lua
#   bash dev.sh test       build and run every test, while something listens on the library's
#                          default port (which no test may need free)
#   bash dev.sh sanitize   the same suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   bash dev.sh tsan       the same suite under ThreadSanitizer
#   bash dev.sh fuzz       each fuzz target for FUZZ_SECONDS (60; 20 in CI) under libFuzzer, ASan
#                          and UBSan
#   bash dev.sh consumer   install into a temporary prefix, then build and run a project using it
#   bash dev.sh ndk-like   in host builds linked the way the Android NDK links the module, the tests
#                          of the module as linked (labelled library)
#   bash dev.sh android-app  docs/android.md's app build in each layout and order of the app's
#                          Lua, configured as the NDK configures it, its libraries loaded as Android
#                          loads them, and what a device refuses refused at configure; and that an
#                          Android build makes the library alone
#   bash dev.sh bionic     the library compiled against Android's own C library (its headers at the
#                          minimum API level) for the four ABIs, each import present at that level
#   bash dev.sh format     that the C and C++ sources are as .clang-format lays them out
#   bash dev.sh cmake-minimum  that the CMake files need no CMake newer than 3.22
#   bash dev.sh links      that every relative link of the Markdown documents finds its file
#   bash dev.sh libcxx     the suite built with clang, libc++ and lld, the Android NDK's toolchain
#                          (not the desktop tool's own tests, as the cross builds)
#   bash dev.sh cross ARCH the suite cross-built for arm64 or armhf and run under qemu-user, or
#                          for x86 (32-bit, as Android's x86) and run natively; or for armhf-neon
#                          (32-bit ARM with NEON, as armeabi-v7a), the reply reader's tests, the
#                          part that NEON changes (CI runs arm64, armhf-neon and x86)
#   bash dev.sh lua-versions [VERSION...|across]  for Lua 5.1, 5.2, 5.3, 5.4 and LuaJIT (or the
#                          versions named): each one's tests of what a Lua changes (labelled lua),
#                          the demo in its example host and the rockspec for 5.2, 5.4 and LuaJIT;
#                          then (or with across, alone) each module refused by the others' Luas
#   bash dev.sh lua-suite VERSION  the whole suite built for another Lua, in build/lua-VERSION, as
#                          docs/lua-hosts.md builds it
#   bash dev.sh standin    the library and the stand-in tool alone (the standin preset's workflow)
#   bash dev.sh bench      optimised build, every benchmark, their ratio table and the system
#                          calls per exchange; further arguments go to Google Benchmark
#   bash dev.sh readme     every sh block of README.md and of the docs/ pages it links, as typed,
#                          in a fresh clone (--in-place: in this checkout, as CI does in its own)
#   bash dev.sh ci         the CI run (.ci/run): the steps below, fast checks first, each a command
#                          above, in one fresh clone inside a directory only its owner can enter,
#                          with ccache, each timed, and a summary of the times
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

# The CI run's steps, in order: the quick checks and the sanitizers first, so that a fault shows
# early; then every other build, each a step with its own time, each building and running only
# what it changes; then the documents' commands, which reuse those builds and leave out a block
# that a passed step does (its `ci: step` marker); the fuzzers and the benchmarks last.
ci_steps=(
  format cmake-minimum links test sanitize tsan host consumer ndk-like android-app bionic libcxx
  "cross arm64" "cross armhf-neon" "cross x86"
  "lua-versions 5.1" "lua-versions 5.2" "lua-versions 5.3" "lua-versions 5.4" "lua-versions luajit"
  "lua-versions across" "lua-suite 5.4" standin
  "readme --in-place" fuzz "bench --benchmark_min_time=0.01"
)

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

# The comment block above, however long it grows.
usage() { sed -n '2,/^[^#]/ s/^# \{0,1\}//p' "$0"; }

case "${1:-}" in
  demo)
    bash scripts/install-deps.sh
    cmake --preset default
    # The example host as well, which runs a device script unchanged.
    cmake --build --preset default --target rireruve rireruve-standin rireruve-example-host
    bash scripts/run-demo.sh build/default
    ;;
  host)
    bash scripts/install-deps.sh
    cmake --preset default
    cmake --build --preset default --target rireruve-example-host rireruve-standin
    bash scripts/run-demo.sh build/default \
      build/default/examples/rireruve-example-host examples/demo.lua
    ;;
  test)
    # lua-check for the test of the luacheck std, git for the test of the README's runner,
    # lua-busted for the busted example, libfuse3-dev for the port file read short, clang and
    # libc++ for a program of the other standard library, iproute2's ss for the stand-in's
    # listening queue; each skips without it.
    bash scripts/install-deps.sh lua-check git lua-busted libfuse3-dev clang libc++-dev libc++abi-dev iproute2
    cmake --preset default
    cmake --build --preset default
    # With the library's default port taken, as by a stand-in kept running in another terminal.
    bash scripts/with-port-taken.sh build/default/tools/rireruve-standin ctest --preset default
    ;;
  sanitize)
    bash scripts/install-deps.sh libfuse3-dev
    cmake --workflow --preset sanitize
    ;;
  tsan)
    bash scripts/install-deps.sh libfuse3-dev
    cmake --workflow --preset tsan
    ;;
  fuzz)
    bash scripts/install-deps.sh clang libclang-rt-14-dev
    cmake --preset fuzz
    cmake --build --preset fuzz
    bash scripts/run-fuzzers.sh build/fuzz "${FUZZ_SECONDS:-60}"
    ;;
  consumer)
    bash scripts/install-deps.sh
    bash scripts/check-consumer.sh
    ;;
  ndk-like)
    bash scripts/install-deps.sh lld lld-19
    bash scripts/ndk-like.sh
    ;;
  android-app)
    # clang, libc++ and lld as the NDK has them; Lua 5.2's C sources for the app's own Lua.
    bash scripts/install-deps.sh clang libc++-dev libc++abi-dev lld lld-19 librust-lua52-sys-dev
    bash scripts/check-android-targets.sh
    bash scripts/check-android-app.sh
    ;;
  bionic)
    # clang and libc++'s headers as the NDK has them; Lua's own headers, as an app's are.
    bash scripts/install-deps.sh clang libc++-dev lld-19 librust-lua52-sys-dev
    bash scripts/check-bionic-build.sh
    ;;
  cmake-minimum)
    bash scripts/check-cmake-minimum.sh
    ;;
  links)
    bash scripts/install-deps.sh git
    bash scripts/check-links.sh
    ;;
  libcxx)
    bash scripts/install-deps.sh clang libc++-dev libc++abi-dev lld lld-19 googletest
    cmake --workflow --preset libcxx
    ;;
  cross)
    bash scripts/cross-test.sh "${2:-}"
    ;;
  lua-versions)
    # make as well: LuaRocks runs CMake with the Makefile generator, whatever the project uses.
    bash scripts/install-deps.sh lua5.1 liblua5.1-0-dev lua5.2 liblua5.2-dev lua5.3 liblua5.3-dev \
      lua5.4 liblua5.4-dev luajit libluajit-5.1-dev luarocks make lua-busted
    bash scripts/lua-versions.sh "${@:2}"
    ;;
  lua-suite)
    version=${2:?usage: bash dev.sh lua-suite VERSION}
    bash scripts/install-deps.sh "liblua$version-dev" "lua$version"
    cmake -S . -B "build/lua-$version" -G Ninja -DRIRERUVE_LUA_VERSION="$version"
    cmake --build "build/lua-$version"
    ctest --test-dir "build/lua-$version" -j "$(nproc)"
    ;;
  standin)
    bash scripts/install-deps.sh
    cmake --workflow --preset standin
    ;;
  bench)
    bash scripts/install-deps.sh strace
    cmake --preset bench
    cmake --build --preset bench
    build/bench/bench/rireruve_bench "${@:2}"
    bench/count_syscalls.sh build/bench/bench/rireruve_syscall_driver
    build/bench/bench/rireruve_expectations_memory
    ;;
  readme)
    # make for the README's C++ build, which CMake's default generator runs.
    bash scripts/install-deps.sh git make
    bash scripts/readme-blocks.sh "${@:2}"
    ;;
  format)
    bash scripts/install-deps.sh clang-format git
    git ls-files '*.c' '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
    ;;
  ci)
    bash scripts/install-deps.sh git ccache
    # Each fuzz target's corpus runs in the suite already; the search for new inputs is shorter here.
    export FUZZ_SECONDS="${FUZZ_SECONDS:-20}"
    bash scripts/ci-steps.sh "${ci_steps[@]}"
    ;;
  *)
    usage
    exit 2
    ;;
esac
