# Which Lua the module is built for, and the names that follow from that choice: the headers'
# folder, the interpreter and pkg-config module the tests use, and the folder of <libdir>/lua/
# where that Lua's require looks. Included wherever those names are needed.

set(rireruve_lua_versions 5.1 5.2 5.3 5.4 luajit)
set(RIRERUVE_LUA_VERSION 5.2 CACHE STRING "The Lua the module is built for: 5.1, 5.2, 5.3, 5.4 or luajit")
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
string(REPLACE "." "0" rireruve_lua_version_num "${rireruve_lua_abi}")
