#!/usr/bin/env bash
# System calls per exchange, of the library and of the bare client, as a Markdown table.
# strace follows the driver's main thread only (no -f), which is where the exchanges run; the
# calls of a run without exchanges are taken off, so start-up and the service's set-up drop out.
#
#   bench/count_syscalls.sh DRIVER [EXCHANGES]
set -euo pipefail
driver="$1"
exchanges="${2:-1000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for client in library bare; do
  for count in 0 "$exchanges"; do
    strace -qq -c -U name,calls -o "$work/$client.$count" "$driver" "$client" "$count"
  done
done

# Per client: calls with exchanges minus calls without, per exchange.
awk -v n="$exchanges" '
  FNR <= 2 || /^-/ || $1 == "total" { next }
  {
    split(FILENAME, part, "/"); split(part[length(part)], key, ".")
    client = key[1]; count = key[2]
    calls[client, $1] += (count == 0 ? -$2 : $2); names[$1] = 1
  }
  END {
    print "| System call | library | bare client |"
    print "|---|---|---|"
    # The exchange order first, then whatever else turns up.
    count = split("openat newfstatat read pread64 close socket connect sendto shutdown recvfrom", order, " ")
    for (name in names) if (!(name in listed)) {
      known = 0
      for (i = 1; i <= count; ++i) if (order[i] == name) known = 1
      if (!known) order[++count] = name
      listed[name] = 1
    }
    for (i = 1; i <= count; ++i) {
      name = order[i]
      lib = calls["library", name] / n; bare = calls["bare", name] / n
      if (lib >= 0.005 || bare >= 0.005) {
        printf "| %s | %.2f | %.2f |\n", name, lib, bare
        libTotal += lib; bareTotal += bare
      }
    }
    printf "| **all** | **%.2f** | **%.2f** |\n", libTotal, bareTotal
  }' "$work"/library.* "$work"/bare.*
