-- Script tests in busted, each with its own replies and its own check of the requests, run under
-- the stand-in tool (scripts/busted-examples.sh shows the command). Any test runs alone as well:
--   busted --filter "wrong password" examples/busted/login_test.lua
require "rireruve"
local standin = require "rireruve.standin"

-- The code under test, as a device script would hold it: log in, retrying while the service fails.
local function login(user, password, attempts)
  local ok, message
  for _ = 1, attempts do
    ok, message = openVPN(user, password)
    if ok then break end
  end
  return ok, message
end

describe("login", function()
  before_each(standin.reset)

  it("retries a reset connection and a silent service", function()
    standin.replies [[
      openVPN reset
      openVPN no-reply
      openVPN {"flag": true, "msg1": "connected"}
    ]]
    standin.expect [[
      openVPN {"msg1": "alice", "msg2": "s3cret"}
      openVPN {"msg1": "alice", "msg2": "s3cret"}
      openVPN {"msg1": "alice", "msg2": "s3cret"}
    ]]
    assert.same({true, "connected"}, {login("alice", "s3cret", 3)})
    standin.check()
  end)

  it("gives up after a wrong password", function()
    standin.replies [[openVPN {"flag": false, "msg1": "wrong password"}]]
    standin.expect [[
      openVPN {"msg1": "alice"}
      openVPN {"msg1": "alice"}
    ]]
    assert.same({false, "wrong password"}, {login("alice", "nope", 2)})
    standin.check()
  end)

  it("answers two users apart, in any order", function()
    standin.replies [[
      getBalance when {"msg1": "bob"} {"flag": true, "msg1": "ok", "msg2": "0.00", "msg3": "valid until 2027-01-31"}
      getBalance {"flag": true, "msg1": "ok", "msg2": "12.50", "msg3": "valid until 2027-01-31"}
    ]]
    local _, _, bob = getBalance("bob", "pw")
    local _, _, alice = getBalance("alice", "pw")
    assert.same({"0.00", "12.50"}, {bob, alice})
  end)

  it("keeps the replies of the operations a later call leaves out, unless replaced", function()
    standin.replies [[openVPN {"flag": true, "msg1": "connected"}]]
    standin.replies [[getBalance {"flag": true, "msg1": "ok", "msg2": "0.00"}]]
    assert.same({true, "connected"}, {openVPN("alice", "s3cret")})
    standin.replies([[getBalance {"flag": true, "msg1": "ok", "msg2": "0.00"}]], {replace = true})
    assert.same({true, "getQKOpenVPN ok"}, {openVPN("alice", "s3cret")})
  end)

  it("tells whether the requests held", function()
    standin.expect [[getRUZIZStatus]]
    closeRUZIZ()
    assert.is_false(standin.held())
  end)

  it("names the request that did not come", function()
    standin.expect [[
      changeLink {"msg1": "a"}
      changeLink {"msg1": "b"}
    ]]
    changeLink("a", "line", "isp")
    assert.same({'missing: line 2 changeLink (getQKChangeLink) msg1="b", after the last request'},
                standin.differences())
  end)
end)
