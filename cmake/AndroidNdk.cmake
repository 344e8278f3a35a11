# The Android presets' toolchain: the NDK's own android.toolchain.cmake, from the NDK named by
# ANDROID_NDK or else ANDROID_NDK_HOME (the two names that NDK users and Android Studio set).
# Read again for every try_compile, which sees the same environment.
if(DEFINED ENV{ANDROID_NDK} AND NOT "$ENV{ANDROID_NDK}" STREQUAL "")
  set(rireruve_ndk "$ENV{ANDROID_NDK}")
elseif(DEFINED ENV{ANDROID_NDK_HOME} AND NOT "$ENV{ANDROID_NDK_HOME}" STREQUAL "")
  set(rireruve_ndk "$ENV{ANDROID_NDK_HOME}")
else()
  message(FATAL_ERROR "Android build: set ANDROID_NDK (or ANDROID_NDK_HOME) to the NDK's folder")
endif()

set(rireruve_ndk_toolchain "${rireruve_ndk}/build/cmake/android.toolchain.cmake")
if(NOT EXISTS "${rireruve_ndk_toolchain}")
  message(FATAL_ERROR "Android build: ${rireruve_ndk_toolchain} not found; is ${rireruve_ndk} an NDK?")
endif()
include("${rireruve_ndk_toolchain}")
