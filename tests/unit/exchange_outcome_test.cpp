// The outcome of each exchange and the caller's deadline, through the public call that tells them
// (<rireruve/outcome.h>): every outcome made by the stand-in tool's own service and its words, or
// by a real condition of the process (no port, no descriptor, no right to a socket); that a
// deadline ends a silent service's call in time with nothing left open; and that two threads'
// deadlines do not meet.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "exchange/service_channel.h"
#include "rireruve/outcome.h"
#include "support/bean_text.h"
#include "support/child_process.h"
#include "support/open_descriptors.h"
#include "support/standin_replies.h"
#include "support/temp_dir.h"
#include "support/test_service.h"

namespace {

using namespace std::chrono_literals;
using rireruve::CallOptions;
using rireruve::Outcome;
using rireruve::owned::Answer;
using rireruve::testing::exportedPort;
using rireruve::testing::fieldsOf;
using rireruve::testing::RepliesService;
using Clock = std::chrono::steady_clock;

constexpr const char* kReply = R"({"flag": true, "msg1": "ok"})";

Bean openVpnRequest() {
    Bean request(0x8003);
    request.msg1 = "alice";
    return request;
}

CallOptions within(std::optional<std::chrono::milliseconds> deadline) {
    CallOptions options;
    options.deadline = deadline;
    return options;
}

struct Case {
    const char* name;
    std::string words;  // the replies line after the operation; empty: nothing listens
    std::optional<std::chrono::milliseconds> deadline;
    Outcome outcome;
    std::set<int> errors;  // the errnos that may come with it
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The sockets opened since `before` that are no socket of the service at `servicePort`: those the
// caller left open. The service's threads close their sockets while the list is read, so a socket
// that is gone by the time it is asked for its address was the service's, not one left open.
int callerSocketsSince(const rireruve::testing::Descriptors& before, std::uint16_t servicePort) {
    int left = 0;
    for (const auto& [fd, target] : rireruve::testing::openDescriptors()) {
        if (before.count(fd) != 0 || target.rfind("socket:", 0) != 0) continue;
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) continue;
        if (ntohs(local.sin_port) != servicePort) ++left;
    }
    return left;
}

// A close or reset before the request is read may meet the request still going out, or the reply
// being waited for: either way the caller learns of it, by one errno or another.
const std::set<int> kGone = {0, EPIPE, ECONNRESET};

const Case kCases[] = {
    {"answered", kReply, std::nullopt, Outcome::answered, {0}},
    {"answered_in_pieces_within_the_deadline", std::string("pieces=4/5 ") + kReply, 5s, Outcome::answered, {0}},
    {"answered_kept_open", std::string("keep-open ") + kReply, 5s, Outcome::answered, {0}},
    {"answered_after_a_delay_shorter_than_the_deadline",
     std::string("delay=100 ") + kReply,
     5s,
     Outcome::answered,
     {0}},
    {"answered_within_the_longest_deadline", kReply, std::chrono::milliseconds::max(), Outcome::answered, {0}},
    {"garbage", "garbage", std::nullopt, Outcome::unusableReply, {0}},
    {"too_long", std::string("too-long ") + kReply, std::nullopt, Outcome::unusableReply, {0}},
    {"garbage_kept_open", "garbage keep-open", 5s, Outcome::unusableReply, {0}},
    {"cut", std::string("cut=40 ") + kReply, std::nullopt, Outcome::unusableReply, {0}},
    {"cut_after_one_byte", std::string("cut=1 ") + kReply, std::nullopt, Outcome::unusableReply, {0}},
    // The rest never comes: the deadline ends the wait, and what came is no reply.
    {"cut_and_kept_open", std::string("cut=40 keep-open ") + kReply, 200ms, Outcome::unusableReply, {0}},
    {"close", "close", std::nullopt, Outcome::closedWithoutReply, kGone},
    {"no_reply", "no-reply", std::nullopt, Outcome::closedWithoutReply, {0}},
    {"reset", "reset", std::nullopt, Outcome::closedWithoutReply, kGone},
    {"reset_after_read", "reset-after-read", std::nullopt, Outcome::closedWithoutReply, {ECONNRESET}},
    {"delay_beyond_the_deadline", std::string("delay=2000 ") + kReply, 200ms, Outcome::timedOut, {ETIMEDOUT}},
    {"silent_service", "delay=2000 no-reply", 200ms, Outcome::timedOut, {ETIMEDOUT}},
    {"nothing_listening", "", std::nullopt, Outcome::refused, {ECONNREFUSED}},
    {"nothing_listening_within_a_deadline", "", 1s, Outcome::refused, {ECONNREFUSED}},
};

class ExchangeOutcome : public ::testing::TestWithParam<Case> {};

TEST_P(ExchangeOutcome, IsWhatTheServiceDid) {
    const Case& c = GetParam();
    // The stand-in answers a record of the request's type code.
    Bean expected(c.outcome == Outcome::answered ? 0x8003 : 0);
    if (c.outcome == Outcome::answered) rireruve::testing::decode(expected, kReply);
    {
        std::optional<RepliesService> service;
        if (!c.words.empty()) service.emplace("openVPN " + c.words, exportedPort());
        const auto before = rireruve::testing::openDescriptors();
        const Clock::time_point start = Clock::now();
        const Answer answer = rireruve::owned::exchange(openVpnRequest(), within(c.deadline));
        const auto took = Clock::now() - start;
        ASSERT_NE(answer.reply, nullptr);
        EXPECT_EQ(answer.outcome, c.outcome) << rireruve::outcomeWord(answer.outcome);
        EXPECT_EQ(c.errors.count(answer.error), 1u) << answer.error;
        EXPECT_EQ(fieldsOf(*answer.reply), fieldsOf(expected));
        if (c.outcome == Outcome::timedOut) {
            EXPECT_GE(took, *c.deadline);
            EXPECT_LT(took, *c.deadline + 1s) << "the deadline did not end the call in time";
        }
        // The caller's socket is closed when the call returns, before the service lets go.
        EXPECT_EQ(callerSocketsSince(before, exportedPort()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ExchangeOutcome, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A caller who sets nothing gets what sendMsg gets, field for field, and the call's outcome.
TEST(ExchangeOutcomeWithoutOptions, GivesSendMsgsReply) {
    const RepliesService service(std::string("openVPN ") + kReply, exportedPort());
    const Bean request = openVpnRequest();
    const rireruve::owned::Reply sent = rireruve::owned::sendMsg(request);
    const Answer answer = rireruve::owned::exchange(request);
    EXPECT_EQ(fieldsOf(*answer.reply), fieldsOf(*sent));
    EXPECT_EQ(answer.outcome, Outcome::answered);
}

// Port files that name no port: nothing is sent, and the caller hears why.
TEST(ExchangeOutcomeOfThePortFile, NoPortWhenTheFileNamesNone) {
    const RepliesService service(std::string("openVPN ") + kReply);
    for (const char* text : {"0", "not a number", "65536", "-1"}) {
        rireruve::testing::TempDir dir;
        const std::string portFile = dir.write("shell_port", text);
        const Answer answer = rireruve::exchange::exchangeWith(openVpnRequest(), portFile.c_str(), CallOptions());
        EXPECT_EQ(answer.outcome, Outcome::noPort) << text;
        EXPECT_EQ(fieldsOf(*answer.reply), fieldsOf(Bean(0))) << text;
    }
    EXPECT_EQ(service.accepted(), 0u);
}

// With no descriptor left, the socket itself cannot be had.
TEST(ExchangeOutcomeOfScarcity, OutOfResourcesWithoutADescriptor) {
    const RepliesService service(std::string("openVPN ") + kReply, exportedPort());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free number is where the socket would go: a limit there leaves none.
    int lowestFree = 0;
    while (::fcntl(lowestFree, F_GETFD) >= 0) ++lowestFree;
    const rlimit none{static_cast<rlim_t>(lowestFree), saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const Answer answer = rireruve::owned::exchange(openVpnRequest());
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(answer.outcome, Outcome::outOfResources);
    EXPECT_EQ(answer.error, EMFILE);
    EXPECT_EQ(service.accepted(), 0u);
}

// A process denied sockets, as an app without the INTERNET permission is: a process of its own
// (tests/unit/constrained_client.cpp), since the denial cannot be taken back.
TEST(ExchangeOutcomeOfRights, NotPermittedWithoutTheRightToASocket) {
    const RepliesService service(std::string("openVPN ") + kReply);
    rireruve::testing::ChildProcess child(
        {RIRERUVE_CONSTRAINED_CLIENT, service.portFile(), "1", "1", "--no-inet-sockets"});
    const std::vector<std::string> lines = child.remainingLines();
    const int status = child.waitForExit();
    if (status == 77) GTEST_SKIP() << (lines.empty() ? std::string("cannot deny a process sockets") : lines.front());
    ASSERT_EQ(status, 0) << child.errorOutput();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "outcome not permitted " + std::to_string(EACCES));
    EXPECT_EQ(service.accepted(), 0u);
}

// Two threads at once, one with a short deadline and one with none, each against a slow reply:
// the first times out, the second waits for its answer.
TEST(ExchangeOutcomeOfThreads, DeadlinesDoNotMeet) {
    const RepliesService service(std::string("openVPN delay=600 ") + kReply, exportedPort());
    auto shortWait = std::async(std::launch::async,
                                [] { return rireruve::owned::exchange(openVpnRequest(), within(100ms)).outcome; });
    auto noLimit = std::async(std::launch::async, [] { return rireruve::owned::exchange(openVpnRequest()).outcome; });
    auto longWait =
        std::async(std::launch::async, [] { return rireruve::owned::exchange(openVpnRequest(), within(10s)).outcome; });
    EXPECT_EQ(shortWait.get(), Outcome::timedOut);
    EXPECT_EQ(noLimit.get(), Outcome::answered);
    EXPECT_EQ(longWait.get(), Outcome::answered);
}

// Signals that interrupt the waits neither end them early nor stretch them.
TEST(ExchangeOutcomeOfSignals, TheDeadlineHoldsAcrossInterruptions) {
    const RepliesService service(std::string("openVPN delay=3000 ") + kReply, exportedPort());
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGUSR1, &quiet, &saved), 0);
    const pthread_t caller = ::pthread_self();
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        while (!done) {
            ::pthread_kill(caller, SIGUSR1);
            std::this_thread::sleep_for(10ms);
        }
    });
    const Clock::time_point start = Clock::now();
    const Answer answer = rireruve::owned::exchange(openVpnRequest(), within(300ms));
    const auto took = Clock::now() - start;
    done = true;
    interrupter.join();
    ::sigaction(SIGUSR1, &saved, nullptr);
    EXPECT_EQ(answer.outcome, Outcome::timedOut);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 1300ms);
}

// Each document's table of outcomes, the block marked for its file name, lists the nine words in
// their order, each word first on its line.
TEST(ExchangeOutcomeDocuments, ListEveryOutcomeInItsWords) {
    const std::pair<const char*, const char*> documents[] = {
        {"lua.md", "outcomes.txt"}, {"cpp.md", "cpp-outcomes.txt"}, {"behaviour.md", "behaviour-outcomes.txt"}};
    for (const auto& [document, block] : documents) {
        std::ifstream file(std::string(RIRERUVE_DOCS_DIR) + "/" + document);
        ASSERT_TRUE(file) << document;
        std::vector<std::string> words;
        bool marked = false, inside = false;
        for (std::string line; std::getline(file, line);) {
            if (line == std::string("<!-- ci: file ") + block + " -->") {
                marked = true;
            } else if (marked && !inside && line.rfind("```", 0) == 0) {
                inside = true;
            } else if (inside && line.rfind("```", 0) == 0) {
                break;
            } else if (inside) {
                words.push_back(line.substr(0, line.find("  ")));
            }
        }
        std::vector<std::string> expected;
        for (int i = 0; i <= static_cast<int>(Outcome::badArguments); ++i) {
            expected.push_back(rireruve::outcomeWord(static_cast<Outcome>(i)));
        }
        EXPECT_EQ(words, expected) << document;
    }
}

}  // namespace
