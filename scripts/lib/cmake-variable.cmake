# Prints, on standard output, the value of the variable NAME once the CMake file FILE has run, as
# CMake reads it, a list's items separated by spaces:
#   cmake -DFILE=path -DNAME=variable -P scripts/lib/cmake-variable.cmake
cmake_minimum_required(VERSION 3.22)
include("${FILE}")
if(NOT DEFINED ${NAME})
  message(FATAL_ERROR "${FILE} sets no ${NAME}")
endif()
list(JOIN ${NAME} " " value)
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${value}")
