#!/usr/bin/env bash
# scripts/readme-blocks.sh against small READMEs, each in a repository of its own: what it runs,
# skips and writes, and that a failing block fails it.
#
#   readme_blocks_test.sh RUNNER
set -uo pipefail
runner=${1:?usage: readme_blocks_test.sh RUNNER}
command -v git >/dev/null || { echo "readme_blocks_test: skipped: no git to clone with"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/rireruve-readme-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
fence='```'
failures=0

# check NAME EXPECTED_STATUS EXPECTED_OUTPUT_TEXT README_TEXT [PAGE_TEXT]
# PAGE_TEXT, if given, is docs/page.md; docs/lua.md is always there, empty. The runner takes the
# options in `options` before the repository.
options=()
check() {
  local repository="$work/$1"
  mkdir -p "$repository/docs"
  printf '%s\n' "$4" >"$repository/README.md"
  : >"$repository/docs/lua.md"
  [ $# -lt 5 ] || printf '%s\n' "$5" >"$repository/docs/page.md"
  git -C "$repository" init --quiet
  git -C "$repository" add -A
  git -C "$repository" -c user.name=test -c user.email=test@example.invalid commit --quiet -m fixture
  local output status
  output=$(bash "$runner" "${options[@]}" "$repository" 2>&1)
  status=$?
  if { [ "$2" = pass ] && [ $status -ne 0 ]; } || { [ "$2" = fail ] && [ $status -eq 0 ]; } ||
     [[ "$output" != *"$3"* ]]; then
    echo "readme_blocks_test: $1: expected to $2 with \"$3\", got status $status:"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

check runs_a_block pass "readme: every block of README.md ran" "# Title
$fence sh
echo ran > \"\$HOME/ran\"
test -e \"\$HOME/ran\"
$fence"

check a_failing_block_fails_naming_its_line fail "the block at README.md line 6 failed" "Intro
$fence sh
true
$fence

$fence sh
echo about to fail
false
echo never
$fence"

check a_failure_inside_a_block_stops_it fail "README.md line 1 failed" "$fence sh
false
true
$fence"

check a_skipped_block_is_named_and_not_run pass "skipped (needs a phone)" "<!-- ci: skip (needs a phone) -->

$fence sh
false
$fence"

check a_marker_apart_from_its_block_does_not_skip_it fail "README.md line 3 failed" "<!-- ci: skip (too late) -->
Some words in between.
$fence sh
false
$fence"

# A block that CI steps do: left out once they all passed, run as written while one has not.
export RIRERUVE_CI_PASSED=$'test\ncross arm64\nstandin\n'
check a_block_of_passed_steps_is_named_and_not_run pass "run by the CI steps cross arm64, standin" "<!-- ci: step cross arm64, standin -->
$fence sh
false
$fence"

check a_block_of_a_step_not_passed_runs fail "README.md line 2 failed" "<!-- ci: step cross arm64, cross armhf -->
$fence sh
false
$fence"

check a_step_is_named_whole fail "README.md line 2 failed" "<!-- ci: step cross -->
$fence sh
false
$fence"
unset RIRERUVE_CI_PASSED

check a_step_marker_outside_ci_runs_its_block fail "README.md line 2 failed" "<!-- ci: step test -->
$fence sh
false
$fence"

check other_languages_are_not_run pass "every block" "$fence lua
error()
$fence
$fence text
false
$fence
    false
$fence sh
true
$fence"

check a_file_block_is_written_for_later_blocks pass "writing greeting.txt" "<!-- ci: file greeting.txt -->
$fence text
hello
$fence
$fence sh
grep -qx hello greeting.txt
$fence"

check blocks_share_a_session_and_start_at_the_root pass "every block" "$fence sh
export CARRIED=yes
cd /
$fence
$fence sh
test \"\$CARRIED\" = yes
test -e README.md
$fence"

check the_home_is_temporary pass "every block" "$fence sh
test \"\$HOME\" != \"$HOME\"
test -d \"\$HOME\"
$fence"

check an_unclosed_block_fails fail "unclosed code block" "$fence sh
true"

check a_listed_page_runs_after_the_readme pass "every block of README.md docs/page.md ran" "- [The page](docs/page.md): once
- [The page again](docs/page.md#part)
$fence sh
touch from-readme
$fence" "$fence sh
test -e from-readme
$fence"

check a_failing_page_block_names_the_page fail "the block at docs/page.md line 3 failed" "- [page](docs/page.md)" "Words.

$fence sh
false
$fence"

check a_page_outside_the_index_is_not_run pass "every block of README.md ran" "Only [named](docs/page.md) in a sentence.
$fence sh
true
$fence" "$fence sh
false
$fence"

check the_clone_lies_where_its_owner_alone_can_enter pass "every block" "$fence sh
test \"\$(stat -c %a ..)\" = 700
$fence"

# What the blocks make is left in the repository itself with --in-place, and in a clone without.
options=(--in-place)
check in_place_runs_in_the_repository_itself pass "every block" "$fence sh
touch built-here
$fence"
options=()
check a_clone_leaves_the_repository_as_it_was pass "every block" "$fence sh
touch built-here
$fence"
for expected in "in_place_runs_in_the_repository_itself yes" "a_clone_leaves_the_repository_as_it_was no"; do
  read -r name built <<<"$expected"
  if [ -e "$work/$name/built-here" ]; then found=yes; else found=no; fi
  if [ "$found" != "$built" ]; then
    echo "readme_blocks_test: $name: built-here in the repository: $found, expected $built"
    failures=$((failures + 1))
  fi
done

[ $failures -eq 0 ] && echo "readme_blocks_test: every case as expected"
exit $((failures > 0))
