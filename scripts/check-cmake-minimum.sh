#!/usr/bin/env bash
# Fails when a CMake file of the project, or a CMake block of the README or of a page it links, asks
# for a CMake newer than 3.22 (the one the Android Gradle plugin runs by default) or uses a command,
# option, variable or generator expression that came after it. CMakePresets.json is left out: the
# presets are for desktop builds and may ask for more.
#
#   scripts/check-cmake-minimum.sh
#
# The CMake installed here may be newer, so nothing would fail at configure time: this reads the
# files instead. The list below holds what arrived after 3.22, each with the version its "New in
# version" note in CMake's documentation gives; a construct missing from it goes unnoticed, so
# add one here when a newer feature is considered.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
limit=3.22

# version|extended regular expression over a file's text, comments removed and lines joined|name
newer=(
  '3.23|FILE_SET|FILE_SET (target_sources, install)'
  '3.24|COMPILE_WARNING_AS_ERROR|(CMAKE_)COMPILE_WARNING_AS_ERROR'
  '3.24|\$<LINK_LIBRARY:|$<LINK_LIBRARY:...>'
  '3.24|\$<LINK_GROUP:|$<LINK_GROUP:...>'
  '3.24|CMAKE_LINK_LIBRARY_USING_|CMAKE_LINK_LIBRARY_USING_<FEATURE>'
  '3.24|\$<PATH(_EQUAL)?:|$<PATH:...> and $<PATH_EQUAL:...>'
  '3.24|[[:space:]]PATH_EQUAL[[:space:]]|if(... PATH_EQUAL ...)'
  '3.24|find_package\([^)]*[[:space:]]GLOBAL[[:space:])]|find_package(... GLOBAL)'
  '3.24|FIND_PACKAGE_TARGETS_GLOBAL|CMAKE_FIND_PACKAGE_TARGETS_GLOBAL'
  '3.24|OVERRIDE_FIND_PACKAGE|FetchContent_Declare(... OVERRIDE_FIND_PACKAGE)'
  '3.24|FIND_PACKAGE_ARGS|FetchContent_Declare(... FIND_PACKAGE_ARGS)'
  '3.24|CMAKE_PROJECT_TOP_LEVEL_INCLUDES|CMAKE_PROJECT_TOP_LEVEL_INCLUDES'
  '3.24|VERIFY_INTERFACE_HEADER_SETS|(CMAKE_)VERIFY_INTERFACE_HEADER_SETS'
  '3.25|add_subdirectory\([^)]*[[:space:]]SYSTEM[[:space:])]|add_subdirectory(... SYSTEM)'
  '3.25|FetchContent_Declare\([^)]*[[:space:]]SYSTEM[[:space:])]|FetchContent_Declare(... SYSTEM)'
  '3.25|PROPERTIES[^)]*[[:space:]]SYSTEM[[:space:]]|the SYSTEM target property'
  '3.25|EXPORT_NO_SYSTEM|EXPORT_NO_SYSTEM'
  '3.25|(^|[^_[:alnum:]])(end)?block\(|block() and endblock()'
  '3.25|return\([^)]*PROPAGATE|return(PROPAGATE ...)'
  '3.25|SOURCE_FROM_(CONTENT|VAR|FILE)|try_compile(... SOURCE_FROM_...)'
  '3.25|cxx_std_26|cxx_std_26'
  '3.26|\$<BUILD_LOCAL_INTERFACE:|$<BUILD_LOCAL_INTERFACE:...>'
  '3.26|CONFIGURE_LOG|message(CONFIGURE_LOG ...)'
  '3.27|\$<LIST:|$<LIST:...>'
  '3.27|\$<COMPILE_ONLY:|$<COMPILE_ONLY:...>'
  '3.27|cmake_file_api\(|cmake_file_api()'
  '3.27|DEPENDS_EXPLICIT_ONLY|add_custom_command(... DEPENDS_EXPLICIT_ONLY)'
  '3.28|FetchContent_Declare\([^)]*[[:space:]]EXCLUDE_FROM_ALL[[:space:])]|FetchContent_Declare(... EXCLUDE_FROM_ALL)'
  '3.29|LINKER_TYPE|(CMAKE_)LINKER_TYPE'
)

newer_than_limit() {
  [ "$1" != "$limit" ] && [ "$(printf '%s\n%s\n' "$limit" "$1" | sort -V | tail -n 1)" = "$1" ]
}

failures=0
# check NAME TEXT: TEXT is the CMake code of NAME.
check() {
  local name=$1 text
  # Comments out (a # at a line's start or after a blank), then one line, so that a command's
  # arguments over several lines are matched as one.
  text=$(sed -E 's/(^|[[:space:]])#.*$//' <<<"$2" | tr '\n' ' ')
  local asked
  while read -r asked; do
    if newer_than_limit "$asked"; then
      echo "$name: cmake_minimum_required(VERSION $asked) asks for more than $limit" >&2
      failures=$((failures + 1))
    fi
  done < <(grep -oE 'cmake_minimum_required\([[:space:]]*VERSION[[:space:]]+[0-9.]+' <<<"$text" |
           grep -oE '[0-9.]+$')
  local entry version pattern construct
  for entry in "${newer[@]}"; do
    # The version before the first '|', the name after the last: a pattern may hold '|' itself.
    version=${entry%%|*}
    construct=${entry##*|}
    pattern=${entry#*|}
    pattern=${pattern%|*}
    if grep -qE "$pattern" <<<"$text"; then
      echo "$name: uses $construct, new in CMake $version" >&2
      failures=$((failures + 1))
    fi
  done
}

checked=0
while IFS= read -r file; do
  check "$file" "$(cat "$file")"
  checked=$((checked + 1))
done < <(find . \( -path './build*' -o -path ./.git \) -prune -o \
              \( -name CMakeLists.txt -o -name '*.cmake' -o -name '*.cmake.in' \) -print | sort)
# The CMake blocks of the README and of the pages under docs/ that it links are what an app's own
# files copy.
while IFS= read -r document; do
  check "$document" "$(awk '/^```cmake$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$document")"
done < <({ echo README.md; grep -o '](docs/[^)#]*\.md' README.md | sed 's/^](//'; } | awk '!seen[$0]++')

if [ "$failures" -ne 0 ]; then
  echo "check-cmake-minimum: $failures use(s) of CMake newer than $limit" >&2
  exit 1
fi
echo "check-cmake-minimum: $checked CMake files and the documents' CMake blocks" \
     "stay within CMake $limit"
