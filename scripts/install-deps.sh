#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and this machine lacks.
# On a machine that already has everything it runs no package command at all, and it never removes
# a package (Debian's other LuaJIT packages, luajit2 and libluajit2-5.1-dev, count as LuaJIT's).
#
#   scripts/install-deps.sh            the build, the tests and the demo
#   scripts/install-deps.sh PKG...     those packages as well (fuzzing, cross builds, ...); naming
#                                      another Lua's headers replaces Lua 5.2's
set -euo pipefail

packages=(
  cmake ninja-build gcc g++ pkg-config  # the build
  libjsoncpp-dev                # the reply reader's oracle in the tests
  libgtest-dev libbenchmark-dev # the test and benchmark frameworks
  libsimdjson-dev rapidjson-dev # the reply reader's other baselines in the benchmarks
)
# Lua headers for the module and the stock interpreter for the script tests: 5.2's, the default,
# unless the arguments name another Lua's headers (a build for that Lua needs no 5.2 at all).
case " $* " in
  *" liblua5."*"-dev "* | *" libluajit"*"-dev "*) ;;
  *) packages+=(liblua5.2-dev lua5.2) ;;
esac
packages+=("$@")

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# Debian packages LuaJIT twice, and each conflicts with the other; the build takes either.
luajit_alternative() {
  case "$1" in
    luajit) echo luajit2 ;;
    libluajit-5.1-dev) echo libluajit2-5.1-dev ;;
    *) echo "" ;;
  esac
}

missing=()
for package in "${packages[@]}"; do
  alternative=$(luajit_alternative "$package")
  if ! installed "$package" && { [ -z "$alternative" ] || ! installed "$alternative"; }; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "install-deps: missing packages (${missing[*]}); run this as root or install sudo" >&2
    exit 1
  fi
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q -o DPkg::Lock::Timeout=600
# Never at the cost of a package already there: when one of these conflicts with an installed
# package, say which, change nothing, and leave the choice to the machine's owner.
install=(apt-get install -q --no-install-recommends -o DPkg::Lock::Timeout=600)
removed=$("${install[@]}" -s "${missing[@]}" | sed -n 's/^Remv \([^ ]*\).*/\1/p' | tr '\n' ' ')
if [ -n "$removed" ]; then
  echo "install-deps: installing ${missing[*]} would remove ${removed% }, which this script never does." >&2
  echo "install-deps: nothing was changed. Remove those packages yourself if you no longer need them" \
       "(apt-get remove ...), or install what is missing in a way that keeps them, then run this again." >&2
  exit 1
fi
"${as_root[@]}" "${install[@]}" -y --no-remove "${missing[@]}"
