#!/usr/bin/env bash
# The module for every Lua it supports, each in a build directory of its own (build/lua-VERSION):
# the Lua script tests in each stock interpreter, the embedded-state tests in 5.2 and 5.4, a
# module of one version refused by the interpreters of the others, and the rockspec for 5.2 and
# 5.4 into a temporary tree (no network: the rock needs nothing but Lua).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

interpreter() { if [ "$1" = luajit ]; then echo luajit; else echo "lua$1"; fi; }
abi() { if [ "$1" = luajit ]; then echo 5.1; else echo "$1"; fi; }

versions=(5.1 5.2 5.3 5.4 luajit)
for version in "${versions[@]}"; do
  build="build/lua-$version"
  targets=(rireruve lua_script_runner)
  tests='^lua\.'
  if [ "$version" = 5.2 ] || [ "$version" = 5.4 ]; then
    targets+=(lua_embedded_test fault_matrix_test allocation_failure_test)
    tests+='|^EmbeddedLua\.|^FaultMatrix|LuaAllocationFailure'
  fi
  echo "lua-versions: Lua $version"
  cmake -S . -B "$build" -G Ninja -DRIRERUVE_LUA_VERSION="$version" \
    -DRIRERUVE_WARNINGS_AS_ERRORS=ON -DRIRERUVE_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$build" --target "${targets[@]}"
  ctest --test-dir "$build" --output-on-failure -R "$tests"
done

# LuaJIT and 5.1 load each other's builds: one module, installed in one place.
build/lua-5.1/tests/lua_script_runner luajit tests/lua/functions_test.lua build/lua-5.1/src/librireruve.so
build/lua-luajit/tests/lua_script_runner lua5.1 tests/lua/functions_test.lua build/lua-luajit/src/librireruve.so

# Where two versions' ABIs differ, the module must not open: refused at load for want of a
# symbol, or by the version check with an error naming both versions.
for built in 5.1 5.2 5.3 5.4; do
  for version in "${versions[@]}"; do
    [ "$(abi "$version")" = "$built" ] && continue
    echo "lua-versions: the $built module in $(interpreter "$version")"
    "$(interpreter "$version")" tests/lua/version_mismatch_test.lua "build/lua-$built/src/librireruve.so" "$built"
  done
done

tree="$(mktemp -d)"
trap 'rm -rf "$tree" build.luarocks' EXIT
for version in 5.2 5.4; do
  echo "lua-versions: luarocks make for Lua $version"
  rm -rf build.luarocks
  luarocks --lua-version="$version" make --tree "$tree" rireruve-1.0.1-1.rockspec
  "lua$version" -e "
    package.path, package.cpath = '', '$tree/lib/lua/$version/?.so'
    local module = require 'rireruve'
    assert(type(module) == 'table' and module.VPNSOVersion() == '1.0.1' and module.openVPN == openVPN,
           'the rock does not load')
    print('lua-versions: require \"rireruve\" works in lua$version from the rock')"
done
