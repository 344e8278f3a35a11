-- The fifteen functions against the echoing stand-in service: results, argument rules and what
-- each request carried.
-- usage: LUA functions_test.lua LIBRARY_PATH
package.path = arg[0]:gsub("[^/]*$", "") .. "?.lua;" .. package.path
local t = require "support"
package.cpath = arg[1]:gsub("rireruve([^/]*)$", "?%1") .. ";" .. package.cpath
require "rireruve"

local request, ERR, pack, ONE = t.request, t.ARGUMENT_ERROR, t.pack, t.INTEGRAL_FLOAT_ONE
local A = t.pack  -- arguments, with their count, nils included
local NAN = 0 / 0

-- Each row: name, function, arguments, and the request it must send (nil: nothing is sent, and
-- the results are the argument-error ones). Answered requests give true and the echoed text.
local SENDS = {
  { "openVPN", openVPN, A("A", "B"), { type = 0x8003, msg1 = "A", msg2 = "B" } },
  { "openVPN third ignored", openVPN, A("A", "B", "C"), { type = 0x8003, msg1 = "A", msg2 = "B" } },
  { "openVPN number and boolean", openVPN, A(1, true), { type = 0x8003, msg1 = "1" } },
  { "openVPN fraction, nil", openVPN, A(2.5, nil), { type = 0x8003, msg1 = "2.5" } },
  { "openVPN float with an integral value", openVPN, A(1.0, "B"), { type = 0x8003, msg1 = ONE, msg2 = "B" } },
  { "openVPN beyond 2^53", openVPN, A(2^63, "B"), { type = 0x8003, msg1 = "9.2233720368548e+18", msg2 = "B" } },
  { "openVPN NaN in Lua's own form", openVPN, A(NAN, "B"), { type = 0x8003, msg1 = tostring(NAN), msg2 = "B" } },
  { "openVPN zero byte cuts", openVPN, A("a\0b", {}), { type = 0x8003, msg1 = "a" } },
  { "openVPN escapes", openVPN, A('q"\n', "\27\228\184\173"), { type = 0x8003, msg1 = 'q"\n', msg2 = "\27\228\184\173" } },
  { "openVPN one argument", openVPN, A("A"), nil },
  { "openVPN none", openVPN, A(), nil },
  { "getVPN two texts", getVPN, A("A", "B"), { type = 0x8002, msg1 = "A", msg2 = "B", x = 0 } },
  { "getVPN 7.9", getVPN, A("A", "B", "ignored", 7.9), { type = 0x8002, msg1 = "A", msg2 = "B", x = 7 } },
  { "getVPN -2.5", getVPN, A("A", "B", {}, -2.5), { type = 0x8002, msg1 = "A", msg2 = "B", x = -2 } },
  { "getVPN string 12", getVPN, A("A", "B", nil, "12"), { type = 0x8002, msg1 = "A", msg2 = "B", x = 12 } },
  { "getVPN string abc", getVPN, A("A", "B", nil, "abc"), { type = 0x8002, msg1 = "A", msg2 = "B", x = 0 } },
  { "getVPN five arguments", getVPN, A("A", "B", nil, 7, 8), { type = 0x8002, msg1 = "A", msg2 = "B", x = 0 } },
  { "getVPN three arguments", getVPN, A("A", "B", 9), { type = 0x8002, msg1 = "A", msg2 = "B", x = 0 } },
  { "getVPN NaN", getVPN, A("A", "B", nil, NAN), { type = 0x8002, msg1 = "A", msg2 = "B", x = 0 } },
  { "getVPN above int32", getVPN, A("A", "B", nil, 1e10), { type = 0x8002, msg1 = "A", msg2 = "B", x = 2147483647 } },
  { "getVPN below int32", getVPN, A("A", "B", nil, -1e10), { type = 0x8002, msg1 = "A", msg2 = "B", x = -2147483648 } },
  { "getVPN one argument", getVPN, A("A"), nil },
  { "changeLink", changeLink, A("1", "2", "3"), { type = 0x8004, msg1 = "1", msg2 = "2", msg3 = "3" } },
  { "changeLink two", changeLink, A("1", "2"), nil },
  { "changeISP", changeISP, A("1", "2", "3", "4"), { type = 0x8005, msg1 = "1", msg2 = "2", msg3 = "3" } },
  { "changeISP two", changeISP, A("1", "2"), nil },
  { "unbind", unbind, A("u1", "u2", "u3"), { type = 0x8008, msg1 = "u1", msg2 = "u2", msg3 = "u3" } },
  { "unbind two", unbind, A("u1", "u2"), nil },
  { "addNote", addNote, A("n1", "n2", "n3", "n4"), { type = 0x8007, msg1 = "n1", msg2 = "n2", msg3 = "n3", msg4 = "n4" } },
  { "addNote three", addNote, A("n1", "n2", "n3"), nil },
  { "closeRUZIZ", closeRUZIZ, A("ignored"), { type = 0x8009 } },
  { "getRUZIZStatus", getRUZIZStatus, A(), { type = 0x800a } },
  { "changeDynamicIP", changeDynamicIP, A(), { type = 0x800b } },
  { "switchForVPN none", switchForVPN, A(), { type = 0x800d, x = 0 } },
  { "switchForVPN two", switchForVPN, A(1, 2), { type = 0x800d, x = 0 } },
  { "switchForVPN two non-numbers", switchForVPN, A("on", {}), { type = 0x800d, x = 0 } },
  { "switchForVPN 2", switchForVPN, A(2), { type = 0x800d, x = 2 } },
  { "switchForVPN 2.7", switchForVPN, A(2.7), { type = 0x800d, x = 2 } },
  { "switchForVPN 3", switchForVPN, A(3), { type = 0x800d, x = 0 } },
  { "switchForVPN 100", switchForVPN, A(100), { type = 0x800d, x = 0 } },
  { "switchForVPN -1", switchForVPN, A(-1), { type = 0x800d, x = -1 } },
  { "switchForVPN string 1", switchForVPN, A("1"), { type = 0x800d, x = 1 } },
  { "switchForVPN NaN", switchForVPN, A(NAN), { type = 0x800d, x = 0 } },
  { "switchForVPN above int32", switchForVPN, A(1e10), { type = 0x800d, x = 0 } },
  { "switchForVPN below int32", switchForVPN, A(-1e10), { type = 0x800d, x = -2147483648 } },
}
-- 5.3 and later have 64-bit integers; beyond the 32-bit range they saturate as numbers do.
if math.maxinteger then
  local big, small = math.maxinteger, math.mininteger
  for _, row in ipairs {
    { "getVPN maxinteger", getVPN, A("A", "B", nil, big), { type = 0x8002, msg1 = "A", msg2 = "B", x = 2147483647 } },
    { "getVPN mininteger", getVPN, A("A", "B", nil, small), { type = 0x8002, msg1 = "A", msg2 = "B", x = -2147483648 } },
    { "getVPN integer 2^31", getVPN, A("A", "B", nil, 2147483648), { type = 0x8002, msg1 = "A", msg2 = "B", x = 2147483647 } },
    { "switchForVPN maxinteger", switchForVPN, A(big), { type = 0x800d, x = 0 } },
    { "switchForVPN mininteger", switchForVPN, A(small), { type = 0x800d, x = -2147483648 } },
    { "openVPN maxinteger", openVPN, A(big, small), { type = 0x8003, msg1 = "9223372036854775807", msg2 = "-9223372036854775808" } },
  } do SENDS[#SENDS + 1] = row end
end

for _, row in ipairs(SENDS) do
  local name, fn, args, sends = row[1], row[2], row[3], row[4]
  local before = t.requestsSoFar()
  local results = pack(fn(t.unpack(args, 1, args.n)))
  local sent = t.requestsSoFar() - before - 1
  if sends then
    t.expectResults(name, results, pack(true, request(sends)))
    t.expect(name, sent == 1, "sent " .. sent .. " requests")
  else
    t.expectResults(name, results, pack(false, ERR))
    t.expect(name, sent == 0, "sent " .. sent .. " requests with too few arguments")
  end
end

-- Functions of other shapes.
t.expectResults("VPNSOVersion", pack(VPNSOVersion()), pack("1.0.1"))
t.expectResults("VPNSOVersion with arguments", pack(VPNSOVersion(1, 2)), pack("1.0.1"))
t.expectResults("RUZIZVersions", pack(RUZIZVersions("x")), pack(request { type = 0x8001 }))
local count = t.requestsSoFar()
t.expectResults("getBalance five results", pack(getBalance("user", "pw")),
                pack(true, request { type = 0x8006, msg1 = "user", msg2 = "pw" }, tostring(count + 1), "third", false))
t.expectResults("getBalance too few", pack(getBalance("user")), pack(false, ERR))

-- The list functions: each row is a table and the list text each form must send.
local withMeta = setmetatable({ "a" }, { __index = function() return "meta" end, __len = function() return 5 end })
local holes = { "a" }
holes[3] = "c"
local many, manyTerminated, manySeparated = {}, {}, {}
for i = 1, 3000 do
  many[i] = "app" .. i
  manyTerminated[i] = "app" .. i .. "|"
end
manyTerminated = table.concat(manyTerminated)
manySeparated = table.concat(many, "|")
local LISTS = {
  { "two texts", { "a", "b" }, "a|b|", "a|b" },
  { "one text", { "a" }, "a|", "a" },
  { "empty table", {}, "", "" },
  { "booleans and tables only", { true, {}, false }, "", "" },
  { "empty text first", { "", "x" }, "|x|", "|x" },
  { "one empty text", { "" }, "|", "" },
  { "boolean leaves no trace", { "a", true, "b" }, "a|b|", "a|b" },
  { "numbers", { 1, 2.5 }, "1|2.5|", "1|2.5" },
  { "float with an integral value", { 1.0 }, ONE .. "|", ONE },
  { "separator inside a text", { "a|b" }, "a|b|", "a|b" },
  { "named field not read", { "a", x = "b" }, "a|", "a" },
  { "zero byte cuts an element", { "a\0z", "b" }, "a|b|", "a|b" },
  { "metamethods have no effect", withMeta, "a|", "a" },
  { "three thousand elements", many, manyTerminated, manySeparated },
}
for _, row in ipairs(LISTS) do
  local name, list, terminated, separated = row[1], row[2], row[3], row[4]
  t.expectResults("limitedAppName " .. name, pack(limitedAppName(list, "ignored")),
                  pack(true, request { type = 0x800e, msg1 = terminated }))
  t.expectResults("NetworkFiltering " .. name, pack(NetworkFiltering(list)),
                  pack(true, request { type = 0x800c, msg1 = separated }))
end
t.expect("elements stay as they were", type(LISTS[8][2][1]) == "number")
local holeResult = pack(limitedAppName(holes))
t.expect("a hole contributes nothing", holeResult[2] == request { type = 0x800e, msg1 = "a|" }
         or holeResult[2] == request { type = 0x800e, msg1 = "a|c|" }, tostring(holeResult[2]))

-- Lua errors raised by the argument checks: catchable, and nothing is sent.
local ERRORS = {
  { "switchForVPN string on", switchForVPN, A("on") },
  { "switchForVPN table", switchForVPN, A({}) },
  { "switchForVPN nil", switchForVPN, A(nil) },
  { "limitedAppName string", limitedAppName, A("a|b") },
  { "limitedAppName none", limitedAppName, A() },
  { "NetworkFiltering number", NetworkFiltering, A(5) },
  { "NetworkFiltering nil", NetworkFiltering, A(nil) },
}
for _, row in ipairs(ERRORS) do
  local name, fn, args = row[1], row[2], row[3]
  local before = t.requestsSoFar()
  local ok, message = pcall(fn, t.unpack(args, 1, args.n))
  t.expect(name, not ok and type(message) == "string" and message:find("bad argument #1", 1, true),
           "got " .. tostring(ok) .. ", " .. tostring(message))
  t.expect(name, t.requestsSoFar() == before + 1, "a request was sent")
end

t.finish()
