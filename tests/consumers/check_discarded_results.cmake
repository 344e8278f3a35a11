# Compiles discarded_result.cpp with each of its discarded calls, each of which must fail to compile
# under -Werror for an unused result, and once with every result used, which must compile:
#   cmake -DCOMPILER=c++ -DSOURCE=discarded_result.cpp -DINCLUDES=dir;dir -P check_discarded_results.cmake
set(include_flags "")
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags "-I${dir}")
endforeach()
set(flags -std=c++17 -fsyntax-only -Wall -Wextra -Werror ${include_flags})

execute_process(COMMAND ${COMPILER} ${flags} ${SOURCE} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "with every result used, the file does not compile:\n${errors}")
endif()

foreach(call RANGE 1 6)
  execute_process(COMMAND ${COMPILER} ${flags} -DDISCARDED=${call} ${SOURCE}
                  RESULT_VARIABLE status ERROR_VARIABLE errors)
  # GCC says "ignoring return value ... declared with attribute 'nodiscard'", clang "ignoring
  # return value of function declared with 'nodiscard' attribute".
  if(status EQUAL 0 OR NOT errors MATCHES "nodiscard")
    message(SEND_ERROR "discarded call ${call} compiles, or fails for another reason:\n${errors}")
  endif()
endforeach()
