#!/bin/sh
# The script writer's workflow of examples/workbench/, through the tool as a CI job would run it:
# with expected.txt the run passes; with one field wrong it fails, naming the difference.
#   workbench_example_check.sh TOOL LUA LIBRARY EXAMPLE_DIRECTORY [LUA_ENVIRONMENT]
# LUA_ENVIRONMENT (NAME=VALUE) is set for the interpreter alone: a sanitizer's runtime, which an
# instrumented module needs in a plain interpreter, would crash this shell.
# Exits 77 (a skip to ctest) where the system gives the tool no private port file for the script.
set -u
tool=$1 lua=$2 library=$3 example=$4 environment=${5:-RIRERUVE_NOTHING=}
# The library's file as require finds it: its name with "rireruve" as the module's place.
module_pattern=$(printf '%s\n' "$library" | sed 's|rireruve\([^/]*\)$|?\1|')
run() {
  "$tool" --port 0 --replies "$example/replies.txt" --expect "$example/$1" -- \
    env "$environment" "$lua" "$example/login.lua" "$module_pattern"
}

output=$(run expected.txt 2>&1)
status=$?
case $output in
  *"cannot give the command a "*" of its own here"*)
    echo "skipped: $output"; exit 77 ;;
esac
if [ $status -ne 0 ]; then
  echo "the expected run failed ($status): $output"; exit 1
fi
case $output in
  *'login attempt 3: true "connected"'*'balance: true ok 12.50 (valid until 2027-01-31)'*) ;;
  *) echo "the script did not log in on its third attempt: $output"; exit 1 ;;
esac

errors=$(run expected_wrong_user.txt 2>&1 >/dev/null)
status=$?
wanted="rireruve-standin: the requests differ from $example/expected_wrong_user.txt:
  request #4 getBalance (getQKBalance), line 6: msg1 is \"alice\", expected \"bob\""
if [ $status -ne 1 ] || [ "$errors" != "$wanted" ]; then
  printf 'the run with a wrong field gave status %s and:\n%s\ninstead of status 1 and:\n%s\n' "$status" "$errors" "$wanted"
  exit 1
fi
echo "the workflow passes, and fails with the wrong field, as documented"
