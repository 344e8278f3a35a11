#include "exchange/exchange_outcomes.h"

#include <cerrno>

namespace rireruve::exchange {

namespace {

bool lacksARight(int error) { return error == EACCES || error == EPERM; }

bool ranOut(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM || error == EADDRNOTAVAIL ||
           error == EAGAIN;
}

}  // namespace

Outcome outcomeOfSocketFailure(int error) noexcept {
    return lacksARight(error) ? Outcome::notPermitted : Outcome::outOfResources;
}

Outcome outcomeOfConnectFailure(int error) noexcept {
    if (lacksARight(error)) return Outcome::notPermitted;
    if (error == ETIMEDOUT) return Outcome::timedOut;
    if (ranOut(error)) return Outcome::outOfResources;
    return Outcome::refused;
}

Outcome outcomeOfSendFailure(int error) noexcept {
    if (error == ETIMEDOUT) return Outcome::timedOut;
    if (ranOut(error)) return Outcome::outOfResources;
    return Outcome::closedWithoutReply;
}

Outcome outcomeOfReceiving(bool decoded, std::size_t received, int error) noexcept {
    if (decoded) return Outcome::answered;
    if (error == ETIMEDOUT) return Outcome::timedOut;
    // A reset ends a reply as surely as a close does, whatever part of it had come.
    if (received == 0 || error != 0) return Outcome::closedWithoutReply;
    return Outcome::unusableReply;
}

}  // namespace rireruve::exchange
