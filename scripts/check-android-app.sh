#!/usr/bin/env bash
# Builds an app's native code exactly as docs/android.md's "In an app's own build" shows, in each
# layout of the app's Lua, configured as the NDK configures an Android build
# (cmake/cross/android-like.cmake), then loads it as Android's loader loads an app's libraries and
# runs a script through the module:
#   - the app's CMake file, its Lua's CMake files and the Gradle arguments are the page's blocks
#     marked app-CMakeLists.txt, app-lua-from-source.cmake, app-lua-prebuilt.cmake and
#     app-build.gradle.kts, with the path to this source tree filled in;
#   - its Lua is Lua 5.2.4 from Debian's sources: built from source in the app's build, then those
#     objects linked by hand into a prebuilt liblua.so with a soname and without one (one build
#     folder for the three, so that nothing is compiled twice); a STATIC Lua target must be refused
#     at configure time, naming the layouts that work;
#   - each build makes libapp.so, the library and the Lua built from source alone; the library links
#     with the NDK's --no-undefined in force and holds no Lua; no library records a path or a run
#     path, the library and libapp.so record liblua.so; every library is aligned for 16 KB pages;
#   - tests/consumers/android_app/app_loader.cpp loads them from the app's folder alone, as
#     System.loadLibrary("app") and as System.loadLibrary("rireruve"), and runs a script each way.
#
#   scripts/check-android-app.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_tree=$PWD
source scripts/lib/android-like.sh
source scripts/lib/project-facts.sh
page=docs/android.md

fail() { echo "android-app: $*" >&2; exit 1; }

lua_sources=$(ls -d /usr/share/cargo/registry/lua52-sys-*/lua/src 2>/dev/null | tail -n 1)
[ -n "$lua_sources" ] || fail "no Lua sources: install librust-lua52-sys-dev"

work=$(mktemp -d "${TMPDIR:-/tmp}/rireruve-android-app-XXXXXX")
trap 'rm -rf "$work"' EXIT
app="$work/app"
build="$work/build"
# The ABI cmake/cross/android-like.cmake picks for this machine.
case "$(uname -m)" in
  aarch64) abi=arm64-v8a ;;
  *) abi=x86_64 ;;
esac

# The app's tree: the page's CMake file, its JNI library's source and Lua's sources and headers.
mkdir -p "$app/lua/include" "$app/lua/src" "$app/lua/prebuilt/$abi"
marked_block "$page" app-CMakeLists.txt | sed "s|path/to/rireruve|$source_tree|" >"$app/CMakeLists.txt"
grep -q "add_subdirectory($source_tree rireruve)" "$app/CMakeLists.txt" ||
  fail "the page's app file no longer takes path/to/rireruve"
cp tests/consumers/android_app/app.cpp "$app/"
cp "$lua_sources"/*.[ch] "$app/lua/src/"
cp "$lua_sources"/{lua.h,luaconf.h,lualib.h,lauxlib.h,lua.hpp} "$app/lua/include/"

# The arguments the page's Gradle lines pass, as the Android Gradle plugin passes them.
mapfile -t gradle_arguments < <(
  marked_block "$page" app-build.gradle.kts | awk '/arguments/ { on = 1 } on { print } on && /\)/ { exit }' |
    grep -oE '"-D[^"]*"' | tr -d '"')
[ ${#gradle_arguments[@]} -gt 0 ] || fail "the page's Gradle lines pass no arguments"

c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror -I"$app/lua/include" \
    tests/consumers/android_app/app_loader.cpp -o "$work/app_loader" -ldl
version=$(project_version)
# Answered without a service: the version, a call with too few arguments, and a Lua error raised
# in the module and caught by the script.
script='local ok, message = openVPN("alice")
        local raised = pcall(NetworkFiltering, "not a table")
        return table.concat({ VPNSOVersion(), tostring(ok), message, tostring(raised) }, " ")'
expected="$version false 参数传递有误！ false"

# check_layout NAME EXPECTED_MADE: the checks of one built layout, its libraries then loaded from
# the app's folder as the APK holds them.
check_layout() {
  local layout=$1 expected_made=$2
  local made library="$build/rireruve/src/librireruve.so"
  made=$(made_files "$build")
  echo "android-app: $layout: the app's build made:"
  echo "$made" | sed 's/^/  /'
  [ "$made" = "$expected_made" ] ||
    fail "$layout: the app's build must make libapp.so, the library and a Lua built from source alone"

  # With the Lua library named, the NDK's --no-undefined stays on the library's link, so that the
  # link itself proves every symbol resolves.
  local link
  link=$(ninja -C "$build" -t commands rireruve/src/librireruve.so | tail -n 1)
  [[ "$link" == *--no-undefined* && "$link" != *undefs* ]] ||
    fail "$layout: the library is not linked with --no-undefined in force: $link"
  # Any Lua internals in the library, hidden or not, would be a second interpreter.
  if nm "$library" | grep -qE ' [TtDdBbRr] (lua_|luaL_|luaV_|luaD_)'; then
    fail "$layout: the library holds Lua code of its own"
  fi

  local folder="$work/jniLibs/$layout/$abi" file dynamic
  mkdir -p "$folder"
  cp "$library" "$build/libapp.so" "$folder/"
  if [ -e "$build/lua/liblua.so" ]; then cp "$build/lua/liblua.so" "$folder/"
  else cp "$app/lua/prebuilt/$abi/liblua.so" "$folder/"; fi
  for file in "$folder"/*.so; do
    dynamic=$(readelf -d "$file")
    echo "  $(basename "$file"):" $(grep -oE '\((NEEDED|SONAME|RPATH|RUNPATH)\).*' <<<"$dynamic" |
                                    sed -E 's/^\(([A-Z]+)\)[^[]*/\1 /')
    if grep -qE 'RPATH|RUNPATH' <<<"$dynamic"; then fail "$layout: $(basename "$file") carries a run path"; fi
    if grep -E 'NEEDED' <<<"$dynamic" | grep -q '/'; then
      fail "$layout: $(basename "$file") records a path as needed"
    fi
    cmake -DLIBRARY="$file" -DREADELF=readelf -DPAGE_SIZE=16384 \
          -P tests/checks/check_page_alignment.cmake >/dev/null ||
      fail "$layout: $(basename "$file") is not aligned for 16 KB pages"
  done
  for file in librireruve.so libapp.so; do
    readelf -d "$folder/$file" | grep -q 'NEEDED.*\[liblua\.so\]' ||
      fail "$layout: $file does not record the app's liblua.so as needed"
  done

  # The app's folder is the loader's only added search path; liblua.so exists nowhere else on it.
  local name
  for name in app rireruve; do
    LD_LIBRARY_PATH="$folder" "$work/app_loader" "$folder" "$name" "$script" "$expected" ||
      fail "$layout: System.loadLibrary(\"$name\") did not run the script through the module"
  done
  echo "android-app: $layout: System.loadLibrary(\"app\") and (\"rireruve\") alone each ran the script"
}

# The app's Lua built from its sources, in the same build.
marked_block "$page" app-lua-from-source.cmake >"$app/lua/CMakeLists.txt"
android_like_build "$app" "$build" "${gradle_arguments[@]}"
check_layout from-source "$(printf './libapp.so\n./lua/liblua.so\n./rireruve/src/librireruve.so')"
# Without liblua.so in the app's folder, nothing else on the search path stands in for it.
without_lua="$work/without-lua"
mkdir "$without_lua"
cp "$work/jniLibs/from-source/$abi"/{libapp,librireruve}.so "$without_lua/"
LD_LIBRARY_PATH="$without_lua" "$work/app_loader" "$without_lua" app "$script" "refused: liblua.so" ||
  fail "without the app's liblua.so, the library was not refused"

# The same objects as an app's prebuilt liblua.so, linked by hand for 16 KB pages.
lua_objects=("$build"/lua/CMakeFiles/lua.dir/src/*.o)
prebuilt="$app/lua/prebuilt/$abi/liblua.so"
cc -shared -fuse-ld=lld -Wl,-z,max-page-size=16384 -Wl,-soname,liblua.so -o "$work/liblua-soname.so" \
   "${lua_objects[@]}" -lm -ldl
cc -shared -fuse-ld=lld -Wl,-z,max-page-size=16384 -o "$work/liblua-no-soname.so" "${lua_objects[@]}" -lm -ldl
readelf -d "$work/liblua-no-soname.so" | grep -q SONAME && fail "the hand-made liblua.so has a soname"
marked_block "$page" app-lua-prebuilt.cmake >"$app/lua/CMakeLists.txt"
rm -rf "$build/lua"
for layout in prebuilt-soname prebuilt-no-soname; do
  cp "$work/liblua-${layout#prebuilt-}.so" "$prebuilt"
  rm -f "$build/libapp.so" "$build/rireruve/src/librireruve.so"
  android_like_build "$app" "$build" "${gradle_arguments[@]}"
  check_layout "$layout" "$(printf './libapp.so\n./rireruve/src/librireruve.so')"
done

# An app's prebuilt target without IMPORTED_NO_SONAME: libapp.so then records the file's path, but
# the library still records liblua.so.
sed '/IMPORTED_NO_SONAME/d' -i "$app/lua/CMakeLists.txt"
rm -f "$build/rireruve/src/librireruve.so"
android_like_build "$app" "$build" "${gradle_arguments[@]}" >/dev/null
readelf -d "$build/rireruve/src/librireruve.so" | grep NEEDED | grep -q '\[liblua\.so\]' &&
  ! readelf -d "$build/rireruve/src/librireruve.so" | grep NEEDED | grep -q / ||
  fail "with an IMPORTED Lua target recorded by its path, the library records a path too"
echo "android-app: the library records liblua.so even for a prebuilt target that names no soname rule"

# Lua as a STATIC library, to be linked into the app's JNI library: refused by name.
marked_block "$page" app-lua-from-source.cmake | sed 's/add_library(lua SHARED/add_library(lua STATIC/' \
  >"$app/lua/CMakeLists.txt"
grep -q 'add_library(lua STATIC' "$app/lua/CMakeLists.txt" || fail "no STATIC Lua target made"
if android_like_build "$app" "$work/build-static" "${gradle_arguments[@]}" >"$work/static.log" 2>&1; then
  fail "a STATIC Lua target was accepted"
fi
# CMake wraps a message's lines.
refusal=$(tr -s '\n ' '  ' <"$work/static.log")
for words in 'a STATIC_LIBRARY: the library would carry a second Lua' \
             'a SHARED library target built from its sources' \
             'a prebuilt liblua.so per ABI as an IMPORTED SHARED target'; do
  [[ "$refusal" == *"$words"* ]] ||
    { cat "$work/static.log" >&2; fail "a STATIC Lua target was refused without saying: $words"; }
done
echo "android-app: a STATIC Lua target is refused, naming the layouts that work"
echo "android-app: every layout of the app's Lua built, loaded as Android loads it, and ran a script"
