-- Per-test replies and checks for scripts tested under the stand-in tool, for any test framework
-- (busted's before_each and it, say). The tool runs the test command and tells it, through
-- RIRERUVE_STANDIN_CONTROL, the folder of its control channel: two named pipes, read and written
-- with io.open alone, so this works on Lua 5.1 to 5.4 and LuaJIT without sockets or exit statuses.
--
--   rireruve-standin --port 0 -- busted tests/login_test.lua
--
--   local standin = require "rireruve.standin"
--   before_each(standin.reset)
--   it("retries a reset connection", function()
--     standin.replies [[
--       openVPN reset
--       openVPN {"flag": true, "msg1": "connected"}
--     ]]
--     standin.expect [[
--       openVPN {"msg1": "alice"}
--       openVPN {"msg1": "alice"}
--     ]]
--     ...the script's code...
--     standin.check()   -- raises an error listing every difference
--   end)
local M = {}

local answers  -- kept open: the tool holds the pipe's other end while it lives

local function folder()
  local path = os.getenv("RIRERUVE_STANDIN_CONTROL")
  if path == nil or path == "" then
    error("rireruve.standin: no stand-in tool runs this process; start the tests under it: "
      .. "rireruve-standin --port 0 -- busted ...", 3)
  end
  return path
end

-- Sends one request and returns the answer's lines, or raises the tool's error message.
local function request(name, text)
  local path = folder()
  local out = assert(io.open(path .. "/requests", "wb"))
  if text then
    out:write(name, " ", tostring(#text), "\n", text)
  else
    out:write(name, "\n")
  end
  out:close()
  answers = answers or assert(io.open(path .. "/answers", "rb"))
  local head = answers:read("*l")
  if head == nil then error("rireruve.standin: the stand-in tool closed its control channel", 3) end
  local count = head:match("^ok (%d+)$")
  if not count then error("rireruve.standin: " .. (head:match("^error (.*)$") or head), 3) end
  local lines = {}
  for i = 1, tonumber(count) do lines[i] = answers:read("*l") end
  return lines
end

-- The replies for the requests from now on, written as a replies file; each operation starts
-- from its first line. Returns the tool's warnings (fields the library would skip), a list.
function M.replies(text) return request("replies", text) end

-- The requests expected from now on, written as an expectations file.
function M.expect(text) request("expect", text) end

-- The differences between the requests since expect and the expected ones, a list of lines
-- (empty when all agree); the expectations are used up.
function M.differences() return request("check") end

-- Raises an error listing the differences, if any.
function M.check()
  local differences = request("check")
  if #differences > 0 then
    error("the requests differ from the expected ones:\n  " .. table.concat(differences, "\n  "), 2)
  end
end

-- The tool's own replies again, and no expectations: for before_each, so that a test that
-- failed halfway leaves nothing to the next.
function M.reset() request("reset") end

return M
