-- Mistakes a script's test can make with rireruve.standin, each of which must fail its test with a
-- clear message, on every Lua: scripts/busted-examples.sh runs this file and checks that each test
-- below fails with its message, not that it passes.
require "rireruve"
local standin = require "rireruve.standin"

describe("a mistake", function()
  it("leaves its expectations unchecked", function()
    standin.expect [[closeRUZIZ]]
  end)

  it("is caught by the reset after an unchecked test", function()
    standin.reset()
  end)

  it("passes a nil text", function()
    local undefined_lines
    standin.expect(undefined_lines)
  end)

  it("checks requests that differ in one field", function()
    standin.expect [[openVPN {"msg1": "bob"}]]
    openVPN("alice", "pw")
    standin.check()
  end)

  it("calls an operation more often than its count", function()
    standin.expect [[getRUZIZStatus times=1]]
    getRUZIZStatus()
    getRUZIZStatus()
    standin.check()
  end)

  it("gives a reply that draws a warning", function()
    standin.replies [[openVPN {"mgs1": "connected"}]]
  end)

  it("expects from a second process while this one's expectations wait", function()
    standin.expect ""
    local second = io.popen(os.getenv("RIRERUVE_SECOND_LUA")
      .. [[ -e 'require("rireruve.standin").expect "closeRUZIZ"' 2>&1]])
    local said = second:read("*a")
    second:close()
    standin.check()
    assert(said == "", said)
  end)

  it("waits on a reply past its time limit", function()
    standin.reset()
    standin.replies [[getBalance delay=600000]]
    standin.expect [[getBalance]]
    standin.limit(0.5)
    getBalance("alice", "pw")
    standin.check()  -- raises: past its limit
  end)

  it("sets a new limit once its limit ran out", function()
    standin.reset()
    standin.replies [[getBalance delay=600000]]
    standin.limit(0.2)
    getBalance("alice", "pw")
    standin.limit(60)  -- raises: ran out already
  end)

  it("loops past its time limit", function()
    standin.reset()
    standin.limit(0.2)
    while true do end  -- raises: for ever
  end)

  it("is not failed by the limit of the test before, which said so itself", function()
    standin.reset()
  end)

  it("gives replies an option that is no table", function()
    standin.replies([[openVPN {"flag": true}]], "replace")  -- raises: no table
  end)

  it("limits its time with a text", function()
    standin.limit(os.getenv("RIRERUVE_NO_SUCH_VARIABLE") or "1")  -- raises: a text
  end)
end)
