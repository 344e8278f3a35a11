#!/bin/sh
# The luacheck std for the module's globals: with it the demo script, and a direct call, have no
# warning, while a misspelt function name is flagged; without it the direct call is flagged.
#   luacheck_check.sh STD_FILE DEMO_SCRIPT SCRATCH_DIRECTORY
# Exits 77 (a skip to ctest) where Debian's lua-check is not installed.
set -eu
std=$1 demo=$2 scratch=$3
if ! command -v luacheck >/dev/null 2>&1; then
  echo "luacheck is not installed (Debian's lua-check; bash dev.sh test installs it): skipped"
  exit 77
fi
mkdir -p "$scratch"
check() { luacheck --no-color --codes --config "$std" "$@"; }

check "$demo"

# The demo calls its functions by name from a table; direct calls, right and misspelt, are added.
{ cat "$demo"; echo 'print(openVPN("alice", "s3cret"), ruziz)'; } > "$scratch/direct.lua"
check "$scratch/direct.lua"
{ cat "$demo"; echo 'print(openVPM("alice", "s3cret"))'; } > "$scratch/misspelt.lua"
if output=$(check "$scratch/misspelt.lua"); then
  echo "a misspelt function name passed: $output"; exit 1
fi
case $output in
  *"(W113) accessing undefined variable 'openVPM'"*) ;;
  *) echo "the misspelt name was not the warning: $output"; exit 1 ;;
esac

if luacheck --no-color --no-config --std max "$scratch/direct.lua" >/dev/null; then
  echo "the demo passes without the std too, so the check above proves nothing"; exit 1
fi
echo "luacheck: the std knows the module's globals"
