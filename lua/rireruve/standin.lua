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
--
-- It is as strict as the tool: expectations never checked fail at the next reset, and the tool
-- fails the run for expectations still unchecked at its end; a second expect before a check is
-- refused; a nil or non-string text raises an error at the caller's line; replies of a replies
-- file stay for the operations a test's replies leave out; and, while `strict` is true (the
-- default), a reply that would draw a warning raises one.
local M = {strict = true}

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

-- An error at the line that called the function named, for an argument that is no text: an
-- undefined variable must not pass as an empty file.
local function needText(functionName, text)
  if type(text) ~= "string" then
    error("rireruve.standin." .. functionName .. ": the text of lines must be a string, not "
      .. type(text), 3)
  end
end

-- The differences a check shows in its message at most; the rest are counted.
local shownAtMost = 40

-- The replies for the requests from now on, written as a replies file: they take the place of
-- the replies in force for each operation they name, and the others stay, unless `options`
-- says {replace = true}. Each operation starts from its first line. Returns the tool's warnings
-- (fields the library would skip), a list; while M.strict is true, a warning raises an error.
function M.replies(text, options)
  needText("replies", text)
  if options ~= nil and type(options) ~= "table" then
    error("rireruve.standin.replies: options must be a table such as {replace = true}, not "
      .. type(options), 2)
  end
  local warnings = request((options and options.replace) and "replace-replies" or "replies", text)
  if M.strict and #warnings > 0 then
    error("rireruve.standin: the replies draw a warning (standin.strict = false takes them):\n  "
      .. table.concat(warnings, "\n  "), 2)
  end
  return warnings
end

-- The requests expected from now on, written as an expectations file. Refused while an earlier
-- expect is not checked yet.
function M.expect(text)
  needText("expect", text)
  request("expect", text)
end

-- The differences between the requests since expect and the expected ones, a list of lines
-- (empty when all agree); the expectations are used up.
function M.differences()
  local differences = request("check")  -- not a tail call, which would lose the caller's line
  return differences
end

-- True when the requests since expect were all as expected; the expectations are used up.
function M.held() return #request("check") == 0 end

-- Raises an error listing the differences, if there is one or more.
function M.check()
  local differences = request("check")
  if #differences == 0 then return end
  local shown = {}
  for i = 1, math.min(#differences, shownAtMost) do shown[i] = differences[i] end
  if #differences > shownAtMost then
    shown[#shown + 1] = "... and " .. (#differences - shownAtMost) .. " more, left out"
  end
  error("the requests differ from the expected ones:\n  " .. table.concat(shown, "\n  "), 2)
end

-- The tool's own replies again, and no expectations: for before_each, so that a test that
-- failed halfway leaves nothing to the next. Raises an error, once all is reset, when the
-- expectations given before were never checked.
function M.reset() request("reset") end

return M
