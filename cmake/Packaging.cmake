# The library as its users get it: how native programs link it, and what `cmake --install` puts
# in place (with RIRERUVE_INSTALL): the shared library, which is also the Lua module, the public
# headers, the stand-in tool, a CMake package (find_package(rireruve) gives rireruve::rireruve and
# rireruve::standin), a pkg-config file and the documents. Every path comes from GNUInstallDirs and the install
# prefix, so cross and Android builds install into trees of their own.

# The Lua functions are left for the host process to supply. A native program that links the
# library but embeds no Lua never calls them, yet a linker making an executable refuses a shared
# library's undefined symbols unless told to let them be.
target_link_options(rireruve INTERFACE "LINKER:--allow-shlib-undefined")

if(NOT RIRERUVE_INSTALL)
  return()
endif()

include(CMakePackageConfigHelpers)
# What a user reads: how to build, use and embed it, the Lua reference, the changes, the licence.
set(rireruve_documents "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/docs/lua.md"
                       "${PROJECT_SOURCE_DIR}/CHANGELOG.md" "${PROJECT_SOURCE_DIR}/LICENSE")
set(RIRERUVE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/rireruve"
    CACHE STRING "Where the CMake package files go, below the install prefix")
set(RIRERUVE_INSTALL_LUADIR "${CMAKE_INSTALL_LIBDIR}/lua/${rireruve_lua_abi}"
    CACHE STRING "Where the Lua module's name rireruve.so goes, for a stock interpreter's require")
option(RIRERUVE_INSTALL_MODULE_ONLY "Install only the Lua module, as the one file rireruve.so (a LuaRocks build)" OFF)
# The script writer's editor and linter help goes with the module in either kind of install: the
# language server's addon (share/rireruve/luals/rireruve) and the luacheck std beside it.
install(DIRECTORY "${PROJECT_SOURCE_DIR}/editors/" DESTINATION "${CMAKE_INSTALL_DATADIR}/rireruve")
# The pure-Lua test helper, require "rireruve.standin", where a stock interpreter's package.path looks.
set(RIRERUVE_INSTALL_LUA_SCRIPTDIR "${CMAKE_INSTALL_DATADIR}/lua/${rireruve_lua_abi}"
    CACHE STRING "Where the Lua files go (rireruve/standin.lua), below the install prefix")
install(FILES "${PROJECT_SOURCE_DIR}/lua/rireruve/standin.lua" DESTINATION "${RIRERUVE_INSTALL_LUA_SCRIPTDIR}/rireruve")
if(RIRERUVE_INSTALL_MODULE_ONLY)
  install(FILES "$<TARGET_FILE:rireruve>" RENAME rireruve.so DESTINATION "${RIRERUVE_INSTALL_LUADIR}")
  install(FILES ${rireruve_documents} DESTINATION "${CMAKE_INSTALL_DOCDIR}")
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
  return()
endif()

set(packaging_dir "${PROJECT_BINARY_DIR}/packaging")

set(installed_targets rireruve)
if(TARGET rireruve-standin)
  set_target_properties(rireruve-standin PROPERTIES EXPORT_NAME standin)
  list(APPEND installed_targets rireruve-standin)
endif()
install(TARGETS ${installed_targets} EXPORT rireruveTargets
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/rireruve" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(FILES "${RIRERUVE_GENERATED_INCLUDE_DIR}/rireruve/version.h"
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/rireruve")
install(FILES ${rireruve_documents} DESTINATION "${CMAKE_INSTALL_DOCDIR}")

install(EXPORT rireruveTargets NAMESPACE rireruve:: DESTINATION "${RIRERUVE_INSTALL_CMAKEDIR}")
configure_package_config_file(cmake/rireruveConfig.cmake.in "${packaging_dir}/rireruveConfig.cmake"
                              INSTALL_DESTINATION "${RIRERUVE_INSTALL_CMAKEDIR}")
# A consumer asking for 1.0 accepts any 1.x; the check also refuses a build for another pointer
# size, which matters when one machine holds trees for several ABIs.
write_basic_package_version_file("${packaging_dir}/rireruveConfigVersion.cmake"
                                 VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${packaging_dir}/rireruveConfig.cmake" "${packaging_dir}/rireruveConfigVersion.cmake"
        DESTINATION "${RIRERUVE_INSTALL_CMAKEDIR}")

# The .pc file finds its prefix from its own place, so `cmake --install --prefix` anywhere works.
# Its way back to the prefix is found as the Lua link's is, above.
set(pc_libdir "${CMAKE_INSTALL_LIBDIR}")
set(pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")
file(RELATIVE_PATH pc_prefix "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
string(REGEX REPLACE "/$" "" pc_prefix "${pc_prefix}")
set(pc_prefix "\${pcfiledir}/${pc_prefix}")
foreach(dir pc_libdir pc_includedir)
  if(NOT IS_ABSOLUTE "${${dir}}")
    set(${dir} "\${prefix}/${${dir}}")
  endif()
endforeach()
configure_file(cmake/rireruve.pc.in "${packaging_dir}/rireruve.pc" @ONLY)
install(FILES "${packaging_dir}/rireruve.pc" DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

