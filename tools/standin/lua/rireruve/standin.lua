-- Per-test replies and checks for scripts tested under the stand-in tool, for any test framework
-- (busted's before_each and it, say). The tool runs the test command and tells it, through
-- RIRERUVE_STANDIN_CONTROL, the folder of its control channel: named pipes read and written with
-- the io library alone, so this works on Lua 5.1 to 5.4 and LuaJIT without sockets or exit
-- statuses (tools/standin/handler/control_channel.h describes the channel).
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
-- refused, and so is another process's expect, check or reset while they wait; a nil or non-string text raises an error at the caller's line; replies of a replies
-- file stay for the operations a test's replies leave out; and, while `strict` is true (the
-- default), a reply that would draw a warning raises one. standin.limit(seconds) bounds a test's
-- time, so that a test that waits or loops past it fails rather than hold up the suite.
local M = {strict = true}

local client, answers  -- this process's folder in the channel's, and its answers pipe, kept open

-- The tool's own limits: a request line (the pipe keeps a line of PIPE_BUF bytes whole among other
-- writers') and a text.
local line_limit, text_limit = 4096, 16 * 1024 * 1024

-- Raised from request, at the line of the test that called this module.
local function fail(message) error("rireruve.standin: " .. message, 4) end

local function folder()
  local path = os.getenv("RIRERUVE_STANDIN_CONTROL")
  if path == nil or path == "" then
    return nil, "no stand-in tool runs this process; start the tests under it: rireruve-standin --port 0 -- busted ..."
  end
  return path
end

local function file_text(path)
  local file = io.open(path, "rb")
  if not file then return nil end
  local text = file:read("*a")
  file:close()
  return text
end

local function shell_word(text) return "'" .. text:gsub("'", "'\\''") .. "'" end

-- The shell's tools run without what a test preloads into its Lua (a sanitizer's runtime, whose
-- leak check fails mktemp).
local function shell(command)
  local pipe = io.popen("LD_PRELOAD= ; " .. command)
  local output = pipe:read("*a")
  pipe:close()
  return output
end

-- A tool killed with SIGKILL may leave its folder behind, and a request to it would wait for ever:
-- the folder names the tool's process id and start time, which /proc/ID/stat shows while it lives.
local function check_tool(path)
  local tool = file_text(path .. "/tool")
  if not tool then return nil, "the stand-in tool is gone: its control folder " .. path .. " no longer exists" end
  local id, started = tool:match("^(%d+) (%d+)")
  local stat = id and file_text("/proc/" .. id .. "/stat")
  -- Field 22, the 20th after the command's name, which may hold blanks and parentheses.
  local now = stat and stat:match(".*%)" .. (" %S+"):rep(19) .. " (%d+)")
  if now == nil or now ~= started then
    shell("rm -rf " .. shell_word(path) .. " 2>&1")
    return nil, "the stand-in tool that made " .. path .. " is gone (it was killed); its control folder is removed"
  end
  return true
end

-- This process's own answers pipe: answers never reach another process, whoever else asks. The io
-- library makes no named pipe, so the shell's mktemp and mkfifo do, once per process.
local function client_folder(path)
  if client then return client end
  local made_path = shell("d=$(mktemp -d " .. shell_word(path .. "/client-XXXXXX") .. ") && "
    .. "mkfifo -m 600 \"$d/answers\" && printf %s \"$d\"")
  local name = made_path:match("/(client%-[%w]+)$")
  if not name then return nil, "cannot make a folder for this process's answers in " .. path end
  -- Read and write, so that opening never waits for the tool, and the tool's never for this.
  answers = assert(io.open(made_path .. "/answers", "r+b"))
  client = name
  return client
end

-- Sends one request and returns the answer's lines, or raises the tool's error message (unless it
-- starts with `tolerated`: then no lines), which `on_error` hears first.
local function request(name, text, tolerated, on_error)
  local path, why = folder()
  local alive, me
  if path then alive, why = check_tool(path) end
  if alive then me, why = client_folder(path) end
  if not me then fail(why) end
  local line = name .. " " .. me
  if text then
    if #text > text_limit then
      fail(("the text is %d bytes long, more than the %d a control request may carry"):format(#text, text_limit))
    end
    local file = assert(io.open(path .. "/" .. me .. "/text", "wb"))
    file:write(text)
    file:close()
    line = line .. " " .. #text
  end
  if #line >= line_limit then fail("the request \"" .. name .. "\" is longer than a control line may be") end
  local out = assert(io.open(path .. "/requests", "wb"))
  out:write(line, "\n")
  out:close()
  local head = answers:read("*l")
  if head == nil then fail("the stand-in tool closed its control channel") end
  local count = head:match("^ok (%d+)$")
  if not count then
    local message = head:match("^error (.*)$") or head
    if tolerated and message:sub(1, #tolerated) == tolerated then return {} end
    if on_error then on_error(message) end
    fail(message)
  end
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

-- An entry of the journal, a Lua table constructor that the tool wrote, read as data: in an
-- empty environment, as text only.
local function entry(text)
  local chunk, why
  if setfenv then  -- Lua 5.1 and LuaJIT
    chunk, why = loadstring("return " .. text, "=journal")
    if chunk then setfenv(chunk, {}) end
  else
    chunk, why = load("return " .. text, "=journal", "t", {})
  end
  if not chunk then fail("the tool sent a journal entry that is no Lua table: " .. why) end
  return chunk()
end

-- The requests since the last reset (or the start), in the order they came, as a spy's calls are
-- read: each a table of `number`, `at` (seconds since the tool started), `operation` (its wire
-- name), `call` (the Lua function that sends it), `request` (every field, as the service read
-- it), `sent` ("reply", a fault's words, or "nothing"), `reply` (the fields sent back, when a
-- reply was) and `line` (the replies line that answered; nil for the tool's own default), with
-- `file` true when that line is the replies file's, not the test's text's. Bytes that are no
-- request give `bad` (why) and `bytes` instead of the operation's fields.
function M.journal()
  local entries = {}
  for i, text in ipairs(request("journal")) do entries[i] = entry(text) end
  return entries
end

-- The hook that stops the test's own Lua code at its limit, while it is set, and whether it has
-- raised its error (the tool's word on the same limit, at the reset, is then said already).
local limit_hook, limit_raised

local function unhook()
  if limit_hook and debug.gethook() == limit_hook then debug.sethook() end
  if limit_hook and jit then jit.on() end
  limit_hook = nil
end

-- Bounds the test that calls it to `seconds` (with up to three decimals), so that it fails rather
-- than hold up the suite: at the limit the tool ends its waits (a delay, say: the call gets the
-- default reply) and closes every later request unanswered, the next check raises an error, and
-- so does the test's own Lua code (a loop that retries for ever), at its next thousand
-- instructions, unless another debug hook (a coverage tool's) was set already. Unseen by then, the
-- next reset raises it. The reset ends the limit; a new limit once it has run out is refused.
function M.limit(seconds)
  if type(seconds) ~= "number" or not (seconds >= 0.001 and seconds <= 86400) then
    -- A text "1" (from os.getenv, say) is named as a text: "not 1" would read as a refusal of 1.
    local given = (type(seconds) == "number" or seconds == nil) and tostring(seconds)
      or ("a " .. type(seconds) .. " (" .. tostring(seconds) .. ")")
    error("rireruve.standin.limit: the limit is a number of seconds from 0.001 to 86400, not "
      .. given, 2)
  end
  -- A limit set once the one before ran out is refused, saying so: the next reset need not again.
  request("limit", ("%.3f"):format(seconds), nil, function(message)
    limit_raised = limit_raised or message:find("a new limit does not undo that", 1, true) ~= nil
  end)
  limit_raised = false
  if debug.gethook() ~= nil and debug.gethook() ~= limit_hook then return end
  -- The processor's time is exact, the clock's whole seconds: a second more is never early.
  local cpu, wall = os.clock(), os.time()
  local said = ("rireruve.standin: the time limit of %s s that the test set (standin.limit) ran out")
    :format(("%.3f"):format(seconds):gsub("%.?0+$", ""))
  limit_hook = function()
    if os.clock() - cpu >= seconds or os.difftime(os.time(), wall) >= seconds + 1 then
      unhook()
      limit_raised = true
      error(said, 2)
    end
  end
  -- LuaJIT's compiled code calls no hook: its loops run in the interpreter while the limit holds.
  if jit then
    jit.off()
    jit.flush()
  end
  debug.sethook(limit_hook, "", 1000)
end

-- The tool's own replies again, no expectations, an empty journal and no time limit: for
-- before_each, so that a test that failed halfway leaves nothing to the next. Raises an error, once
-- all is reset, when the expectations given before were never checked, or the test before ran past
-- its limit unseen.
function M.reset()
  unhook()
  local seen = limit_raised
  limit_raised = false
  request("reset", nil, seen and "the time limit of " or nil)
end

return M
