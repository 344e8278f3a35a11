-- A module built for another Lua, loaded into this interpreter: it must not open. Either the
-- loader refuses it for want of a symbol, or both entry points raise a Lua error naming both
-- versions, before any global is set.
-- usage: LUA version_mismatch_test.lua LIBRARY_PATH BUILT_FOR (e.g. 5.3)
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local t = require "support"
local library, builtFor = assert(arg[1], "library path expected"), assert(arg[2], "version expected")
local function versionNumber(version) return (version:gsub("^(%d)%.(%d)$", "%10%2")) end
local theirs, ours = versionNumber(builtFor), versionNumber(_VERSION:match("%d%.%d"))

for _, entry in ipairs { "zarudod_uroza", "luaopen_rireruve" } do
  local open, loadError = package.loadlib(library, entry)
  if not open then
    t.expect(entry .. " refused at load", type(loadError) == "string", tostring(loadError))
    print(entry .. ": refused at load: " .. loadError)
  else
    local ok, message = pcall(open, "rireruve", library)
    t.expect(entry .. " raises", not ok, "opened a module built for " .. builtFor)
    message = tostring(message)
    t.expect(entry .. " names both versions", message:find(theirs, 1, true) and message:find(ours, 1, true),
             message)
    t.expect(entry .. " sets no global", openVPN == nil and ruziz == nil)
    print(entry .. ": " .. message)
  end
end
t.finish()
