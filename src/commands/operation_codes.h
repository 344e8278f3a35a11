// The type codes that select the local service's operations, with the names of the methods that
// send them (the stand-in service logs requests by these names) and of the Lua functions that call
// those methods.
#ifndef RIRERUVE_COMMANDS_OPERATION_CODES_H
#define RIRERUVE_COMMANDS_OPERATION_CODES_H

#include <cstdint>

namespace rireruve::commands {

enum Operation : std::int64_t {
    kVersions = 0x8001,
    kGetVpn = 0x8002,
    kOpenVpn = 0x8003,
    kChangeLink = 0x8004,
    kChangeIsp = 0x8005,
    kBalance = 0x8006,
    kAddNote = 0x8007,
    kUnbind = 0x8008,
    kCloseVpn = 0x8009,
    kVpnStatus = 0x800a,
    kChangeDynamicIp = 0x800b,
    kBypassAddresses = 0x800c,
    kProxySwitch = 0x800d,
    kProxyApps = 0x800e,
    kSuperuserCommand = 0x2000a,
    kToast = 0x800,
};

struct OperationName {
    Operation code;
    const char* method;
    const char* luaFunction;  // nullptr where no Lua function sends the operation
};

inline constexpr OperationName kOperationNames[] = {
    {kVersions, "getRUZIZVersions", "RUZIZVersions"},
    {kGetVpn, "getRUZIZ", "getVPN"},
    {kOpenVpn, "getQKOpenVPN", "openVPN"},
    {kChangeLink, "getQKChangeLink", "changeLink"},
    {kChangeIsp, "getQKChangeISP", "changeISP"},
    {kBalance, "getQKBalance", "getBalance"},
    {kAddNote, "getQKAddNote", "addNote"},
    {kUnbind, "getQKUnbind", "unbind"},
    {kCloseVpn, "getQKCloseVpn", "closeRUZIZ"},
    {kVpnStatus, "getRUZIZStatus", "getRUZIZStatus"},
    {kChangeDynamicIp, "getQKchangeDynamicIP", "changeDynamicIP"},
    {kBypassAddresses, "getQKBypassAddrs", "NetworkFiltering"},
    {kProxySwitch, "setProxySwitch", "switchForVPN"},
    {kProxyApps, "setProxyApps", "limitedAppName"},
    {kSuperuserCommand, "runSuCmd", nullptr},
    {kToast, "toast", nullptr},
};

// The method name for `code`, or nullptr for a code no method sends.
inline const char* operationName(std::int64_t code) {
    for (const OperationName& entry : kOperationNames) {
        if (entry.code == code) return entry.method;
    }
    return nullptr;
}

}  // namespace rireruve::commands

#endif
