# Which Lua library the module records as needed (RIRERUVE_LUA_LIBRARY), settled once the whole
# build has been read: an app may add its Lua before the library or after it, and only at the end
# of the top-level directory does every target of the build exist. The kind of each target is
# checked then, whatever the order, and on Android a prebuilt file is checked as the device's
# loader checks it.

# The fixes that the refusals name, into the caller's scope (the deferred call runs in the
# top-level directory's, which this file's own variables do not reach).
macro(rireruve_lua_fixes)
  string(CONCAT rireruve_lua_fix_shared
    "The app's Lua must be a shared library that the app and the library both record as needed: a "
    "SHARED library target built from its sources (add_library(lua SHARED ...)), or a prebuilt "
    "liblua.so per ABI as an IMPORTED SHARED target; or, for a host whose executable exports the "
    "Lua API or opens its Lua with RTLD_GLOBAL, leave RIRERUVE_LUA_LIBRARY empty.")
  string(CONCAT rireruve_lua_fix_soname
    "Link it with its own name as its soname (-Wl,-soname,liblua.so), as an APK holds each library "
    "by its plain file name and Android's loader looks a needed library up by exactly that name.")
endmacro()

# The shared library file that IMPORTED target `lua` stands for, into `out`.
function(rireruve_imported_file lua out)
  set(file "")
  if(CMAKE_BUILD_TYPE)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
    get_target_property(file ${lua} IMPORTED_LOCATION_${config})
  endif()
  if(NOT file)
    get_target_property(file ${lua} IMPORTED_LOCATION)
  endif()
  if(NOT file)
    get_target_property(configs ${lua} IMPORTED_CONFIGURATIONS)
    if(configs)
      list(GET configs 0 config)
      string(TOUPPER "${config}" config)
      get_target_property(file ${lua} IMPORTED_LOCATION_${config})
    endif()
  endif()
  if(NOT file)
    message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY names ${lua}, an IMPORTED target without a file "
                        "(IMPORTED_LOCATION): ${rireruve_lua_fix_shared}")
  endif()
  set(${out} "${file}" PARENT_SCOPE)
endfunction()

# The soname of shared library `file` into `out` ("" for none); fails for a file that is not a
# shared library, as an archive would be a second interpreter linked in.
function(rireruve_lua_file_soname file what out)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY: ${what}, ${file}, does not exist. "
                        "${rireruve_lua_fix_shared}")
  endif()
  file(READ "${file}" magic LIMIT 8 HEX)
  if(magic STREQUAL "213c617263683e0a")
    message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY: ${what}, ${file}, is a static archive: the library "
                        "would carry a second Lua of its own. ${rireruve_lua_fix_shared}")
  endif()
  if(NOT magic MATCHES "^7f454c46")
    # Not ELF (a host of another kind): nothing to read; the linker judges it.
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  if(NOT CMAKE_READELF)
    message(WARNING "RIRERUVE_LUA_LIBRARY: no readelf, so ${file} is linked unchecked")
    set(${out} "?" PARENT_SCOPE)
    return()
  endif()
  execute_process(COMMAND "${CMAKE_READELF}" -d -lW "${file}" OUTPUT_VARIABLE headers
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT headers MATCHES "LOAD")
    message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY: ${what}, ${file}, is not a shared library. "
                        "${rireruve_lua_fix_shared}")
  endif()
  set(soname "")
  if(headers MATCHES "Library soname: \\[([^]]*)\\]")
    set(soname "${CMAKE_MATCH_1}")
  endif()
  if(ANDROID)
    get_filename_component(name "${file}" NAME)
    # From API 23 bionic records a library without a soname by the path it was linked from, which
    # no device has; a versioned soname or one unlike the file's name is looked up in vain, as the
    # APK carries the file under its own lib*.so name.
    if(soname STREQUAL "")
      message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY: ${what}, ${file}, has no soname: Android's loader "
                          "refuses it from API 23. ${rireruve_lua_fix_soname}")
    elseif(NOT soname MATCHES "^lib[^/]*\\.so$" OR NOT soname STREQUAL name)
      message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY: ${what}, ${file}, has the soname ${soname}, which "
                          "the APK's ${name} does not answer to. ${rireruve_lua_fix_soname}")
    endif()
    if(RIRERUVE_16K_PAGES)
      string(REGEX MATCHALL "LOAD +[^\n]* (0x[0-9a-fA-F]+)\n" segments "${headers}\n")
      foreach(segment IN LISTS segments)
        string(REGEX MATCH "(0x[0-9a-fA-F]+)\n?$" align "${segment}")
        math(EXPR align "${CMAKE_MATCH_1}")
        if(align LESS 16384)
          message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY: ${what}, ${file}, is aligned for ${align}-byte "
                              "pages: a device with 16 KB pages cannot map it. Relink it from its "
                              "objects with -Wl,-z,max-page-size=16384, or set RIRERUVE_16K_PAGES "
                              "OFF for an app that runs on 4 KB pages only.")
        endif()
      endforeach()
    endif()
  endif()
  set(${out} "${soname}" PARENT_SCOPE)
endfunction()

# Links `target` with prebuilt file `file`: by the file itself when it has a soname, so that the
# link line (which the Android Gradle plugin reads for what to package) names the file and the
# soname is what is recorded; by name through its folder when it has none (allowed off Android),
# as by its path it would be recorded by that path.
function(rireruve_link_lua_file target file what)
  rireruve_lua_file_soname("${file}" "${what}" soname)
  add_library(rireruve_app_lua SHARED IMPORTED)
  set_target_properties(rireruve_app_lua PROPERTIES IMPORTED_LOCATION "${file}")
  if(soname STREQUAL "")
    set_target_properties(rireruve_app_lua PROPERTIES IMPORTED_NO_SONAME TRUE)
    get_filename_component(soname "${file}" NAME)
    set(soname "${soname} (its file name, as it has no soname)")
  endif()
  target_link_libraries(${target} PRIVATE rireruve_app_lua)
  message(STATUS "The Lua library recorded as needed: ${soname}, of ${what} ${file}")
endfunction()

# The soname CMake gives SHARED target `lua` of this build.
function(rireruve_target_soname lua out)
  get_target_property(name ${lua} OUTPUT_NAME)
  if(NOT name)
    set(name ${lua})
  endif()
  get_target_property(prefix ${lua} PREFIX)
  if(NOT prefix AND NOT prefix STREQUAL "")
    set(prefix "${CMAKE_SHARED_LIBRARY_PREFIX}")
  endif()
  get_target_property(suffix ${lua} SUFFIX)
  if(NOT suffix)
    set(suffix "${CMAKE_SHARED_LIBRARY_SUFFIX}")
  endif()
  get_target_property(soversion ${lua} SOVERSION)
  set(soname "${prefix}${name}${suffix}")
  if(soversion AND NOT CMAKE_PLATFORM_NO_VERSIONED_SONAME)
    string(APPEND soname ".${soversion}")
  endif()
  set(${out} "${soname}" PARENT_SCOPE)
endfunction()

# The items an INTERFACE target links, each checked as RIRERUVE_LUA_LIBRARY would be; fails unless
# at least one is a Lua library, and for anything that would be recorded by a path.
function(rireruve_check_lua_interface lua)
  get_target_property(items ${lua} INTERFACE_LINK_LIBRARIES)
  set(found "")
  foreach(item IN LISTS items)
    if(item MATCHES "^\\$<")
      message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY names ${lua}, an INTERFACE target that links "
                          "${item}, which is only known when the build is generated: name the "
                          "SHARED target or the file it stands for instead.")
    elseif(TARGET "${item}")
      get_target_property(type ${item} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        rireruve_check_lua_interface(${item})
      elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "UNKNOWN_LIBRARY")
        get_target_property(imported ${item} IMPORTED)
        get_target_property(no_soname ${item} IMPORTED_NO_SONAME)
        if(imported)
          rireruve_imported_file(${item} file)
          rireruve_lua_file_soname("${file}" "the file of ${item}" soname)
          if(soname STREQUAL "" AND NOT no_soname)
            message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY names ${lua}, whose ${file} has no soname "
                                "and would be recorded by its path. ${rireruve_lua_fix_soname}")
          endif()
        endif()
      else()
        message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY names ${lua}, an INTERFACE target that links "
                            "${item}, of type ${type}: the library would carry a second Lua of its own. "
                            "${rireruve_lua_fix_shared}")
      endif()
      list(APPEND found ${item})
    elseif(IS_ABSOLUTE "${item}")
      rireruve_lua_file_soname("${item}" "a file that ${lua} links" soname)
      if(soname STREQUAL "")
        message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY names ${lua}, whose ${item} has no soname and "
                            "would be recorded by its path. ${rireruve_lua_fix_soname}")
      endif()
      list(APPEND found ${item})
    endif()
  endforeach()
  if(found STREQUAL "")
    message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY names ${lua}, an INTERFACE target that links no "
                        "library target or file. ${rireruve_lua_fix_shared}")
  endif()
endfunction()

# The deferred half: `lua` is what RIRERUVE_LUA_LIBRARY said, read when the build is complete.
function(rireruve_settle_lua_link target lua)
  rireruve_lua_fixes()
  if(TARGET "${lua}")
    get_target_property(aliased ${lua} ALIASED_TARGET)
    if(aliased)
      set(lua ${aliased})
    endif()
    get_target_property(type ${lua} TYPE)
    get_target_property(imported ${lua} IMPORTED)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
      # Linked in, its objects would be a second interpreter inside the library, working on the
      # app's lua_State with its own copy of Lua's internals: Lua 5.2 stops every script with
      # "multiple Lua VMs detected", Lua 5.1 and LuaJIT corrupt memory.
      message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY names ${lua}, of type ${type}: the library would "
                          "carry a second Lua of its own. ${rireruve_lua_fix_shared}")
    elseif(imported AND (type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "UNKNOWN_LIBRARY"))
      rireruve_imported_file(${lua} file)
      rireruve_link_lua_file(${target} "${file}" "the file of the IMPORTED target ${lua},")
    elseif(type STREQUAL "SHARED_LIBRARY")
      rireruve_target_soname(${lua} soname)
      target_link_libraries(${target} PRIVATE ${lua})
      message(STATUS "The Lua library recorded as needed: ${soname}, of the SHARED target ${lua}")
    elseif(type STREQUAL "INTERFACE_LIBRARY")
      rireruve_check_lua_interface(${lua})
      target_link_libraries(${target} PRIVATE ${lua})
      message(STATUS "The Lua library recorded as needed: the sonames of what the INTERFACE "
                     "target ${lua} links")
    else()
      message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY names ${lua}, of type ${type}, which cannot be "
                          "linked against. ${rireruve_lua_fix_shared}")
    endif()
  elseif(IS_ABSOLUTE "${lua}")
    rireruve_link_lua_file(${target} "${lua}" "the file")
  else()
    # A name for -l, taken as the file the linker would find for it, so that it is checked as
    # a file is.
    find_library(RIRERUVE_LUA_LIBRARY_FILE NAMES "${lua}" NO_CACHE)
    if(NOT RIRERUVE_LUA_LIBRARY_FILE)
      message(FATAL_ERROR "RIRERUVE_LUA_LIBRARY names ${lua}, which is neither a target of this "
                          "build (seen from its top-level directory: an IMPORTED target must be "
                          "GLOBAL) nor a file, nor a library the linker finds as -l${lua}. "
                          "${rireruve_lua_fix_shared}")
    endif()
    rireruve_link_lua_file(${target} "${RIRERUVE_LUA_LIBRARY_FILE}" "-l${lua}, found as")
  endif()
endfunction()

#   rireruve_link_lua(target): `target` records RIRERUVE_LUA_LIBRARY as needed, settled at the end
#   of the top-level directory.
function(rireruve_link_lua target)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL rireruve_settle_lua_link [[${target}]] [[${RIRERUVE_LUA_LIBRARY}]])")
endfunction()
