// The reply reader's view for the service channel.
#ifndef RIRERUVE_EXCHANGE_REPLY_READER_H
#define RIRERUVE_EXCHANGE_REPLY_READER_H

#include <cstddef>

#include "rireruve/Bean.h"

namespace rireruve::exchange {

// The first `length` bytes of a reply settle it when they already decide what it decodes to,
// whatever bytes may follow: they hold one complete JSON value, a root that is not an object, a
// syntax error, or a NUL byte (where the reply text ends). Then this decodes them into `reply` as
// setJson would and returns true; otherwise it changes nothing and returns false. The channel
// calls it after every receive, so a reply is read in one pass, and a service that answers and
// keeps the connection open does not hold the caller.
bool decodeIfSettled(const char* received, std::size_t length, Bean& reply);

}  // namespace rireruve::exchange

#endif
