#!/usr/bin/env bash
# The project for every Lua it supports, each built as docs/lua-hosts.md builds it: for each version,
# what a Lua version can change (the tests labelled lua, in that version's stock interpreter for the
# script tests), the demo in its example host, and for 5.2, 5.4 and LuaJIT the rockspec into a
# temporary tree (no network: the rock needs nothing but Lua); then, across the versions, a module
# of one version refused by the interpreters of the others. The default Lua's build is the default
# preset's, build/default; each other version has a build directory of its own, build/lua-VERSION.
#
#   scripts/lua-versions.sh              every version, then the checks across them
#   scripts/lua-versions.sh VERSION...   those versions alone (CI's step for each)
#   scripts/lua-versions.sh across       the checks across the versions alone, on their builds
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib/project-facts.sh

# The versions, the default one, the interpreter of each and the version whose modules it loads
# are the build's (cmake/LuaVersions.cmake), read here from it and from each build's cache.
lua_fact() { cmake -DFILE=cmake/LuaVersions.cmake -DNAME="$1" -P scripts/lib/cmake-variable.cmake; }
read -r -a versions <<<"$(lua_fact rireruve_lua_versions)"
default_version=$(lua_fact rireruve_default_lua_version)
build_of() { if [ "$1" = "$default_version" ]; then echo build/default; else echo "build/lua-$1"; fi; }
cached() { sed -n "s/^$2:[A-Z]*=//p" "$(build_of "$1")/CMakeCache.txt"; }
# The Lua module's library alone: librireruve-cpp.so, the C++ API without Lua, lies beside it.
module() { find "$(build_of "$1")/src" -maxdepth 1 -name 'librireruve*.so' ! -name 'librireruve-cpp.so' -type l; }

# configure VERSION: its build configured, as docs/lua-hosts.md configures it.
configure() {
  if [ "$1" = "$default_version" ]; then
    cmake --preset default >/dev/null
  else
    cmake -S . -B "$(build_of "$1")" -G Ninja -DRIRERUVE_LUA_VERSION="$1" -DRIRERUVE_WARNINGS_AS_ERRORS=ON >/dev/null
  fi
}

# one_version VERSION: its build, its tests labelled lua, the demo in its host, and its rock.
one_version() {
  local version=$1 build
  build=$(build_of "$version")
  echo "lua-versions: Lua $version in $build"
  configure "$version"
  cmake --build "$build" --target tests-lua rireruve-example-host rireruve-standin
  ctest --test-dir "$build" --output-on-failure -L '^lua$'
  bash scripts/run-demo.sh "$build" "$build/examples/rireruve-example-host" examples/demo.lua >"$build/demo.log" ||
    { cat "$build/demo.log"; echo "lua-versions: the demo failed in the Lua $version host" >&2; exit 1; }
  echo "lua-versions: the demo ran in the Lua $version example host ($(grep -c '^#' "$build/demo.log") requests)"
  case $version in 5.2 | 5.4 | luajit) rock "$version" ;; esac
}

# rock VERSION: luarocks make for it, into a tree of its own, and the rock loaded.
rock() {
  local version=$1 abi headers=()
  tree=$(mktemp -d)
  trap 'rm -rf "$tree" build.luarocks' EXIT
  rockspec="rireruve-$(project_version)-1.rockspec"
  echo "lua-versions: luarocks make for Lua $version"
  rm -rf build.luarocks
  abi=$(cached "$version" RIRERUVE_LUA_ABI)
  [ "$version" = luajit ] && headers=("LUA_INCDIR=$(cached luajit RIRERUVE_LUA_INCLUDE_DIR)")
  luarocks --lua-version="$abi" make --tree "$tree" "$rockspec" "${headers[@]}"
  "$(cached "$version" LUA_INTERPRETER)" -e "
    package.path, package.cpath = '', '$tree/lib/lua/$abi/?.so'
    local module = require 'rireruve'
    assert(type(module) == 'table' and module.VPNSOVersion() == '$(project_version)' and module.openVPN == openVPN,
           'the rock does not load')
    print('lua-versions: require \"rireruve\" works in Lua $version from the rock')"
  [ -n "$(find "$tree" -path '*/doc/docs/lua.md')" ] ||
    { echo "lua-versions: the rock installed no docs/lua.md" >&2; exit 1; }
  [ -n "$(find "$tree" -path "*/share/lua/$abi/rireruve/standin.lua")" ] ||
    { echo "lua-versions: the rock installed no test helper rireruve/standin.lua" >&2; exit 1; }
  rm -rf "$tree" build.luarocks
  trap - EXIT
}

# across: each version's module against the others' interpreters, on the builds the steps before
# made (built here where they are missing).
across() {
  for version in "${versions[@]}"; do
    configure "$version"
    cmake --build "$(build_of "$version")" --target rireruve lua_script_runner
  done
  # LuaJIT and 5.1 load each other's builds: one module, installed in one place.
  "$(build_of 5.1)/tests/lua_script_runner" "$(cached luajit LUA_INTERPRETER)" tests/lua/functions_test.lua "$(module 5.1)"
  "$(build_of luajit)/tests/lua_script_runner" "$(cached 5.1 LUA_INTERPRETER)" tests/lua/functions_test.lua "$(module luajit)"

  # Where two versions' ABIs differ, the module must not open: refused at load for want of a
  # symbol, or by the version check with an error naming both versions.
  for built in "${versions[@]}"; do
    [ "$built" = luajit ] && continue  # the same module as 5.1's
    for version in "${versions[@]}"; do
      [ "$(cached "$version" RIRERUVE_LUA_ABI)" = "$built" ] && continue
      interpreter=$(cached "$version" LUA_INTERPRETER)
      echo "lua-versions: the $built module in $interpreter"
      "$interpreter" tests/lua/version_mismatch_test.lua "$(module "$built")" "$built"
    done
  done
}

case "${1:-}" in
  "")
    for version in "${versions[@]}"; do one_version "$version"; done
    across
    ;;
  across) across ;;
  *)
    for version in "$@"; do
      [[ " ${versions[*]} " == *" $version "* ]] ||
        { echo "lua-versions: no Lua $version; the versions are ${versions[*]}" >&2; exit 2; }
      one_version "$version"
    done
    ;;
esac
