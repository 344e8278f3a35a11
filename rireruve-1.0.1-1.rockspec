rockspec_format = "3.0"
package = "rireruve"
version = "1.0.1-1"
source = {
   url = "git+https://example.invalid/rireruve.git",
   tag = "v1.0.1",
}
description = {
   summary = "Lua functions that drive the device's local VPN and proxy service",
   detailed = [[
      Fifteen functions (openVPN, getBalance, switchForVPN, NetworkFiltering, ...), each one JSON
      request over a one-shot TCP connection to 127.0.0.1 and one reply. require "rireruve"
      returns a table of them and sets them as globals as well. See docs/lua.md.
   ]],
   license = "MIT",
}
dependencies = {
   "lua >= 5.1, < 5.5",
}
build = {
   type = "cmake",
   -- The module alone, for the Lua whose headers LuaRocks found (they decide the version), as
   -- the one file rireruve.so in the rock's library folder, with the test helper rireruve/standin.lua; no tests, benchmarks, tool or examples.
   variables = {
      CMAKE_BUILD_TYPE = "Release",
      CMAKE_INSTALL_PREFIX = "$(PREFIX)",
      RIRERUVE_LUA_INCLUDE_DIR = "$(LUA_INCDIR)",
      RIRERUVE_INSTALL_MODULE_ONLY = "ON",
      RIRERUVE_INSTALL_LUADIR = "$(LIBDIR)",
      -- The test helper for scripts run under the stand-in tool: require "rireruve.standin".
      RIRERUVE_INSTALL_LUA_SCRIPTDIR = "$(LUADIR)",
      -- README, docs/lua.md, CHANGELOG and LICENSE where `luarocks doc rireruve` finds them.
      CMAKE_INSTALL_DOCDIR = "$(PREFIX)/doc",
      RIRERUVE_BUILD_TESTS = "OFF",
      RIRERUVE_BUILD_BENCHMARKS = "OFF",
      RIRERUVE_BUILD_STANDIN = "OFF",
      RIRERUVE_BUILD_EXAMPLES = "OFF",
   },
}
