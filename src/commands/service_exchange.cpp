// The exchange with the local service as the public API offers it: the device's port file, and
// the request record checked before any socket exists; and the same exchange with its outcome.

#include <stdexcept>

#include "exchange/port_file.h"
#include "exchange/service_channel.h"
#include "exchange/service_location.h"
#include "rireruve/ZEDezizeRarav.h"
#include "rireruve/outcome.h"

Bean* ZEDezizeRarav::sendMsg(const Bean* request) {
    if (request == nullptr) throw std::invalid_argument("ZEDezizeRarav::sendMsg: null request");
    return rireruve::exchange::exchangeWith(*request, rireruve::exchange::kPortFilePath);
}

Bean* ZEDezizeRarav::sendMsg(Bean* request) { return sendMsg(static_cast<const Bean*>(request)); }

int ZEDezizeRarav::readRogPort() { return rireruve::exchange::readPortFile(rireruve::exchange::kPortFilePath); }

rireruve::owned::Answer rireruve::owned::exchange(const Bean& request, const CallOptions& options) {
    return rireruve::exchange::exchangeWith(request, rireruve::exchange::kPortFilePath, options);
}
