#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build at once, each for SECONDS (default 60), and fails when any
# of them finds a crash, a leak, a hang or a sanitizer report. New inputs are kept under the build
# directory, never in the source tree; the seeds in tests/fuzz/corpus and, for the JSON targets,
# the shared JSONTestSuite files are read as they are.
#
#   scripts/run-fuzzers.sh BUILD_DIR [SECONDS]
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${1:?usage: run-fuzzers.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
json_suite=../shared/testdata/JSONTestSuite
runs="$build/fuzz-runs"
rm -rf "$runs"
mkdir -p "$runs"

# target, longest input, whether the JSON test suite seeds it
targets=(
  "reply_text 4097 json"
  "reply_pieces 4200 json"
  "reply_oracle 4097 json"
  "round_trip 8192 -"
  "port_text 1100 -"
  "splitter 512 -"
  "list_text 2048 -"
)

[ -d "$json_suite" ] || echo "run-fuzzers: $json_suite not present; the JSON targets start from their own seeds only"

pids=()
for entry in "${targets[@]}"; do
  read -r name max_len json <<<"$entry"
  mkdir -p "$runs/$name/found"
  seeds=("tests/fuzz/corpus/$name")
  if [ "$json" = json ] && [ -d "$json_suite" ]; then seeds+=("$json_suite"); fi
  "$build/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$runs/$name/" "$runs/$name/found" "${seeds[@]}" \
    >"$runs/$name/log" 2>&1 &
  pids+=("$!")
done

failed=()
printf '%-14s %12s %10s  %s\n' target executions corpus result
for i in "${!targets[@]}"; do
  read -r name _ _ <<<"${targets[$i]}"
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; failed+=("$name"); fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$name/log" | tail -n 1)
  corpus=$(find "$runs/$name/found" -type f | wc -l)
  printf '%-14s %12s %10s  %s\n' "$name" "${executions:-?}" "$corpus" "$result"
done

for name in "${failed[@]}"; do
  echo "---- $name: $runs/$name/log"
  grep -v -E '^#[0-9]+' "$runs/$name/log" | tail -n 60
  ls "$runs/$name"/crash-* "$runs/$name"/leak-* "$runs/$name"/timeout-* "$runs/$name"/oom-* 2>/dev/null
done
[ ${#failed[@]} -eq 0 ]
