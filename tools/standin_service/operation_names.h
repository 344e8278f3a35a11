// The operations by name, as the stand-in tool reads them in its files and writes them in its log
// and help: the method that sends each one, and the Lua function that calls that method. The
// module's own registration is the truth for the Lua names; a test holds this table to it.
#ifndef RIRERUVE_STANDIN_SERVICE_OPERATION_NAMES_H
#define RIRERUVE_STANDIN_SERVICE_OPERATION_NAMES_H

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
};

inline constexpr OperationName kOperationNames[] = {
    {commands::kVersions, "getRUZIZVersions", "RUZIZVersions"},
    {commands::kGetVpn, "getRUZIZ", "getVPN"},
    {commands::kOpenVpn, "getQKOpenVPN", "openVPN"},
    {commands::kChangeLink, "getQKChangeLink", "changeLink"},
    {commands::kChangeIsp, "getQKChangeISP", "changeISP"},
    {commands::kBalance, "getQKBalance", "getBalance"},
    {commands::kAddNote, "getQKAddNote", "addNote"},
    {commands::kUnbind, "getQKUnbind", "unbind"},
    {commands::kCloseVpn, "getQKCloseVpn", "closeRUZIZ"},
    {commands::kVpnStatus, "getRUZIZStatus", "getRUZIZStatus"},
    {commands::kChangeDynamicIp, "getQKchangeDynamicIP", "changeDynamicIP"},
    {commands::kBypassAddresses, "getQKBypassAddrs", "NetworkFiltering"},
    {commands::kProxySwitch, "setProxySwitch", "switchForVPN"},
    {commands::kProxyApps, "setProxyApps", "limitedAppName"},
    {commands::kSuperuserCommand, "runSuCmd", nullptr},
    {commands::kToast, "toast", nullptr},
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

// The same where a key must name one: throws std::invalid_argument saying that it names nothing,
// with the nearest name.
std::int64_t requireOperationCode(std::string_view key);

// "getQKOpenVPN" for a code an operation uses, else "type 0x1234".
std::string operationLabel(std::int64_t code);

// A code in hexadecimal, "0x8003" or "-0x5".
std::string hexCode(std::int64_t code);

}  // namespace rireruve::standin

#endif
