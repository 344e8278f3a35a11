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

# The Lua-free C++ library is installed where it is built by default (src/CMakeLists.txt); without
# Lua, rireruve::rireruve is a name for it.
set(installed_targets rireruve rireruve_cpp)
get_target_property(rireruve_cpp_excluded rireruve_cpp EXCLUDE_FROM_ALL)
if(rireruve_cpp_excluded)
  list(REMOVE_ITEM installed_targets rireruve_cpp)
endif()
# The Lua module's header declares entry points that only the module has.
set(rireruve_header_exclusions "")
if(NOT RIRERUVE_LUA)
  set(rireruve_header_exclusions PATTERN lua_module.h EXCLUDE)
endif()
if(TARGET rireruve-standin)
  set_target_properties(rireruve-standin PROPERTIES EXPORT_NAME standin)
  list(APPEND installed_targets rireruve-standin)
endif()
install(TARGETS ${installed_targets} EXPORT rireruveTargets
        LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}"
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}"
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/include/rireruve" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}"
        ${rireruve_header_exclusions})
install(FILES "${RIRERUVE_GENERATED_INCLUDE_DIR}/rireruve/version.h"
        DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/rireruve")
rireruve_install_documents()

# Without Lua, -lrireruve finds the C++ library too, as rireruve::rireruve and rireruve.pc do; the
# program then needs librireruve-cpp.so.1, the one library of that build.
if(NOT RIRERUVE_LUA AND NOT ANDROID)
  install(CODE "
    set(lib_dir \"${CMAKE_INSTALL_LIBDIR}\")
    if(NOT IS_ABSOLUTE \"\${lib_dir}\")
      set(lib_dir \"\${CMAKE_INSTALL_PREFIX}/\${lib_dir}\")
    endif()
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${lib_dir}/librireruve.so\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${lib_dir}/librireruve.so\")
    file(CREATE_LINK \"$<TARGET_SONAME_FILE_NAME:rireruve_cpp>\" \"\$ENV{DESTDIR}\${lib_dir}/librireruve.so\" SYMBOLIC)
  ")
endif()

install(EXPORT rireruveTargets NAMESPACE rireruve:: DESTINATION "${RIRERUVE_INSTALL_CMAKEDIR}")
configure_package_config_file(cmake/rireruveConfig.cmake.in "${packaging_dir}/rireruveConfig.cmake"
                              INSTALL_DESTINATION "${RIRERUVE_INSTALL_CMAKEDIR}")
# A consumer asking for 1.0 accepts any 1.x; the check also refuses a build for another pointer
# size, which matters when one machine holds trees for several ABIs.
write_basic_package_version_file("${packaging_dir}/rireruveConfigVersion.cmake"
                                 VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${packaging_dir}/rireruveConfig.cmake" "${packaging_dir}/rireruveConfigVersion.cmake"
        DESTINATION "${RIRERUVE_INSTALL_CMAKEDIR}")

# The .pc files name the prefix that `cmake --install --prefix` (or CMAKE_INSTALL_PREFIX) gives,
# written at install time, so that libdir and includedir are plain absolute paths, as an rpath
# wants them. install(CODE) records nothing in install_manifest.txt by itself, so it adds each file
# there, without DESTDIR.
# rireruve.pc for the library a Lua host loads (the C++ library in a build without Lua),
# rireruve-cpp.pc for native programs without Lua.
set(pc_description_rireruve "${PROJECT_DESCRIPTION}")
set(pc_library_rireruve rireruve-cpp)
if(RIRERUVE_LUA)
  string(APPEND pc_description_rireruve ", with its Lua module (the host supplies Lua)")
  set(pc_library_rireruve rireruve)
endif()
set(pc_description_rireruve-cpp "${PROJECT_DESCRIPTION}: the C++ API, needing no Lua")
set(pc_library_rireruve-cpp rireruve-cpp)
# Left for the install to fill in.
foreach(dir prefix libdir includedir)
  set(pc_${dir}_at_install "@pc_${dir}@")
endforeach()
foreach(pc_name rireruve rireruve-cpp)
  set(pc_description "${pc_description_${pc_name}}")
  set(pc_library "${pc_library_${pc_name}}")
  configure_file(cmake/rireruve.pc.in "${packaging_dir}/${pc_name}.pc.in" @ONLY)
endforeach()
install(CODE "
  foreach(dir_var libdir includedir)
    if(dir_var STREQUAL \"libdir\")
      set(dir \"${CMAKE_INSTALL_LIBDIR}\")
    else()
      set(dir \"${CMAKE_INSTALL_INCLUDEDIR}\")
    endif()
    if(NOT IS_ABSOLUTE \"\${dir}\")
      set(dir \"\${CMAKE_INSTALL_PREFIX}/\${dir}\")
    endif()
    set(pc_\${dir_var} \"\${dir}\")
  endforeach()
  set(pc_prefix \"\${CMAKE_INSTALL_PREFIX}\")
  set(pc_dir \"\${pc_libdir}/pkgconfig\")
  foreach(name rireruve rireruve-cpp)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc_dir}/\${name}.pc\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${pc_dir}/\${name}.pc\")
    configure_file(\"${packaging_dir}/\${name}.pc.in\" \"\$ENV{DESTDIR}\${pc_dir}/\${name}.pc\" @ONLY)
  endforeach()
")
