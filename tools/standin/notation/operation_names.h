// The operations by name, as the stand-in tool reads them in its files and writes them in its log
// and help: the method that sends each one, and the Lua function that calls that method. The
// module's own registration is the truth for the Lua names; a test holds this table to it.
#ifndef RIRERUVE_STANDIN_NOTATION_OPERATION_NAMES_H
#define RIRERUVE_STANDIN_NOTATION_OPERATION_NAMES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "commands/operation_codes.h"

namespace rireruve::standin {

struct OperationName {
    commands::Operation code;
    const char* method;
    const char* luaFunction;  // nullptr where no Lua function sends the operation
    // The fields its requests carry beside `type`, blank-separated: every other field always goes
    // out at a new record's value.
    const char* sends;
};

inline constexpr OperationName kOperationNames[] = {
    {commands::kVersions, "getRUZIZVersions", "RUZIZVersions", ""},
    {commands::kGetVpn, "getRUZIZ", "getVPN", "msg1 msg2 x"},
    {commands::kOpenVpn, "getQKOpenVPN", "openVPN", "msg1 msg2"},
    {commands::kChangeLink, "getQKChangeLink", "changeLink", "msg1 msg2 msg3"},
    {commands::kChangeIsp, "getQKChangeISP", "changeISP", "msg1 msg2 msg3"},
    {commands::kBalance, "getQKBalance", "getBalance", "msg1 msg2"},
    {commands::kAddNote, "getQKAddNote", "addNote", "msg1 msg2 msg3 msg4"},
    {commands::kUnbind, "getQKUnbind", "unbind", "msg1 msg2 msg3"},
    {commands::kCloseVpn, "getQKCloseVpn", "closeRUZIZ", ""},
    {commands::kVpnStatus, "getRUZIZStatus", "getRUZIZStatus", ""},
    {commands::kChangeDynamicIp, "getQKchangeDynamicIP", "changeDynamicIP", ""},
    {commands::kBypassAddresses, "getQKBypassAddrs", "NetworkFiltering", "msg1"},
    {commands::kProxySwitch, "setProxySwitch", "switchForVPN", "x"},
    {commands::kProxyApps, "setProxyApps", "limitedAppName", "msg1"},
    {commands::kSuperuserCommand, "runSuCmd", nullptr, "msg1"},
    {commands::kToast, "toast", nullptr, "msg1 width"},
};

// The method name for `code`, or nullptr for a code no method sends.
inline const char* operationName(std::int64_t code) {
    for (const OperationName& entry : kOperationNames) {
        if (entry.code == code) return entry.method;
    }
    return nullptr;
}

// The type code that a file's key names: an operation name such as getQKOpenVPN, the name of the
// Lua function that sends it (openVPN), or a code in decimal or 0x-hexadecimal; none when the key
// is none of these.
std::optional<std::int64_t> findOperationCode(std::string_view key);

// The same where a key must name an operation: throws LineFault, at the key, saying that it
// names nothing or a type code that no operation uses, with the nearest name or code.
std::int64_t requireOperationCode(std::string_view key);

// Whether requests of `code` ever carry `field` at another value than a new record's: false for
// the fields that no method of the operation sets, true for `type` and for a code no method sends.
bool operationSends(std::int64_t code, std::string_view field);

// "msg1 and msg2", "msg1, msg2 and x", "no field": what requests of `code` carry, for messages.
std::string fieldsSentBy(std::int64_t code);

// "getQKOpenVPN" for a code an operation uses, else "type 0x1234".
std::string operationLabel(std::int64_t code);

// A code in hexadecimal, "0x8003" or "-0x5".
std::string hexCode(std::int64_t code);

}  // namespace rireruve::standin

#endif
