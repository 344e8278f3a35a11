#!/usr/bin/env bash
# The project's commands, for a newcomer and for CI alike. Each installs what is missing first.
#
#   bash dev.sh test       build and run every test
#   bash dev.sh sanitize   the same suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   bash dev.sh tsan       the same suite under ThreadSanitizer
#   bash dev.sh fuzz       each fuzz target for FUZZ_SECONDS (60) under libFuzzer, ASan and UBSan
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

usage() { sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; }

case "${1:-}" in
  test)
    bash scripts/install-deps.sh
    cmake --workflow --preset default
    ;;
  sanitize)
    bash scripts/install-deps.sh
    cmake --workflow --preset sanitize
    ;;
  tsan)
    bash scripts/install-deps.sh
    cmake --workflow --preset tsan
    ;;
  fuzz)
    bash scripts/install-deps.sh clang libclang-rt-14-dev
    cmake --preset fuzz
    cmake --build --preset fuzz
    bash scripts/run-fuzzers.sh build/fuzz "${FUZZ_SECONDS:-60}"
    ;;
  *)
    usage
    exit 2
    ;;
esac
