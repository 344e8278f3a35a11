-- The editor definitions against the module and its reference: every function of the module's
-- table is defined, with as many parameters as docs/lua.md lists for it, ruziz too, and nothing
-- else; the definitions' own module table holds the same fifteen names. The module's own fields,
-- which are no globals, are defined as fields of that table, and docs/lua.md names each.
-- usage: LUA definitions_test.lua LIBRARY_PATH DEFINITIONS_FILE LUA_REFERENCE
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local t = require "support"
local library = assert(arg[1], "library path expected")
local function contents(path)
  local file = assert(io.open(path, "rb"))
  local text = file:read("*a")
  file:close()
  return text
end
local definitions = contents(assert(arg[2], "definitions file expected"))
local reference = contents(assert(arg[3], "docs/lua.md expected"))

package.cpath = library:gsub("rireruve([^/]*)$", "?%1") .. ";" .. package.cpath
local module = require "rireruve"

-- The parameters of each row of the reference's function table: its "Arguments" column names
-- positions before a colon, in parts split by ";" ("1, 2: text; 4: integer", "1 to 4: text",
-- "none"); the highest is the count.
local documented = {}
for name, arguments in reference:gmatch("\n| `([%w_]+)` | [^|]* | ([^|]*) |") do
  local count = 0
  for part in arguments:gmatch("[^;]+") do
    for position in (part:match("^([^:]*):") or ""):gmatch("%d+") do
      count = math.max(count, tonumber(position))
    end
  end
  documented[name] = count
end

local defined = {}
for name, parameters in definitions:gmatch("\nfunction ([%w_]+)%(([^)]*)%)") do
  local count = 0
  for _ in parameters:gmatch("[%w_]+") do count = count + 1 end
  t.expect("defined once: " .. name, defined[name] == nil, "defined twice")
  defined[name] = count
end

local inTable = {}
for name, value in definitions:gmatch("\n    ([%w_]+) = ([%w_]+),") do
  t.expect("the definitions' table: " .. name, name == value, "holds " .. value)
  inTable[name] = true
end

-- The module's own fields: defined on the definitions' table, documented, no globals.
local moduleFields = {}
for name in definitions:gmatch("\nfunction rireruve%.([%w_]+)%(") do moduleFields[name] = true end
local fields = 0
for name in pairs(moduleFields) do
  fields = fields + 1
  t.expect("a field of the module: " .. name, type(module[name]) == "function", "not in the module's table")
  t.expect("no global: " .. name, _G[name] == nil, "a global")
  t.expect("documented: " .. name, reference:find("`rireruve." .. name .. "(", 1, true) ~= nil, "not in docs/lua.md")
end
t.expect("the module's two fields", fields == 2, tostring(fields))

local functions = 0
for name, value in pairs(module) do
  if not moduleFields[name] then
    functions = functions + 1
    t.expect("a function: " .. name, type(value) == "function", type(value))
    t.expect("documented: " .. name, documented[name] ~= nil, "no row in docs/lua.md")
    t.expect("defined: " .. name, defined[name] ~= nil, "not in the definitions")
    t.expect("in the definitions' table: " .. name, inTable[name], "missing")
    if documented[name] and defined[name] then
      t.expect("parameters of " .. name, defined[name] == documented[name],
               defined[name] .. " defined, " .. documented[name] .. " documented")
    end
  end
end
t.expect("fifteen functions", functions == 15, tostring(functions))
for name in pairs(defined) do t.expect("a function of the module: " .. name, module[name] ~= nil, "defined only") end
for name in pairs(inTable) do t.expect("in the module's table: " .. name, module[name] ~= nil, "defined only") end
t.expect("ruziz defined", definitions:find("\n%-%-%-@type any\nruziz = nil\n") ~= nil, "missing")

t.finish()
