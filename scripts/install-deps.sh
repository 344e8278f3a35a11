#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need and this machine lacks.
# On a machine that already has everything it runs no package command at all.
#
#   scripts/install-deps.sh            the build, the tests and the demo
#   scripts/install-deps.sh PKG...     those packages as well (fuzzing, cross builds, ...)
set -euo pipefail

packages=(
  cmake ninja-build gcc g++ pkg-config  # the build
  liblua5.2-dev lua5.2          # Lua headers for the module, the stock interpreter for the script tests
  libjsoncpp-dev                # the reply reader's oracle in the tests
  libgtest-dev libbenchmark-dev # the test and benchmark frameworks
  libsimdjson-dev rapidjson-dev # the reply reader's other baselines in the benchmarks
)
packages+=("$@")

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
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
"${as_root[@]}" apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
