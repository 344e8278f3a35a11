-- Helpers shared by the Lua test scripts: checks that name the failing case, and the exact
-- request text the library must send, written independently of the library.
local M = {}

-- "参数传递有误！" in decimal escapes, which every Lua reads (5.1 knows no "\x").
M.ARGUMENT_ERROR = "\229\143\130\230\149\176\228\188\160\233\128\146\230\156\137\232\175\175\239\188\129"
M.failures = 0

local function show(value)
  if type(value) == "string" then return string.format("%q", value) end
  return tostring(value)
end

local function showAll(list)
  local parts = {}
  for i = 1, list.n do parts[i] = show(list[i]) end
  return "(" .. table.concat(parts, ", ") .. ")"
end

function M.pack(...) return { n = select("#", ...), ... } end
M.unpack = table.unpack or unpack  -- a global in 5.1 and LuaJIT

-- What Lua's own number-to-text conversion gives for a float with an integral value: 5.3 and
-- later, which have integers too, keep the float visible.
M.INTEGRAL_FLOAT_ONE = math.type and "1.0" or "1"

-- Compares the results of a call, count and types included, with the expected ones.
function M.expectResults(name, got, expected)
  local same = got.n == expected.n
  for i = 1, math.max(got.n, expected.n) do
    if got[i] ~= expected[i] or type(got[i]) ~= type(expected[i]) then same = false end
  end
  if not same then
    M.failures = M.failures + 1
    io.stderr:write(name, ": got ", showAll(got), ", expected ", showAll(expected), "\n")
  end
end

function M.expect(name, condition, detail)
  if not condition then
    M.failures = M.failures + 1
    io.stderr:write(name, ": ", detail or "failed", "\n")
  end
end

local function jsonString(text)
  local escapes = { ['"'] = '\\"', ["\\"] = "\\\\", ["\b"] = "\\b", ["\f"] = "\\f",
                    ["\n"] = "\\n", ["\r"] = "\\r", ["\t"] = "\\t" }
  return '"' .. text:gsub('[%z\1-\31"\\]', function(c)
    return escapes[c] or string.format("\\u%04X", c:byte())
  end) .. '"'
end

-- A request too long to come back whole in a reply comes back as its length and Adler-32 sums.
local ECHO_LIMIT = 3000
function M.summary(text)
  if #text <= ECHO_LIMIT then return text end
  local a, b = 1, 0
  for i = 1, #text do
    a = (a + text:byte(i)) % 65521
    b = (b + a) % 65521
  end
  return string.format("adler32:%d:%d:%d", #text, a, b)
end

-- The request text for `fields` over a new record's defaults, without the final line feed, as
-- the echo hands it back.
function M.request(fields)
  local f = setmetatable(fields, { __index = { msg1 = "", msg2 = "", msg3 = "", msg4 = "", msg5 = "",
                                               flag = false, x = -1, y = -1, width = -1, height = -1 } })
  return M.summary(string.format('{"flag":%s,"height":%d,"msg1":%s,"msg2":%s,"msg3":%s,"msg4":%s,"msg5":%s,'
                       .. '"type":%d,"width":%d,"x":%d,"y":%d}',
                       tostring(f.flag), f.height, jsonString(f.msg1), jsonString(f.msg2),
                       jsonString(f.msg3), jsonString(f.msg4), jsonString(f.msg5), f.type, f.width,
                       f.x, f.y))
end

-- How many requests the stand-in service has answered, this one included: getBalance hands
-- back msg2, where the echo puts the count.
function M.requestsSoFar()
  local _, _, count = getBalance("", "")
  return tonumber(count)
end

function M.finish()
  if M.failures > 0 then
    io.stderr:write(M.failures, " failed\n")
    os.exit(1)
  end
  print("all checks passed")
end

return M
