# Both libraries in one process: the C++ library loaded first, into the global scope (LD_PRELOAD),
# then Lua and the module, as a host that links a native component and loads the module would. The
# module's calls of the C++ API must bind to its own copy, never to the other library's, whose
# symbols share their names but not their version:
#   cmake -DCHECK=module_loading_check -DMODULE=librireruve.so -DCPP_LIBRARY=librireruve-cpp.so
#         -DLUA_LIBRARY=liblua.so -P check_two_libraries.cmake
# glibc's loader reports each binding with LD_DEBUG=bindings.
execute_process(COMMAND ${CMAKE_COMMAND} -E env "LD_PRELOAD=${CPP_LIBRARY}" LD_DEBUG=bindings LD_BIND_NOW=1
                        # A sanitized build's library would otherwise come before the sanitizer.
                        "ASAN_OPTIONS=$ENV{ASAN_OPTIONS}:verify_asan_link_order=0"
                        ${CHECK} ${MODULE} ${LUA_LIBRARY} global answers
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE bindings)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the module did not answer beside the C++ library: ${output}")
endif()
get_filename_component(module_name "${MODULE}" NAME)
get_filename_component(cpp_name "${CPP_LIBRARY}" NAME)
string(REPLACE "." "\\." module_name "${module_name}")
string(REPLACE "." "\\." cpp_name "${cpp_name}")
string(REGEX MATCHALL "binding file [^\n]*${module_name}[^\n]* to [^\n]*${cpp_name}[^\n]*" crossed "${bindings}")
if(crossed)
  string(REPLACE ";" "\n" crossed "${crossed}")
  message(SEND_ERROR "the module's calls bind to the other library:\n${crossed}")
endif()
# The loader did report the module's own bindings, so that the absence above means something.
string(REGEX MATCHALL "binding file [^\n]*${module_name}[^\n]* to [^\n]*${module_name}[^\n]*ZEDezizeRarav" own "${bindings}")
if(NOT own)
  message(SEND_ERROR "no binding of the module's calls to itself was reported:\n${bindings}")
endif()
