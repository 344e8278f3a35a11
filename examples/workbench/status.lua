-- A script that follows the VPN's status: it opens the VPN, waits until the status says open,
-- and closes it again. Its test gives the status as a scenario (scenario.txt):
--   rireruve-standin --strict --replies scenario.txt -- lua5.2 status.lua [MODULE_PATTERN]
package.cpath = (arg[1] or "build/default/lua/?.so") .. ";" .. package.cpath
require "rireruve"

local function status()
  local _, text = getRUZIZStatus()
  print("status: " .. text)
  return text
end

local seen = {status()}
openVPN("alice", "s3cret")
seen[#seen + 1] = status()
closeRUZIZ()
seen[#seen + 1] = status()
local wanted = "closed open closed"
if table.concat(seen, " ") ~= wanted then
  print("expected the status to go " .. wanted)
  os.exit(1)
end
