// What a failed step of the exchange means to its caller, from the errno the system gave.
#ifndef RIRERUVE_EXCHANGE_EXCHANGE_OUTCOMES_H
#define RIRERUVE_EXCHANGE_EXCHANGE_OUTCOMES_H

#include <cstddef>

#include "rireruve/outcome.h"

namespace rireruve::exchange {

// No socket: a right the process lacks (an Android app without the INTERNET permission gets
// EACCES), or else something ran out.
Outcome outcomeOfSocketFailure(int error) noexcept;

// No connection: nobody listens, a right is lacking, no local port or buffer is left, or the wait
// ran out.
Outcome outcomeOfConnectFailure(int error) noexcept;

// The request could not go out: the service went away, or the wait or the buffers ran out.
Outcome outcomeOfSendFailure(int error) noexcept;

// After the request went out: whether `decoded` the reply, how many bytes came and the errno of
// a failed receive (0 for none).
Outcome outcomeOfReceiving(bool decoded, std::size_t received, int error) noexcept;

}  // namespace rireruve::exchange

#endif
