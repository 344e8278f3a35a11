#!/usr/bin/env bash
# Runs the documents' shell command blocks as a newcomer types them: every one, in order, in a fresh
# clone of the repository's last commit, with a HOME of a temporary directory, in one bash session
# (so that what one block exports holds in the next), each block starting at the clone's root.
# The documents are README.md, then the pages that its index lists (its list items that start with
# a link to a Markdown file of the repository), in that order: the index is the one list, and a page
# may use what an earlier one made. Then each Lua block of those pages runs in lua5.2, with the
# module that the blocks built open, against the stand-in service. The first command that fails
# fails the run.
#
#   scripts/readme-blocks.sh [--in-place] [REPOSITORY]    (default: this one)
#
# --in-place runs the blocks in REPOSITORY itself rather than in a clone of it: for CI, whose
# checkout is a fresh clone already, so that the steps after the blocks reuse what they built.
#
# In a document's source:
#   a fenced block with the info string sh          is run;
#   <!-- ci: skip (reason) --> before such a block  skips it, named with its reason in the output
#                                                   (a Lua block of a page as well);
#   <!-- ci: file NAME --> before any fenced block  writes the block to NAME in the clone, for the
#                                                   blocks after it (a sample program, say);
#   <!-- ci: step STEP[, STEP...] --> before an sh  says that the CI steps named (dev.sh commands)
#   block                                           do what the block does: where
#                                                   RIRERUVE_CI_PASSED (one step a line, which
#                                                   scripts/ci-steps.sh sets) lists them all, the
#                                                   block is not run again, and is named with them.
# Blocks of other languages (lua, c, cmake, text, ...) are not run.
set -euo pipefail
in_place=0
if [ "${1:-}" = --in-place ]; then
  in_place=1
  shift
fi
repository=$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/rireruve-readme-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Reachable by its owner alone, as root's home is on Debian: a test that runs a program of the
# clone as another user must make it reachable first.
chmod 700 "$work"
if [ "$in_place" = 1 ]; then
  clone=$repository
else
  clone="$work/clone"
  git clone --quiet --no-hardlinks "$repository" "$clone"
fi
mkdir "$work/home" "$work/blocks"

# Cuts a Markdown file into its fenced blocks: for each, NN.sh, NN.skip (its reason) or NN.file
# (the name to write it to) beside NN.text (the block itself) and NN.line (its opening fence).
# A marker holds for the next fenced block only if nothing but blank lines comes between.
split_blocks() {
  awk -v out="$2" '
    function reset() { skip = ""; file = ""; step = "" }
    BEGIN { count = 0; inside = 0; reset() }
    !inside && /^[ \t]*(```|~~~)/ {
      match($0, /^[ \t]*(```+|~~~+)/); fence = substr($0, RSTART, RLENGTH); sub(/^[ \t]*/, "", fence)
      info = substr($0, RSTART + RLENGTH); sub(/^[ \t]*/, "", info); sub(/[ \t].*$/, "", info)
      inside = 1; count++; name = sprintf("%s/%03d", out, count)
      printf "" > (name ".text"); print NR > (name ".line"); close(name ".line")
      if (file != "") { print file > (name ".file"); close(name ".file") }
      else if (info == "sh" && skip != "") { print skip > (name ".skip"); close(name ".skip") }
      else if (info == "sh") {
        printf "" > (name ".sh"); close(name ".sh")
        if (step != "") { print step > (name ".step"); close(name ".step") }
      }
      else if (info == "lua" && skip == "") { printf "" > (name ".lua"); close(name ".lua") }
      reset(); next
    }
    inside {
      line = $0; sub(/^[ \t]*/, "", line)
      if (index(line, fence) == 1 && line ~ /^(```+|~~~+)[ \t]*$/) { inside = 0; close(name ".text"); next }
      print > (name ".text"); next
    }
    /^<!-- ci: skip \(.*\) -->[ \t]*$/ { skip = $0; sub(/^<!-- ci: skip \(/, "", skip); sub(/\) -->[ \t]*$/, "", skip); next }
    /^<!-- ci: file [^ ]+ -->[ \t]*$/ { file = $4; next }
    /^<!-- ci: step [^>]+ -->[ \t]*$/ { step = $0; sub(/^<!-- ci: step /, "", step); sub(/ -->[ \t]*$/, "", step); next }
    /^[ \t]*$/ { next }
    { reset() }
    END { if (inside) { print "unclosed code block from line " (NR) > "/dev/stderr"; exit 1 } }
  ' "$1"
}

# README.md, then the pages its index lists, each once.
documents=(README.md)
while IFS= read -r page; do
  [ -f "$clone/$page" ] && [[ " ${documents[*]} " != *" $page "* ]] && documents+=("$page")
done < <(sed -nE 's/^- \[[^]]*\]\(([^)#:]*\.md)[)#].*/\1/p' "$clone/README.md")

# Whether every step of a comma-separated list is one that RIRERUVE_CI_PASSED names.
steps_passed() {
  local step steps
  IFS=, read -r -a steps <<<"$1"
  for step in "${steps[@]}"; do
    step=$(echo "$step" | sed 's/^ *//; s/ *$//')
    grep -qxF -- "$step" <<<"${RIRERUVE_CI_PASSED:-}" || return 1
  done
}

# One script for the whole session: each block announced with its place, printed as it is typed,
# then run from the clone's root, and its time told.
session="$work/session.sh"
{
  echo 'set -eo pipefail'
  echo "trap 'echo \"readme: the block at \$readme_place failed\" >&2' ERR"
  for document in "${documents[@]}"; do
    blocks="$work/blocks/$(echo "$document" | tr / _)"
    mkdir -p "$blocks"
    split_blocks "$clone/$document" "$blocks"
    for text in "$blocks"/*.text; do
      [ -e "$text" ] || continue
      block=${text%.text}
      place="$document line $(cat "$block.line")"
      if [ -e "$block.file" ]; then
        file=$(cat "$block.file")
        printf 'echo "readme: %s: writing %s"\n' "$place" "$file"
        printf 'cp %q %q\n' "$text" "$clone/$file"
      elif [ -e "$block.skip" ]; then
        printf 'echo %q\n' "readme: $place: skipped ($(cat "$block.skip"))"
      elif [ -e "$block.step" ] && steps_passed "$(cat "$block.step")"; then
        printf 'echo %q\n' "readme: $place: run by the CI steps $(cat "$block.step")"
      elif [ -e "$block.sh" ]; then
        printf 'readme_place=%q\n' "$place"
        printf 'echo %q\n' "readme: $place:"
        printf 'sed "s/^/    \\$ /" %q\n' "$text"
        printf 'cd %q\n' "$clone"
        printf 'readme_started=$SECONDS\n'
        printf 'source %q\n' "$text"
        printf 'echo "readme: %s: %s s"\n' "$place" '$((SECONDS - readme_started))'
      fi
    done
  done
} >"$session"

cd "$clone"
HOME="$work/home" bash "$session"
echo "readme: every block of ${documents[*]} ran"

# The pages' Lua blocks, each in a state where the module is open, as the pages assume.
found=0
for document in "${documents[@]:1}"; do
  for snippet in "$work/blocks/$(echo "$document" | tr / _)"/*.lua; do
    [ -e "$snippet" ] || continue
    found=1
    block=${snippet%.lua}
    place="$document line $(cat "$block.line")"
    echo "readme: $place: running in lua5.2"
    { echo 'package.cpath = "build/default/lua/?.so;" .. package.cpath; require "rireruve"'
      cat "$block.text"; } >"$block.run.lua"
    build/default/tools/rireruve-standin -- lua5.2 "$block.run.lua" ||
      { echo "readme: the Lua block at $place failed" >&2; exit 1; }
  done
done
if [ "$found" = 1 ]; then echo "readme: every Lua block of the pages ran"; fi
