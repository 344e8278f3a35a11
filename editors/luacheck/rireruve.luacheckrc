-- The globals that the rireruve module sets, as a luacheck std named "rireruve": the fifteen
-- functions are read-only, ruziz, which a script may set as well, is writable, and the module's
-- own fields are known in package.loaded.rireruve. By default on top of Lua 5.2's own globals,
-- the device's Lua, so that 5.1's unpack, setfenv and loadstring are flagged; for a script meant
-- for another Lua, name that Lua's std with this one:
--   luacheck --config <this file> script.lua                           (the device: Lua 5.2)
--   luacheck --config <this file> --std lua54+rireruve script.lua      (lua51, lua53, luajit alike)
-- or, in a project's own .luacheckrc, copy the stds line and add "+rireruve" to its std.
stds.rireruve = {
  read_globals = {
    "unbind", "addNote", "getBalance", "changeISP", "changeLink", "getVPN", "openVPN",
    "RUZIZVersions", "VPNSOVersion", "closeRUZIZ", "getRUZIZStatus", "changeDynamicIP",
    "NetworkFiltering", "limitedAppName", "switchForVPN",
    -- The module's own fields, as a host's scripts reach them; require's table is a local.
    package = { fields = { loaded = { fields = { rireruve = { fields = { "settimeout", "outcome" } } } } } },
  },
  globals = { "ruziz" },
}
std = "lua52+rireruve"
