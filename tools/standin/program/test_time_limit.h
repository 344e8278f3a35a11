// A test's time limit, set through the control channel (the helper's standin.limit): once it runs
// out, the service's waits end and its later requests are closed unanswered, so that a test that
// waits on the tool fails instead of holding up the suite.
#ifndef RIRERUVE_STANDIN_PROGRAM_TEST_TIME_LIMIT_H
#define RIRERUVE_STANDIN_PROGRAM_TEST_TIME_LIMIT_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "standin/replies/reply_plan.h"

namespace rireruve::standin {

class TestTimeLimit {
public:
    // Told once, when the limit first cuts a plan.
    using Notice = std::function<void(const std::string&)>;

    // From now on, `limit` for the test of `client`, in place of any limit before; "". Once the
    // limit in force has run out, nothing: a new one would hide that the test ran past it, so
    // what ranOut() says is returned instead, and the limit stays until clear().
    std::string arm(std::chrono::milliseconds limit, const std::string& client);

    // Forgets the limit; returns what ranOut() said.
    std::string clear();

    // "the time limit of 2 s that the test set (standin.limit) ran out..." once it has, else "".
    std::string ranOut() const;

    // A plan whose wait would pass the limit waits only until it, and then closes without a reply,
    // as does every plan after it; `notice` hears of the first.
    void cut(ReplyPlan& plan, const Notice& notice);

private:
    mutable std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::chrono::milliseconds limit_{0};
    std::string client_;
    std::size_t cut_ = 0;
};

}  // namespace rireruve::standin

#endif
