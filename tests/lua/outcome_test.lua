-- How each call ended, as rireruve.outcome() tells it, and the limit of rireruve.settimeout: in
-- the world the runner made (tests/CMakeLists.txt names the runner's options for each MODE).
--   served         the stand-in tool's own service, answering from outcome_replies.txt, with at
--                  most 64 descriptors for the interpreter
--   refused        nothing listens on the port
--   no_port        the port file names no port
--   not_permitted  the interpreter may make no IPv4 socket
-- Every word seen must be one of docs/lua.md's.
-- usage: LUA outcome_test.lua LIBRARY_PATH MODE LUA_REFERENCE
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local t = require "support"
package.cpath = arg[1]:gsub("rireruve([^/]*)$", "?%1") .. ";" .. package.cpath
local mode = assert(arg[2], "mode expected")
local referenceFile = assert(io.open(assert(arg[3], "docs/lua.md expected"), "rb"))
local reference = referenceFile:read("*a")
referenceFile:close()
local rireruve = require "rireruve"
local pack, A = t.pack, t.pack

local documented = {}
local block = reference:match("<!%-%- ci: file outcomes%.txt %-%->\n```text\n(.-)```")
for word in (block or ""):gmatch("([%l ]-[%l])  +[^\n]*\n") do documented[word] = true end
t.expect("docs/lua.md's outcome table", next(documented) ~= nil, "no block marked outcomes.txt")

t.expectResults("before the first call", pack(rireruve.outcome()), pack(nil, nil))

-- A row: the name, the call, what it returns, the outcome's word, and the errno's text: nil for
-- none, true for any text.
local function check(row)
  local name, call, expected, word, detail = row[1], row[2], row[3], row[4], row[5]
  t.expectResults(name, pack(call()), expected)
  local gotWord, gotDetail = rireruve.outcome()
  t.expect(name .. ": outcome", gotWord == word, tostring(gotWord) .. ", expected " .. word)
  t.expect(name .. ": documented", documented[gotWord], tostring(gotWord) .. " is not in docs/lua.md")
  if detail == true then
    t.expect(name .. ": errno text", type(gotDetail) == "string" and gotDetail ~= "", tostring(gotDetail))
  else
    t.expect(name .. ": errno text", gotDetail == detail, tostring(gotDetail) .. ", expected " .. tostring(detail))
  end
end

local NONE = pack(false, "")
local ARGUMENT_ERROR = pack(false, t.ARGUMENT_ERROR)

local function raises(f, ...)
  local args = pack(...)
  return function() return (pcall(f, t.unpack(args, 1, args.n))) end
end

if mode == "served" then
  local rows = {
    { "answered", function() return openVPN("alice", "s3cret") end, A(true, "connected"), "answered" },
    { "answered in pieces", function() return getBalance("alice", "s3cret") end,
      A(true, "ok", "1.00", "", true), "answered" },
    { "answered, kept open", function() return getVPN("a", "b") end, A(true, "kept open"), "answered" },
    { "garbage", function() return changeLink("a", "b", "c") end, NONE, "unusable reply" },
    { "too long", function() return changeISP("a", "b", "c") end, NONE, "unusable reply" },
    { "closed unread", function() return addNote("a", "b", "c", "d") end, NONE, "closed", true },
    { "reset unread", function() return unbind("a", "b", "c") end, NONE, "closed", true },
    { "closed unanswered", function() return closeRUZIZ() end, NONE, "closed" },
    { "reset after reading", function() return getRUZIZStatus() end, NONE, "closed", "Connection reset by peer" },
    { "too few arguments", function() return openVPN("alice") end, ARGUMENT_ERROR, "bad arguments" },
    { "not a number", raises(switchForVPN, "on"), A(false), "bad arguments" },
    { "not a table", raises(NetworkFiltering, "10.0.0.0/8"), A(false), "bad arguments" },
  }
  for _, row in ipairs(rows) do check(row) end

  -- VPNSOVersion sends nothing, and leaves the last outcome as it was.
  t.expectResults("VPNSOVersion", pack(VPNSOVersion()), pack("1.0.1"))
  t.expect("VPNSOVersion keeps the outcome", rireruve.outcome() == "bad arguments", rireruve.outcome())

  -- A reply later than the limit is not waited for; one within it is read whole.
  rireruve.settimeout(0.3)
  local started = os.time()
  check({ "past the limit", function() return changeDynamicIP() end, NONE, "timed out", true })
  t.expect("the limit ends the wait", os.difftime(os.time(), started) < 3, "the call took the whole delay")
  check({ "within the limit", function() return switchForVPN(1) end, A(true, "switched"), "answered" })
  rireruve.settimeout(nil)
  check({ "no limit again", function() return switchForVPN(1) end, A(true, "switched"), "answered" })
  rireruve.settimeout(math.huge)
  check({ "an endless limit", function() return switchForVPN(1) end, A(true, "switched"), "answered" })
  rireruve.settimeout(2)
  rireruve.settimeout()
  check({ "no argument is no limit", function() return switchForVPN(1) end, A(true, "switched"), "answered" })
  for _, wrong in ipairs({ -1, 0 / 0, "soon", {} }) do
    t.expect("settimeout(" .. tostring(wrong) .. ") raises", not pcall(rireruve.settimeout, wrong))
  end

  -- With every descriptor taken, no socket is to be had; with them back, the service answers.
  -- No file left for the collector to close meanwhile, which would free a descriptor.
  collectgarbage("collect")
  local files = {}
  repeat
    local file = io.open(arg[0], "rb")
    files[#files + 1] = file
  until file == nil or #files > 1000
  t.expect("the descriptors run out", #files <= 1000, "still open after 1000 files")
  check({ "no descriptor left", function() return openVPN("a", "b") end, NONE, "out of resources",
          "Too many open files" })
  for _, file in ipairs(files) do file:close() end
  check({ "descriptors back", function() return openVPN("a", "b") end, A(true, "connected"), "answered" })
elseif mode == "refused" then
  check({ "nothing listens", function() return openVPN("a", "b") end, NONE, "refused", "Connection refused" })
  check({ "nothing listens, five results", function() return getBalance("a", "b") end,
          A(false, "", "", "", true), "refused", "Connection refused" })
  rireruve.settimeout(1)
  check({ "nothing listens within a limit", function() return RUZIZVersions() end, A(""), "refused",
          "Connection refused" })
elseif mode == "no_port" then
  check({ "no port", function() return openVPN("a", "b") end, NONE, "no port" })
  check({ "no port, a list", function() return limitedAppName({ "a" }) end, NONE, "no port" })
elseif mode == "not_permitted" then
  check({ "no socket allowed", function() return openVPN("a", "b") end, NONE, "not permitted", "Permission denied" })
else
  error("unknown mode " .. mode)
end
t.finish()
