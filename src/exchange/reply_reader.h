// The reply reader's view for the service channel.
#ifndef RIRERUVE_EXCHANGE_REPLY_READER_H
#define RIRERUVE_EXCHANGE_REPLY_READER_H

#include <cstddef>

namespace rireruve::exchange {

// True when the first `length` bytes of a reply already decide what it decodes to, whatever
// bytes may follow: they hold one complete JSON value, a root that is not an object, a syntax
// error, or a NUL byte (where the reply text ends). A service that answers and keeps the
// connection open therefore does not hold the caller.
bool replyIsSettled(const char* received, std::size_t length);

}  // namespace rireruve::exchange

#endif
