# Checks the built shared library from the outside, as a host's loader sees it:
#   cmake -DLIBRARY=path -DNM=nm -DREADELF=readelf [-DLUA_MODULE=OFF] [-DLUA_NEEDED=ON]
#         [-DSTATIC_CXX_RUNTIME=ON] [-DLIBCXX=ON] [-DVERSION_NODE=NAME] -P check_library_surface.cmake
# Every exported symbol belongs to the public API, the Lua entry points only where LUA_MODULE (ON
# unless given) says the library holds the module; a library without it refers to no Lua symbol at
# all. No JSON library is needed at run time, and a Lua library only when LUA_NEEDED says the
# host's own is recorded, by a name and not a path; with STATIC_CXX_RUNTIME no C++ runtime is needed. With LIBCXX the methods that take texts take
# libc++'s strings (its std::__1 namespace, std::__ndk1 in the NDK's build of it), so the build
# really used the runtime it stands in for. Every method's name carries the tag of the standard
# library it was built with, and with VERSION_NODE every exported name is of that version.
if(NOT DEFINED LUA_MODULE)
  set(LUA_MODULE ON)
endif()
# Mangled names: llvm-nm demangles no name that carries a symbol version.
if(LUA_MODULE)
  set(public_names "^(_ZNK?4Bean|_ZN13ZEDezizeRarav|_ZN8rireruve5owned8exchange|rireruve_version$|zarudod_uroza$|luaopen_rireruve$)")
else()
  set(public_names "^(_ZNK?4Bean|_ZN13ZEDezizeRarav|_ZN8rireruve5owned8exchange|rireruve_version$)")
endif()
if(LIBCXX)
  set(abi_tag "B13stdlib_libcxx")
else()
  set(abi_tag "B16stdlib_libstdcxx")
endif()
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE exported COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" exported "${exported}")
set(count 0)
foreach(line IN LISTS exported)
  if(line STREQUAL "")
    continue()
  endif()
  # "address type name".
  string(REGEX REPLACE "^[0-9a-fA-F]* +[A-Za-z] +" "" name "${line}")
  # The version's own entry, which nm lists as an absolute symbol.
  if(VERSION_NODE AND name STREQUAL VERSION_NODE)
    continue()
  endif()
  if(VERSION_NODE)
    if(NOT name MATCHES "@@${VERSION_NODE}$")
      message(SEND_ERROR "exported without the version ${VERSION_NODE}: ${name}")
    endif()
    string(REGEX REPLACE "@@[A-Z0-9_]+$" "" name "${name}")
  elseif(name MATCHES "@")
    message(SEND_ERROR "exported with a version, yet none was expected: ${name}")
  endif()
  if(NOT name MATCHES "${public_names}")
    message(SEND_ERROR "exported but not public: ${name}")
  endif()
  # The method's name, then its tags: _ZN13ZEDezizeRarav11readRogPortB16stdlib_libstdcxxEv.
  if(name MATCHES "^_ZNK?(4Bean|13ZEDezizeRarav|8rireruve5owned)[0-9]+[A-Za-z]+(B[0-9]+[a-z0-9_]+)*E" AND
     NOT CMAKE_MATCH_0 MATCHES "${abi_tag}")
    message(SEND_ERROR "a method without its standard library's tag ${abi_tag}: ${name}")
  endif()
  # std::__1 is libc++'s namespace (St3__1), std::__cxx11 libstdc++'s (St7__cxx11).
  if(name MATCHES "basic_string")
    if(LIBCXX AND NOT name MATCHES "St3__112basic_string")
      message(SEND_ERROR "built for libc++, yet takes another runtime's strings: ${name}")
    elseif(NOT LIBCXX AND name MATCHES "St3__1")
      message(SEND_ERROR "takes libc++'s strings, yet LIBCXX is off: ${name}")
    endif()
  endif()
  math(EXPR count "${count} + 1")
endforeach()
# Bean's three methods, ZEDezizeRarav's twenty-one, the exchange with its outcome, the run-time
# version, and the two entry points where the module is.
set(expected_count 26)
if(LUA_MODULE)
  set(expected_count 28)
endif()
if(NOT count EQUAL expected_count)
  message(SEND_ERROR "expected the ${expected_count} public symbols, found ${count}:\n${exported}")
endif()

if(NOT LUA_MODULE)
  execute_process(COMMAND ${NM} -D --undefined-only ${LIBRARY}
                  OUTPUT_VARIABLE undefined COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[ \n]luaL?_[A-Za-z_]+" lua_symbols "${undefined}")
  if(lua_symbols)
    message(SEND_ERROR "a library without the Lua module refers to Lua: ${lua_symbols}")
  endif()
endif()

execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "NEEDED[^\n]*" needed "${dynamic}")
set(lua_entries 0)
foreach(entry IN LISTS needed)
  if(entry MATCHES "lua")
    math(EXPR lua_entries "${lua_entries} + 1")
  endif()
  if(entry MATCHES "json" OR (entry MATCHES "lua" AND NOT LUA_NEEDED))
    message(SEND_ERROR "the library must not need ${entry}")
  endif()
  if(entry MATCHES "/")
    message(SEND_ERROR "a needed library named by a path of the build machine: ${entry}")
  endif()
  if(STATIC_CXX_RUNTIME AND entry MATCHES "libstdc\\+\\+|libc\\+\\+")
    message(SEND_ERROR "the C++ runtime is linked in, yet the library needs ${entry}")
  endif()
endforeach()
if(LUA_NEEDED AND NOT lua_entries EQUAL 1)
  message(SEND_ERROR "expected the host's Lua library among the needed ones: ${needed}")
endif()

message(STATUS "${count} exported symbols; needs: ${needed}")
