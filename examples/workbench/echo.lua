-- A script whose replies echo what it sent (echo.txt):
--   rireruve-standin --strict --replies echo.txt -- lua5.2 echo.lua [MODULE_PATTERN]
package.cpath = (arg[1] or "build/default/lua/?.so") .. ";" .. package.cpath
require "rireruve"

local _, greeting = openVPN("alice", "s3cret")
local _, filtering = NetworkFiltering({"10.0.0.0/8", "192.168.0.0/16"})
print(greeting)
print(filtering)
if greeting ~= "welcome, alice" or filtering ~= "filtering 10.0.0.0/8|192.168.0.0/16" then os.exit(1) end
