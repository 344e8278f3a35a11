#include "commands/request_sending.h"

#include <utility>

#include "exchange/service_channel.h"
#include "exchange/service_location.h"

namespace rireruve::commands {

// The request lives on this frame, so it never outlives the call, an exception included.
owned::Answer sendRequest(Operation operation, int x, std::string* texts, std::size_t count,
                          const CallOptions& options) {
    Bean request(operation);
    std::string* const fields[kMostTexts] = {&request.msg1, &request.msg2, &request.msg3, &request.msg4};
    for (std::size_t i = 0; i < count && i < kMostTexts; ++i) *fields[i] = std::move(texts[i]);
    request.x = x;
    return exchange::exchangeWith(request, exchange::kPortFilePath, options);
}

}  // namespace rireruve::commands
