# The Lua versions the module can be built for, and the one a build is for unless told otherwise:
# read by cmake/LuaVersion.cmake, and by the scripts through scripts/lib/cmake-variable.cmake.
set(rireruve_lua_versions 5.1 5.2 5.3 5.4 luajit)
set(rireruve_default_lua_version 5.2)
