---@meta rireruve

-- The fifteen functions of the rireruve module, for the Lua language server: what each takes,
-- sends and returns. A host's entry point zarudod_uroza sets them as globals, and
-- require "rireruve" sets the globals too and returns them in a table. docs/lua.md is the full
-- reference.
--
-- Text arguments take a string, or a number as Lua writes it; any other value is the empty text,
-- never an error. With fewer arguments than a function needs it sends nothing and returns false
-- and "参数传递有误！". When the service cannot be reached or answers with nothing usable, the
-- results are false and "" (see each function).

---@alias rireruve.text string|number

---Opens the VPN: sends type code 0x8003 with msg1 = `user`, msg2 = `password`.
---@param user rireruve.text
---@param password rireruve.text
---@return boolean flag the service's flag
---@return string msg1 the service's message
function openVPN(user, password) end

---Gets the VPN: sends type code 0x8002 with msg1, msg2 and x = `integer`, which counts only when
---exactly four arguments are passed (else x is 0). Truncated toward zero, limited to 32 bits; a
---value that is no number is 0, without an error.
---@param first rireruve.text
---@param second rireruve.text
---@param placeholder? any not read: it holds the place in front of the integer
---@param integer? number|string
---@return boolean flag
---@return string msg1
function getVPN(first, second, placeholder, integer) end

---Changes the link: sends type code 0x8004 with msg1, msg2, msg3.
---@param first rireruve.text
---@param second rireruve.text
---@param third rireruve.text
---@return boolean flag
---@return string msg1
function changeLink(first, second, third) end

---Changes the ISP: sends type code 0x8005 with msg1, msg2, msg3.
---@param first rireruve.text
---@param second rireruve.text
---@param third rireruve.text
---@return boolean flag
---@return string msg1
function changeISP(first, second, third) end

---Gets the balance: sends type code 0x8006 with msg1, msg2. Five results; without a usable reply
---false, "", "", "" and true. With fewer than two arguments it sends nothing and gives two results:
---false and "参数传递有误！".
---@overload fun(user?: rireruve.text): false, string
---@param user rireruve.text
---@param password rireruve.text
---@return boolean flag
---@return string msg1
---@return string msg2
---@return string msg3
---@return boolean x true when the reply's x is not 0
function getBalance(user, password) end

---Adds a note: sends type code 0x8007 with msg1 to msg4.
---@param first rireruve.text
---@param second rireruve.text
---@param third rireruve.text
---@param fourth rireruve.text
---@return boolean flag
---@return string msg1
function addNote(first, second, third, fourth) end

---Unbinds: sends type code 0x8008 with msg1, msg2, msg3.
---@param first rireruve.text
---@param second rireruve.text
---@param third rireruve.text
---@return boolean flag
---@return string msg1
function unbind(first, second, third) end

---Closes the VPN: sends type code 0x8009.
---@return boolean flag
---@return string msg1
function closeRUZIZ() end

---Asks for the VPN's status: sends type code 0x800a.
---@return boolean flag
---@return string msg1
function getRUZIZStatus() end

---Changes the dynamic IP: sends type code 0x800b.
---@return boolean flag
---@return string msg1
function changeDynamicIP() end

---Asks for the service's versions: sends type code 0x8001. One string, never a boolean; "" without
---a usable reply.
---@return string msg1
function RUZIZVersions() end

---Switches the proxy: sends type code 0x800d with x = `value`, read only when exactly one argument
---is passed (else 0); truncated toward zero, a value above 2 sends 0.
---Raises a Lua error when that one argument is no number nor a numeric string (nil included).
---@param value? number|string
---@return boolean flag
---@return string msg1
function switchForVPN(value) end

---Sets the addresses that bypass the VPN: sends type code 0x800c with msg1 = the list's string and
---number elements joined with "|" between them ({ "a", "b" } sends "a|b").
---Raises a Lua error when `list` is no table.
---@param list (string|number)[]
---@return boolean flag
---@return string msg1
function NetworkFiltering(list) end

---Sets the apps that use the proxy: sends type code 0x800e with msg1 = the list's string and
---number elements, each followed by "|" ({ "a", "b" } sends "a|b|").
---Raises a Lua error when `list` is no table.
---@param list (string|number)[]
---@return boolean flag
---@return string msg1
function limitedAppName(list) end

---The module's version, "1.0.1". Sends nothing.
---@return string version
function VPNSOVersion() end

---The value the host's loader passed on top when it opened the module (under require, the
---module's file or name); nil on an empty stack. Nothing in the module reads it.
---@type any
ruziz = nil

---The table require "rireruve" returns, which a host's entry point leaves in
---package.loaded.rireruve: the same fifteen functions as the globals, and two fields of its own.
local rireruve = {
    unbind = unbind,
    addNote = addNote,
    getBalance = getBalance,
    changeISP = changeISP,
    changeLink = changeLink,
    getVPN = getVPN,
    openVPN = openVPN,
    RUZIZVersions = RUZIZVersions,
    VPNSOVersion = VPNSOVersion,
    closeRUZIZ = closeRUZIZ,
    getRUZIZStatus = getRUZIZStatus,
    changeDynamicIP = changeDynamicIP,
    NetworkFiltering = NetworkFiltering,
    limitedAppName = limitedAppName,
    switchForVPN = switchForVPN,
}

---Sets one limit over connect, send and receive for each call this Lua state makes from now on;
---nil (or no argument) for none, as a new state has. A call that passes it closes its connection
---and gives the default reply, and outcome() then says "timed out".
---@param seconds? number not below 0; fractions count, rounded up to a millisecond
function rireruve.settimeout(seconds) end

---How this state's last call ended: "answered", "unusable reply", "closed", "refused",
---"not permitted", "no port", "out of resources", "timed out" or "bad arguments"; and the system's
---error text where it gave one. nil, nil before the state's first call.
---@return string|nil outcome
---@return string|nil error the errno's text, or nil
function rireruve.outcome() end

return rireruve
