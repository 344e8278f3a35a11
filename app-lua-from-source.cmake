# lua/CMakeLists.txt: Lua from its sources, a shared library of the app
file(GLOB lua_sources "${CMAKE_CURRENT_SOURCE_DIR}/src/*.c")
list(REMOVE_ITEM lua_sources  # the stand-alone interpreter and compiler
     "${CMAKE_CURRENT_SOURCE_DIR}/src/lua.c" "${CMAKE_CURRENT_SOURCE_DIR}/src/luac.c")
add_library(lua SHARED ${lua_sources})
target_compile_definitions(lua PRIVATE LUA_USE_POSIX LUA_USE_DLOPEN)
target_include_directories(lua PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include")
target_link_libraries(lua PRIVATE m dl)
