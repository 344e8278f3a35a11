#include "standin/program/test_time_limit.h"

#include "standin/program/seconds_text.h"

namespace rireruve::standin {

std::string TestTimeLimit::arm(std::chrono::milliseconds limit, const std::string& client) {
    if (std::string said = ranOut(); !said.empty()) return said;
    std::lock_guard<std::mutex> lock(mutex_);
    deadline_ = std::chrono::steady_clock::now() + limit;
    limit_ = limit;
    client_ = client;
    cut_ = 0;
    return "";
}

std::string TestTimeLimit::clear() {
    std::string said = ranOut();
    std::lock_guard<std::mutex> lock(mutex_);
    deadline_.reset();
    return said;
}

std::string TestTimeLimit::ranOut() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!deadline_ || std::chrono::steady_clock::now() < *deadline_) return "";
    return "the time limit of " + secondsText(limit_) + " that the test set (standin.limit) ran out" +
           (cut_ == 0 ? ""
                      : ": " + std::to_string(cut_) + (cut_ == 1 ? " request was" : " requests were") +
                            " cut short, closed unanswered");
}

void TestTimeLimit::cut(ReplyPlan& plan, const Notice& notice) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!deadline_) return;
    const auto left = *deadline_ - std::chrono::steady_clock::now();
    if (plan.delay < left) return;
    // Rounded up: the wait ends at the limit, never before it.
    plan.delay = left > std::chrono::steady_clock::duration(0) ? std::chrono::ceil<std::chrono::milliseconds>(left)
                                                               : std::chrono::milliseconds(0);
    if (plan.readsRequest()) plan.ending = ReplyPlan::Ending::closeUnanswered;
    plan.pieceSize = 0;
    plan.piecePause = std::chrono::milliseconds(0);
    plan.keepOpen = false;
    if (++cut_ > 1 || !notice) return;
    const std::string message = "the time limit of " + secondsText(limit_) + " that the test of " +
                                (client_.empty() ? "a hand-written request" : client_) +
                                " set (standin.limit) runs out: the service ends its waits there, and closes the "
                                "requests after it unanswered, until the next reset";
    lock.unlock();
    notice(message);
}

}  // namespace rireruve::standin
