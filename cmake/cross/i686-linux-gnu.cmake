# 32-bit x86 (Debian i386), run natively: Android's x86 ABI, in which pointers and `long` are 4
# bytes. Built with the vector units that ABI guarantees (SSSE3, as the NDK builds x86), so that the
# reply reader takes its SSE2 search as on a device; the stack realigned, as the NDK does for
# callers that keep it 4-byte aligned.
set(CMAKE_C_FLAGS_INIT "-mssse3 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-mssse3 -mfpmath=sse -mstackrealign")
set(RIRERUVE_CROSS_TRIPLET i686-linux-gnu)
set(RIRERUVE_CROSS_MULTIARCH i386-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
# The build machine runs its programs itself.
set(RIRERUVE_CROSS_EMULATOR "")
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
