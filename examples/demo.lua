-- A tour of the fifteen Lua functions against a stand-in service: each call is printed with what
-- it returned, right under the service's log line for the request it sent.
--   lua5.2 examples/demo.lua [DIRECTORY_OF_librireruve.so]
-- `bash dev.sh demo` builds the library, starts the stand-in service and runs this;
-- `bash dev.sh host` runs it in the example host examples/host.c instead of lua5.2.

package.cpath = (arg[1] or "build/default/src") .. "/lib?.so;" .. package.cpath
require "rireruve"   -- what the host does by calling zarudod_uroza: fifteen global functions

local function show(value)
  if type(value) == "string" then return '"' .. value .. '"' end
  if type(value) == "table" then
    local items = {}
    for i, item in ipairs(value) do items[i] = show(item) end
    return "{" .. table.concat(items, ", ") .. "}"
  end
  return tostring(value)
end

local function showAll(list, count)
  local shown = {}
  for i = 1, count do shown[i] = show(list[i]) end
  return table.concat(shown, ", ")
end

-- Line by line even into a pipe, so that each call's lines follow the service's log line.
io.stdout:setvbuf("line")

local unanswered = 0

-- Calls the global function `name` with the given arguments and prints the call and its results.
-- `sends` is false for the calls that answer without a request.
local function pack(...) return { n = select("#", ...), ... } end  -- table.pack, which 5.1 lacks

local function call(name, sends, ...)
  local arguments = pack(...)
  local results = pack(_G[name](...))
  io.write(string.format("    %s(%s)\n        --> %s\n", name, showAll(arguments, arguments.n),
                         showAll(results, results.n)))
  -- The stand-in answers every request with flag true and a message; a false or empty first
  -- result is the library's default reply, which means the service was not reached.
  if sends and (results[1] == false or results[1] == "") then unanswered = unanswered + 1 end
end

print("Each #N line is the stand-in service's log of one request: the operation and the fields")
print("that differ from a new record's. The lines under it are the Lua call and what it returned.")
print()

print("-- The module's own version; no request is sent:")
call("VPNSOVersion", false)
print("-- Queries without arguments:")
call("RUZIZVersions", true)
call("getRUZIZStatus", true)
print("-- Account operations take texts (user, password, ...):")
call("openVPN", true, "alice", "s3cret")
call("getVPN", true, "alice", "s3cret", "(position 3 is not used)", 3)
call("changeLink", true, "alice", "s3cret", "hk-02")
call("changeISP", true, "alice", "s3cret", "isp-b")
call("addNote", true, "alice", "s3cret", "2024-05-01", "renewed for a year")
call("getBalance", true, "alice", "s3cret")
call("unbind", true, "alice", "s3cret", "device-7")
print("-- Lists travel as one text joined with \"|\":")
call("NetworkFiltering", true, { "10.0.0.0/8", "192.168.1.1" })
call("limitedAppName", true, { "com.example.mail", "com.example.chat" })
print("-- The proxy switch takes a number (above 2 it sends 0):")
call("switchForVPN", true, 1)
call("changeDynamicIP", true)
call("closeRUZIZ", true)
print("-- Too few arguments: the answer comes from the module, and nothing is sent:")
call("openVPN", false, "alice")

print()
print("Fifteen functions, fourteen requests. Without a service each call still returns, with the")
print("library's default reply: false and \"\". README.md shows the same calls from C++.")

if unanswered > 0 then
  io.stderr:write(unanswered, " calls had no answer from the service: is it running on the port?\n")
  os.exit(1)
end
