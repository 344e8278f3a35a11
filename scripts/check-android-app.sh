#!/usr/bin/env bash
# Builds an app's native code exactly as the README's "In an app's own build" shows, configured as
# the NDK configures an Android build (cmake/cross/android-like.cmake), then loads it as Android
# loads an app's libraries and runs a script through the module:
#   - the app's CMake file is the README's snippet, with the path to this source tree filled in;
#   - its Lua is a target of the same build: Debian's Lua 5.2 as the app's prebuilt liblua.so (an
#     IMPORTED target, tests/android_app/lua/), its soname made liblua.so as an app's would be;
#   - the library must be the only thing of this project the build makes, link with the NDK's
#     --no-undefined in force, record that Lua as needed and carry no run path;
#   - tests/android_app/app_loader.cpp opens the libraries with RTLD_NOW | RTLD_LOCAL, Lua first,
#     and runs a script in the app's Lua state through the module; opened before Lua, the library
#     is refused.
#
#   scripts/check-android-app.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_tree=$PWD
source scripts/android-like.sh
source scripts/project-facts.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/rireruve-android-app-XXXXXX")
trap 'rm -rf "$work"' EXIT
app="$work/app"
# The ABI cmake/cross/android-like.cmake picks for this machine.
case "$(uname -m)" in
  aarch64) abi=arm64-v8a ;;
  *) abi=x86_64 ;;
esac

# The app's tree: the README's CMake file, its JNI library's source and its Lua.
mkdir -p "$app/lua/include" "$app/lua/prebuilt/$abi"
awk '/^## In an app.s own build/ { section = 1 } section && /^```cmake$/ { inside = 1; next }
     inside && /^```/ { exit } inside' docs/android.md |
  sed "s|path/to/rireruve|$source_tree|" >"$app/CMakeLists.txt"
grep -q "add_subdirectory($source_tree rireruve)" "$app/CMakeLists.txt" ||
  { echo "android-app: the README's snippet no longer takes path/to/rireruve" >&2; exit 1; }
cp tests/android_app/app.cpp "$app/"
cp tests/android_app/lua/CMakeLists.txt "$app/lua/"
lua_dir=$(pkg-config --variable=libdir lua5.2)
lua_headers=$(pkg-config --cflags-only-I lua5.2 | sed -E "s/^-I([^ ]*).*/\1/")
cp "$lua_headers"/*.h* "$app/lua/include/"
cp "$(readlink -f "$lua_dir/liblua5.2.so")" "$app/lua/prebuilt/$abi/liblua.so"
patchelf --set-soname liblua.so "$app/lua/prebuilt/$abi/liblua.so"

# The arguments the README's Gradle lines pass, as the Android Gradle plugin passes them.
mapfile -t gradle_arguments < <(
  awk '/^```kotlin$/ { inside = 1; next } inside && /^```/ { inside = 0 } inside && /arguments/' docs/android.md |
    grep -oE '"-D[^"]*"' | tr -d '"')
[ ${#gradle_arguments[@]} -gt 0 ] ||
  { echo "android-app: the README's Gradle lines pass no arguments" >&2; exit 1; }
android_like_build "$app" "$work/build" "${gradle_arguments[@]}"
made=$(made_files "$work/build")
echo "android-app: the app's build made:"
echo "$made" | sed 's/^/  /'
if [ "$made" != "$(printf './libapp.so\n./rireruve/src/librireruve.so')" ]; then
  echo "android-app: the app's build must make libapp.so and the library alone" >&2
  exit 1
fi

# With the Lua library named, the NDK's --no-undefined stays on the library's link, so that the link
# itself proves every symbol resolves.
link=$(ninja -C "$work/build" -t commands rireruve/src/librireruve.so | tail -n 1)
if [[ "$link" != *--no-undefined* || "$link" == *undefs* ]]; then
  echo "android-app: the library is not linked with --no-undefined in force: $link" >&2
  exit 1
fi

library="$work/build/rireruve/src/librireruve.so"
dynamic=$(readelf -d "$library")
echo "$dynamic" | grep -E 'NEEDED|SONAME|RPATH|RUNPATH'
if ! grep -q 'NEEDED.*\[liblua\.so\]' <<<"$dynamic"; then
  echo "android-app: the library does not record the app's liblua.so as needed" >&2
  exit 1
fi
if grep -qE 'RPATH|RUNPATH' <<<"$dynamic"; then
  echo "android-app: the library carries a run path" >&2
  exit 1
fi

# The app's libraries as the APK holds them: one folder per ABI.
jni_libs="$work/jniLibs/$abi"
mkdir -p "$jni_libs"
cp "$app/lua/prebuilt/$abi/liblua.so" "$library" "$work/build/libapp.so" "$jni_libs/"
c++ -std=c++17 -Wall -Wextra -Wpedantic -Werror tests/android_app/app_loader.cpp \
    -o "$work/app_loader" -ldl

version=$(project_version)
# Answered without a service: the version, a call with too few arguments, and a Lua error raised
# in the module and caught by the script.
script='local ok, message = openVPN("alice")
        local raised = pcall(NetworkFiltering, "not a table")
        return table.concat({ VPNSOVersion(), tostring(ok), message, tostring(raised) }, " ")'
"$work/app_loader" "$jni_libs" "$script" "$version false 参数传递有误！ false" \
                   liblua.so librireruve.so libapp.so
"$work/app_loader" "$jni_libs" "$script" "refused: liblua.so" librireruve.so liblua.so libapp.so
echo "android-app: the app's libraries load locally, Lua first, and run a script through the module"
