# Checks the built shared library from the outside, as a host's loader sees it:
#   cmake -DLIBRARY=path -DNM=nm -DREADELF=readelf -P check_library_surface.cmake
# Every exported symbol belongs to the public API, and no Lua or JSON library is needed at run time.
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
  if(NOT name MATCHES "^(Bean::|ZEDezizeRarav::|zarudod_uroza$|luaopen_rireruve$)")
    message(SEND_ERROR "exported but not public: ${name}")
  endif()
  math(EXPR count "${count} + 1")
endforeach()
# Two Bean methods, nineteen ZEDezizeRarav methods, two entry points.
if(NOT count EQUAL 23)
  message(SEND_ERROR "expected the 23 public symbols, found ${count}:\n${exported}")
endif()

execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "NEEDED[^\n]*" needed "${dynamic}")
foreach(entry IN LISTS needed)
  if(entry MATCHES "lua|json")
    message(SEND_ERROR "the library must not need ${entry}")
  endif()
endforeach()
message(STATUS "${count} exported symbols; needs: ${needed}")
