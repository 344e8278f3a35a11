# Cross builds with Debian's cross compilers and the target's multiarch -dev packages
# (dpkg --add-architecture): the target's headers and libraries sit beside the build machine's in
# /usr, so there is no sysroot to point at. Included by the per-target files beside this one, which
# set RIRERUVE_CROSS_TRIPLET, CMAKE_SYSTEM_PROCESSOR and RIRERUVE_CROSS_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${RIRERUVE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${RIRERUVE_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${RIRERUVE_CROSS_TRIPLET})

# pkg-config would otherwise answer with the build machine's own .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${RIRERUVE_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# Test programs run under user-mode emulation. The target's loader and libraries are installed
# multiarch at the paths a target binary names, so the emulator needs no library prefix (-L).
find_program(RIRERUVE_CROSS_EMULATOR_PATH ${RIRERUVE_CROSS_EMULATOR} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${RIRERUVE_CROSS_EMULATOR_PATH})
