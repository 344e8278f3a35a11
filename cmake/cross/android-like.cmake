# A desktop build configured as the NDK's android.toolchain.cmake configures an Android one, as far
# as this project, and an app's build that takes it as a subproject, can tell: ANDROID and the ABI's
# variables set, a cross build (CMAKE_SYSTEM_NAME given), shared libraries linked with lld and
# --no-undefined, no versioned file names, no run path. The compiler and the libraries stay the
# build machine's, so that what it makes also loads and runs here. For the checks that stand in for
# an Android build where no NDK can be had (scripts/check-android-targets.sh,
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

set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -Wl,--no-undefined")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=lld -Wl,--no-undefined")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
# Android's loader takes an app's libraries by their plain names from the app's own folder: CMake's
# Android platform names no versioned files, and a run path of the build machine finds nothing on
# a device, so none is written and a library is found only as the one the app loaded.
set(CMAKE_PLATFORM_NO_VERSIONED_SONAME TRUE)
set(CMAKE_SKIP_RPATH TRUE)
