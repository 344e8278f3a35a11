# Links a program built with another standard library, or another string layout, than the library's
# against it; the link must fail, naming the tag of the standard library the program was built with,
# so that the person reading it knows which build of the library the program wants:
#   cmake -DCOMPILER=c++ "-DFLAGS=-stdlib=libc++" -DTAG=stdlib_libcxx -DSOURCE=main.cpp
#         -DINCLUDES=dir;dir -DLIBRARY=librireruve-cpp.so -DWORK=dir -P check_stdlib_mismatch.cmake
# The same program, built as the library was (FLAGS empty), must link: the failure is the mismatch's.
# Exits with 77 (skipped) when COMPILER cannot build a program with FLAGS at all.
set(include_flags "")
foreach(dir IN LISTS INCLUDES)
  list(APPEND include_flags "-I${dir}")
endforeach()
file(MAKE_DIRECTORY "${WORK}")

file(WRITE "${WORK}/hello.cpp" "#include <string>\nint main() { return std::string(\"x\").size() == 1 ? 0 : 1; }\n")
execute_process(COMMAND ${COMPILER} -std=c++17 ${FLAGS} "${WORK}/hello.cpp" -o "${WORK}/hello"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(STATUS "skipped: ${COMPILER} ${FLAGS} builds no program here:\n${errors}")
  cmake_language(EXIT 77)
endif()

# link_consumer(flags result errors)
function(link_consumer flags result errors)
  execute_process(COMMAND ${COMPILER} -std=c++17 ${flags} ${include_flags} "${SOURCE}" "${LIBRARY}"
                          -o "${WORK}/consumer"
                  RESULT_VARIABLE status ERROR_VARIABLE output)
  set(${result} ${status} PARENT_SCOPE)
  set(${errors} "${output}" PARENT_SCOPE)
endfunction()

link_consumer("${MATCHING_FLAGS}" status errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "built as the library was, the program does not link:\n${errors}")
endif()
link_consumer("${FLAGS}" status errors)
if(status EQUAL 0)
  message(FATAL_ERROR "a program built with ${FLAGS} linked against a library built otherwise")
endif()
# Every method the program calls is missing under its tag, the string-free ones included.
foreach(method "ZEDezizeRarav::getQKCloseVpn[abi:${TAG}]()" "ZEDezizeRarav::setProxySwitch[abi:${TAG}](int)")
  string(FIND "${errors}" "${method}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "the link failed, but without naming ${method}:\n${errors}")
  endif()
endforeach()
