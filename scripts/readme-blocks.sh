#!/usr/bin/env bash
# Runs the README's shell command blocks as a newcomer types them: every one, in order, in a fresh
# clone of the repository's last commit, with a HOME of a temporary directory, in one bash session
# (so that what one block exports holds in the next), each block starting at the clone's root.
# Then runs each Lua block of docs/lua.md in lua5.2, with the module that the README's blocks
# built open, against the stand-in service. The first command that fails fails the run.
#
#   scripts/readme-blocks.sh [REPOSITORY]    (default: this one)
#
# In the README source:
#   a fenced block with the info string sh          is run;
#   <!-- ci: skip (reason) --> before such a block  skips it, named with its reason in the output;
#   <!-- ci: file NAME --> before any fenced block  writes the block to NAME in the clone, for the
#                                                   blocks after it (a sample program, say).
# Blocks of other languages (lua, c, cmake, text, ...) are not run.
set -euo pipefail
repository=$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/rireruve-readme-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Readable by all, as a checkout in a home folder is: tests run programs of the clone as another user.
chmod 755 "$work"
clone="$work/clone"
git clone --quiet --no-hardlinks "$repository" "$clone"
mkdir "$work/home" "$work/blocks" "$work/docs"

# Cuts a Markdown file into its fenced blocks: for each, NN.sh, NN.skip (its reason) or NN.file
# (the name to write it to) beside NN.text (the block itself) and NN.line (its opening fence).
# A marker holds for the next fenced block only if nothing but blank lines comes between.
split_blocks() {
  awk -v out="$2" '
    function reset() { skip = ""; file = "" }
    BEGIN { count = 0; inside = 0; reset() }
    !inside && /^[ \t]*(```|~~~)/ {
      match($0, /^[ \t]*(```+|~~~+)/); fence = substr($0, RSTART, RLENGTH); sub(/^[ \t]*/, "", fence)
      info = substr($0, RSTART + RLENGTH); sub(/^[ \t]*/, "", info); sub(/[ \t].*$/, "", info)
      inside = 1; count++; name = sprintf("%s/%03d", out, count)
      printf "" > (name ".text"); print NR > (name ".line"); close(name ".line")
      if (file != "") { print file > (name ".file"); close(name ".file") }
      else if (info == "sh" && skip != "") { print skip > (name ".skip"); close(name ".skip") }
      else if (info == "sh") { printf "" > (name ".sh"); close(name ".sh") }
      else if (info == "lua") { printf "" > (name ".lua"); close(name ".lua") }
      reset(); next
    }
    inside {
      line = $0; sub(/^[ \t]*/, "", line)
      if (index(line, fence) == 1 && line ~ /^(```+|~~~+)[ \t]*$/) { inside = 0; close(name ".text"); next }
      print > (name ".text"); next
    }
    /^<!-- ci: skip \(.*\) -->[ \t]*$/ { skip = $0; sub(/^<!-- ci: skip \(/, "", skip); sub(/\) -->[ \t]*$/, "", skip); next }
    /^<!-- ci: file [^ ]+ -->[ \t]*$/ { file = $4; next }
    /^[ \t]*$/ { next }
    { reset() }
    END { if (inside) { print "unclosed code block from line " (NR) > "/dev/stderr"; exit 1 } }
  ' "$1"
}

split_blocks "$clone/README.md" "$work/blocks"

# One script for the whole session: each block announced with its place, printed as it is typed,
# then run from the clone's root.
session="$work/session.sh"
{
  echo 'set -eo pipefail'
  echo "trap 'echo \"readme: the block at README.md line \$readme_line failed\" >&2' ERR"
  for text in "$work"/blocks/*.text; do
    block=${text%.text}
    line=$(cat "$block.line")
    if [ -e "$block.file" ]; then
      file=$(cat "$block.file")
      printf 'echo "readme: README.md line %s: writing %s"\n' "$line" "$file"
      printf 'cp %q %q\n' "$text" "$clone/$file"
    elif [ -e "$block.skip" ]; then
      printf 'echo %q\n' "readme: README.md line $line: skipped ($(cat "$block.skip"))"
    elif [ -e "$block.sh" ]; then
      printf 'readme_line=%s\n' "$line"
      printf 'echo "readme: README.md line %s:"\n' "$line"
      printf 'sed "s/^/    \\$ /" %q\n' "$text"
      printf 'cd %q\n' "$clone"
      printf 'source %q\n' "$text"
    fi
  done
} >"$session"

cd "$clone"
HOME="$work/home" bash "$session"
echo "readme: every block of README.md ran"

# docs/lua.md's Lua blocks, each in a state where the module is open, as the reference assumes.
split_blocks "$clone/docs/lua.md" "$work/docs"
found=0
for snippet in "$work"/docs/*.lua; do
  [ -e "$snippet" ] || continue
  found=1
  block=${snippet%.lua}
  echo "readme: docs/lua.md line $(cat "$block.line"): running in lua5.2"
  { echo 'package.cpath = "build/default/src/lib?.so;" .. package.cpath; require "rireruve"'
    cat "$block.text"; } >"$block.run.lua"
  build/default/tools/rireruve-standin -- lua5.2 "$block.run.lua" ||
    { echo "readme: the Lua block at docs/lua.md line $(cat "$block.line") failed" >&2; exit 1; }
done
if [ "$found" = 1 ]; then echo "readme: every Lua block of docs/lua.md ran"; fi
