# The README's Lua example, as a user saves it (the lua block after its `ci: file example.lua`
# marker), run in the stock interpreter and in the example host against the same echoing service:
# both must print the same, and print what the example says they print.
#   cmake -DREADME=... -DRUNNER=... -DINTERPRETER=... -DHOST=... -DMODULE_PATH=... -DWORK=...
#         [-DPROGRAM_ENVIRONMENT=NAME=VALUE] -P check_readme_example.cmake
# MODULE_PATH is a package.cpath template that finds the built module by the name rireruve.
# PROGRAM_ENVIRONMENT (a sanitizer's runtime to preload) is given to the programs only: CMake
# itself hangs with a sanitizer's runtime preloaded.
file(READ "${README}" readme)
string(REGEX MATCH "<!-- ci: file example\\.lua -->\n```lua\n(.*)" example "${readme}")
if(NOT example)
  message(FATAL_ERROR "README.md holds no Lua block marked to be saved as example.lua")
endif()
string(FIND "${CMAKE_MATCH_1}" "\n```" end)
string(SUBSTRING "${CMAKE_MATCH_1}" 0 ${end} example)
file(WRITE "${WORK}/example.lua" "${example}\n")

foreach(program interpreter host)
  if(program STREQUAL "interpreter")
    set(command "${INTERPRETER}")
  else()
    set(command "${HOST}")
  endif()
  # The example's own package.cpath names build/default; from WORK that names nothing, and the
  # built module is found through LUA_CPATH instead.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "LUA_CPATH=${MODULE_PATH};;" "LUA_CPATH_5_2=${MODULE_PATH};;"
                          "LUA_CPATH_5_3=${MODULE_PATH};;" "LUA_CPATH_5_4=${MODULE_PATH};;" ${PROGRAM_ENVIRONMENT}
                          "${RUNNER}" ${command} example.lua
                  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(output MATCHES "skipped:")
    message("${output}")
    return()
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the example failed in the ${program} (${status}):\n${output}${errors}")
  endif()
  set(output_of_${program} "${output}")
endforeach()

if(NOT output_of_interpreter STREQUAL output_of_host)
  message(FATAL_ERROR "the example prints differently\nin the interpreter:\n${output_of_interpreter}\nin the host:\n${output_of_host}")
endif()
# The first lines the example shows: the module's version, then an answered openVPN.
if(NOT output_of_host MATCHES "^1\\.0\\.1\ntrue\t")
  message(FATAL_ERROR "the example does not print what the README says:\n${output_of_host}")
endif()
message(STATUS "the README's example prints the same in both:\n${output_of_host}")
