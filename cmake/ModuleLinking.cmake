# How the shared library is linked as a module that a host process loads: where its Lua symbols
# come from, which C++ runtime it carries, and the page size its segments are aligned for.

set(RIRERUVE_LUA_LIBRARY "" CACHE STRING
    "The host's own Lua shared library to record as needed: a SHARED CMake target of the same build (the app's lua), a path, or a name for -l; empty: the Lua symbols stay undefined and the host's global symbols resolve them")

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

# The app's own Lua as a target of the same build, built from its sources beside the library or
# IMPORTED for a prebuilt liblua.so.
function(rireruve_link_lua_target target lua)
  get_target_property(lua_type ${lua} TYPE)
  if(lua_type STREQUAL "STATIC_LIBRARY" OR lua_type STREQUAL "OBJECT_LIBRARY")
    # Linked in, its objects would be a second interpreter inside the library, working on the
    # app's lua_State with its own copy of Lua's internals: Lua 5.2 stops every script with
    # "multiple Lua VMs detected", Lua 5.1 and LuaJIT corrupt memory.
    message(FATAL_ERROR
      "RIRERUVE_LUA_LIBRARY names ${lua}, a ${lua_type}: the library would carry a second Lua of "
      "its own. The app's Lua must be a shared library that the app and the library both record "
      "as needed: a SHARED library target built from its sources (add_library(${lua} SHARED ...)), "
      "or a prebuilt liblua.so per ABI as an IMPORTED SHARED target; or, for a host whose "
      "executable exports the Lua API or opens its Lua with RTLD_GLOBAL, leave "
      "RIRERUVE_LUA_LIBRARY empty.")
  endif()
  get_target_property(lua_imported ${lua} IMPORTED)
  if(lua_type STREQUAL "SHARED_LIBRARY" AND lua_imported)
    # A prebuilt file linked by its path is recorded by that path when it has no soname (as a
    # plain cc -shared -o liblua.so makes it), and Android refuses a needed path from API 23.
    # Linked by name through its folder, it is recorded by its soname or else its file name.
    get_target_property(lua_file ${lua} LOCATION)
    add_library(rireruve_app_lua SHARED IMPORTED)
    set_target_properties(rireruve_app_lua PROPERTIES
      IMPORTED_LOCATION "${lua_file}"
      IMPORTED_NO_SONAME TRUE)
    message(STATUS "The Lua library recorded as needed: the prebuilt ${lua_file}, by its soname"
                   " or else its file name")
    target_link_libraries(${target} PRIVATE rireruve_app_lua)
  else()
    message(STATUS "The Lua library recorded as needed: the target ${lua}, by its soname")
    target_link_libraries(${target} PRIVATE ${lua})
  endif()
endfunction()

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
  elseif(IS_ABSOLUTE "${RIRERUVE_LUA_LIBRARY}")
    # Linked by name through its folder, so that the needed entry is the library's soname (or
    # its file name, for a library built without one) and never a path of the build machine.
    add_library(rireruve_host_lua SHARED IMPORTED)
    set_target_properties(rireruve_host_lua PROPERTIES
      IMPORTED_LOCATION "${RIRERUVE_LUA_LIBRARY}"
      IMPORTED_NO_SONAME TRUE)
    target_link_libraries(${target} PRIVATE rireruve_host_lua)
  elseif(TARGET "${RIRERUVE_LUA_LIBRARY}")
    rireruve_link_lua_target(${target} "${RIRERUVE_LUA_LIBRARY}")
  else()
    # A name for -l, recorded by its soname. An IMPORTED target that this directory cannot see
    # would quietly become -l as well, so the configure log says which it was taken for.
    message(STATUS "The Lua library recorded as needed: -l${RIRERUVE_LUA_LIBRARY}"
                   " (no target of that name so far)")
    target_link_libraries(${target} PRIVATE "${RIRERUVE_LUA_LIBRARY}")
  endif()

  if(RIRERUVE_STATIC_LIBSTDCXX)
    target_link_options(${target} PRIVATE -static-libstdc++)
  endif()

  # Devices with 16 KB pages refuse to load a library whose segments are aligned for 4 KB.
  if(RIRERUVE_16K_PAGES)
    target_link_options(${target} PRIVATE "LINKER:-z,max-page-size=16384")
  endif()
endfunction()
