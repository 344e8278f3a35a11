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

  it("follows the VPN's status: a scenario, counted checks, a matcher and the journal", function()
    standin.replies [[
      getRUZIZStatus {"flag": true, "msg1": "closed"}
      getRUZIZStatus state=open {"flag": true, "msg1": "open"}
      openVPN then=open {"flag": true, "msg1": "connected"}
    ]]
    standin.expect [[
      getRUZIZStatus at-least=1
      openVPN {"msg1": {"equals-ignoring-case": "alice"}, "msg2": {"present": true}}
      getRUZIZStatus times=2
      closeRUZIZ never
    ]]
    assert.same({true, "closed"}, {getRUZIZStatus()})
    assert.same({true, "connected"}, {login("Alice", "s3cret", 3)})
    assert.same({true, "open"}, {getRUZIZStatus()})
    assert.same({true, "open"}, {getRUZIZStatus()})
    standin.check()
    -- The requests themselves, for assertions of the test's own.
    local journal = standin.journal()
    assert.equal(4, #journal)
    assert.same({"getRUZIZStatus", "openVPN", "getRUZIZStatus", "getRUZIZStatus"},
                {journal[1].call, journal[2].call, journal[3].call, journal[4].call})
    assert.equal("Alice", journal[2].request.msg1)
    assert.equal(3, journal[2].line)  -- the replies' third line answered the login
    assert.equal("open", journal[3].reply.msg1)
    assert.is_true(journal[3].at >= journal[2].at)
  end)

  it("echoes the request, cuts a reply short and fails by chance", function()
    standin.replies [[
      openVPN template {"flag": true, "msg1": "welcome, {{msg1}}"}
      getBalance cut=40 {"flag": true, "msg1": "ok", "msg2": "12.50"}
      changeLink chance=50% reset {"flag": true, "msg1": "changed"}
    ]]
    assert.same({true, "welcome, bob"}, {openVPN("bob", "pw")})
    assert.same({false, "", "", "", true}, {getBalance("bob", "pw")})
    assert.equal("unusable reply", require("rireruve").outcome())
    local results = {}
    for i = 1, 8 do results[i] = {changeLink("a", "b", "c")} end
    -- Which of them met the reset, the run's seed drew; the journal says which did.
    local journal = standin.journal()
    for i = 1, 8 do
      local entry = journal[i + 2]
      assert.equal("changeLink", entry.call)
      if entry.sent == "reset" then
        assert.same({false, ""}, results[i])
      else
        assert.equal("reply", entry.sent)
        assert.same({true, "changed"}, results[i])
      end
    end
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

  it("gives up on a silent service within its time limit", function()
    -- Were the replies to wait longer than the limit, the test would fail there instead of
    -- hanging the suite.
    standin.limit(10)
    standin.replies [[openVPN delay=50 no-reply]]
    standin.expect [[
      openVPN {"msg1": "alice"}
      openVPN {"msg1": "alice"}
    ]]
    assert.same({false, ""}, {login("alice", "s3cret", 2)})
    standin.check()
  end)
end)
