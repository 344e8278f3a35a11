# Checks that a test's labels are checked when the project is configured: a test with known labels
# configures, and one with a misspelt label, none, or one added without the helpers fails, saying
# which test and why.
#   cmake -DREGISTRATION=path/registration.cmake -DWORK=dir -P check_test_labels.cmake
cmake_minimum_required(VERSION 3.22)
set(cases
    "known|"
    "misspelt|\"dosc\" is no test label"
    "none|case has no LABELS"
    "bare|test case has no LABELS"
    "relabelled|test case: \"dosc\" is no test label"
    "bare_below|test case_below has no LABELS")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 expected)
  file(REMOVE_RECURSE "${WORK}/${name}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR}/test_labels -B ${WORK}/${name}
                          -DCASE=${name} -DREGISTRATION=${REGISTRATION}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(expected STREQUAL "")
    if(NOT status EQUAL 0)
      message(SEND_ERROR "${name}: the project did not configure:\n${output}")
    endif()
  elseif(status EQUAL 0)
    message(SEND_ERROR "${name}: the project configured")
  elseif(NOT output MATCHES "${expected}")
    message(SEND_ERROR "${name}: configure failed without saying '${expected}':\n${output}")
  endif()
endforeach()
