# Checks that the built shared library can be mapped on a device with pages of PAGE_SIZE bytes:
#   cmake -DLIBRARY=path -DREADELF=readelf -DPAGE_SIZE=16384 -P check_page_alignment.cmake
# Every loadable segment is aligned to at least that size, and its file offset and address agree
# modulo it, as mmap needs.
execute_process(COMMAND ${READELF} -lW ${LIBRARY} OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "LOAD +0x[0-9a-fA-F]+ +0x[0-9a-fA-F]+ [^\n]*" segments "${headers}")
if(segments STREQUAL "")
  message(FATAL_ERROR "no loadable segment in:\n${headers}")
endif()
foreach(segment IN LISTS segments)
  if(NOT segment MATCHES "^LOAD +(0x[0-9a-fA-F]+) +(0x[0-9a-fA-F]+) .* (0x[0-9a-fA-F]+)$")
    message(FATAL_ERROR "unreadable program header: ${segment}")
  endif()
  set(offset ${CMAKE_MATCH_1})
  set(address ${CMAKE_MATCH_2})
  set(align ${CMAKE_MATCH_3})
  math(EXPR align "${align}")
  math(EXPR misfit "(${offset} - ${address}) % ${PAGE_SIZE}")
  if(align LESS PAGE_SIZE OR NOT misfit EQUAL 0)
    message(SEND_ERROR "segment not mappable with ${PAGE_SIZE}-byte pages: ${segment}")
  endif()
endforeach()
list(LENGTH segments count)
message(STATUS "${count} loadable segments, each aligned for ${PAGE_SIZE}-byte pages")
