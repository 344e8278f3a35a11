#!/usr/bin/env bash
# Cross-builds the library and its tests for a Debian architecture of an Android ABI with Debian's
# cross compiler and the target's multiarch packages, and runs them under qemu-user (natively for
# 32-bit x86).
#
#   scripts/cross-test.sh arm64       64-bit ARM: the suite but for the desktop tool's own tests
#   scripts/cross-test.sh armhf       32-bit ARM, where pointers and `long` are 4 bytes: the same
#   scripts/cross-test.sh armhf-neon  the same with NEON on, as Android's armeabi-v7a is built: the
#                                     tests of the reply reader (labelled reader), whose block
#                                     search NEON decides, as the rest is armhf's
#   scripts/cross-test.sh x86         32-bit x86 with SSSE3, as Android's x86: the suite as for arm64
#
# The Lua script tests need an interpreter of the target: lua5.2:ARCH cannot be installed beside
# the build machine's lua5.2, so its package is unpacked into the build tree and run through the
# emulator (or natively), with its libraries (liblua5.2-0, libreadline8) installed multiarch.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

target="${1:-}"
case "$target" in
  arm64) arch=arm64 triplet=aarch64-linux-gnu ;;
  armhf | armhf-neon) arch=armhf triplet=arm-linux-gnueabihf ;;
  x86) arch=i386 triplet=i686-linux-gnu ;;
  *)
    echo "usage: $0 arm64|armhf|armhf-neon|x86" >&2
    exit 2
    ;;
esac
preset="cross-$target"

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  echo "cross-test: adding the Debian architecture $arch"
  "${as_root[@]}" dpkg --add-architecture "$arch"
fi

# Everything of the target that the library and the tests link or load at run time; the emulator
# for a target that this machine cannot run itself.
emulator=(qemu-user)
[ "$arch" = i386 ] && emulator=()
bash scripts/install-deps.sh "g++-$triplet" "${emulator[@]}" \
  "libc6:$arch" "libstdc++6:$arch" "liblua5.2-dev:$arch" "libjsoncpp-dev:$arch" \
  "libgtest-dev:$arch"

# The target's interpreter, of the same release as the target's Lua library.
lua_root="build/$preset-lua"
lua_version="$(dpkg-query -W -f='${Version}' "liblua5.2-0:$arch")"
if [ "$(cat "$lua_root/version" 2>/dev/null)" != "$lua_version" ]; then
  rm -rf "$lua_root" && mkdir -p "$lua_root"
  # A machine that had every package already may hold no package lists to download from.
  if ! (cd "$lua_root" && apt-get download -q "lua5.2:$arch=$lua_version"); then
    "${as_root[@]}" apt-get update -q -o DPkg::Lock::Timeout=600
    (cd "$lua_root" && apt-get download -q "lua5.2:$arch=$lua_version")
  fi
  dpkg-deb -x "$lua_root"/lua5.2_*.deb "$lua_root"
  echo "$lua_version" >"$lua_root/version"
fi

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
if [ "$target" = armhf-neon ]; then
  cmake --preset "$preset"
  cmake --build --preset "$preset" --target tests-reader
  ctest --preset "$preset" -L '^reader$'
else
  cmake --workflow --preset "$preset"
fi
