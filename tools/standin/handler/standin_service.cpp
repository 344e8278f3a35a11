#include "standin/handler/standin_service.h"

#include <utility>

#include "standin/checks/request_log.h"
#include "standin/notation/request_reading.h"
#include "standin/replies/chance_draw.h"
#include "standin/replies/reply_template.h"

namespace rireruve::standin {

namespace {

// How long keep-open holds a connection the client leaves open; the server's stop ends it sooner.
constexpr std::chrono::hours kKeptOpenAtMost(1);

}  // namespace

StandInService::StandInService(ReplyTable replies, LineSink log, Settings settings)
    : replies_(std::move(replies)), log_(std::move(log)), settings_(std::move(settings)) {}

void StandInService::useReplies(ReplyTable replies) {
    std::lock_guard<std::mutex> lock(turnsMutex_);
    replies_ = std::move(replies);
    turns_.clear();
    state_ = kStartState;
    ++round_;
}

void StandInService::restart(ReplyTable replies) {
    std::lock_guard<std::mutex> lock(turnsMutex_);
    replies_ = std::move(replies);
    turns_.clear();
    state_ = kStartState;
    round_ = 0;
}

void StandInService::mergeReplies(const ReplyTable& replies) {
    std::lock_guard<std::mutex> lock(turnsMutex_);
    replies_ = replies_.withOperationsOf(replies);
    turns_.clear();
    state_ = kStartState;
    ++round_;
}

ReplyPlan StandInService::nextPlan(const Bean& request) {
    std::lock_guard<std::mutex> lock(turnsMutex_);
    const std::size_t group = replies_.groupFor(request, state_);
    const std::size_t turn = turns_[{group, request.type}]++;
    ReplyPlan plan = replies_.planOf(group, turn, request.type);
    if (plan.draws()) plan = drawn(plan, settings_.seed, round_, turn);
    // Moved as the line is chosen, so that a request sent after this one's answer meets the new
    // state, however long this one's reply takes.
    if (!plan.then.empty()) state_ = plan.then;
    if (plan.templated) plan.reply = filledIn(plan.reply, request);
    return plan;
}

void StandInService::handle(Connection& connection) {
    // Numbered on arrival, so that with several workers each number is given once.
    const std::size_t number = ++arrived_;
    const auto at = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started_);
    if (settings_.limit != 0 && number > settings_.limit) {
        // Past the count the request is not answered, but it is recorded, so that a check of the
        // run still sees it: a count must not hide a script's extra calls.
        const std::string bytes = connection.readRequest(kRequestLimit + 1, settings_.patience);
        const RequestReading reading = readRequestText(bytes);
        ReceivedRequest received{
            number, reading.request, reading.problem, bytes.size(), at, connection.peer(), "", std::nullopt, 0, false,
            ""};
        received.sent = "nothing";
        log_((reading.request ? requestLine(number, *reading.request, reading.inLibraryForm, labelOf(*reading.request))
                              : badRequestLine(number, bytes.size(), reading.problem)) +
             " [after the count: closed unanswered]" + timeWord(at));
        if (settings_.record) settings_.record(received);
        return;
    }
    // Looked at before it is read: the plan for its operation may be to leave it unread.
    const std::string peeked = connection.peekRequest(kRequestLimit + 1, settings_.patience);
    RequestReading reading = readRequestText(peeked);
    std::optional<ReplyPlan> plan;
    if (reading.request) plan = nextPlan(*reading.request);
    std::size_t size = peeked.size();
    if (!plan || plan->readsRequest()) {
        // A request the peek could read is taken as it was seen, so that a client which never ends
        // its sending side waits for the patience once, not twice.
        const std::string bytes = connection.readRequest(plan ? peeked.size() : kRequestLimit + 1, settings_.patience);
        size = bytes.size();
        // A request longer than the peek could see is read only now.
        if (!plan) {
            reading = readRequestText(bytes);
            if (reading.request) plan = nextPlan(*reading.request);
        }
    }
    if (plan && settings_.adjust) settings_.adjust(*plan);
    ReceivedRequest received{
        number, reading.request, reading.problem, size, at, connection.peer(), "", std::nullopt, 0, false, ""};
    // The lines go out before the reply, so that they precede whatever the client prints.
    if (reading.request) {
        const std::string words = plan->words();
        received.sent = words.empty() ? "reply" : words;
        received.replyLine = plan->line;
        received.replyLineOfFile = plan->ofFile;
        if (plan->sendsReply()) {
            received.reply = plan->reply;
        }
        received.missed = filledReplyFault(*plan);
        log_(requestLine(number, *reading.request, reading.inLibraryForm, labelOf(*reading.request)) + logWords(*plan) +
             (received.missed.empty() ? "" : " (" + received.missed + ")") + timeWord(at));
    } else {
        log_(badRequestLine(number, size, reading.problem) + timeWord(at));
    }
    if (settings_.record) settings_.record(received);
    if (plan) carryOut(*plan, connection);
    connection.close();
    // The last to finish ends the run, not the last to arrive: with several workers an earlier
    // request may still be in progress, and stopping would cut its exchange short.
    if (++handled_ == settings_.limit && settings_.onLast) settings_.onLast();
}

std::string StandInService::logWords(const ReplyPlan& plan) {
    std::string shown = plan.words();
    if (!plan.drawnFrom.empty()) shown = (shown.empty() ? "reply" : shown) + ", drawn from " + plan.drawnFrom;
    const std::string moves = plan.scenarioWords();
    if (!moves.empty()) shown += (shown.empty() ? "" : " ") + moves;
    return shown.empty() ? "" : " [" + shown + "]";
}

std::string StandInService::labelOf(const Bean& request) const {
    return settings_.label ? settings_.label(request.type) : "";
}

void StandInService::carryOut(const ReplyPlan& plan, Connection& connection) const {
    using Ending = ReplyPlan::Ending;
    if (!connection.pause(plan.delay)) return;
    std::string bytes;
    switch (plan.ending) {
        case Ending::closeUnread:
        case Ending::closeUnanswered:
            return;  // the caller closes
        case Ending::resetUnread:
        case Ending::resetAfterRead:
            connection.reset();
            return;
        case Ending::reply:
            bytes = plan.reply.getJson();
            break;
        case Ending::garbage:
            bytes = kGarbage;
            break;
        case Ending::tooLong:
            bytes = paddedBeyondCapacity(plan.reply);
            break;
        case Ending::cut:
            bytes = cutShort(plan.reply, plan.cutAt);
            break;
    }
    const bool sent =
        plan.pieceSize > 0 ? connection.writeInPieces(bytes, plan.pieceSize, plan.piecePause) : connection.write(bytes);
    if (sent && plan.keepOpen) connection.awaitClientClose(kKeptOpenAtMost);
}

}  // namespace rireruve::standin
