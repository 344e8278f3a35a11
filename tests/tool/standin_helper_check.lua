-- The busted helper's side of the control channel in this Lua: a folder that a killed tool left
-- behind, a folder that is gone, and no tool at all each fail at once, saying so; the stale folder
-- is removed. Each case runs in a Lua process of its own, for the environment variable it needs.
--   lua standin_helper_check.lua HELPER_DIRECTORY
local lua, helper = arg[-1], arg[1]

local function output(command)
  local pipe = io.popen(command)
  local text = pipe:read("*a")
  pipe:close()
  return text
end

local function quoted(text) return "'" .. text:gsub("'", "'\\''") .. "'" end

local function exists(path)
  return output("test -e " .. quoted(path) .. " && echo yes") == "yes\n"
end

-- What standin.reset() raises with RIRERUVE_STANDIN_CONTROL set to `folder` (unset when nil), from
-- the helper's name on.
local function raised(folder)
  local setting = folder and "RIRERUVE_STANDIN_CONTROL=" .. quoted(folder) or "-u RIRERUVE_STANDIN_CONTROL"
  local script = "package.path = " .. string.format("%q", helper .. "/?.lua;") .. " .. package.path "
    .. "local ok, message = pcall(require('rireruve.standin').reset) io.write(tostring(ok), ' ', message)"
  local said = output("env " .. setting .. " " .. quoted(lua) .. " -e " .. quoted(script) .. " 2>&1")
  return said:match("^false .*(rireruve%.standin: .*)$") or said
end

local failures = 0
local function expect(got, wanted, case)
  if got ~= wanted then
    failures = failures + 1
    io.stderr:write(case, ":\n  got    ", tostring(got), "\n  wanted ", tostring(wanted), "\n")
  end
end

-- A folder as a tool killed with SIGKILL, its watchdog too, leaves it: the pipe, the tool's id
-- and start time, and a client's folder. The id is a process that has ended.
local stale = output("mktemp -d"):gsub("\n$", "")
local ended = output("sh -c 'echo $$'"):gsub("\n$", "")
output("mkfifo " .. quoted(stale .. "/requests") .. " && mkdir " .. quoted(stale .. "/client-x"))
local tool = assert(io.open(stale .. "/tool", "wb"))
tool:write(ended, " 12345\n")
tool:close()
expect(raised(stale), "rireruve.standin: the stand-in tool that made "
  .. stale .. " is gone (it was killed); its control folder is removed", "a stale folder")
expect(exists(stale), false, "the stale folder is removed")
expect(raised(stale), "rireruve.standin: the stand-in tool is gone: "
  .. "its control folder " .. stale .. " no longer exists", "a folder that is gone")
expect(raised(nil):match("^rireruve%.standin: no stand%-in tool runs this process") ~= nil, true, "no tool")

if failures > 0 then os.exit(1) end
print("the helper fails at once, saying why, without a live tool")
