-- Loading the module both ways a host can: the host's entry point through package.loadlib, called
-- with the arguments require would pass, and a stock require through package.cpath.
-- usage: LUA loading_test.lua LIBRARY_PATH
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
-- The module's own fields reach the host's scripts through package.loaded, as no global.
local offered = package.loaded.rireruve
t.expect("the entry point offers the module's table", type(offered) == "table"
         and type(offered.settimeout) == "function" and type(offered.outcome) == "function"
         and offered.openVPN == openVPN, "package.loaded.rireruve is " .. tostring(offered))
t.expect("no global settimeout or outcome", settimeout == nil and outcome == nil)

-- Called again it registers everything anew, and keeps whatever value is on top.
for _, name in ipairs(NAMES) do _G[name] = nil end
t.expectResults("entry point with another value", t.pack(open(42)), t.pack(42))
t.expect("ruziz holds the top value", ruziz == 42)
expectGlobals("second call")

for _, name in ipairs(NAMES) do _G[name] = nil end
t.expect("a second call keeps the offered table", package.loaded.rireruve == offered)
ruziz = nil
-- So that require loads the module from its file, as a script without such a host does.
package.loaded.rireruve = nil
package.cpath = library:gsub("rireruve([^/]*)$", "?%1") .. ";" .. package.cpath
local searchpath = package.searchpath or function(name, path)  -- 5.1 has none
  for template in path:gmatch("[^;]+") do
    local file = template:gsub("%?", name)
    local handle = io.open(file)
    if handle then
      handle:close()
      return file
    end
  end
end
local file = searchpath("rireruve", package.cpath)
local module = require "rireruve"
t.expect("require returns a table", type(module) == "table" and package.loaded.rireruve == module,
         "got " .. tostring(module))
local fields = 0
for _ in pairs(module) do fields = fields + 1 end
t.expect("the table holds the fifteen functions and the module's two fields", fields == #NAMES + 2,
         fields .. " fields")
for _, name in ipairs(NAMES) do
  t.expect("module." .. name, type(module[name]) == "function" and module[name] == _G[name],
           "not the global function")
end
-- require passes the loader's file name after the module's name from 5.2 on; 5.1 passes the name
-- alone. ruziz holds the last of them.
local lastLoaderValue = _VERSION == "Lua 5.1" and "rireruve" or file
t.expect("ruziz is what require passed last", type(ruziz) == "string" and ruziz == lastLoaderValue,
         "ruziz is " .. tostring(ruziz))
expectGlobals("require")
t.expect("no global of the module's name", rireruve == nil)
t.expectResults("a function of the table works", t.pack(module.VPNSOVersion()), t.pack("1.0.1"))

t.finish()
