#!/usr/bin/env bash
# Fails when a relative link of a Markdown document of the repository names a file or folder that
# is not there, naming the document, its line and the link. Links with a scheme (https:, mailto:)
# and links within a page (#...) are not followed; a link's own #fragment is left off.
#
#   scripts/check-links.sh [DOCUMENT...]      (default: every tracked *.md)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
if [ $# -eq 0 ]; then
  mapfile -t documents < <(git ls-files '*.md')
else
  documents=("$@")
fi

broken=0
for document in "${documents[@]}"; do
  folder=$(dirname "$document")
  # Each inline link's target, with its line: ](target) or ](target "title"), outside code spans
  # and fenced blocks.
  while IFS=$'\t' read -r line target; do
    case $target in
      *://* | mailto:* | '#'*) continue ;;
    esac
    path=${target%%#*}
    if [ ! -e "$folder/$path" ]; then
      echo "check-links: $document:$line: $target is not there" >&2
      broken=1
    fi
  done < <(awk '
    /^[ \t]*(```|~~~)/ { fenced = !fenced; next }
    fenced { next }
    {
      text = $0
      gsub(/`[^`]*`/, "", text)
      while (match(text, /\]\([^) \t]+/)) {
        printf "%d\t%s\n", NR, substr(text, RSTART + 2, RLENGTH - 2)
        text = substr(text, RSTART + RLENGTH)
      }
    }' "$document")
done
[ "$broken" = 0 ] || exit 1
echo "check-links: every relative link of ${#documents[@]} documents is there"
