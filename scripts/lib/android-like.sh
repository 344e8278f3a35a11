# Sourced by the Android checks: a build configured as the NDK configures one, with a stand-in for
# its toolchain file, and the list of what such a build made.

# android_like_configure SOURCE BUILD [CMAKE_ARGUMENT...]
android_like_configure() {
  local source=$1 build=$2
  shift 2
  # -Werror=dev: this CMake's warnings, those of the policies newer than 3.22 included, fail it.
  cmake -S "$source" -B "$build" -G Ninja -Werror=dev \
        -DCMAKE_TOOLCHAIN_FILE="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/cmake/cross/android-like.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRIRERUVE_WARNINGS_AS_ERRORS=ON "$@"
}

# android_like_build SOURCE BUILD [CMAKE_ARGUMENT...]
android_like_build() {
  android_like_configure "$@" && cmake --build "$2"
}

# made_files BUILD: every library and program the build made, one a line, sorted; CMake's own
# probes live under CMakeFiles.
made_files() {
  (cd "$1" && find . -path '*/CMakeFiles' -prune -o \
     -type f \( -name '*.so' -o -name '*.so.*' -o -name '*.a' -o -perm -u+x \) -print | sort)
}

# marked_block DOCUMENT NAME: the fenced block that follows "<!-- ci: file NAME -->" in DOCUMENT, the
# marker by which the documents' runner writes it to NAME; fails when there is none.
marked_block() {
  awk -v name="$2" '
    BEGIN { marker = "<!-- ci: file " name " -->" }
    $0 == marker { armed = 1; next }
    armed && /^```/ && !inside { inside = 1; next }
    inside && /^```/ { found = 1; exit }
    inside { print; next }
    armed && !/^[ \t]*$/ { armed = 0 }
    END { if (!found) { print FILENAME ": no block marked ci: file " name > "/dev/stderr"; exit 1 } }
  ' "$1"
}
