#!/usr/bin/env bash
# Compiles the library against Android's own C library for arm64-v8a, armeabi-v7a, x86 and x86_64
# at the minimum API level of the Android presets, with Debian's clang, libc++'s headers and the
# NDK's compile flags, warnings as errors (cmake/cross/android-bionic.cmake); then holds every
# symbol that each ABI's library imports to the symbols that libc, libdl and libm have at that
# level on that ABI. The C library is the NDK's sysroot where ANDROID_NDK_HOME names an NDK, else
# bionic's headers and symbol lists in ../shared/bionic (skipped, saying so, where neither is).
#
#   scripts/check-bionic-build.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

fail() { echo "bionic-build: $*" >&2; exit 1; }

level=$(grep -oE '"ANDROID_PLATFORM": "android-[0-9]+"' CMakePresets.json | grep -oE '[0-9]+' | head -n 1)
[ -n "$level" ] || fail "no ANDROID_PLATFORM in CMakePresets.json"

ndk_sysroot=""
if [ -n "${ANDROID_NDK_HOME:-}" ]; then
  ndk_sysroot=$(ls -d "$ANDROID_NDK_HOME"/toolchains/llvm/prebuilt/*/sysroot 2>/dev/null | head -n 1)
  [ -n "$ndk_sysroot" ] || fail "ANDROID_NDK_HOME ($ANDROID_NDK_HOME) holds no toolchains/llvm/prebuilt/*/sysroot"
fi
bionic=$(cd .. && pwd)/shared/bionic
if [ -z "$ndk_sysroot" ] && [ ! -d "$bionic/libc/include" ]; then
  echo "bionic-build: skipped: neither ANDROID_NDK_HOME nor $bionic holds Android's C library"
  exit 0
fi
# Debian's clang and libc++'s headers, or the NDK's own pair: its headers may need its newer clang.
clang=clang
libcxx="$(clang++ -print-resource-dir)/../../../include/c++/v1"
if [ -n "$ndk_sysroot" ]; then
  clang="$ndk_sysroot/../bin/clang"
  libcxx="$ndk_sysroot/usr/include/c++/v1"
fi
[ -f "$libcxx/__config" ] || fail "no libc++ headers in $libcxx: install libc++-dev"

# An app's Lua headers are Lua's own, as Lua's sources hold them (Debian's are made for its
# multiarch folders).
lua_headers=$(ls -d /usr/share/cargo/registry/lua52-sys-*/lua/src 2>/dev/null | tail -n 1)
[ -n "$lua_headers" ] || fail "no Lua sources: install librust-lua52-sys-dev"

# ABI, its architecture in the symbol lists and its NDK triple.
abis=("arm64-v8a arm64 aarch64-linux-android" "armeabi-v7a arm arm-linux-androideabi"
      "x86 x86 i686-linux-android" "x86_64 x86_64 x86_64-linux-android")

# The symbols each of bionic's libraries exports at $level on ARCH, one a line.
available_symbols() {
  local arch=$1 triple=$2 library
  for library in libc libdl libm; do
    if [ -n "$ndk_sysroot" ]; then
      llvm-nm -D --defined-only --format=just-symbols "$ndk_sysroot/usr/lib/$triple/$level/$library.so"
    else
      awk -v ARCH="$arch" -v LEVEL="$level" -f scripts/bionic-symbols.awk "$bionic/$library/$library.map.txt"
    fi
  done | sed 's/@.*//' | sort -u
}

# Imports that are none of the C library's: the host's Lua, the C++ runtime (libc++_shared.so) and
# the compiler's own helpers, which the NDK links in statically.
not_libc='^(lua_|luaL_|_Z|__cxa_|__gxx_personality|_Unwind_|__dynamic_cast$|__aeabi_(idiv|uidiv|ldiv|uldiv|l2d|d2lz|d2ulz|f2lz|f2ulz|ul2d|l2f|ul2f|unwind_cpp_pr)|__(u?div|u?mod)di3$|__(fix|float)(un)?[sd][fi]di$)'

for row in "${abis[@]}"; do
  read -r abi arch triple <<<"$row"
  build="build/bionic-$abi"
  if [ -n "$ndk_sysroot" ]; then
    includes="$ndk_sysroot/usr/include;$ndk_sysroot/usr/include/$triple"
  else
    asm=$arch
    [ "$arch" = x86_64 ] && asm=x86
    includes="$bionic/libc/include;$bionic/libc/kernel/uapi;$bionic/libc/kernel/android/uapi;$bionic/libc/kernel/uapi/asm-$asm"
  fi
  cmake -S . -B "$build" -G Ninja -Werror=dev -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/cross/android-bionic.cmake" -DANDROID_ABI="$abi" \
        -DANDROID_PLATFORM_LEVEL="$level" -DBIONIC_CLANG="$clang" "-DBIONIC_INCLUDE_DIRS=$includes" -DLIBCXX_INCLUDE_DIR="$libcxx" \
        -DRIRERUVE_LUA_INCLUDE_DIR="$lua_headers" -DRIRERUVE_WARNINGS_AS_ERRORS=ON >"$build.log" 2>&1 ||
    { cat "$build.log" >&2; fail "$abi: configure failed"; }
  cmake --build "$build" --target rireruve >"$build.log" 2>&1 ||
    { cat "$build.log" >&2; fail "$abi: the library does not compile against Android's C library at API $level"; }

  library="$build/src/librireruve.so"
  imports=$(llvm-nm -D --undefined-only --format=just-symbols "$library" | sed 's/@.*//' | sort -u)
  [ -n "$imports" ] || fail "$abi: $library imports nothing, which cannot be"
  missing=$(comm -23 <(grep -vE "$not_libc" <<<"$imports") <(available_symbols "$arch" "$triple"))
  if [ -n "$missing" ]; then
    fail "$abi: the library imports what libc, libdl and libm lack at API $level on $abi: $(echo $missing)"
  fi
  echo "bionic-build: $abi: compiled at API $level, its $(grep -cvE "$not_libc" <<<"$imports") imports of the C library all there"
done
