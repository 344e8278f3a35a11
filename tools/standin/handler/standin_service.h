// The development tool's connection handler: reads one request, logs its line, does what the
// reply table plans for it. Bad bytes cost a log line and the connection, nothing else.
#ifndef RIRERUVE_STANDIN_HANDLER_STANDIN_SERVICE_H
#define RIRERUVE_STANDIN_HANDLER_STANDIN_SERVICE_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "rireruve/Bean.h"
#include "standin/checks/received_request.h"
#include "standin/replies/reply_table.h"
#include "standin/server/standin_server.h"

namespace rireruve::standin {

class StandInService {
public:
    using LineSink = std::function<void(const std::string&)>;
    using RequestSink = std::function<void(const ReceivedRequest&)>;

    struct Settings {
        // With a limit, connections after the limit-th are read, recorded and closed unanswered.
        std::size_t limit = 0;
        std::function<void()> onLast;  // runs once all limit requests have been answered and closed
        RequestSink record;            // told of each connection, before its reply
        // A client silent for `patience` is taken to have sent all it will.
        std::chrono::milliseconds patience = std::chrono::seconds(5);
        // The operation's name in the log; empty: its wire name.
        std::function<std::string(std::int64_t)> label;
        // What the lines' chances and jitters are drawn from: one seed, one run's draws.
        std::uint64_t seed = 0;
        // Told of each plan before it is carried out, and may change it: a test's time limit cuts
        // its waits short. The log and the journal show the plan as changed.
        std::function<void(ReplyPlan&)> adjust;
    };

    StandInService(ReplyTable replies, LineSink log, Settings settings);
    StandInService(ReplyTable replies, LineSink log) : StandInService(std::move(replies), std::move(log), Settings()) {}

    void handle(Connection& connection);

    // Answers from `replies` from now on, each operation's turns from its first line again and
    // the scenario in its start state.
    void useReplies(ReplyTable replies);

    // Answers from `replies` as at the run's start, for a reset: the turns, the scenario and the
    // draws too, so that what follows a reset draws the same whatever came before it (a test run
    // alone as in its whole suite).
    void restart(ReplyTable replies);

    // `replies`' lines in place of those in force for each operation it names; every operation's
    // turns from its first line again, and the scenario in its start state.
    void mergeReplies(const ReplyTable& replies);

    // Connections handled so far, bad requests included.
    std::size_t handled() const noexcept { return handled_.load(); }

private:
    ReplyPlan nextPlan(const Bean& request);
    void carryOut(const ReplyPlan& plan, Connection& connection) const;
    std::string labelOf(const Bean& request) const;
    // The log's words for a request's plan: " [what was sent, the draw, the scenario's move]".
    static std::string logWords(const ReplyPlan& plan);

    ReplyTable replies_;
    LineSink log_;
    Settings settings_;
    std::atomic<std::size_t> arrived_{0};
    std::atomic<std::size_t> handled_{0};
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::mutex turnsMutex_;
    // Requests so far per group of lines and type code.
    std::map<std::pair<std::size_t, std::int64_t>, std::size_t> turns_;
    std::string state_{kStartState};  // the scenario's, which the lines' then= words move
    std::uint64_t round_ = 0;         // the replies' changes since the start or the last restart, a part of each draw
};

}  // namespace rireruve::standin

#endif
