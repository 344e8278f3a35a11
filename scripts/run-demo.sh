#!/usr/bin/env bash
# Runs examples/demo.lua against a built library, with the stand-in service listening for as long
# as the script runs: in the stock lua5.2, or in COMMAND (the example host, say).
#
#   scripts/run-demo.sh BUILD_DIRECTORY [COMMAND...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib/project-facts.sh
build=${1:?usage: scripts/run-demo.sh BUILD_DIRECTORY [COMMAND...]}
shift
command=("$@")
[ ${#command[@]} -gt 0 ] || command=(lua5.2 examples/demo.lua "$build/src")

# The library's port when there is no port file: there the demo needs no namespace. When something
# else already listens there (a service of one's own in another terminal, say), the tool takes a
# free port and shows the script a private port file naming it, or says why it cannot.
port=$(default_port)
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "demo: something already listens on 127.0.0.1:$port; the stand-in takes a free port instead"
  port=0
fi
exec "$build/tools/rireruve-standin" --port "$port" -- "${command[@]}"
