# The library compiled against Android's own C library for one ABI (ANDROID_ABI) at one API level
# (ANDROID_PLATFORM_LEVEL), with Debian's clang, libc++'s headers and the NDK's compile flags: the
# headers hide every declaration newer than that level, as the NDK's do, so a call the device's
# libc lacks fails to compile. BIONIC_INCLUDE_DIRS names the C library's header folders (an NDK's
# sysroot, or bionic's own libc/include and kernel folders). The library is linked with nothing
# beside it, its imports left undefined, so that scripts/check-bionic-build.sh can hold each import
# to the symbol lists of libc, libdl and libm. For scripts/check-bionic-build.sh.
set(CMAKE_SYSTEM_NAME Linux)
set(ANDROID TRUE)
set(CMAKE_ANDROID_ARCH_ABI ${ANDROID_ABI})
set(ANDROID_PLATFORM android-${ANDROID_PLATFORM_LEVEL})
set(ANDROID_STL c++_shared)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ANDROID_ABI ANDROID_PLATFORM_LEVEL BIONIC_INCLUDE_DIRS
            LIBCXX_INCLUDE_DIR BIONIC_CLANG)

# The NDK's target triples and, for 32-bit ARM, its architecture flags.
set(rireruve_abi_flags "")
if(ANDROID_ABI STREQUAL "arm64-v8a")
  set(rireruve_triple aarch64-linux-android)
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
elseif(ANDROID_ABI STREQUAL "armeabi-v7a")
  set(rireruve_triple armv7a-linux-androideabi)
  set(CMAKE_SYSTEM_PROCESSOR armv7-a)
  set(rireruve_abi_flags "-march=armv7-a -mthumb")
elseif(ANDROID_ABI STREQUAL "x86")
  set(rireruve_triple i686-linux-android)
  set(CMAKE_SYSTEM_PROCESSOR i686)
  set(rireruve_abi_flags "-mstackrealign")
elseif(ANDROID_ABI STREQUAL "x86_64")
  set(rireruve_triple x86_64-linux-android)
  set(CMAKE_SYSTEM_PROCESSOR x86_64)
else()
  message(FATAL_ERROR "ANDROID_ABI must be arm64-v8a, armeabi-v7a, x86 or x86_64, not \"${ANDROID_ABI}\"")
endif()

# Debian's clang, or an NDK's own (BIONIC_CLANG), whose libc++ headers may need a newer one.
if(NOT BIONIC_CLANG)
  set(BIONIC_CLANG clang)
endif()
set(CMAKE_C_COMPILER ${BIONIC_CLANG})
set(CMAKE_CXX_COMPILER ${BIONIC_CLANG}++)
set(CMAKE_C_COMPILER_TARGET ${rireruve_triple}${ANDROID_PLATFORM_LEVEL})
set(CMAKE_CXX_COMPILER_TARGET ${rireruve_triple}${ANDROID_PLATFORM_LEVEL})
# Nothing of the build machine's: clang's own headers, libc++'s and the C library's only.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir OUTPUT_VARIABLE rireruve_clang_resources
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(rireruve_includes "-nostdinc -isystem ${rireruve_clang_resources}/include")
foreach(folder IN LISTS BIONIC_INCLUDE_DIRS)
  string(APPEND rireruve_includes " -isystem ${folder}")
endforeach()
set(rireruve_ndk_compile_flags
    "-DANDROID ${rireruve_abi_flags} -fdata-sections -ffunction-sections -funwind-tables -fstack-protector-strong -no-canonical-prefixes -D_FORTIFY_SOURCE=2 -Wformat -Werror=format-security")
set(CMAKE_C_FLAGS_INIT "${rireruve_ndk_compile_flags} ${rireruve_includes}")
set(CMAKE_CXX_FLAGS_INIT
    "${rireruve_ndk_compile_flags} -nostdinc++ -isystem ${LIBCXX_INCLUDE_DIR} ${rireruve_includes}")

# No C library or C++ runtime of the target to link with: the probes stop at compiling, and the
# library is linked alone, its imports left undefined.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# The compile flags reach the link too, where the include options mean nothing.
set(rireruve_link_flags "-Wno-unused-command-line-argument -nostdlib -fuse-ld=lld -B/usr/lib/llvm-19/bin/ -Wl,--build-id=sha1 -Wl,--gc-sections -Wl,-z,undefs")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${rireruve_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${rireruve_link_flags}")
set(CMAKE_PLATFORM_NO_VERSIONED_SONAME TRUE)
set(CMAKE_SKIP_RPATH TRUE)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
