#!/usr/bin/env bash
# The busted test file of examples/busted/ under the stand-in tool, in one Lua's interpreter, with the
# module of one build and the test helper from lua/; then that the helper's own folder and pipe are
# private; then tests/tool/helper_mistakes_busted.lua, whose tests must each fail with its message
# (RIRERUVE_SECOND_LUA names the interpreter to them, for a second process):
#   scripts/busted-examples.sh BUILD_DIR LUA_INTERPRETER [LUA_ENVIRONMENT]
# LUA_ENVIRONMENT (NAME=VALUE) is set for the interpreter alone (a sanitizer's runtime). Exits 77
# (a skip to ctest) without busted, where the system gives the tool no private port file, or under
# ThreadSanitizer.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=$1 lua=$2 environment=${3:-RIRERUVE_NOTHING=}
busted=$(command -v busted) || { echo "skipped: busted is not installed (apt-get install lua-busted)"; exit 77; }
[ -e "$build/lua/rireruve.so" ] || { echo "busted-examples: no module in $build/lua" >&2; exit 1; }
# The helper makes its answers pipe with the shell, which inherits the interpreter's preload: a
# shell does not start with ThreadSanitizer's runtime in it.
case $environment in
  *libtsan*) echo "skipped: the helper's shell cannot start with ThreadSanitizer's runtime preloaded"; exit 77 ;;
esac
under_the_tool() {
  LUA_CPATH="$(cd "$build" && pwd)/lua/?.so;;" LUA_PATH="$PWD/tools/standin/lua/?.lua;;" \
    "$build/tools/rireruve-standin" --port 0 --time-limit 300 -- env "$environment" RIRERUVE_SECOND_LUA="$lua" \
    "$lua" "$busted" -o utfTerminal "$1" 2>&1
}
output=$(under_the_tool examples/busted/login_test.lua)
status=$?
case $output in
  *"cannot give the command a "*" of its own here"*) echo "skipped: $output"; exit 77 ;;
esac
printf '%s\n' "$output"
[ $status -eq 0 ] || { echo "busted-examples: the busted tests failed in $lua ($status)" >&2; exit 1; }

# The folder and the answers pipe the helper makes for its process are its user's alone, as the
# tool's own are (stat runs from the shell, without the interpreter's preload).
modes=$(LUA_CPATH="$(cd "$build" && pwd)/lua/?.so;;" LUA_PATH="$PWD/tools/standin/lua/?.lua;;" \
  "$build/tools/rireruve-standin" --quiet --port 0 -- /bin/sh -c \
  'env "$1" "$2" -e "require(\"rireruve.standin\").reset()" &&
   cd "$RIRERUVE_STANDIN_CONTROL" && stat -c "%n %a" client-* client-*/answers' sh "$environment" "$lua" 2>&1)
case $modes in
  client-*" 700"?client-*"/answers 600") ;;
  *) echo "busted-examples: in $lua the helper's folder and pipe are not its user's alone: $modes" >&2; exit 1 ;;
esac

# The line of the mistakes' file that holds TEXT, for the messages that name it.
line_of() { grep -n -F -- "$1" tests/tool/helper_mistakes_busted.lua | cut -d: -f1; }
mistakes=$(under_the_tool tests/tool/helper_mistakes_busted.lua)
mistakes_status=$?
printf '%s\n' "$mistakes"
[ $mistakes_status -ne 0 ] || { echo "busted-examples: the helper's mistakes passed in $lua" >&2; exit 1; }
for message in \
  "helper_mistakes_busted.lua:13: rireruve.standin: the expectations given before this reset were never checked" \
  "helper_mistakes_busted.lua:18: rireruve.standin.expect: the text of lines must be a string, not nil" \
  "helper_mistakes_busted.lua:24: the requests differ from the expected ones:" \
  '  request #1 openVPN (getQKOpenVPN), line 1: msg1 is "alice", expected "bob"' \
  "helper_mistakes_busted.lua:31: the requests differ from the expected ones:" \
  "  line 1 getRUZIZStatus times=1: saw 2 (requests #" \
  "helper_mistakes_busted.lua:35: rireruve.standin: the replies draw a warning" \
  "rireruve.standin: another process of this run (client-" \
  "has given expectations and not checked them; the tool checks one process's test at a time" \
  "helper_mistakes_busted.lua:$(line_of 'raises: past its limit'): rireruve.standin: the time limit of 0.5 s that the test set (standin.limit) ran out: 1 request was cut short, closed unanswered" \
  "helper_mistakes_busted.lua:$(line_of 'raises: ran out already'): rireruve.standin: the time limit of 0.2 s that the test set (standin.limit) ran out: 1 request was cut short, closed unanswered: a new limit does not undo that, and the next reset ends it" \
  "helper_mistakes_busted.lua:$(line_of 'raises: for ever'): rireruve.standin: the time limit of 0.2 s that the test set (standin.limit) ran out" \
  "helper_mistakes_busted.lua:$(line_of 'raises: no table'): rireruve.standin.replies: options must be a table such as {replace = true}, not string" \
  "helper_mistakes_busted.lua:$(line_of 'raises: a text'): rireruve.standin.limit: the limit is a number of seconds from 0.001 to 86400, not a string (1)"; do
  case $mistakes in
    *"$message"*) ;;
    *) echo "busted-examples: in $lua the helper's mistakes do not say: $message" >&2; exit 1 ;;
  esac
done
# A test that raised its own time limit leaves nothing to fail the next one.
case $mistakes in
  *"is not failed by the limit of the test before"*)
    echo "busted-examples: in $lua the reset after a test past its limit failed" >&2; exit 1 ;;
esac
