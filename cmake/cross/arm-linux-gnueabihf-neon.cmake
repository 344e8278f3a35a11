# 32-bit ARM with NEON on, as the Android NDK builds armeabi-v7a (-mfpu=neon), run under qemu-user.
# Debian's armhf compiler has no NEON by default, so this is the build in which the reply reader
# takes the 32-bit form of its NEON search. The calling convention stays Debian's hard-float one
# (the NDK's is softfp), so that the build links Debian's armhf libraries; the vector code is the
# same under either.
set(CMAKE_C_FLAGS_INIT "-mfpu=neon")
set(CMAKE_CXX_FLAGS_INIT "-mfpu=neon")
include(${CMAKE_CURRENT_LIST_DIR}/arm-linux-gnueabihf.cmake)
