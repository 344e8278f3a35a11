# How a test is registered: with the labels that say what can break it, so that a build that
# changes one thing builds and runs only the tests that thing can break:
# `cmake --build DIR --target tests-LABEL`, then `ctest --test-dir DIR -L '^LABEL$'`.
#   library  the shared module as it is linked: the NDK-like builds link it otherwise
#   lua      Lua's headers, library or interpreter: a build for another Lua
#   tool     the stand-in tool
#   oracle   JsonCpp's reader, which the libc++ build leaves out
#   docs     a document or a script held to what it says
#   reader   the reply reader, whose block search the target's vector unit decides: a build that
#            differs from another in that alone
#   headers  the public headers as a host's compiler reads them
#   unit     the library's own code, which nothing above decides
#   fuzz     a fuzz target's corpus run (the fuzz targets' helper gives it)
# Every test takes at least one; a label not in this table fails configure.
set(rireruve_test_labels library lua tool oracle docs reader headers unit fuzz)
foreach(label ${rireruve_test_labels})
  add_custom_target(tests-${label})
endforeach()

# Fails configure unless `what` has labels and each is one of the table's.
function(rireruve_check_labels what)
  if(ARGC LESS 2)
    message(FATAL_ERROR "${what} has no LABELS: name what can break it, from: ${rireruve_test_labels}")
  endif()
  foreach(label ${ARGN})
    if(NOT label IN_LIST rireruve_test_labels)
      message(FATAL_ERROR "${what}: \"${label}\" is no test label; the labels are: ${rireruve_test_labels}")
    endif()
  endforeach()
endfunction()

# Each label's target builds the programs its tests run.
function(rireruve_label_programs labels)
  foreach(label ${labels})
    if(ARGN)
      add_dependencies(tests-${label} ${ARGN})
    endif()
  endforeach()
endfunction()

# One test executable per concern, each test registered on its own for `ctest -j`.
# Tests that serve the exported methods' own fixed port, or need nothing listening there, say
# EXPORTED_PORT: each process runs in a network namespace of its own (private_network.h), and is
# skipped, saying why, where it cannot have one.
#   rireruve_test(name [EXPORTED_PORT] sources... LABELS labels...)
function(rireruve_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "EXPORTED_PORT" "" "LABELS")
  rireruve_check_labels(${name} ${arg_LABELS})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE rireruve_test_support)
  rireruve_common_warnings(${name})
  # A test's own code is optimised as the sanitizer builds optimise it, not as the library is:
  # at -O2 the tests were the slowest part of every build. The library they link keeps its flags.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>)
  if(arg_EXPORTED_PORT)
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/exported_port_main.cpp)
    target_link_libraries(${name} PRIVATE GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30)
  # The program's tests are known once it is built, so ctest labels them from the list of their
  # names that the discovery leaves, after the discovery's own file has run.
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_file}" "if(${name}_TESTS)
  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${arg_LABELS}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
  rireruve_label_programs("${arg_LABELS}" ${name})
endfunction()

# A test that runs a command, labelled; the programs it names as its command or in `$<TARGET_...>`
# expressions are what its labels' targets build, with NEEDS for those it finds by other means.
#   rireruve_add_test(NAME name LABELS labels... [NEEDS targets...] COMMAND command...)
function(rireruve_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME" "LABELS;NEEDS;COMMAND")
  rireruve_check_labels(${arg_NAME} ${arg_LABELS})
  add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND})
  set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS}")
  set_property(GLOBAL APPEND PROPERTY rireruve_labelled_tests ${arg_NAME})
  set(programs ${arg_NEEDS})
  list(GET arg_COMMAND 0 command)
  if(TARGET ${command})
    list(APPEND programs ${command})
  endif()
  foreach(word ${arg_COMMAND})
    string(REGEX MATCHALL "\\$<TARGET_[A-Z_]+:[^>]+>" expressions "${word}")
    foreach(expression ${expressions})
      string(REGEX REPLACE "^\\$<TARGET_[A-Z_]+:([^>]+)>$" "\\1" program "${expression}")
      list(APPEND programs ${program})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES programs)
  rireruve_label_programs("${arg_LABELS}" ${programs})
endfunction()

# A program's command line as a C initializer list of strings, through the cross build's emulator,
# for a test that starts the program itself: the definition `macro` of `test`.
function(rireruve_program_definition test macro program)
  set(command ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:${program}>")
  list(TRANSFORM command PREPEND "\"")
  list(TRANSFORM command APPEND "\"")
  list(JOIN command ", " command)
  target_compile_definitions(${test} PRIVATE "${macro}=${command}")
  add_dependencies(${test} ${program})
endfunction()

# Fails configure if a test of `directory` or of a folder below it was registered without the
# helpers above, or was given a label the table does not have afterwards.
function(rireruve_check_every_test_labelled directory)
  get_property(labelled GLOBAL PROPERTY rireruve_labelled_tests)
  get_property(tests DIRECTORY ${directory} PROPERTY TESTS)
  foreach(test ${tests})
    if(NOT test IN_LIST labelled)
      message(FATAL_ERROR "test ${test} has no LABELS: register it with rireruve_test or rireruve_add_test, naming what can break it")
    endif()
    if(directory STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      get_test_property(${test} LABELS labels)
      rireruve_check_labels("test ${test}" ${labels})
    endif()
  endforeach()
  get_property(folders DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(folder ${folders})
    rireruve_check_every_test_labelled(${folder})
  endforeach()
endfunction()
