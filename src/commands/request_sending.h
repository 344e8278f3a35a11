// One VPN or proxy request, sent within the caller's options: what the fourteen builders and the
// Lua functions share.
#ifndef RIRERUVE_COMMANDS_REQUEST_SENDING_H
#define RIRERUVE_COMMANDS_REQUEST_SENDING_H

#include <cstddef>
#include <string>

#include "commands/operation_codes.h"
#include "rireruve/outcome.h"

namespace rireruve::commands {

// The most texts a request carries: msg1 to msg4.
inline constexpr std::size_t kMostTexts = 4;

// x keeps the default of a new record where an operation takes no integer.
inline constexpr int kNoInteger = -1;

// Sends a request of `operation` with the first `count` of `texts` (moved from) in msg1.. in
// order and `x` in x; every other field goes out at its default.
owned::Answer sendRequest(Operation operation, int x, std::string* texts, std::size_t count,
                          const CallOptions& options);

}  // namespace rireruve::commands

#endif
