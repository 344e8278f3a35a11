// The journal's entry: a request as the service took it, and what it did with it. The run's
// checks, its summary and the --log-json lines all read these.
#ifndef RIRERUVE_STANDIN_CHECKS_RECEIVED_REQUEST_H
#define RIRERUVE_STANDIN_CHECKS_RECEIVED_REQUEST_H

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "rireruve/Bean.h"
#include "standin/server/peer_user.h"

namespace rireruve::standin {

// One connection's bytes as the service took them: a request, or the reason they are none.
struct ReceivedRequest {
    std::size_t number = 0;
    std::optional<Bean> request;
    std::string problem;              // set when `request` is not
    std::size_t size = 0;             // bytes received
    std::chrono::microseconds at{0};  // arrival, since the service started
    Peer peer;                        // the client's end of the connection
    std::string sent;                 // the plan's words, "reply" for a plain reply, "nothing" for bad bytes
    std::optional<Bean> reply;        // the reply record, when one is sent
    int replyLine = 0;                // the replies line that answered it; 0: none did
    bool replyLineOfFile = false;     // that line is the replies file's, not a test's text's
    std::string missed;               // why the line's reply did not go out as the line says, if it did not
};

}  // namespace rireruve::standin

#endif
