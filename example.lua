package.cpath = "build/default/lua/?.so;" .. package.cpath  -- any build's tree: BUILD/lua/?.so
local rireruve = require "rireruve"   -- a host calls zarudod_uroza instead: the same fifteen globals

print(VPNSOVersion())                 --> 1.0.1 (answered by the module; nothing is sent)
local ok, message = openVPN("alice", "s3cret")
print(ok, message)                    --> true   getQKOpenVPN ok
print(rireruve.getBalance("alice", "s3cret"))  --> true   getQKBalance ok   balance 100.00   valid until ...   true
print(NetworkFiltering({ "10.0.0.0/8", "192.168.1.1" }))   -- one request: "10.0.0.0/8|192.168.1.1"
print(openVPN("alice"))               --> false  参数传递有误！  (too few arguments: nothing is sent)
