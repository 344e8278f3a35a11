# Gives a linked library a section .gnu.warning.NAME holding TEXT for every exported method of the
# C++ API (Bean's and ZEDezizeRarav's), which GNU ld and gold print where a program calls it
# (cmake/NativeLinkWarnings.cmake says why):
#   cmake -DLIBRARY=path -DNM=nm -DOBJCOPY=objcopy -DTEXT=text -DWORK=dir -P AddLinkWarnings.cmake
# The linker matches the section's name to the symbol's name without its version, as a program's
# reference names it. Fails when the library exports no such method: the list was misread.
execute_process(COMMAND ${NM} -D --defined-only -P ${LIBRARY}
                OUTPUT_VARIABLE exported COMMAND_ERROR_IS_FATAL ANY)
# nm -P: "name type value size", the name with its version, which an older nm leaves out.
# Mangled names: llvm-nm demangles no name that carries a version.
string(REGEX MATCHALL "(^|\n)_ZNK?(4Bean|13ZEDezizeRarav)[^@ \n]*" methods "${exported}")
if(NOT methods)
  message(FATAL_ERROR "${LIBRARY} exports no method of Bean or ZEDezizeRarav:\n${exported}")
endif()
file(MAKE_DIRECTORY "${WORK}")
# The linker prints the section's bytes as they are, up to its end.
file(WRITE "${WORK}/text" "${TEXT}")
# Ninja may run this again on a library it did not link again (with the soname's link): the
# sections it has are replaced.
set(sections --remove-section=.gnu.warning.*)
foreach(method IN LISTS methods)
  string(STRIP "${method}" method)
  list(APPEND sections --add-section ".gnu.warning.${method}=${WORK}/text")
endforeach()
execute_process(COMMAND ${OBJCOPY} ${sections} ${LIBRARY} COMMAND_ERROR_IS_FATAL ANY)
