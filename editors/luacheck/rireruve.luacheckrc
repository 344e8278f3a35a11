-- The globals that the rireruve module sets, as a luacheck std named "rireruve": the fifteen
-- functions are read-only, and ruziz, which a script may set as well, is writable.
--   luacheck --config <this file> script.lua
-- or, in a project's own .luacheckrc, copy the stds line and add "+rireruve" to its std.
stds.rireruve = {
  read_globals = {
    "unbind", "addNote", "getBalance", "changeISP", "changeLink", "getVPN", "openVPN",
    "RUZIZVersions", "VPNSOVersion", "closeRUZIZ", "getRUZIZStatus", "changeDynamicIP",
    "NetworkFiltering", "limitedAppName", "switchForVPN",
  },
  globals = { "ruziz" },
}
std = "max+rireruve"
