#!/usr/bin/env bash
# Runs each STEP, a dev.sh command with its arguments, in one fresh clone of this repository's last
# commit, so that every step reuses what the ones before it built: the clone lies in a directory
# that only its owner can enter, as root's home does on Debian; ccache serves the compilations that
# the builds share; every build treats warnings as errors, the documents' own included. Each step is
# timed, wall clock and processor time (user and system, of every process it waited for), and a
# summary of the times ends the run, or names the step that failed.
#
#   scripts/ci-steps.sh STEP...      (e.g. scripts/ci-steps.sh cmake-minimum "cross arm64")
set -euo pipefail
repository=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/rireruve-ci-XXXXXX")
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT
git clone --quiet --no-hardlinks "$repository" "$work/clone"
# The shared test data beside the checkout is beside the clone too, so that the tests and fuzz
# seeds that read it in place find it there.
if [ -d "$repository/../shared" ]; then ln -s "$(cd "$repository/../shared" && pwd)" "$work/shared"; fi
cd "$work/clone"

# The cache starts empty, so it pays within this run: the builds that differ from another only in
# how they link, or for which Lua, compile most of their objects exactly as it did. Paths are taken
# relative to the clone and the build directory left out of the hash, so that one build's objects
# serve another's.
export CCACHE_DIR="$work/ccache" CCACHE_BASEDIR="$work/clone" CCACHE_NOHASHDIR=true
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export RIRERUVE_WARNINGS_AS_ERRORS=ON

# Seconds of processor time of the processes this shell has waited for, into `cpu` (set here, as
# `times` in a subshell would count that subshell's children alone).
processor_seconds() {
  times >"$work/times"
  cpu=$(tail -n 1 "$work/times" | awk '{
    total = 0
    for (i = 1; i <= 2; i++) { split($i, part, "m"); sub(/s$/, "", part[2]); total += part[1] * 60 + part[2] }
    printf "%.1f", total
  }')
}

now() { date +%s.%N; }
# A row of the summary: a name, and the wall and processor seconds since the two starts given.
# Called in this shell, not in a subshell, for `processor_seconds`.
row() {
  processor_seconds
  summary+=("$(awk -v name="$1" -v wall="$(now)" -v cpu="$cpu" -v wall0="$2" -v cpu0="$3" \
                 'BEGIN { printf "%-38s %8.1f %10.1f", name, wall - wall0, cpu - cpu0 }')")
}

summary=()
current=""
export RIRERUVE_CI_PASSED=""
summarise() {
  local status=$?
  if [ -n "$current" ]; then row "$current (failed)" "$start" "$cpu_start"; fi
  if [ ${#summary[@]} -gt 0 ]; then
    printf '\nci: %-38s %8s %10s\n' step "wall s" "cpu s"
    printf 'ci: %s\n' "${summary[@]}"
  fi
  if [ -n "$current" ]; then echo "ci: the step \"$current\" failed" >&2; fi
  if command -v ccache >/dev/null; then
    ccache --show-stats | sed -n 's/^ *\(Hits\|Misses\): */ci: ccache \1 /p'
  fi
  rm -rf "$work"
  exit "$status"
}
trap summarise EXIT

total_start=$(now)
processor_seconds
total_cpu_start=$cpu
for step in "$@"; do
  current=$step
  echo "ci: ==== bash dev.sh $step"
  start=$(now)
  processor_seconds
  cpu_start=$cpu
  read -r -a words <<<"$step"
  bash dev.sh "${words[@]}"
  row "$step" "$start" "$cpu_start"
  # The documents' blocks that a passed step does are not run again (scripts/readme-blocks.sh).
  RIRERUVE_CI_PASSED+="$step"$'\n'
done
current=""
row all "$total_start" "$total_cpu_start"
