#include "stand_in_service.h"

#include <utility>

#include "request_log.h"
#include "request_reading.h"

namespace rireruve::standin {

StandInService::StandInService(ReplyTable replies, LineSink log, std::size_t limit,
                               std::function<void()> onLast, std::chrono::milliseconds patience)
    : replies_(std::move(replies)),
      log_(std::move(log)),
      limit_(limit),
      onLast_(std::move(onLast)),
      patience_(patience) {}

void StandInService::handle(Connection& connection) {
    // Numbered on arrival, so that with several workers each number is given once.
    const std::size_t number = ++arrived_;
    if (limit_ != 0 && number > limit_) return;
    const std::string bytes = connection.readRequest(kRequestLimit + 1, patience_);
    const RequestReading reading = readRequestText(bytes);
    if (reading.request) {
        // The line goes out before the reply, so that it precedes whatever the client prints.
        log_(requestLine(number, *reading.request, reading.inLibraryForm));
        connection.write(replies_.replyTo(reading.request->type).getJson());
    } else {
        log_(badRequestLine(number, bytes.size(), reading.problem));
    }
    connection.close();
    ++handled_;
    if (number == limit_ && onLast_) onLast_();
}

}  // namespace rireruve::standin
