// The development tool's connection handler: reads one request, logs its line, answers from the
// reply table. Bad bytes cost a log line and the connection, nothing else.
#ifndef RIRERUVE_STANDIN_STAND_IN_SERVICE_H
#define RIRERUVE_STANDIN_STAND_IN_SERVICE_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "reply_table.h"
#include "stand_in_server.h"

namespace rireruve::standin {

class StandInService {
public:
    using LineSink = std::function<void(const std::string&)>;

    // With a `limit`, connections after the limit-th are closed unanswered, and `onLast` runs once
    // the limit-th has been answered and closed. A client silent for `patience` is taken to have
    // sent all it will.
    StandInService(ReplyTable replies, LineSink log, std::size_t limit = 0,
                   std::function<void()> onLast = {},
                   std::chrono::milliseconds patience = std::chrono::seconds(5));

    void handle(Connection& connection);

    // Connections handled so far, bad requests included.
    std::size_t handled() const noexcept { return handled_.load(); }

private:
    ReplyTable replies_;
    LineSink log_;
    std::size_t limit_;
    std::function<void()> onLast_;
    std::chrono::milliseconds patience_;
    std::atomic<std::size_t> arrived_{0};
    std::atomic<std::size_t> handled_{0};
};

}  // namespace rireruve::standin

#endif
