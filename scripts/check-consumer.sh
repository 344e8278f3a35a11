#!/usr/bin/env bash
# Installs the library into a temporary prefix, then builds tests/consumer against it both ways a
# user would, find_package and pkg-config, and tests/consumer_subproject from the source tree with
# add_subdirectory and with FetchContent, and runs each build against the installed stand-in tool.
# Also checks that the CMake package, the pkg-config file, <rireruve/version.h> and the Lua module
# state the same version, that a version the package does not offer is refused, and that removing
# the files install_manifest.txt lists leaves nothing of the install behind.
#
#   scripts/check-consumer.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/project-facts.sh
version=$(project_version)

work=$(mktemp -d "${TMPDIR:-/tmp}/rireruve-consumer-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

# A build without the tests: the package must not need the test frameworks.
cmake -S . -B build/consumer-library -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DRIRERUVE_BUILD_TESTS=OFF -DRIRERUVE_WARNINGS_AS_ERRORS=ON
cmake --build build/consumer-library
cmake --install build/consumer-library --prefix "$prefix"

pc_dir=$(dirname "$(find "$prefix" -name rireruve.pc)")
lua_module=$(find "$prefix" -path '*/lua/5.2/rireruve.so')
export PKG_CONFIG_PATH="$pc_dir"

echo "consumer: find_package(rireruve 2.0) must be refused"
if cmake -S tests/consumer -B "$work/wrong-version" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
         -DRIRERUVE_VERSION_WANTED=2.0 >"$work/wrong-version.log" 2>&1; then
  echo "consumer: the package accepted a request for version 2.0" >&2
  exit 1
fi
grep -q "version: $version" "$work/wrong-version.log"

cmake -S tests/consumer -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
cmake --build "$work/cmake"
# shellcheck disable=SC2046  # pkg-config's flags are meant to split into words
g++ -std=c++17 -Wall -Wextra -Werror tests/consumer/main.cpp -o "$work/consumer-pkg-config" \
    $(pkg-config --cflags --libs rireruve) -Wl,-rpath,"$(pkg-config --variable=libdir rireruve)"

for taken_with in add_subdirectory FetchContent; do
  cmake -S tests/consumer_subproject -B "$work/$taken_with" -G Ninja \
        -DRIRERUVE_TAKEN_WITH="$taken_with" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build "$work/$taken_with"
done

cmake_version=$(cat "$work/cmake/rireruve-version.txt")
pc_version=$(pkg-config --modversion rireruve)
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
"$prefix/bin/rireruve-standin" --port 0 -- "$work/consumer-pkg-config"
for taken_with in add_subdirectory FetchContent; do
  "$prefix/bin/rireruve-standin" --port 0 -- "$work/$taken_with/consumer"
done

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
