-- A script as a script writer ships it: log in, retrying while the service fails, then show the
-- balance. Its test runs it against the stand-in tool with replies.txt (two failures, then
-- success) and checks what it sent against expected.txt:
--   rireruve-standin --replies replies.txt --expect expected.txt -- lua5.2 login.lua [MODULE_PATTERN]
-- MODULE_PATTERN is where require finds the module, as in package.cpath (the default build's).
package.cpath = (arg[1] or "build/default/lua/?.so") .. ";" .. package.cpath
require "rireruve"

local USER, PASSWORD = "alice", "s3cret"
local ATTEMPTS = 3

local ok, message
for attempt = 1, ATTEMPTS do
  ok, message = openVPN(USER, PASSWORD)
  print(string.format("login attempt %d: %s %q", attempt, tostring(ok), message))
  if ok then break end
end
if not ok then
  print("giving up")
  os.exit(1)
end

local flag, text, balance, validity = getBalance(USER, PASSWORD)
print(string.format("balance: %s %s %s (%s)", tostring(flag), text, balance, validity))
os.exit(flag and 0 or 1)
