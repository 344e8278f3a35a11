// Each request of ZEDezizeRarav as a function whose reply record is a std::unique_ptr<Bean>, so
// that C++ code holds every record it gets and never writes `delete`. The same names, arguments
// and behaviour as the methods; sendMsg takes a reference, as a null request is no request.
//
// Header-only: these are inline calls of the exported methods, so they add nothing to the
// library's surface and work with any build of it.
#ifndef RIRERUVE_OWNED_H
#define RIRERUVE_OWNED_H

#include <memory>
#include <string>
#include <utility>

#include "rireruve/Bean.h"
#include "rireruve/ZEDezizeRarav.h"

namespace rireruve::owned {

using Reply = std::unique_ptr<Bean>;

[[nodiscard]] inline Reply sendMsg(const Bean& request) { return Reply(ZEDezizeRarav::sendMsg(&request)); }

[[nodiscard]] inline Reply getRUZIZVersions() { return Reply(ZEDezizeRarav::getRUZIZVersions()); }

[[nodiscard]] inline Reply getRUZIZ(std::string msg1, std::string msg2, int x) {
    return Reply(ZEDezizeRarav::getRUZIZ(std::move(msg1), std::move(msg2), x));
}

[[nodiscard]] inline Reply getQKOpenVPN(std::string msg1, std::string msg2) {
    return Reply(ZEDezizeRarav::getQKOpenVPN(std::move(msg1), std::move(msg2)));
}

[[nodiscard]] inline Reply getQKChangeLink(std::string msg1, std::string msg2, std::string msg3) {
    return Reply(ZEDezizeRarav::getQKChangeLink(std::move(msg1), std::move(msg2), std::move(msg3)));
}

[[nodiscard]] inline Reply getQKChangeISP(std::string msg1, std::string msg2, std::string msg3) {
    return Reply(ZEDezizeRarav::getQKChangeISP(std::move(msg1), std::move(msg2), std::move(msg3)));
}

[[nodiscard]] inline Reply getQKBalance(std::string msg1, std::string msg2) {
    return Reply(ZEDezizeRarav::getQKBalance(std::move(msg1), std::move(msg2)));
}

[[nodiscard]] inline Reply getQKAddNote(std::string msg1, std::string msg2, std::string msg3, std::string msg4) {
    return Reply(ZEDezizeRarav::getQKAddNote(std::move(msg1), std::move(msg2), std::move(msg3), std::move(msg4)));
}

[[nodiscard]] inline Reply getQKUnbind(std::string msg1, std::string msg2, std::string msg3) {
    return Reply(ZEDezizeRarav::getQKUnbind(std::move(msg1), std::move(msg2), std::move(msg3)));
}

[[nodiscard]] inline Reply getQKCloseVpn() { return Reply(ZEDezizeRarav::getQKCloseVpn()); }

[[nodiscard]] inline Reply getRUZIZStatus() { return Reply(ZEDezizeRarav::getRUZIZStatus()); }

[[nodiscard]] inline Reply getQKchangeDynamicIP() { return Reply(ZEDezizeRarav::getQKchangeDynamicIP()); }

[[nodiscard]] inline Reply getQKBypassAddrs(std::string addresses) {
    return Reply(ZEDezizeRarav::getQKBypassAddrs(std::move(addresses)));
}

[[nodiscard]] inline Reply setProxySwitch(int value) { return Reply(ZEDezizeRarav::setProxySwitch(value)); }

[[nodiscard]] inline Reply setProxyApps(std::string apps) {
    return Reply(ZEDezizeRarav::setProxyApps(std::move(apps)));
}

}  // namespace rireruve::owned

#endif
