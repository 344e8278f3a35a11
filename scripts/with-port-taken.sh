#!/usr/bin/env bash
# Runs COMMAND while something listens on the library's default port, 127.0.0.1:12333, as a
# developer's own stand-in service in another terminal does: a run that passes so shows that
# nothing in it needs that port free. Starts TOOL (the stand-in) there unless something already
# listens; exits with COMMAND's status.
#
#   scripts/with-port-taken.sh TOOL COMMAND...
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/lib/project-facts.sh
tool=${1:?usage: scripts/with-port-taken.sh TOOL COMMAND...}
shift
port=$(default_port)

listening() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

holder=""
if listening; then
  echo "with-port-taken: something already listens on 127.0.0.1:$port"
else
  log=$(mktemp)
  "$tool" --port "$port" >"$log" 2>&1 &
  holder=$!
  trap 'kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; rm -f "$log"' EXIT
  for _ in $(seq 100); do
    grep -q "listening on 127.0.0.1:$port" "$log" && break
    kill -0 "$holder" 2>/dev/null || { cat "$log" >&2; exit 1; }
    sleep 0.1
  done
  grep -q "listening on 127.0.0.1:$port" "$log" || { echo "with-port-taken: $tool did not listen" >&2; exit 1; }
  echo "with-port-taken: a stand-in holds 127.0.0.1:$port while this runs: ${*}"
fi
"$@"
