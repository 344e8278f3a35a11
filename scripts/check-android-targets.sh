#!/usr/bin/env bash
# Configures the project as an Android preset does, with a stand-in for the NDK's toolchain file
# (cmake/cross/android-like.cmake), builds everything that build makes and fails unless that is the
# library alone: no stand-in tool, tests, benchmarks, example host or their static libraries; and
# the library without the desktop module's link warnings, as the device's library has none.
#
#   scripts/check-android-targets.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

source scripts/lib/android-like.sh
build=build/android-like
rm -rf "$build"
android_like_build . "$build"
made=$(made_files "$build")
echo "android-targets: an Android build made:"
echo "$made" | sed 's/^/  /'
if [ "$made" != "./src/librireruve.so" ]; then
  echo "android-targets: an Android build must make src/librireruve.so and nothing else" >&2
  exit 1
fi
if readelf -SW "$build/src/librireruve.so" | grep '\.gnu\.warning\.' >&2; then
  echo "android-targets: an Android build's library carries the link warnings above" >&2
  exit 1
fi
