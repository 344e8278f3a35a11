# A desktop build configured as the NDK's android.toolchain.cmake configures an Android one, as far
# as this project, and an app's build that takes it as a subproject, can tell: ANDROID and the ABI's
# variables set, a cross build (CMAKE_SYSTEM_NAME given), clang with libc++ and lld, the NDK's own
# compile and link flags, no versioned file names, no run path. The compiler and the libraries stay
# the build machine's, so that what it makes also loads and runs here. For the checks that stand in
# for an Android build where no NDK can be had (scripts/check-android-targets.sh,
# scripts/check-android-app.sh).
set(CMAKE_SYSTEM_NAME Linux)
set(ANDROID TRUE)
if(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(ANDROID_ABI arm64-v8a)
else()
  set(ANDROID_ABI x86_64)
endif()
set(CMAKE_ANDROID_ARCH_ABI ${ANDROID_ABI})
set(ANDROID_PLATFORM android-21)
set(ANDROID_PLATFORM_LEVEL 21)
set(ANDROID_STL c++_shared)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)

# The flags the NDK gives every compile: fortified libc calls, stack protection, unwind tables for
# the crash reporter, a section per function and datum so that the linker can drop what nothing
# uses, and format strings checked.
set(rireruve_ndk_compile_flags
    "-D_FORTIFY_SOURCE=2 -fstack-protector-strong -funwind-tables -ffunction-sections -fdata-sections -Wformat -Werror=format-security")
set(CMAKE_C_FLAGS_INIT "${rireruve_ndk_compile_flags}")
set(CMAKE_CXX_FLAGS_INIT "${rireruve_ndk_compile_flags} -stdlib=libc++")

# And every link: lld (LLVM 19's, as NDK r28 has it: older ones let a RELRO padded to 16 KB run
# past its segment), a build id for symbolising crash reports, one read-only segment with the code,
# every symbol and every version script entry resolved, linker warnings fatal, unused sections gone.
set(rireruve_ndk_link_flags
    "-fuse-ld=lld -B/usr/lib/llvm-19/bin/ -stdlib=libc++ -Wl,--build-id=sha1 -Wl,--no-rosegment -Wl,--no-undefined -Wl,--no-undefined-version -Wl,--fatal-warnings -Wl,--gc-sections")
# NDK r27 aligns for 16 KB pages when asked (ANDROID_SUPPORT_FLEXIBLE_PAGE_SIZES, as an app's Gradle
# arguments pass it); later NDKs always do. This stand-in takes the older, stricter default, so that
# an app build that forgets the argument comes out 4 KB-aligned here as it would there.
if(ANDROID_SUPPORT_FLEXIBLE_PAGE_SIZES)
  string(APPEND rireruve_ndk_link_flags " -Wl,-z,max-page-size=16384")
endif()
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${rireruve_ndk_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${rireruve_ndk_link_flags}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${rireruve_ndk_link_flags}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ANDROID_SUPPORT_FLEXIBLE_PAGE_SIZES)

# Android's loader takes an app's libraries by their plain names from the app's own folder: CMake's
# Android platform names no versioned files, and a run path of the build machine finds nothing on
# a device, so none is written and a library is found only in the app's folder.
set(CMAKE_PLATFORM_NO_VERSIONED_SONAME TRUE)
set(CMAKE_SKIP_RPATH TRUE)
