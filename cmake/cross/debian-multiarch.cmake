# Cross builds with Debian's cross compilers and the target's multiarch -dev packages
# (dpkg --add-architecture): the target's headers and libraries sit beside the build machine's in
# /usr, so there is no sysroot to point at. Included by the per-target files beside this one, which
# set RIRERUVE_CROSS_TRIPLET, CMAKE_SYSTEM_PROCESSOR and RIRERUVE_CROSS_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${RIRERUVE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${RIRERUVE_CROSS_TRIPLET}-g++)
# The multiarch folders are named after the triplet, but for 32-bit x86 (i386-linux-gnu, while its
# compiler is i686-linux-gnu's), whose file says so.
if(NOT RIRERUVE_CROSS_MULTIARCH)
  set(RIRERUVE_CROSS_MULTIARCH ${RIRERUVE_CROSS_TRIPLET})
endif()
set(CMAKE_LIBRARY_ARCHITECTURE ${RIRERUVE_CROSS_MULTIARCH})

# pkg-config would otherwise answer with the build machine's own .pc files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${RIRERUVE_CROSS_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)

# Test programs run under user-mode emulation, unless the build machine runs the target's programs
# itself (RIRERUVE_CROSS_EMULATOR empty). The target's loader and libraries are installed multiarch
# at the paths a target binary names, so the emulator needs no library prefix (-L).
if(RIRERUVE_CROSS_EMULATOR)
  find_program(RIRERUVE_CROSS_EMULATOR_PATH ${RIRERUVE_CROSS_EMULATOR} REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RIRERUVE_CROSS_EMULATOR_PATH})
endif()
