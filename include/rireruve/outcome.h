// One exchange that also tells why it ended as it did, within a wait the caller chooses: beside
// ZEDezizeRarav::sendMsg, which answers the same record and no more.
//
//   rireruve::CallOptions options;
//   options.deadline = std::chrono::seconds(2);
//   const rireruve::owned::Answer answer = rireruve::owned::exchange(request, options);
//   if (answer.outcome == rireruve::Outcome::refused) ...   // the service is not running
//
// The reply record is owned by the answer, as in <rireruve/owned.h>: no `delete` anywhere.
#ifndef RIRERUVE_OUTCOME_H
#define RIRERUVE_OUTCOME_H

#include <chrono>
#include <optional>

#include "rireruve/Bean.h"
#include "rireruve/abi.h"
#include "rireruve/export.h"
#include "rireruve/owned.h"

namespace rireruve {

// What the library itself saw of one exchange. Every outcome but `answered` comes with the
// default reply.
enum class Outcome {
    answered,            // a reply was read: one JSON object, decoded into the record
    unusableReply,       // bytes came, but no JSON object: not JSON, not an object, cut short, too long
    closedWithoutReply,  // the service closed or reset the connection before a reply was whole
    refused,             // nothing listens at the port
    notPermitted,        // the system refused this process the socket or the connection
    noPort,              // the port file names no port to contact: nothing was sent
    outOfResources,      // no descriptor, memory or local port was left for the exchange
    timedOut,            // the deadline passed first; the connection is closed
    badArguments,        // Lua only: the function refused its arguments, nothing was sent
};

// The outcome in the words a script reads.
constexpr const char* outcomeWord(Outcome outcome) noexcept {
    switch (outcome) {
        case Outcome::answered:
            return "answered";
        case Outcome::unusableReply:
            return "unusable reply";
        case Outcome::closedWithoutReply:
            return "closed";
        case Outcome::refused:
            return "refused";
        case Outcome::notPermitted:
            return "not permitted";
        case Outcome::noPort:
            return "no port";
        case Outcome::outOfResources:
            return "out of resources";
        case Outcome::timedOut:
            return "timed out";
        case Outcome::badArguments:
            return "bad arguments";
    }
    return "unknown";
}

struct CallOptions {
    // One limit over connect, send and receive together, on a monotonic clock. None: the call
    // waits as long as the service takes, as every other call does. Zero or less has passed
    // already when the exchange starts.
    std::optional<std::chrono::milliseconds> deadline;
};

namespace owned {

struct Answer {
    Reply reply;      // never null: the decoded reply, or the default reply
    Outcome outcome;  // why the reply is what it is
    int error;        // the errno the system gave with the outcome; 0 where it gave none
};

// Sends `request` (only read) to the local service, as sendMsg does, within `options`. Throws
// std::bad_alloc when memory runs out; every other failure is an outcome. Keeps nothing between
// calls: calls on several threads with different deadlines do not meet.
[[nodiscard]] RIRERUVE_API RIRERUVE_ABI Answer exchange(const Bean& request,
                                                        const CallOptions& options = CallOptions());

}  // namespace owned

}  // namespace rireruve

#endif
