# 32-bit ARM with hardware floating point (Debian armhf), run under qemu-user: the 32-bit ABI in
# which `long` and pointers are 4 bytes while the record's type code stays 64-bit.
set(RIRERUVE_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(RIRERUVE_CROSS_EMULATOR qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
