-- A script as it runs on the device: no require and no package.cpath, the module's functions
-- already globals. On a desktop, lua5.2 -l rireruve (or the example host) gives it the same.
local ok, message = openVPN("alice", "s3cret")
print("login:", ok, message)
print("status:", getRUZIZStatus())
