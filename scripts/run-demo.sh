#!/usr/bin/env bash
# Runs examples/demo.lua against a built library, with the stand-in service listening on the
# library's default port for as long as the script runs: in the stock lua5.2, or in COMMAND (the
# example host, say).
#
#   scripts/run-demo.sh BUILD_DIRECTORY [COMMAND...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:?usage: scripts/run-demo.sh BUILD_DIRECTORY [COMMAND...]}
shift
command=("$@")
[ ${#command[@]} -gt 0 ] || command=(lua5.2 examples/demo.lua "$build/src")
# The library's port when there is no port file: the demo needs no namespace there. Where a port
# file names another, the tool shows the script a private one, or says why it cannot.
port=12333

# The tests serve the same port: their machine-wide lock keeps a demo and a test run apart.
exec {lock_fd}>>"${TMPDIR:-/tmp}/rireruve-exported-port.lock"
if ! flock -n "$lock_fd"; then
  echo "demo: waiting for the tests that are using port $port to finish..."
  flock "$lock_fd"
fi

# The tool says so clearly, and fails, when something else already listens on the port.
exec "$build/tools/rireruve-standin" --port "$port" -- "${command[@]}"
