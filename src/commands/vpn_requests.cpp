// The fourteen VPN and proxy requests. Each is the same shape: a request record of the
// operation's type code, its texts in msg1.. in parameter order, its integer (if any) in x, one
// exchange, the reply handed to the caller.

#include <string>
#include <utility>

#include "commands/operation_codes.h"
#include "commands/request_sending.h"
#include "rireruve/ZEDezizeRarav.h"

namespace {

using namespace rireruve::commands;

template <typename... Texts>
Bean* send(Operation operation, int x, Texts... texts) {
    static_assert(sizeof...(Texts) <= kMostTexts, "a request carries at most four texts");
    // One more than the texts: four operations take none, and C++ has no array of no elements.
    std::string fields[] = {std::move(texts)..., std::string()};
    return sendRequest(operation, x, fields, sizeof...(Texts), rireruve::CallOptions()).reply.release();
}

}  // namespace

Bean* ZEDezizeRarav::getRUZIZVersions() { return send(kVersions, kNoInteger); }

Bean* ZEDezizeRarav::getRUZIZ(std::string msg1, std::string msg2, int x) {
    return send(kGetVpn, x, std::move(msg1), std::move(msg2));
}

Bean* ZEDezizeRarav::getQKOpenVPN(std::string msg1, std::string msg2) {
    return send(kOpenVpn, kNoInteger, std::move(msg1), std::move(msg2));
}

Bean* ZEDezizeRarav::getQKChangeLink(std::string msg1, std::string msg2, std::string msg3) {
    return send(kChangeLink, kNoInteger, std::move(msg1), std::move(msg2), std::move(msg3));
}

Bean* ZEDezizeRarav::getQKChangeISP(std::string msg1, std::string msg2, std::string msg3) {
    return send(kChangeIsp, kNoInteger, std::move(msg1), std::move(msg2), std::move(msg3));
}

Bean* ZEDezizeRarav::getQKBalance(std::string msg1, std::string msg2) {
    return send(kBalance, kNoInteger, std::move(msg1), std::move(msg2));
}

Bean* ZEDezizeRarav::getQKAddNote(std::string msg1, std::string msg2, std::string msg3, std::string msg4) {
    return send(kAddNote, kNoInteger, std::move(msg1), std::move(msg2), std::move(msg3), std::move(msg4));
}

Bean* ZEDezizeRarav::getQKUnbind(std::string msg1, std::string msg2, std::string msg3) {
    return send(kUnbind, kNoInteger, std::move(msg1), std::move(msg2), std::move(msg3));
}

Bean* ZEDezizeRarav::getQKCloseVpn() { return send(kCloseVpn, kNoInteger); }

Bean* ZEDezizeRarav::getRUZIZStatus() { return send(kVpnStatus, kNoInteger); }

Bean* ZEDezizeRarav::getQKchangeDynamicIP() { return send(kChangeDynamicIp, kNoInteger); }

Bean* ZEDezizeRarav::getQKBypassAddrs(std::string addresses) {
    return send(kBypassAddresses, kNoInteger, std::move(addresses));
}

Bean* ZEDezizeRarav::setProxySwitch(int value) { return send(kProxySwitch, value); }

Bean* ZEDezizeRarav::setProxyApps(std::string apps) { return send(kProxyApps, kNoInteger, std::move(apps)); }
