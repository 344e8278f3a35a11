-- Loading the module both ways a host can: the host's entry point through package.loadlib, called
-- with the arguments require would pass, and a stock require through package.cpath.
-- usage: lua5.2 loading_test.lua LIBRARY_PATH
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local t = require "support"
local library = assert(arg[1], "library path expected")

local NAMES = { "unbind", "addNote", "getBalance", "changeISP", "changeLink", "getVPN", "openVPN",
                "RUZIZVersions", "VPNSOVersion", "closeRUZIZ", "getRUZIZStatus", "changeDynamicIP",
                "NetworkFiltering", "limitedAppName", "switchForVPN" }

local function expectGlobals(how)
  for _, name in ipairs(NAMES) do
    t.expect(how .. ": " .. name, type(_G[name]) == "function", "not a global function")
  end
end

-- A global of the same name that existed before is replaced.
openVPN = "old value"

local open = assert(package.loadlib(library, "zarudod_uroza"))
local result = t.pack(open("rireruve", library))
t.expectResults("entry point result", result, t.pack(library))
t.expect("ruziz after loadlib", ruziz == library, "ruziz is " .. tostring(ruziz))
expectGlobals("loadlib")
t.expectResults("a loaded function works", t.pack(VPNSOVersion()), t.pack("1.0.1"))

-- Called again it registers everything anew, and keeps whatever value is on top.
for _, name in ipairs(NAMES) do _G[name] = nil end
t.expectResults("entry point with another value", t.pack(open(42)), t.pack(42))
t.expect("ruziz holds the top value", ruziz == 42)
expectGlobals("second call")

for _, name in ipairs(NAMES) do _G[name] = nil end
ruziz = nil
package.cpath = library:gsub("lib[^/]*$", "lib?.so") .. ";" .. package.cpath
local file = package.searchpath("rireruve", package.cpath)
local module = require "rireruve"
t.expect("require returns the file name", module == file, "got " .. tostring(module))
t.expect("ruziz is the file name, a string", type(ruziz) == "string" and ruziz == file)
expectGlobals("require")
t.expect("no table of functions", rireruve == nil and type(package.loaded.rireruve) == "string")

t.finish()
