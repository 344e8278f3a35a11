# Which Lua the module is built for, and everything that follows from that choice: the headers, the
# folder of <libdir>/lua/ where that Lua's require looks, and, for the parts that embed or run an
# interpreter of the build machine (tests, benchmarks, the example host), that Lua's library and
# stock interpreter. Included once, by the top CMakeLists.txt, before any part that needs them.
#
# Sets RIRERUVE_LUA_VERSION and RIRERUVE_LUA_INCLUDE_DIR (cache), rireruve_lua_abi (the version
# whose modules that Lua loads: 5.1 for LuaJIT), rireruve_lua_name (the interpreter's and the
# pkg-config module's name), and, where the build machine has them, the imported target
# rireruve::host_lua (that Lua's library) and LUA_INTERPRETER (the program).

include(${CMAKE_CURRENT_LIST_DIR}/LuaVersions.cmake)

# RIRERUVE_LUA_INCLUDE_DIR names the host's own headers (Android); given alone, it also decides the
# version, anew at each configure (LuaRocks reuses one build directory for every Lua).
if(RIRERUVE_LUA_INCLUDE_DIR AND (NOT DEFINED CACHE{RIRERUVE_LUA_VERSION} OR RIRERUVE_LUA_VERSION_FROM_HEADERS))
  file(STRINGS "${RIRERUVE_LUA_INCLUDE_DIR}/lua.h" given_version_num REGEX "^#define[ \t]+LUA_VERSION_NUM")
  string(REGEX MATCH "50[1-4]" given_version_num "${given_version_num}")
  string(REGEX REPLACE "^50" "5." given_version "${given_version_num}")
  if(given_version STREQUAL "5.1" AND EXISTS "${RIRERUVE_LUA_INCLUDE_DIR}/luajit.h")
    set(given_version luajit)
  endif()
  set(RIRERUVE_LUA_VERSION "${given_version}" CACHE STRING "The Lua the module is built for" FORCE)
  set(RIRERUVE_LUA_VERSION_FROM_HEADERS ON CACHE INTERNAL "RIRERUVE_LUA_VERSION was read from the headers")
endif()

set(RIRERUVE_LUA_VERSION ${rireruve_default_lua_version} CACHE STRING "The Lua the module is built for: 5.1, 5.2, 5.3, 5.4 or luajit")
set_property(CACHE RIRERUVE_LUA_VERSION PROPERTY STRINGS ${rireruve_lua_versions})
if(NOT RIRERUVE_LUA_VERSION IN_LIST rireruve_lua_versions)
  message(FATAL_ERROR "RIRERUVE_LUA_VERSION is \"${RIRERUVE_LUA_VERSION}\"; choose one of 5.1, 5.2, 5.3, 5.4, luajit")
endif()

if(RIRERUVE_LUA_VERSION STREQUAL "luajit")
  # LuaJIT speaks Lua 5.1's API and loads 5.1's modules.
  set(rireruve_lua_abi 5.1)
  set(rireruve_lua_name luajit)
  set(rireruve_lua_header_folder luajit-2.1)
else()
  set(rireruve_lua_abi ${RIRERUVE_LUA_VERSION})
  set(rireruve_lua_name lua${RIRERUVE_LUA_VERSION})
  set(rireruve_lua_header_folder lua${RIRERUVE_LUA_VERSION})
endif()
# For scripts that work on a build directory (scripts/lua-versions.sh).
set(RIRERUVE_LUA_ABI "${rireruve_lua_abi}" CACHE INTERNAL "The Lua version whose modules the chosen Lua loads")
string(REPLACE "." "0" rireruve_lua_version_num "${rireruve_lua_abi}")

# The Lua headers only: the interpreter's symbols come from the host process that loads the
# module, so no Lua library is linked unless RIRERUVE_LUA_LIBRARY names the host's own
# (cmake/ModuleLinking.cmake).
find_path(RIRERUVE_LUA_INCLUDE_DIR lua.h PATH_SUFFIXES ${rireruve_lua_header_folder}
          DOC "Directory holding the lua.h of the Lua the module is built for")
if(NOT RIRERUVE_LUA_INCLUDE_DIR)
  message(FATAL_ERROR "Lua ${RIRERUVE_LUA_VERSION} headers not found: install Debian's package for them (liblua5.1-0-dev, liblua5.2-dev, liblua5.3-dev, liblua5.4-dev, libluajit-5.1-dev or libluajit2-5.1-dev) or set RIRERUVE_LUA_INCLUDE_DIR (for Android, to the host app's own Lua headers); or configure with -DRIRERUVE_LUA=OFF for the C++ library alone")
endif()
# A cache kept from another choice, or headers of another Lua, would build a module that the
# chosen interpreter refuses at load.
file(STRINGS "${RIRERUVE_LUA_INCLUDE_DIR}/lua.h" found_version_num REGEX "^#define[ \t]+LUA_VERSION_NUM")
if(NOT found_version_num MATCHES "${rireruve_lua_version_num}")
  message(FATAL_ERROR "The Lua headers in ${RIRERUVE_LUA_INCLUDE_DIR} are not Lua ${RIRERUVE_LUA_VERSION}'s: set RIRERUVE_LUA_VERSION to theirs, or use a build directory of its own for each version")
endif()
message(STATUS "Building the Lua module for Lua ${RIRERUVE_LUA_VERSION} (headers in ${RIRERUVE_LUA_INCLUDE_DIR})")

# The build machine's own interpreter, for the parts that embed or run one. A part that finds
# neither leaves itself out (or, the tests, stops) and says which package is missing.
if(RIRERUVE_BUILD_TESTS OR RIRERUVE_BUILD_BENCHMARKS OR RIRERUVE_BUILD_EXAMPLES)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(RIRERUVE_HOST_LUA QUIET IMPORTED_TARGET GLOBAL ${rireruve_lua_name})
  endif()
  if(TARGET PkgConfig::RIRERUVE_HOST_LUA)
    add_library(rireruve::host_lua ALIAS PkgConfig::RIRERUVE_HOST_LUA)
  endif()
  find_program(LUA_INTERPRETER NAMES ${rireruve_lua_name}
               DOC "The stock interpreter of the Lua the module is built for")
  if(RIRERUVE_LUA_VERSION STREQUAL "luajit")
    set(rireruve_lua_packages "libluajit-5.1-dev (or libluajit2-5.1-dev)")
    set(rireruve_lua_interpreter_package "luajit (or luajit2)")
  elseif(RIRERUVE_LUA_VERSION STREQUAL "5.1")
    set(rireruve_lua_packages liblua5.1-0-dev)
    set(rireruve_lua_interpreter_package lua5.1)
  else()
    set(rireruve_lua_packages liblua${RIRERUVE_LUA_VERSION}-dev)
    set(rireruve_lua_interpreter_package lua${RIRERUVE_LUA_VERSION})
  endif()
  set(rireruve_no_host_lua
      "no ${rireruve_lua_name} library found by pkg-config (Debian's ${rireruve_lua_packages})")
endif()
