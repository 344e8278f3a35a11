# A native program that links the Lua module by the names a C++ user reaches for first (-lrireruve,
# pkg-config rireruve, rireruve::rireruve) fails on the module's Lua symbols, which only a host's
# interpreter gives, and nothing in those errors says which library it wanted. GNU ld and gold
# print the text of a library's section .gnu.warning.SYMBOL at every reference that an object of
# the program makes to SYMBOL: so the module carries one for each method of the C++ API, naming the
# library such a program links. A Lua host, which calls only the entry points, sees none; lld
# prints none at all. The sections are added to the linked library (cmake/AddLinkWarnings.cmake):
# in its own link, its objects' calls into the API would print them. They are never loaded.
#   rireruve_native_link_warnings(target)
function(rireruve_native_link_warnings target)
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_NM)
    message(FATAL_ERROR "The Lua module is given its link warnings with objcopy and nm, and CMake found no objcopy or no nm for this compiler: install binutils, or set CMAKE_OBJCOPY and CMAKE_NM")
  endif()
  # No semicolon: the text is one argument of the command below.
  set(text "$<TARGET_LINKER_FILE_NAME:${target}> is the Lua module, for a host that embeds Lua: a program without Lua links librireruve-cpp.so instead (CMake rireruve::cpp, pkg-config rireruve-cpp, -lrireruve-cpp)")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DNM=${CMAKE_NM}
            -DOBJCOPY=${CMAKE_OBJCOPY} "-DTEXT=${text}"
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${target}-link-warnings
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/AddLinkWarnings.cmake
    VERBATIM)
endfunction()
