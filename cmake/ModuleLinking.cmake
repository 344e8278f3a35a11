# How the shared library is linked as a module that a host process loads: where its Lua symbols
# come from, which C++ runtime it carries, and the page size its segments are aligned for.

set(RIRERUVE_LUA_LIBRARY "" CACHE STRING
    "The host's own Lua shared library to record as needed: a SHARED, UNKNOWN IMPORTED or INTERFACE CMake target of the same build (the app's lua, added before the library or after it), a path, or a name for -l; empty: the Lua symbols stay undefined and the host's global symbols resolve them")

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(rireruve_16k_default ON)
else()
  set(rireruve_16k_default OFF)
endif()
option(RIRERUVE_16K_PAGES "Align the library's segments for 16 KB pages" ${rireruve_16k_default})

option(RIRERUVE_STATIC_LIBSTDCXX
       "Link libstdc++ into the library, a host build's counterpart of ANDROID_STL=c++_static" OFF)
if(RIRERUVE_STATIC_LIBSTDCXX AND ANDROID)
  message(FATAL_ERROR "RIRERUVE_STATIC_LIBSTDCXX is for host builds; on Android set ANDROID_STL=c++_static")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/LuaLibraryLink.cmake)

#   rireruve_module_linking(target [WITH_LUA]): WITH_LUA for a library that holds the Lua module.
function(rireruve_module_linking target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "WITH_LUA" "" "")
  if(NOT arg_WITH_LUA)
    # Without Lua there is nothing to leave to the host: the toolchain's own check of undefined
    # symbols (the NDK's --no-undefined) stays in force.
  elseif(RIRERUVE_LUA_LIBRARY STREQUAL "")
    # The NDK links every shared library with --no-undefined; this module alone must leave the
    # interpreter's symbols to the host that loads it. A later -z undefs wins over that flag in
    # both lld and GNU ld.
    target_link_options(${target} PRIVATE "LINKER:-z,undefs")
  else()
    rireruve_link_lua(${target})
  endif()

  if(RIRERUVE_STATIC_LIBSTDCXX)
    target_link_options(${target} PRIVATE -static-libstdc++)
  endif()

  # Devices with 16 KB pages refuse to load a library whose segments are aligned for 4 KB, and
  # run it in their page-size compatibility mode when its RELRO ends short of a 16 KB boundary,
  # as mprotect would then reach into the data after it. An LLD older than 18 lets such a RELRO
  # run past its segment (a loader on 4 KB pages then fails to protect it); from 18 on it pads the
  # segment to match.
  if(RIRERUVE_16K_PAGES)
    target_link_options(${target} PRIVATE "LINKER:-z,max-page-size=16384"
                                          "LINKER:-z,common-page-size=16384")
  endif()
endfunction()
