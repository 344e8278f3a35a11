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

# The module's own fields, as a host's script reaches them: known, and a misspelt one flagged.
{ cat "$demo"; echo 'package.loaded.rireruve.settimeout(2); print(package.loaded.rireruve.outcome(), package.path)'; } \
  > "$scratch/fields.lua"
check "$scratch/fields.lua"
{ cat "$demo"; echo 'package.loaded.rireruve.setimeout(2)'; } > "$scratch/misspelt_field.lua"
if output=$(check "$scratch/misspelt_field.lua"); then
  echo "a misspelt field of the module passed: $output"; exit 1
fi
case $output in
  *"(W143) accessing undefined field 'loaded.rireruve.setimeout'"*) ;;
  *) echo "the misspelt field was not the warning: $output"; exit 1 ;;
esac

# The device's Lua is 5.2: a 5.1-only global is flagged by default, and passes with 5.1's std named.
{ cat "$demo"; echo 'print(unpack({1}), loadstring, setfenv)'; } > "$scratch/lua51.lua"
if output=$(check "$scratch/lua51.lua"); then
  echo "5.1-only globals passed the device's std: $output"; exit 1
fi
for name in unpack loadstring setfenv; do
  case $output in
    *"accessing undefined variable '$name'"*) ;;
    *) echo "the 5.1-only $name was not flagged: $output"; exit 1 ;;
  esac
done
check --std lua51+rireruve "$scratch/lua51.lua"

if luacheck --no-color --no-config --std max "$scratch/direct.lua" >/dev/null; then
  echo "the demo passes without the std too, so the check above proves nothing"; exit 1
fi
echo "luacheck: the std knows the module's globals"
