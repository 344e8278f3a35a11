#!/usr/bin/env bash
# The tests of the module as it is linked (labelled library), in the two host builds that link it
# the way the Android NDK links it: the C++ runtime linked in statically, and the app's own Lua
# library recorded as needed.
#
#   scripts/ndk-like.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cmake --preset ndk-like-static-stl
# The host's Lua library named by its path, as an app names its own prebuilt one per ABI.
cmake --preset ndk-like-lua-needed \
  -DRIRERUVE_LUA_LIBRARY="$(pkg-config --variable=libdir lua5.2)/liblua5.2.so"
# These builds differ from the default one in how the module is linked alone.
for preset in ndk-like-static-stl ndk-like-lua-needed; do
  cmake --build --preset "$preset" --target tests-library
  ctest --preset "$preset" -L '^library$'
done
