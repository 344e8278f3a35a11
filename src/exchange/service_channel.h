// One exchange with the local service, with the port file as a parameter, so that tests can point
// it at a stand-in service instead of the device's port file.
#ifndef RIRERUVE_EXCHANGE_SERVICE_CHANNEL_H
#define RIRERUVE_EXCHANGE_SERVICE_CHANNEL_H

#include "rireruve/Bean.h"
#include "rireruve/outcome.h"

namespace rireruve::exchange {

// Sends `request` to the port that the file at `portFilePath` names, within `options`, and
// answers the decoded reply (the default reply on any failure but std::bad_alloc) with what
// became of the exchange.
owned::Answer exchangeWith(const Bean& request, const char* portFilePath, const CallOptions& options);

// The same without a deadline, as sendMsg answers: the reply alone, a new record owned by the
// caller.
Bean* exchangeWith(const Bean& request, const char* portFilePath);

}  // namespace rireruve::exchange

#endif
