# Included by cmake/Packaging.cmake in a build with the Lua module: where the module goes for a
# stock interpreter's require, and the two installs of the module alone, which set
# rireruve_module_alone: a LuaRocks build, and a build for a Lua other than the default.
set(rireruve_module_alone OFF)
set(RIRERUVE_INSTALL_LUADIR "${CMAKE_INSTALL_LIBDIR}/lua/${rireruve_lua_abi}"
    CACHE STRING "Where the Lua module's name rireruve.so goes, for a stock interpreter's require")
option(RIRERUVE_INSTALL_MODULE_ONLY "Install only the Lua module, as the one file rireruve.so (a LuaRocks build)" OFF)
# The script writer's editor and linter help goes with the module in either kind of install: the
# language server's addon (share/rireruve/luals/rireruve) and the luacheck std beside it.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/editors/" DESTINATION "${CMAKE_INSTALL_DATADIR}/rireruve")
# The pure-Lua test helper, require "rireruve.standin", where a stock interpreter's package.path looks.
set(RIRERUVE_INSTALL_LUA_SCRIPTDIR "${CMAKE_INSTALL_DATADIR}/lua/${rireruve_lua_abi}"
    CACHE STRING "Where the Lua files go (rireruve/standin.lua), below the install prefix")
install(FILES "${PROJECT_SOURCE_DIR}/tools/standin/lua/rireruve/standin.lua" DESTINATION "${RIRERUVE_INSTALL_LUA_SCRIPTDIR}/rireruve")
if(RIRERUVE_INSTALL_MODULE_ONLY)
  install(FILES "$<TARGET_FILE:rireruve>" RENAME rireruve.so DESTINATION "${RIRERUVE_INSTALL_LUADIR}")
  rireruve_install_documents()
  set(rireruve_module_alone ON)
  return()
endif()

# `require "rireruve"` looks for rireruve.so, and Debian's interpreters search <libdir>/lua/VERSION:
# a link to the library itself, so that there is one file to load. file(RELATIVE_PATH) takes
# absolute paths only: both install directories are anchored at one made-up directory "/root",
# which stands for the install prefix (not root's home; nothing there is read or written), and the
# result is the way between them.
file(RELATIVE_PATH lua_to_libdir "/root/${RIRERUVE_INSTALL_LUADIR}" "/root/${CMAKE_INSTALL_LIBDIR}")
string(REGEX REPLACE "/$" "" lua_to_libdir "${lua_to_libdir}")
# install(CODE) records nothing in install_manifest.txt by itself, so it adds the link there, as
# CMake lists files, without DESTDIR: removing what the manifest lists leaves no dangling link.
install(CODE "
  set(lua_dir \"${RIRERUVE_INSTALL_LUADIR}\")
  if(NOT IS_ABSOLUTE \"\${lua_dir}\")
    set(lua_dir \"\${CMAKE_INSTALL_PREFIX}/\${lua_dir}\")
  endif()
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${lua_dir}/rireruve.so\")
  set(lua_dir \"\$ENV{DESTDIR}\${lua_dir}\")
  message(STATUS \"Installing: \${lua_dir}/rireruve.so\")
  file(MAKE_DIRECTORY \"\${lua_dir}\")
  file(CREATE_LINK \"${lua_to_libdir}/$<TARGET_SONAME_FILE_NAME:rireruve>\" \"\${lua_dir}/rireruve.so\" SYMBOLIC)
")

# A build for a Lua other than the default installs its own library (a name of its own, see
# src/CMakeLists.txt) and that link alone, so that builds for several versions share one prefix:
# the headers, tool, documents and packages are the default build's, the same for every Lua.
if(NOT RIRERUVE_LUA_VERSION STREQUAL "5.2")
  install(TARGETS rireruve LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}")
  set(rireruve_module_alone ON)
  return()
endif()

