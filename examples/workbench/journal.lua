-- A test that makes its own assertions on the requests, as a spy's calls are read: the script's
-- code runs, then the journal says what the tool received since the start (or the last reset),
-- each request with its fields, its time and the replies line that answered it. It needs no test
-- framework, only the test helper on LUA_PATH:
--   LUA_PATH="tools/standin/lua/?.lua;;" rireruve-standin -- lua5.2 journal.lua [MODULE_PATTERN]
package.cpath = (arg[1] or "build/default/lua/?.so") .. ";" .. package.cpath
require "rireruve"
local standin = require "rireruve.standin"

standin.replies [[
  openVPN {"flag": true, "msg1": "connected"}
  getRUZIZStatus {"flag": true, "msg1": "open"}
]]
openVPN("alice", "s3cret")
getRUZIZStatus()

local journal = standin.journal()
assert(#journal == 2, "two requests, not " .. #journal)
local login, status = journal[1], journal[2]
assert(login.call == "openVPN" and login.operation == "getQKOpenVPN")
assert(login.request.msg1 == "alice" and login.request.msg2 == "s3cret", "the user and the password")
assert(login.line == 1 and login.reply.msg1 == "connected", "answered by the replies' first line")
assert(status.call == "getRUZIZStatus" and status.at >= login.at, "the status after the login")
print(("%d requests: %s at %.3fs, %s at %.3fs"):format(#journal, login.call, login.at, status.call, status.at))
