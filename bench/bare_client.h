// The least an exchange needs, as the yardstick for the library's own: no JSON, no record, no
// retries; the same request bytes and the same service.
#ifndef RIRERUVE_BENCH_BARE_CLIENT_H
#define RIRERUVE_BENCH_BARE_CLIENT_H

#include <cstddef>

namespace rireruve::bench {

// Reads the port from `portFile` with open/read/close (anew each time, as it may change), then
// socket, connect to 127.0.0.1, send `request`, shut the sending side, receive into `reply`
// until the service closes (at most `capacity` bytes), close. Returns the byte count received,
// or -1 when a step failed.
long bareExchange(const char* portFile, const char* request, std::size_t requestLength, char* reply,
                  std::size_t capacity);

}  // namespace rireruve::bench

#endif
