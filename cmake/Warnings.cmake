# Warning flags. The library's own code takes the strict set; tests, tools and benchmarks, which
# mostly call into frameworks, take the common one.
function(rireruve_common_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(RIRERUVE_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

function(rireruve_warnings target)
  rireruve_common_warnings(${target})
  target_compile_options(${target} PRIVATE -Wshadow -Wconversion -Wsign-conversion
                                           -Wnon-virtual-dtor -Wcast-qual -Wformat=2)
endfunction()
