// The type codes that select the local service's operations. The stand-in tool names them
// (tools/standin/notation/operation_names.h).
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

}  // namespace rireruve::commands

#endif
