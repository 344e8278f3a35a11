-- With no service listening every function still answers: the default reply's fields.
-- usage: LUA no_service_test.lua LIBRARY_PATH
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local t = require "support"
package.cpath = arg[1]:gsub("rireruve([^/]*)$", "?%1") .. ";" .. package.cpath
require "rireruve"
local pack = t.pack
local A = t.pack

local TWO_RESULTS = {
  { "openVPN", openVPN, A("a", "b") }, { "getVPN", getVPN, A("a", "b", nil, 1) },
  { "changeLink", changeLink, A("a", "b", "c") }, { "changeISP", changeISP, A("a", "b", "c") },
  { "unbind", unbind, A("a", "b", "c") }, { "addNote", addNote, A("a", "b", "c", "d") },
  { "closeRUZIZ", closeRUZIZ, A() }, { "getRUZIZStatus", getRUZIZStatus, A() },
  { "changeDynamicIP", changeDynamicIP, A() }, { "switchForVPN", switchForVPN, A(1) },
  { "NetworkFiltering", NetworkFiltering, A({ "a" }) }, { "limitedAppName", limitedAppName, A({ "a" }) },
}
for _, row in ipairs(TWO_RESULTS) do
  t.expectResults(row[1], pack(row[2](t.unpack(row[3], 1, row[3].n))), pack(false, ""))
end
t.expectResults("RUZIZVersions", pack(RUZIZVersions()), pack(""))
-- x is -1 in a reply the service did not fill, hence true.
t.expectResults("getBalance", pack(getBalance("u", "p")), pack(false, "", "", "", true))
t.expectResults("VPNSOVersion", pack(VPNSOVersion()), pack("1.0.1"))
t.finish()
