# Checks the built shared library from the outside, as a host's loader sees it:
#   cmake -DLIBRARY=path -DNM=nm -DREADELF=readelf [-DLUA_MODULE=OFF] [-DLUA_NEEDED=ON]
#         [-DSTATIC_CXX_RUNTIME=ON] [-DLIBCXX=ON] -P check_library_surface.cmake
# Every exported symbol belongs to the public API, the Lua entry points only where LUA_MODULE (ON
# unless given) says the library holds the module; a library without it refers to no Lua symbol at
# all. No JSON library is needed at run time, and a Lua library only when LUA_NEEDED says the
# host's own is recorded, by a name and not a path; with STATIC_CXX_RUNTIME no C++ runtime is needed. With LIBCXX the methods that take texts take
# libc++'s strings (its std::__1 namespace, std::__ndk1 in the NDK's build of it), so the build
# really used the runtime it stands in for.
if(NOT DEFINED LUA_MODULE)
  set(LUA_MODULE ON)
endif()
if(LUA_MODULE)
  set(public_names "^(Bean::|ZEDezizeRarav::|rireruve::owned::exchange\\(|rireruve_version$|zarudod_uroza$|luaopen_rireruve$)")
else()
  set(public_names "^(Bean::|ZEDezizeRarav::|rireruve::owned::exchange\\(|rireruve_version$)")
endif()
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
                OUTPUT_VARIABLE exported COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" exported "${exported}")
set(count 0)
foreach(line IN LISTS exported)
  if(line STREQUAL "")
    continue()
  endif()
  # "address type name"; the name may hold spaces.
  string(REGEX REPLACE "^[0-9a-fA-F]* +[A-Za-z] +" "" name "${line}")
  if(NOT name MATCHES "${public_names}")
    message(SEND_ERROR "exported but not public: ${name}")
  endif()
  if(name MATCHES "basic_string")
    if(LIBCXX AND NOT name MATCHES "std::__1::basic_string")
      message(SEND_ERROR "built for libc++, yet takes another runtime's strings: ${name}")
    elseif(NOT LIBCXX AND name MATCHES "std::__1::")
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
