# The library as its users get it: how native programs link it, and what `cmake --install` puts
# in place (with RIRERUVE_INSTALL): the shared library, which is also the Lua module, the Lua-free
# C++ library beside it, the public headers, the stand-in tool, a CMake package
# (find_package(rireruve) gives rireruve::rireruve, rireruve::cpp and rireruve::standin), their
# pkg-config files and the documents. Every path comes from GNUInstallDirs and the install prefix,
# so cross and Android builds install into trees of their own.
#
# Nothing here loosens a consumer's link: a program that links rireruve::cpp (or rireruve-cpp.pc)
# needs no Lua, and one that links the Lua module links its own Lua as well, so the linker keeps
# checking that every symbol of every library it is given resolves.

if(NOT RIRERUVE_INSTALL)
  return()
endif()

include(CMakePackageConfigHelpers)
# What a user reads: the README and every file it links (the references, the changes, the
# licence), each as far below the documentation folder as it is below the source tree, so that the
# installed README's links hold. rireruve_install_documents() installs them.
file(STRINGS "${PROJECT_SOURCE_DIR}/README.md" readme_links REGEX "\\]\\([^)]+\\)")
string(REGEX MATCHALL "\\]\\([^)#]+" readme_links "${readme_links}")
# Without the brackets, which would keep a list from splitting.
string(REPLACE "](" "" readme_links "${readme_links}")
set(rireruve_documents README.md)
foreach(link ${readme_links})
  if(NOT link MATCHES ":" AND EXISTS "${PROJECT_SOURCE_DIR}/${link}")
    list(APPEND rireruve_documents "${link}")
  endif()
endforeach()
list(REMOVE_DUPLICATES rireruve_documents)
function(rireruve_install_documents)
  foreach(document ${rireruve_documents})
    get_filename_component(folder "${document}" DIRECTORY)
    install(FILES "${PROJECT_SOURCE_DIR}/${document}" DESTINATION "${CMAKE_INSTALL_DOCDIR}/${folder}")
  endforeach()
endfunction()
set(RIRERUVE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/rireruve"
    CACHE STRING "Where the CMake package files go, below the install prefix")
set(packaging_dir "${PROJECT_BINARY_DIR}/packaging")

# The Lua module's place for a stock interpreter, and the installs that hold the module alone.
if(RIRERUVE_LUA)
  include(${PROJECT_SOURCE_DIR}/cmake/LuaModuleInstall.cmake)
  if(rireruve_module_alone)
    return()
  endif()
endif()

# The Lua-free C++ library, where it is a library of its own, is installed where it is built by
# default (src/CMakeLists.txt); without Lua it is librireruve.so, and rireruve::cpp names it.
set(installed_targets rireruve rireruve_cpp)
get_target_property(rireruve_cpp_excluded rireruve_cpp EXCLUDE_FROM_ALL)
if(rireruve_cpp_excluded)
  list(REMOVE_ITEM installed_targets rireruve_cpp)
endif()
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
rireruve_install_documents()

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
# rireruve.pc for the library a Lua host loads, rireruve-cpp.pc for native programs without Lua.
set(pc_name rireruve)
set(pc_description "${PROJECT_DESCRIPTION}")
set(pc_library rireruve)
if(RIRERUVE_LUA)
  string(APPEND pc_description ", with its Lua module (the host supplies Lua)")
endif()
configure_file(cmake/rireruve.pc.in "${packaging_dir}/rireruve.pc" @ONLY)
set(pc_name rireruve-cpp)
set(pc_description "${PROJECT_DESCRIPTION}: the C++ API, needing no Lua")
set(pc_library rireruve)
if(RIRERUVE_LUA)
  set(pc_library rireruve-cpp)
endif()
configure_file(cmake/rireruve.pc.in "${packaging_dir}/rireruve-cpp.pc" @ONLY)
install(FILES "${packaging_dir}/rireruve.pc" "${packaging_dir}/rireruve-cpp.pc"
        DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

