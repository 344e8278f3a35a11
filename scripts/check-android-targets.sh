#!/usr/bin/env bash
# Configures the project as an Android preset does, with a stand-in for the NDK's toolchain file
# (cmake/cross/android-like.cmake), builds everything that build makes and fails unless that is the
# library alone: no stand-in tool, tests, benchmarks, example host or their static libraries.
#
#   scripts/check-android-targets.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=build/android-like
rm -rf "$build"
# -Werror=dev: this CMake's warnings, those of the policies newer than 3.22 included, fail it.
cmake -S . -B "$build" -G Ninja -Werror=dev \
      -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/cross/android-like.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIRERUVE_WARNINGS_AS_ERRORS=ON
cmake --build "$build"

# Every library and program the build made; CMake's own probes live under CMakeFiles.
made=$(cd "$build" && find . -path '*/CMakeFiles' -prune -o \
         -type f \( -name '*.so' -o -name '*.so.*' -o -name '*.a' -o -perm -u+x \) -print | sort)
echo "android-targets: an Android build made:"
echo "$made" | sed 's/^/  /'
if [ "$made" != "./src/librireruve.so" ]; then
  echo "android-targets: an Android build must make src/librireruve.so and nothing else" >&2
  exit 1
fi
