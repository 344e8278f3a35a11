#!/usr/bin/env bash
# Builds an app's native code exactly as docs/android.md's "In an app's own build" shows, in each
# layout of the app's Lua and in either order (the app's Lua added before the library or after it),
# configured as the NDK configures an Android build (cmake/cross/android-like.cmake), then loads it
# as Android's loader loads an app's libraries and runs a script through the module:
#   - the app's CMake file, its Lua's CMake files and the Gradle arguments are the page's blocks
#     marked app-CMakeLists.txt, app-lua-from-source.cmake, app-lua-prebuilt.cmake and
#     app-build.gradle.kts, with the path to this source tree filled in;
#   - its Lua is Lua 5.2.4 from Debian's sources: built from source in the app's build, then those
#     objects linked by hand into prebuilt files (one build folder for them all, so that nothing is
#     compiled twice), taken as an IMPORTED SHARED, an UNKNOWN IMPORTED or an INTERFACE target;
#   - what a device refuses must be refused at configure time with the fix named: a STATIC or
#     OBJECT Lua in either order, a prebuilt without a soname, with a versioned one or aligned for
#     4 KB pages, a name that is neither a target nor a file;
#   - each built layout makes libapp.so, the library and the Lua built from source alone; the
#     library links with the NDK's --no-undefined in force and holds no Lua; no library records a
#     path or a run path, the library and libapp.so record liblua.so; every library has 16 KB LOAD
#     segments and a RELRO ending on 16 KB inside its segment; a prebuilt file is on both link lines
#     as CMake's file API gives them to the Gradle plugin;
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
      fail "$layout: $(basename "$file") is not laid out for 16 KB pages (its LOAD segments or RELRO)"
  done
  for file in librireruve.so libapp.so; do
    readelf -d "$folder/$file" | grep -q 'NEEDED.*\[liblua\.so\]' ||
      fail "$layout: $file does not record the app's liblua.so as needed"
  done

  # The plugin packages the prebuilt files it finds on the link lines.
  if [ ! -e "$build/lua/liblua.so" ]; then
    for target in app rireruve; do
      cmake -DBUILD="$build" -DTARGET=$target -P tests/consumers/android_app/linked_files.cmake 2>&1 |
        grep -qxF "$prebuilt" || fail "$layout: the link line of $target does not name $prebuilt"
    done
  fi

  # The app's folder is the loader's only added search path; liblua.so exists nowhere else on it.
  local name
  for name in app rireruve; do
    LD_LIBRARY_PATH="$folder" "$work/app_loader" "$folder" "$name" "$script" "$expected" ||
      fail "$layout: System.loadLibrary(\"$name\") did not run the script through the module"
  done
  echo "android-app: $layout: System.loadLibrary(\"app\") and (\"rireruve\") alone each ran the script"
}

# app_file ORDER [RIRERUVE_LUA_LIBRARY]: the page's app file, its Lua added before the library
# (as the page shows it) or after it, optionally naming another Lua.
app_file() {
  local file="$app/CMakeLists.txt"
  marked_block "$page" app-CMakeLists.txt | sed "s|path/to/rireruve|$source_tree|" >"$file"
  if [ "$1" = after ]; then
    sed -i '/^add_subdirectory(lua)/d' "$file"
    sed -i "s|^add_subdirectory($source_tree rireruve).*|&\nadd_subdirectory(lua)|" "$file"
    [ "$(grep -c '^add_subdirectory(lua)' "$file")" = 1 ] &&
      grep -A1 "^add_subdirectory($source_tree" "$file" | grep -q '^add_subdirectory(lua)' ||
      fail "the app's Lua could not be moved after the library"
  fi
  if [ -n "${2:-}" ]; then sed -i "s|^set(RIRERUVE_LUA_LIBRARY lua)|set(RIRERUVE_LUA_LIBRARY $2)|" "$file"; fi
}

# lua_file KIND: the app's lua/CMakeLists.txt, the page's from-source or prebuilt block, or one of
# them changed into another kind of target.
lua_file() {
  local file="$app/lua/CMakeLists.txt"
  case "$1" in
    from-source) marked_block "$page" app-lua-from-source.cmake >"$file" ;;
    static | object)
      marked_block "$page" app-lua-from-source.cmake |
        sed "s/add_library(lua SHARED/add_library(lua ${1^^}/" >"$file"
      grep -q "add_library(lua ${1^^}" "$file" || fail "no ${1^^} Lua target made" ;;
    prebuilt) marked_block "$page" app-lua-prebuilt.cmake >"$file" ;;
    unknown)
      marked_block "$page" app-lua-prebuilt.cmake | sed 's/SHARED IMPORTED/UNKNOWN IMPORTED/' >"$file"
      grep -q 'UNKNOWN IMPORTED' "$file" || fail "no UNKNOWN IMPORTED Lua target made" ;;
    interface)
      cat >"$file" <<'CMAKE'
add_library(lua INTERFACE)
target_link_libraries(lua INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/prebuilt/${ANDROID_ABI}/liblua.so")
target_include_directories(lua INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
CMAKE
      ;;
  esac
}

# The app's Lua built from its sources, in the same build, in either order.
prebuilt="$app/lua/prebuilt/$abi/liblua.so"
for order in before after; do
  app_file $order
  lua_file from-source
  rm -rf "$build/lua" "$build/libapp.so" "$build/rireruve/src/librireruve.so"
  mkdir -p "$build/.cmake/api/v1/query" && touch "$build/.cmake/api/v1/query/codemodel-v2"
  android_like_build "$app" "$build" "${gradle_arguments[@]}"
  check_layout "from-source-$order" "$(printf './libapp.so\n./lua/liblua.so\n./rireruve/src/librireruve.so')"
done
# Without liblua.so in the app's folder, nothing else on the search path stands in for it.
without_lua="$work/without-lua"
mkdir "$without_lua"
cp "$work/jniLibs/from-source-before/$abi"/{libapp,librireruve}.so "$without_lua/"
LD_LIBRARY_PATH="$without_lua" "$work/app_loader" "$without_lua" app "$script" "refused: liblua.so: cannot open" ||
  fail "without the app's liblua.so, the library was not refused"

# The same objects as an app's prebuilt files, linked by hand: as they should be, and as a device
# refuses them.
lua_objects=("$build"/lua/CMakeFiles/lua.dir/src/*.o)
link_lua() { cc -shared -fuse-ld=lld -B/usr/lib/llvm-19/bin/ "$@" "${lua_objects[@]}" -lm -ldl; }
sixteen=(-Wl,-z,max-page-size=16384 -Wl,-z,common-page-size=16384)
link_lua "${sixteen[@]}" -Wl,-soname,liblua.so -o "$work/liblua-soname.so"
link_lua "${sixteen[@]}" -o "$work/liblua-no-soname.so"
link_lua "${sixteen[@]}" -Wl,-soname,liblua.so.5.2 -o "$work/liblua-versioned.so"
link_lua -Wl,-z,max-page-size=4096 -Wl,-soname,liblua.so -o "$work/liblua-4k.so"
readelf -d "$work/liblua-no-soname.so" | grep -q SONAME && fail "the hand-made liblua.so has a soname"
# The layout check itself refuses the two RELROs that a device does not take: one that ends short of
# 16 KB, and one that an LLD older than 18 ends on 16 KB but past its segment.
# A RELRO of 4 KB pages may still end on 16 KB by chance; 8 KB more of it then moves the end off.
relro_end() {
  local type offset address physical file_size memory_size rest
  readelf -lW "$1" | while read -r type offset address physical file_size memory_size rest; do
    if [ "$type" = GNU_RELRO ]; then echo $((address + memory_size)); fi
  done
}
link_lua -Wl,-z,max-page-size=16384 -o "$work/liblua-relro-short.so"
if [ $(($(relro_end "$work/liblua-relro-short.so") % 16384)) -eq 0 ]; then
  echo 'static int anchor; int* const relro_pad[1024] = {&anchor};' >"$work/relro_pad.c"
  cc -c -fPIC "$work/relro_pad.c" -o "$work/relro_pad.o"
  link_lua -Wl,-z,max-page-size=16384 "$work/relro_pad.o" -o "$work/liblua-relro-short.so"
fi
cc -shared -fuse-ld=lld -B/usr/lib/llvm-14/bin/ "${sixteen[@]}" -o "$work/liblua-relro-past.so" \
   "${lua_objects[@]}" -lm -ldl
for bad in "relro-short|RELRO ends at" "relro-past|RELRO runs past"; do
  if cmake -DLIBRARY="$work/liblua-${bad%%|*}.so" -DREADELF=readelf -DPAGE_SIZE=16384 \
       -P tests/checks/check_page_alignment.cmake >"$work/layout.log" 2>&1 ||
     ! grep -q "${bad#*|}" "$work/layout.log"; then
    cat "$work/layout.log" >&2
    fail "the layout check did not refuse a library whose ${bad#*|}"
  fi
done
rm -rf "$build/lua"

# NAME ORDER LUA-KIND PREBUILT: the layouts that build and run.
built_layouts=(
  "prebuilt before prebuilt soname"
  "unknown-imported after unknown soname"
  "interface before interface soname"
)
for row in "${built_layouts[@]}"; do
  read -r layout order kind file <<<"$row"
  app_file "$order"
  lua_file "$kind"
  cp "$work/liblua-$file.so" "$prebuilt"
  rm -f "$build/libapp.so" "$build/rireruve/src/librireruve.so"
  android_like_build "$app" "$build" "${gradle_arguments[@]}"
  check_layout "$layout" "$(printf './libapp.so\n./rireruve/src/librireruve.so')"
done

# NAME ORDER LUA-KIND PREBUILT RIRERUVE_LUA_LIBRARY|- WORDS...: the layouts that a device refuses,
# to be refused at configure time in words that name the fix (CMake wraps a message's lines).
shared_fix='a SHARED library target built from its sources|a prebuilt liblua.so per ABI as an IMPORTED SHARED target'
soname_fix='-Wl,-soname,liblua.so'
refused_layouts=(
  "static-before before static - - |of type STATIC_LIBRARY: the library would carry a second Lua|$shared_fix"
  "static-after after static - - |of type STATIC_LIBRARY: the library would carry a second Lua|$shared_fix"
  "object after object - - |of type OBJECT_LIBRARY: the library would carry a second Lua|$shared_fix"
  "prebuilt-no-soname before prebuilt no-soname - |has no soname: Android's loader refuses it|$soname_fix"
  "unknown-imported-no-soname after unknown no-soname - |has no soname|$soname_fix"
  "prebuilt-versioned before prebuilt versioned - |has the soname liblua.so.5.2|$soname_fix"
  "prebuilt-4k before prebuilt 4k - |is aligned for 4096-byte pages|-Wl,-z,max-page-size=16384"
  "no-such-target after from-source - lua_typo |names lua_typo, which is neither a target|$shared_fix"
)
refused_build="$work/build-refused"
for row in "${refused_layouts[@]}"; do
  IFS='|' read -r -a words <<<"${row#*|}"
  read -r layout order kind file name <<<"${row%%|*}"
  [ "$name" = - ] && name=""
  app_file "$order" "$name"
  lua_file "$kind"
  [ "$file" = - ] || cp "$work/liblua-$file.so" "$prebuilt"
  if android_like_configure "$app" "$refused_build" "${gradle_arguments[@]}" >"$work/refused.log" 2>&1; then
    fail "$layout: configure accepted what a device refuses"
  fi
  refusal=$(tr -s '\n ' '  ' <"$work/refused.log")
  for want in "${words[@]}"; do
    [[ "$refusal" == *"$want"* ]] ||
      { cat "$work/refused.log" >&2; fail "$layout: refused without saying: $want"; }
  done
  echo "android-app: $layout: refused at configure, naming the fix"
done
# Lua linked into the app's own JNI library, RIRERUVE_LUA_LIBRARY left empty: the library finds
# Lua's symbols in the load root's tree when libapp.so is loaded first and exports them; loaded
# first itself, or beside a Lua built with hidden visibility, it is refused for want of them.
in_app="$work/build-lua-in-app"
app_file before '""'
for visibility in default hidden; do
  lua_file static
  echo 'set_target_properties(lua PROPERTIES POSITION_INDEPENDENT_CODE ON)' >>"$app/lua/CMakeLists.txt"
  [ $visibility = hidden ] &&
    echo 'set_target_properties(lua PROPERTIES C_VISIBILITY_PRESET hidden)' >>"$app/lua/CMakeLists.txt"
  android_like_build "$app" "$in_app" "${gradle_arguments[@]}" >"$work/in-app.log" 2>&1 ||
    { cat "$work/in-app.log" >&2; fail "lua-in-app-$visibility: the app's build failed"; }
  folder="$work/jniLibs/lua-in-app-$visibility/$abi"
  mkdir -p "$folder"
  cp "$in_app/rireruve/src/librireruve.so" "$in_app/libapp.so" "$folder/"
  if readelf -d "$folder/librireruve.so" | grep NEEDED | grep -q lua; then
    fail "lua-in-app-$visibility: the library records a Lua library"
  fi
  if [ $visibility = default ]; then
    LD_LIBRARY_PATH="$folder" "$work/app_loader" "$folder" app "$script" "$expected" ||
      fail "lua-in-app: System.loadLibrary(\"app\") did not run the script through the module"
    echo "android-app: lua-in-app: System.loadLibrary(\"app\") first ran the script, Lua's symbols taken from libapp.so"
  else
    LD_LIBRARY_PATH="$folder" "$work/app_loader" "$folder" app "$script" "refused: undefined symbol: lua" ||
      fail "lua-in-app-hidden: a libapp.so that hides Lua's symbols was not refused"
    echo "android-app: lua-in-app-hidden: refused, libapp.so exports no Lua symbol"
  fi
done
folder="$work/jniLibs/lua-in-app-default/$abi"
LD_LIBRARY_PATH="$folder" "$work/app_loader" "$folder" rireruve "$script" "refused: undefined symbol: lua" ||
  fail "lua-in-app: System.loadLibrary(\"rireruve\") first was not refused"
echo "android-app: lua-in-app: System.loadLibrary(\"rireruve\") first is refused for want of Lua's symbols"
echo "android-app: every layout of the app's Lua built and ran a script, or was refused naming the fix"
